// A seeded explorer of saves and faults.
//
// Each sequence, made from its seed alone, plays one or two users (separate
// processes, each a whole Sectrove core with its disc commands, driven over a
// pipe) through opens, edits (import, delete, rename, new directory, title,
// compaction), Save, Save As (onto itself, onto another image, onto a new .dat
// or .adl), closes and reopens of .dat images of a few sizes and odd lengths,
// with faults at injected points: a user killed at its nth write or read, an
// I/O error at a chosen write, read, sync or rename, a user paused at such a
// point while the other one works (two openers racing for one file, a copy
// committed under a holder), a receive onto an image, a backup put back
// (with its own older time too, as cp -p does) or another image swapped in by hand, a journal made unreadable or writable by
// others, and a power cut (every user killed, every file and folder put back
// to what was last synced, each file that kept its name keeping its number),
// now and then just after a save reported done, a backup of the disc from
// before it then copied over the image in place; in families of their own:
// a torn image (its save killed once its journal was committed) replaced
// whole, by a Save As or a receive or two, while a copy of it holding some of
// its save's new sectors lies beside it, the copy then opened,
// images of 2 and 4 MiB with imports of over 1 MiB, images longer or shorter than their disc by odd
// lengths, an image with a second name (which goes, or every name goes and a
// backup takes the name: by Save As, or copied by hand as a new file that
// takes the gone file's number), the folder copied in place of itself (every
// file renumbered), an image renamed with a backup put under its old name
// (now and then just after a save of it was killed, the backup opened first),
// a fresh open at once after every kill, and a card that refuses a read of
// its open (one of its size search's probes, its map or root). No timers:
// every kill and pause is at an injected point.
//
// After every step the files are checked against a model of what the users
// were told: an image is the disc last reported saved or, while a save is
// unfinished, made of that disc's sectors and those of the saves that may be
// finished; an open shows one of those and finishes the save only when it
// says so; a Save reported done is in the file; a Save reported failed never
// reaches it, also after a power cut; every disc shown passes the independent
// catalogue checker. A user killed at an armed point says whether the image
// had a committed journal then: with one, the next open must finish the save;
// without one, the file must be a whole disc and nothing is left to finish. A
// writer killed after its rename leaves the new file under the name, and no
// pending save of the file it replaced may be finished on it. An open whose
// journal cannot be read must say "Unfinished Save Not Completed", show the
// file as it is, leave the journal where it was and refuse every save; a Save
// As of that disc to a new name asks first, naming the image, and writes the
// disc as shown when answered Yes, nothing when No, the journal staying
// either way. One whose writes fail shows the disc being saved. A card
// whose open met a refused read does not open, saying "Cannot Read CF
// Card", or shows the whole card. A save that
// "will complete" must be completed by the next open, even after a close that
// could not read its journal. A name no save was reported done under may
// vanish after a power cut.
//
// Short run (ctest, SaveExplorer.ShortRun): seeds 1 to 80, each with two of
// the families of steps that today's code passes. Families that find a fault of today's
// code are listed in kKnownFaulty and left out of the short run; the run
// SaveExplorer.DISABLED_KnownFaults plays seeds 1 to 400 with each of them.
//
// Long run by hand, in shards run side by side (six at most on a shared
// machine), e.g. seeds 1 to 3,000 of every family:
//   for i in 0 1 2 3 4 5; do SECTROVE_EXPLORE_SEED=$((1+i*500)) SECTROVE_EXPLORE_COUNT=500
//     SECTROVE_EXPLORE_FAMILIES=all build-ci/tests/disc_save_explorer_test
//     --gtest_also_run_disabled_tests --gtest_filter='*LongRun' > shard$i.log & done; wait
// FAMILIES is "all", "short" (every family but the known faulty ones), "mixed"
// (the short run's: two of those per seed) or a number (a mask of the Family
// bits below). A failing sequence prints its seed and its steps; run
// it again alone with SECTROVE_EXPLORE_COUNT=1 and that seed (and
// SECTROVE_EXPLORE_VERBOSE=1 for the steps of every seed). With
// SECTROVE_EXPLORE_STOP set a run ends at its first failing seed, as when
// looking for the first seed that catches a fault put back by hand.
#include <gmock/gmock.h>

#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "disc/save_journal.h"
#include "disc_test_files.h"
#include "save_explorer.h"
#include "support/catalogue_checker.h"
#include "support/fake_host.h"
#include "support/image_builder.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

using namespace explorer;
using testsupport::ImageBuilder;

// --- families of steps ---------------------------------------------------------------

enum Family : unsigned {
    kWriteFaultAtOpen = 1u << 0,     // a write fails while an open finishes a killed save; edits and a save follow
    kUnreadableJournal = 1u << 1,    // every read of the journal fails at an open
    kReplacePending = 1u << 2,       // Save As (of a backup, some holding a few of the save's new sectors) or a receive onto an image whose save was killed;
                                     // a copy of the torn image opened once it was replaced
    kPowerCut = 1u << 3,             // every user killed, files put back to what was synced
    kOpenerRace = 1u << 4,           // a second opener between another's copy and its rename
    kReplaceHeld = 1u << 5,          // a copy or receive committed over an image another user holds
    kForeignJournal = 1u << 6,       // a journal made writable by others
    kAlwaysReopen = 1u << 7,         // every kill is followed at once by a fresh process opening the image
    kLarge = 1u << 8,                // images of 2 and 4 MiB, and imports of over 1 MiB (pieces that split)
    kOddLong = 1u << 9,              // images longer than their disc by an odd number of bytes
    kRenumber = 1u << 10,            // the folder copied (cp -a) in place of itself: every file renumbered; an image renamed (mv)
    kHardLinks = 1u << 11,           // an image with a second name, which goes; every name going, a new file taking the number
    kCard = 1u << 12,                // a card partition (a regular file standing in for the card) used in place; its open may meet a refused read
    kFull = 1u << 13,                // a full file system (ENOSPC) under a save: the folder beside, the state folder, or both
    kAllFamilies = (1u << 14) - 1,
    kMixed = 1u << 31,               // not a family: each seed plays two of the families given (FamiliesOf)
};

// Families that find faults of today's code, left out of the short run
// (each with the seed that shows it and what goes wrong). None today: the
// odd-length family (seed 64 once found a save that lengthens an odd-length
// image set aside after a kill) and the unreadable-journal family (seed 41
// once found Save As writing the torn disc without a word) pass.
constexpr unsigned kKnownFaulty = 0;


// --- the explorer -----------------------------------------------------------------------

// Where two discs first differ, for failure messages.
std::string Difference(const Bytes& a, const Bytes& b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    char text[128];
    std::snprintf(text, sizeof text, " (%zu and %zu bytes, first difference at sector %zu byte %zu)", a.size(), b.size(), i / 256, i % 256);
    return text;
}

// Two discs are the same when they hold the same bytes, the shorter one read
// as zeros past its end (a save may lengthen an image with zero sectors).
bool SameDisc(const Bytes& a, const Bytes& b) {
    const std::size_t n = std::min(a.size(), b.size());
    if (!std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n), b.begin())) return false;
    const Bytes& longer = a.size() > b.size() ? a : b;
    return std::all_of(longer.begin() + static_cast<std::ptrdiff_t>(n), longer.end(), [](std::uint8_t c) { return c == 0; });
}

// A disc received over a file: its sectors over a copy of the file's bytes.
Bytes Overlay(const Bytes& file, const Bytes& disc) {
    Bytes b = file;
    if (b.size() < disc.size()) b.resize(disc.size(), 0);
    std::copy(disc.begin(), disc.end(), b.begin());
    return b;
}

struct Reply {
    enum How { kDone, kPaused, kDied } how = kDone;
    bool ok = false;
    // A user killed at an armed point says whether the image its command was
    // about had a committed journal then (-1: it did not say).
    int committed = -1;
    // The disc open after the command holds zeros of a read its file refused.
    bool unread = false;
    std::vector<std::string> messages;
    std::vector<std::string> questions;  // each question asked, its lines joined by "|"
    Bytes shown;  // the disc shown after an open or edit, or before a save
    bool Said(const std::string& start) const {
        return std::any_of(messages.begin(), messages.end(), [&](const std::string& m) { return m.starts_with(start); });
    }
};

struct User {
    pid_t pid = -1;
    int in = -1, out = -1;  // commands to it, replies from it
    std::string buffer;
    std::string holds;      // the image it has open ("" none)
    // An armed fault refused a read of its disc's file since it was opened:
    // the disc may show zeros for bytes it never had, and no save of it may
    // write them, whatever room there is.
    bool unread = false;
    bool paused = false;
    std::string pausedVerb, pausedArg;
    Bytes pausedBefore;
    bool Alive() const { return pid > 0; }
};

// One unfinished save: the disc the image held, and the one it was saving;
// `must`: its journal was committed when its user was killed, or its user
// was told it will complete, so the next open must finish it (unless the
// file was touched since).
struct Pending {
    Bytes old, now;
    bool must = false;
};

// What the model held of an image before a writer's unsynced change (a
// rename killed before its folder was synced, say): a power cut may bring it
// back.
struct Before {
    Bytes saved;
    std::vector<Pending> pending;
};

struct Image;
void SetSaved(Image& img, const Bytes& disc);

struct Image {
    Bytes saved;                  // the disc last reported saved (or put there)
    std::vector<Pending> pending; // saves an open may still finish
    std::vector<Bytes> history;   // earlier saved discs, for backups
    bool adl = false;
    bool card = false;            // a card's partition 0: each ADFS byte the low byte of a 16-bit word
    Bytes exact;                  // the file's own bytes when last found holding `saved` (a backup is a copy of them)
    std::string checked;          // the file's inode, size and time when last found to be `saved`
    bool unsureName = false;      // a name no save was reported done under: a power cut may take it
    std::optional<Before> before; // the model before a change a power cut may undo
};

// The image now holds `disc` as saved; the disc it held goes into its history.
void SetSaved(Image& img, const Bytes& disc) {
    if (!img.saved.empty()) img.history.push_back(img.saved);
    img.saved = disc;
    img.checked.clear();
}

class Explorer {
public:
    // `users` live from one sequence to the next; each starts when first needed.
    Explorer(std::uint64_t seed, unsigned families, User (&users)[3])
        : mFamilies(families), mRng(seed), mPieces(seed ^ 0x9e3779b97f4a7c15u), mBackups(seed ^ 0x7f4a7c159e3779b9u),
          mCardReads(seed ^ 0x3c6ef372fe94f82bu), mDoneCuts(seed ^ 0xa54ff53a5f1d36f1u), mMoves(seed ^ 0x510e527fade682d1u),
          mTornCopies(seed ^ 0x9b05688c2b3e6c1fu), mUsers(users) {}
    ~Explorer() {
        for (auto& u : mUsers)
            if (u.paused) Stop(u);
        durable::gStore.clear();
        durable::gWatched.clear();
    }

