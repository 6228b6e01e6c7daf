/*
 * Sets up the state the tests read: a blank in-memory disc image held by the Module1 globals, and
 * rows of text cells standing in for a file list. SelectOnly joins the two, writing bytes to the
 * disc and selecting the one row that points at them, so MakeBlankDisc has to come first.
 */
#include "screens_fixture.h"

#include <cstdio>
#include <cstring>

#include "disc/catalogue_readers.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"

namespace screenstest {

void MakeBlankDisc(std::int64_t sectors) {
    Module1::DiscImg->OpenFile({}, MyDiscImg::kADL, 80, 2, 16);
    std::memset(Module1::DiscImg->WholeDisc(), 0, MyDiscImg::kWholeDiscBytes);
    // The map's total: bytes 252 to 254.
    Module1::DiscImg->WholeDisc()[252] = static_cast<std::uint8_t>(sectors & 255);
    // For 2560 sectors (0xA00) the three bytes, low first, are 0x00, 0x0A and 0x00.
    Module1::DiscImg->WholeDisc()[253] = static_cast<std::uint8_t>(sectors >> 8 & 255);
    Module1::DiscImg->WholeDisc()[254] = static_cast<std::uint8_t>(sectors >> 16 & 255);
    Module1::gDirty = false;
}

void Poke(std::int64_t offset, const std::vector<std::uint8_t>& bytes) {
    // No bounds are checked here; the caller keeps offset plus size within the image.
    std::memcpy(Module1::DiscImg->WholeDisc() + offset, bytes.data(), bytes.size());
}

namespace {
std::string Hex(std::int64_t v, int digits) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*llX", digits, static_cast<unsigned long long>(v));
    return buf;
}
}  // namespace

void FakeList::AddFile(const std::string& name, std::int64_t length, std::int64_t sector) {
    rows.push_back({name, "WR", "00", "00001900", "00008023", Hex(length, 8), Hex(sector, 6)});
}

void FakeList::AddDirectory(const std::string& name, std::int64_t sector) {
    rows.push_back({name, "DLR", "01", Hex(sector, 6), "", "", ""});
}

void FakeList::SelectOnly(const std::string& name, std::int64_t sector, const std::vector<std::uint8_t>& bytes,
                          std::int64_t length) {
    // A sector is 256 bytes, so sector 50 starts at disc byte 12800.
    Poke(sector * 256, bytes);
    rows.clear();
    AddFile(name, length, sector);
    Module1::mSelectedItem = 0;
}

app::FileListAccess FakeList::Access() {
    app::FileListAccess a;
    // Both callbacks capture this, so the FakeList has to outlive every copy of the access object;
    // at() throws for a row or column out of range.
    a.rowCount = [this] { return static_cast<std::int64_t>(rows.size()); };
    a.cellText = [this](std::int64_t row, int column) { return rows.at(row).at(column); };
    return a;
}

}  // namespace screenstest
