// Export to host folders: files as host files holding their bytes, directories
// as folders, each with its ".INF" side file beside it.
//
//   commands::Exporter exporter;
//   exporter.ExportRows(folder, rows);        // the selected file-list rows
//   exporter.ExportFiles(folder / "GAMES", sector);  // a directory's entries, recursively
//   exporter.Report();                        // one message: what could not be written, what was renamed
//
// The export only reads the disc. Bytes come through disc::ReadEntryBytes, so a
// length or start sector of a damaged catalogue gives the bytes that lie on the
// disc (the side file keeps the catalogue's length). Directories are walked
// with the guarded walk: a directory is entered once per export, only when it
// is marked "Hugo" at both ends, and never deeper than the walk's bound; one
// that is not entered still gets its folder and side file. Host names are made
// safe, so nothing is written outside the chosen folder; files are created
// without following symbolic links, and an existing symbolic link is never
// used as a folder. Objects of one directory whose names map to one host name
// all arrive: each later one gets a host name of its own (HostNames), its side
// file keeps the true name, and the report names them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "commands/list_rows.h"
#include "commands/side_files.h"

namespace commands {

class Exporter {
public:
    // processEvents: whether the directory export processes pending events after
    // each entry (always, in the program; benchmarks turn it off).
    explicit Exporter(bool processEvents = true) : mProcessEvents(processEvents) {}

    // Exports selected rows of one directory into `folder`, in order, each as
    // ExportRow does; with `stepBetween`, Step() after every row.
    void ExportRows(const std::filesystem::path& folder, const std::vector<RowCells>& rows, bool stepBetween = false);
    // Exports one selected row into `folder`: a file row as the host file and its
    // side file, built from the cells; a directory row as its side file, then its
    // folder filled from the disc. The side-file lines end with a blank. Its
    // host name keeps clear of those of the rows ExportRows was given.
    void ExportRow(const std::filesystem::path& folder, const RowCells& row);
    // Exports every entry of the directory at `sector` into `folder` (made when it
    // is not a folder yet), subdirectories recursively.
    void ExportFiles(const std::filesystem::path& folder, std::int64_t sector);

    // The top-level host items ExportRow wrote, in order: object, then side file.
    const std::vector<std::filesystem::path>& Written() const { return mWritten; }
    // Host items that could not be made or written.
    const std::vector<std::filesystem::path>& Failures() const { return mFailures; }
    // The export was stopped (an abort of the running operation was asked for).
    bool Stopped() const { return mStopped; }
    // Objects written under a host name other than their mapped one: "X/Y
    // (X_Y~2)", by their path below the folder exported into.
    const std::vector<std::string>& Renamed() const { return mRenamed; }
    // Shows one message naming what could not be written and what was renamed;
    // nothing when neither happened.
    void Report() const;
    // Processes pending events once (when the exporter does) and notes an abort
    // request; the directory export does it after every entry.
    void Step();

private:
    void ExportFiles(const std::filesystem::path& folder, std::int64_t sector, const std::string& shownPath);
    // The host name of the next object exported into `folder`, noting a rename.
    std::string HostName(const std::filesystem::path& folder, const std::string& name, const std::string& shownPath);
    bool WriteFile(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);
    bool WriteLine(const std::filesystem::path& file, const std::string& line);
    bool MakeFolder(const std::filesystem::path& folder);

    bool mProcessEvents;
    bool mStopped = false;
    std::vector<std::filesystem::path> mWritten;
    std::vector<std::filesystem::path> mFailures;
    std::map<std::filesystem::path, HostNames> mNames;  // by the folder exported into
    std::vector<std::string> mRenamed;
};

// A new folder only this user can enter (mode 0700) inside `base`, named
// "<prefix>XXXXXX" with a random tail; empty when it cannot be made.
std::filesystem::path MakePrivateFolder(const std::filesystem::path& base, const std::string& prefix);

// What a drag of rows out of the window delivers: each selected row written
// into `folder` as Export File writes it, and the host items in drag order
// (object, side file, object, side file, ...). complete is false when anything
// could not be written; the drag should then not go ahead.
struct DragItems {
    std::vector<std::filesystem::path> items;
    bool complete = true;
};
DragItems ListViewDrag(const std::filesystem::path& folder, const std::vector<RowCells>& rows);
// A directory dragged from the tree: its entries exported into the folder
// named after it inside `folder`; the drag carries that folder alone.
DragItems TreeDirectoryDrag(const std::filesystem::path& folder, const std::string& name, std::int64_t sector);

}  // namespace commands
