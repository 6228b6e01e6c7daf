// The recovery at open: every journal an image may have is found, checked
// against the image as it is, and applied, thrown away, set aside or kept.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "disc/journal_format.h"
#include "disc/posix_io.h"
#include "disc/save_journal.h"

namespace journal {

using namespace format;

namespace {

enum class Verdict {
    kThrowAway,    // no journal to apply: never committed, or marked done
    kFinished,     // committed, and every piece already reads as its new bytes
    kApply,
    kSetAside,
    kCannotCheck,  // the journal or the image refused a read, or the image's size is unknown: it stays
};

// Whether the time held in `a` (seconds, then nanoseconds, as the journal
// keeps it) comes before the one in `b`.
bool TimeBefore(const std::uint8_t* a, const std::uint8_t* b) {
    const auto sa = static_cast<std::int64_t>(Get64(a)), sb = static_cast<std::int64_t>(Get64(b));
    return sa < sb || (sa == sb && Get64(a + 8) < Get64(b + 8));
}

// Records lie inside the image and do not overlap: no journal of an image
// with these bounds needs more bytes than this.
std::int64_t MostBytes(Bounds bounds) {
    const std::int64_t span = std::max<std::int64_t>(bounds.high - bounds.low, 0);
    const std::int64_t units = span / kUnit + 1;
    return kHeaderBytes + span + units * (kRecordHeaderBytes + kHashBytes) + kTimeBytes;
}

// Room for bytes, grown to the most asked of it and never filled in.
class Room {
public:
    std::uint8_t* For(std::int64_t n) {
        const auto size = static_cast<std::size_t>(std::max<std::int64_t>(n, 0));
        if (size > mSize) {
            mBytes = std::make_unique_for_overwrite<std::uint8_t[]>(size);
            mSize = size;
        }
        return mBytes.get();
    }
    std::uint8_t* At() { return mBytes.get(); }

private:
    std::unique_ptr<std::uint8_t[]> mBytes;
    std::size_t mSize = 0;
};

// Checks a journal against the image on `fd`: its owner, its header, the
// bounds it was written with, every record and the checksum, and what the
// image holds at every piece now. `byNumber`: the journal was found by the
// number of the file open on `fd`, which another file may have had before.
// `headerRead` (where given) is set when `h` holds the journal's header,
// read whole, whatever the verdict.
Verdict Check(int jfd, Bounds bounds, int fd, Header& h, bool byNumber, bool* headerRead = nullptr,
              bool* journalRefused = nullptr) {
    // kCannotCheck because the journal itself could not be read, not the image.
    auto refused = [journalRefused] {
        if (journalRefused) *journalRefused = true;
        return Verdict::kCannotCheck;
    };
    struct stat st {};
    if (posix_io::Faulted(posix_io::Op::kRead, jfd) || ::fstat(jfd, &st) != 0) return refused();
    if (!S_ISREG(st.st_mode) || !Trusted(st, fd)) return Verdict::kSetAside;
    // The image's extent must be known to check anything against it (an
    // empty file's is known: it has none).
    const std::int64_t span = bounds.high - bounds.low;
    const std::int64_t length = LengthOf(fd);
    if (length < 0 || (span <= 0 && !(length == 0 && IsRegular(fd)))) return Verdict::kCannotCheck;
    if (st.st_size > MostBytes(bounds)) return Verdict::kSetAside;
    switch (ReadHeader(jfd, h)) {
        case HeaderRead::kWhole:
            if (headerRead) *headerRead = true;
            break;
        case HeaderRead::kBlank: return Verdict::kThrowAway;
        case HeaderRead::kDamaged: return Verdict::kSetAside;
        case HeaderRead::kUnreadable: return refused();
    }
    if (h.state == kDone) return Verdict::kThrowAway;
    // The save wrote down the bounds it gave its records, which the open
    // finds again from the image (the save and the open take them from one
    // function): other bounds are those of another image, or of a save whose
    // records the open cannot be sure it reads as they were meant.
    if (h.low != bounds.low || h.high != bounds.high) return Verdict::kSetAside;
    // No record lies inside an empty file.
    if (span <= 0) return Verdict::kSetAside;
    const std::uint64_t identity = IdentityOf(fd);
    if (identity == 0) return Verdict::kCannotCheck;
    if (IsReplaced(h.state)) {
        // Only the file it was written for, still under its name because the
        // writer replacing it never got to its rename, finishes its save:
        // never the file that replaced it, nor a copy of that. A file holding
        // what the replacement holds is taken for it wherever its identity
        // cannot tell (no birth times, or another identity: a copy, a
        // remount that renumbered the file); any other file of another
        // identity is a stranger, below.
        if (byNumber && identity != h.identity) return Verdict::kSetAside;
        if (identity != h.identity || !BirthKnown(fd)) {
            std::uint64_t sum = 0;
            if (!ContentSum(fd, sum)) return Verdict::kCannotCheck;
            if (sum == h.replacing) return Verdict::kSetAside;
        }
    } else if (h.state != kCommitted) {
        return Verdict::kSetAside;
    } else if (byNumber && identity != h.identity) {
        // Another file had the number when the journal was written.
        return Verdict::kSetAside;
    }
    // The journal was written for another file than the one under its name
    // now: a copy of that file, the file itself moved to another file system
    // or renumbered by a remount, or a file put there since (a backup from
    // before the save, whose every piece holds its old bytes). Only a file
    // the save had begun to reach, one piece at least holding bytes that are
    // new and not old, is taken for the journal's own; any other is left as
    // it is, which is what it was before the save in every case. Where the
    // file system keeps no birth times, a journal found by the file's number
    // cannot tell its file from one that took the number since (a backup
    // copied in after every name of the file went): such a file is held to
    // the same rule.
    const bool stranger = identity != h.identity || (byNumber && !BirthKnown(fd));
    bool reached = false;
    if (h.body < 0 || h.body > MostBytes(bounds) || st.st_size - kHeaderBytes < h.body) return Verdict::kSetAside;
    if (h.count > static_cast<std::uint64_t>(span / kUnit + 1)) return Verdict::kSetAside;
    if (h.oldLength < 0 || h.newLength < 0) return Verdict::kSetAside;
    const bool regular = IsRegular(fd);
    // Only a file is lengthened by a save, and never past the bounds.
    if (h.newLength < h.oldLength || (h.newLength > h.oldLength && (!regular || h.newLength > bounds.high)))
        return Verdict::kSetAside;
    if (length != h.oldLength && length != h.newLength) return Verdict::kSetAside;

    Reader r(jfd, kHeaderBytes, kHeaderBytes + h.body);
    // Room for the pieces, as large as the largest so far and left unfilled:
    // each record is read into it before use. A check runs against every file
    // in a folder that a journal may belong to, and room for the largest
    // piece there can be, made and filled for each, cost far more than the
    // check of a small journal.
    Room bytes, now, hashes;
    std::int64_t next = bounds.low;
    bool fits = true, readable = true;
    // Every piece already holds its new bytes: the save had finished.
    bool finished = length == h.newLength;
    auto malformed = [&] { return r.Refused() ? refused() : Verdict::kSetAside; };
    for (std::uint64_t i = 0; i < h.count; ++i) {
        std::uint8_t rec[kRecordHeaderBytes];
        if (!r.Get(rec, kRecordHeaderBytes)) return malformed();
        const auto offset = static_cast<std::int64_t>(Get64(rec));
        const auto n = static_cast<std::int64_t>(Get64(rec + 8));
        if (offset < next || n < 1 || n > kLargestPiece || offset > bounds.high - n) return Verdict::kSetAside;
        if (offset % kUnit != 0 || (n % kUnit != 0 && !(regular && offset + n == h.newLength))) return Verdict::kSetAside;
        // A file's records lie inside the length it has after the save.
        if (regular && offset > h.newLength - n) return Verdict::kSetAside;
        next = offset + n;
        const std::int64_t units = UnitsOf(n);
        if (!r.Get(hashes.For(units * kHashBytes), units * kHashBytes) || !r.Get(bytes.For(n), n)) return malformed();
        if (!fits) continue;
        if (!ReadImage(fd, offset, now.For(n), n)) {
            fits = readable = false;
            continue;
        }
        for (std::int64_t u = 0; u < units && fits; ++u) {
            const auto at = static_cast<std::size_t>(u * kUnit);
            const auto size = static_cast<std::size_t>(std::min(kUnit, n - u * kUnit));
            // A unit past the end of a file the save lengthens holds its new
            // bytes as far as the file reaches: a power cut may keep the
            // writes and lose the change of length, which applying makes.
            const std::int64_t there = std::clamp<std::int64_t>(length - (offset + u * kUnit), 0, static_cast<std::int64_t>(size));
            const auto compared = regular && length < h.newLength ? static_cast<std::size_t>(there) : size;
            auto isOld = [&] {
                const auto old = Sha256({now.At() + at, size});
                return std::memcmp(old.data(), hashes.At() + u * kHashBytes, kHashBytes) == 0;
            };
            if (std::memcmp(now.At() + at, bytes.At() + at, compared) == 0) {
                if (!reached && !isOld()) reached = true;
                continue;
            }
            finished = false;
            if (!isOld()) fits = false;
        }
    }
    std::uint8_t modified[kTimeBytes] = {};
    if (h.timed && !r.Get(modified, kTimeBytes)) return malformed();
    if (!r.AtEnd() || r.Sum() != h.bodySum) return Verdict::kSetAside;
    if (!readable) return Verdict::kCannotCheck;
    // The file under the journal was written by something else since the
    // save was committed, while it still has its old length: a backup put
    // back over it with its own older time (a copy keeping times, a restore
    // from an archive), which holds exactly the old bytes a save killed
    // before its first write finds. The save's own writes only ever move the
    // time on, and a time moved on is also all a save leaves whose bytes a
    // failed write-back or a power cut lost after it was committed: that
    // save must still be finished, so only a time that went back marks
    // another writer. A file renamed, linked or given another mode keeps its
    // time and its save.
    std::uint8_t modifiedNow[kTimeBytes];
    ModifiedAt(fd, modifiedNow);
    const bool rewritten = h.timed && regular && length == h.oldLength && TimeBefore(modifiedNow, modified);
    if (!fits || ((stranger || rewritten) && !reached)) return Verdict::kSetAside;
    return finished ? Verdict::kFinished : Verdict::kApply;
}

// Goes through the records of a checked journal.
template <class Each>
bool ForEachRecord(int jfd, const Header& h, Each each) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kLargestPiece));
    Reader r(jfd, kHeaderBytes, kHeaderBytes + h.body);
    for (std::uint64_t i = 0; i < h.count; ++i) {
        std::uint8_t rec[kRecordHeaderBytes];
        if (!r.Get(rec, kRecordHeaderBytes)) return false;
        const auto offset = static_cast<std::int64_t>(Get64(rec));
        const auto n = static_cast<std::int64_t>(Get64(rec + 8));
        if (n < 1 || n > kLargestPiece) return false;
        if (!r.Get(bytes.data(), UnitsOf(n) * kHashBytes) || !r.Get(bytes.data(), n)) return false;
        if (!each(offset, std::span<const std::uint8_t>(bytes.data(), static_cast<std::size_t>(n)))) return false;
    }
    return true;
}

