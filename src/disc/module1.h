// The shared global state of the application, one namespace of named globals.
//
// Each global belongs to the subsystem that gives it its meaning; the disc image
// store owns the current disc, its name and file, the changed flag, the geometry
// and the free-space map copy. ResetAll() puts every global back to its start
// value (tests call it before each case).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "disc/my_disc_img.h"

namespace Module1 {

constexpr int kFreeSpaceSlots = 83;   // the map copy holds up to 83 runs
constexpr int kRXBuffEntries = 32769; // receive ring, indices 0 to 32768

// --- disc image store ---
inline std::unique_ptr<MyDiscImg> DiscImg;           // created by Init, never replaced
inline std::string gsRoot;                            // name of the current image
inline std::filesystem::path gsFile;                  // host file of the current image; empty = none
inline bool gDirty = false;                           // the current disc has unsaved changes
inline std::int64_t gTracks = 0, gHeads = 0, gSectors = 0;
inline bool gCFPick = false;                          // card dialog result / keep-going flag of long copies
inline std::array<std::int64_t, kFreeSpaceSlots> FreeSpaceMap{};  // start sector of free run i
inline std::array<std::int64_t, kFreeSpaceSlots> FreeSpaceLen{};  // length of free run i
inline std::int64_t FreeSpaceNum = 0;                             // number of valid runs

// --- main window and catalogue browser ---
inline std::int64_t mSelectedItem = 0;
inline std::int64_t mSelectedNode = 0;
inline std::int64_t gSelectedNode = 0;
inline std::int64_t gDropRow = 0;
inline std::int64_t gX = 0;
inline bool gRebuildTree = false;
inline std::string gOldString;
inline bool gDone = false;

// --- catalogue commands: results of the address and attribute dialogs ---
inline bool a_read = false, a_write = false, a_locked = false, a_change = false;
inline std::string a_load, a_exec;

// --- file viewer ---
inline std::string gStr;
inline bool gDoFind = false;
inline std::int64_t gOffset = 0;
inline std::int64_t gSize = 0;

// --- catalogue listings ---
inline bool gCancel = false;
inline std::string fn;

// --- screen viewers ---
inline std::uint32_t gColPick = 0;

// --- serial link ---
inline std::vector<std::int64_t> RXBuff(kRXBuffEntries, 0);
inline std::int64_t RXHead = 0, RXTail = 0, RXLen = 0;
inline bool RXTimeout = false;
inline bool TXAbort = false;
inline std::int64_t gSerialPort = 0;     // index of the host serial port the main window uses
inline bool gSerialPortOpen = false;
inline bool gTraceWindow = false;
inline bool gTraceFileOpen = false;

// Creates the disc image object, empties the receive ring, clears the trace flags
// and forgets the image file.
void Init();

// Shows text on the status line and rebuilds the window title:
// "Sectrove - " + gsRoot, with "*" appended while the disc is changed.
void MsgBar(const std::string& text);
// The window title: "Sectrove - " + gsRoot, with "*" while the disc is changed.
std::string WindowTitle();

// The folder "Resources" beside the folder that holds the executable (installed:
// share/sectrove/Resources beside it), or nothing.
std::optional<std::filesystem::path> GetResourceFolder();
// Where that folder is looked for, whether it exists or not (for messages that
// name the path looked in).
std::filesystem::path ResourceFolderPath();
// Where the executable lives; set by main() from argv[0] or /proc/self/exe.
void SetExecutablePath(const std::filesystem::path& exe);

// Puts every global back to its start value and drops the disc image object,
// then calls every resetter registered by the other modules.
void ResetAll();

// Modules outside the disc library keep globals of their own (the preferences
// store, the compaction list, the trace file ...). Each registers, once, the
// function that puts them back; ResetAll calls them in the order registered.
//   const bool kResetRegistered = Module1::AddResetter([] { FileList.clear(); });
using Resetter = void (*)();
bool AddResetter(Resetter reset);

// Reads one byte of the current disc and masks it.
std::int64_t GetByte(std::int64_t offset, std::int64_t mask);

}  // namespace Module1
