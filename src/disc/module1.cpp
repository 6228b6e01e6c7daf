/*
 * Sets up and resets the program's shared globals, builds the window title and finds the resource
 * folder from the executable's location. Init makes the disc image object that GetByte reads
 * through; ResetAll drops it again and ends by running the callbacks collected through
 * AddResetter.
 */
#include "disc/module1.h"

#include "disc/posix_io.h"

#include "disc/operation_gate.h"

#include <unistd.h>

#include "disc/cf_devices.h"
#include "disc/host_services.h"
#include "disc/my_disc_img.h"

namespace Module1 {
namespace {
std::filesystem::path gExecutable;

std::filesystem::path ExecutablePath() {
    // A path given to SetExecutablePath wins over the /proc link; if the link cannot be read
    // either, the result is empty.
    if (!gExecutable.empty()) return gExecutable;
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : self;
}
}  // namespace

void Init() {
    DiscImg = std::make_unique<MyDiscImg>();
    // Zero indices and length empty the ring; the old entries of RXBuff stay in place.
    RXTail = 0;
    RXHead = 0;
    RXLen = 0;
    gTraceFileOpen = false;
    gTraceWindow = false;
    gsFile.clear();
}

void MsgBar(const std::string& text) {
    auto* status = host::Current().status;
    status->SetStatusText(text);
    status->SetTitle(WindowTitle());
}

std::string WindowTitle() { return "Sectrove - " + gsRoot + (gDirty ? "*" : ""); }

void SetExecutablePath(const std::filesystem::path& exe) { gExecutable = exe; }

std::filesystem::path ResourceFolderPath() {
    // "Resources" beside bin/ in the build folder; installed, the prefix keeps it
    // under share/ (bin/sectrove and share/sectrove/Resources).
    const auto parent = ExecutablePath().parent_path().parent_path();
    std::error_code ec;
    // For /opt/x/bin/sectrove the parent is /opt/x, so /opt/x/Resources is tried before
    // /opt/x/share/sectrove/Resources.
    for (const auto& folder : {parent / "Resources", parent / "share" / "sectrove" / "Resources"})
        if (std::filesystem::exists(folder, ec)) return folder;
    return parent / "Resources";
}

std::optional<std::filesystem::path> GetResourceFolder() {
    const auto exe = ExecutablePath();
    // With an empty path the search would become relative to the working directory.
    if (exe.empty()) return std::nullopt;
    const auto folder = ResourceFolderPath();
    std::error_code ec;
    if (std::filesystem::exists(folder, ec)) return folder;
    return std::nullopt;
}

std::int64_t GetByte(std::int64_t offset, std::int64_t mask) {
    return DiscImg ? (DiscImg->Data(offset) & mask) : 0;
}

namespace {
std::vector<Resetter>& Resetters() {
    // Built on the first call, so registrations made while other files' statics are being
    // initialised find a live list.
    static std::vector<Resetter> resetters;
    return resetters;
}
}  // namespace

bool AddResetter(Resetter reset) {
    Resetters().push_back(reset);
    return true;
}

void ResetAll() {
    ops::Reset();
    cf::SetDeviceLister({});
    gExecutable.clear();
    posix_io::SetFaultHook({});
    // From here until Init runs again DiscImg is null and GetByte answers 0.
    DiscImg.reset();
    gsRoot.clear();
    gsFile.clear();
    gDirty = false;
    gTracks = gHeads = gSectors = 0;
    gCFPick = false;
    FreeSpaceMap.fill(0);
    FreeSpaceLen.fill(0);
    FreeSpaceNum = 0;
    mSelectedItem = mSelectedNode = gSelectedNode = 0;
    gDropRow = 0;
    gX = 0;
    gRebuildTree = false;
    gOldString.clear();
    gDone = false;
    a_read = a_write = a_locked = a_change = false;
    a_load.clear();
    a_exec.clear();
    gStr.clear();
    gDoFind = false;
    gOffset = gSize = 0;
    gCancel = false;
    fn.clear();
    gColPick = 0;
    std::fill(RXBuff.begin(), RXBuff.end(), 0);
    RXHead = RXTail = RXLen = 0;
    RXTimeout = false;
    TXAbort = false;
    gSerialPort = 0;
    gSerialPortOpen = false;
    gTraceWindow = false;
    gTraceFileOpen = false;
    // Runs last, over globals already reset; the list itself is kept, so the next ResetAll calls
    // the same functions.
    for (const Resetter reset : Resetters()) reset();
}

}  // namespace Module1
