#include "viewer/file_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "disc/host_services.h"
#include "disc/posix_io.h"
#include "viewer/sink_text.h"

namespace viewer {
namespace {
constexpr std::size_t kFlushAt = 1 << 20;  // few, large writes
}

std::unique_ptr<FileSink> FileSink::Create(const std::filesystem::path& file) {
    // Non-blocking, so that a FIFO without a reader refuses rather than hangs.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) ::close(fd);
        host::ShowMessage("Cannot Create File : " + file.string());
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return std::unique_ptr<FileSink>(new FileSink(fd, file));
}

FileSink::~FileSink() { (void)Close(); }

void FileSink::ShowData(std::string_view chunk) {
    if (mFd < 0 || chunk.empty()) return;
    AppendWithLineFeedsAsUtf8(mBuffer, chunk);
    if (mBuffer.size() >= kFlushAt) Flush();
}

bool FileSink::Flush() {
    if (mFd < 0) return false;
    if (!mBuffer.empty() &&
        !posix_io::WriteAll(mFd, reinterpret_cast<const std::uint8_t*>(mBuffer.data()), mBuffer.size())) {
        Fail();
        return false;
    }
    mBuffer.clear();
    return true;
}

void FileSink::Fail() {
    mFailed = true;
    mBuffer.clear();
    if (mFd >= 0) ::close(mFd);
    mFd = -1;
    host::ShowMessage("Cannot Write File : " + mPath.string());
}

bool FileSink::Close() {
    if (mFd >= 0 && Flush()) {
        const int fd = mFd;
        mFd = -1;
        if (::close(fd) != 0) {
            mFailed = true;
            host::ShowMessage("Cannot Write File : " + mPath.string());
        }
    }
    return !mFailed;
}

}  // namespace viewer
