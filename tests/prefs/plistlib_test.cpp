// The property-list dialect against an independent reader and writer: Python's
// plistlib. Skipped where python3 is missing.
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "prefs/xml_dictionary.h"
#include "support/temp_dir.h"
#include "value_dump.h"
#include "support/cannot_run.h"

using typed::Value;

namespace {

// Strict comparison: 2.0 and 2, True and 1 are different here.
const char kPythonCommon[] = R"PY(
import datetime, plistlib, sys

def same(a, b):
    if type(a) is not type(b):
        return False
    if isinstance(a, dict):
        return list(a.keys()) == list(b.keys()) and all(same(a[k], b[k]) for k in a)
    if isinstance(a, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    return a == b

bytes100 = bytes((i * 7) & 255 for i in range(100))
)PY";

// The shell's status for a command it cannot find.
constexpr int kNoPython = 127;

// Each test gets its own temporary folder, which holds both the generated script and the plist
// files that the two sides exchange.
class PrefsPlistlib : public ::testing::Test {
protected:
    // Runs the script with the arguments; the exit status, with its output in *out.
    int RunPython(const std::string& script, const std::string& arg, std::string* out) {
        const auto path = mDir / "script.py";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the script before python3 opens it. The common part goes first because the scripts rely
        // on its imports, same() and bytes100.
        std::ofstream(path) << kPythonCommon << script;
        // The quotes keep a path with spaces in one piece. Joining stderr to stdout puts a Python
        // traceback into *out, where the assertions can print it.
        const std::string command = "python3 '" + path.string() + "' '" + arg + "' 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return -1;
        char buffer[4096];
        std::size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out->append(buffer, n);
        const int status = pclose(pipe);
        // A script ended by a signal has no exit status and gives -1, as does a failed popen;
        // neither can be mistaken for 0 or for kNoPython.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    TempDir mDir;
};

// The cast keeps the low eight bits, just as "& 255" does in the Python bytes100: for i = 37, 259
// becomes 3. The two formulas must stay equal.
std::vector<std::uint8_t> Bytes100() {
    std::vector<std::uint8_t> b(100);
    for (int i = 0; i < 100; ++i) b[i] = static_cast<std::uint8_t>(i * 7);
    return b;
}

}  // namespace

TEST_F(PrefsPlistlib, WhatWeWritePlistlibReads) {
    // same() compares the key lists in order, so the Set calls here and the keys of want in the
    // script must follow the same sequence.
    typed::Dictionary d;
    d.Set("MainWidth", Value::FromInt64(800));
    d.Set("negative", Value::FromInt32(-5));
    // The minimum is built by subtraction because 9223372036854775808 on its own does not fit a
    // signed 64-bit literal.
    d.Set("big", Value::FromInt64(-9223372036854775807 - 1));
    d.Set("two", Value::FromDouble(2.0));
    d.Set("half", Value::FromDouble(0.5));
    d.Set("quarter", Value::FromDouble(-0.25));
    d.Set("fine", Value::FromDouble(1234.125));
    d.Set("milli", Value::FromDouble(0.001));
    // These seconds are 2024-02-29 13:45:07 in UTC; plistlib returns a datetime without a zone, so
    // the script compares against the plain UTC fields.
    d.Set("when", Value::FromDate(typed::Date{1709214307}));
    d.Set("escapes", Value::FromString("Tom & <Jerry> \"q\" 'a' ]]>"));
    // Blanks at both ends, a line break and a tab must all survive, so neither writer nor reader
    // may trim string content.
    d.Set("spaces", Value::FromString("  a  \n b\t"));
    d.Set("unicode", Value::FromString("caf\xc3\xa9 \xe2\x98\x83"));
    d.Set("empty", Value::FromString(""));
    d.Set("yes", Value::FromBool(true));
    d.Set("no", Value::FromBool(false));
    // Nil, colour and file object have no property-list type of their own that plistlib could
    // return; the script expects all three to read as False.
    d.Set("nil", Value());
    d.Set("colour", Value::FromColour(typed::Colour{0xFF}));
    d.Set("file", Value::FromFile(typed::FileObject("/tmp")));
    auto inner = typed::MakeDictionary();
    inner->Set("x", Value::FromInt32(1));
    auto list = typed::MakeCollection();
    list->items.push_back(Value::FromDictionary(inner));
    auto inList = typed::MakeCollection();
    inList->items.push_back(Value::FromString("s"));
    list->items.push_back(Value::FromCollection(inList));
    list->items.push_back(Value::FromInt32(3));
    d.Set("list", Value::FromCollection(list));
    d.Set("emptyDict", Value::FromDictionary(typed::MakeDictionary()));
    d.Set("emptyList", Value::FromCollection(typed::MakeCollection()));
    d.Set("data", Value::FromBytes(typed::ByteBlock{Bytes100()}));
    d.Set("noData", Value::FromBytes(typed::ByteBlock{}));
    const auto file = mDir / "ours.plist";
    ASSERT_TRUE(XMLDictionary::SaveXML(d, typed::FileObject(file), true));

    // On a mismatch the script prints what plistlib read and exits with 1, so the failed
    // expectation below shows the whole value.
    const std::string script = R"PY(
with open(sys.argv[1], 'rb') as f:
    got = plistlib.load(f)
want = {
    'MainWidth': 800, 'negative': -5, 'big': -2**63,
    'two': 2.0, 'half': 0.5, 'quarter': -0.25, 'fine': 1234.125, 'milli': 0.001,
    'when': datetime.datetime(2024, 2, 29, 13, 45, 7),
    'escapes': 'Tom & <Jerry> "q" \'a\' ]]>', 'spaces': '  a  \n b\t', 'unicode': 'caf\u00e9 \u2603', 'empty': '',
    'yes': True, 'no': False, 'nil': False, 'colour': False, 'file': False,
    'list': [{'x': 1}, ['s'], 3], 'emptyDict': {}, 'emptyList': [],
    'data': bytes100, 'noData': b'',
}
if not same(got, want):
    print(repr(got))
    sys.exit(1)
)PY";
    std::string out;
    const int status = RunPython(script, file.string(), &out);
    // This check comes before the expectation on status, so that a machine without Python does not
    // count as a failure.
    if (status == kNoPython) SECTROVE_CANNOT_RUN("python3 is not available");
    EXPECT_EQ(status, 0) << out;
}