    // Plays the sequence; "" when every check held, else what failed.
    std::string Run();
    const std::vector<std::string>& Steps() const { return mSteps; }

private:
    bool Has(Family f) const { return (mFamilies & f) != 0; }
    unsigned Pick(unsigned n) { return static_cast<unsigned>(mRng() % n); }
    bool Chance(unsigned percent) { return Pick(100) < percent; }

    void Start(User& u, int id);
    void Begin(User& u);
    void Stop(User& u);
    Reply Send(User& u, const std::string& line);
    Reply Collect(User& u);
    Reply Command(int id, const std::string& verb, const std::string& arg = {}, const Arm& arm = {});
    void Fail(const std::string& what) {
        if (mFailure.empty()) mFailure = what;
    }
    void Step(const std::string& text) { mSteps.push_back(text); }

    Bytes Raw(const std::string& path) const;
    bool HoldsCard(int id) const {
        const auto it = mModel.find(mUsers[id].holds);
        return it != mModel.end() && it->second.card;
    }
    // Opens the image (a card's partition as the card's).
    Reply Open(int id, const std::string& path, const Arm& arm = {}) {
        const bool card = mModel.count(path) && mModel.at(path).card;
        return Command(id, card ? "opencard" : "open", card ? path + ",0" : path, arm);
    }
    void CheckFiles();
    // How an open was armed: its journal unreadable ('F' reads of the
    // journal), or its writes failing (the journal readable).
    enum class OpenFault { kNone, kUnreadable, kWrites, kCardRead };
    void CheckOpened(const std::string& path, const Reply& r, const std::string& who, OpenFault fault = OpenFault::kNone,
                     const Bytes& rawBefore = {}, const std::vector<fs::path>& journalsBefore = {});
    // `verb` the command ("save", "saveas", "receive"); `inode` the target's
    // before it (0: none).
    void AfterSave(int id, const std::string& target, const Reply& r, const Bytes& before, const std::string& verb = "saveas",
                   ino_t inode = 0);
    ino_t InodeOf(const std::string& path) const {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    }
    // Every sector of `raw` is that sector of the disc last saved or of a
    // save that may still be finished (or of what a power cut may bring back).
    bool Consistent(const Bytes& raw, const Image& img) const;
    // The model as it is, for a power cut to bring back.
    void Remember(Image& img) {
        if (durable::gStore.empty()) return;
        if (!img.before) img.before = Before{img.saved, img.pending};
    }
    // A writer killed after its rename: the file under `path` is a new one
    // holding `disc`. Every older pending save of the name is gone with the
    // file it was for.
    bool Renamed(const std::string& path, ino_t inode, const Bytes& disc);
    // Every journal file there is (beside the images and in the state folder).
    std::vector<fs::path> Journals() const;
    // A journal of the image at `path` is there (beside it, by its path in the
    // state folder, or by its device and inode).
    bool HasJournal(const std::string& path) const;
    std::string Holder(const std::string& path, int except = -1) const;
    std::string NewPath(bool adl);
    fs::path JournalOf(const std::string& path) const {
        const fs::path p(path);
        return p.parent_path() / ("." + p.filename().string() + ".sectrove-journal");
    }

    void UserStep(int id);
    void OutsideStep();
    // Puts into `copy`, a copy of the image's saved disc, the new sectors of
    // one run a pending save of it changes (the save and the run drawn from
    // `draws`), where the disc stays sound: true when it did.
    bool PartlySaved(const Image& img, Bytes& copy, std::mt19937_64& draws);
    // An image no user holds has a save unfinished.
    bool unfinished0() const {
        return std::any_of(mModel.begin(), mModel.end(), [this](const auto& e) { return !e.second.pending.empty() && Holder(e.first).empty(); });
    }
    bool AnyUnfinished() const {
        return std::any_of(mModel.begin(), mModel.end(), [](const auto& e) { return !e.second.pending.empty(); });
    }
    // Every user killed, every watched file put back to what was synced.
    void PowerCut();
    void RaceStep();
    void FinalCheck();
    // A fresh process opens the image (after a kill, with kAlwaysReopen).
    void Reopen(const std::string& path);
    void RenumberStep();
    void MoveStep();
    void LinkStep();
    // A committed journal written for the very file now at `path` is there.
    bool CommittedForItsFile(const std::string& path) const;
    // A fresh process receives a disc onto the torn image at `path` (its
    // journal's own file), which `copy` is a copy of holding some of the
    // save's new sectors; a fresh process then opens the copy.
    void ReplaceTornThenOpenCopy(const std::string& path, const std::string& copy);
    // A torn image (one of its saves killed first where none is pending), a
    // copy of it holding some of the save's new sectors, then the image
    // replaced whole and the copy opened.
    void TornCopyStep();
    // User `id` opens `path`, edits it (the edit drawn from `draws`) and saves,
    // killed once the save's journal is committed. False when the open failed,
    // a check failed, or the image is still held.
    bool SaveKilledOnceCommitted(int id, const std::string& path, std::mt19937_64& draws);
    // Save As to a new name of the disc shown by an open whose journal could
    // not be read (`opened`): the user is asked first, and answers Yes or No.
    void SaveAsWithoutPending(int id, const std::string& path, const Reply& opened, const std::vector<fs::path>& journals);

    unsigned mFamilies;
    std::mt19937_64 mRng;
    // A stream of its own for the backups that hold some of a pending save's
    // pieces, so that every other draw of a seed stays as it was.
    std::mt19937_64 mPieces;
    // And one for the backups copied in place over an image whose save is
    // pending, and their times.
    std::mt19937_64 mBackups;
    // And one for the reads a card refuses while it is opened.
    std::mt19937_64 mCardReads;
    // And one for the power cuts just after a save reported done, each
    // followed by a backup of the disc from before the save.
    std::mt19937_64 mDoneCuts;
    // And one for the moves that first kill a save of the image, and open
    // the backup under the old name first.
    std::mt19937_64 mMoves;
    // And one for the torn image replaced whole while a copy of it holding
    // some of its save's new sectors lies beside it, the copy then opened.
    std::mt19937_64 mTornCopies;
    TempDir mDir;
    fs::path mImages;
    User (&mUsers)[3];  // two users, and a third that only opens for checks
    std::map<std::string, Image> mModel;
    std::vector<Bytes> mForeign;  // discs of other images, for swaps and receives
    std::vector<std::string> mSteps;
    std::string mFailure;
    int mNewFiles = 0;
    bool mFailedSave = false;  // the last step's save was reported failed
    bool mAlwaysReopen = false;
    bool mCommittedKill = false;  // the last step's save was killed with its journal committed
};

void Explorer::Start(User& u, int id) {
    int toChild[2], fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) {
        Fail("no pipe");
        return;
    }
    // A program of its own, not a fork: this process's memory is not copied
    // page by page while both run.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 3);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 4);
    const std::string number = std::to_string(id);
    const std::string root = mDir.path().string();
    char* argv[] = {const_cast<char*>(SECTROVE_EXPLORER_USER), const_cast<char*>(number.c_str()), nullptr};
    pid_t pid = -1;
    const int err = ::posix_spawn(&pid, SECTROVE_EXPLORER_USER, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    if (err != 0) {
        ::close(toChild[1]);
        ::close(fromChild[0]);
        Fail(std::string("cannot start the user program ") + SECTROVE_EXPLORER_USER);
        return;
    }
    u = User{};
    u.pid = pid;
    u.in = toChild[1];
    u.out = fromChild[0];
    Begin(u);
}

void Explorer::PowerCut() {
    Step("the power is cut");
    for (auto& u : mUsers) Stop(u);
    durable::PowerCut();
    for (auto it = mModel.begin(); it != mModel.end();) {
        Image& img = it->second;
        // A name no save was reported done under may not have lasted.
        if (img.unsureName && !fs::exists(it->first)) {
            it = mModel.erase(it);
            continue;
        }
        // What was in doubt may be back: the file a killed writer replaced,
        // with the saves it had pending.
        if (img.before) {
            const Bytes raw = Raw(it->first);
            Before was = *img.before;
            img.before.reset();
            if (!SameDisc(raw, img.saved) && SameDisc(raw, was.saved)) {
                SetSaved(img, was.saved);
            } else if (!SameDisc(raw, img.saved)) {
                img.pending.push_back({was.saved, was.saved});
            }
            for (auto& p : was.pending) img.pending.push_back(p);
        }
        // A committed journal may not have lasted either.
        for (auto& p : img.pending) p.must = false;
        img.checked.clear();
        ++it;
    }
}

void Explorer::Begin(User& u) {
    u.holds.clear();
    Send(u, "root " + mDir.path().string() + (durable::gStore.empty() ? "" : " sync"));
}

void Explorer::Stop(User& u) {
    if (!u.Alive()) return;
    ::kill(u.pid, SIGKILL);
    int status = 0;
    ::waitpid(u.pid, &status, 0);
    ::close(u.in);
    ::close(u.out);
    u = User{};
}

Reply Explorer::Collect(User& u) {
    Reply r;
    // A user that never started or has gone has nothing to say (and no pid
    // to wait for: waiting for -1 would wait for the other users).
    if (!u.Alive()) {
        r.how = Reply::kDied;
        return r;
    }
    for (;;) {
        auto line = ReadLine(u.out, u.buffer);
        if (!line) {
            r.how = Reply::kDied;
            int status = 0;
            ::waitpid(u.pid, &status, 0);
            ::close(u.in);
            ::close(u.out);
            u = User{};
            return r;
        }
        if (*line == "P") {
            r.how = Reply::kPaused;
            u.paused = true;
            return r;
        }
        if (line->starts_with("M ")) r.messages.push_back(line->substr(2));
        if (line->starts_with("Q ")) r.questions.push_back(line->substr(2));
        if (line->starts_with("K ")) r.committed = *line == "K 1" ? 1 : 0;
        if (*line == "U") r.unread = true;
        if (line->starts_with("E ")) {
            r.ok = *line == "E 1";
            u.unread = r.unread;
            u.paused = false;
            return r;
        }
    }
}

Reply Explorer::Send(User& u, const std::string& line) {
    WriteText(u.in, line + "\n");
    return Collect(u);
}

Reply Explorer::Command(int id, const std::string& verb, const std::string& arg, const Arm& arm) {
    User& u = mUsers[id];
    if (!u.Alive()) Start(u, id);
    if (arm.action) Send(u, "arm " + arm.Text());
    Reply r = Send(u, verb + (arg.empty() ? "" : " " + arg));
    if (!mSteps.empty()) {
        for (const auto& m : r.messages) mSteps.back() += " {" + m.substr(0, m.find(" : ")) + "}";
        if (r.how == Reply::kDied) mSteps.back() += r.committed == 1 ? " {killed, journal committed}" : " {killed}";
        else if (r.how == Reply::kDone && !r.ok) mSteps.back() += " {failed}";
        if (r.how == Reply::kDone && r.unread) mSteps.back() += " {a read of its file refused}";
    }
    if (r.how == Reply::kDone && (verb == "open" || verb == "opencard" || verb == "edit" || verb == "save" || verb == "saveas"))
        r.shown = ReadAll(mDir / ("dump-" + std::to_string(id)));
    return r;
}

