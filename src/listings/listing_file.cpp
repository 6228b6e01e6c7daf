/*
 * Turns listing text into a host file: ShowData adds line feeds and gathers the text, Flush hands
 * it to the atomic writer, and Close commits the whole. A failed write sets mFailed, which makes
 * ShowData drop text until the next Create. Create has to come first, since text is also dropped
 * while there is no writer.
 */
#include "listings/listing_file.h"

namespace listings {
namespace {
constexpr std::size_t kHeldBytes = 64 * 1024;
}

// The outcome is lost here, so a caller that must report a failed write calls Close itself first.
ListingFile::~ListingFile() { (void)Close(); }

Outcome ListingFile::Create(const std::filesystem::path& file) {
    (void)Close();
    mPath = file;
    mFailed = false;
    // Only a regular file (or none) is replaced: a FIFO or device there is refused.
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    auto out = std::make_unique<atomic_file::AtomicFileWriter>(file);
    if ((std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) || !out->Open())
        return Outcome::Refused("Cannot Create File : " + file.string());
    mFile = std::move(out);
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
        // The LF goes in right after its CR, so "A\rB" is held as "A\r\nB" and a line may be split
        // across chunks.
        mHeld += '\n';
        from = cr + 1;
    }
    if (mHeld.size() >= kHeldBytes) Flush();
}

void ListingFile::Flush() {
    if (!mFile || mHeld.empty()) return;
    if (!mFailed && !(mFile->Write(std::span(reinterpret_cast<const std::uint8_t*>(mHeld.data()), mHeld.size())) &&
                      mFile->Flush()))
        mFailed = true;
    mHeld.clear();
}

Outcome ListingFile::Close() {
    if (!mFile) return Outcome::Ok();
    Flush();
    // After a failed write the commit is skipped, so a partial listing does not replace the old
    // file.
    if (mFailed || !mFile->Commit()) mFailed = true;
    mFile.reset();
    if (mFailed) return Outcome::Refused("Cannot Write File : " + mPath.string());
    return Outcome::Ok();
}

}  // namespace listings