TEST_F(PrefsPlistlib, WhatPlistlibWritesWeRead) {
    const auto file = mDir / "theirs.plist";
    // sort_keys=False keeps the keys in the order written here. Dump lists keys by index, so the
    // Set calls on want have to follow that order too.
    const std::string script = R"PY(
value = {
    'int': 800, 'neg': -5, 'max': 2**63 - 1, 'min': -2**63,
    'tenth': 0.1, 'huge': 1e100, 'negzero': -0.0, 'tiny': 5e-324, 'inf': float('inf'),
    'when': datetime.datetime(1969, 7, 20, 20, 17, 40),
    'text': '  lead\n\ttrail  ', 'specials': 'a & b < c > d "e"', 'unicode': 'caf\u00e9 \u2603', 'empty': '',
    'yes': True, 'no': False,
    'nested': {'list': [1, 'two', [3.5], {}], 'dict': {'k': 'v'}},
    'emptyDict': {}, 'emptyList': [],
    'data': bytes100, 'noData': b'',
}
with open(sys.argv[1], 'wb') as f:
    plistlib.dump(value, f, sort_keys=False)
)PY";
    std::string out;
    const int status = RunPython(script, file.string(), &out);
    if (status == kNoPython) SECTROVE_CANNOT_RUN("python3 is not available");
    ASSERT_EQ(status, 0) << out;

    typed::Dictionary got;
    ASSERT_TRUE(XMLDictionary::LoadXML(got, typed::FileObject(file)));

    typed::Dictionary want;
    // The format has a single integer type, and Dump prints the kind, so this also fixes which
    // kind the reader picks: 800 must come back as Int32, while 2**63 - 1 needs Int64.
    want.Set("int", Value::FromInt32(800));
    want.Set("neg", Value::FromInt32(-5));
    want.Set("max", Value::FromInt64(9223372036854775807));
    want.Set("min", Value::FromInt64(-9223372036854775807 - 1));
    want.Set("tenth", Value::FromDouble(0.1));
    want.Set("huge", Value::FromDouble(1e100));
    want.Set("negzero", Value::FromDouble(-0.0));
    // 5e-324 is the smallest positive double; a reader that flushes tiny numbers to zero would
    // fail here.
    want.Set("tiny", Value::FromDouble(5e-324));
    want.Set("inf", Value::FromDouble(std::numeric_limits<double>::infinity()));
    // 20 July 1969 is 165 days before the epoch: -165 x 86400 + 73060 seconds for 20:17:40 gives
    // -14182940.
    want.Set("when", Value::FromDate(typed::Date{-14182940}));
    want.Set("text", Value::FromString("  lead\n\ttrail  "));
    want.Set("specials", Value::FromString("a & b < c > d \"e\""));
    want.Set("unicode", Value::FromString("caf\xc3\xa9 \xe2\x98\x83"));
    want.Set("empty", Value::FromString(""));
    want.Set("yes", Value::FromBool(true));
    want.Set("no", Value::FromBool(false));
    auto nested = typed::MakeDictionary();
    auto list = typed::MakeCollection();
    list->items.push_back(Value::FromInt32(1));
    list->items.push_back(Value::FromString("two"));
    auto inner = typed::MakeCollection();
    inner->items.push_back(Value::FromDouble(3.5));
    list->items.push_back(Value::FromCollection(inner));
    list->items.push_back(Value::FromDictionary(typed::MakeDictionary()));
    nested->Set("list", Value::FromCollection(list));
    auto kv = typed::MakeDictionary();
    kv->Set("k", Value::FromString("v"));
    nested->Set("dict", Value::FromDictionary(kv));
    want.Set("nested", Value::FromDictionary(nested));
    want.Set("emptyDict", Value::FromDictionary(typed::MakeDictionary()));
    want.Set("emptyList", Value::FromCollection(typed::MakeCollection()));
    want.Set("data", Value::FromBytes(typed::ByteBlock{Bytes100()}));
    want.Set("noData", Value::FromBytes(typed::ByteBlock{}));
    EXPECT_EQ(Dump(got), Dump(want));
    // -0.0 and 0.0 print alike; the sign must survive too.
    ASSERT_NE(got.Find("negzero"), nullptr);
    // signbit is needed because -0.0 == 0.0 is true, so an ordinary comparison could not tell them
    // apart.
    EXPECT_TRUE(std::signbit(*got.Find("negzero")->As<double>()));
}

