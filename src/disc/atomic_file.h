// Writing a host file so that a failure never harms the file already there:
// the bytes go to a temporary file in the same folder, which is flushed to disc
// and renamed over the destination only when every write succeeded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

class AtomicFileWriter {
public:
    explicit AtomicFileWriter(std::filesystem::path destination);
    ~AtomicFileWriter();  // discards the temporary file unless committed
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Creates the temporary file; false when it cannot be created, or when
    // the destination is an image another opener holds in place (InUse()).
    bool Open();
    bool InUse() const { return mInUse; }
    // Appends bytes (buffered); false once any write has failed.
    bool Write(std::span<const std::uint8_t> bytes);
    // Flushes, syncs and renames over the destination; false on any failure,
    // in which case the destination is untouched.
    bool Commit();
    // Drops the temporary file.
    void Discard();
    bool Failed() const { return mFailed; }
    // The temporary file's descriptor, for writes at chosen offsets (pwrite);
    // -1 before Open and after Commit or Discard.
    int Descriptor() const { return mFd; }
    // The file the temporary file replaces (a link's target, not the link).
    const std::filesystem::path& Destination() const { return mDestination; }

private:
    bool FlushBuffer();
    std::filesystem::path mDestination;
    std::filesystem::path mTemp;
    int mFd = -1;
    bool mFailed = false;
    bool mCommitted = false;
    bool mInUse = false;
    std::string mBuffer;
};

// The whole file in one call.
bool WriteFileAtomically(const std::filesystem::path& destination, std::span<const std::uint8_t> bytes);
