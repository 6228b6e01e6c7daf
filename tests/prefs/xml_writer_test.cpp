// The writer's exact text, checked against literal documents.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "prefs/xml_dictionary.h"
#include "support/temp_dir.h"

using typed::Value;

namespace {

// The expected prologue is spelled out here and not built with the writer's own code, so a change
// to a single byte of the declaration or doctype fails the exact comparisons below. Each piece
// ends in its own newline, which lets the helpers join them without separators.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
// The host in this literal has to equal the one SetUp assigns to gDTDHost, since the writer puts
// that setting into the xmldict doctype.
const std::string kXmlDictDoctype =
    "<!DOCTYPE xmldict PUBLIC \"-//Brindlecove//DTD XMLDICT 1.1//EN\" "
    "\"http://sectrove.example.org/DTDs/XMLDictionary-1.1.dtd\">\n";
// This host is fixed: SetUp's value for gDTDHost does not appear in the plist doctype.
const std::string kPlistDoctype =
    "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n";

// A whole xmldict document around the given entry lines.
std::string WriterXmlDict(const std::string& body) {
    // The body brings its own tabs and a final newline. Entries sit directly inside the root
    // element, so an empty body gives four lines: declaration, doctype, opening tag and closing
    // tag.
    return kDecl + kXmlDictDoctype + "<xmldict version=\"1.1\">\n" + body + "</xmldict>\n";
}
// A plist needs a dict element inside the root, but that extra level adds no indentation. Entries
// stay at one tab in both dialects, so one body string can serve both helpers.
std::string WriterPlist(const std::string& body) {
    return kDecl + kPlistDoctype + "<plist version=\"1.0\">\n<dict>\n" + body + "</dict>\n</plist>\n";
}

std::string ReadWrittenFile(const std::filesystem::path& p) {
    // Binary mode keeps line endings as they are on disk; text mode could translate them on some
    // platforms and hide a difference. A file that cannot be opened reads as an empty string.
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class PrefsXmlWriter : public ::testing::Test {
protected:
    // The host is global state shared by the whole test program, and DoctypeHostIsConfigurable
    // leaves it changed. Setting it before each test keeps the results independent of the order
    // they run in.
    void SetUp() override { XMLDictionary::gDTDHost = "http://sectrove.example.org"; }
};

}  // namespace

TEST_F(PrefsXmlWriter, EmptyDictionaryIsFourLines) {
    typed::Dictionary d;
    EXPECT_EQ(XMLDictionary::ExportXMLString(d, false), WriterXmlDict(""));
    EXPECT_EQ(XMLDictionary::ExportXMLString(d, true), WriterPlist(""));
}

TEST_F(PrefsXmlWriter, EntriesInBothDialects) {
    typed::Dictionary d;
    d.Set("MainWidth", Value::FromInt64(800));
    d.Set("PlayWave", Value::FromBool(true));
    const std::string body =
        "\t<key>MainWidth</key>\n"
        "\t<integer>800</integer>\n"
        "\t<key>PlayWave</key>\n"
        "\t<true/>\n";
    EXPECT_EQ(XMLDictionary::ExportXMLString(d, false), WriterXmlDict(body));
    EXPECT_EQ(XMLDictionary::ExportXMLString(d, true), WriterPlist(body));
}

TEST_F(PrefsXmlWriter, ScalarLines) {
    // Each row gives one value and its line in both dialects. Null and colours have no plist form
    // and become false there. Reals drop a zero before the point but keep one after it, as in .5
    // and 2.0, and one third stops at 15 digits. Colours are upper-case hex without leading zeros,
    // so 0x0000ab gives #AB. A carriage return is written as a character reference because XML
    // parsers turn a literal CR LF into LF. The smallest 64-bit integer is a subtraction because
    // its magnitude does not fit the signed type.
    const struct {
        Value value;
        const char* xmldict;
        const char* plist;
    } rows[] = {
        {Value(), "<null/>", "<false/>"},
        {Value::FromInt32(-5), "<integer>-5</integer>", "<integer>-5</integer>"},
        {Value::FromInt32(0), "<integer>0</integer>", "<integer>0</integer>"},
        {Value::FromInt64(-9223372036854775807 - 1), "<integer>-9223372036854775808</integer>",
         "<integer>-9223372036854775808</integer>"},
        {Value::FromInt64(4294967296), "<integer>4294967296</integer>", "<integer>4294967296</integer>"},
        {Value::FromDouble(2.0), "<real>2.0</real>", "<real>2.0</real>"},
        {Value::FromDouble(0.5), "<real>.5</real>", "<real>.5</real>"},
        {Value::FromDouble(-0.25), "<real>-.25</real>", "<real>-.25</real>"},
        {Value::FromDouble(1.0 / 3), "<real>.333333333333333</real>", "<real>.333333333333333</real>"},
        {Value::FromDate(typed::Date{1709214307}), "<date>2024-02-29T13:45:07Z</date>",
         "<date>2024-02-29T13:45:07Z</date>"},
        {Value::FromString("Tom & <Jerry> \"x\""), "<string>Tom &amp; &lt;Jerry&gt; \"x\"</string>",
         "<string>Tom &amp; &lt;Jerry&gt; \"x\"</string>"},
        {Value::FromString("  two  "), "<string>  two  </string>", "<string>  two  </string>"},
        {Value::FromString(""), "<string></string>", "<string></string>"},
        {Value::FromString("caf\xc3\xa9"), "<string>caf\xc3\xa9</string>", "<string>caf\xc3\xa9</string>"},
        {Value::FromString("a\r\nb"), "<string>a&#13;\nb</string>", "<string>a&#13;\nb</string>"},
        {Value::FromBool(false), "<false/>", "<false/>"},
        {Value::FromColour(typed::Colour{0}), "<color>#0</color>", "<false/>"},
        {Value::FromColour(typed::Colour{0xFF0000}), "<color>#FF0000</color>", "<false/>"},
        {Value::FromColour(typed::Colour{0x0000ab}), "<color>#AB</color>", "<false/>"},
    };
    for (const auto& r : rows) {
        // A new dictionary for each row keeps every document to one entry, so a mismatch belongs
        // to the row named in the failure message.
        typed::Dictionary d;
        d.Set("k", r.value);
        EXPECT_EQ(XMLDictionary::ExportXMLString(d, false), WriterXmlDict(std::string("\t<key>k</key>\n\t") + r.xmldict + "\n"))
            << r.xmldict;
        EXPECT_EQ(XMLDictionary::ExportXMLString(d, true), WriterPlist(std::string("\t<key>k</key>\n\t") + r.plist + "\n"))
            << r.plist;
    }
}

TEST_F(PrefsXmlWriter, KeysAreEscaped) {
    typed::Dictionary d;
    d.Set("a<b&c", Value::FromBool(true));
    EXPECT_EQ(XMLDictionary::ExportXMLString(d, false), WriterXmlDict("\t<key>a&lt;b&amp;c</key>\n\t<true/>\n"));
}

TEST_F(PrefsXmlWriter, NestedContainersIndentOneDeeper) {
    typed::Dictionary d;
    auto inner = typed::MakeDictionary();
    inner->Set("x", Value::FromInt32(1));
    auto list = typed::MakeCollection();
    list->items.push_back(Value::FromString("s"));
    auto innerList = typed::MakeCollection();
    innerList->items.push_back(Value::FromBool(false));
    list->items.push_back(Value::FromCollection(innerList));
    list->items.push_back(Value::FromDictionary(typed::MakeDictionary()));
    inner->Set("list", Value::FromCollection(list));
    // The keys are not in alphabetical order: "inner" goes in before "emptyDict", and the expected
    // text keeps that insertion order.
    d.Set("inner", Value::FromDictionary(inner));
    d.Set("emptyDict", Value::FromDictionary(typed::MakeDictionary()));
    d.Set("emptyList", Value::FromCollection(typed::MakeCollection()));
    // Each container puts its contents one tab deeper and closes at its own depth, so the false
    // inside the inner array stands at four tabs. Array items have no key lines. An empty
    // container still takes an opening and a closing line, not a self-closing tag.
    const std::string body =
        "\t<key>inner</key>\n"
        "\t<dict>\n"
        "\t\t<key>x</key>\n"
        "\t\t<integer>1</integer>\n"
        "\t\t<key>list</key>\n"
        "\t\t<array>\n"
        "\t\t\t<string>s</string>\n"
        "\t\t\t<array>\n"
        "\t\t\t\t<false/>\n"
        "\t\t\t</array>\n"
        "\t\t\t<dict>\n"
        "\t\t\t</dict>\n"
        "\t\t</array>\n"
        "\t</dict>\n"
        "\t<key>emptyDict</key>\n"
        "\t<dict>\n"
        "\t</dict>\n"
        "\t<key>emptyList</key>\n"
        "\t<array>\n"
        "\t</array>\n";
    EXPECT_EQ(XMLDictionary::ExportXMLString(d, false), WriterXmlDict(body));
    EXPECT_EQ(XMLDictionary::ExportXMLString(d, true), WriterPlist(body));
}

TEST_F(PrefsXmlWriter, ByteBlockLinesStandAtTheTagsDepth) {
    std::vector<std::uint8_t> bytes(100);
    for (int i = 0; i < 100; ++i) bytes[i] = static_cast<std::uint8_t>(i);
    auto inner = typed::MakeDictionary();
    inner->Set("b", Value::FromBytes(typed::ByteBlock{bytes}));
    typed::Dictionary d;
    d.Set("d", Value::FromDictionary(inner));
    d.Set("empty", Value::FromBytes(typed::ByteBlock{}));
    // 100 bytes make 136 base64 characters, cut here into lines of 45 without regard to the groups
    // of four: 45 + 45 + 45 + 1. That splits the "==" padding and leaves a lone "=" on the last
    // line. The data lines stand level with the data tag, not one deeper, and an empty block has
    // no data line at all.
    const std::string body =
        "\t<key>d</key>\n"
        "\t<dict>\n"
        "\t\t<key>b</key>\n"
        "\t\t<data>\n"
        "\t\tAAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gI\n"
        "\t\tSIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+P0BBQk\n"
        "\t\tNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5fYGFiYw=\n"
        "\t\t=\n"
        "\t\t</data>\n"
        "\t</dict>\n"
        "\t<key>empty</key>\n"
        "\t<data>\n"
        "\t</data>\n";
    EXPECT_EQ(XMLDictionary::ExportXMLString(d, false), WriterXmlDict(body));
}

TEST_F(PrefsXmlWriter, FileObjectIsItsPathInBase64OrFalse) {
    typed::Dictionary d;
    // What gets encoded is the path text, not the contents of a file. Its six bytes make exactly
    // eight characters, so there is no padding.
    d.Set("f", Value::FromFile(typed::FileObject("/tmp/x")));
    // base64.b64encode(b"/tmp/x") == b"L3RtcC94"
    EXPECT_EQ(XMLDictionary::ExportXMLString(d, false),
              WriterXmlDict("\t<key>f</key>\n\t<file>\n\tL3RtcC94\n\t</file>\n"));
    EXPECT_EQ(XMLDictionary::ExportXMLString(d, true), WriterPlist("\t<key>f</key>\n\t<false/>\n"));
}

TEST_F(PrefsXmlWriter, ASharedDictionaryIsWrittenOnce) {
    auto shared = typed::MakeDictionary();
    shared->Set("v", Value::FromInt32(7));
    typed::Dictionary d;
    d.Set("first", Value::FromDictionary(shared));
    // The second entry refers to the same object as the first. Its key is still written, but its
    // dict comes out empty, so the value 7 appears only under "first".
    d.Set("second", Value::FromDictionary(shared));
    EXPECT_EQ(XMLDictionary::ExportXMLString(d, false),
              WriterXmlDict("\t<key>first</key>\n\t<dict>\n\t\t<key>v</key>\n\t\t<integer>7</integer>\n\t</dict>\n"
                      "\t<key>second</key>\n\t<dict>\n\t</dict>\n"));
}

TEST_F(PrefsXmlWriter, ADictionaryHoldingItselfEnds) {
    auto root = typed::MakeDictionary();
    auto child = typed::MakeDictionary();
    // The exported dictionary counts as written before its own entries are visited, so "me" is
    // already an empty dict. The same rule ends "back" and "self" further down.
    root->Set("me", Value::FromDictionary(root));
    child->Set("back", Value::FromDictionary(root));
    child->Set("self", Value::FromDictionary(child));
    root->Set("child", Value::FromDictionary(child));
    auto list = typed::MakeCollection();
    // Collections follow the rule too: the outer array is written, and its reference to itself
    // becomes an empty array.
    list->items.push_back(Value::FromCollection(list));
    root->Set("list", Value::FromCollection(list));
    EXPECT_EQ(XMLDictionary::ExportXMLString(*root, false),
              WriterXmlDict("\t<key>me</key>\n\t<dict>\n\t</dict>\n"
                      "\t<key>child</key>\n\t<dict>\n"
                      "\t\t<key>back</key>\n\t\t<dict>\n\t\t</dict>\n"
                      "\t\t<key>self</key>\n\t\t<dict>\n\t\t</dict>\n"
                      "\t</dict>\n"
                      "\t<key>list</key>\n\t<array>\n\t\t<array>\n\t\t</array>\n\t</array>\n"));
    // Empties the containers once the export is done, because each holds a handle to itself.
    // Counted handles in such a loop would never drop to zero.
    list->items.clear();
    child->Clear();
    root->Clear();
}

TEST_F(PrefsXmlWriter, DoctypeHostIsConfigurable) {
    // The setting includes the scheme, and the writer appends the path of the DTD to it.
    XMLDictionary::gDTDHost = "https://example.org";
    const std::string text = XMLDictionary::ExportXMLString(typed::Dictionary{}, false);
    // The opening quote in the searched text proves that nothing is put before the configured
    // host.
    EXPECT_NE(text.find("\"https://example.org/DTDs/XMLDictionary-1.1.dtd\">\n<xmldict"), std::string::npos) << text;
}

TEST_F(PrefsXmlWriter, ExportXMLTreeHoldsTheLayoutAsTextNodes) {
    typed::Dictionary d;
    d.Set("a", Value::FromInt32(1));
    auto doc = XMLDictionary::ExportXML(d, false);
    pugi::xml_node root = doc->document_element();
    // The checks below mean nothing on another root, so a wrong name stops the test here.
    ASSERT_STREQ(root.name(), "xmldict");
    // Children: "\n\t", key, "\n\t", integer, "\n".
    std::vector<std::string> kinds;
    // Text nodes get a prefix and their value, elements just their name, so the two cannot be
    // confused in the comparison. The last text node has no tab because the root's closing tag
    // stands at depth zero.
    for (pugi::xml_node n : root.children())
        kinds.push_back(n.type() == pugi::node_pcdata ? std::string("text:") + n.value() : n.name());
    EXPECT_EQ(kinds, (std::vector<std::string>{"text:\n\t", "key", "text:\n\t", "integer", "text:\n"}));
}

TEST_F(PrefsXmlWriter, SaveXMLWritesTheTextAndReplacesTheFile) {
    TempDir dir;
    const auto path = dir / "out.pref";
    {
        // The temporary stream closes at the end of this statement, so the old contents are on
        // disk before SaveXML opens the path.
        std::ofstream(path) << "old contents that are longer than the new document will be, surely, yes";
    }
    typed::Dictionary d;
    d.Set("k", Value::FromString("v"));
    ASSERT_TRUE(XMLDictionary::SaveXML(d, typed::FileObject(path), false));
    EXPECT_EQ(ReadWrittenFile(path), XMLDictionary::ExportXMLString(d, false));
    // The second save goes over the first one's output, so the comparison also shows that nothing
    // of the xmldict text remains.
    ASSERT_TRUE(XMLDictionary::SaveXML(d, typed::FileObject(path), true));
    EXPECT_EQ(ReadWrittenFile(path), XMLDictionary::ExportXMLString(d, true));
}

TEST_F(PrefsXmlWriter, SaveXMLWhereNoFileCanBeCreatedIsFalse) {
    TempDir dir;
    typed::Dictionary d;
    EXPECT_FALSE(XMLDictionary::SaveXML(d, typed::FileObject(dir / "missing" / "out.pref"), false));
    // The failed save must not create the missing parent folder either.
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    // A folder in the way is not replaced.
    std::filesystem::create_directory(dir / "folder");
    EXPECT_FALSE(XMLDictionary::SaveXML(d, typed::FileObject(dir / "folder"), false));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));
    // Lists everything in the temporary folder after both failures. One expected name means the
    // unspecified order of directory iteration does not matter.
    std::vector<std::filesystem::path> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::filesystem::path>{"folder"});  // no temporary file stays behind
}
