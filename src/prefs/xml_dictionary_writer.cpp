// The writer half of the XML dictionary files.
#include <cstdint>
#include <filesystem>
#include <span>
#include <sstream>
#include <system_error>
#include <unordered_set>

#include "disc/atomic_file.h"
#include "prefs/text_forms.h"
#include "prefs/xml_dictionary.h"

namespace XMLDictionary {
namespace {

constexpr char kEOL[] = "\n";
constexpr char kXmlDeclVersion[] = "1.0";
constexpr char kXmlDictVersion[] = "1.1";
constexpr char kPlistVersion[] = "1.0";

std::string DocumentTypeLine(bool plist) {
    if (plist)
        return "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
               "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">";
    return "<!DOCTYPE xmldict PUBLIC \"-//Brindlecove//DTD XMLDICT 1.1//EN\" \"" + gDTDHost +
           "/DTDs/XMLDictionary-1.1.dtd\">";
}

// A dictionary or an ordered collection being written; the address is its
// identity for the visited list.
struct Container {
    const typed::Dictionary* dict = nullptr;
    const typed::Collection* coll = nullptr;
    const void* Identity() const { return dict ? static_cast<const void*>(dict) : coll; }
};

// Containers whose contents were already written in this document.
using Visited = std::unordered_set<const void*>;

std::size_t StorageCount(Container c) {
    if (c.dict) return c.dict->Count();
    if (c.coll) return c.coll->items.size();
    return 0;
}

// The key of entry i, or nullptr (the items of a collection have none).
const std::string* StorageKey(Container c, std::size_t i) { return c.dict ? &c.dict->KeyAt(i) : nullptr; }

const typed::Value& StorageValue(Container c, std::size_t i) {
    static const typed::Value kNil;
    if (c.dict) return c.dict->ValueAt(i);
    if (c.coll) return c.coll->items[i];
    return kNil;
}

void SetText(pugi::xml_node node, const std::string& text) { node.set_value(text.c_str(), text.size()); }

// Puts a line break and depth TABs before node and, when closing, before its end tag.
void IndentNode(pugi::xml_node node, std::int64_t depth, bool closing) {
    const std::string s = kEOL + std::string(depth > 0 ? static_cast<std::size_t>(depth) : 0, '\t');
    SetText(node.parent().insert_child_before(pugi::node_pcdata, node), s);
    if (closing) SetText(node.append_child(pugi::node_pcdata), s);
}

void AppendBase64Lines(pugi::xml_node element, std::span<const std::uint8_t> bytes, std::int64_t depth) {
    for (const std::string& line : EncodeBase64Lines(bytes)) {
        pugi::xml_node piece = element.append_child(pugi::node_pcdata);
        SetText(piece, line);
        IndentNode(piece, depth, false);
    }
}

void ParseStorage(Container c, pugi::xml_node e, Visited& visited, std::int64_t depth, bool plist);

// Fills x (an element named by this function) with v; true when its end tag
// goes on a line of its own.
bool WriteValue(const typed::Value& v, pugi::xml_node x, Visited& visited, std::int64_t depth, bool plist) {
    auto name = [&x](const char* n) { x.set_name(n); };
    auto text = [&x](const std::string& t) { SetText(x.append_child(pugi::node_pcdata), t); };
    switch (v.kind()) {
    case typed::Kind::Nil:
        name(plist ? "false" : "null");
        return false;
    case typed::Kind::Int32:
        name("integer");
        text(std::to_string(*v.As<std::int32_t>()));
        return false;
    case typed::Kind::Int64:
        name("integer");
        text(std::to_string(*v.As<std::int64_t>()));
        return false;
    case typed::Kind::Double:
        name("real");
        text(FormatReal(*v.As<double>()));
        return false;
    case typed::Kind::Date:
        name("date");
        text(FormatDate(*v.As<typed::Date>()));
        return false;
    case typed::Kind::String:
        name("string");
        text(*v.As<std::string>());
        return false;
    case typed::Kind::Boolean:
        name(*v.As<bool>() ? "true" : "false");
        return false;
    case typed::Kind::Colour:
        if (plist) {
            name("false");
            return false;
        }
        name("color");
        text(FormatColour(*v.As<typed::Colour>()));
        return false;
    case typed::Kind::Dictionary:
        name("dict");
        ParseStorage(Container{v.As<typed::DictionaryRef>()->get(), nullptr}, x, visited, depth + 1, plist);
        return true;
    case typed::Kind::Collection:
        name("array");
        ParseStorage(Container{nullptr, v.As<typed::CollectionRef>()->get()}, x, visited, depth + 1, plist);
        return true;
    case typed::Kind::ByteBlock:
        name("data");
        AppendBase64Lines(x, v.As<typed::ByteBlock>()->bytes, depth);
        return true;
    case typed::Kind::FileObject: {
        if (plist) {
            name("false");
            return false;
        }
        name("file");
        // The saved reference is the absolute path, as bytes.
        const std::filesystem::path& p = v.As<typed::FileObject>()->path;
        std::error_code ec;
        std::filesystem::path absolute = std::filesystem::absolute(p, ec);
        const std::string ref = ec ? p.string() : absolute.string();
        AppendBase64Lines(x, std::span(reinterpret_cast<const std::uint8_t*>(ref.data()), ref.size()), depth);
        return true;
    }
    }
    name(plist ? "false" : "null");
    return false;
}

// Appends the contents of c to e, entries at depth; a container whose contents
// were written before in this document is left empty.
void ParseStorage(Container c, pugi::xml_node e, Visited& visited, std::int64_t depth, bool plist) {
    if (!visited.insert(c.Identity()).second) return;
    const std::size_t n = StorageCount(c);
    for (std::size_t i = 0; i < n; ++i) {
        if (const std::string* k = StorageKey(c, i)) {
            pugi::xml_node key = e.append_child("key");
            SetText(key.append_child(pugi::node_pcdata), *k);
            IndentNode(key, depth, false);
        }
        pugi::xml_node x = e.append_child(pugi::node_element);
        const bool closing = WriteValue(StorageValue(c, i), x, visited, depth, plist);
        IndentNode(x, depth, closing);
    }
}

void ParseStorage(const typed::Dictionary& dict, pugi::xml_node e, bool plist) {
    Visited visited;
    ParseStorage(Container{&dict, nullptr}, e, visited, 1, plist);
}

class StringWriter final : public pugi::xml_writer {
public:
    void write(const void* data, std::size_t size) override { text.append(static_cast<const char*>(data), size); }
    std::string text;
};

}  // namespace

std::unique_ptr<pugi::xml_document> ExportXML(const typed::Dictionary& dict, bool plist) {
    auto doc = std::make_unique<pugi::xml_document>();
    pugi::xml_node decl = doc->append_child(pugi::node_declaration);
    decl.append_attribute("version") = kXmlDeclVersion;
    decl.append_attribute("encoding") = "UTF-8";
    if (!plist) {
        pugi::xml_node root = doc->append_child("xmldict");
        root.append_attribute("version") = kXmlDictVersion;
        ParseStorage(dict, root, false);
        IndentNode(root, 0, true);
    } else {
        pugi::xml_node root = doc->append_child("plist");
        root.append_attribute("version") = kPlistVersion;
        pugi::xml_node top = root.append_child("dict");
        ParseStorage(dict, top, true);
        IndentNode(root, 0, true);
        IndentNode(top, 0, true);
    }
    SetText(doc->append_child(pugi::node_pcdata), kEOL);
    return doc;
}

std::string ExportXMLString(const typed::Dictionary& dict, bool plist) {
    StringWriter out;
    ExportXML(dict, plist)->save(out, "", pugi::format_raw, pugi::encoding_utf8);
    // The serialiser leaves a carriage return in text as it is, and a reader
    // would turn it into a line feed; as a character reference it survives.
    std::string text;
    text.reserve(out.text.size());
    for (char c : out.text) {
        if (c == '\r')
            text += "&#13;";
        else
            text += c;
    }
    const std::size_t eol = text.find(kEOL);
    text.insert(eol + 1, DocumentTypeLine(plist) + kEOL);
    return text;
}

bool SaveXML(const typed::Dictionary& dict, const typed::FileObject& file, bool plist) {
    const std::string text = ExportXMLString(dict, plist);
    return atomic_file::WriteFileAtomically(file.path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace XMLDictionary
