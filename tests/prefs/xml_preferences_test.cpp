// The preferences store: opening, typed get and set, writing, and its messages.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "prefs/xml_dictionary.h"
#include "prefs/xml_preferences.h"
#include "support/fake_host.h"
#include "support/temp_dir.h"
#include "value_dump.h"

namespace XP = XMLPreferences;

namespace {

// Drives the preferences store as the program would: open it on a file in a temporary folder, get
// and set typed values, write, then compare the file's exact bytes and the messages the fake host
// collected. The store is global state, so the fixture resets it around each test and points it at
// that test's own folder. InitPrefFile has to succeed first; until then gets return the default
// passed in, and gets, sets and writes each show a message. A restart of the program is played by
// ResetAll, setting the folder again and a new InitPrefFile.
const std::string kM1 =
    "Error Creating Preferences File!!!\n\nYou must call InitPrefFile() to initialize the preferences first!";
// Differs from kM1 only in the missing parentheses after InitPrefFile. kM1 answers a call on a
// closed store, kM2 a write that failed, so the two must not be merged.
const std::string kM2 =
    "Error Creating Preferences File!!!\n\nYou must call InitPrefFile to initialize the preferences first!";
const std::string kM3 = "Error Parsing the Preference File!!\n\nThe FolderItem used may not be the correct type of file!";
const std::string kM4 = "Error Creating Preferences File!!!\n\nThe FolderItem was NIL! <InitPrefFile>";
std::string M5(const std::string& key) {
    return "Preferences Error!\n\nThis Key does not match the assigned Type!\nKey: " + key;
}

// kHead followed directly by kTail is the complete text of an empty document. Entries go between
// them, each indented by one tab.
const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE xmldict PUBLIC \"-//Brindlecove//DTD XMLDICT 1.1//EN\" "
    "\"http://sectrove.example.org/DTDs/XMLDictionary-1.1.dtd\">\n"
    "<xmldict version=\"1.1\">\n";
const std::string kTail = "</xmldict>\n";

std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class PrefsStore : public ::testing::Test {
protected:
    // The order matters: ResetAll also drops the folder provider, so the folder is set after it.
    // Otherwise the store would fall back to the standard folder of whoever runs the tests. The
    // host set here is the one kHead expects in the DOCTYPE.
    void SetUp() override {
        XP::ResetAll();
        XMLDictionary::gDTDHost = "http://sectrove.example.org";
        UseFolder(mDir.path());
    }
    // Runs before the members are destroyed, so the store lets go of the folder while it still
    // exists.
    void TearDown() override { XP::ResetAll(); }

    // The lambda keeps its own copy of the path, since the store calls it after this function has
    // returned. An empty optional stands for a system that offers no folder.
    void UseFolder(std::optional<std::filesystem::path> folder) {
        XP::SetPreferencesFolderProvider([folder] { return folder; });
    }
    std::filesystem::path PrefPath() const { return mDir / "Sectrove.pref"; }
    // The stream is a temporary, so it is flushed and closed at the end of the statement and the
    // bytes are on disc before the store opens the file.
    void WritePrefText(const std::string& text) { std::ofstream(PrefPath(), std::ios::binary) << text; }

    FakeHost mHost;
    TempDir mDir;
};

}  // namespace

TEST_F(PrefsStore, EmptyNameLeavesTheStoreClosed) {
    XP::InitPrefFile("");
    // Opening with an empty name is silent; the complaint comes with the first use.
    EXPECT_TRUE(mHost.messages.empty());
    EXPECT_EQ(XP::GetPrefInteger("MainWidth", 800), 800);
    EXPECT_EQ(mHost.messages, std::vector<std::string>{kM1});
    EXPECT_EQ(mHost.messageTitles, std::vector<std::string>{""});
    XP::WritePrefFile();
    XP::SetPrefBoolean("AutoLoad", false);
    EXPECT_EQ(XP::GetPrefString("Name", "d"), "d");
    // One message per call: the integer get, the write, the Boolean set and the string get.
    EXPECT_EQ(mHost.messages, (std::vector<std::string>{kM1, kM1, kM1, kM1}));
    EXPECT_FALSE(std::filesystem::exists(PrefPath()));
}