Bytes Explorer::Raw(const std::string& path) const {
    Bytes b = ReadAll(path);
    if (mModel.at(path).adl) return testsupport::FromAdlBytes(b, true);
    if (mModel.at(path).card) {
        Bytes disc(b.size() / 2);
        for (std::size_t i = 0; i < disc.size(); ++i) disc[i] = b[2 * i];
        return disc;
    }
    return b;
}

std::string Explorer::Holder(const std::string& path, int except) const {
    for (int i = 0; i < 2; ++i)
        if (i != except && mUsers[i].Alive() && mUsers[i].holds == path) return "user " + std::to_string(i);
    return {};
}

bool Explorer::Consistent(const Bytes& raw, const Image& img) const {
    std::vector<const Bytes*> discs{&img.saved};
    for (const auto& p : img.pending) discs.push_back(&p.now);
    auto sectorOf = [](const Bytes& d, std::size_t at, std::uint8_t* out) {
        for (std::size_t i = 0; i < 256; ++i) out[i] = at + i < d.size() ? d[at + i] : 0;
    };
    std::uint8_t want[256], have[256];
    for (std::size_t at = 0; at < raw.size(); at += 256) {
        sectorOf(raw, at, have);
        bool found = false;
        for (const Bytes* d : discs) {
            sectorOf(*d, at, want);
            if (std::memcmp(want, have, 256) == 0) {
                found = true;
                break;
            }
        }
        if (!found) return false;
    }
    return true;
}

bool Explorer::Renamed(const std::string& path, ino_t inode, const Bytes& disc) {
    const ino_t now = InodeOf(path);
    if (now == 0 || now == inode || !SameDisc(Raw(path), disc)) return false;
    Image& img = mModel[path];
    Remember(img);
    SetSaved(img, disc);
    img.pending.clear();
    return true;
}

std::vector<fs::path> Explorer::Journals() const {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(mImages, ec))
        if (e.path().filename().string().ends_with(".sectrove-journal")) found.push_back(e.path());
    for (const auto& e : fs::directory_iterator(mDir / "state" / "Sectrove" / "journals", ec))
        if (e.path().extension() == ".journal") found.push_back(e.path());
    return found;
}

bool Explorer::HasJournal(const std::string& path) const {
    const std::string name = fs::path(path).filename().string();
    const std::uint64_t identity = IdentityOfFile(path);
    for (const auto& j : Journals()) {
        const std::string n = j.filename().string();
        if (n == "." + name + ".sectrove-journal" || n.ends_with("%2F" + name + ".journal") ||
            n.find("%2F" + name + ",") != std::string::npos)
            return true;
        const Bytes h = ReadAll(j);
        auto le = [&](std::size_t at) {
            std::uint64_t v = 0;
            for (int i = 7; i >= 0; --i) v = v << 8 | h[at + static_cast<std::size_t>(i)];
            return v;
        };
        if (identity != 0 && n.starts_with("inode-") && h.size() >= 96 && le(72) == identity) return true;
    }
    return false;
}

// Every image file is its last saved disc, or (while a save is unfinished)
// made of that disc's sectors and those of the saves that may be finished.
void Explorer::CheckFiles() {
    for (const auto& u : mUsers)
        if (u.paused) return;
    for (auto& [path, img] : mModel) {
        if (!fs::exists(path)) {
            Fail("the image " + path + " is gone");
            continue;
        }
        // A file unchanged since it was last found right is not read again.
        struct stat st {};
        ::stat(path.c_str(), &st);
        const std::string stamp = std::to_string(st.st_ino) + " " + std::to_string(st.st_size) + " " +
                                  std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
        if (img.checked == stamp) continue;
        const Bytes raw = Raw(path);
        if (!img.pending.empty()) {
            if (!Consistent(raw, img))
                Fail("the file " + path + " holds a sector of no disc saved there or being saved there" + Difference(raw, img.saved));
            continue;
        }
        if (SameDisc(raw, img.saved)) {
            img.checked = stamp;
            if (!img.adl && !img.card) img.exact = raw;
        }
        else Fail("the file " + path + " is not the disc last saved there, and no save of it is unfinished" + Difference(raw, img.saved));
    }
}

// What an open showed, against what was saved.
void Explorer::CheckOpened(const std::string& path, const Reply& r, const std::string& who, OpenFault fault,
                           const Bytes& rawBefore, const std::vector<fs::path>& journalsBefore) {
    Image& img = mModel[path];
    // (Another user holding the image refuses the open before any journal is read.)
    if (fault == OpenFault::kUnreadable && r.how == Reply::kDone && !r.Said("Disc Image In Use")) {
        // A journal that cannot be read stays where it is, and the image opens
        // read-only, as it is.
        if (!r.ok) Fail(who + " could not open " + path + " when only its journal could not be read");
        else if (!r.Said("Unfinished Save Not Completed")) Fail(who + " opened " + path + " with an unreadable journal and was not told its save was not completed");
        else if (!SameDisc(r.shown, rawBefore)) Fail(who + " opened " + path + " with an unreadable journal and was shown other than the file" + Difference(r.shown, rawBefore));
        if (!SameDisc(Raw(path), rawBefore)) Fail("an open of " + path + " with an unreadable journal changed the file");
        for (const auto& j : journalsBefore)
            if (!fs::exists(j)) Fail("an open of " + path + " with an unreadable journal took the journal " + j.string() + " away");
    }
    // A card whose open met a refused read: it does not open, and says the
    // card could not be read (not that there is no card); another user
    // holding it refuses the open before any read.
    if (fault == OpenFault::kCardRead && r.how == Reply::kDone && !r.ok && !r.Said("Disc Image In Use") &&
        !r.Said("Cannot Read CF Card : " + path + ",0"))
        Fail(who + "'s open of the card " + path + " met a refused read and did not say the card could not be read" +
             (r.messages.empty() ? "" : " (it said: " + r.messages.front() + ")"));
    if (!r.ok) return;
    const auto nowOf = [&](const Bytes& shown) {
        return std::any_of(img.pending.begin(), img.pending.end(), [&](const Pending& p) { return SameDisc(shown, p.now); });
    };
    if (r.Said("Unfinished Save Not Completed")) {
        // A card whose read was refused as its journal was checked: the card
        // as it is, whole.
        if (fault == OpenFault::kCardRead && !SameDisc(r.shown, rawBefore))
            Fail(who + " opened the card " + path + " after a refused read, was told its save was not completed, and was shown other than the card" +
                 Difference(r.shown, rawBefore));
        // A journal that fits but could not be applied: the disc shown is the
        // image with its new bytes; one that cannot be read: the image as it is.
        if (fault == OpenFault::kWrites && !nowOf(r.shown))
            Fail(who + " opened " + path + ", was told its save was not completed, and was not shown the disc being saved" +
                 Difference(r.shown, img.saved));
        return;
    }
    const auto problems = testsupport::CheckCatalogue(r.shown);
    if (!problems.empty()) Fail(who + " opened " + path + " and was shown a damaged catalogue: " + problems.front());
    const bool must = std::any_of(img.pending.begin(), img.pending.end(), [](const Pending& p) { return p.must; });
    if (must && !nowOf(r.shown))
        Fail(who + " opened " + path + " and was not shown the disc of a save whose journal was committed (its user killed, or told it will complete)" +
             Difference(r.shown, img.pending.back().now));
    if (SameDisc(r.shown, img.saved) && !r.Said("Unfinished Save Completed")) {
        img.pending.clear();
        return;
    }
    for (const auto& p : img.pending) {
        if (SameDisc(r.shown, p.now)) {
            SetSaved(img, p.now);
            img.pending.clear();
            return;
        }
    }
    if (SameDisc(r.shown, img.saved)) {
        img.pending.clear();
        return;
    }
    Fail(who + " opened " + path + " and was shown neither the disc last saved there nor one whose save was unfinished" +
         (r.Said("Unfinished Save Completed") ? " (the open said it completed a save)" : "") + Difference(r.shown, img.saved));
}

void Explorer::AfterSave(int id, const std::string& target, const Reply& r, const Bytes& before, const std::string& verb,
                         ino_t inode) {
    Image& img = mModel[target];
    const std::string who = "user " + std::to_string(id);
    if (r.how == Reply::kDied) {
        // Killed after its rename: the name holds the new file, and no
        // journal of the file it replaced may be applied to it.
        if (Renamed(target, inode, before)) return;
        if (verb == "save" && r.committed == 0 && fs::exists(target)) {
            // Killed before any journal of the image was committed: the file
            // is whole, the disc saved there or the one a whole-file save (or
            // a finished earlier one) made, and nothing is left to finish.
            const Bytes raw = Raw(target);
            const Bytes* was = nullptr;
            if (SameDisc(raw, img.saved)) was = &img.saved;
            for (const auto& p : img.pending)
                if (!was && SameDisc(raw, p.now)) was = &p.now;
            if (!was && SameDisc(raw, before)) was = &before;
            if (!was) {
                Fail(who + " was killed saving " + target + " before a journal was committed, and the file is no whole disc" +
                     Difference(raw, img.saved));
                return;
            }
            Remember(img);
            if (was != &img.saved) SetSaved(img, Bytes(*was));
            img.pending.clear();
            return;
        }
        img.pending.push_back({img.saved, before, verb == "save" && r.committed == 1});
        mCommittedKill = img.pending.back().must;
        return;
    }
    if (r.ok) {
        const Bytes raw = Raw(target);
        if (!SameDisc(raw, before)) Fail(who + "'s save of " + target + " was reported done, and the file does not hold the disc saved");
        const auto problems = testsupport::CheckCatalogue(before);
        if (!problems.empty()) Fail(who + " saved a damaged catalogue to " + target + ": " + problems.front());
        SetSaved(img, before);
        img.pending.clear();
        img.before.reset();
        img.unsureName = false;
        // A card stays the open disc after a copy of it is saved.
        if (!HoldsCard(id)) mUsers[id].holds = target;
        return;
    }
    // A save that will complete has its journal committed: the next open
    // must finish it, whatever a close in between could not read.
    if (r.Said("Save Will Complete On Next Open")) img.pending.push_back({img.saved, before, true});
    else mFailedSave = true;
    // A copy made, then not opened as the disc (the open after it failed):
    // the file holds the copy.
    if (r.Said("Cannot Open Disc Image") && fs::exists(target) && SameDisc(Raw(target), before)) SetSaved(img, before);
}

std::string Explorer::NewPath(bool adl) {
    return (mImages / ("new" + std::to_string(++mNewFiles) + (adl ? ".adl" : ".dat"))).string();
}

