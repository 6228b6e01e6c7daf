// The reader: both dialects, the pending-key walk, white space, round trips and
// refusals that leave the target untouched.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "prefs/xml_dictionary.h"
#include "support/temp_dir.h"
#include "value_dump.h"

using typed::Value;

namespace {

// Gives the reader literal documents in both dialects and compares a dump of the filled dictionary
// with the expected text. Read starts from a target that already holds Z, so one string shows what
// was added and that a refused document changed nothing. This function and Plist wrap a body in a
// root with a chosen version. The round-trip tests build their values in code, export them and
// load the result. The rule behind many rows is that a key waits for the next element, which uses
// it up whether or not a value gets stored.
std::string XmlDict(const std::string& body, const std::string& version = "1.1") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xmldict version=\"" + version + "\">\n" + body +
           "</xmldict>\n";
}

// The body lands inside the dict element this dialect requires. An empty version gives an
// attribute with no text, not a missing attribute.
std::string Plist(const std::string& body, const std::string& version = "1.0") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"" +
           version + "\">\n<dict>\n" + body + "</dict>\n</plist>\n";
}

// Reads text into a dictionary already holding Z = "zed"; returns the dump.
std::string Read(const std::string& text, bool expectRead = true) {
    typed::Dictionary d;
    d.Set("Z", Value::FromString("zed"));
    EXPECT_EQ(XMLDictionary::LoadXML(d, std::string_view(text)), expectRead) << text;
    return Dump(d);
}

// A dictionary holding one of every kind.
typed::DictionaryRef EveryKind(const std::filesystem::path& existingFile) {
    auto d = typed::MakeDictionary();
    d->Set("nil", Value());
    // Written as a subtraction because 2147483648 does not fit in an int, so negating that literal
    // would give a wider type.
    d->Set("i32", Value::FromInt32(-2147483647 - 1));
    d->Set("i64", Value::FromInt64(9223372036854775807));
    // The fraction is 1/16, which a double holds exactly, so a difference after the round trip
    // cannot come from the literal.
    d->Set("real", Value::FromDouble(-1234.0625));
    d->Set("date", Value::FromDate(typed::Date{1709214307}));
    // Covers what XML tends to lose: outer white space, blank lines, markup characters, a two-byte
    // UTF-8 letter, and a carriage return, which parsers fold into a line feed unless it is
    // written as a reference.
    d->Set("string", Value::FromString(" \t lead & trail <x> \n\n caf\xc3\xa9 \r\n "));
    d->Set("empty", Value::FromString(""));
    d->Set("yes", Value::FromBool(true));
    d->Set("no", Value::FromBool(false));
    d->Set("colour", Value::FromColour(typed::Colour{0x12AB00}));
    std::vector<std::uint8_t> bytes(300);
    // Since 7 is odd, the products modulo 256 go through all 256 byte values before they repeat; i
    // = 37 gives 259, stored as 3.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    d->Set("bytes", Value::FromBytes(typed::ByteBlock{bytes}));
    d->Set("noBytes", Value::FromBytes(typed::ByteBlock{}));
    // The file has to exist when the text is read back, because a reference that does not resolve
    // becomes nil and the dumps would differ.
    d->Set("file", Value::FromFile(typed::FileObject(existingFile)));
    auto inner = typed::MakeDictionary();
    inner->Set("deep", Value::FromString("er"));
    auto list = typed::MakeCollection();
    list->items.push_back(Value::FromInt32(1));
    list->items.push_back(Value::FromDictionary(inner));
    list->items.push_back(Value::FromCollection(typed::MakeCollection()));
    list->items.push_back(Value::FromString("last"));
    d->Set("list", Value::FromCollection(list));
    d->Set("emptyDict", Value::FromDictionary(typed::MakeDictionary()));
    return d;
}

}  // namespace

TEST(PrefsXmlReader, EverythingTheWriterWritesReadsBack) {
    TempDir dir;
    std::ofstream(dir / "exists") << "x";
    auto d = EveryKind(dir / "exists");
    typed::Dictionary back;
    ASSERT_TRUE(XMLDictionary::LoadXML(back, XMLDictionary::ExportXMLString(*d, false)));
    EXPECT_EQ(Dump(back), Dump(*d));
}

