// The journals of a file that a writer replaces whole (Save As, a restore, a
// receive, the whole-file save of an image in place): whichever place keeps
// them, by the file's path or by its number, none of them is ever applied to
// the file replacing it, to a copy of that, or to a file that later takes
// the old one's number.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
// tell): one blank, or of a save that had finished, is nothing to keep.
bool MayBeApplied(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const int jfd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (jfd < 0) return true;
    format::Header h;
    const format::HeaderRead read = format::ReadHeader(jfd, h);
    ::close(jfd);
    return !(read == format::HeaderRead::kBlank || (read == format::HeaderRead::kWhole && h.state == format::kDone));
}

}  // namespace

bool MarkReplaced(const std::filesystem::path& image, int old, int replacement) {
    // The identity of the file the journals may still be applied to (the old
    // file, should the rename never happen; none when no file was there), and
    // what the new file holds: taken once a journal is found to need them.
    std::uint64_t identity = 0, replacing = 0;
    bool summed = false, marked = true;
    for (const auto& path : PlacesReplaced(image, old, replacement, 1)) {
        const int jfd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (jfd < 0) continue;
        format::Header h;
        const format::HeaderRead read = format::IsRegular(jfd) ? format::ReadHeader(jfd, h) : format::HeaderRead::kBlank;
        // A header that cannot be read may be of a save still to be applied:
        // it cannot be marked, so the rename must not happen.
        if (read == format::HeaderRead::kUnreadable) marked = false;
        if (read == format::HeaderRead::kWhole && (h.state == format::kCommitted || h.state == format::kReplaced)) {
            // What the new file holds, so that where its identity cannot tell
            // it (or a copy of it) from the old file, its bytes do.
            if (!summed) {
                identity = old >= 0 ? format::IdentityOf(old) : 0;
                if (replacement < 0 || !format::ContentSum(replacement, replacing)) replacing = 0;
                summed = true;
            }
            // A journal kept under the new file's number is of no file there is.
            const bool stale = path == PlacesFor(image, replacement, -1).byInode;
            h.state = format::kReplaced;
            h.identity = stale ? 0 : identity;
            h.replacing = replacing;
            std::uint8_t header[format::kHeaderBytes];
            format::EncodeHeader(h, header);
            // One device sector, written whole: the journal keeps one header
            // or the other. Unmarked, or not known to last, it could be
            // applied to the new file after a crash past the rename.
            if (posix_io::PwriteFull(jfd, header, format::kHeaderBytes, 0) != format::kHeaderBytes || !format::SyncData(jfd))
                marked = false;
        }
        ::close(jfd);
    }
    return marked;
}

void Retire(const std::filesystem::path& image, int old, int replacement) {
    // After the rename the old file has lost the name: it had no other when
    // it has no link left.
    for (const auto& path : PlacesReplaced(image, old, replacement, 0))
        if (MayBeApplied(path)) format::SetAside(path);
}

}  // namespace journal
