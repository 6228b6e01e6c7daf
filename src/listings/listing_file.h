// The text file the *EXALL of a folder writes: a view sink whose output goes
// to a host file, every CR followed by an LF, so each line ends with CR LF.
// The listing has no window, so a title and a name are not kept.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "disc/outcome.h"
#include "disc/atomic_file.h"
#include "viewer/view_sink.h"

namespace listings {

class ListingFile final : public viewer::ViewSink {
public:
    ListingFile() = default;
    ~ListingFile() override;
    ListingFile(const ListingFile&) = delete;
    ListingFile& operator=(const ListingFile&) = delete;

    // Starts the file empty; a file of that name is replaced by it at Close,
    // whole (until then it stays as it was). Only a regular file, or a new
    // one, is taken: a FIFO or device there is refused.
    Outcome Create(const std::filesystem::path& file);
    // Writes what is still held and puts the file in place; refused when any write failed.
    Outcome Close();
    // Writes what is held now; after a failed write Open() answers false.
    void Flush();

    // --- viewer::ViewSink ---
    void ShowData(std::string_view chunk) override;
    // False once a write failed (or before Create, after Close).
    bool Open() const override { return mFile && !mFailed; }
    void SetTitle(const std::string&) override {}
    void SetName(const std::string&) override {}

private:
    std::filesystem::path mPath;
    std::unique_ptr<atomic_file::AtomicFileWriter> mFile;
    bool mFailed = false;
    std::string mHeld;
};

}  // namespace listings