TEST(PrefsXmlReader, PlistDialectReadsBackWithFalseForKindsItLacks) {
    TempDir dir;
    std::ofstream(dir / "exists") << "x";
    auto d = EveryKind(dir / "exists");
    typed::Dictionary back;
    ASSERT_TRUE(XMLDictionary::LoadXML(back, XMLDictionary::ExportXMLString(*d, true)));
    // Built afresh with the same keys in the same order. Set on a key already present keeps its
    // place, so the dumps can be compared even though three values are replaced.
    auto expected = EveryKind(dir / "exists");
    expected->Set("nil", Value::FromBool(false));
    expected->Set("colour", Value::FromBool(false));
    expected->Set("file", Value::FromBool(false));
    EXPECT_EQ(Dump(back), Dump(*expected));
}

TEST(PrefsXmlReader, FileFormReadsAFileAndRefusesWhatIsNotOne) {
    TempDir dir;
    typed::Dictionary d;
    d.Set("k", Value::FromInt32(3));
    ASSERT_TRUE(XMLDictionary::SaveXML(d, typed::FileObject(dir / "a.pref"), false));
    typed::Dictionary back;
    EXPECT_TRUE(XMLDictionary::LoadXML(back, typed::FileObject(dir / "a.pref")));
    EXPECT_EQ(Dump(back), Dump(d));
    // A missing file and a folder are both refused, and the dictionary filled above keeps its
    // content.
    EXPECT_FALSE(XMLDictionary::LoadXML(back, typed::FileObject(dir / "none.pref")));
    EXPECT_FALSE(XMLDictionary::LoadXML(back, typed::FileObject(dir.path())));
    EXPECT_EQ(Dump(back), Dump(d));
}

TEST(PrefsXmlReader, IntegersAreTruncatedAndKeepTheirWidth) {
    // The fraction is cut off toward zero, so -7.5 gives -7 and not -8.
    EXPECT_EQ(Read(XmlDict("<key>A</key><integer>12.9</integer><key>B</key><integer>-7.5</integer>")),
              "{\"Z\": \"zed\", \"A\": i32:12, \"B\": i32:-7}");
    // Beyond 32 bits the number is kept whole.
    EXPECT_EQ(Read(XmlDict("<key>A</key><integer>2147483648</integer><key>B</key><integer>-2147483649</integer>")),
              "{\"Z\": \"zed\", \"A\": i64:2147483648, \"B\": i64:-2147483649}");
}

TEST(PrefsXmlReader, AnyOtherRootReadsAsXmlDict) {
    EXPECT_EQ(Read("<settings version=\"1.0\"><key>k</key><string>v</string></settings>"),
              "{\"Z\": \"zed\", \"k\": \"v\"}");
    EXPECT_EQ(Read("<settings><key>k</key><true/></settings>"), "{\"Z\": \"zed\", \"k\": true}");
}

TEST(PrefsXmlReader, VersionLimits) {
    // Versions compare as numbers, not part by part: 1.10 equals 1.1 and reads, while 1.2 is too
    // new. The limit is 1.1 for xmldict and 1.0 for plist, and there is no lower limit at 1.0, as
    // 0.5 shows. Text that is not a number is refused.
    const struct {
        bool plist;
        const char* version;
        bool read;
    } rows[] = {
        {false, "1.0", true}, {false, "1.1", true}, {false, "1.10", true}, {false, "0.5", true},
        {false, "1.2", false}, {false, "2", false}, {false, "one", false},
        {true, "1.0", true},  {true, "1", true},    {true, "1.1", false},  {true, "", false},
    };
    for (const auto& r : rows) {
        const std::string body = "<key>k</key><integer>1</integer>";
        const std::string text = r.plist ? Plist(body, r.version) : XmlDict(body, r.version);
        EXPECT_EQ(Read(text, r.read), r.read ? "{\"Z\": \"zed\", \"k\": i32:1}" : "{\"Z\": \"zed\"}") << r.version;
    }
}

TEST(PrefsXmlReader, PlistNeedsADictAsFirstElement) {
    // The outcome depends on the first element only: an array is refused even though it is well
    // formed, and so is a root holding nothing but spaces.
    EXPECT_EQ(Read("<plist version=\"1.0\"><array><string>s</string></array></plist>", false), "{\"Z\": \"zed\"}");
    EXPECT_EQ(Read("<plist version=\"1.0\">  </plist>", false), "{\"Z\": \"zed\"}");
    // Comments and processing instructions are not elements, so the dict after them still counts
    // as the first. The second dict is ignored without making the document fail.
    EXPECT_EQ(Read("<plist version=\"1.0\">\n<!-- c -->\n<?pi x?>\n<dict><key>k</key><string>v</string></dict>"
                   "<dict><key>later</key><string>ignored</string></dict></plist>"),
              "{\"Z\": \"zed\", \"k\": \"v\"}");
}