// Our file is read by plistlib, written again by plistlib and read back by us. Only kinds that the
// format can carry are used; a colour or nil would return as a Boolean.
TEST_F(PrefsPlistlib, RoundTripThroughPlistlibKeepsEveryValue) {
    typed::Dictionary d;
    d.Set("i", Value::FromInt32(-123456));
    // 98.765625 is 98 + 49/64, exact in binary and short in decimal, so no rounding can blur the
    // comparison.
    d.Set("r", Value::FromDouble(-98.765625));
    d.Set("s", Value::FromString("\n  x & y  \n"));
    d.Set("t", Value::FromDate(typed::Date{0}));
    auto list = typed::MakeCollection();
    list->items.push_back(Value::FromBytes(typed::ByteBlock{Bytes100()}));
    list->items.push_back(Value::FromBool(true));
    d.Set("l", Value::FromCollection(list));
    const auto ours = mDir / "ours.plist";
    const auto back = mDir / "back.plist";
    ASSERT_TRUE(XMLDictionary::SaveXML(d, typed::FileObject(ours), true));
    // replace works on the whole path, so the result equals back.plist above only while "ours"
    // occurs in the file name and nowhere in the folder.
    const std::string script = R"PY(
with open(sys.argv[1], 'rb') as f:
    value = plistlib.load(f)
with open(sys.argv[1].replace('ours', 'back'), 'wb') as f:
    plistlib.dump(value, f, sort_keys=False)
)PY";
    std::string out;
    const int status = RunPython(script, ours.string(), &out);
    if (status == kNoPython) SECTROVE_CANNOT_RUN("python3 is not available");
    ASSERT_EQ(status, 0) << out;
    typed::Dictionary again;
    ASSERT_TRUE(XMLDictionary::LoadXML(again, typed::FileObject(back)));
    EXPECT_EQ(Dump(again), Dump(d));
}
