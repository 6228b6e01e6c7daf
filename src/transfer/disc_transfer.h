// Receiving a disc from a BBC drive into an image file, and sending an image
// file to a BBC drive, over the serial link: the whole disc (disc image) or
// only its used areas (data image).
//
// Both run inside the menu command that starts them. They work through the
// installed link (serial::Current(), the Module7 functions), which processes
// events while it waits; the progress window's Abort (or its close box) sets
// Module1::TXAbort, which the transfer notices at its abort points. A close of
// the main window answered Yes (ops::RequestAbort) counts as Abort too.
//
// The opening steps (connect, buffer size, ADFS and the drive, the map) show
// that they wait for the BBC: the wait cursor and the status line, Escape
// stops them without a message. A BBC that sends nothing at all gives
// "Beeb Not Responding : " and the port; once it has answered the buffer
// size, silence at a later step gets that step's own message ("Error setting
// drive 0" for a drive without a disc). Each transfer begins by discarding
// what an earlier exchange left on the line. An opening reply that does not
// fit its question (a late answer to an earlier one in front of it) is never
// taken: the question is asked again once the line is quiet, three times in
// all.
//
// A chunk that fails on the line is tried again, up to nine passes in all;
// then the transfer stops with "Error reading sectors F to L" (or "Error
// writing ..."), a receive leaving the old file. No command goes out while
// the BBC may still answer an earlier one (a drive that lost its disc answers
// once the disc is back): the transfer waits for that answer, up to three
// minutes, with Abort and Escape to stop, and discards it. A sector the BBC
// cannot read or write, tried on its own, is the only data skipped.
//
//   transfer::DiscTransfer t(host);
//   std::filesystem::path file;
//   if (t.RX_DISC(0, transfer::kDataImage, file)) ...   // file: the image written
//   t.TX_DISC(4, transfer::kDiscImage);
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "transfer/transfer_plan.h"

namespace transfer {

// The transfer progress window (a new one for each transfer). Opening it
// clears Module1::TXAbort; its Abort button and its close box set it and close
// the window. Updates after it has closed have no effect.
class ProgressWindow {
public:
    virtual ~ProgressWindow() = default;
    virtual void Open() = 0;
    virtual void SetTitle(const std::string& title) = 0;
    virtual void SetBlockText(const std::string& text) = 0;   // the chunk in transfer
    virtual void SetTotalText(const std::string& text) = 0;   // the running total
    virtual void SetRetries(std::int64_t value) = 0;
    virtual void SetBadCrcs(std::int64_t value) = 0;
    virtual void SetBadSectors(std::int64_t value) = 0;
    virtual void SetProgress(double percent) = 0;
    // The transfer ran to its end: Abort hidden, OK shown; the window stays
    // open until the user closes it.
    virtual void Finish() = 0;
    virtual void Close() = 0;
};

// What the transfers need of the desktop besides messages and options.
class TransferHost {
public:
    virtual ~TransferHost() = default;
    // The receive's save dialog for any name; nothing when cancelled.
    // `extension` is that of the image kind the disc gives (".adf", ".adl" or
    // ".dat"), for a name chosen without one.
    virtual std::optional<std::filesystem::path> ChooseReceiveFile(const std::string& proposedName,
                                                                   const std::string& extension) = 0;
    // The send's open dialog for disc images; nothing when cancelled.
    virtual std::optional<std::filesystem::path> ChooseSendFile() = 0;
    virtual std::unique_ptr<ProgressWindow> NewProgressWindow() = 0;
    // Plays a sound of the resource folder, without waiting; silent when it
    // cannot be played.
    virtual void PlayWAV(const std::string& name) = 0;
};

inline constexpr char kReceiveTitle[] = "Receive Disc Image";
inline constexpr char kSendTitle[] = "Send Disc Image";

class DiscTransfer {
public:
    explicit DiscTransfer(TransferHost& host) : mHost(host) {}

    // Receives from the drive into a file chosen in a save dialog. file is set
    // as soon as the dialog closes (empty when cancelled). True when the
    // transfer ran through to its end, also when the closing check reported a
    // mismatch; false when it stopped early.
    bool RX_DISC(std::int64_t drive, std::int64_t mode, std::filesystem::path& file);
    // Sends an .adf, .adl or .dat file chosen in an open dialog to the drive.
    // True when it ran through to its end.
    bool TX_DISC(std::int64_t drive, std::int64_t mode);

    // The counters of the last transfer (tests).
    std::int64_t Retries() const { return mRetries; }
    std::int64_t BadCrcs() const { return mBadCrcs; }
    std::int64_t BadSectors() const { return mBadSectors; }
    std::int64_t SectorsDone() const { return mDone; }

private:
    struct Run;
    class OpeningWait;
    bool Opening(OpeningWait& wait);
    std::unique_ptr<ProgressWindow> OpenWindow(Run& run);
    void Conclude(Run& run);
    bool SelectDrive(OpeningWait& wait, std::int64_t drive);
    std::string AskUntilFits(const std::string& command, bool (*fits)(std::string_view reply));
    bool AreaLoop(Run& run, const Area& area);
    bool Aborted();
    void CountRetry(Run& run);
    void CountBadCrc(Run& run);
    void CountBadSector(Run& run);
    void ProgressStep(Run& run);
    void GiveUpSector(Run& run, std::int64_t& current, std::int64_t& remaining, int& limit);

    TransferHost& mHost;
    int mBufferSectors = 0;
    // The program's reply to the buffer size command, as it came at the
    // opening: asked again after each chunk's answer, it marks where that
    // answer ends.
    std::string mFence;
    std::int64_t mRetries = 0, mBadCrcs = 0, mBadSectors = 0, mDone = 0;
};

}  // namespace transfer
