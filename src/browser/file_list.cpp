/*
 * Turns the entries of one ADFS directory into rows of text and puts them in name order.
 * FileListOf joins the two steps: ReadFileList makes the rows in slot order, then SortFileList
 * reorders them in place. No rows are kept between calls, so a changed directory has to be listed
 * again.
 */
#include "browser/file_list.h"

#include <algorithm>

#include "catalogue/edit_rules.h"
#include "catalogue/host_items.h"
#include "disc/adfs_layout.h"
#include "disc/directory.h"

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
    if (sector < 0) return rows;
    const adfs::Directory dir = adfs::ReadDirectory(sector);
    // As with a negative sector, the caller gets an empty list and cannot tell it from an empty
    // directory.
    if (!dir.hugoAtStart) return rows;
    rows.reserve(dir.entries.size());
    for (const adfs::Entry& e : dir.entries) {
        FileListRow row;
        const auto texts = adfs::ListTexts(e);
        std::copy(texts.begin(), texts.end(), row.cells.begin());
        row.directory = e.IsDirectory();
        row.entry = e;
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
    // "Attr" is tested first because a file's "Load" cell may also parse as hex, though it names
    // no directory.
    if (row.cells[kColAttr].find('D') == std::string::npos) return -1;
    return ParseHex(row.cells[kColLoad]);
}

}  // namespace browser
