// Shared by the screen and teletext tests: a disc made current from bytes, a
// file list of literal rows, and recording fakes of the two windows.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/application.h"
#include "screens/indexed_picture.h"
#include "screens/screen_view.h"
#include "screens/teletext_view.h"

namespace screenstest {

// Makes a floppy disc of `sectors` sectors current, filled with zeros.
void MakeBlankDisc(std::int64_t sectors = 2560);
// Writes bytes onto the current disc from a disc byte offset.
void Poke(std::int64_t offset, const std::vector<std::uint8_t>& bytes);

// A file list of literal rows: name, attributes, sequence, load, exec, size, sector.
struct FakeList {
    std::vector<std::array<std::string, 7>> rows;
    // A file row of `length` bytes at `sector`, cells as the main list writes them.
    void AddFile(const std::string& name, std::int64_t length, std::int64_t sector);
    // A directory row: its sector in "Load", empty Size and Sector.
    void AddDirectory(const std::string& name, std::int64_t sector);
    app::FileListAccess Access();
    // Puts `bytes` on the disc at `sector` and makes them the one row of the
    // list, selected, with the given length in its Size cell.
    void SelectOnly(const std::string& name, std::int64_t sector, const std::vector<std::uint8_t>& bytes,
                    std::int64_t length);
};

struct FakeScreenWindow final : screens::ScreenWindow {
    void SetTitle(const std::string& t) override { title = t; ++titles; }
    void SetTimerEnabled(bool on) override { timer = on; }
    void UpdatePalet(const std::array<screens::Rgb, 16>& cols, int n) override {
        swatches.assign(cols.begin(), cols.begin() + n);
    }
    void RefreshCanvas() override { ++refreshes; }
    std::string title;
    int titles = 0;
    bool timer = false;
    std::vector<screens::Rgb> swatches;
    int refreshes = 0;
};

struct FakeTeletextWindow final : screens::TeletextWindow {
    void SetTitle(const std::string& t) override { title = t; }
    void RefreshCanvas() override { ++refreshes; }
    std::string title;
    int refreshes = 0;
};

// Colours as literals, independent of the code's tables.
inline constexpr screens::Rgb kBlack = 0x000000, kRed = 0xFF0000, kGreen = 0x00FF00, kYellow = 0xFFFF00,
                              kBlue = 0x0000FF, kMagenta = 0xFF00FF, kCyan = 0x00FFFF, kWhite = 0xFFFFFF,
                              kGrey = 0x808080;

}  // namespace screenstest