void Explorer::UserStep(int id) {
    User& u = mUsers[id];
    const std::string who = "user " + std::to_string(id);
    std::vector<std::string> paths;
    for (const auto& [p, img] : mModel) paths.push_back(p);
    if (!u.Alive() || u.holds.empty() || Chance(8)) {
        // Open an image (a reopen of its own gives up its changes); one
        // whose save is unfinished more often than not.
        std::string path = paths[Pick(static_cast<unsigned>(paths.size()))];
        for (const auto& [p, img] : mModel)
            if (!img.pending.empty() && Holder(p, id).empty() && Chance(mCommittedKill ? 90 : 60)) path = p;
        const bool unfinished = !mModel[path].pending.empty();
        Arm arm;
        if (unfinished && Has(kWriteFaultAtOpen) && Chance(mCommittedKill ? 60 : 40)) arm = {'f', 'w', "image", Chance(75) ? 2 : 3};
        else if (unfinished && Has(kUnreadableJournal) && Chance(mCommittedKill ? 70 : 40)) arm = {'F', 'r', "journal", 1};
        else if (Chance(30)) arm = Pick(2) ? Arm{'k', 'w', "any", static_cast<int>(1 + Pick(6))} : Arm{'k', 'r', "any", static_cast<int>(1 + Pick(8))};
        // A card that refuses one of the reads of its open (drawn from a
        // stream of its own): one of its size search's probes, the map or
        // the root, or (with a journal) one of the reads that check it. Its
        // open either fails, saying the card could not be read, or shows the
        // whole card: never one cut short at the refused probe.
        if (mModel[path].card && mCardReads() % 3 == 0)
            arm = {mCardReads() % 4 == 0 ? 'F' : 'f', 'r', "image", static_cast<int>(1 + mCardReads() % 28)};
        Step(who + " opens " + fs::path(path).filename().string() + (arm.action ? " [" + arm.Text() + "]" : ""));
        // Only a journal that is there can be unreadable.
        const OpenFault fault = arm.action == 'F' && arm.target == "journal" ? (HasJournal(path) ? OpenFault::kUnreadable : OpenFault::kNone)
                              : arm.action == 'f' && arm.op == 'w' ? OpenFault::kWrites
                              : (arm.action == 'f' || arm.action == 'F') && arm.op == 'r' ? OpenFault::kCardRead : OpenFault::kNone;
        const Bytes rawBefore = fault == OpenFault::kUnreadable || fault == OpenFault::kCardRead ? Raw(path) : Bytes{};
        const std::vector<fs::path> journalsBefore = fault == OpenFault::kUnreadable ? Journals() : std::vector<fs::path>{};
        const Reply r = Open(id, path, arm);
        if (r.how == Reply::kDied) {
            if (mAlwaysReopen) Reopen(path);
            return;
        }
        CheckOpened(path, r, who, fault, rawBefore, journalsBefore);
        // A card that does not open leaves the blank disc.
        if (!r.ok && mModel[path].card) u.holds.clear();
        if (r.ok) {
            // An open that a fault failed (and which said so) is no open.
            u.holds = path;
            if (fault == OpenFault::kUnreadable && r.Said("Unfinished Save Not Completed") && Chance(40)) {
                SaveAsWithoutPending(id, path, r, journalsBefore);
            } else if (r.Said("Unfinished Save Not Completed") && Chance(70)) {
                // The user goes on with the disc shown, and saves.
                const std::uint64_t s = mRng();
                Step(who + " edits (" + std::to_string(s) + ") and saves");
                Command(id, "edit", std::to_string(s));
                const ino_t inode = InodeOf(path);
                const Reply save = Command(id, "save");
                // Nothing goes on top of a disc whose journal could not be read.
                if (fault == OpenFault::kUnreadable && save.how == Reply::kDone && save.ok)
                    Fail(who + "'s save of " + path + " on top of a journal that could not be read was reported done");
                if (save.how == Reply::kDone) AfterSave(id, path, save, save.shown, "save", inode);
            }
        }
        return;
    }
    const unsigned what = Pick(100);
    if (what < 40) {
        const std::uint64_t s = mRng();
        // A large family's edit may import over 1 MiB at once.
        const bool big = Has(kLarge) && Chance(20);
        Step(who + " edits (" + std::to_string(s) + (big ? " big" : "") + ")");
        const Reply r = Command(id, "edit", std::to_string(s) + (big ? " big" : ""));
        if (r.how == Reply::kDone) {
            const auto problems = testsupport::CheckCatalogue(r.shown);
            // Only a disc that was sound must stay sound.
            if (!problems.empty() && mModel.count(u.holds) && testsupport::CheckCatalogue(mModel[u.holds].saved).empty() &&
                !mModel[u.holds].pending.size())
                Fail(who + "'s edit left a damaged catalogue: " + problems.front());
        }
        return;
    }
    if (what < 85) {
        // Save, or Save As onto itself, another image or a new file.
        std::string target = u.holds;
        std::string verb = "save";
        if (what >= 65) {
            verb = "saveas";
            const unsigned k = Pick(4);
            if (k == 1) target = paths[Pick(static_cast<unsigned>(paths.size()))];
            else if (k >= 2) target = NewPath(k == 3);
        }
        if (verb == "saveas" && mModel.count(target) && !mModel[target].pending.empty() && !Has(kReplacePending)) target = NewPath(false);
        // A card is saved in place only; Save As writes image files.
        if (verb == "saveas" && mModel.count(target) && mModel[target].card) target = NewPath(false);
        // A file another user holds: the save must be refused.
        if (verb == "saveas" && !Holder(target, id).empty() && !Has(kReplaceHeld)) target = NewPath(false);
        Arm arm;
        // The families that meet unfinished saves make more of them: a save
        // killed once its journal is committed, at a write in place.
        if ((Has(kReplacePending) || Has(kUnreadableJournal) || Has(kWriteFaultAtOpen) || Has(kHardLinks)) && verb == "save" &&
            Chance(45)) {
            // Or one whose second write in place fails (a piece, or the
            // sync after the first): the save will complete on the next open.
            arm = {Chance(70) ? 'k' : 'f', 'w', "image", static_cast<int>(1 + Pick(2))};
        } else if (Has(kFull) && Chance(30)) {
            // Full from the nth write of a kind on: a journal beside the image
            // (the state folder has room), every journal, the new file of a
            // whole-file save or Save As, or everything.
            const char* kinds[] = {"beside", "journal", "temp", "any"};
            arm = {'N', 'w', kinds[Pick(4)], static_cast<int>(1 + Pick(3))};
        } else if (Chance(40)) {
            const unsigned f = Pick(7);
            const int n = static_cast<int>(1 + Pick(10));
            if (f == 0) arm = {'k', 'w', "any", n};
            else if (f == 1) arm = {'k', 'r', "any", n};
            else if (f == 2) arm = {'f', 'w', "any", n};
            else if (f == 3) arm = {'f', 'r', "any", n};
            else if (f == 4) arm = {'k', 'w', "image", static_cast<int>(1 + Pick(3))};
            // (the folder's: a sync after the rename, which a Save As to a new name meets)
            else if (f == 5) arm = {'f', 'w', Pick(3) == 0 ? "folder" : Pick(2) ? "image" : "journal", static_cast<int>(1 + Pick(3))};
            // Every read of the journal refused (the save need read none).
            else arm = {'F', 'r', "journal", 1};
        }
        const bool fresh = !mModel.count(target);
        if (fresh) {
            mModel[target].adl = target.ends_with(".adl");
            mModel[target].unsureName = true;
        }
        Step(who + " " + (verb == "save" ? "saves" : "saves as " + fs::path(target).filename().string()) +
             (arm.action ? " [" + arm.Text() + "]" : ""));
        const ino_t inode = InodeOf(target);
        const bool unread = u.unread;
        const Reply r = Command(id, verb, verb == "save" ? "" : target, arm);
        // Only the folder beside the image full: the journal goes to the state
        // folder. (A disc holding zeros of a refused read is saved nowhere.)
        if (verb == "save" && arm.action == 'N' && arm.target == "beside" && r.how == Reply::kDone && !r.ok &&
            r.Said("Cannot Save Disc Image") && !unread)
            Fail(who + "'s save of " + target + " failed with only the folder beside it full");
        if (r.how == Reply::kDied) {
            // The dump was written before the save began.
            const Bytes before = ReadAll(mDir / ("dump-" + std::to_string(id)));
            if (fresh) mModel[target].saved.clear();
            AfterSave(id, target, r, before, verb, inode);
            if (fresh && !fs::exists(target)) mModel.erase(target);
            if (mAlwaysReopen) Reopen(target);
            return;
        }
        if (fresh && !r.ok && !r.Said("Cannot Open Disc Image")) {
            if (fs::exists(target)) Fail(who + "'s failed save as left " + target + " behind");
            mModel.erase(target);
            return;
        }
        if (fresh) mModel[target].saved.clear();
        AfterSave(id, target, r, r.shown, verb, inode);
        // A floppy disc in memory names its new file; an image in place
        // follows its copy; a card stays the open disc.
        if (r.ok && !HoldsCard(id)) u.holds = target;
        // The power is cut just after a save was reported done, its image
        // still held (its journal, marked done, still beside it), and a
        // backup of the disc from before the save is copied over it in place,
        // its time moved on, before any open: the mark must have lasted, or
        // the journal reads as a save yet to be made and finds the very old
        // bytes it expects (drawn from a stream of its own).
        if (verb == "save" && r.how == Reply::kDone && r.ok && Has(kPowerCut) && !mModel[target].adl && !mModel[target].card &&
            !mModel[target].history.empty() && !SameDisc(mModel[target].history.back(), mModel[target].saved) && mDoneCuts() % 2 == 0) {
            PowerCut();
            if (!mModel.count(target)) return;
            Image& img = mModel[target];
            const Bytes backup = img.history.back();
            Step("a backup from before the save is copied over " + fs::path(target).filename().string());
            WriteAllTo(target, backup);
            SetSaved(img, backup);
            img.pending.clear();
            durable::Settle();
            return;
        }
        // A save in place that could read none of its journal: its mark of
        // done is what keeps it from being made again over a backup of the
        // disc from before it, put back once the image is closed.
        // A save that will complete, its image closed by a close that can
        // read none of the journal: the journal stays for the next open.
        if (verb == "save" && r.how == Reply::kDone && r.Said("Save Will Complete On Next Open") && Chance(50)) {
            const Arm unreadable{'F', 'r', "journal", 1};
            Step(who + " closes its disc without saving [" + unreadable.Text() + "]");
            Command(id, "close", {}, unreadable);
            u.holds.clear();
            return;
        }
        Image& saved = mModel[target];
        if (verb == "save" && r.how == Reply::kDone && r.ok && arm.action == 'F' && !saved.adl && !saved.card &&
            !saved.history.empty() && Chance(60)) {
            Command(id, "close");
            u.holds.clear();
            if (!Holder(target).empty()) return;
            const Bytes backup = saved.history.back();
            Step(who + " closes it, and a backup from before the save is copied over " + fs::path(target).filename().string());
            WriteAllTo(target, backup);
            SetSaved(saved, backup);
            saved.pending.clear();
            if (durable::gStore.size()) durable::Settle();
        }
        return;
    }
    // A close that cannot read the journal must neither keep a finished
    // save's journal nor take away an unfinished one's.
    const Arm arm = Chance(30) ? Arm{'F', 'r', "journal", 1} : Arm{};
    Step(who + " closes its disc without saving" + (arm.action ? " [" + arm.Text() + "]" : ""));
    Command(id, "close", {}, arm);
    u.holds.clear();
}

