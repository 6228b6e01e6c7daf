// Module1::ResetAll puts back every global of every module, those of the disc
// library and those the other modules register, so that no test sees what the
// one before it left.
#include <gtest/gtest.h>

#include <algorithm>

#include "catalogue/compaction.h"
#include "disc/cf_devices.h"
#include "disc/module1.h"
#include "disc/operation_gate.h"
#include "link/link_trace.h"
#include "link/serial_link.h"
#include "prefs/xml_dictionary.h"
#include "prefs/xml_preferences.h"
#include "support/temp_dir.h"

namespace {

// Says its text is empty and ignores removals, so lines keeps each appended line in order,
// whatever trimming the trace code asks for.
class RecordingTraceWindow final : public serial::TraceWindow {
public:
    std::int64_t TextLength() const override { return 0; }
    void RemoveFront(std::int64_t) override {}
    void Append(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};

// Nearly every global gets a value different from its start value before the reset, because one
// left at its start value would pass even if ResetAll forgot it. A new disc global belongs in both
// halves of this test.
TEST(ResetAll, DiscGlobalsGoBackToTheirStartValues) {
    Module1::Init();
    Module1::gsRoot = "GAMES";
    Module1::gsFile = "/tmp/games.adf";
    Module1::gDirty = true;
    Module1::gTracks = 80, Module1::gHeads = 2, Module1::gSectors = 16;
    Module1::gCFPick = true;
    Module1::FreeSpaceMap[3] = 7;
    Module1::FreeSpaceLen[82] = 9;
    Module1::FreeSpaceNum = 4;
    Module1::mSelectedItem = Module1::mSelectedNode = Module1::gSelectedNode = 5;
    Module1::gDropRow = Module1::gX = 6;
    Module1::gRebuildTree = Module1::gDone = true;
    Module1::gOldString = "OLD";
    Module1::a_read = Module1::a_write = Module1::a_locked = Module1::a_change = true;
    Module1::a_load = "1900";
    Module1::a_exec = "8023";
    Module1::gStr = "find me";
    Module1::gDoFind = true;
    Module1::gOffset = Module1::gSize = 11;
    Module1::gCancel = true;
    Module1::fn = "list.txt";
    Module1::gColPick = 0xFF00FF;
    // The last valid index: the buffer has 32769 bytes, as the size check below states. Dirtying
    // the far end catches a reset that clears one byte too few.
    Module1::RXBuff[32768] = 65;
    Module1::RXHead = Module1::RXTail = Module1::RXLen = 3;
    Module1::RXTimeout = Module1::TXAbort = true;
    Module1::gSerialPort = 2;
    Module1::gSerialPortOpen = Module1::gTraceWindow = Module1::gTraceFileOpen = true;
    // Takes the gate, so that the Busy() check at the end has something to prove. It is an ASSERT
    // because with no gate held that check would pass for nothing.
    ASSERT_TRUE(ops::TryAcquire("Copying"));

    Module1::ResetAll();

    EXPECT_EQ(Module1::DiscImg, nullptr);
    EXPECT_EQ(Module1::gsRoot, "");
    EXPECT_EQ(Module1::gsFile, "");
    EXPECT_FALSE(Module1::gDirty);
    // These globals all start at 0, so one sum stands for three checks; before the reset it was 80
    // + 2 + 16 = 98. The sums further down work the same way.
    EXPECT_EQ(Module1::gTracks + Module1::gHeads + Module1::gSectors, 0);
    EXPECT_FALSE(Module1::gCFPick);
    EXPECT_EQ(Module1::FreeSpaceMap[3], 0);
    EXPECT_EQ(Module1::FreeSpaceLen[82], 0);
    EXPECT_EQ(Module1::FreeSpaceNum, 0);
    EXPECT_EQ(Module1::mSelectedItem + Module1::mSelectedNode + Module1::gSelectedNode, 0);
    EXPECT_EQ(Module1::gDropRow + Module1::gX, 0);
    EXPECT_FALSE(Module1::gRebuildTree || Module1::gDone);
    EXPECT_EQ(Module1::gOldString, "");
    EXPECT_FALSE(Module1::a_read || Module1::a_write || Module1::a_locked || Module1::a_change);
    // Two strings joined are empty only when both are empty.
    EXPECT_EQ(Module1::a_load + Module1::a_exec, "");
    EXPECT_EQ(Module1::gStr, "");
    EXPECT_FALSE(Module1::gDoFind);
    EXPECT_EQ(Module1::gOffset + Module1::gSize, 0);
    EXPECT_FALSE(Module1::gCancel);
    EXPECT_EQ(Module1::fn, "");
    EXPECT_EQ(Module1::gColPick, 0u);
    EXPECT_EQ(Module1::RXBuff.size(), 32769u);
    // Together with the size check, this shows that the buffer kept its full length and that all
    // its bytes are 0, the 65 at the end included.
    EXPECT_EQ(std::count(Module1::RXBuff.begin(), Module1::RXBuff.end(), 0), 32769);
    EXPECT_EQ(Module1::RXHead + Module1::RXTail + Module1::RXLen, 0);
    EXPECT_FALSE(Module1::RXTimeout || Module1::TXAbort);
    EXPECT_EQ(Module1::gSerialPort, 0);
    EXPECT_FALSE(Module1::gSerialPortOpen || Module1::gTraceWindow || Module1::gTraceFileOpen);
    // The gate was never released by this test, so only ResetAll can have freed it.
    EXPECT_FALSE(ops::Busy());
}

TEST(ResetAll, InjectedDiscSeamsAreForgotten) {
    TempDir dir;
    std::filesystem::create_directories(dir / "Resources");
    // An executable at dir/bin/sectrove makes dir/Resources the resource folder, that is, the one
    // beside bin.
    Module1::SetExecutablePath(dir / "bin" / "sectrove");
    // Proves that the injected path took effect; without this, the inequality after the reset
    // would hold trivially.
    ASSERT_EQ(Module1::GetResourceFolder(), dir / "Resources");
    cf::SetDeviceLister([] { return std::vector<std::filesystem::path>{"/injected/card"}; });

    Module1::ResetAll();

    EXPECT_NE(Module1::GetResourceFolder(), dir / "Resources");
    const auto devices = cf::CandidateDevices();
    // Only the absence of the injected card is checked, so the test holds whatever devices the
    // machine itself offers.
    EXPECT_EQ(std::count(devices.begin(), devices.end(), std::filesystem::path("/injected/card")), 0);
}

TEST(ResetAll, OtherModulesGlobalsGoBackToTheirStartValues) {
    TempDir dir;
    // Preferences: an open store on a private folder, another DTD host.
    XMLPreferences::SetPreferencesFolderProvider([folder = dir.path()] { return std::optional(folder); });
    // Needs the folder provider set just before, so that the store lands in the temporary folder.
    // The provider holds its own copy of the path.
    XMLPreferences::InitPrefFile(XMLPreferences::kPrefFileName);
    ASSERT_TRUE(XMLPreferences::prefs);
    XMLDictionary::gDTDHost = "http://elsewhere.example";
    // Compaction's listing.
    Module6::FileList.resize(3);
    Module6::FileCnt = 3;
    // The link: an installed link, a trace stamp, a trace file.
    alignas(serial::SerialLink) unsigned char storage[sizeof(serial::SerialLink)];
    // No link is ever constructed here: the storage only lends an address of the right size and
    // alignment. ResetAll may thus forget the pointer but must not call through it.
    serial::Install(reinterpret_cast<serial::SerialLink*>(storage));
    serial::SetTraceStamp([] { return std::string("STAMP"); });
    RecordingTraceWindow window;
    Module1::frmTr = &window;
    // The file lies in the temporary folder, and the reset below closes it before dir goes out of
    // scope.
    ASSERT_TRUE(Module1::gTraceFile.Open((dir / "trace.txt").string()));

    Module1::ResetAll();

    EXPECT_FALSE(XMLPreferences::prefs);
    EXPECT_FALSE(XMLPreferences::prefFile.has_value());
    EXPECT_NE(XMLPreferences::PreferencesFolder(), std::optional(dir.path()));
    EXPECT_EQ(XMLDictionary::gDTDHost, "http://sectrove.example.org");
    EXPECT_TRUE(Module6::FileList.empty());
    EXPECT_EQ(Module6::FileCnt, 0);
    EXPECT_EQ(serial::Installed(), nullptr);
    EXPECT_EQ(Module1::frmTr, nullptr);
    EXPECT_FALSE(Module1::gTraceFile.IsOpen());
    // The stamp is tested through its effect: with a window attached and tracing on, ShowData has
    // to write exactly one line, and that line must not carry the text of the injected stamp.
    Module1::frmTr = &window;
    Module1::gTraceWindow = true;
    Module7::ShowData("x");
    ASSERT_EQ(window.lines.size(), 1u);
    EXPECT_EQ(window.lines[0].find("STAMP"), std::string::npos) << window.lines[0];
    // Needed again because frmTr points at the local window, which dies at the end of this test.
    Module1::ResetAll();
}

}  // namespace