TEST(PrefsXmlReader, PendingKeyRules) {
    // Trace of the first row: A waits for a value, the key element B arrives in the value's place
    // and clears it without becoming the waiting key itself, so the string x has no key and is
    // dropped.
    const struct {
        const char* body;
        const char* dump;
    } rows[] = {
        // A key after a key is a value element of no known name: nothing is stored.
        {"<key>A</key><key>B</key><string>x</string>", "{\"Z\": \"zed\"}"},
        // A value without a key is dropped in a dictionary.
        {"<string>lost</string><key>A</key><integer>1</integer>", "{\"Z\": \"zed\", \"A\": i32:1}"},
        // A key without a value at the end is dropped.
        {"<key>A</key><integer>1</integer><key>B</key>", "{\"Z\": \"zed\", \"A\": i32:1}"},
        // An unknown element clears the key.
        {"<key>A</key><widget>w</widget><string>x</string>", "{\"Z\": \"zed\"}"},
        // Keys inside an array are not kept; the values are appended.
        {"<key>A</key><array><string>s</string><key>k</key><integer>1</integer></array>",
         "{\"Z\": \"zed\", \"A\": [\"s\", i32:1]}"},
        // Nested dictionaries under the same key merge.
        {"<key>A</key><dict><key>P</key><integer>1</integer></dict>"
         "<key>A</key><dict><key>Q</key><integer>2</integer></dict>",
         "{\"Z\": \"zed\", \"A\": {\"P\": i32:1, \"Q\": i32:2}}"},
        // ... but not across another kind in between.
        {"<key>A</key><dict><key>P</key><integer>1</integer></dict><key>A</key><string>s</string>"
         "<key>A</key><dict><key>Q</key><integer>2</integer></dict>",
         "{\"Z\": \"zed\", \"A\": {\"Q\": i32:2}}"},
        // A later value replaces an earlier one under the same key, in place.
        {"<key>Z</key><integer>5</integer>", "{\"Z\": i32:5}"},
        // An empty key is a key.
        {"<key></key><true/>", "{\"Z\": \"zed\", \"\": true}"},
        // A dictionary without a key is read and dropped.
        {"<dict><key>x</key><integer>1</integer></dict><key>A</key><false/>", "{\"Z\": \"zed\", \"A\": false}"},
        // Elements compare with case.
        {"<key>A</key><String>x</String><KEY>B</KEY><string>y</string>", "{\"Z\": \"zed\"}"},
    };
    for (const auto& r : rows) EXPECT_EQ(Read(XmlDict(r.body)), r.dump) << r.body;
}

TEST(PrefsXmlReader, NestedDictionaryMergesIntoTheTargetsOwn) {
    typed::Dictionary d;
    auto held = typed::MakeDictionary();
    held->Set("old", Value::FromInt32(1));
    d.Set("A", Value::FromDictionary(held));
    ASSERT_TRUE(XMLDictionary::LoadXML(d, XmlDict("<key>A</key><dict><key>new</key><integer>2</integer></dict>")));
    // held is a reference to the dictionary inside the target, so code that holds on to a nested
    // dictionary sees what was loaded. Replacing it with a merged copy would break that.
    EXPECT_EQ(Dump(*held), "{\"old\": i32:1, \"new\": i32:2}");  // the same object was filled
    EXPECT_EQ(d.Find("A")->As<typed::DictionaryRef>()->get(), held.get());
}

TEST(PrefsXmlReader, WhiteSpaceAndMarkupInStrings) {
    // Comments and child elements inside a string come back as their source text, a CDATA section
    // gives only its content, and references are decoded. Text made of white space alone is kept
    // too. The backslashes in the expected texts are the dump's own escapes.
    const struct {
        const char* body;
        const char* dump;
    } rows[] = {
        {"<key>A</key><string>  ab  </string>", "{\"Z\": \"zed\", \"A\": \"  ab  \"}"},
        {"<key>A</key><string>\n\t</string>", "{\"Z\": \"zed\", \"A\": \"\\n\\t\"}"},
        {"<key>A</key><string>one<!-- note -->two</string>", "{\"Z\": \"zed\", \"A\": \"one<!-- note -->two\"}"},
        {"<key>A</key><string>a<b>c</b>d</string>", "{\"Z\": \"zed\", \"A\": \"a<b>c</b>d\"}"},
        {"<key>A</key><string><![CDATA[<raw> & ]]></string>", "{\"Z\": \"zed\", \"A\": \"<raw> & \"}"},
        {"<key>A</key><string>&lt;&amp;&gt;&quot;&apos;&#65;&#x42;</string>",
         "{\"Z\": \"zed\", \"A\": \"<&>\\\"'AB\"}"},
        {"<key> spaced key </key><string/>", "{\"Z\": \"zed\", \" spaced key \": \"\"}"},
    };
    for (const auto& r : rows) EXPECT_EQ(Read(XmlDict(r.body)), r.dump) << r.body;
}