bool Explorer::PartlySaved(const Image& img, Bytes& copy, std::mt19937_64& draws) {
    std::vector<const Pending*> fit;
    for (const auto& p : img.pending)
        if (p.old.size() == p.now.size() && p.old.size() == copy.size() && SameDisc(p.old, copy) && p.old != p.now) fit.push_back(&p);
    if (fit.empty()) return false;
    const Pending& p = *fit[draws() % fit.size()];
    // The runs of sectors the save changes.
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t s = 0; s * 256 < p.old.size(); ++s) {
        const std::size_t at = s * 256, end = std::min(at + 256, p.old.size());
        if (std::equal(p.old.begin() + static_cast<std::ptrdiff_t>(at), p.old.begin() + static_cast<std::ptrdiff_t>(end),
                       p.now.begin() + static_cast<std::ptrdiff_t>(at)))
            continue;
        if (!runs.empty() && runs.back().second == at) runs.back().second = end;
        else runs.push_back({at, end});
    }
    // One run whole, from a random one on: the first whose mixed disc the
    // checker finds sound (a run of the catalogue's own sectors may not be).
    const std::size_t first = static_cast<std::size_t>(draws() % runs.size());
    for (std::size_t k = 0; k < runs.size(); ++k) {
        const auto [at, end] = runs[(first + k) % runs.size()];
        Bytes mixed = p.old;
        std::copy(p.now.begin() + static_cast<std::ptrdiff_t>(at), p.now.begin() + static_cast<std::ptrdiff_t>(end),
                  mixed.begin() + static_cast<std::ptrdiff_t>(at));
        if (!testsupport::CheckCatalogue(mixed).empty()) continue;
        copy = std::move(mixed);
        return true;
    }
    return false;
}

void Explorer::OutsideStep() {
    std::vector<std::string> free;
    for (const auto& [p, img] : mModel)
        if (Holder(p).empty() && !img.adl && !img.card) free.push_back(p);
    if (Has(kRenumber) && Chance(10)) {
        RenumberStep();
        return;
    }
    if (Has(kRenumber) && Chance(unfinished0() ? 30 : 8)) {
        MoveStep();
        return;
    }
    if (Has(kHardLinks) && Chance(25)) {
        LinkStep();
        return;
    }
    unsigned what = Pick(100);
    // While a save is unfinished, the steps that meet it come first.
    const bool unfinished = std::any_of(free.begin(), free.end(), [&](const std::string& p) { return !mModel[p].pending.empty(); });
    // (a backup of it saved over it, or a receive of a disc of its own history)
    bool toPending = false;
    // (now and then, drawn from a stream of its own, a backup copied over it
    // in place)
    bool backupOverPending = false;
    if (unfinished && Has(kReplacePending) && mBackups() % 4 == 0) {
        what = 0;
        backupOverPending = true;
    } else if (unfinished && Has(kReplacePending) && Chance(mCommittedKill ? 90 : 60)) {
        what = Chance(60) ? 40 : 75;
        toPending = true;
    }
    else if (unfinished && Has(kForeignJournal) && Chance(50)) what = 48;
    if (what < 25 && !free.empty()) {
        // A backup put back over the image (cp onto it: the same file).
        std::string path = free[Pick(static_cast<unsigned>(free.size()))];
        if (backupOverPending)
            for (const auto& p : free)
                if (!mModel[p].pending.empty()) path = p;
        Image& img = mModel[path];
        if (img.history.empty() && img.pending.empty()) return;
        Bytes backup = img.history.empty() ? img.pending.front().old : img.history[Pick(static_cast<unsigned>(img.history.size()))];
        // Over an unfinished save, or a journal a killed program left: the
        // journal must not bring a save back over the backup.
        if (!Has(kReplacePending) && (!img.pending.empty() || fs::exists(JournalOf(path)))) return;
        // Drawn from a stream of their own: now and then the backup is one
        // taken just before a pending save (the disc it was made from), and
        // now and then it is put back with the older time it had (cp -p).
        if (!img.pending.empty() && mBackups() % 2 == 0) backup = img.pending[mBackups() % img.pending.size()].old;
        const bool ownTime = mBackups() % 3 == 0;
        Step("a backup is copied over " + fs::path(path).filename().string() + (ownTime ? " with its own older time" : ""));
        // (the file's own bytes, its length too, where it held that disc)
        WriteAllTo(path, SameDisc(img.exact, backup) ? img.exact : backup);
        if (ownTime) {
            const struct timespec made[2] = {{1000000000, 0}, {1000000000, 0}};
            ::utimensat(AT_FDCWD, path.c_str(), made, 0);
        }
        // Written in place by another program, the file's time moves on as
        // the save's own writes would: a pending save whose old bytes the
        // backup holds cannot be told from one killed before its first write,
        // and is finished over it (where its journal was committed, it must
        // be). Put back with a time from before the save, it is another
        // writer's file, and no pending save is finished over it.
        std::vector<Pending> keep;
        for (const auto& p : img.pending)
            if (SameDisc(p.old, backup) && !ownTime) keep.push_back(p);
        SetSaved(img, backup);
        img.pending = keep;
        if (durable::gStore.size()) durable::Settle();
        return;
    }
    if (what < 40 && !free.empty()) {
        // Another image in its place (removed, then copied there).
        const std::string path = free[Pick(static_cast<unsigned>(free.size()))];
        Image& img = mModel[path];
        const Bytes other = mForeign[Pick(static_cast<unsigned>(mForeign.size()))];
        Step("another image is put in the place of " + fs::path(path).filename().string());
        fs::remove(path);
        WriteAllTo(path, other);
        // A journal still fits a file that holds the very disc it was written for.
        std::vector<Pending> keep;
        for (auto p : img.pending)
            if (SameDisc(p.old, other)) {
                p.must = false;
                keep.push_back(p);
            }
        SetSaved(img, other);
        img.pending = keep;
        if (durable::gStore.size()) durable::Settle();
        return;
    }
    if (what < 48 && Has(kReplacePending)) {
        // A backup of an image whose save was killed, put back with Save As
        // (a file whose first save was killed has no disc to back up).
        for (const auto& path : free) {
            Image& img = mModel[path];
            if (img.pending.empty() || img.saved.empty()) continue;
            const std::string backup = (mImages / ("backup" + std::to_string(++mNewFiles) + ".dat")).string();
            // A copy of the file as it was, byte for byte (its length too).
            Bytes copy = SameDisc(img.exact, img.saved) ? img.exact : img.saved;
            // Or a copy taken while a save was tearing it: the sectors of
            // one run the pending save changes hold its new bytes, the rest
            // old. Its journal then seems to have reached the replacement,
            // and must still never be applied to it.
            // (now and then, drawn from a stream of its own)
            const bool partly = mPieces() % 2 != 0 && PartlySaved(img, copy, mPieces);
            WriteAllTo(backup, copy);
            durable::SettleOne(mImages, fs::path(backup).filename().string());
            mModel[backup].saved = copy;
            // Now and then (drawn from a stream of its own) the torn file is
            // first replaced whole by another writer: its journal is then its
            // own alone, and the copy must not take its save.
            if (partly && CommittedForItsFile(path) && mTornCopies() % 2 == 0) {
                ReplaceTornThenOpenCopy(path, backup);
                if (!mFailure.empty()) return;
            }
            const int id = static_cast<int>(Pick(2));
            Step("user " + std::to_string(id) + " opens a backup of " + fs::path(path).filename().string() +
                 (partly ? " holding some of its pending save's new sectors" : "") + " and saves it as that");
            const Reply o = Command(id, "open", backup);
            if (o.how != Reply::kDone || !o.ok) return;
            mUsers[id].holds = backup;
            // Killed on the way too: before its rename, between the rename and
            // the folder's sync (where the replaced file's journal is retired),
            // or as it marks that journal.
            Arm arm;
            // The replaced file's journal cannot be read to be marked: it
            // must go all the same (met on purpose).
            if (Chance(25)) arm = {'F', 'r', "journal", 1};
            else if (Chance(70)) {
                const unsigned f = Pick(8);
                if (f == 0) arm = {'k', 'w', "rename", 1};
                else if (f <= 3) arm = {'k', 'w', "folder", 1};
                else if (f == 4) arm = {'k', 'w', "journal", 1};
                else if (f == 5) arm = {'k', 'w', "temp", static_cast<int>(1 + Pick(3))};
                else if (f == 6) arm = {'f', 'w', "folder", 1};
                // The replaced file's journal cannot be read to be marked:
                // it must go all the same.
                else arm = {'F', 'r', "journal", 1};
            }
            if (arm.action) mSteps.back() += " [" + arm.Text() + "]";
            const ino_t inode = InodeOf(path);
            const Reply r = Command(id, "saveas", path, arm);
            AfterSave(id, path, r, r.how == Reply::kDied ? ReadAll(mDir / ("dump-" + std::to_string(id))) : r.shown, "saveas", inode);
            if (mAlwaysReopen && r.how == Reply::kDied) Reopen(path);
            return;
        }
        return;
    }
    if (what < 55 && Has(kForeignJournal)) {
        // A journal writable by others: not the user's own to apply.
        for (const auto& path : free) {
            Image& img = mModel[path];
            if (img.pending.empty() || !fs::exists(JournalOf(path)) || !SameDisc(Raw(path), img.saved)) continue;
            Step("the journal of " + fs::path(path).filename().string() + " is made writable by others");
            ::chmod(JournalOf(path).c_str(), 0666);
            img.pending.clear();
            return;
        }
        return;
    }
    if (what < 70 && Has(kPowerCut)) {
        PowerCut();
        return;
    }
    if (what < 80) {
        // Receive a disc onto an image (by a user that does not hold it).
        std::string target = mModel.begin()->first;
        auto it = mModel.begin();
        std::advance(it, Pick(static_cast<unsigned>(mModel.size())));
        if (toPending)
            for (auto p = mModel.begin(); p != mModel.end(); ++p)
                if (!p->second.pending.empty() && Holder(p->first).empty()) it = p;
        target = it->first;
        if (it->second.adl || it->second.card) return;
        Image& img = it->second;
        const int id = static_cast<int>(Pick(2));
        if (!Holder(target, -1).empty() && !Has(kReplaceHeld)) return;
        if (mUsers[id].holds == target) return;
        if (!img.pending.empty() && !Has(kReplacePending)) return;
        // A disc of another image, or one of the target's own history (the
        // disc a pending save was made from: its journal would fit it).
        std::vector<Bytes> choices = mForeign;
        for (const auto& h : img.history) choices.push_back(h);
        for (const auto& p : img.pending) choices.push_back(p.old);
        // Met on purpose: mostly the disc the pending save was made from.
        Bytes disc = choices[Chance(50) ? Pick(static_cast<unsigned>(choices.size())) : Pick(static_cast<unsigned>(mForeign.size()))];
        if (toPending && !img.pending.empty() && Chance(70)) disc = img.pending[Pick(static_cast<unsigned>(img.pending.size()))].old;
        const fs::path source = mDir / "received";
        WriteAllTo(source, disc);
        // The received sectors go over a copy of the file: past the disc's
        // end the file keeps its bytes.
        const Bytes expected = Overlay(Raw(target), disc);
        Arm arm;
        // Over a pending save, its journal unreadable to the writer that
        // must retire it (met on purpose).
        if (toPending && Chance(30)) arm = {'F', 'r', "journal", 1};
        else if (Chance(40)) {
            const unsigned f = Pick(6);
            if (f == 0) arm = {'k', 'w', "rename", 1};
            else if (f == 1) arm = {'k', 'w', "folder", 1};
            else if (f == 2) arm = {'k', 'w', "journal", 1};
            else if (f == 3) arm = {'k', 'w', "temp", static_cast<int>(1 + Pick(4))};
            else if (f == 4) arm = {'f', 'w', Pick(2) ? "temp" : "folder", 1};
            // The journal of the file replaced cannot be read to be marked.
            else arm = {'F', 'r', "journal", 1};
        }
        Step("user " + std::to_string(id) + " receives a disc onto " + fs::path(target).filename().string() +
             (arm.action ? " [" + arm.Text() + "]" : ""));
        const ino_t inode = InodeOf(target);
        const Reply r = Command(id, "receive", target + " " + source.string(), arm);
        if (r.how == Reply::kDone && r.ok) {
            if (!SameDisc(Raw(target), expected)) Fail("a receive reported done and " + target + " does not hold it");
            SetSaved(img, expected);
            img.pending.clear();
            img.before.reset();
        } else if (r.how == Reply::kDied) {
            Renamed(target, inode, expected);
            if (mAlwaysReopen) Reopen(target);
        }
        return;
    }
    // A user's program ends while idle (killed).
    const int id = static_cast<int>(Pick(2));
    if (mUsers[id].Alive()) {
        Step("user " + std::to_string(id) + " is killed while idle");
        Stop(mUsers[id]);
    }
}

