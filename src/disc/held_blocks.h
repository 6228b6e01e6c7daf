// The changed blocks an image used in place holds until it is saved, by block
// number, in ascending order.
//
// A compaction of a large disc changes tens of thousands of blocks, and a save
// then reads them all: so the blocks' bytes lie side by side in a few large
// pieces of memory (never one allocation per block, never zeroed first), and
// the blocks are found through a table of pages of block numbers, with a bit
// for each block held, so finding one, or the next one from a place on, takes
// a few steps whatever the number held.
//
// Its interface is that of an ordered map from block number to the block's
// bytes (a span that stays where it is until clear()).
//
// Memory let go is kept, up to a bound, for the next blocks held (of this
// image or the next one opened): first touching fresh memory costs a page
// fault per page, which on some systems takes longer than the copy it serves.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

class HeldBlocks {
public:
    using Entry = std::pair<std::int64_t, std::span<std::uint8_t>>;

    class iterator {
    public:
        iterator() = default;
        const Entry& operator*() const { return mEntry; }
        const Entry* operator->() const { return &mEntry; }
        iterator& operator++() {
            *this = mOwner->At(mOwner->Next(mEntry.first + 1));
            return *this;
        }
        bool operator==(const iterator& o) const { return mEntry.first == o.mEntry.first; }

    private:
        friend class HeldBlocks;
        iterator(const HeldBlocks* owner, std::int64_t block, std::uint8_t* bytes, std::size_t n)
            : mOwner(owner), mEntry(block, std::span<std::uint8_t>(bytes, n)) {}
        const HeldBlocks* mOwner = nullptr;
        Entry mEntry{-1, {}};
    };

    HeldBlocks() = default;
    HeldBlocks(HeldBlocks&&) noexcept = default;
    HeldBlocks& operator=(HeldBlocks&&) noexcept = default;
    ~HeldBlocks();

    iterator begin() const { return At(Next(0)); }
    iterator end() const { return iterator(this, -1, nullptr, 0); }
    iterator find(std::int64_t block) const;
    // The first block held at or after `block`.
    iterator lower_bound(std::int64_t block) const { return At(Next(block)); }
    // The last block held (end() when none): the only use of the reverse order.
    iterator rbegin() const { return At(Last()); }
    // Holds `block` with `bytes` bytes (every block the same size until clear),
    // their contents left for the caller to fill; made: it was not held yet.
    std::pair<iterator, bool> try_emplace(std::int64_t block, std::size_t bytes);
    bool empty() const { return mCount == 0; }
    std::size_t size() const { return mCount; }
    // Lets go of every block.
    void clear();

private:
    static constexpr int kPageBits = 10;
    static constexpr std::int64_t kPageBlocks = std::int64_t(1) << kPageBits;
    struct Page {
        std::uint64_t held[kPageBlocks / 64] = {};
        std::uint8_t* bytes[kPageBlocks] = {};
    };
    // A piece of memory, given back to the spares when let go.
    struct Piece {
        std::uint8_t* bytes = nullptr;
        std::size_t size = 0;
        Piece(std::uint8_t* b, std::size_t n) : bytes(b), size(n) {}
        Piece(Piece&& o) noexcept : bytes(std::exchange(o.bytes, nullptr)), size(o.size) {}
        Piece& operator=(Piece&& o) noexcept {
            std::swap(bytes, o.bytes);
            std::swap(size, o.size);
            return *this;
        }
        ~Piece();
    };
    iterator At(std::int64_t block) const;
    std::int64_t Next(std::int64_t from) const;
    std::int64_t Last() const;
    std::uint8_t* Allocate();

    std::vector<std::unique_ptr<Page>> mPages;
    std::vector<std::uint64_t> mPagesHeld;  // a bit per page that holds a block
    std::vector<Piece> mPieces;
    std::size_t mPieceBytes = 0;  // size of the last piece
    std::size_t mUsed = 0;        // bytes of the last piece given out
    std::size_t mBlockBytes = 0;
    std::size_t mCount = 0;
};
