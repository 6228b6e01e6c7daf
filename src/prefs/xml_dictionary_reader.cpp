// The reader half of the XML dictionary files.
//
// A document is walked twice: first without a target, to find anything that
// makes the whole document unreadable (nesting too deep), then into the target. The second walk cannot fail, so a false
// answer always leaves the target as it was, and the walk itself keeps the
// exact rules of the format (a nested dictionary under a key that already holds
// one is read into that same dictionary).
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <new>
#include <optional>
#include <sstream>
#include <string_view>
#include <system_error>

#include "prefs/text_forms.h"
#include "prefs/xml_dictionary.h"

namespace XMLDictionary {
namespace {

constexpr double kMaxXmlDictVersion = 1.1;
constexpr double kMaxPlistVersion = 1.0;

// Where the values of a walk go: a dictionary, a collection, or nowhere on the
// checking walk.
struct Target {
    typed::Dictionary* dict = nullptr;
    typed::Collection* coll = nullptr;
    bool IsNone() const { return !dict && !coll; }
};

using PendingKey = std::optional<std::string>;

void StoreValue(const PendingKey& key, typed::Value value, Target target) {
    if (target.dict && key)
        target.dict->Set(*key, std::move(value));
    else if (target.coll)
        target.coll->items.push_back(std::move(value));
}

typed::Value StorageByKey(Target target, const PendingKey& key) {
    if (target.dict && key) {
        if (const typed::Value* v = target.dict->Find(*key)) return *v;
    }
    return typed::Value();
}

enum class Made { Value, Nothing, Unreadable };

// A file object from its saved reference: an absolute path that still names
// something; nil otherwise.
typed::Value ResolveFile(const std::vector<std::uint8_t>& ref) {
    const std::string text(ref.begin(), ref.end());
    if (text.find('\0') != std::string::npos) return typed::Value();
    std::filesystem::path path(text);
    std::error_code ec;
    if (!path.is_absolute() || !std::filesystem::exists(path, ec)) return typed::Value();
    return typed::Value::FromFile(typed::FileObject(path));
}

// The value of a scalar element. The checking walk passes resolveFiles false:
// it needs to know only that a file reference decodes, not what it names.
Made MakeScalar(const pugi::xml_node& element, typed::Value& out, bool resolveFiles) {
    const std::string_view name = element.name();
    if (name == "null") {
        out = typed::Value();
    } else if (name == "true" || name == "false") {
        out = typed::Value::FromBool(name == "true");
    } else if (name == "string") {
        out = typed::Value::FromString(NodeContents(element));
    } else if (name == "integer") {
        std::optional<std::int64_t> n = ReadInteger(NodeContents(element));
        if (!n) return Made::Unreadable;
        if (*n >= std::numeric_limits<std::int32_t>::min() && *n <= std::numeric_limits<std::int32_t>::max())
            out = typed::Value::FromInt32(static_cast<std::int32_t>(*n));
        else
            out = typed::Value::FromInt64(*n);  // kept whole rather than cut to 32 bits
    } else if (name == "real") {
        std::optional<double> d = ReadNumber(NodeContents(element));
        if (!d) return Made::Unreadable;
        out = typed::Value::FromDouble(*d);
    } else if (name == "date") {
        std::optional<typed::Date> d = ReadDate(NodeContents(element));
        if (!d) return Made::Unreadable;
        out = typed::Value::FromDate(*d);
    } else if (name == "color") {
        std::optional<typed::Colour> c = ReadColour(NodeContents(element));
        if (!c) return Made::Unreadable;
        out = typed::Value::FromColour(*c);
    } else if (name == "data") {
        auto bytes = DecodeBase64(NodeContents(element));
        if (!bytes) return Made::Unreadable;
        out = typed::Value::FromBytes(typed::ByteBlock{std::move(*bytes)});
    } else if (name == "file") {
        auto bytes = DecodeBase64(NodeContents(element));
        if (!bytes) return Made::Unreadable;
        out = resolveFiles ? ResolveFile(*bytes) : typed::Value();
    } else {
        return Made::Nothing;
    }
    return Made::Value;
}

// Walks the element children of container into target; false when anything
// does not read. level is the nesting of container (the root dictionary is 1).
bool ParseXML(const pugi::xml_node& container, Target target, int level) {
    if (level > kMaxNesting) return false;
    PendingKey key;
    for (pugi::xml_node child = container.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        const std::string_view name = child.name();
        if (!key && name == "key") {
            key = NodeContents(child);
            continue;
        }
        if (name == "dict") {
            typed::DictionaryRef dict;
            if (!target.IsNone()) {
                typed::Value held = StorageByKey(target, key);
                const typed::DictionaryRef* existing = held.As<typed::DictionaryRef>();
                dict = existing ? *existing : typed::MakeDictionary();
            }
            if (!ParseXML(child, Target{dict.get(), nullptr}, level + 1)) return false;
            if (dict) StoreValue(key, typed::Value::FromDictionary(std::move(dict)), target);
        } else if (name == "array") {
            typed::CollectionRef coll;
            if (!target.IsNone()) coll = typed::MakeCollection();
            if (!ParseXML(child, Target{nullptr, coll.get()}, level + 1)) return false;
            if (coll) StoreValue(key, typed::Value::FromCollection(std::move(coll)), target);
        } else {
            typed::Value value;
            // A value that does not read (an integer of letters, bad Base64) is
            // passed over like an element of an unknown name: its key then
            // gives its default, and the rest of the document still counts.
            if (MakeScalar(child, value, !target.IsNone()) == Made::Value) StoreValue(key, std::move(value), target);
        }
        key.reset();
    }
    return true;
}

bool ReadVersion(const pugi::xml_node& root, double limit) {
    const pugi::xml_attribute version = root.attribute("version");
    if (!version) return true;  // reads as 0
    std::optional<double> v = ReadNumber(version.value());
    return v && *v <= limit;
}

// Checks the walk first, then stores.
bool Walk(const pugi::xml_node& container, typed::Dictionary& target) {
    if (!ParseXML(container, Target{}, 1)) return false;
    ParseXML(container, Target{&target, nullptr}, 1);
    return true;
}

// What pugixml lets through but XML does not: text or CDATA outside the root
// element, or more than one root element. The document is parsed as a fragment
// so that such text stays in the tree to be seen here.
bool WellFormedTopLevel(const pugi::xml_document& doc) {
    int elements = 0;
    for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
        switch (n.type()) {
        case pugi::node_element:
            ++elements;
            break;
        case pugi::node_pcdata: {
            const std::string_view text = n.value();
            if (text.find_first_not_of(" \t\r\n") != std::string_view::npos) return false;
            break;
        }
        case pugi::node_cdata:
            return false;
        default:
            break;
        }
    }
    return elements == 1;
}

}  // namespace

