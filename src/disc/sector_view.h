// Bounds-checked, little-endian access to bytes of the disc held in memory.
//
// Every number on an ADFS disc is stored least significant byte first: sector
// numbers and counts in 3 bytes, addresses and lengths in 4. `SectorView` reads
// them from a span and `SectorWriter` stores them into one. Nothing here reads or
// writes outside its span: a byte past the end reads as 0 (a short image or a
// clipped first sector behaves as if zero-filled) and a write past the end is
// dropped. Callers that must tell the two apart ask `Has` first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace adfs {

class SectorView {
public:
    constexpr SectorView() = default;
    constexpr explicit SectorView(std::span<const std::uint8_t> bytes) : mBytes(bytes) {}

    // True when `count` bytes from `offset` all lie inside the view.
    constexpr bool Has(std::size_t offset, std::size_t count = 1) const {
        return offset <= mBytes.size() && count <= mBytes.size() - offset;
    }
    constexpr std::size_t size() const { return mBytes.size(); }
    constexpr std::span<const std::uint8_t> bytes() const { return mBytes; }

    // The byte at `offset`, 0 past the end.
    constexpr std::uint8_t u8(std::size_t offset) const {
        return offset < mBytes.size() ? mBytes[offset] : std::uint8_t{0};
    }
    constexpr std::uint32_t u16le(std::size_t offset) const {
        if (!Has(offset, 2)) return le(offset, 2);
        return static_cast<std::uint32_t>(mBytes[offset] | mBytes[offset + 1] << 8);
    }
    constexpr std::uint32_t u24le(std::size_t offset) const {
        if (!Has(offset, 3)) return le(offset, 3);
        return static_cast<std::uint32_t>(mBytes[offset] | mBytes[offset + 1] << 8 | mBytes[offset + 2] << 16);
    }
    constexpr std::uint32_t u32le(std::size_t offset) const {
        if (!Has(offset, 4)) return le(offset, 4);
        return u24le(offset) | static_cast<std::uint32_t>(mBytes[offset + 3]) << 24;
    }
    // The `width`-byte little-endian number at `offset` (width 1 to 4).
    constexpr std::uint32_t le(std::size_t offset, int width) const {
        std::uint32_t v = 0;
        for (int i = width - 1; i >= 0; --i) v = (v << 8) | u8(offset + static_cast<std::size_t>(i));
        return v;
    }
    // The part of the view from `offset`, at most `count` bytes (empty past the end).
    constexpr SectorView sub(std::size_t offset, std::size_t count) const {
        if (offset >= mBytes.size()) return {};
        const std::size_t n = count < mBytes.size() - offset ? count : mBytes.size() - offset;
        return SectorView(mBytes.subspan(offset, n));
    }

private:
    std::span<const std::uint8_t> mBytes;
};

class SectorWriter {
public:
    constexpr explicit SectorWriter(std::span<std::uint8_t> bytes) : mBytes(bytes) {}

    constexpr SectorView view() const { return SectorView(mBytes); }

    constexpr void u8(std::size_t offset, std::uint32_t value) {
        if (offset < mBytes.size()) mBytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
    }
    constexpr void u16le(std::size_t offset, std::uint32_t value) { le(offset, value, 2); }
    constexpr void u24le(std::size_t offset, std::uint32_t value) { le(offset, value, 3); }
    constexpr void u32le(std::size_t offset, std::uint32_t value) { le(offset, value, 4); }
    // Stores the low `width` bytes of `value` at `offset`, least significant first.
    constexpr void le(std::size_t offset, std::uint32_t value, int width) {
        for (int i = 0; i < width; ++i) u8(offset + static_cast<std::size_t>(i), value >> (8 * i));
    }

private:
    std::span<std::uint8_t> mBytes;
};

}  // namespace adfs
