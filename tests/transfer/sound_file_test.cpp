// The completion sound made by scripts/make-xfer-wav.py is a PCM WAV file.
#include <gtest/gtest.h>

#include <filesystem>

#include "transfer/transfer_rig.h"

namespace {
// Checks the header fields and length of the sound file in the source tree, with Le joining
// little-endian bytes from the last down: 44 AC 00 00 in hex gives 44100.
std::uint32_t Le(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v * 256 + b[at + static_cast<std::size_t>(i)];
    return v;
}
}  // namespace

TEST(CompletionSound, IsAShortPcmWave) {
    const char* source = SECTROVE_SOURCE_ROOT;
    const auto bytes = xfer_test::ReadFile(std::filesystem::path(source) / "resources" / "xfer.wav");
    // Stops the test on a short file, since Le and the string reads below index up to byte 43
    // unchecked.
    ASSERT_GT(bytes.size(), 44u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(Le(bytes, 20, 2), 1u);   // PCM
    EXPECT_EQ(Le(bytes, 22, 2), 1u);   // mono
    EXPECT_EQ(Le(bytes, 34, 2), 16u);  // 16-bit
    const std::uint32_t rate = Le(bytes, 24, 4);
    EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "data");
    // Data bytes over 2 bytes per mono sample, over samples per second.
    const double seconds = Le(bytes, 40, 4) / 2.0 / rate;
    EXPECT_GT(seconds, 0.1);
    EXPECT_LT(seconds, 2.0);
    EXPECT_EQ(bytes.size(), 44u + Le(bytes, 40, 4));
}
