// The text file the *EXALL of a folder writes: a view sink whose output goes
// to a host file, every CR followed by an LF, so each line ends with CR LF.
// The listing has no window, so a title and a name are not kept.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "disc/outcome.h"
#include "disc/unique_fd.h"
#include "viewer/view_sink.h"

namespace listings {

class ListingFile final : public viewer::ViewSink {
public:
    ListingFile() = default;
    ~ListingFile() override;
    ListingFile(const ListingFile&) = delete;
    ListingFile& operator=(const ListingFile&) = delete;

    // Creates the file empty (a file of that name is replaced). Only a regular
    // file, or a new one, is taken: a FIFO or device there is refused.
    Outcome Create(const std::filesystem::path& file);
    // Writes what is still held and closes the file; refused when any write failed.
    Outcome Close();
    // Writes what is held now; after a failed write Open() answers false.
    void Flush();

    // --- viewer::ViewSink ---
    void ShowData(std::string_view chunk) override;
    // False once a write failed (or before Create, after Close).
    bool Open() const override { return mFd && !mFailed; }
    void SetTitle(const std::string&) override {}
    void SetName(const std::string&) override {}

private:
    std::filesystem::path mPath;
    posix_io::UniqueFd mFd;
    bool mFailed = false;
    std::string mHeld;
};

}  // namespace listings