bool Explorer::CommittedForItsFile(const std::string& path) const {
    const std::uint64_t identity = IdentityOfFile(path);
    if (identity == 0) return false;
    for (const auto& j : Journals()) {
        // The header read here as laid down: its state at byte 8 (1 for a
        // committed save), the identity of its file at byte 72.
        const Bytes h = ReadAll(j);
        if (h.size() < 96) continue;
        auto le = [&](std::size_t at) {
            std::uint64_t v = 0;
            for (int i = 7; i >= 0; --i) v = v << 8 | h[at + static_cast<std::size_t>(i)];
            return v;
        };
        if (le(8) == 1 && le(72) == identity) return true;
    }
    return false;
}

void Explorer::ReplaceTornThenOpenCopy(const std::string& path, const std::string& copy) {
    // Now and then a second writer replaces the name again.
    const int writers = mTornCopies() % 2 == 0 ? 2 : 1;
    for (int w = 0; w < writers; ++w) {
        Image& img = mModel[path];
        const Bytes disc = mForeign[mTornCopies() % mForeign.size()];
        const fs::path source = mDir / "received";
        WriteAllTo(source, disc);
        const Bytes expected = Overlay(Raw(path), disc);
        // Now and then killed after its rename, before the journal of the
        // file it replaced is retired.
        const Arm arm = mTornCopies() % 3 == 0 ? Arm{'k', 'w', "folder", 1} : Arm{};
        Step("a fresh process receives a disc onto " + fs::path(path).filename().string() +
             (w == 0 ? ", a copy of it holding some of its pending save's new sectors (" + fs::path(copy).filename().string() + ") beside it"
                     : " again") +
             (arm.action ? " [" + arm.Text() + "]" : ""));
        const ino_t inode = InodeOf(path);
        const Reply r = Command(2, "receive", path + " " + source.string(), arm);
        if (r.how == Reply::kDone && r.ok) {
            if (!SameDisc(Raw(path), expected)) Fail("a receive reported done and " + path + " does not hold it");
            SetSaved(img, expected);
            img.pending.clear();
            img.before.reset();
        } else if (r.how == Reply::kDied) {
            Renamed(path, inode, expected);
        }
        CheckFiles();
        if (!mFailure.empty()) return;
    }
    // In a process of its own, which has seen no journal.
    Stop(mUsers[2]);
    Step("a fresh process opens " + fs::path(copy).filename().string());
    const Reply o = Open(2, copy);
    if (o.how != Reply::kDone || !o.ok) {
        Fail("a fresh process could not open " + copy + ": " + (o.messages.empty() ? "" : o.messages.front()));
        return;
    }
    CheckOpened(copy, o, "a fresh process");
    Command(2, "close");
}

void Explorer::TornCopyStep() {
    std::vector<std::string> free;
    for (const auto& [p, img] : mModel)
        if (Holder(p).empty() && !img.adl && !img.card && !img.saved.empty()) free.push_back(p);
    if (free.empty()) return;
    std::string path = free[mTornCopies() % free.size()];
    for (const auto& p : free)
        if (!mModel[p].pending.empty()) path = p;
    bool tore = false;
    if (!CommittedForItsFile(path)) {
        // Where no save of it is pending, one is killed once its journal is
        // committed (by the process that only opens for checks, whose kill
        // is not followed by an open).
        if (!mModel[path].pending.empty()) return;
        SaveKilledOnceCommitted(2, path, mTornCopies);
        if (mUsers[2].Alive()) Command(2, "close");
        if (!mFailure.empty()) return;
        tore = true;
    }
    const Image& img = mModel[path];
    Bytes copy = SameDisc(img.exact, img.saved) ? img.exact : img.saved;
    if (!CommittedForItsFile(path) || !PartlySaved(img, copy, mTornCopies)) {
        // No copy to make (no run of the save leaves a sound disc): a save
        // torn here for it is finished at once, as a fresh open after every
        // kill would, rather than left for steps that never meet one.
        if (tore) Reopen(path);
        return;
    }
    const std::string backup = (mImages / ("backup" + std::to_string(++mNewFiles) + ".dat")).string();
    WriteAllTo(backup, copy);
    durable::SettleOne(mImages, fs::path(backup).filename().string());
    mModel[backup].saved = copy;
    ReplaceTornThenOpenCopy(path, backup);
}

// Two users and one file: user 0 copies a disc onto it (Save As) or receives
// one, paused at an injected point; user 1 opens the file (paused between its
// open and its lock, or not at all); then whichever waits goes on, user 0
// first.
void Explorer::RaceStep() {
    std::vector<std::string> targets;
    for (const auto& [p, img] : mModel)
        if (Holder(p).empty() && !img.adl && !img.card && img.pending.empty()) targets.push_back(p);
    if (targets.empty()) return;
    const std::string target = targets[Pick(static_cast<unsigned>(targets.size()))];
    // User 0 holds another image (or the blank start disc) to copy from.
    std::string source;
    for (const auto& [p, img] : mModel)
        if (p != target && !img.adl && !img.card) source = p;
    Step("race on " + fs::path(target).filename().string());
    for (int id = 0; id < 2; ++id)
        if (mUsers[id].Alive()) {
            Command(id, "close");
            mUsers[id].holds.clear();
        }
    if (!source.empty()) {
        const Reply o = Command(0, "open", source);
        if (o.ok) {
            mUsers[0].holds = source;
            CheckOpened(source, o, "user 0");
        }
    }
    const bool receive = Chance(30);
    const Arm a0{'p', 'w', Pick(3) == 0 ? "rename" : "temp", static_cast<int>(1 + Pick(3))};
    // Paused between its open and its lock, the opener races the rename;
    // not paused, it holds the file before the copy replaces it.
    const bool pauseOpener = Has(kOpenerRace) && (!Has(kReplaceHeld) || Chance(60));
    const fs::path incoming = mDir / "received";
    const Bytes incomingDisc = Overlay(Raw(target), mForeign[0]);
    Bytes copyDisc;
    Reply r0;
    if (receive) {
        WriteAllTo(incoming, mForeign[0]);
        Step("  user 0 receives onto it [" + a0.Text() + "]");
        r0 = Command(0, "receive", target + " " + incoming.string(), a0);
    } else {
        Step("  user 0 saves as it [" + a0.Text() + "]");
        r0 = Command(0, "saveas", target, a0);
        copyDisc = ReadAll(mDir / "dump-0");
    }
    const Arm a1 = pauseOpener ? Arm{'p', 'w', "image", 1} : Arm{};
    Step(std::string("  user 1 opens it") + (pauseOpener ? " [" + a1.Text() + "]" : ""));
    Reply r1 = Command(1, "open", target, a1);
    auto finish0 = [&] {
        if (r0.how == Reply::kPaused) {
            Step("  user 0 goes on");
            r0 = Collect(mUsers[0].Alive() ? (WriteText(mUsers[0].in, "resume\n"), mUsers[0]) : mUsers[0]);
        }
        Image& img = mModel[target];
        if (r0.how == Reply::kDone && r0.ok) {
            SetSaved(img, receive ? incomingDisc : copyDisc);
            img.pending.clear();
            if (!receive) mUsers[0].holds = target;
        }
    };
    auto finish1 = [&] {
        if (r1.how == Reply::kPaused) {
            Step("  user 1 goes on");
            WriteText(mUsers[1].in, "resume\n");
            r1 = Collect(mUsers[1]);
            if (r1.how == Reply::kDone) r1.shown = ReadAll(mDir / "dump-1");
        } else if (r1.how == Reply::kDone && r1.ok && r1.shown.empty()) {
            r1.shown = ReadAll(mDir / "dump-1");
        }
        if (r1.how == Reply::kDone && r1.ok) {
            mUsers[1].holds = target;
            CheckOpened(target, r1, "user 1");
        }
    };
    // Each reply is taken in the order its command ended: user 0's first
    // when it ended before user 1 began, or when both wait at a pause (user 0
    // goes on first); user 1's open first when it ended while user 0 waited.
    if (r0.how != Reply::kPaused || r1.how == Reply::kPaused) {
        finish0();
        finish1();
    } else {
        finish1();
        finish0();
    }
    if (r1.how == Reply::kDone && r1.ok && r1.shown.size()) {
        // The opener edits and saves: its save must be what the file holds.
        const std::uint64_t s = mRng();
        Step("  user 1 edits (" + std::to_string(s) + ") and saves");
        Command(1, "edit", std::to_string(s));
        const Reply save = Command(1, "save");
        if (save.how == Reply::kDone) AfterSave(1, target, save, save.shown);
    }
    CheckFiles();
}

// Every file of the folder renumbered, as a copy (cp -a) or a remount does:
// the copy takes the folder's place. A journal found by its file's number
// may be lost with it, so no save has to be finished after it.
void Explorer::RenumberStep() {
    Step("the images' folder is copied (cp -a) in place of itself");
    for (int id = 0; id < 2; ++id)
        if (mUsers[id].Alive() && !mUsers[id].holds.empty()) {
            Command(id, "close");
            mUsers[id].holds.clear();
        }
    const fs::path copy = mDir / "images.copy", old = mDir / "images.old";
    const std::string command = "cp -a '" + mImages.string() + "' '" + copy.string() + "'";
    if (std::system(command.c_str()) != 0) {
        Fail("cp -a of the images' folder failed");
        return;
    }
    fs::rename(mImages, old);
    fs::rename(copy, mImages);
    fs::remove_all(old);
    for (auto& [p, img] : mModel) {
        for (auto& pe : img.pending) pe.must = false;
        img.checked.clear();
    }
    if (durable::gStore.size()) durable::Settle();
}

