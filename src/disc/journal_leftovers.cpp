// Journals left over: those set aside, never applied and never deleted
// unseen (a few kept per place, the oldest going first), and those of saves
// that have reached their image, let go.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <system_error>
#include <vector>

#include "disc/journal_format.h"
#include "disc/posix_io.h"
#include "disc/save_journal.h"

namespace journal {

namespace format {

namespace {

bool Exists(const std::filesystem::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

// The name journals set aside from `journal` take: its own name and ".aside"
// while that fits in a name, else a short one made from a digest of it, in the
// same folder (a rename never crosses file systems).
std::filesystem::path AsideBase(const std::filesystem::path& journal) {
    const std::string name = journal.filename().string();
    // Room for the numbers of the older ones too.
    if (name.size() + std::string(".aside-9").size() <= NAME_MAX) return journal.string() + ".aside";
    const auto digest = Sha256({reinterpret_cast<const std::uint8_t*>(name.data()), name.size()});
    static const char* hex = "0123456789abcdef";
    std::string shortName = ".sectrove-journal-";
    for (std::size_t i = 0; i < 12; ++i) {
        shortName += hex[digest[i] >> 4];
        shortName += hex[digest[i] & 15];
    }
    return journal.parent_path() / (shortName + ".aside");
}

std::filesystem::path Older(const std::filesystem::path& base, int n) {
    return n == 1 ? base : std::filesystem::path(base.string() + "-" + std::to_string(n));
}

}  // namespace

std::filesystem::path SetAside(const std::filesystem::path& journal) {
    const auto base = AsideBase(journal);
    // The newest is always `base`; those before it move one along, and the
    // oldest of the few kept goes.
    if (Exists(base)) {
        std::error_code ec;
        std::filesystem::remove(Older(base, kAsideKept), ec);
        for (int n = kAsideKept - 1; n >= 1; --n)
            if (Exists(Older(base, n))) ::rename(Older(base, n).c_str(), Older(base, n + 1).c_str());
    }
    // Set-aside names left from before this numbering went beyond the few.
    for (int n = kAsideKept + 1; n < 100; ++n) {
        std::error_code ec;
        if (!std::filesystem::remove(Older(base, n), ec)) break;
    }
    // The hook is asked with the folder, as for the folder's sync: a test
    // stands for a folder that refuses the move (a sticky folder, the
    // journal another user's) there.
    const int folder = ::open(journal.has_parent_path() ? journal.parent_path().c_str() : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool refused = folder >= 0 && posix_io::Faulted(posix_io::Op::kWrite, folder);
    if (folder >= 0) ::close(folder);
    if (refused || ::rename(journal.c_str(), base.c_str()) != 0) return {};
    SyncFolder(journal.parent_path());
    return base;
}

namespace {

// Marks the journal open on `out` done, its header written again whole and
// synced; one whose header is none of ours (or none yet) is never applied
// either. Whether the mark lasts.
bool MarkDoneIn(int out) {
    std::uint8_t header[kHeaderBytes];
    Header h;
    const HeaderRead read = ReadHeader(out, h);
    bool marked = read == HeaderRead::kBlank || read == HeaderRead::kDamaged ||
                  (read == HeaderRead::kWhole && posix_io::PreadFull(out, header, kHeaderBytes, 0) == kHeaderBytes);
    // Written again also where it already reads as done: that mark may be
    // one whose sync failed, and a failed writeback leaves its page clean, so
    // a sync alone would report success with the device still holding the
    // journal as committed.
    if (marked && read == HeaderRead::kWhole) {
        SetState(header, kDone);
        marked = posix_io::PwriteFull(out, header, kHeaderBytes, 0) == kHeaderBytes;
    }
    // The mark lasts only synced.
    return marked && SyncData(out);
}

}  // namespace

bool LetGo(const std::filesystem::path& journal, int jfd) {
    struct stat open {}, named {};
    if (::fstat(jfd, &open) != 0) return false;
    // The name holds another file now (or none): this journal is under it no more.
    auto elsewhere = [&] {
        return ::lstat(journal.c_str(), &named) != 0 ? errno == ENOENT || errno == ENOTDIR
                                                     : named.st_dev != open.st_dev || named.st_ino != open.st_ino;
    };
    if (elsewhere()) return true;
    if (::unlink(journal.c_str()) == 0) {
        if (SyncFolder(journal.parent_path())) return true;
        // The removal lasts only once its folder is synced: a power cut
        // brings the name back, the file holding what its last sync left,
        // which may be the save committed. The file, nameless now, is
        // reached through its descriptor and marked done.
        const int out = ::open(("/proc/self/fd/" + std::to_string(jfd)).c_str(), O_RDWR | O_CLOEXEC);
        if (out < 0) return false;
        struct stat st {};
        const bool marked = ::fstat(out, &st) == 0 && st.st_dev == open.st_dev && st.st_ino == open.st_ino && MarkDoneIn(out);
        ::close(out);
        return marked;
    }
    // Its folder keeps the name (a folder that refuses removals, a journal
    // that may not be removed): the journal is marked done in place, where
    // every open reads it as nothing to apply.
    const int out = ::open(journal.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (out < 0) return elsewhere();
    struct stat st {};
    if (::fstat(out, &st) != 0 || st.st_dev != open.st_dev || st.st_ino != open.st_ino) {
        ::close(out);
        return elsewhere();
    }
    const bool marked = MarkDoneIn(out);
    ::close(out);
    return marked;
}

}  // namespace format

}  // namespace journal