// Writes the records of a checked journal in place, every one of them, and
// syncs them.
bool Apply(int jfd, const Header& h, int fd) {
    InPlace image(fd);
    return image.Lengthen(h.newLength) &&
           ForEachRecord(jfd, h, [&image](std::int64_t offset, std::span<const std::uint8_t> bytes) {
               return image.Put(offset, bytes);
           }) &&
           image.Sync();
}

int OpenJournal(const std::filesystem::path& path) {
    return ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

struct Candidate {
    std::filesystem::path path;
    // Found under a name of its own, so it is this image's; otherwise found by
    // looking further (another name, another device) and only applied when
    // it fits, else left alone: it may be another image's.
    bool own;
    // Found by the file's number.
    bool byNumber = false;
};

// The device a card journal's name was made from, when the name holds it
// whole (not a digest of it): "device-" + escaped path + "," + partition.
std::filesystem::path DeviceOf(const std::string& name, const std::string& tail) {
    const std::string key = name.substr(7, name.size() - 7 - tail.size());
    if (key.rfind("sha256-", 0) == 0) return {};
    std::string path;
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (key[i] == '%') {
            // Any name may lie in the folder: one that is no escaped path names no device.
            auto digit = [&](std::size_t at) {
                const char c = at < key.size() ? key[at] : '\0';
                return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            };
            const int hi = digit(i + 1), lo = digit(i + 2);
            if (hi < 0 || lo < 0) return {};
            path += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            path += key[i];
        }
    }
    return path;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The file at `named` is one the save of the journal on `jfd` was made for,
// or had reached, as its own open would find (or it cannot be read to tell).
// A journal whose name's file is gone, or is a file the save never reached (a
// backup put under the name), may be the journal of a file moved or
// renumbered since, which is taken for its own only where the save had
// reached it too.
bool ItsSaveReached(int jfd, const Header& h, const std::filesystem::path& named) {
    const int fd = ::open(named.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno != ENOENT && errno != ENOTDIR;
    Header read;
    const Verdict v = Check(jfd, Bounds{h.low, h.high}, fd, read, false);
    ::close(fd);
    return v != Verdict::kSetAside;
}

// Every other place a journal of this image may be: beside another name of
// the file in its folder (a hard link made after the save), in the state
// folder under another name or by the file's identity; for a card, any card
// journal of the partition (the card may come back as another device).
std::vector<Candidate> LookFurther(const Places& places, int fd, std::uint64_t self) {
    std::vector<Candidate> found;
    struct stat image {};
    if (::fstat(fd, &image) != 0) return found;
    auto known = [&](const std::filesystem::path& p) {
        return p == places.beside || p == places.state || p == places.byInode;
    };
    const std::string suffix = ".sectrove-journal";
    auto endsWith = [](const std::string& s, const std::string& end) {
        return s.size() > end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
    };
    // A journal of a file found by the file's identity, not under a name of
    // the file's own: beside a name it had before it was renamed, or in the
    // state folder. Where no birth times tell a file from one that took its
    // number, the identity is the number: such a journal (one left beside a
    // name replaced while the file kept another, where the state folder could
    // not take it; one in the state folder of a file since removed) is held
    // to the rule for a journal found by number, applied only where its save
    // had reached the file.
    const bool birthKnown = !places.device && BirthKnown(fd);
    auto byIdentity = [&](const std::filesystem::path& p) { found.push_back({p, false, !birthKnown}); };
    if (!places.device && places.resolved.has_parent_path()) {
        const auto folder = places.resolved.parent_path();
        if (DIR* dir = ::opendir(folder.c_str())) {
            std::vector<std::string> names;
            while (const dirent* e = ::readdir(dir)) {
                const std::string name = e->d_name;
                if (name.size() > 1 + suffix.size() && name[0] == '.' && endsWith(name, suffix)) names.push_back(name);
            }
            ::closedir(dir);
            for (const auto& name : names) {
                const auto other = folder / name.substr(1, name.size() - 1 - suffix.size());
                struct stat st {};
                if (known(folder / name)) continue;
                if (::stat(other.c_str(), &st) == 0 && SameFile(st, image)) {
                    found.push_back({folder / name, true});
                } else if (self != 0) {
                    // Written for this very file, or maybe: the file under
                    // the journal's name is not the one its save reached.
                    const int jfd = OpenJournal(folder / name);
                    if (jfd < 0) continue;
                    Header h;
                    const bool whole = ReadHeader(jfd, h) == HeaderRead::kWhole;
                    const bool mine = whole && h.identity == self && (h.state == kCommitted || (!birthKnown && IsReplaced(h.state)));
                    // One whose own file was replaced is no other file's.
                    const bool another = whole && IsPending(h.state) && birthKnown && !ItsSaveReached(jfd, h, other) &&
                                         !(h.identity != self && ItsFileIsGone(other, h));
                    if (mine || another)
                        byIdentity(folder / name);
                    ::close(jfd);
                }
            }
        }
    }
    const auto journals = StateFolder() / "journals";
    if (DIR* dir = ::opendir(journals.c_str())) {
        std::vector<std::string> names;
        while (const dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (!endsWith(name, ".journal")) continue;
            if (places.device) {
                const std::string tail = "," + std::to_string(places.partition) + ".journal";
                if (name.rfind("device-", 0) == 0 && endsWith(name, tail)) names.push_back(name);
            } else if (name.rfind("file-", 0) == 0 || name.rfind("inode-", 0) == 0) {
                names.push_back(name);
            }
        }
        ::closedir(dir);
        std::sort(names.begin(), names.end());
        for (const auto& name : names) {
            const auto path = journals / name;
            if (known(path)) continue;
            if (places.device) {
                // Another reader's card that is still there owns its journal:
                // a copy of it in this reader must not take its save.
                const auto device = DeviceOf(name, "," + std::to_string(places.partition) + ".journal");
                struct stat there {};
                if (!device.empty() && ::stat(device.c_str(), &there) == 0) continue;
                found.push_back({path, false});
                continue;
            }
            // A file's journal written for this very file.
            const int jfd = OpenJournal(path);
            if (jfd < 0) continue;
            Header h;
            if (ReadHeader(jfd, h) == HeaderRead::kWhole && self != 0 && h.identity == self) byIdentity(path);
            ::close(jfd);
        }
    }
    return found;
}

// Another file in the image's folder is the very file a journal found by
// the image's path was written for, or one its save had reached (renamed
// after its save was killed, and perhaps renumbered by a copy of the folder;
// a backup put under its old name): the journal is that file's, not this
// one's.
// A file its save reached keeps it unless another is the very file (a copy
// of a torn file beside it is no more its file than this one).
// Where no birth times tell files apart, only a file with the number it was
// written for is taken to own it: that file's open holds it to the rule for
// a journal found by number.
bool WrittenForAnother(const Places& places, int fd, std::uint64_t self, int jfd, const Header& h, bool reachedHere) {
    if (!IsPending(h.state) || places.device || !places.resolved.has_parent_path())
        return false;
    if (self == 0 || h.identity == self) return false;
    const Owner owner = OwnerIn(places.resolved, jfd, h, self, !reachedHere);
    return BirthKnown(fd) ? owner.kind != Owner::kNone : owner.kind == Owner::kWrittenFor;
}

// Two journals of one save: a move of a journal to another file system
// killed after the copy was whole and before the first went.
bool SameSave(const Header& a, const Header& b) {
    return a.identity == b.identity && a.bodySum == b.bodySum && a.body == b.body && a.count == b.count &&
           a.oldLength == b.oldLength && a.newLength == b.newLength && a.low == b.low && a.high == b.high &&
           a.timed == b.timed;
}

int Rank(Found f) {
    switch (f) {
        case Found::kNone: return 0;
        case Found::kApplied: return 1;
        case Found::kSetAside: return 2;
        case Found::kFailed: return 3;
    }
    return 0;
}

}  // namespace

namespace format {

bool ItsFileIsGone(const std::filesystem::path& image, const Header& h) {
    struct stat st {};
    return h.state == kItsFileReplaced && ::lstat(image.c_str(), &st) == 0;
}

Owner OwnerIn(const std::filesystem::path& image, int jfd, const Header& h, std::uint64_t except, bool reached) {
    if (!IsPending(h.state)) return {};
    const auto files = FilesIn(image.parent_path());
    // The very file first, wherever it lies in the folder: a copy its save
    // reached beside it is no more its file than a backup.
    if (h.identity != 0)
        for (const auto& file : files)
            if (file.identity == h.identity && file.identity != except) return {Owner::kWrittenFor, file};
    // A journal whose own file was replaced is no copy's.
    if (!reached || ItsFileIsGone(image, h)) return {};
    for (const auto& file : files) {
        if (file.identity == except) continue;
        const int other = OpenListed(file);
        if (other < 0) continue;
        Header read;
        const bool itReached = Check(jfd, Bounds{h.low, h.high}, other, read, false) == Verdict::kApply;
        ::close(other);
        if (itReached) return {Owner::kReached, file};
    }
    return {};
}

}  // namespace format

Recovery Recover(const Places& places, Bounds bounds, int fd) {
    Recovery result;
    bool applied = false;
    std::vector<SetAsideJournal> setAside;
    // The saves this open has seen finished.
    std::vector<Header> finished;
    std::vector<Candidate> candidates;
    for (const auto& path : {places.beside, places.state, places.byInode})
        if (!path.empty()) candidates.push_back({path, true, path == places.byInode});
    // The image file's identity (0 for a card, or a file that cannot be looked at).
    const std::uint64_t self = places.device ? 0 : IdentityOf(fd);
    for (auto& c : LookFurther(places, fd, self)) candidates.push_back(std::move(c));
    for (const Candidate& candidate : candidates) {
        // References, not a structured binding, so the lambdas below may take them.
        const std::filesystem::path& path = candidate.path;
        const bool own = candidate.own, byNumber = candidate.byNumber;
        // A journal of the earlier format still being written when its save was killed.
        if (own) {
            std::error_code ec;
            std::filesystem::remove(path.string() + ".part", ec);
        }
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) continue;
        // A folder in a journal's place is none of ours.
        if (S_ISDIR(st.st_mode)) continue;
        Verdict v = Verdict::kSetAside;
        Header h;
        bool headerRead = false, journalRefused = false;
        int jfd = -1;
        // Another user's journal, or one others may write, is never opened:
        // it is set aside as it stands (or passed over where it cannot be
        // moved), so that nobody can keep an image from being saved by
        // leaving a file beside it that its user cannot read or remove.
        if (S_ISREG(st.st_mode) && Trusted(st, fd)) {
            jfd = OpenJournal(path);
            if (jfd < 0 && errno == ENOENT) continue;
            // There, but not to be opened (no permission, an I/O error): it
            // cannot be checked, so it stays where it is.
            journalRefused = jfd < 0;
            v = jfd < 0 ? Verdict::kCannotCheck : Check(jfd, bounds, fd, h, byNumber, &headerRead, &journalRefused);
        }
        // The header as written, whatever the check made of it: the one the
        // check read, or read here where the check stopped before it (its
        // verdict stays that of a journal whose header it never saw).
        Header again = h;
        const bool whole = headerRead || (jfd >= 0 && ReadHeader(jfd, again) == HeaderRead::kWhole);
        // A second journal of a save this open finished, wherever it was
        // found, is done with too: left, it could be applied again later (over
        // a backup that holds the old bytes it finds).
        Recovery here;
        // A journal whose save has reached the image that cannot be let go
        // could be applied again over a later save: nothing may write the
        // image until it is. The disc shown is the image, which holds it.
        auto letGo = [&] {
            if (LetGo(path, jfd)) return;
            here.found = Found::kFailed;
            here.journal = path;
            here.byJournal = true;
        };
        if (whole && (v == Verdict::kApply || v == Verdict::kFinished || v == Verdict::kSetAside) &&
            IsPending(again.state) &&
            std::any_of(finished.begin(), finished.end(), [&](const Header& f) { return SameSave(f, again); })) {
            letGo();
            ::close(jfd);
            if (here.found == Found::kNone) continue;
            result = here;
            break;
        }
        // Which file a journal belongs to, decided here for every verdict.
        // One written for this very file is its own wherever it was found
        // (beside a name the file had before it was renamed, in the state
        // folder under that name): whatever it finds, it is finished, thrown
        // away, set aside or kept as the file's own are. Passed over, one
        // whose pieces the file already holds would stay, and be applied
        // over a later save that put the old bytes back.
        const bool mine = own || (whole && !places.device && again.identity != 0 && again.identity == self);
        // Any other journal found further afield is this image's only when it
        // fits; and one written for another file still in the folder is that
        // file's, whether or not it fits this one or its pieces all read as
        // here, and is left for it. Only a journal that cannot be checked is
        // not asked: it is left where it is whoever owns it.
        const bool another = v != Verdict::kCannotCheck && !byNumber &&
                             WrittenForAnother(places, fd, self, jfd, h, v == Verdict::kApply || v == Verdict::kFinished);
        if ((!mine && v != Verdict::kApply) || another) {
            if (jfd >= 0) ::close(jfd);
            continue;
        }
        switch (v) {
            case Verdict::kThrowAway:
                // Marked done, or never committed: it goes the way every
                // journal whose save is over goes. One whose removal is
                // refused has its mark made to last; the done mark read here
                // may be one the device never took, its journal still
                // committed there, to be applied again after a power cut.
                letGo();
                break;
            case Verdict::kFinished:
                // The image reads as holding every new byte, but its save may
                // have been killed before it synced them, or its sync failed
                // ("will complete"): the bytes read may be pages that never
                // reached the device and that the system drops later, a sync
                // now reporting nothing. They are written again and synced
                // before the journal that holds them goes; where they cannot
                // be, the journal stays and the save is unfinished, as one
                // that failed to apply. Nothing new is said: the image
                // already showed the saved disc.
                if (!Apply(jfd, h, fd)) {
                    here.found = Found::kFailed;
                    here.journal = path;
                } else {
                    finished.push_back(h);
                    letGo();
                }
                break;
            case Verdict::kSetAside:
                here.found = Found::kSetAside;
                here.journal = path;
                here.aside = SetAside(path);
                break;
            case Verdict::kCannotCheck:
                here.found = Found::kFailed;
                here.readable = false;
                here.journal = path;
                here.byJournal = journalRefused;
                break;
            case Verdict::kApply:
                if (Apply(jfd, h, fd)) {
                    finished.push_back(h);
                    applied = true;
                    here.found = Found::kApplied;
                    letGo();
                } else {
                    here.found = Found::kFailed;
                    here.journal = path;
                }
                break;
        }
        if (jfd >= 0) ::close(jfd);
        if (here.found == Found::kApplied) applied = true;
        if (here.found == Found::kSetAside) setAside.push_back({here.journal, here.aside});
        if (Rank(here.found) > Rank(result.found)) result = here;
        // The image is half written, or holds a save whose journal stays:
        // nothing else may touch it now.
        if (result.found == Found::kFailed) break;
    }
    result.applied = applied;
    result.setAside = std::move(setAside);
    // A card's own journal lies in the state folder, where nothing in the
    // card's name leads: it is named where it is what holds the card (it
    // cannot be read, or let go). Where the card's own reads failed, the card
    // is what the user deals with.
    if (result.found == Found::kFailed) result.elsewhere = NamedApart(places, result.journal, result.byJournal);
    return result;
}

