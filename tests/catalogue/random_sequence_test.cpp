// Long seeded sequences of catalogue edits on a small hard-disc image, checked
// after every step against a simple model of the expected catalogue and against
// the independent catalogue checker. The disc is kept fragmented, so deletes
// reach 80 runs and compact the disc in the middle of recursive deletes.
#include <gmock/gmock.h>

#include <map>
#include <memory>
#include <random>

#include "catalogue/catalogue_editors.h"
#include "catalogue/compaction.h"
#include "catalogue/edit_rules.h"
#include "catalogue_fixture.h"

namespace {

using namespace cattest;
using ::testing::IsEmpty;

// Folds ASCII letters only, so 'a' (97) becomes 'A' (65) while digits and punctuation stay as they
// are. Both the keys of Node::kids and lookups in it go through this, which makes the model's
// names match without regard to case.
std::string Upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    return s;
}

// Trims blanks at both ends and keeps those inside: "  ZZ  " has its first non-blank at 2 and its
// last at 3, so two characters from 2 are kept. A string of blanks only returns early, before the
// length is worked out.
std::string Strip(const std::string& s) {
    const auto a = s.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// The expected catalogue.
struct Node {
    // Spelled as it was given; the folded form lives only in the parent's key, so a rename must
    // change both.
    std::string name;
    bool isDir = false;
    // These defaults are what the listing must show for a new entry: "WR" for a file, "DWR" for a
    // directory.
    bool r = true, w = true, l = false;
    std::uint32_t load = 0, exec = 0;
    std::vector<std::uint8_t> data;
    std::string title;
    std::map<std::string, std::unique_ptr<Node>> kids;  // by upper-cased name: the disc's order

    // The pointer is borrowed from the map and dies when the entry is erased. Null means that no
    // entry has this name in any case.
    Node* Find(const std::string& n) {
        auto it = kids.find(Upper(n));
        return it == kids.end() ? nullptr : it->second.get();
    }
};

class RandomSequence : public CatalogueTest {
protected:
    std::mt19937 rng;
    // Stands for "$". Its isDir stays false, which does no harm because Directories() adds the
    // node it is given without testing it.
    Node root;
    // Grows over the whole run and is never cleared. Check() compares it with host.messages after
    // each step, so a missing, extra or misplaced message shows up at the step that caused it.
    std::vector<std::string> expectedMessages;
    std::string lastOp;

    // Gives 0 to n - 1, so n must be at least 1. Each call draws from the shared generator:
    // adding, dropping or moving one changes the rest of the sequence for that seed.
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
    bool Chance(int percent) { return Pick(100) < percent; }

    std::string RandomName() {
        // Few letters and at most four of them, in both cases, so that names often collide,
        // including pairs that differ only in case.
        static const std::string letters = "ABCDEFGHabcdefgh0123";
        std::string n;
        const int len = 1 + Pick(4);
        for (int i = 0; i < len; ++i) n += letters[static_cast<std::size_t>(Pick(static_cast<int>(letters.size())))];
        return n;
    }

    // Every directory of the model with its path.
    // Names may hold ".", so a directory is named by the list of names from "$".
    using Path = std::vector<std::string>;
    // Lists a directory before the ones inside it, starting with the node passed in. The pointers
    // hold until the model next loses a directory.
    void Directories(Node& n, const Path& path, std::vector<std::pair<Path, Node*>>& out) {
        out.emplace_back(path, &n);
        for (auto& [k, kid] : n.kids) {
            if (!kid->isDir) continue;
            Path p = path;
            p.push_back(kid->name);
            Directories(*kid, p, out);
        }
    }
    std::pair<Path, Node*> RandomDirectory() {
        std::vector<std::pair<Path, Node*>> dirs;
        Directories(root, {}, dirs);
        // The list has at least the root in it, so the Pick is valid even on an empty disc.
        return dirs[static_cast<std::size_t>(Pick(static_cast<int>(dirs.size())))];
    }
    Node* RandomKid(Node& dir, bool wantDir) {
        std::vector<Node*> kids;
        for (auto& [k, kid] : dir.kids) {
            if (kid->isDir == wantDir) kids.push_back(kid.get());
        }
        // Null when the directory has no entry of the wanted kind. Callers then end the step
        // early, and Check() still runs after it.
        return kids.empty() ? nullptr : kids[static_cast<std::size_t>(Pick(static_cast<int>(kids.size())))];
    }
    // A directory's sector found again from "$" by its path, as the windows would.
    static std::int64_t SectorOf(const Path& path) {
        // Sector 2 is "$", so an empty path gives 2. The walk is repeated for each use and not
        // cached, because a compaction may move directories between two steps.
        std::int64_t s = 2;
        for (const auto& name : path) s = Module2::GetSector(s, name);
        return s;
    }

    // A file written the way an import writes one, through the shared rules.
    bool AddFile(const Path& dirPath, Node& dir) {
        using namespace catalogue;
        const std::string name = RandomName();
        const std::int64_t sector = SectorOf(dirPath);
        // About a third of the files are empty; the others have up to 899 bytes, which is four
        // sectors at most.
        const std::vector<std::uint8_t> data = Pattern(static_cast<std::size_t>(Pick(3) == 0 ? 0 : Pick(900)),
                                                       static_cast<unsigned>(rng()));
        const UsedSectors used = UsedSectors::FromCatalogue();
        const std::int64_t run = FirstFit(static_cast<std::int64_t>(data.size()), &used);
        // Refused before anything is written, so disc and model both stay unchanged. No message is
        // expected either, since no editor is called here.
        if (run < 0 || DirectoryFull(sector) || dir.Find(name)) return false;
        const InsertionSlot at = FindInsertionSlot(sector, name);
        // run is an index into the free space map, not a sector. The start is read now because
        // TakeFromRun() below changes that run.
        const std::int64_t start = Module1::FreeSpaceMap[static_cast<std::size_t>(run)];
        Entry e{};
        const auto field = NameField(name);
        std::copy(field.begin(), field.end(), e.begin());
        // The top bits of the first two name bytes are the R and W attributes, matching the
        // model's defaults of readable, writable and not locked.
        e[0] |= 0x80;
        e[1] |= 0x80;
        const std::uint32_t load = static_cast<std::uint32_t>(rng());
        // Load address at 10 and length at 18, both four bytes with the lowest first: a length of
        // 700 (0x2BC) is stored as BC 02 00 00. The execution address at 14 stays zero, as in the
        // new Node.
        for (int i = 0; i < 4; ++i) {
            e[10 + i] = static_cast<std::uint8_t>(load >> (8 * i));
            e[18 + i] = static_cast<std::uint8_t>(data.size() >> (8 * i));
        }
        for (int i = 0; i < 3; ++i) e[22 + i] = static_cast<std::uint8_t>(start >> (8 * i));
        e[25] = SequenceBump(sector);
        InsertEntry(sector, at.slot, e);
        // Filled up with zeros to whole sectors: 700 bytes take three sectors, 768 bytes.
        std::vector<std::uint8_t> sectors(static_cast<std::size_t>(SectorsFor(static_cast<std::int64_t>(data.size())) * 256), 0);
        std::copy(data.begin(), data.end(), sectors.begin());
        Module1::DiscImg->WriteBytes(start * 256, sectors);
        // The run must be shortened before the map is written back, or the disc would still offer
        // the new file's sectors as free. Check() compares MemoryRuns() with Runs() to catch the
        // two drifting apart.
        TakeFromRun(run, SectorsFor(static_cast<std::int64_t>(data.size())));
        MapWriteBack();
        auto node = std::make_unique<Node>();
        node->name = name;
        node->load = load;
        node->data = data;
        dir.kids[Upper(name)] = std::move(node);
        return true;
    }

    // --- the model's view of each editor ---

    bool ModelDeleteFile(Node& dir, const std::string& name, bool isDirectory, bool force) {
        // The result follows the editors: true means refused. A name that is not there counts as
        // not refused and leaves no message.
        Node* n = dir.Find(name);
        if (!n) return false;
        // The lock is tested before the contents, so a locked directory with files in it gives
        // just the lock message. force lifts the lock but not the rule below: a directory that
        // still has entries is refused either way.
        if (!force && n->l) {
            expectedMessages.push_back((isDirectory ? "Cannot Delete Locked Directory : " : "Cannot Delete Locked File : ") + name);
            return true;
        }
        if (isDirectory && !n->kids.empty()) {
            expectedMessages.push_back("Cannot Delete Non Empty Directory : " + name);
            return true;
        }
        dir.kids.erase(Upper(name));
        return false;
    }

    // Empties the directory from its first entry on, then deletes it from its parent. The first
    // refusal ends everything, but what went before stays deleted: with A, a locked B and C and no
    // force, A is gone, B is reported, and C and the directory remain. Without recursive,
    // ModelDeleteFile() refuses a directory that has entries.
    bool ModelDeleteDirectory(Node* parent, Node& dir, const std::string& name, bool force, bool recursive) {
        if (recursive) {
            // Each pass that is not refused erases the first entry, so the loop ends.
            while (!dir.kids.empty()) {
                Node& first = *dir.kids.begin()->second;
                // A copy, because the node that owns the name is destroyed during the call that
                // uses it.
                const std::string n = first.name;
                const bool refused = first.isDir ? ModelDeleteDirectory(&dir, first, n, force, true)
                                                 : ModelDeleteFile(dir, n, false, force);
                if (refused) return true;
            }
        }
        // On success this destroys dir itself, so nothing may touch it afterwards.
        return parent ? ModelDeleteFile(*parent, name, true, force) : false;
    }

    // --- one random step ---

    void Step() {
        auto [path, dir] = RandomDirectory();
        const std::int64_t sector = SectorOf(path);
        // The root is at 2, so anything lower means that a directory of the model was not found on
        // the disc. The ASSERT leaves Step() only; Run() has to look for the failure.
        ASSERT_GT(sector, 1) << lastOp;
        // The bounds below are running totals out of 100: 25 add a file, 8 make a directory, 10
        // rename, 10 set attributes, 5 set addresses, 4 set a title, 23 delete a file, 12 delete a
        // directory and 3 compact.
        const int op = Pick(100);
        lastOp = std::to_string(path.size()) + " deep, op " + std::to_string(op);
        if (op < 25) {
            AddFile(path, *dir);
        } else if (op < 33) {
            // One name in ten is too long and must be cut to ten characters: "aB3LONGNAMEXY"
            // becomes "aB3LONGNAM". The editor gets the whole name, the model the cut one.
            const std::string name = Chance(10) ? RandomName() + "LONGNAMEXY" : RandomName();
            const std::string n = name.substr(0, 10);
            // A directory takes five sectors in one run. This is worked out before the call, which
            // itself uses up free space.
            const bool hasRun = [] {
                for (const auto& r : Runs()) {
                    if (r.length >= 5) return true;
                }
                return false;
            }();
            // The order matters, as only the first reason is reported: no space, then 47 entries
            // already there, then the name taken.
            if (!hasRun) expectedMessages.push_back("Not Enough Free Contiguous Space on Disc");
            else if (dir->kids.size() >= 47) expectedMessages.push_back("Directory Full");
            else if (dir->Find(n)) expectedMessages.push_back("Directory " + n + " Already Exists");
            const std::int64_t made = Module2::NewDirectory(sector, name);
            EXPECT_EQ(made > 0, hasRun && dir->kids.size() < 47 && !dir->Find(n));
            if (made > 0) {
                auto node = std::make_unique<Node>();
                node->name = n;
                node->isDir = true;
                // A new directory's title starts out as its cut name.
                node->title = n;
                dir->kids[Upper(n)] = std::move(node);
            }
        } else if (op < 43) {
            Node* kid = RandomKid(*dir, Chance(30));
            if (!kid) return;
            const std::string old = kid->name;
            static const char* const kNames[] = {"  ZZ  ", "A B", "A-B", "$X", "   ", "RENAMEDFILE12", "a.b"};
            const std::string given = Chance(40) ? std::string(kNames[Pick(7)]) : RandomName();
            const bool force = Chance(50);
            // Stripped first, then cut: "RENAMEDFILE12" gives "RENAMEDFIL", and "   " gives an
            // empty name, which counts as illegal.
            std::string n = Strip(given).substr(0, 10);
            const bool illegal = n.empty() || n.find_first_of(" -.:*#$&@^") != std::string::npos;
            bool refused = true;
            if (!force && kid->l) {
                expectedMessages.push_back((kid->isDir ? "Cannot Rename Locked Directory : " : "Cannot Rename Locked File : ") + old);
            } else if (dir->Find(n)) {
                expectedMessages.push_back(n + " Already Exists");
            } else if (illegal) {
                expectedMessages.push_back("File " + n + " Contains Illegal Characters");
            } else {
                refused = false;
            }
            EXPECT_EQ(Module2::RenameFile(given, old, sector, force), refused);
            if (!refused) {
                // The node is moved out before its key is erased, so a directory keeps its whole
                // subtree. Going back in under the new key gives it its new sorted place.
                auto node = std::move(dir->kids[Upper(old)]);
                dir->kids.erase(Upper(old));
                node->name = n;
                dir->kids[Upper(n)] = std::move(node);
            }
        } else if (op < 53) {
            Node* kid = RandomKid(*dir, Chance(30));
            if (!kid) return;
            kid->r = Chance(50);
            kid->w = Chance(50);
            kid->l = Chance(30);
            // Half the calls use the folded name, since the editor must find the entry in either
            // spelling.
            Module2::SetFileAttr(sector, Chance(50) ? Upper(kid->name) : kid->name, kid->r, kid->w, kid->l);
        } else if (op < 58) {
            Node* kid = RandomKid(*dir, false);
            if (!kid) return;
            kid->load = static_cast<std::uint32_t>(rng());
            kid->exec = static_cast<std::uint32_t>(rng());
            // Eight hex digits and the ending zero: 0x1900 is passed as "00001900".
            char load[9], exec[9];
            std::snprintf(load, sizeof load, "%08X", kid->load);
            std::snprintf(exec, sizeof exec, "%08X", kid->exec);
            Module2::SetFileAddr(sector, kid->name, load, exec);
        } else if (op < 62) {
            static const char* const kTitles[] = {"My Games", "  Padded  ", "Bad.Title", "ABCDEFGHIJKLMNOPQRSTUVW", ""};
            const std::string given = kTitles[Pick(5)];
            // Cut to 19 characters first and stripped after, the reverse of a rename. Blanks
            // inside and an empty title are both accepted; "Bad.Title" is refused for its dot.
            const std::string t = Strip(given.substr(0, 19));
            if (t.find_first_of("-.:*#&@^") != std::string::npos) {
                expectedMessages.push_back("Title " + t + " Contains Illegal Characters");
            } else {
                dir->title = t;
            }
            Module2::SetTitle(sector, given);
        } else if (op < 85) {
            Node* kid = RandomKid(*dir, false);
            if (!kid) return;
            const bool force = Chance(60);
            // Copied because the model's delete destroys kid before the editor is called with the
            // name.
            const std::string name = kid->name;
            const bool refused = ModelDeleteFile(*dir, name, false, force);
            EXPECT_EQ(Module2::DeleteFile(sector, name, false, force), refused);
        } else if (op < 97) {
            Node* kid = RandomKid(*dir, true);
            if (!kid) return;
            const bool force = Chance(60), recursive = Chance(70);
            const std::string name = kid->name;
            // Looked up on the disc while the directory is still there, as the editor wants both
            // the parent's sector and its own.
            const std::int64_t child = Module2::GetSector(sector, name);
            const bool refused = ModelDeleteDirectory(dir, *kid, name, force, recursive);
            EXPECT_EQ(Module2::DeleteDirectory(sector, child, name, force, recursive), refused);
        } else {
            ASSERT_TRUE(Module6::Compact());
            // With the files packed together, the free space must be a single run.
            EXPECT_EQ(Module1::FreeSpaceNum, 1);
        }
    }

    // --- comparing the disc with the model ---

    void Expected(Node& n, const std::string& path, std::vector<std::string>& out) {
        // Each directory comes just before its own contents, in key order, which is the order
        // ListTree() has to produce. A fresh directory gives a line such as "$.DIR0 DWR 00000000
        // 00000000 1280".
        for (auto& [k, kid] : n.kids) {
            const std::string p = path + "." + kid->name;
            std::string attrs = kid->isDir ? "D" : "";
            if (kid->l) attrs += "L";
            if (kid->w) attrs += "W";
            if (kid->r) attrs += "R";
            char line[200];
            std::snprintf(line, sizeof line, "%s %s %08X %08X %u", p.c_str(), attrs.c_str(), kid->load, kid->exec,
                          kid->isDir ? 0x500u : static_cast<unsigned>(kid->data.size()));
            out.push_back(line);
            if (kid->isDir) Expected(*kid, p, out);
        }
    }

    void Check(int step) {
        SCOPED_TRACE("step " + std::to_string(step));
        // Messages come first, then the independent checker: the comparisons after it read the
        // catalogue and say little if its structure is broken.
        ASSERT_EQ(host.messages, expectedMessages);
        ASSERT_THAT(Problems(), IsEmpty()) << Describe();
        ASSERT_EQ(MemoryRuns(), Runs());
        std::vector<std::string> want, got;
        Expected(root, "$", want);
        for (const auto& item : testsupport::ListTree(Live())) {
            char line[200];
            std::snprintf(line, sizeof line, "%s %s %08X %08X %u", item.path.c_str(), item.attrs.c_str(), item.load,
                          item.exec, item.length);
            got.push_back(line);
        }
        ASSERT_EQ(got, want);
        std::vector<std::pair<Path, Node*>> dirs;
        Directories(root, {}, dirs);
        for (auto& [path, node] : dirs) {
            // The root's title is left out of the comparison, though the model records changes to
            // it.
            if (!path.empty()) {
                ASSERT_EQ(Module2::GetTitle(SectorOf(path)), node->title) << node->name;
            }
        }
        CheckContents(root, {});
    }

    void CheckContents(Node& n, const Path& path) {
        const std::int64_t sector = SectorOf(path);
        for (auto& [k, kid] : n.kids) {
            if (kid->isDir) {
                Path p = path;
                p.push_back(kid->name);
                CheckContents(*kid, p);
            } else {
                // The start is taken from the catalogue on the disc, so a file that a compaction
                // moved without its entry, or the other way round, shows up as wrong bytes.
                const std::int64_t start = Module2::GetSector(sector, kid->name);
                std::vector<std::uint8_t> bytes(kid->data.size());
                Module1::DiscImg->ReadBytes(start * 256, bytes);
                ASSERT_EQ(bytes, kid->data) << kid->name;
            }
        }
    }

    void Run(unsigned seed, int steps) {
        rng.seed(seed);
        // 1400 sectors are about 350 KB, small enough for space to run short during the sequence.
        ImageBuilder img(1400);
        Load(img);
        // Start with several directories full of small files.
        for (int d = 0; d < 6; ++d) {
            const std::string name = "DIR" + std::to_string(d);
            ASSERT_GT(Module2::NewDirectory(2, name), 0);
            auto node = std::make_unique<Node>();
            node->name = name;
            node->isDir = true;
            node->title = name;
            // Moving the unique_ptr does not move the node, so this reference stays good once the
            // map owns it.
            Node& dirNode = *node;
            root.kids[Upper(name)] = std::move(node);
            // The result is ignored: a repeated name or a lack of space just means fewer than 40
            // files.
            for (int f = 0; f < 40; ++f) AddFile({name}, dirNode);
        }
        const auto compactions = Module6::CompactionCount();
        for (int step = 0; step < steps; ++step) {
            Step();
            // Failures inside Step() do not stop this function. It ends here because a model and a
            // disc that disagree would only cause misleading failures later.
            if (HasFatalFailure() || HasNonfatalFailure()) {
                FAIL() << "seed " << seed << " failed at step " << step;
            }
            Check(step);
            if (HasFatalFailure() || HasNonfatalFailure()) {
                FAIL() << "seed " << seed << " failed at step " << step << " after " << lastOp;
            }
        }
        // The sequence must have reached the automatic compaction.
        EXPECT_GT(Module6::CompactionCount(), compactions) << "seed " << seed;
    }
};

// A seed repeats the same sequence only with the same standard library, because
// uniform_int_distribution may differ between libraries.
TEST_F(RandomSequence, Seed1) { Run(1, 700); }
TEST_F(RandomSequence, Seed2) { Run(2, 700); }
TEST_F(RandomSequence, Seed3) { Run(3, 700); }
TEST_F(RandomSequence, Seed4) { Run(4, 700); }

}  // namespace