// An image renamed (mv), mostly one whose save is unfinished, and mostly a
// backup of it copied under its old name: the renamed file keeps its save,
// which the next open must finish where its journal was committed, and the
// backup under the old name is another file, to which no journal of the
// renamed one is applied.
bool Explorer::SaveKilledOnceCommitted(int id, const std::string& path, std::mt19937_64& draws) {
    const std::string who = "user " + std::to_string(id);
    Step(who + " opens " + fs::path(path).filename().string() + ", edits it and saves [k w image 1]");
    const Reply o = Open(id, path);
    if (o.how != Reply::kDone || !o.ok) return false;
    mUsers[id].holds = path;
    CheckOpened(path, o, who);
    Command(id, "edit", std::to_string(draws()));
    const ino_t inode = InodeOf(path);
    const Reply r = Command(id, "save", {}, Arm{'k', 'w', "image", 1});
    if (r.how == Reply::kDied) AfterSave(id, path, r, ReadAll(mDir / ("dump-" + std::to_string(id))), "save", inode);
    else if (r.how == Reply::kDone) AfterSave(id, path, r, r.shown, "save", inode);
    if (!mFailure.empty() || !Holder(path).empty()) return false;
    CheckFiles();
    return mFailure.empty();
}

void Explorer::MoveStep() {
    std::vector<std::string> free;
    for (const auto& [p, img] : mModel)
        if (Holder(p).empty() && !img.adl && !img.card && !img.saved.empty()) free.push_back(p);
    if (free.empty()) return;
    std::string path = free[Pick(static_cast<unsigned>(free.size()))];
    for (const auto& p : free)
        if (!mModel[p].pending.empty() && Chance(70)) path = p;
    // Now and then (drawn from a stream of its own) a save of an image with
    // none pending is first killed once its journal is committed: the move
    // then takes a torn image whose save must be finished.
    if (mModel[path].pending.empty() && mMoves() % 3 == 0) {
        const int id = static_cast<int>(mMoves() % 2);
        if (!SaveKilledOnceCommitted(id, path, mMoves)) return;
    }
    const std::string moved = (mImages / ("moved" + std::to_string(++mNewFiles) + ".dat")).string();
    const Image img = mModel[path];
    std::vector<Bytes> discs = img.history;
    discs.push_back(img.saved);
    Bytes backup = discs[Pick(static_cast<unsigned>(discs.size()))];
    // Mostly the disc the unfinished save was made from: its journal fits it.
    if (!img.pending.empty() && Chance(70)) backup = img.pending[Pick(static_cast<unsigned>(img.pending.size()))].old;
    const bool putBack = !backup.empty() && Chance(70);
    Step(fs::path(path).filename().string() + " is renamed " + fs::path(moved).filename().string() +
         (putBack ? ", and a backup of it is copied under its old name" : ""));
    fs::rename(path, moved);
    mModel[moved] = img;
    mModel[moved].checked.clear();
    mModel[moved].unsureName = false;
    // Where the file system keeps no birth times a renamed file cannot be
    // told from one that took a number: its journal may go unfound.
    struct statx sx {};
    if (::statx(AT_FDCWD, moved.c_str(), 0, STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_BTIME))
        for (auto& pe : mModel[moved].pending) pe.must = false;
    mModel.erase(path);
    // A hard link's second name stays with the file.
    if (putBack) {
        WriteAllTo(path, backup);
        mModel[path].saved = backup;
        mModel[path].exact = backup;
    }
    if (durable::gStore.size()) durable::Settle();
    // Now and then the backup under the old name is opened first: the
    // journal beside that name was written for the moved file, and is
    // neither applied to the backup nor taken from the moved file.
    if (putBack && !img.pending.empty() && mMoves() % 2 == 0) Reopen(path);
}

// The journal kept by the number of a file whose names are all gone, put
// under the number of the file at `path`, as if that file had taken the
// number (on ext4 a new file often does).
void TakeNumber(const fs::path& journals, dev_t dev, ino_t was, const std::string& path) {
    struct stat now {};
    if (::stat(path.c_str(), &now) != 0 || now.st_ino == was) return;
    const fs::path from = journals / ("inode-" + std::to_string(dev) + "-" + std::to_string(was) + ".journal");
    const fs::path to = journals / ("inode-" + std::to_string(now.st_dev) + "-" + std::to_string(now.st_ino) + ".journal");
    if (fs::exists(from)) fs::rename(from, to);
}

// a.dat with a second name: the name is made, or goes; or every name goes
// and a backup of the disc is put back under the first with Save As (a
// journal kept by the file's number must not be applied to the new file, even
// one that takes the number).
void Explorer::LinkStep() {
    const std::string path = (mImages / "a.dat").string();
    const fs::path link = mImages / "a-link.dat";
    if (!mModel.count(path) || !Holder(path).empty() || mModel[path].adl) return;
    struct stat a {}, l {};
    const bool linked = ::stat(path.c_str(), &a) == 0 && ::stat(link.c_str(), &l) == 0 && a.st_ino == l.st_ino && a.st_dev == l.st_dev;
    if (!linked) {
        std::error_code ec;
        fs::remove(link, ec);
        Step("a.dat is given a second name");
        if (::link(path.c_str(), link.c_str()) != 0) Fail("cannot link a.dat");
        if (durable::gStore.size()) durable::Settle();
        return;
    }
    if (mModel[path].pending.empty() && Chance(40)) {
        // A save of it killed once its journal is committed: with two names
        // the file keeps its journal by its number.
        if (!SaveKilledOnceCommitted(static_cast<int>(Pick(2)), path, mRng)) return;
    }
    // (less often while a save of it is unfinished: its journal, kept by the
    // file's number, then meets a new file that may take the number)
    if (Chance(mModel[path].pending.empty() ? 50 : 20)) {
        Step("the second name of a.dat goes");
        fs::remove(link);
        if (durable::gStore.size()) durable::Settle();
        return;
    }
    const Image img = mModel[path];
    std::vector<Bytes> discs = img.history;
    discs.push_back(img.saved);
    for (const auto& p : img.pending) discs.push_back(p.old);
    Bytes backup = discs[Pick(static_cast<unsigned>(discs.size()))];
    // Mostly the disc a pending save was made from: its journal would fit it.
    if (!img.pending.empty() && Chance(70)) backup = img.pending[Pick(static_cast<unsigned>(img.pending.size()))].old;
    if (backup.empty()) return;
    if (Chance(50)) {
        // By hand (cp), as a new file that takes the gone file's number where
        // the file system gives it again: a journal kept by that number must
        // not be applied to it.
        Step("every name of a.dat goes, and a backup of it is copied under the name");
        fs::remove(link);
        fs::remove(path);
        mModel.erase(path);
        std::vector<fs::path> tries;
        fs::path taken;
        for (int k = 0; k < 24 && taken.empty(); ++k) {
            const fs::path t = mImages / (".take" + std::to_string(k));
            WriteAllTo(t, backup);
            tries.push_back(t);
            if (InodeOf(t.string()) == a.st_ino) taken = t;
        }
        if (taken.empty()) taken = tries.back();
        fs::rename(taken, path);
        for (const auto& t : tries)
            if (t != taken) fs::remove(t);
        if (InodeOf(path) == a.st_ino) mSteps.back() += " {it took the number}";
        mModel[path].saved = backup;
        mModel[path].exact = backup;
        if (durable::gStore.size()) durable::Settle();
        return;
    }
    Step("every name of a.dat goes, and a backup of it is put back with Save As");
    fs::remove(link);
    fs::remove(path);
    mModel.erase(path);
    if (durable::gStore.size()) durable::Settle();
    const std::string from = (mImages / ("backup" + std::to_string(++mNewFiles) + ".dat")).string();
    WriteAllTo(from, backup);
    durable::SettleOne(mImages, fs::path(from).filename().string());
    mModel[from].saved = backup;
    const int id = static_cast<int>(Pick(2));
    const Reply o = Command(id, "open", from);
    if (o.how != Reply::kDone || !o.ok) return;
    mUsers[id].holds = from;
    mModel[path].unsureName = true;
    const Reply r = Command(id, "saveas", path);
    if (r.how == Reply::kDone && r.ok) {
        AfterSave(id, path, r, r.shown, "saveas", 0);
        TakeNumber(mDir / "state" / "Sectrove" / "journals", a.st_dev, a.st_ino, path);
    } else if (!fs::exists(path)) {
        mModel.erase(path);
    } else {
        AfterSave(id, path, r, r.how == Reply::kDied ? ReadAll(mDir / ("dump-" + std::to_string(id))) : r.shown, "saveas", 0);
    }
}

void Explorer::SaveAsWithoutPending(int id, const std::string& path, const Reply& opened, const std::vector<fs::path>& journals) {
    const std::string who = "user " + std::to_string(id);
    const std::string target = NewPath(false);
    const bool yes = Chance(50);
    Step(who + " saves as " + fs::path(target).filename().string() + ", answering " + (yes ? "Yes" : "No"));
    Command(id, "answer", yes ? "yes" : "no");
    const Reply r = Command(id, "saveas", target);
    if (r.how != Reply::kDone) return;
    // The question names the image whose save the copy leaves out (or, where
    // its journal is not the usual one beside it, as one kept by the file's
    // number is, that journal, so the user can find it), and the copy.
    const std::string start = "Unfinished Save Not Completed : ";
    const auto names = [&](const std::string& q) {
        if (!q.starts_with(start)) return false;
        const std::string named = q.substr(start.size(), q.find('|') - start.size());
        return named == path || (named != JournalOf(path).string() &&
                                 std::any_of(journals.begin(), journals.end(), [&](const fs::path& j) { return j.string() == named; }));
    };
    const bool asked = std::any_of(r.questions.begin(), r.questions.end(), [&](const std::string& q) {
        return names(q) && q.find("Save The Disc Without It As : " + target + " ?") != std::string::npos;
    });
    if (!asked) Fail(who + "'s Save As of " + path + ", whose journal could not be read, did not ask first");
    // Either way the image and its journal stay as they were.
    for (const auto& j : journals)
        if (!fs::exists(j)) Fail(who + "'s Save As of " + path + " took its unreadable journal " + j.string() + " away");
    if (!yes) {
        if (r.ok) Fail(who + "'s Save As answered No was reported done");
        if (fs::exists(target)) Fail(who + "'s Save As answered No wrote " + target);
        return;
    }
    if (!r.ok) {
        // (a fault of the folder's own, say): nothing may be left under the name
        if (fs::exists(target)) Fail(who + "'s failed save as left " + target + " behind");
        return;
    }
    // The copy is the disc as shown: the image as it is, without the save
    // (which may leave its catalogue torn, so it is not checked).
    if (!SameDisc(r.shown, opened.shown)) Fail(who + " was about to save other than the disc shown" + Difference(r.shown, opened.shown));
    if (!SameDisc(ReadAll(target), opened.shown)) Fail(who + "'s Save As of the disc shown was reported done, and " + target + " does not hold it");
    // The torn copy has served: it goes (its catalogue is no disc's to check).
    Command(id, "close");
    mUsers[id].holds.clear();
    fs::remove(target);
}