TEST(PrefsXmlReader, DocumentsWithOtherLineEndsAndLayout) {
    // The Base64 is split over two indented lines: Zm9v is 66 6f 6f and YmFy is 62 61 72, joined
    // as if there were no break. The elements e, f and the second key share one line, so layout
    // must not matter.
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<plist version=\"1.0\">\r\n<dict>\r\n"
        "  <key>a</key>\r\n  <integer>1</integer>\r\n  <key>d</key>\r\n  <data>\r\n  Zm9v\r\n  YmFy\r\n  </data>\r\n"
        "  <key>e</key> <dict/> <key>f</key> <array/>\r\n"
        "</dict>\r\n</plist>";
    EXPECT_EQ(Read(text), "{\"Z\": \"zed\", \"a\": i32:1, \"d\": bytes:666f6f626172, \"e\": {}, \"f\": []}");
}

TEST(PrefsXmlReader, ColourAndDataAndDate) {
    EXPECT_EQ(Read(XmlDict("<key>c</key><color>#FF0000</color>")), "{\"Z\": \"zed\", \"c\": colour:FF0000}");
    // 29 February is day 59 after 1 January 2024, which starts at 1704067200. Adding 59 * 86400
    // and the 49507 seconds of 13:45:07 gives 1709214307.
    EXPECT_EQ(Read(XmlDict("<key>d</key><date>2024-02-29T13:45:07Z</date>")), "{\"Z\": \"zed\", \"d\": date:1709214307}");
    EXPECT_EQ(Read(XmlDict("<key>r</key><real>1e+100</real>")), "{\"Z\": \"zed\", \"r\": real:1e+100}");
    std::vector<std::uint8_t> bytes(100, 0xA5);
    typed::Dictionary d;
    d.Set("b", Value::FromBytes(typed::ByteBlock{bytes}));
    typed::Dictionary back;
    ASSERT_TRUE(XMLDictionary::LoadXML(back, XMLDictionary::ExportXMLString(d, false)));
    // Has to stop the test on failure, since the next line dereferences the result.
    ASSERT_NE(back.Find("b"), nullptr);
    EXPECT_EQ(back.Find("b")->As<typed::ByteBlock>()->bytes, bytes);
}

TEST(PrefsXmlReader, FileReferenceThatNoLongerResolvesIsNil) {
    TempDir dir;
    std::ofstream(dir / "here") << "x";
    typed::Dictionary d;
    d.Set("here", Value::FromFile(typed::FileObject(dir / "here")));
    // Never created on disc, so its reference cannot resolve. The key still stays, with nil,
    // whereas a value that does not read leaves no entry at all.
    d.Set("gone", Value::FromFile(typed::FileObject(dir / "gone")));
    typed::Dictionary back;
    ASSERT_TRUE(XMLDictionary::LoadXML(back, XMLDictionary::ExportXMLString(d, false)));
    EXPECT_EQ(Dump(back), "{\"here\": file:" + (dir / "here").string() + ", \"gone\": nil}");
    // A relative reference does not resolve either. base64("rel/x") == "cmVsL3g="
    EXPECT_EQ(Read(XmlDict("<key>f</key><file>cmVsL3g=</file>")), "{\"Z\": \"zed\", \"f\": nil}");
}

TEST(PrefsXmlReader, BadInputIsRefusedAndLeavesTheTarget) {
    const std::string good = "<key>A</key><integer>1</integer>";
    // The first cut falls inside the root tag: the declaration with its line break takes 39
    // characters, and the other 21 end within the version, before its closing quote. The second
    // leaves the end tag as far as its letters xmldi.
    const std::string cases[] = {
        "",
        "   ",
        "not xml at all",
        XmlDict(good).substr(0, 60),                       // truncated in the middle
        XmlDict(good).substr(0, XmlDict(good).size() - 4),  // truncated in the end tag
        "<xmldict><key>A</key><integer>1</integer>",        // never closed
        "<xmldict><key>A</key><integer>1</string></xmldict>",
        "<xmldict/><xmldict/>",                             // two roots
        "<xmldict/>trailing text",
        "text before<xmldict/>",
        "<xmldict version=1.1/>",
    };
    for (const std::string& text : cases) EXPECT_EQ(Read(text, false), "{\"Z\": \"zed\"}") << text;
}

