// The sink of "View As ... To Disc": every chunk goes to a text file, with an
// LF after every CR and the characters as UTF-8, nothing before, between or
// after the chunks.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "disc/atomic_file.h"
#include "viewer/view_sink.h"

namespace viewer {

class FileSink final : public ViewSink {
public:
    // Starts the file new and empty; a file of that name is replaced by it at
    // Close, whole (until then it stays as it was). A file that cannot be
    // created is reported ("Cannot Create File : " + path) and gives null.
    // Only regular files are written: a FIFO or a device is refused.
    static std::unique_ptr<FileSink> Create(const std::filesystem::path& file);
    ~FileSink() override;

    void ShowData(std::string_view chunk) override;
    // False once a write has failed; the failure has then been reported once
    // ("Cannot Write File : " + path) and nothing more is written.
    bool Open() const override { return mFile != nullptr; }
    // The window that owns the sink keeps the title and the name.
    void SetTitle(const std::string&) override {}
    void SetName(const std::string&) override {}

    // Writes what is buffered and puts the file in place; false when anything failed.
    bool Close();
    const std::filesystem::path& Path() const { return mPath; }

private:
    FileSink(std::unique_ptr<atomic_file::AtomicFileWriter> file, std::filesystem::path path)
        : mFile(std::move(file)), mPath(std::move(path)) {}
    bool Flush();
    void Fail();

    std::unique_ptr<atomic_file::AtomicFileWriter> mFile;
    bool mFailed = false;
    std::filesystem::path mPath;
    std::string mBuffer;  // converted text not yet written
};

}  // namespace viewer
