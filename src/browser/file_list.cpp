#include "browser/file_list.h"

#include <algorithm>

#include "catalogue/edit_rules.h"
#include "catalogue/host_items.h"
#include "disc/adfs_layout.h"
#include "disc/catalogue_readers.h"
#include "disc/disc_text.h"
#include "disc/module1.h"

namespace browser {
namespace {

// The import's order of names is the catalogue's: letters a to z upper-cased,
// then names equal so by their bytes.
bool NameLess(const FileListRow& a, const FileListRow& b) {
    return catalogue::HostNameBefore(a.cells[kColName], b.cells[kColName]);
}

}  // namespace

std::vector<FileListRow> ReadFileList(std::int64_t sector) {
    std::vector<FileListRow> rows;
    if (sector < 0 || !Module2::HasHugo(sector)) return rows;
    for (int slot = 0; slot < adfs::kMaxEntries; ++slot) {
        FileListRow row;
        row.cells[kColName] = Module2::GetName(sector, slot);
        if (row.cells[kColName].empty()) break;
        const std::int64_t e = adfs::EntryOffset(sector, slot);
        row.cells[kColAttr] = Module4::FileAttr(e);
        row.cells[kColSeq] = "(" + Module3::Get1Hex(e + adfs::kEntrySequence) + ")";
        row.directory = Module1::GetByte(e + adfs::kAttrDirectory, 255) > 127;
        if (row.directory) {
            row.cells[kColLoad] = Module3::Get3Hex(e + adfs::kEntryStart);
        } else {
            row.cells[kColLoad] = Module3::Get4Hex(e + adfs::kEntryLoad);
            row.cells[kColExec] = Module3::Get4Hex(e + adfs::kEntryExec);
            row.cells[kColSize] = Module3::Get4Hex(e + adfs::kEntryLength);
            row.cells[kColSector] = Module3::Get3Hex(e + adfs::kEntryStart);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

void SortFileList(std::vector<FileListRow>& rows) { std::stable_sort(rows.begin(), rows.end(), NameLess); }

std::vector<FileListRow> FileListOf(std::int64_t sector) {
    auto rows = ReadFileList(sector);
    SortFileList(rows);
    return rows;
}

std::int64_t ParseHex(const std::string& text) {
    const auto value = catalogue::ParseHexField(text);
    return value ? static_cast<std::int64_t>(*value) : -1;
}

std::int64_t DirectorySectorOfRow(const FileListRow& row) {
    if (row.cells[kColAttr].find('D') == std::string::npos) return -1;
    return ParseHex(row.cells[kColLoad]);
}

}  // namespace browser
