// Typed values: a value that carries its kind, as the XML dictionary files and
// the preferences store keep them.
//
// Scalars (nil, the two integer widths, double, date, string, Boolean, colour,
// byte block, file object) are held by value. Dictionaries and ordered
// collections are objects held by shared reference: the same container may sit
// under several keys, or inside itself, and the writer tells containers apart by
// identity, not by contents. A program that builds a cycle owns breaking it
// (Clear() one member) before the last outside reference goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace typed {

class Dictionary;
struct Collection;

struct Nil {
    bool operator==(const Nil&) const = default;
};

// A moment in time, in whole seconds since 1970-01-01T00:00:00Z.
struct Date {
    std::int64_t seconds = 0;
    bool operator==(const Date&) const = default;
};

// A colour as its 32-bit value; the windows pack it as 0x00RRGGBB.
struct Colour {
    std::uint32_t value = 0;
    bool operator==(const Colour&) const = default;
};

// A block of bytes.
struct ByteBlock {
    std::vector<std::uint8_t> bytes;
    bool operator==(const ByteBlock&) const = default;
};

// A host file named by its path; its saved reference is the absolute path.
struct FileObject {
    FileObject() = default;
    explicit FileObject(std::filesystem::path p) : path(std::move(p)) {}
    std::filesystem::path path;
    bool operator==(const FileObject&) const = default;
};

using DictionaryRef = std::shared_ptr<Dictionary>;
using CollectionRef = std::shared_ptr<Collection>;

// The kinds, in the order of Value::Storage's alternatives.
enum class Kind {
    Nil, Int32, Int64, Double, Date, String, Boolean, Colour,
    Dictionary, Collection, ByteBlock, FileObject,
};

class Value {
public:
    using Storage = std::variant<Nil, std::int32_t, std::int64_t, double, Date, std::string, bool, Colour,
                                 DictionaryRef, CollectionRef, ByteBlock, FileObject>;

    Value() = default;  // nil

    // Named makers: integer literals would otherwise pick a width by accident.
    static Value FromInt32(std::int32_t v) { return Value(Storage(std::in_place_index<1>, v)); }
    static Value FromInt64(std::int64_t v) { return Value(Storage(std::in_place_index<2>, v)); }
    static Value FromDouble(double v) { return Value(Storage(std::in_place_index<3>, v)); }
    static Value FromDate(Date v) { return Value(Storage(v)); }
    static Value FromString(std::string v) { return Value(Storage(std::in_place_index<5>, std::move(v))); }
    static Value FromBool(bool v) { return Value(Storage(std::in_place_index<6>, v)); }
    static Value FromColour(Colour v) { return Value(Storage(v)); }
    // A null reference gives nil.
    static Value FromDictionary(DictionaryRef v) { return v ? Value(Storage(std::move(v))) : Value(); }
    static Value FromCollection(CollectionRef v) { return v ? Value(Storage(std::move(v))) : Value(); }
    static Value FromBytes(ByteBlock v) { return Value(Storage(std::move(v))); }
    static Value FromFile(FileObject v) { return Value(Storage(std::move(v))); }

    Kind kind() const { return static_cast<Kind>(mData.index()); }
    bool IsNil() const { return kind() == Kind::Nil; }
    // The held alternative, or nullptr when the value is of another kind.
    template <class T>
    const T* As() const { return std::get_if<T>(&mData); }
    const Storage& data() const { return mData; }

private:
    explicit Value(Storage s) : mData(std::move(s)) {}
    Storage mData;
};

// A key/value dictionary with string keys. Entries are enumerated by index from
// 0 in the order their keys were first stored; storing under an existing key
// replaces the value in place.
class Dictionary {
public:
    std::size_t Count() const { return mEntries.size(); }
    const std::string& KeyAt(std::size_t i) const { return mEntries[i].first; }
    const Value& ValueAt(std::size_t i) const { return mEntries[i].second; }
    // The value stored under key, or nullptr.
    const Value* Find(std::string_view key) const;
    bool HasKey(std::string_view key) const { return Find(key) != nullptr; }
    void Set(const std::string& key, Value value);
    void Clear();

private:
    std::vector<std::pair<std::string, Value>> mEntries;
    std::map<std::string, std::size_t, std::less<>> mIndex;
};

// An ordered collection. The format counts its items from 1; here items[0] is
// the first.
struct Collection {
    std::vector<Value> items;
};

inline DictionaryRef MakeDictionary() { return std::make_shared<Dictionary>(); }
inline CollectionRef MakeCollection() { return std::make_shared<Collection>(); }

}  // namespace typed