TEST_F(PrefsStore, WithoutAFileGetsGiveDefaultsAndWriteCreatesAnEmptyDocument) {
    XP::InitPrefFile(XP::kPrefFileName);
    EXPECT_FALSE(std::filesystem::exists(PrefPath()));  // opening never writes
    EXPECT_EQ(XP::GetPrefInteger("MainWidth", 800), 800);
    EXPECT_TRUE(XP::GetPrefBoolean("AutoLoad", true));
    EXPECT_EQ(XP::GetPrefString("LastDir", "/home"), "/home");
    XP::WritePrefFile();
    EXPECT_TRUE(mHost.messages.empty());
    EXPECT_EQ(ReadFile(PrefPath()), kHead + kTail);  // an absent key asked for is not added
}

TEST_F(PrefsStore, ValuesSurviveAWriteAndAReload) {
    XP::InitPrefFile(XP::kPrefFileName);
    XP::SetPrefInteger("MainWidth", 700);
    XP::SetPrefInteger("MainWidth", 900);  // the last set wins
    // Too large for 32 bits, so this entry covers the wide path, while the next one is the lowest
    // value that still fits in 32.
    XP::SetPrefInteger("Far", 5000000000);
    XP::SetPrefInteger("Low", -2147483648);
    XP::SetPrefBoolean("AutoLoad", false);
    XP::SetPrefString("LastDir", "  /home/user/Some Discs \n");
    XP::WritePrefFile();
    // Entries stand in the order of their first set: MainWidth was set twice, yet keeps its first
    // place with the last value. The string keeps its outer spaces and line break.
    EXPECT_EQ(ReadFile(PrefPath()), kHead +
                                        "\t<key>MainWidth</key>\n\t<integer>900</integer>\n"
                                        "\t<key>Far</key>\n\t<integer>5000000000</integer>\n"
                                        "\t<key>Low</key>\n\t<integer>-2147483648</integer>\n"
                                        "\t<key>AutoLoad</key>\n\t<false/>\n"
                                        "\t<key>LastDir</key>\n\t<string>  /home/user/Some Discs \n</string>\n" +
                                        kTail);

    XP::ResetAll();
    UseFolder(mDir.path());
    XP::InitPrefFile(XP::kPrefFileName);
    // Read back as a 32-bit integer, which still matches an integer get.
    EXPECT_EQ(XP::prefs->Find("MainWidth")->kind(), typed::Kind::Int32);
    EXPECT_EQ(XP::GetPrefInteger("MainWidth", 800), 900);
    EXPECT_EQ(XP::GetPrefInteger("Far", 0), 5000000000);
    EXPECT_EQ(XP::GetPrefInteger("Low", 0), -2147483648);
    EXPECT_FALSE(XP::GetPrefBoolean("AutoLoad", true));
    EXPECT_EQ(XP::GetPrefString("LastDir", ""), "  /home/user/Some Discs \n");
    EXPECT_TRUE(mHost.messages.empty());
    // And a set after the load replaces the 32-bit value without a complaint.
    XP::SetPrefInteger("MainWidth", 1024);
    EXPECT_EQ(XP::GetPrefInteger("MainWidth", 800), 1024);
    EXPECT_TRUE(mHost.messages.empty());
}

TEST_F(PrefsStore, ATypeMismatchShowsTheKeyAndChangesNothing) {
    XP::InitPrefFile(XP::kPrefFileName);
    XP::SetPrefInteger("MainWidth", 900);
    XP::SetPrefBoolean("MainWidth", true);
    EXPECT_EQ(mHost.messages, std::vector<std::string>{M5("MainWidth")});
    // A get of the right type adds no message and shows that the refused set left 900 in place.
    EXPECT_EQ(XP::GetPrefInteger("MainWidth", 800), 900);
    EXPECT_EQ(XP::GetPrefString("MainWidth", "x"), "x");
    // The true here is the default handed back, not the value of the refused set. With the set and
    // the string get, that makes three messages.
    EXPECT_TRUE(XP::GetPrefBoolean("MainWidth", true));
    EXPECT_EQ(mHost.messages, (std::vector<std::string>{M5("MainWidth"), M5("MainWidth"), M5("MainWidth")}));
}

