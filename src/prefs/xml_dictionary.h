// XML dictionary files: a dictionary of typed values as an XML document, in the
// `xmldict` dialect (root <xmldict version="1.1">) or the property-list dialect
// (root <plist version="1.0"> holding one <dict>), and back.
//
// The writer builds the document as a pugixml tree in which every line break
// and TAB of the layout is a text node of its own, and serialises it raw, so the
// text is exactly what the tree holds: one entry line per key and per scalar at
// its depth in TABs, containers' tags alone on their lines, Base64 in lines of
// 45 characters at the depth of their tags, "\n" after every line.
//
// The reader accepts both dialects from a file, a text or a parsed document.
// It answers false for anything it cannot read (not well-formed XML, a wrong
// root, a version above the dialect's, nesting deeper than kMaxNesting, a
// number, date, colour or Base64 text that does not read) and then leaves the
// target dictionary exactly as it was: the whole document is checked before its
// first entry is stored. Unknown elements, keys without values and values
// without keys are skipped.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "disc/module1.h"
#include "prefs/typed_value.h"

namespace XMLDictionary {

// Scheme and host of the location of the dictionary DTD named in every
// `xmldict` document; the path "/DTDs/XMLDictionary-1.1.dtd" follows it.
inline constexpr char kDefaultDTDHost[] = "http://sectrove.example.org";
inline std::string gDTDHost = kDefaultDTDHost;
inline const bool kDTDHostResetRegistered = Module1::AddResetter([] { gDTDHost = kDefaultDTDHost; });

// Containers nested deeper than this (the root dictionary is level 1) make a
// document unreadable.
inline constexpr int kMaxNesting = 256;

// --- writer ---

// The document as a tree. plist selects the property-list dialect.
std::unique_ptr<pugi::xml_document> ExportXML(const typed::Dictionary& dict, bool plist);
// The document's text, document type line included.
std::string ExportXMLString(const typed::Dictionary& dict, bool plist);
// Writes the document to the file, replacing it atomically; false when the file
// cannot be created or written, in which case a file already there is untouched.
bool SaveXML(const typed::Dictionary& dict, const typed::FileObject& file, bool plist);

// --- reader ---

// Reads the document into target (entries are added; existing keys replaced).
bool LoadXML(typed::Dictionary& target, std::string_view text);
// As above from a file; false also when it cannot be read.
bool LoadXML(typed::Dictionary& target, const typed::FileObject& file);
// As above from a parsed document. Parse it with kParseOptions so that white
// space in string values and comments are kept.
bool LoadXML(typed::Dictionary& target, const pugi::xml_document& doc);

// The text of an element: its text and CDATA children's values and the markup
// of its other children (comments, nested elements), in document order.
std::string NodeContents(const pugi::xml_node& element);

inline constexpr unsigned kParseOptions =
    pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_comments | pugi::parse_pi;

}  // namespace XMLDictionary
