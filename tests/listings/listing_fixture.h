// Fixture of the listing tests: fake host services, a private folder, a sink
// that records what a producer writes, and a helper that makes an
// ImageBuilder image the open disc.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "disc/catalogue_readers.h"
#include "disc/image_files.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "support/fake_host.h"
#include "support/image_builder.h"
#include "support/temp_dir.h"
#include "viewer/view_sink.h"

namespace listtest {

// The line of stars above and below each folder's path in a recursive listing.
inline const std::string kStars(40, '*');
// What a listing says of a disc whose catalogue is not a directory.
inline constexpr char kRefusal[] = "This does not appear to be a Directory structure\r";

// Records every chunk, the title and the name; closes after `closeAfter` chunks when set.
class RecordingSink final : public viewer::ViewSink {
public:
    void ShowData(std::string_view chunk) override {
        chunks.emplace_back(chunk);
        text += chunk;
        if (closeAfter >= 0 && static_cast<int>(chunks.size()) >= closeAfter) open = false;
    }
    bool Open() const override { return open; }
    void SetTitle(const std::string& t) override { titles.push_back(t); }
    void SetName(const std::string& n) override { name = n; ++namesSet; }

    std::vector<std::string> chunks;
    std::string text;
    std::vector<std::string> titles;
    std::string name;
    int namesSet = 0;
    bool open = true;
    int closeAfter = -1;
};

inline std::string Blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// The text split at each CR, the CRs dropped; a trailing CR gives no empty last element.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\r') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

class ListingTest : public ::testing::Test {
protected:
    // Makes the image the open disc, used in place as a hard-disc image file.
    void Load(const testsupport::ImageBuilder& img) {
        const auto path = dir / "disc.dat";
        testsupport::WriteImageFile(path, img.Bytes(), testsupport::ImageFileKind::Dat);
        Module1::DiscImg->OpenFile(path, MyDiscImg::kDAT, 1, 1, 1);
        Module2::GetFreeSpaceMap();
        Module1::gDirty = false;
    }

    FakeHost host;
    TempDir dir;
};

}  // namespace listtest