TEST_F(PrefsStore, EntriesOfOtherKindsMatchNoGet) {
    WritePrefText(kHead +
                  "\t<key>S</key>\n\t<string>12</string>\n"
                  "\t<key>N</key>\n\t<null/>\n"
                  "\t<key>R</key>\n\t<real>1.0</real>\n" +
                  kTail);
    XP::InitPrefFile(XP::kPrefFileName);
    // No conversion is tried: the text 12 is not an integer, and neither is the real 1.0 further
    // down, though its value is whole. A null entry matches none of the three types, so it
    // complains in each of its gets.
    EXPECT_EQ(XP::GetPrefInteger("S", 7), 7);
    EXPECT_EQ(XP::GetPrefString("N", "n"), "n");
    EXPECT_EQ(XP::GetPrefInteger("N", 1), 1);
    EXPECT_FALSE(XP::GetPrefBoolean("N", false));
    EXPECT_EQ(XP::GetPrefInteger("R", 2), 2);
    EXPECT_EQ(mHost.messages, (std::vector<std::string>{M5("S"), M5("N"), M5("N"), M5("N"), M5("R")}));
}

TEST_F(PrefsStore, EntriesNoWindowUsesSurviveEveryWrite) {
    // The text must be in exactly the form the writer gives, such as .5 without a leading zero and
    // the data on a line of its own, because it is compared byte for byte after a write.
    const std::string text = kHead +
                             "\t<key>Colour</key>\n\t<color>#FF0000</color>\n"
                             "\t<key>When</key>\n\t<date>2024-02-29T13:45:07Z</date>\n"
                             "\t<key>Ratio</key>\n\t<real>.5</real>\n"
                             "\t<key>Blob</key>\n\t<data>\n\tAQID\n\t</data>\n"
                             "\t<key>Nothing</key>\n\t<null/>\n"
                             "\t<key>Window</key>\n\t<dict>\n\t\t<key>Left</key>\n\t\t<integer>10</integer>\n\t</dict>\n"
                             "\t<key>Recent</key>\n\t<array>\n\t\t<string>a.adf</string>\n\t</array>\n" +
                             kTail;
    WritePrefText(text);
    XP::InitPrefFile(XP::kPrefFileName);
    XP::WritePrefFile();
    EXPECT_EQ(ReadFile(PrefPath()), text);
    // A write with nothing changed may leave the file as it is. The added key forces a real one,
    // so the comparison below covers how each older entry is written.
    XP::SetPrefInteger("MainWidth", 800);
    XP::WritePrefFile();
    EXPECT_EQ(ReadFile(PrefPath()), text.substr(0, text.size() - kTail.size()) +
                                        "\t<key>MainWidth</key>\n\t<integer>800</integer>\n" + kTail);
    EXPECT_TRUE(mHost.messages.empty());
}

TEST_F(PrefsStore, AnUnreadableFileIsKeptAsBadAndReplacedByAnEmptyDocument) {
    // Cut inside an end tag, so the document as a whole cannot be parsed, unlike one with a single
    // value that does not read.
    const std::string broken = kHead + "\t<key>MainWidth</key>\n\t<integer>900</integ";
    WritePrefText(broken);
    XP::InitPrefFile(XP::kPrefFileName);
    EXPECT_EQ(mHost.messages, std::vector<std::string>{kM3});
    EXPECT_EQ(ReadFile(mDir / "Sectrove.pref.bad"), broken);
    EXPECT_EQ(XP::GetPrefInteger("MainWidth", 800), 800);  // open and empty
    XP::WritePrefFile();
    // Still only the message from opening: the write itself succeeded without adding one.
    EXPECT_EQ(mHost.messages, std::vector<std::string>{kM3});
    EXPECT_EQ(ReadFile(PrefPath()), kHead + kTail);
    EXPECT_EQ(ReadFile(mDir / "Sectrove.pref.bad"), broken);
}