bool ReadPending(const std::filesystem::path& journal, Bounds bounds, int fd,
                 const std::function<void(std::int64_t offset, std::span<const std::uint8_t> bytes)>& each,
                 std::int64_t* newLength) {
    const int jfd = OpenJournal(journal);
    if (jfd < 0) return false;
    Header h;
    const Verdict v = Check(jfd, bounds, fd, h, false);
    bool ok = v == Verdict::kApply || v == Verdict::kFinished;
    if (ok) {
        ok = ForEachRecord(jfd, h, [&](std::int64_t offset, std::span<const std::uint8_t> bytes) {
            each(offset, bytes);
            return true;
        });
    }
    if (ok && newLength) *newLength = h.newLength;
    ::close(jfd);
    return ok;
}

Found Examine(const std::filesystem::path& path, Bounds bounds, int fd) {
    const int jfd = OpenJournal(path);
    if (jfd < 0) return errno == ENOENT ? Found::kNone : Found::kFailed;
    Header h;
    const Verdict v = Check(jfd, bounds, fd, h, false);
    ::close(jfd);
    switch (v) {
        case Verdict::kApply: return Found::kApplied;
        case Verdict::kSetAside: return Found::kSetAside;
        case Verdict::kThrowAway:
        case Verdict::kFinished: return Found::kNone;
        case Verdict::kCannotCheck: return Found::kFailed;
    }
    return Found::kNone;
}

}  // namespace journal
