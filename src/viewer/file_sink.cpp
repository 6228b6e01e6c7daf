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
    posix_io::UniqueFd fd = posix_io::OpenFd(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    struct stat st {};
    if (!fd || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        host::ShowMessage("Cannot Create File : " + file.string());
        return nullptr;
    }
    const int flags = ::fcntl(fd.Get(), F_GETFL);
    if (flags >= 0) ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK);
    return std::unique_ptr<FileSink>(new FileSink(std::move(fd), file));
}

FileSink::~FileSink() { (void)Close(); }

void FileSink::ShowData(std::string_view chunk) {
    if (!mFd || chunk.empty()) return;
    AppendWithLineFeedsAsUtf8(mBuffer, chunk);
    if (mBuffer.size() >= kFlushAt) Flush();
}

bool FileSink::Flush() {
    if (!mFd) return false;
    if (!mBuffer.empty() &&
        !posix_io::WriteAll(mFd.Get(), reinterpret_cast<const std::uint8_t*>(mBuffer.data()), mBuffer.size())) {
        Fail();
        return false;
    }
    mBuffer.clear();
    return true;
}

void FileSink::Fail() {
    mFailed = true;
    mBuffer.clear();
    mFd.Reset();
    host::ShowMessage("Cannot Write File : " + mPath.string());
}

bool FileSink::Close() {
    if (mFd && Flush()) {
        if (!mFd.Close()) {
            mFailed = true;
            host::ShowMessage("Cannot Write File : " + mPath.string());
        }
    }
    return !mFailed;
}

}  // namespace viewer