// A preferences file this user may not read (left by a run as another user)
// has no bytes to keep: the copy kept from an earlier unreadable file stays.
// CI runs as root, who reads every file: the open is then made by a child
// that gives up root.
TEST_F(PrefsStore, AFileThatCannotBeReadLeavesTheCopyKeptBefore) {
    // Differs from the text of the preferences file, so a copy that was overwritten or emptied
    // could be told from the one kept.
    const std::string kept = kHead + "\t<key>MainWidth</key>\n\t<integer>9";
    std::ofstream(mDir / "Sectrove.pref.bad", std::ios::binary) << kept;
    WritePrefText(kHead + kTail);
    ASSERT_EQ(::chmod(PrefPath().c_str(), 0), 0);
    auto open = [] { XP::InitPrefFile(XP::kPrefFileName); };
    if (::geteuid() != 0) {
        open();
    } else {
        // The child must be able to replace the copy. Without owning it and the folder it would
        // fail for lack of rights, and the final check would pass without proving anything.
        ASSERT_EQ(::chown(mDir.path().c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chown((mDir / "Sectrove.pref.bad").c_str(), 65534, 65534), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group goes first, because after setuid the process no longer has the right to
            // change it. Exit code 2 marks that the child never reached the open.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
            // Messages shown here land in the child's own copy of the host, so the parent can
            // judge only by the files. The child leaves with _exit so that it does not run the
            // parent's test clean-up or flush its buffered output again.
            open();
            ::_exit(0);
        }
        int status = 0;
        // The parent has to wait before it looks at the copy, and a child ended by a signal must
        // also fail the test.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child could not give up root";
    }
    EXPECT_EQ(ReadFile(mDir / "Sectrove.pref.bad"), kept);
}

// One value that does not read gives its key the default; the rest of the file
// is kept, nothing is called unreadable, and a write keeps every other entry.
TEST_F(PrefsStore, OneUnreadableValueGivesThatKeyItsDefaultAndKeepsTheRest) {
    WritePrefText(kHead + "\t<key>MainWidth</key>\n\t<integer>wide</integer>\n" +
                  "\t<key>MainHeight</key>\n\t<integer>610</integer>\n" +
                  "\t<key>LastFile</key>\n\t<string>/home/a/disc.adl</string>\n" + kTail);
    XP::InitPrefFile(XP::kPrefFileName);
    EXPECT_TRUE(mHost.messages.empty());
    EXPECT_FALSE(std::filesystem::exists(mDir / "Sectrove.pref.bad"));
    EXPECT_EQ(XP::GetPrefInteger("MainWidth", 800), 800);
    EXPECT_EQ(XP::GetPrefInteger("MainHeight", 600), 610);
    EXPECT_EQ(XP::GetPrefString("LastFile", ""), "/home/a/disc.adl");
    XP::WritePrefFile();
    const std::string written = ReadFile(PrefPath());
    // Searches for the entries and does not compare the whole file, so the test leaves open what
    // is written for MainWidth.
    EXPECT_NE(written.find("<key>MainHeight</key>\n\t<integer>610</integer>"), std::string::npos) << written;
    EXPECT_NE(written.find("<string>/home/a/disc.adl</string>"), std::string::npos) << written;
    EXPECT_TRUE(mHost.messages.empty());
}

TEST_F(PrefsStore, AVersionTooNewCountsAsUnreadable) {
    const std::string future = "<xmldict version=\"2.0\"><key>A</key><true/></xmldict>";
    WritePrefText(future);
    XP::InitPrefFile(XP::kPrefFileName);
    EXPECT_EQ(mHost.messages, std::vector<std::string>{kM3});
    // The file says true for A and the default is false, so false shows that nothing was taken
    // from the refused document.
    EXPECT_TRUE(XP::GetPrefBoolean("A", false) == false);
    EXPECT_EQ(ReadFile(mDir / "Sectrove.pref.bad"), future);
}

TEST_F(PrefsStore, NoFolderGivesM4AndTheStoreStaysClosed) {
    UseFolder(std::nullopt);
    XP::InitPrefFile(XP::kPrefFileName);
    EXPECT_EQ(mHost.messages, std::vector<std::string>{kM4});
    XP::WritePrefFile();
    EXPECT_EQ(mHost.messages, (std::vector<std::string>{kM4, kM1}));
}

TEST_F(PrefsStore, ANameThatIsNoChildOfTheFolderGivesM4) {
    for (const char* name : {"sub/Sectrove.pref", "..", "."}) {
        mHost.messages.clear();
        XP::InitPrefFile(name);
        EXPECT_EQ(mHost.messages, std::vector<std::string>{kM4}) << name;
    }
    // A null prefs is the sign of a closed store; none of the three names opened it.
    EXPECT_EQ(XP::prefs, nullptr);
}

TEST_F(PrefsStore, AFailedWriteShowsM2AndKeepsTheValues) {
    std::filesystem::create_directory(PrefPath());  // a folder where the file should be
    XP::InitPrefFile(XP::kPrefFileName);
    EXPECT_EQ(mHost.messages, std::vector<std::string>{kM3});  // a folder does not read as a file
    mHost.messages.clear();
    XP::SetPrefInteger("MainWidth", 900);
    XP::WritePrefFile();
    EXPECT_EQ(mHost.messages, std::vector<std::string>{kM2});
    EXPECT_TRUE(std::filesystem::is_directory(PrefPath()));
    // Also checks the failed write: remove throws on a folder that is not empty, so nothing may
    // have been left inside it.
    std::filesystem::remove(PrefPath());
    XP::WritePrefFile();  // the next write tries again
    EXPECT_EQ(mHost.messages, std::vector<std::string>{kM2});
    EXPECT_EQ(ReadFile(PrefPath()), kHead + "\t<key>MainWidth</key>\n\t<integer>900</integer>\n" + kTail);
}

TEST_F(PrefsStore, AFifoInPlaceOfTheFileIsNotReadAndIsReplacedByTheNextWrite) {
    // Reading a FIFO would wait for a writer that never comes.
    ASSERT_EQ(::mkfifo(PrefPath().c_str(), 0600), 0);
    XP::InitPrefFile(XP::kPrefFileName);
    EXPECT_EQ(mHost.messages, std::vector<std::string>{kM3});
    EXPECT_FALSE(std::filesystem::exists(mDir / "Sectrove.pref.bad"));
    XP::SetPrefBoolean("PlayWave", false);
    // The write has to put a new file in the FIFO's place. Opening the FIFO for writing would wait
    // for a reader, and ReadFile below would wait as well if it were still there.
    XP::WritePrefFile();
    EXPECT_EQ(mHost.messages, std::vector<std::string>{kM3});
    EXPECT_EQ(ReadFile(PrefPath()), kHead + "\t<key>PlayWave</key>\n\t<false/>\n" + kTail);
}

TEST_F(PrefsStore, WritingCreatesAMissingFolder) {
    // Two levels are missing, so creating only the last folder would not be enough.
    UseFolder(mDir / "home" / ".config");
    XP::InitPrefFile(XP::kPrefFileName);
    XP::SetPrefBoolean("PlayWave", true);
    XP::WritePrefFile();
    EXPECT_TRUE(mHost.messages.empty());
    EXPECT_EQ(ReadFile(mDir / "home" / ".config" / "Sectrove.pref"),
              kHead + "\t<key>PlayWave</key>\n\t<true/>\n" + kTail);
}

TEST_F(PrefsStore, ASecondInitReplacesWhatWasSet) {
    XP::InitPrefFile(XP::kPrefFileName);
    XP::SetPrefInteger("MainWidth", 900);
    XP::InitPrefFile(XP::kPrefFileName);
    // The 900 was never written, and the second opening starts from what is on disc, where there
    // is no file.
    EXPECT_EQ(XP::GetPrefInteger("MainWidth", 800), 800);
}

TEST(PrefsFolder, StandardFolderFollowsXdgConfigHome) {
    // Puts both variables back when the test ends, also when it ends early. The old values are
    // read before the first setenv and copied into strings, because the pointer from getenv may
    // not outlive a change. An empty optional means the variable was not set, so it is unset
    // again.
    struct Restore {
        std::optional<std::string> xdg, home;
        static std::optional<std::string> Get(const char* n) {
            const char* v = std::getenv(n);
            return v ? std::optional<std::string>(v) : std::nullopt;
        }
        static void Put(const char* n, const std::optional<std::string>& v) {
            if (v)
                setenv(n, v->c_str(), 1);
            else
                unsetenv(n);
        }
        ~Restore() {
            Put("XDG_CONFIG_HOME", xdg);
            Put("HOME", home);
        }
    } restore{Restore::Get("XDG_CONFIG_HOME"), Restore::Get("HOME")};

    // A provider left by an earlier test would win over the environment, so it must be gone before
    // the first check.
    XP::ResetAll();
    setenv("HOME", "/home/someone", 1);
    setenv("XDG_CONFIG_HOME", "/elsewhere/config", 1);
    EXPECT_EQ(XP::PreferencesFolder(), std::filesystem::path("/elsewhere/config"));
    setenv("XDG_CONFIG_HOME", "relative/config", 1);  // not absolute: ignored
    EXPECT_EQ(XP::PreferencesFolder(), std::filesystem::path("/home/someone/.config"));
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(XP::PreferencesFolder(), std::filesystem::path("/home/someone/.config"));
    XP::SetPreferencesFolderProvider([] { return std::optional<std::filesystem::path>("/injected"); });
    EXPECT_EQ(XP::PreferencesFolder(), std::filesystem::path("/injected"));
    XP::ResetAll();
    EXPECT_EQ(XP::PreferencesFolder(), std::filesystem::path("/home/someone/.config"));
}

namespace {

// An inode number is unique only within one device, so both are needed to say that two looks saw
// the same file.
struct FileIdentity {
    dev_t device;
    ino_t inode;
};

std::optional<FileIdentity> IdentityOf(const std::filesystem::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

}  // namespace

// What the program does at every start: open the store and write it. When
// nothing in it changed the file is left alone (the same inode: a write always
// replaces the file with a new one); a change, or a file that says something
// else, is written.
TEST_F(PrefsStore, AStartThatChangesNothingLeavesTheFileAlone) {
    XP::InitPrefFile(XP::kPrefFileName);
    XP::SetPrefInteger("MainWidth", 900);
    XP::WritePrefFile();
    const std::string written = ReadFile(PrefPath());
    const std::optional<FileIdentity> first = IdentityOf(PrefPath());
    ASSERT_TRUE(first);

    // The second start shows that the first left no change behind that would cause a write.
    for (int start = 0; start < 2; ++start) {
        XP::ResetAll();
        UseFolder(mDir.path());
        XP::InitPrefFile(XP::kPrefFileName);
        XP::WritePrefFile();
        const std::optional<FileIdentity> now = IdentityOf(PrefPath());
        ASSERT_TRUE(now);
        EXPECT_EQ(now->inode, first->inode) << "start " << start;
        EXPECT_EQ(now->device, first->device);
        EXPECT_EQ(ReadFile(PrefPath()), written);
    }
    EXPECT_TRUE(mHost.messages.empty());

    // A value set to what it already holds changes nothing either.
    XP::SetPrefInteger("MainWidth", 900);
    XP::WritePrefFile();
    EXPECT_EQ(IdentityOf(PrefPath())->inode, first->inode);

    XP::SetPrefInteger("MainWidth", 901);
    XP::WritePrefFile();
    EXPECT_NE(IdentityOf(PrefPath())->inode, first->inode);
    EXPECT_EQ(ReadFile(PrefPath()), kHead + "\t<key>MainWidth</key>\n\t<integer>901</integer>\n" + kTail);

    // The same length but other bytes on disc: written back.
    std::string edited = ReadFile(PrefPath());
    // Three characters for three: a check of the file size alone would miss the edit. The store's
    // values have not changed since the last write either, so only comparing with the bytes on
    // disc can tell that a write is due.
    edited.replace(edited.find("901"), 3, "555");
    WritePrefText(edited);
    XP::WritePrefFile();
    EXPECT_EQ(ReadFile(PrefPath()), kHead + "\t<key>MainWidth</key>\n\t<integer>901</integer>\n" + kTail);
}
