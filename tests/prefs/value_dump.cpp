/*
 * Renders a typed value tree as one line of text, so that tests can compare whole trees as strings
 * and read the difference. Each Dump starts an empty Seen set and hands it to DumpValue or
 * DumpDict, which call each other for nested content. Seen holds the containers now being printed,
 * which ends the recursion on cycles.
 */
#include "value_dump.h"

#include <set>

#include <fmt/format.h>

namespace {

using Seen = std::set<const void*>;

std::string DumpValue(const typed::Value& v, Seen& seen);

std::string DumpDict(const typed::Dictionary& d, Seen& seen) {
    if (!seen.insert(&d).second) return "<again>";
    std::string s = "{";
    for (std::size_t i = 0; i < d.Count(); ++i)
        s += fmt::format("{}{:?}: {}", i ? ", " : "", d.KeyAt(i), DumpValue(d.ValueAt(i), seen));
    // Removed on the way out, so a dictionary used twice side by side prints in full both times;
    // only one inside itself gives "<again>".
    seen.erase(&d);
    return s + "}";
}

std::string DumpValue(const typed::Value& v, Seen& seen) {
    switch (v.kind()) {
    case typed::Kind::Nil: return "nil";
    // The prefix keeps kinds apart whose digits agree: Int32 2 gives "i32:2", Double 2.0 "real:2".
    case typed::Kind::Int32: return fmt::format("i32:{}", *v.As<std::int32_t>());
    case typed::Kind::Int64: return fmt::format("i64:{}", *v.As<std::int64_t>());
    case typed::Kind::Double: return fmt::format("real:{}", *v.As<double>());
    case typed::Kind::Date: return fmt::format("date:{}", v.As<typed::Date>()->seconds);
    case typed::Kind::String: return fmt::format("{:?}", *v.As<std::string>());
    case typed::Kind::Boolean: return *v.As<bool>() ? "true" : "false";
    case typed::Kind::Colour: return fmt::format("colour:{:X}", v.As<typed::Colour>()->value);
    case typed::Kind::Dictionary: return DumpDict(**v.As<typed::DictionaryRef>(), seen);
    case typed::Kind::Collection: {
        const typed::Collection& c = **v.As<typed::CollectionRef>();
        if (!seen.insert(&c).second) return "<again>";
        std::string s = "[";
        for (std::size_t i = 0; i < c.items.size(); ++i) s += (i ? ", " : "") + DumpValue(c.items[i], seen);
        seen.erase(&c);
        return s + "]";
    }
    case typed::Kind::ByteBlock: {
        std::string s = "bytes:";
        for (std::uint8_t b : v.As<typed::ByteBlock>()->bytes) s += fmt::format("{:02x}", b);
        return s;
    }
    case typed::Kind::FileObject: return "file:" + v.As<typed::FileObject>()->path.string();
    }
    return "?";
}

}  // namespace

std::string Dump(const typed::Value& value) {
    Seen seen;
    return DumpValue(value, seen);
}

std::string Dump(const typed::Dictionary& dict) {
    Seen seen;
    return DumpDict(dict, seen);
}
