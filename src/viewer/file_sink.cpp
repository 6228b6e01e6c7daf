/*
 * Collects converted text in memory and passes it in large blocks to an atomic writer, whose
 * commit puts the file in place. A null mFile marks a sink that is closed or has failed, and later
 * chunks are then ignored.
 */
#include "viewer/file_sink.h"

#include "disc/host_services.h"
#include "viewer/sink_text.h"

namespace viewer {
namespace {
constexpr std::size_t kFlushAt = 1 << 20;  // few, large writes
}

std::unique_ptr<FileSink> FileSink::Create(const std::filesystem::path& file) {
    // Only a regular file (or none) is replaced: a FIFO or device there is
    // refused, never waited on.
    std::error_code ec;
    // The error code overload keeps a missing file from throwing; it simply counts as not
    // existing.
    const auto status = std::filesystem::status(file, ec);
    auto out = std::make_unique<atomic_file::AtomicFileWriter>(file);
    if ((std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) || !out->Open()) {
        host::ShowMessage("Cannot Create File : " + file.string());
        return nullptr;
    }
    return std::unique_ptr<FileSink>(new FileSink(std::move(out), file));
}

// A sink dropped without Close still commits its text; after Close this does nothing.
FileSink::~FileSink() { (void)Close(); }

void FileSink::ShowData(std::string_view chunk) {
    if (!mFile || chunk.empty()) return;
    AppendWithLineFeedsAsUtf8(mBuffer, chunk);
    if (mBuffer.size() >= kFlushAt) Flush();
}

bool FileSink::Flush() {
    if (!mFile) return false;
    if (!mBuffer.empty() && !mFile->Write(std::span(reinterpret_cast<const std::uint8_t*>(mBuffer.data()), mBuffer.size()))) {
        Fail();
        return false;
    }
    mBuffer.clear();
    return true;
}

void FileSink::Fail() {
    mFailed = true;
    mBuffer.clear();
    // Dropped without a commit, and Open() turns false, which tells the producer to stop.
    mFile.reset();
    host::ShowMessage("Cannot Write File : " + mPath.string());
}

bool FileSink::Close() {
    // A failed Flush has already reported and reset mFile. A second Close skips this block and
    // returns the same result.
    if (mFile && Flush()) {
        if (!mFile->Commit()) {
            mFailed = true;
            host::ShowMessage("Cannot Write File : " + mPath.string());
        }
        mFile.reset();
    }
    return !mFailed;
}

}  // namespace viewer
