/*
 * Checks how numbers of one to four bytes are read from and written to a byte buffer lowest byte
 * first, and that its end is a soft limit: missing bytes read as zero, a part cut past the end
 * comes back shorter, and writes outside are dropped without growing the buffer.
 */
#include "disc/sector_view.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

TEST(SectorView, ReadsLittleEndianNumbers) {
    const std::array<std::uint8_t, 6> bytes{0x01, 0x02, 0x03, 0x04, 0xFF, 0x80};
    const adfs::SectorView v(bytes);
    EXPECT_EQ(v.u8(4), 0xFFu);
    EXPECT_EQ(v.u16le(0), 0x0201u);
    EXPECT_EQ(v.u24le(0), 0x030201u);
    EXPECT_EQ(v.u32le(0), 0x04030201u);
    EXPECT_EQ(v.u32le(2), 0x80FF0403u);
}

TEST(SectorView, BytesPastTheEndReadAsZero) {
    const std::array<std::uint8_t, 3> bytes{0xAA, 0xBB, 0xCC};
    const adfs::SectorView v(bytes);
    EXPECT_EQ(v.u24le(1), 0x00CCBBu);
    EXPECT_EQ(v.u32le(3), 0u);
    EXPECT_EQ(v.u8(1000000), 0u);
    EXPECT_EQ(adfs::SectorView().u24le(0), 0u);
    EXPECT_TRUE(v.Has(0, 3));
    EXPECT_FALSE(v.Has(1, 3));
    // The largest offset plus 2 wraps round to 1, which would pass a plain sum against the size 3.
    EXPECT_FALSE(v.Has(static_cast<std::size_t>(-1), 2));
    EXPECT_EQ(v.sub(1, 10).size(), 2u);
    EXPECT_EQ(v.sub(5, 1).size(), 0u);
}

TEST(SectorWriter, StoresLowBytesFirstAndDropsBytesPastTheEnd) {
    std::vector<std::uint8_t> bytes(5, 0xEE);
    adfs::SectorWriter w(bytes);
    w.u24le(0, 0x12345678);  // only the low three bytes
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x78, 0x56, 0x34, 0xEE, 0xEE}));
    w.u32le(3, 0xA1B2C3D4);  // two bytes fit
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x78, 0x56, 0x34, 0xD4, 0xC3}));
    w.u8(9, 1);
    EXPECT_EQ(bytes.size(), 5u);
}

}  // namespace