void Explorer::Reopen(const std::string& path) {
    if (!mFailure.empty() || !mModel.count(path) || !Holder(path).empty() || !fs::exists(path)) return;
    Step("a fresh process opens " + fs::path(path).filename().string() + " at once");
    const Reply r = Open(2, path);
    if (r.how != Reply::kDone || !r.ok) {
        Fail("a fresh process could not open " + path + " after a kill: " + (r.messages.empty() ? "" : r.messages.front()));
        return;
    }
    CheckOpened(path, r, "a fresh process");
    Command(2, "close");
}

// Every user gone (as at the end of a session), a fresh process opens every
// image: each is its last saved disc or the disc of an unfinished save.
void Explorer::FinalCheck() {
    for (int id = 0; id < 2; ++id)
        if (mUsers[id].Alive()) Command(id, "close");
    for (auto& [path, img] : mModel) {
        if (!mFailure.empty()) return;
        Step("a fresh process opens " + fs::path(path).filename().string());
        const Reply r = Open(2, path);
        if (r.how != Reply::kDone || !r.ok) {
            Fail("a fresh process could not open " + path + ": " + (r.messages.empty() ? "" : r.messages.front()));
            continue;
        }
        CheckOpened(path, r, "a fresh process");
        Command(2, "close");
    }
}

std::string Explorer::Run() {
    mImages = mDir / "images";
    fs::create_directories(mImages);
    fs::create_directories(mDir / "state" / "Sectrove" / "journals");
    const bool powerCuts = Has(kPowerCut);
    if (powerCuts) {
        fs::create_directories(mDir / "durable");
        durable::gStore = (mDir / "durable").string();
        durable::gWatched = {mImages.string(), (mDir / "state" / "Sectrove" / "journals").string()};
    }
    // Images of a few sizes, some of a length that is no whole number of
    // sectors or kilobytes, each with a few files and a directory.
    mAlwaysReopen = Has(kAlwaysReopen);
    const std::uint32_t sizes[] = {641, 1001, 2600, 4224};
    for (const char* name : {"a.dat", "b.dat"}) {
        // Large: 2 or 4 MiB, with files that a compaction moves far.
        const bool large = Has(kLarge) && Chance(25);
        const std::uint32_t total = large ? (Pick(2) ? 8192 : 16384) : Has(kOddLong) && Chance(30) ? 2562 : sizes[Pick(4)];
        ImageBuilder img(total);
        img.AddDirectory("$", "GAMES");
        for (int i = 0; i < 1 + static_cast<int>(Pick(4)); ++i)
            img.AddFile(i % 2 ? "$" : "$.GAMES", {.name = "F" + std::to_string(i),
                                                  .bytes = disctest::Pattern(Pick(large ? 400000 : 20000), static_cast<unsigned>(mRng()))});
        Bytes bytes = img.Bytes();
        // Only in the odd-length family: longer or shorter than its disc by
        // a length that is no whole number of sectors (as a .dat of 655,693 bytes with a disc of 2,562 sectors
        // is); only free space is cut off.
        if (Has(kOddLong) && Chance(70)) {
            std::size_t odd = 1 + Pick(2000);
            if (odd % 256 == 0) ++odd;
            const std::size_t disc = static_cast<std::size_t>(total) * 256;
            if (total == 2562 && Chance(50)) bytes.resize(655693, 0);
            else bytes.resize(Chance(50) ? disc + odd : disc - odd, 0);
        }
        const std::string path = (mImages / name).string();
        WriteAllTo(path, bytes);
        mModel[path].saved = bytes;
        mModel[path].exact = bytes;
        if (Has(kHardLinks) && std::string(name) == "a.dat" && Chance(60)) ::link(path.c_str(), (mImages / "a-link.dat").c_str());
    }
    if (Has(kCard) && Chance(70)) {
        // A card whose partition 0 holds a disc: each byte of it the low
        // byte of a 16-bit word of the card.
        ImageBuilder img(sizes[Pick(3)]);
        img.AddDirectory("$", "CARD");
        img.AddFile("$.CARD", {.name = "C0", .bytes = disctest::Pattern(Pick(20000), static_cast<unsigned>(mRng()))});
        const Bytes disc = img.Bytes();
        Bytes card(disc.size() * 2, 0);
        for (std::size_t i = 0; i < disc.size(); ++i) card[2 * i] = disc[i];
        const std::string path = (mImages / "card.img").string();
        WriteAllTo(path, card);
        mModel[path].saved = disc;
        mModel[path].card = true;
    }
    for (unsigned k = 0; k < 2; ++k) {
        ImageBuilder other(sizes[Pick(4)]);
        other.AddFile("$", {.name = "OTHER", .bytes = disctest::Pattern(5000 + Pick(9000), static_cast<unsigned>(mRng()))});
        other.SetTitle("$", "Another");
        mForeign.push_back(other.Bytes());
    }
    if (powerCuts) durable::Settle();
    for (auto& u : mUsers)
        if (u.Alive()) Begin(u);
    const int steps = 6 + static_cast<int>(Pick(14));
    for (int s = 0; s < steps && mFailure.empty(); ++s) {
        const unsigned what = Pick(100);
        const bool afterFailedSave = mFailedSave;
        mFailedSave = false;
        const bool afterCommittedKill = mCommittedKill;
        mCommittedKill = false;
        if (what < 8 && (Has(kOpenerRace) || Has(kReplaceHeld))) RaceStep();
        else if (afterFailedSave && Has(kPowerCut) && Chance(50)) PowerCut();
        // A save killed with its journal committed: the file replaced now, or not.
        else if (afterCommittedKill && Has(kReplacePending) && Chance(80)) {
            mCommittedKill = true;  // for OutsideStep to meet it
            OutsideStep();
            mCommittedKill = false;
        } else if (afterCommittedKill && (Has(kUnreadableJournal) || Has(kWriteFaultAtOpen)) && Chance(80)) {
            // The killed user opens it again, its journal unreadable or its writes failing.
            mCommittedKill = true;
            UserStep(mUsers[0].Alive() ? 1 : 0);
            mCommittedKill = false;
        }
        else if (what < 20 || (what < 50 && (Has(kReplacePending) || Has(kForeignJournal)) && AnyUnfinished())) OutsideStep();
        else UserStep(Chance(75) ? 0 : 1);
        if (mFailure.empty()) CheckFiles();
        // Now and then (drawn from a stream of its own) a torn image is
        // replaced whole while a copy of it lies beside it: every kill
        // followed by an open, say, leaves few torn images for the steps
        // above to meet.
        if (mFailure.empty() && Has(kReplacePending) && mTornCopies() % 40 == 0) {
            TornCopyStep();
            if (mFailure.empty()) CheckFiles();
        }
    }
    if (mFailure.empty()) FinalCheck();
    return mFailure;
}

// --- the runs ----------------------------------------------------------------------------

std::uint64_t EnvNumber(const char* name, std::uint64_t otherwise) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtoull(v, nullptr, 0) : otherwise;
}

unsigned FamiliesFrom(const char* text, unsigned otherwise) {
    if (!text || !*text) return otherwise;
    const std::string s = text;
    if (s == "all") return kAllFamilies;
    if (s == "short") return kAllFamilies & ~kKnownFaulty;
    if (s == "mixed") return kMixed | (kAllFamilies & ~kKnownFaulty);
    return static_cast<unsigned>(std::strtoul(text, nullptr, 0));
}

// With kMixed, each seed plays two families of `families` chosen from its
// seed alone: every family meets the others, yet each is met often enough to
// reach its rarer states in a short run.
unsigned FamiliesOf(std::uint64_t seed, unsigned families) {
    if (!(families & kMixed)) return families;
    std::vector<unsigned> bits;
    for (unsigned bit = 1; bit <= kAllFamilies; bit <<= 1)
        if (families & bit) bits.push_back(bit);
    std::mt19937_64 rng(seed * 7919 + 17);
    return bits[rng() % bits.size()] | bits[rng() % bits.size()];
}

// Plays seeds first..first+count-1; the failures, each with its seed and steps.
std::vector<std::string> Explore(std::uint64_t first, std::uint64_t count, unsigned families) {
    ::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> failures;
    User users[3];
    for (std::uint64_t seed = first; seed < first + count; ++seed) {
        Explorer e(seed, FamiliesOf(seed, families), users);
        const std::string failure = e.Run();
        if (std::getenv("SECTROVE_EXPLORE_VERBOSE")) {
            std::printf("seed %llu: %s\n", static_cast<unsigned long long>(seed), failure.empty() ? "held" : failure.c_str());
            for (const auto& step : e.Steps()) std::printf("    %s\n", step.c_str());
        }
        if (failure.empty()) continue;
        // SECTROVE_EXPLORE_STOP: the first failing seed is enough (as when
        // looking for the first seed that catches a fault put back by hand).
        const bool stop = std::getenv("SECTROVE_EXPLORE_STOP") != nullptr;
        std::string text = "seed " + std::to_string(seed) + " (families " + std::to_string(families) + "): " + failure + "\n";
        for (const auto& step : e.Steps()) text += "    " + step + "\n";
        failures.push_back(text);
        if (stop) break;
    }
    for (auto& u : users)
        if (u.Alive()) {
            WriteText(u.in, "quit\n");
            int status = 0;
            ::waitpid(u.pid, &status, 0);
            ::close(u.in);
            ::close(u.out);
        }
    return failures;
}

TEST(SaveExplorer, ShortRun) {
    const auto failures = Explore(1, 80, kMixed | (kAllFamilies & ~kKnownFaulty));
    EXPECT_THAT(failures, ::testing::IsEmpty());
}

// Each family that finds a fault of today's code, on its own, over the short
// run's seeds.
TEST(SaveExplorer, DISABLED_KnownFaults) {
    for (unsigned bit = 1; bit <= kAllFamilies; bit <<= 1) {
        if (!(kKnownFaulty & bit)) continue;
        const auto failures = Explore(1, 400, (kAllFamilies & ~kKnownFaulty) | bit);
        EXPECT_THAT(failures, ::testing::IsEmpty()) << "family " << bit;
    }
}

TEST(SaveExplorer, DISABLED_LongRun) {
    const std::uint64_t first = EnvNumber("SECTROVE_EXPLORE_SEED", 1);
    const std::uint64_t count = EnvNumber("SECTROVE_EXPLORE_COUNT", 1000);
    const unsigned families = FamiliesFrom(std::getenv("SECTROVE_EXPLORE_FAMILIES"), kAllFamilies);
    const auto failures = Explore(first, count, families);
    for (const auto& f : failures) std::printf("%s", f.c_str());
    EXPECT_THAT(failures, ::testing::IsEmpty());
}

}  // namespace
