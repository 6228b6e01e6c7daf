#include "transfer/disc_transfer.h"

#include <algorithm>
#include <vector>

#include "disc/host_services.h"
#include "disc/image_files.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "disc/operation_gate.h"
#include "link/bbc_wait.h"
#include "link/link_protocol.h"
#include "link/link_trace.h"
#include "link/serial_link.h"
#include "transfer/image_file.h"

namespace transfer {

namespace {

constexpr char kTitle[] = "Sectrove";
// Passes at one chunk before it is given up (the first and its resends).
constexpr int kChunkTries = 9;
// Times a question of the opening is asked before a reply that does not fit
// ends the transfer.
constexpr int kOpeningAsks = 3;
// Reads of the map before the transfer gives up on it.
constexpr int kMapTries = 3;

std::string ExtensionOf(ImageKind kind) {
    switch (kind) {
        case ImageKind::Adf: return ".adf";
        case ImageKind::Adl: return ".adl";
        case ImageKind::Dat: break;
    }
    return ".dat";
}

void Trace(const std::string& text) {
    if (Module1::gTraceWindow) Module7::ShowData(text + "\r");
}

std::string Ask(const std::string& command) {
    Module7::Send_Cmd(command);
    std::string reply;
    Module7::Get_Response(reply, serial::kMaxReply);
    return reply;
}

std::string Range(std::int64_t first, std::int64_t count) {
    return std::to_string(first) + " to " + std::to_string(first + count - 1);
}

// The image open in place (a hard-disc image) is the given file.
bool IsOpenInPlace(const std::filesystem::path& file) {
    MyDiscImg* disc = Module1::DiscImg.get();
    if (!disc || !disc->IsFileBacked() || !disc->IsOpen()) return false;
    std::error_code ec;
    return std::filesystem::equivalent(disc->DiscFN(), file, ec) && !ec;
}

// The image open in place (when `file` is it) has its changes saved to the
// file before a transfer reads or replaces it, and a failure is said as a
// save of the image says it: one held by a journal that cannot be let go
// names that journal. False when the save failed.
bool SaveOpenImageFirst(const std::filesystem::path& file, bool inPlace) {
    if (!inPlace) return true;
    const SaveResult saved = Module1::DiscImg->WriteBack();
    if (!saved) host::ShowMessage(Module2::InPlaceSaveFailure(*Module1::DiscImg, saved, file.string()), kTitle);
    return static_cast<bool>(saved);
}

}  // namespace

// The opening steps wait for the BBC with the wait shown (cursor, status
// line). A failure ends the wait before its message; a wait the user stopped
// (Escape) ends the transfer without one. A BBC that sends nothing at all
// gets the one message every link command gives for it.
class DiscTransfer::OpeningWait {
public:
    OpeningWait() : mPort(serial::LinkPortName()) { mWait.emplace(mPort); }
    void End() { mWait.reset(); }
    bool Fail(const std::string& text, const std::string& title = kTitle) {
        End();
        if (!serial::WaitStopped()) host::ShowMessage(text, title);
        return false;
    }
    bool Silent() { return Fail(serial::NotRespondingText(mPort)); }

private:
    std::string mPort;
    std::optional<serial::BbcWait> mWait;
};

enum class Direction { Receive, Send };

struct DiscTransfer::Run {
    Direction direction = Direction::Receive;
    std::int64_t drive = 0;
    ImageKind kind = ImageKind::Dat;
    std::int64_t discSize = 0;
    std::int64_t planned = 0;
    bool check = false;
    ProgressWindow* window = nullptr;
    ReceiveTarget* target = nullptr;
    SendSource* source = nullptr;
    std::filesystem::path file;
    bool writeFailed = false;
    std::string failText;  // a chunk given up: the step that failed
};

bool DiscTransfer::Aborted() {
    if (ops::AbortRequested()) Module1::TXAbort = true;
    return Module1::TXAbort;
}

void DiscTransfer::CountRetry(Run& run) { run.window->SetRetries(++mRetries); }
void DiscTransfer::CountBadCrc(Run& run) { run.window->SetBadCrcs(++mBadCrcs); }
void DiscTransfer::CountBadSector(Run& run) { run.window->SetBadSectors(++mBadSectors); }

void DiscTransfer::ProgressStep(Run& run) {
    if (!Module1::TXAbort && mDone <= run.planned)
        run.window->SetProgress(run.planned > 0 ? static_cast<double>(mDone) / static_cast<double>(run.planned) * 100.0 : 100.0);
    const std::string total = std::string(run.direction == Direction::Receive ? "Read " : "Written ") +
                              std::to_string(mDone) + " of " + std::to_string(run.planned);
    run.window->SetTotalText(total);
    Trace(total);
}

void DiscTransfer::GiveUpSector(Run& run, std::int64_t& current, std::int64_t& remaining, int& limit) {
    Trace(std::string(run.direction == Direction::Receive ? "Error reading sector " : "Error writing sector ") +
          Hex6(current) + ", " + std::to_string(current));
    ++current;
    --remaining;
    ++mDone;
    limit = mBufferSectors;
}

std::unique_ptr<ProgressWindow> DiscTransfer::OpenWindow(Run& run) {
    std::unique_ptr<ProgressWindow> window = mHost.NewProgressWindow();
    run.window = window.get();
    window->Open();
    window->SetRetries(0);
    window->SetBadCrcs(0);
    window->SetBadSectors(0);
    return window;
}

// The end of a transfer that ran through: the closing check, OK in place of
// Abort, the sound.
void DiscTransfer::Conclude(Run& run) {
    if (mDone != run.planned) {
        const std::string text = "Sector write mismatch - written = " + std::to_string(mDone) + ", used = " +
                                 std::to_string(run.planned);
        Trace(text);
        host::ShowMessage(text, kTitle);
    }
    run.window->Finish();
    if (host::OptionChecked("OptionsPlayWave")) mHost.PlayWAV("xfer.wav");
}

bool DiscTransfer::Opening(OpeningWait& wait) {
    // What an earlier exchange left on the line (the late answer of a
    // command the link gave up on) must not be read as this one's replies.
    serial::SerialLink& link = serial::Current();
    link.DiscardLateBytes();
    // A BBC still busy with a *MOUNT the link gave up on (an empty drive
    // waits for a disc) answers nothing until the drive has a disc, and
    // holds every command sent meanwhile. One that answers the buffer size
    // at once is not in it (the *MOUNT was lost on the line and never ran):
    // its answer goes, and the transfer goes on. Else the drive is named.
    if (const std::optional<std::string> drive = link.StuckMountDrive()) {
        Module7::Send_Cmd(serial::BufferSizeCommand());
        std::string reply;
        if (!link.Get_Response(reply, serial::kMaxReply, serial::kDrainSilenceMs))
            return wait.Fail("Error setting drive " + *drive);
        if (!link.Swallow_Rubbish()) return wait.Silent();
    }
    // Any other command the BBC may still answer (a read held while its disc
    // was out) is settled as before a console command, so that its answer is
    // not taken for the buffer size; a BBC still busy with it after a reply's
    // wait is not responding.
    if (!link.SettleOwed(serial::kFirstByteMs)) return wait.Silent();
    if (!Module1::gSerialPortOpen && !serial::IsReadyReply(Module7::ConnectBeeb())) return wait.Silent();
    // A reply the program cannot give came damaged off the line, or with a
    // late answer: chunks of a size the BBC does not hold would be refused
    // chunk after chunk.
    const std::string reply = AskUntilFits(serial::BufferSizeCommand(), IsProgramBufferReply);
    if (reply.empty()) return wait.Silent();
    if (!IsProgramBufferReply(reply)) {
        if (!BufferSectors(reply)) return wait.Fail("Error Reading Track Buffer Size");
        return wait.Fail("Unknown Track Buffer Size : " + std::to_string(serial::LeadingNumber(reply)));
    }
    mFence = reply;
    mBufferSectors = *BufferSectors(reply);
    Trace("Transfer buffer is " + std::to_string(mBufferSectors) + " sectors");
    return true;
}

// One question of the opening steps (the buffer size, a * command), asked
// until its reply fits. The opening's questions carry no fence, so a reply
// that does not fit is in doubt: it may hold an answer that came late to an
// earlier question (one the line delivered twice, say) in front of its own,
// or come damaged off the line. It is asked again once the line has fallen
// silent, kOpeningAsks times in all; every question of the opening may be
// asked twice. Bytes already waiting that nothing asked for go first.
// Silence and the BBC's own error are answers, not doubts: silence after the
// buffer size has been answered is the command's own failure (a *MOUNT of an
// empty drive waits for a disc), reported with the step's message; an error
// marker is answered as the console answers it, so that the BBC sends its
// error text (traced) and goes back to waiting for commands. Returns the
// last reply.
std::string DiscTransfer::AskUntilFits(const std::string& command, bool (*fits)(std::string_view reply)) {
    serial::SerialLink& link = serial::Current();
    for (int ask = 1;; ++ask) {
        if (link.UnaskedBytesWaiting()) {
            Trace("Bytes nobody asked for - drained");
            if (!link.Swallow_Rubbish()) return {};
        }
        const std::string reply = Ask(command);
        if (reply.empty() || fits(reply)) return reply;
        if (serial::IsConsoleErrorReply(reply)) {
            Module7::Send_Cmd(serial::kErrorMarker);
            std::string error;
            if (Module7::Get_Response(error, serial::kMaxReply))
                Trace(command.substr(0, command.size() - 1) + ": " + error);
            return reply;
        }
        Trace("Reply does not fit - asked again once the line is quiet");
        if (ask == kOpeningAsks || !link.Swallow_Rubbish() || Aborted()) return reply;
    }
}

bool DiscTransfer::SelectDrive(OpeningWait& wait, std::int64_t drive) {
    if (!serial::IsReadyReply(AskUntilFits(serial::StarCommand("FADFS"), serial::IsReadyReply)))
        return wait.Fail("Error changing to ADFS");
    if (!serial::IsReadyReply(AskUntilFits(serial::StarCommand("MOUNT" + std::to_string(drive)), serial::IsReadyReply)))
        return wait.Fail("Error setting drive " + std::to_string(drive));
    return true;
}

// Moves the chunks of one area. False when the transfer ended early (an abort,
// or an image file that could not be written); the caller then stops.
bool DiscTransfer::AreaLoop(Run& run, const Area& area) {
    const bool receive = run.direction == Direction::Receive;
    std::int64_t current = area.first;
    std::int64_t remaining = area.Length();
    int limit = mBufferSectors;
    std::int64_t budget = 0;
    std::vector<std::uint8_t> buffer;
    // Ending on abort; sendEsc2: the BBC is waiting in the middle of an exchange.
    auto endOnAbort = [&](bool sendEsc2) {
        if (sendEsc2) {
            Module1::TXAbort = false;
            Module7::Send_Cmd(serial::kAbortSequence);
        }
        Module7::Swallow_Rubbish();
        run.window->Close();
        return false;
    };
    // The chunk taken last, while no command has gone out since: bytes that
    // come now were asked for by nobody, and put it in doubt.
    std::int64_t taken = 0;
    auto advance = [&](std::int64_t n) {
        current += n;
        remaining -= n;
        mDone += n;
        taken = n;
    };
    // The chunk in hand and how often it has been tried: a line that keeps
    // failing it is given up with the step named, never retried without end.
    std::int64_t triedAt = -1;
    int triedLimit = 0, tries = 0;
    auto giveUp = [&](int n) {
        run.failText = std::string(receive ? "Error reading sectors " : "Error writing sectors ") + Range(current, n);
        Trace(run.failText);
        run.window->Close();
        return false;
    };

    for (;;) {
        if (Aborted()) return endOnAbort(!receive);
        if (taken > 0 && serial::Current().UnaskedBytesWaiting()) {
            Trace("Bytes nobody asked for - chunk in doubt");
            Module7::Swallow_Rubbish();
            CountRetry(run);
            current -= taken;
            remaining += taken;
            mDone -= taken;
        }
        taken = 0;
        if (remaining <= 0) break;
        const int n = static_cast<int>(std::min<std::int64_t>(remaining, limit));
        // The link gave the line up (a drain it never fell silent for closed
        // the port, or the port was lost): another pass would only open it
        // again without a connect and drain it again, minutes at a time at
        // the slow speeds. The chunk is given up by name.
        if (!Module1::gSerialPortOpen) return giveUp(n);
        // A BBC that went quiet on an earlier pass (a drive that lost its
        // disc) answers that command late: nothing is sent until that answer
        // has come and gone, so that it cannot be taken for this chunk's.
        if (serial::SerialLink& link = serial::Current(); link.AnswerOwed() && !link.SettleOwed(serial::kLateAnswerMs)) {
            if (Aborted()) return endOnAbort(!receive);
            return giveUp(n);
        }
        if (current != triedAt || limit != triedLimit) {
            triedAt = current;
            triedLimit = limit;
            tries = 0;
        }
        if (++tries > kChunkTries) return giveUp(n);
        const std::string block = std::string(receive ? "Receiving Sectors " : "Sending Sectors ") + Range(current, n);
        run.window->SetBlockText(block);
        Trace(block);
        buffer.assign(static_cast<std::size_t>(n) * 256, 0);

        // The local copy of the chunk and its check value: the image file's
        // sectors (for the receive, those of the file as it stood).
        int localCrc = 0;
        const bool readLocal = !receive || (run.check && run.target->Existed());
        if (readLocal) {
            const int fd = receive ? run.target->Descriptor() : run.source->Descriptor();
            ReadChunk(fd, run.kind, run.discSize, current, n, buffer);
            for (std::uint8_t b : buffer) Module7::ADFSCalcCrc(localCrc, b);
        }

        bool needTransfer = true;
        if (run.check && readLocal) {
            serial::SerialLink& link = serial::Current();
            const std::string command = serial::CheckCommand(run.drive, current, n);
            link.Send_Cmd(command);
            link.PauseFor(serial::FenceAfterCommandMs(command));
            link.SendFence();
            std::string reply;
            const int answered = link.ReadFencedAnswer(reply, mFence);
            if (Aborted()) return endOnAbort(true);
            if (answered != serial::kBlockOk) {
                CountRetry(run);
                if (answered == serial::kBlockTimeout) Module7::Swallow_Rubbish();
                continue;
            }
            if (!serial::IsEsc2Reply(reply)) {
                const std::int64_t theirs = serial::LeadingNumber(reply);
                Trace("Received CRC of " + std::to_string(theirs));
                Trace("My CRC = " + std::to_string(localCrc));
                if (theirs == localCrc) {
                    Trace(receive ? "CRC Match - don't read" : "CRC Match - don't write");
                    needTransfer = false;
                }
            }
        }
        if (!needTransfer) {
            advance(n);
            ProgressStep(run);
            continue;
        }

        if (receive) {
            const int rc = Module7::ReceiveSectors(buffer, run.drive, current, n, mFence);
            if (Aborted()) return endOnAbort(false);
            if (rc == serial::kBlockOk) {
                for (int k = 0; k < n; ++k) {
                    const auto sector = std::span<const std::uint8_t>(buffer).subspan(static_cast<std::size_t>(k) * 256, 256);
                    if (!run.target->WriteSector(SectorFilePosition(run.kind, current + k), sector)) {
                        run.writeFailed = true;
                        Module7::Swallow_Rubbish();
                        run.window->Close();
                        return false;
                    }
                }
                advance(n);
                if (limit == 1 && --budget <= 0) limit = mBufferSectors;
            } else {
                if (rc == serial::kBlockReadError) {
                    CountBadSector(run);
                    if (limit != 1) {
                        limit = 1;
                        budget = n;
                    } else {
                        GiveUpSector(run, current, remaining, limit);
                    }
                } else if (rc == serial::kBlockTimeout || rc == serial::kBlockInDoubt) {
                    CountRetry(run);
                } else {
                    CountBadCrc(run);
                }
                // The block reader has drained the line already.
            }
            ProgressStep(run);
            continue;
        }

        // Sending: the write command, then the coded block once the BBC is ready.
        Module7::Send_Cmd(serial::WriteCommand(run.drive, current, n));
        std::string reply;
        Module7::Get_Response(reply, serial::kMaxReply);
        if (!serial::IsReadyReply(reply)) {
            Trace("Received no reply for disc " + std::to_string(run.drive) + ", sector " + std::to_string(current) +
                  " from BBC");
            // An Abort pressed while the marker was awaited ends the transfer.
            if (Aborted()) return endOnAbort(true);
            Module1::TXAbort = false;
            Module7::Send_Cmd(serial::kAbortSequence);
            Module7::Swallow_Rubbish();
            CountRetry(run);
            continue;
        }
        int wireCrc = 0;
        const bool whole = Module7::Send_Sectors(buffer, wireCrc, n);
        if (Aborted()) return endOnAbort(true);
        if (!whole) {
            // The block stalled: the BBC gives it up (or already has, and is
            // back at its command loop, where the rest would be commands).
            // The end code makes sure of it; what it answers is drained.
            Module7::Send_Cmd(serial::kAbortSequence);
            Module7::Swallow_Rubbish();
            CountRetry(run);
            continue;
        }
        Trace("Waiting for CRC");
        serial::Current().SendFence();
        const int answered = serial::Current().ReadFencedAnswer(reply, mFence);
        if (Aborted()) return endOnAbort(true);
        if (answered != serial::kBlockOk) {
            CountRetry(run);
            if (answered == serial::kBlockTimeout) Module7::Swallow_Rubbish();
        } else if (serial::IsEsc2Reply(reply)) {
            CountBadSector(run);
            if (limit > 1) {
                limit = 1;
                budget = n;
            } else {
                GiveUpSector(run, current, remaining, limit);
            }
        } else {
            const std::int64_t theirs = serial::LeadingNumber(reply);
            Trace("Received CRC of " + std::to_string(theirs));
            Trace("My CRC = " + std::to_string(wireCrc));
            if (theirs == wireCrc) {
                advance(n);
                if (limit == 1 && --budget <= 0) limit = mBufferSectors;
            } else {
                Trace("Mismatch in CRC");
                CountBadCrc(run);
            }
        }
        ProgressStep(run);
    }
    return true;
}

bool DiscTransfer::RX_DISC(std::int64_t drive, std::int64_t mode, std::filesystem::path& file) {
    file.clear();
    const bool check = host::OptionChecked("ZARADovoCheckBeforeTransfer");
    mRetries = mBadCrcs = mBadSectors = mDone = 0;
    Module1::TXAbort = false;
    OpeningWait wait;
    if (!Opening(wait) || !SelectDrive(wait, drive)) return false;

    Trace("Receiving Sectors 0 to 1 of 2");
    std::vector<std::uint8_t> mapBytes(512, 0);
    // The map is read again, as any chunk is, when its answer came damaged
    // or in doubt; a drive that cannot read it or a BBC gone silent is not
    // asked again.
    int rc = serial::kBlockTimeout;
    for (int tries = 0; tries < kMapTries; ++tries) {
        rc = Module7::ReceiveSectors(mapBytes, drive, 0, 2, mFence);
        if (rc == serial::kBlockOk || rc == serial::kBlockReadError || rc == serial::kBlockTimeout || Aborted()) break;
    }
    const auto map = rc == serial::kBlockOk ? ReadFreeSpaceMap(mapBytes) : std::nullopt;
    if (!map) return wait.Fail("Error reading free space map");
    wait.End();
    for (const std::string& line : MapTraceLines(*map))
        if (Module1::gTraceWindow) Module7::ShowData(line);

    // The kind is in the name, so that the send and the open find it again.
    const auto chosen = mHost.ChooseReceiveFile("NewDisc", ExtensionOf(KindForDiscSize(map->discSize)));
    if (!chosen) return false;
    file = *chosen;

    // The image open in place as the current disc: its changes go to the file
    // before the file is copied, and it is opened again once the new file
    // stands under its name.
    const bool inPlace = IsOpenInPlace(file);
    if (!SaveOpenImageFirst(file, inPlace)) return false;
    ReceiveTarget target;
    if (!target.Open(file, inPlace ? Module1::DiscImg->FileDescriptor() : -1)) {
        // An image another opener holds in place is not replaced under it.
        host::ShowMessage((target.InUse() ? "Disc Image In Use : " : "Cannot Write Image File : ") + file.string(), kTitle);
        return false;
    }

    Run run;
    run.drive = drive;
    run.kind = KindForDiscSize(map->discSize);
    run.discSize = map->discSize;
    run.planned = SectorsPlanned(*map, mode);
    run.check = check;
    run.target = &target;
    run.file = file;

    std::unique_ptr<ProgressWindow> window = OpenWindow(run);
    window->SetTotalText("Read 0 of " + std::to_string(run.planned));

    const std::vector<Area> areas = PlanAreas(*map, mode);
    for (const Area& area : areas) {
        Trace("Reading " + std::to_string(area.Length()) + " sectors starting at sector " + std::to_string(area.first));
        if (!AreaLoop(run, area)) {
            target.Discard();
            if (run.writeFailed) host::ShowMessage("Cannot Write Image File : " + file.string(), kTitle);
            if (!run.failText.empty()) host::ShowMessage(run.failText, kTitle);
            return false;
        }
    }
    if (areas.empty()) ProgressStep(run);

    if (!target.Commit()) {
        window->Close();
        host::ShowMessage(target.HeldBy().empty() ? "Cannot Write Image File : " + file.string()
                                                  : "Unfinished Save Not Completed : " + Module2::HeldBy(file, target.HeldBy()),
                          kTitle);
        return false;
    }
    if (inPlace) Module1::DiscImg->Flush();
    Conclude(run);
    return true;
}

bool DiscTransfer::TX_DISC(std::int64_t drive, std::int64_t mode) {
    const bool check = host::OptionChecked("ZARADovoCheckBeforeTransfer");
    mRetries = mBadCrcs = mBadSectors = mDone = 0;
    Module1::TXAbort = false;
    {
        OpeningWait wait;
        if (!Opening(wait)) return false;
    }

    const auto chosen = mHost.ChooseSendFile();
    if (!chosen) return false;
    const std::filesystem::path file = *chosen;
    const auto kind = KindForFileName(file.filename().string());
    if (!kind) {
        host::ShowMessage("Unknown image type", kTitle);
        return false;
    }
    // The image open in place: its changes go to the file before it is read.
    if (!SaveOpenImageFirst(file, IsOpenInPlace(file))) return false;
    SendSource source;
    if (!source.Open(file)) {
        host::ShowMessage("Cannot Read Image File : " + file.string(), kTitle);
        return false;
    }

    std::optional<std::int64_t> driveSize;
    {
        OpeningWait wait;
        if (!SelectDrive(wait, drive)) return false;
        driveSize = DriveSize(AskUntilFits(serial::StarCommand("FREE"),
                                           [](std::string_view reply) { return DriveSize(reply).has_value(); }));
        if (!driveSize) return wait.Fail("Error getting free space", "GetDisc Error");
    }

    const auto map = ReadFreeSpaceMap(source.MapBytes());
    if (!map) {
        host::ShowMessage("Error reading free space map", kTitle);
        return false;
    }
    for (const std::string& line : MapTraceLines(*map))
        if (Module1::gTraceWindow) Module7::ShowData(line);
    if (*kind != ImageKind::Dat && *driveSize < map->discSize) {
        host::ShowMessage("Drive " + std::to_string(drive) + " is too small for the image", kTitle);
        return false;
    }

    Run run;
    run.direction = Direction::Send;
    run.drive = drive;
    run.kind = *kind;
    run.discSize = map->discSize;
    run.planned = SectorsPlanned(*map, mode);
    run.check = check;
    run.source = &source;
    run.file = file;

    std::unique_ptr<ProgressWindow> window = OpenWindow(run);
    window->SetTitle(kSendTitle);
    const std::string first = "Written 0 of " + std::to_string(run.planned);
    window->SetTotalText(first);
    Trace(first);

    const std::vector<Area> areas = PlanAreas(*map, mode);
    for (const Area& area : areas) {
        Trace("Writing " + std::to_string(area.Length()) + " sectors starting at sector " + std::to_string(area.first));
        if (!AreaLoop(run, area)) {
            if (!run.failText.empty()) host::ShowMessage(run.failText, kTitle);
            return false;
        }
    }
    if (areas.empty()) ProgressStep(run);
    source.Close();
    Conclude(run);
    return true;
}

}  // namespace transfer
