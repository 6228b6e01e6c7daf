/*
 * Writes disc objects into host folders by two routes: list rows are written from their cells,
 * directories from a guarded walk that reads the disc as it goes. Both take host names from the
 * HostNames kept for the receiving folder, write data through WriteFile and side files through
 * WriteLine, and carry on after a failed write. Failures, renames and the stop flag gather in the
 * Exporter for its whole life, so Report belongs after the last export. The two drag functions
 * each run one Exporter and turn its state into DragItems.
 */
#include "commands/export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "commands/side_files.h"
#include "disc/directory.h"
#include "disc/directory_walk.h"
#include "disc/entry_bytes.h"
#include "disc/host_services.h"
#include "disc/operation_gate.h"
#include "disc/posix_io.h"
#include "disc/unique_fd.h"

namespace commands {
namespace fs = std::filesystem;

namespace {

// Lowest byte first, whatever the host's byte order: 00 19 00 00 gives 1900 hex. Each byte is
// widened before its shift, since a plain int would overflow at << 24 for bytes from 80 hex up.
std::uint32_t LE32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::string Hex8(std::uint32_t v) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

// The attribute letters of an entry: E, D, L, W, R, each when its bit 7 is set.
std::string Letters(const std::array<std::uint8_t, 26>& e) {
    // The order of the tests is the order of the letters: bit 7 set in bytes 0, 1 and 3 gives
    // "DWR".
    std::string letters;
    if (e[4] & 0x80) letters += 'E';
    if (e[3] & 0x80) letters += 'D';
    if (e[2] & 0x80) letters += 'L';
    if (e[1] & 0x80) letters += 'W';
    if (e[0] & 0x80) letters += 'R';
    return letters;
}

// The suffix goes after the whole host name and replaces no extension: "A.B" gives "A.B.INF".
fs::path SideFile(const fs::path& folder, const std::string& host) { return folder / (host + ".INF"); }

}  // namespace

bool Exporter::WriteFile(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    // O_NOFOLLOW makes the open fail when the file's own name is a symbolic link, which then
    // counts as a failure. O_TRUNC drops the tail of a longer file already there.
    posix_io::UniqueFd fd = posix_io::OpenFd(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    bool ok = static_cast<bool>(fd);
    if (ok) {
        ok = posix_io::WriteAll(fd.Get(), bytes.data(), bytes.size());
        // A write error may show only at the close, so its result counts too.
        if (!fd.Close()) ok = false;
    }
    if (!ok) mFailures.push_back(file);
    return ok;
}

bool Exporter::WriteLine(const fs::path& file, const std::string& line) {
    const std::string text = line + "\n";
    return WriteFile(file, std::vector<std::uint8_t>(text.begin(), text.end()));
}

bool Exporter::MakeFolder(const fs::path& folder) {
    struct stat st {};
    // lstat looks at the path itself, so a link to a directory is not S_ISDIR and ends as a
    // failure, as a plain file of that name does. mkdir is tried only when lstat finds nothing.
    if (::lstat(folder.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
    } else if (::mkdir(folder.c_str(), 0777) == 0) {
        return true;
    }
    mFailures.push_back(folder);
    return false;
}

// Events go first because handling them may be what raises the abort request. mStopped is never
// cleared, so one abort also ends later exports of the same object.
void Exporter::Step() {
    if (mProcessEvents) host::ProcessEvents();
    if (ops::AbortRequested()) mStopped = true;
}

std::string Exporter::HostName(const fs::path& folder, const std::string& name, const std::string& shownPath) {
    // A folder not prepared beforehand gets an empty HostNames here, as when ExportRow is called
    // by itself. Ask once per object and use the answer for both the object and its side file.
    const std::string host = mNames[folder].Next(name);
    // Compared with the mapped name, not the stored one, so a change of characters by the mapping
    // alone is not reported.
    if (host != SafeHostName(name)) mRenamed.push_back(ShownName(shownPath) + " (" + host + ")");
    return host;
}

void Exporter::ExportRows(const fs::path& folder, const std::vector<RowCells>& rows, bool stepBetween) {
    std::vector<std::string> names;
    for (const RowCells& row : rows) names.push_back(row[kName]);
    // Replaces what was kept for this folder, so a second call starts its naming afresh. All the
    // names go in before the first row is written.
    mNames[folder] = HostNames(names);
    for (const RowCells& row : rows) {
        ExportRow(folder, row);
        if (stepBetween) Step();
        // The stop may come from this Step or from those made inside a directory row's export, so
        // it is tested even without stepBetween.
        if (mStopped) break;
    }
}

void Exporter::ExportRow(const fs::path& folder, const RowCells& row) {
    if (mStopped) return;
    const std::string host = HostName(folder, row[kName], row[kName]);
    const fs::path item = folder / host;
    if (IsDirectoryRow(row)) {
        // Listed whether or not the writes succeed; a caller learns of trouble from Failures(),
        // not from a missing item.
        mWritten.push_back(item);
        mWritten.push_back(SideFile(folder, host));
        WriteLine(SideFile(folder, host), FolderInfLine(row[kName], row[kAttr], true));
        ExportFiles(item, HexCell(row[kLoad]), row[kName]);
        return;
    }
    WriteFile(item, disc::ReadEntryBytes(HexCell(row[kSector]), HexCell(row[kSize])));
    WriteLine(SideFile(folder, host),
              FileInfLine(row[kName], row[kLoad], row[kExec], row[kSize], row[kAttr], true));
    mWritten.push_back(item);
    mWritten.push_back(SideFile(folder, host));
}

void Exporter::ExportFiles(const fs::path& folder, std::int64_t sector) { ExportFiles(folder, sector, ""); }

void Exporter::ExportFiles(const fs::path& folder, std::int64_t sector, const std::string& shownPath) {
    if (mStopped || !MakeFolder(folder)) return;
    // folders[d - 1] receives the entries met at walk depth d.
    std::vector<fs::path> folders{folder};
    adfs::WalkTree(sector, shownPath, [&](const adfs::WalkItem& it) {
        if (mStopped) return adfs::WalkStep::kStop;
        // Coming back up, this drops the folders of finished subdirectories: an entry at depth 1
        // after one at depth 3 leaves only folders[0]. Going down, the size already fits, because
        // the directory's own visit pushed its folder.
        folders.resize(static_cast<std::size_t>(it.depth));
        const fs::path& into = folders.back();
        if (!mNames.contains(into)) {
            // Every object of the directory, so that no later one loses its name
            // to an earlier one's new name.
            std::vector<std::string> names;
            for (const adfs::Entry& e : adfs::ReadDirectory(it.holder).entries) names.push_back(e.name);
            mNames[into] = HostNames(names);
        }
        // The path below the folder exported into ("GAMES.X/Y"), for the report.
        const std::string shown = shownPath.empty() ? it.path.substr(1) : it.path;
        const std::string host = HostName(into, it.name, shown);
        const std::uint8_t* e = it.bytes.data();
        adfs::WalkStep step = adfs::WalkStep::kContinue;
        if (it.isDirectory) {
            WriteLine(SideFile(into, host), FolderInfLine(it.name, Letters(it.bytes), false));
            // A copy made before the push_back, which may move the vector's elements and leave
            // `into` dangling; nothing may use `into` after it.
            const fs::path child = into / host;
            // MakeFolder stands first so that it runs even for a directory the walk will not
            // enter. When it fails, kSkip keeps out entries that would have no folder to go to.
            if (!MakeFolder(child) || it.skip != adfs::WalkSkip::kNone) step = adfs::WalkStep::kSkip;
            else folders.push_back(child);
        } else {
            WriteFile(into / host, disc::ReadEntryBytes(it.start, it.length));
            // Load, exec and length stand in the entry at offsets 10, 14 and 18, four bytes each.
            WriteLine(SideFile(into, host), FileInfLine(it.name, Hex8(LE32(e + 10)), Hex8(LE32(e + 14)),
                                                        Hex8(LE32(e + 18)), Letters(it.bytes), false));
        }
        Step();
        return mStopped ? adfs::WalkStep::kStop : step;
    });
}

void Exporter::Report() const {
    std::string text;
    // At most five paths are spelled out: 7 failures give five lines and "2 More".
    const std::size_t shown = std::min<std::size_t>(mFailures.size(), 5);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i) text += "\n";
        text += "Cannot Write File : " + mFailures[i].string();
    }
    if (mFailures.size() > shown) text += "\n" + std::to_string(mFailures.size() - shown) + " More";
    if (!mRenamed.empty()) {
        // Every object arrived, but these under names of their own.
        if (!text.empty()) text += "\n";
        text += "Files Renamed On Export : " + catalogue::NameList(mRenamed);
    }
    if (!text.empty()) host::ShowMessage(text);
}

fs::path MakePrivateFolder(const fs::path& base, const std::string& prefix) {
    std::string pattern = (base / (prefix + "XXXXXX")).string();
    // mkdtemp writes the random tail over the six X's in place, so it needs the writable string,
    // and the name is read back from it.
    if (!::mkdtemp(pattern.data())) return {};
    return fs::path(pattern);
}

DragItems ListViewDrag(const fs::path& folder, const std::vector<RowCells>& rows) {
    Exporter exporter;
    exporter.ExportRows(folder, rows);
    exporter.Report();
    // A stopped export leaves rows out without recording a failure, so both conditions are needed.
    return {exporter.Written(), exporter.Failures().empty() && !exporter.Stopped()};
}

DragItems TreeDirectoryDrag(const fs::path& folder, const std::string& name, std::int64_t sector) {
    Exporter exporter;
    const fs::path item = folder / SafeHostName(name);
    exporter.ExportFiles(item, sector);
    exporter.Report();
    // The folder is listed even when it could not be made; `complete` is then false.
    return {{item}, exporter.Failures().empty() && !exporter.Stopped()};
}

}  // namespace commands
