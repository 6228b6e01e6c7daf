#include "listings/listing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "disc/posix_io.h"

namespace listings {
namespace {
constexpr std::size_t kHeldBytes = 64 * 1024;
}

ListingFile::~ListingFile() { (void)Close(); }

Outcome ListingFile::Create(const std::filesystem::path& file) {
    (void)Close();
    mPath = file;
    mFailed = false;
    // Non-blocking, so that a FIFO without a reader cannot hold the open; a
    // regular file then writes as usual.
    posix_io::UniqueFd fd = posix_io::OpenFd(file.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    struct stat st {};
    if (!fd || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || ::ftruncate(fd.Get(), 0) != 0)
        return Outcome::Refused("Cannot Create File : " + file.string());
    mFd = std::move(fd);
    return Outcome::Ok();
}

void ListingFile::ShowData(std::string_view chunk) {
    if (!Open()) return;
    for (std::size_t from = 0; from < chunk.size();) {
        const std::size_t cr = chunk.find('\r', from);
        if (cr == std::string_view::npos) {
            mHeld.append(chunk.substr(from));
            break;
        }
        mHeld.append(chunk.substr(from, cr + 1 - from));
        mHeld += '\n';
        from = cr + 1;
    }
    if (mHeld.size() >= kHeldBytes) Flush();
}

void ListingFile::Flush() {
    if (!mFd || mHeld.empty()) return;
    if (!mFailed && !posix_io::WriteAll(mFd.Get(), reinterpret_cast<const std::uint8_t*>(mHeld.data()), mHeld.size()))
        mFailed = true;
    mHeld.clear();
}

Outcome ListingFile::Close() {
    if (!mFd) return Outcome::Ok();
    Flush();
    if (!mFd.Close()) mFailed = true;
    if (mFailed) return Outcome::Refused("Cannot Write File : " + mPath.string());
    return Outcome::Ok();
}

}  // namespace listings
