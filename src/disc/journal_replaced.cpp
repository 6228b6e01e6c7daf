// The journals of a file that a writer replaces whole (Save As, a restore, a
// receive, the whole-file save of an image in place): whichever place keeps
// them, by the file's path or by its number, none of them is ever applied to
// the file replacing it, to a copy of that, or to a file that later takes
// the old one's number.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "disc/journal_format.h"
#include "disc/posix_io.h"
#include "disc/save_journal.h"

namespace journal {

namespace {

// Every place a journal of the file at `image` (open on `old`, -1 when there
// is none) may be kept, and the place of the file open on `replacement` by its
// number: that file is new, so a journal kept under its number is of a file
// that is gone. A journal kept under the old file's number is its other
// names' while it has any, so it is only the writer's when `image` is its
// last name (`lastLinks`: the links the old file has when that is so).
std::vector<std::filesystem::path> PlacesReplaced(const std::filesystem::path& image, int old, int replacement,
                                                  nlink_t lastLinks) {
    std::vector<std::filesystem::path> found;
    const Places byPath = PlacesFor(image, -1, -1);
    for (const auto& p : {byPath.beside, byPath.state})
        if (!p.empty()) found.push_back(p);
    struct stat st {};
    if (old >= 0 && ::fstat(old, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == lastLinks)
        found.push_back(PlacesFor(image, old, -1).byInode);
    if (replacement >= 0) found.push_back(PlacesFor(image, replacement, -1).byInode);
    return found;
}

// The journal holds a save that could still be applied (or cannot be read to
// tell): one blank, or of a save that had finished, is nothing to keep; nor
// is another user's file under a journal's name (the image on `old` another
// user's), which no open applies: it is left as it stands, never moved (a
// copy of it elsewhere would be the user's own). `h`: its header, when it
// could be read.
bool MayBeApplied(const std::filesystem::path& path, int old, format::Header& h, bool& read) {
    read = false;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const int jfd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (jfd < 0) return true;
    if (::fstat(jfd, &st) != 0 || !format::Trusted(st, old)) {
        ::close(jfd);
        return false;
    }
    const format::HeaderRead header = format::ReadHeader(jfd, h);
    ::close(jfd);
    read = header == format::HeaderRead::kWhole;
    return !(header == format::HeaderRead::kBlank || (read && h.state == format::kDone));
}

// What becomes of a journal kept by the name of a file replaced, once the
// name has gone, while a file its save belongs to still has a name. The old
// file, when it has another name (one made after its save was killed), or
// the very file it was written for elsewhere in the folder (renamed since, a
// backup put under its old name): the journal goes to where that file's every
// name finds it, by its number (`to`). A file in the folder its save had
// reached (a torn file renamed and renumbered by a copy of its folder): a
// journal beside the name stays there, marked as replaced, where that file's
// open finds it (`stays`); never one whose own file was replaced, which no
// copy takes. Otherwise it is set aside.
struct Fate {
    std::filesystem::path to;
    bool stays = false;
};
Fate FateOf(const std::filesystem::path& journal, const std::filesystem::path& image, int old, int replacement,
            const format::Header& h) {
    if (!image.has_parent_path()) return {};
    struct stat st {};
    if (h.identity != 0 && old >= 0 && ::fstat(old, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 0 &&
        format::IdentityOf(old) == h.identity)
        return {PlacesFor(image, old, -1).byInode};
    const int jfd = ::open(journal.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (jfd < 0) return {};
    const std::uint64_t except = replacement >= 0 ? format::IdentityOf(replacement) : 0;
    const format::Owner owner = format::OwnerIn(image, jfd, h, except, true);
    ::close(jfd);
    Fate fate;
    if (owner.kind == format::Owner::kReached) fate.stays = true;
    if (owner.kind != format::Owner::kWrittenFor) return fate;
    const int fd = format::OpenListed(owner.file);
    if (fd < 0) return {};
    fate.to = PlacesFor(owner.file.path, fd, -1).byInode;
    ::close(fd);
    return fate;
}

// Writes a copy of the journal at `from` as `to` (nothing there yet), synced:
// the state folder may lie on another file system than the image, which no
// link reaches. A copy that cannot be made whole is removed.
bool CopyTo(const std::filesystem::path& from, const std::filesystem::path& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) return false;
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        ::close(in);
        return false;
    }
    std::vector<std::uint8_t> buffer(1 << 16);
    bool ok = true;
    for (std::int64_t at = 0; ok;) {
        bool failed = false;
        const std::int64_t got = posix_io::PreadFull(in, buffer.data(), static_cast<std::int64_t>(buffer.size()), at, &failed);
        if (failed || got < 0) ok = false;
        else if (got > 0 && posix_io::PwriteFull(out, buffer.data(), got, at) != got) ok = false;
        if (got < static_cast<std::int64_t>(buffer.size())) break;
        at += got;
    }
    ok = ok && ::fsync(out) == 0;
    ::close(in);
    ::close(out);
    if (!ok) ::unlink(to.c_str());
    return ok;
}

// Moves the journal at `from` to `to` (nothing there yet), the move made to
// last: the journal is whole at `to` before it leaves `from`. Within one file
// system the move is one rename, so that no crash leaves the save in both
// places (the copy left behind a name it no longer belongs to could be
// applied again later). Across file systems a whole copy takes the name
// `to`, and a crash before `from` goes leaves the save twice: the open that
// finishes one of them throws the other away.
bool Follow(const std::filesystem::path& from, const std::filesystem::path& to) {
    format::MakeFolders(to.parent_path());
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        if (format::SyncFolder(to.parent_path())) {
            format::SyncFolder(from.parent_path());
            return true;
        }
        // The journal would not be found there after a power cut: it goes back.
        if (::renameat2(AT_FDCWD, to.c_str(), AT_FDCWD, from.c_str(), RENAME_NOREPLACE) == 0)
            format::SyncFolder(from.parent_path());
        return false;
    }
    const int why = errno;
    if (why == EXDEV) {
        // Copied under a name no open takes for a journal, then named whole.
        const std::string part = to.string() + ".part";
        ::unlink(part.c_str());
        if (!CopyTo(from, part)) return false;
        const bool named = ::link(part.c_str(), to.c_str()) == 0;
        ::unlink(part.c_str());
        if (!named) return false;
    } else if (why != EINVAL && why != ENOSYS) {
        return false;  // one there already, or no way to it
    } else if (::link(from.c_str(), to.c_str()) != 0) {
        // (a file system that renames without flags only)
        return false;
    }
    if (!format::SyncFolder(to.parent_path())) {
        // The journal would not be found there after a power cut: it stays where it was.
        ::unlink(to.c_str());
        return false;
    }
    if (::unlink(from.c_str()) == 0) format::SyncFolder(from.parent_path());
    return true;
}

}  // namespace

bool MarkReplaced(const std::filesystem::path& image, int old, int replacement, std::filesystem::path* unmarked) {
    // The old file's identity, for a journal that holds none of the file it
    // was written for (none when no file was there), and what the new file
    // holds: taken once a journal is found to need them.
    std::uint64_t identity = 0, replacing = 0;
    bool summed = false, marked = true;
    // The first journal that holds the old file: the one the user is told of.
    auto holds = [&marked, unmarked](const std::filesystem::path& path) {
        if (marked && unmarked) *unmarked = path;
        marked = false;
    };
    for (const auto& path : PlacesReplaced(image, old, replacement, 1)) {
        const int jfd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (jfd < 0) continue;
        // Another user's file under a journal's name is never applied by an
        // open: it is left as it stands, neither written nor removed. Asked
        // of the file opened, not of the name, which may change between.
        struct stat st {};
        if (::fstat(jfd, &st) != 0 || !format::Trusted(st, old)) {
            ::close(jfd);
            continue;
        }
        format::Header h;
        const format::HeaderRead read = format::IsRegular(jfd) ? format::ReadHeader(jfd, h) : format::HeaderRead::kBlank;
        // A header that cannot be read may be of a save still to be applied:
        // it cannot be marked, so the rename must not happen.
        if (read == format::HeaderRead::kUnreadable) holds(path);
        // One that reads as done may hold a mark the device never took (its
        // sync failed, its page left clean): it is let go, its mark made to
        // last, or the rename must not happen either.
        if (read == format::HeaderRead::kWhole && h.state == format::kDone && !format::LetGo(path, jfd)) holds(path);
        if (read == format::HeaderRead::kWhole && format::IsPending(h.state)) {
            // What the new file holds, so that where its identity cannot tell
            // it (or a copy of it) from the old file, its bytes do.
            if (!summed) {
                identity = old >= 0 ? format::IdentityOf(old) : 0;
                if (replacement < 0 || !format::ContentSum(replacement, replacing)) replacing = 0;
                summed = true;
            }
            // A journal kept under the new file's number is of no file there
            // is; so is one an earlier writer marked so (it stays under that
            // number, which is the old file's now): no later writer makes it
            // the old file's own.
            const bool stale = path == PlacesFor(image, replacement, -1).byInode ||
                               (format::IsReplaced(h.state) && h.identity == 0);
            // The old file is the journal's own: once it is replaced, the
            // journal is its alone, whatever the name holds after (a second
            // writer replacing the replacement keeps it so). A file its save
            // reached elsewhere can then only be a copy of it, or of what
            // replaced it.
            const bool itsOwn = !stale && identity != 0 && (h.identity == 0 || h.identity == identity);
            // One written for another file than the old one (a file moved or
            // renumbered since, a backup put under its name) keeps that
            // file's identity: the old file stays a stranger to it, which
            // gets its save only where the save had reached it.
            h.state = !stale && (itsOwn || h.state == format::kItsFileReplaced) ? format::kItsFileReplaced : format::kReplaced;
            h.identity = stale ? 0 : h.identity != 0 ? h.identity : identity;
            h.replacing = replacing;
            std::uint8_t header[format::kHeaderBytes];
            format::EncodeHeader(h, header);
            // One device sector, written whole: the journal keeps one header
            // or the other. Unmarked, or not known to last, it could be
            // applied to the new file after a crash past the rename.
            if (posix_io::PwriteFull(jfd, header, format::kHeaderBytes, 0) != format::kHeaderBytes || !format::SyncData(jfd))
                holds(path);
        }
        ::close(jfd);
    }
    return marked;
}

void Retire(const std::filesystem::path& image, int old, int replacement) {
    // After the rename the old file has lost the name: it had no other when
    // it has no link left. A journal kept by the name replaced whose file
    // still has a name follows that file to where its every name finds it,
    // by its number, rather than being set aside: its save is still that
    // file's (a copy takes it to a state folder on another file system).
    // Where it cannot go (one there already, the state folder full or not to
    // be made), it stays where it is, marked as replaced: another name of the
    // file in the folder finds it there, and an open of the new file leaves
    // it for that name. A journal beside the name whose save reached another
    // file in the folder stays for that file; any other is set aside.
    const Places byPath = PlacesFor(image, -1, -1);
    for (const auto& path : PlacesReplaced(image, old, replacement, 0)) {
        format::Header h;
        bool read = false;
        if (!MayBeApplied(path, old, h, read)) continue;
        const bool byName = path == byPath.beside || path == byPath.state;
        const Fate fate = byName && read ? FateOf(path, byPath.resolved, old, replacement, h) : Fate{};
        if (!fate.to.empty()) Follow(path, fate.to);
        else if (!fate.stays || path != byPath.beside) format::SetAside(path);
    }
}

}  // namespace journal