// One value that does not read costs only its own key, which then gives its
// default: the rest of the document is read.
TEST(PrefsXmlReader, AValueThatDoesNotReadIsPassedOver) {
    const std::string good = "<key>A</key><integer>1</integer>";
    // The first number is one above the largest signed 64-bit value. Zm9vY has five characters,
    // and the one left over after a group of four cannot make a byte. The last row shows that
    // plist gets no unsigned range either.
    const std::vector<std::string> cases = {
        XmlDict(good + "<key>B</key><integer>9223372036854775808</integer>"),
        XmlDict(good + "<key>B</key><integer>-99999999999999999999</integer>"),
        XmlDict(good + "<key>B</key><integer>1e19</integer>"),
        XmlDict(good + "<key>B</key><integer>twelve</integer>"),
        XmlDict(good + "<key>B</key><integer></integer>"),
        XmlDict(good + "<key>B</key><real>1.2.3</real>"),
        XmlDict(good + "<key>B</key><real>1e999</real>"),
        XmlDict(good + "<key>B</key><data>Zm9v!</data>"),
        XmlDict(good + "<key>B</key><data>Zm9vY</data>"),
        XmlDict(good + "<key>B</key><file>***</file>"),
        XmlDict(good + "<key>B</key><date>yesterday</date>"),
        XmlDict(good + "<key>B</key><color>#XYZ</color>"),
        XmlDict(good + "<key>B</key><color>#123456789</color>"),
        Plist(good + "<key>B</key><integer>18446744073709551615</integer>"),
    };
    // B must be absent and not nil: a key that is missing gives its default, while a nil entry
    // would count as another type.
    for (const std::string& text : cases) EXPECT_EQ(Read(text, true), "{\"Z\": \"zed\", \"A\": i32:1}") << text;
    // Deep inside a nested container, too: the container keeps the rest.
    EXPECT_EQ(Read(XmlDict(good + "<key>B</key><array><dict><key>x</key><data>@@@@</data><key>y</key><true/></dict></array>"), true),
              "{\"Z\": \"zed\", \"A\": i32:1, \"B\": [{\"y\": true}]}");
}

TEST(PrefsXmlReader, NestingIsBounded) {
    // Opens the given number of dictionaries inside the root, each under a key n so that it would
    // be stored, and closes them all. The text is well formed at any depth, so only the limit can
    // refuse it.
    auto nested = [](int levels) {
        std::string body;
        for (int i = 0; i < levels; ++i) body += "<key>n</key><dict>";
        body += "<key>leaf</key><true/>";
        for (int i = 0; i < levels; ++i) body += "</dict>";
        return XmlDict(body);
    };
    // The root is level 1, so kMaxNesting - 1 nested dictionaries are the most.
    typed::Dictionary d;
    EXPECT_TRUE(XMLDictionary::LoadXML(d, nested(XMLDictionary::kMaxNesting - 1)));
    EXPECT_EQ(Read(nested(XMLDictionary::kMaxNesting), false), "{\"Z\": \"zed\"}");
    // Far beyond the limit, to show that depth ends in a refusal and not in an exhausted stack.
    EXPECT_EQ(Read(nested(20000), false), "{\"Z\": \"zed\"}");
    // Arrays count toward the limit as dictionaries do. Here they nest directly, with no keys
    // between them.
    std::string arrays = "<xmldict><key>a</key>";
    for (int i = 0; i < 50000; ++i) arrays += "<array>";
    for (int i = 0; i < 50000; ++i) arrays += "</array>";
    EXPECT_EQ(Read(arrays + "</xmldict>", false), "{\"Z\": \"zed\"}");
}

TEST(PrefsXmlReader, ParsedDocumentForm) {
    pugi::xml_document doc;
    // In this form the caller does the parsing and has to pass the reader's own options; pugixml's
    // defaults would drop text made only of white space before the reader could see it.
    ASSERT_TRUE(doc.load_string("<xmldict><key>k</key><string> v </string></xmldict>", XMLDictionary::kParseOptions));
    typed::Dictionary d;
    EXPECT_TRUE(XMLDictionary::LoadXML(d, doc));
    EXPECT_EQ(Dump(d), "{\"k\": \" v \"}");
    pugi::xml_document empty;
    // A document without a root element is refused like any other bad input.
    EXPECT_FALSE(XMLDictionary::LoadXML(d, empty));
}
