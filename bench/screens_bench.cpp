// Speed of one screen or teletext render (what every 500 ms flash tick costs)
// against a plain pass that writes every pixel of the same picture once as
// 24-bit colour.
//
//   build/bench/screens_bench
//
// Mode2FrameWorstCase, Mode0FrameWorstCase vs RgbFill640x512: a whole 20,480-byte
// screen whose every pixel differs from its neighbour (the most runs to draw),
// read from the disc, decoded and drawn.
// TeletextPageWorstCase vs RgbFill484x504: a page of double-height graphics and
// text in changing colours, read from the disc and drawn.
#include <benchmark/benchmark.h>

#include <vector>

#include "disc/module1.h"
#include "screens/screen_view.h"
#include "screens/screens_fixture.h"
#include "screens/teletext_view.h"
#include "support/fake_host.h"
#include "support/temp_dir.h"

namespace {

using namespace screenstest;

void RgbFill(benchmark::State& state, int width, int height) {
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint8_t>(i % 7);
    const std::uint32_t table[8] = {0x000000, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    std::vector<std::uint8_t> rgb(indices.size() * 3);
    for (auto _ : state) {
        for (std::size_t i = 0; i < indices.size(); ++i) {
            const std::uint32_t c = table[indices[i]];
            rgb[3 * i] = c >> 16 & 255;
            rgb[3 * i + 1] = c >> 8 & 255;
            rgb[3 * i + 2] = c & 255;
        }
        benchmark::DoNotOptimize(rgb.data());
        benchmark::ClobberMemory();
    }
}

void RgbFill640x512(benchmark::State& state) { RgbFill(state, 640, 512); }
void RgbFill484x504(benchmark::State& state) { RgbFill(state, 484, 504); }

void ScreenFrame(benchmark::State& state, int mode, std::uint8_t pattern) {
    FakeHost host;
    MakeBlankDisc();
    std::vector<std::uint8_t> bytes(20480);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = i % 2 ? pattern : static_cast<std::uint8_t>(~pattern);
    FakeList list;
    list.SelectOnly("SCREEN", 100, bytes, 20480);
    FakeScreenWindow window;
    screens::ScreenView view(window, screens::SelectedRowOf(list.Access()));
    view.Event_Open();
    view.Tag = mode;
    view.Show_File();
    for (auto _ : state) {
        if (mode == 2) view.Timer1_Action();
        else view.Show_File();
        benchmark::DoNotOptimize(view.srcPic.Pixels().data());
    }
}

void Mode2FrameWorstCase(benchmark::State& state) { ScreenFrame(state, 2, 0x5A); }
void Mode0FrameWorstCase(benchmark::State& state) { ScreenFrame(state, 0, 0x55); }

void TeletextPageWorstCase(benchmark::State& state) {
    FakeHost host;
    MakeBlankDisc();
    std::vector<std::uint8_t> page(1024);
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 40; ++c) {
            const int k = (r * 40 + c) % 6;
            page[40 * r + c] = c == 0   ? 0x8D                                        // double height
                             : k == 0   ? static_cast<std::uint8_t>(0x91 + (c % 7))  // graphics colour
                             : k == 1   ? 0x9D                                        // background
                             : k == 2   ? 0x9A                                        // separated
                             : k == 3   ? 0x88                                        // flashing
                             : static_cast<std::uint8_t>(0x21 + (r * 40 + c) % 94);
        }
    FakeList list;
    list.SelectOnly("PAGE", 60, page, 1024);
    FakeTeletextWindow window;
    screens::TeletextView view(window, screens::SelectedRowOf(list.Access()));
    TempDir dir;
    {
        std::vector<std::uint8_t> font(3456);
        for (std::size_t i = 0; i < font.size(); ++i) font[i] = static_cast<std::uint8_t>(i * 7 % 251);
        std::FILE* f = std::fopen((dir.path() / "Teletext.fnt").c_str(), "wb");
        std::fwrite(font.data(), 1, font.size(), f);
        std::fclose(f);
    }
    if (!view.BuildMode7Font(dir.path())) state.SkipWithError("font");
    view.Event_Open();
    for (auto _ : state) {
        view.Timer1_Action();
        benchmark::DoNotOptimize(view.srcPic.Pixels().data());
    }
}

BENCHMARK(RgbFill640x512)->Unit(benchmark::kMicrosecond);
BENCHMARK(Mode2FrameWorstCase)->Unit(benchmark::kMicrosecond);
BENCHMARK(Mode0FrameWorstCase)->Unit(benchmark::kMicrosecond);
BENCHMARK(RgbFill484x504)->Unit(benchmark::kMicrosecond);
BENCHMARK(TeletextPageWorstCase)->Unit(benchmark::kMicrosecond);

}  // namespace