std::string NodeContents(const pugi::xml_node& element) {
    std::string text;
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            text += child.value();
        } else {
            std::ostringstream markup;
            child.print(markup, "", pugi::format_raw, pugi::encoding_utf8);
            text += markup.str();
        }
    }
    return text;
}

bool LoadXML(typed::Dictionary& target, const pugi::xml_document& doc) {
    try {
        const pugi::xml_node root = doc.document_element();
        if (!root) return false;
        if (std::string_view(root.name()) == "plist") {
            pugi::xml_node first = root.first_child();
            while (first && first.type() != pugi::node_element) first = first.next_sibling();
            if (!first || std::string_view(first.name()) != "dict") return false;
            if (!ReadVersion(root, kMaxPlistVersion)) return false;
            return Walk(first, target);
        }
        if (!ReadVersion(root, kMaxXmlDictVersion)) return false;
        return Walk(root, target);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool LoadXML(typed::Dictionary& target, std::string_view text) {
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed =
        doc.load_buffer(text.data(), text.size(), kParseOptions | pugi::parse_fragment, pugi::encoding_auto);
    if (!parsed || !WellFormedTopLevel(doc)) return false;
    return LoadXML(target, doc);
}

bool LoadXML(typed::Dictionary& target, const typed::FileObject& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file.path, ec)) return false;
    std::ifstream in(file.path, std::ios::binary);
    if (!in) return false;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return false;
    return LoadXML(target, std::string_view(text));
}

}  // namespace XMLDictionary
