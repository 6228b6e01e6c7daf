/*
 * Keeps blocks findable by number while cutting their bytes from large shared pieces of memory. A
 * block number splits into a page number and a slot in that page; one bitmap marks the slots held,
 * another the pages that hold something, so Next() and Last() skip empty stretches 64 at a time.
 * try_emplace() takes memory from Allocate(), records the pointer and both bits, and returns an
 * iterator built by At(). Blocks are not released singly: whole pieces are let go, and ~Piece()
 * puts them in a pool that TakeSpare() draws on. The pool has a lock; a HeldBlocks object has
 * none.
 */
#include "disc/held_blocks.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <mutex>
#include <new>

namespace {

// Pieces of memory grow from a small one (an edit of a few files) to large
// ones (a compaction), which the system may back with huge pages so that first
// touching tens of megabytes costs few page faults.
constexpr std::size_t kFirstPiece = 64 * 1024;
constexpr std::size_t kHugePage = 2 * 1024 * 1024;
// With blocks of up to 64 KiB, pieces double from 64 KiB through 2 MiB to this size and then stay
// at it. Sharing the same few sizes is what lets a spare from one object fit another's request.
constexpr std::size_t kLargestPiece = 4 * 1024 * 1024;

// Pieces let go, by size, for reuse; beyond the bound they go back to the system.
struct Spares {
    std::mutex lock;
    std::vector<std::pair<std::size_t, std::uint8_t*>> pieces;
    std::size_t bytes = 0;
};
constexpr std::size_t kMostSpareBytes = 128 * 1024 * 1024;

Spares& TheSpares() {
    static Spares* spares = new Spares;  // outlives every image object
    return *spares;
}

// Only an exact size matches. The bytes still hold whatever was last written there, so the caller
// must fill a block before reading it.
std::uint8_t* TakeSpare(std::size_t size) {
    Spares& s = TheSpares();
    std::lock_guard hold(s.lock);
    for (auto it = s.pieces.begin(); it != s.pieces.end(); ++it) {
        if (it->first != size) continue;
        std::uint8_t* p = it->second;
        s.pieces.erase(it);
        s.bytes -= size;
        return p;
    }
    return nullptr;
}

}  // namespace

// A moved-from piece has null bytes and gives nothing back. The inner scope ends the lock before
// free() runs.
HeldBlocks::Piece::~Piece() {
    if (!bytes) return;
    {
        Spares& s = TheSpares();
        std::lock_guard hold(s.lock);
        if (s.bytes + size <= kMostSpareBytes) {
            s.pieces.emplace_back(size, bytes);
            s.bytes += size;
            return;
        }
    }
    std::free(bytes);
}

HeldBlocks::~HeldBlocks() = default;

// A block that is not negative must be held, because its page is used unchecked; -1 from Next() or
// Last() becomes end().
HeldBlocks::iterator HeldBlocks::At(std::int64_t block) const {
    if (block < 0) return end();
    const Page& page = *mPages[static_cast<std::size_t>(block >> kPageBits)];
    return iterator(this, block, page.bytes[static_cast<std::size_t>(block & (kPageBlocks - 1))], mBlockBytes);
}

HeldBlocks::iterator HeldBlocks::find(std::int64_t block) const {
    if (block < 0) return end();
    const auto p = static_cast<std::size_t>(block >> kPageBits);
    if (p >= mPages.size() || !mPages[p] || !mPages[p]->bytes[static_cast<std::size_t>(block & (kPageBlocks - 1))]) return end();
    return At(block);
}

// Returns the lowest held number at or after `from`, or -1. For 2500 the page is 2 and the slot
// 452, so the search starts in word 7 with bits 0 to 3 masked off; if the next block held is 2510,
// bit 14 gives 2048 + 448 + 14.
std::int64_t HeldBlocks::Next(std::int64_t from) const {
    if (mCount == 0) return -1;
    from = std::max<std::int64_t>(from, 0);
    auto p = static_cast<std::size_t>(from >> kPageBits);
    if (p >= mPages.size()) return -1;
    // Within the page of `from`, then the first block of the next page held.
    if (mPages[p]) {
        const Page& page = *mPages[p];
        auto w = static_cast<std::size_t>((from & (kPageBlocks - 1)) >> 6);
        std::uint64_t bits = page.held[w] & (~std::uint64_t(0) << (from & 63));
        for (;;) {
            if (bits) return static_cast<std::int64_t>(p) * kPageBlocks + static_cast<std::int64_t>(w * 64) + std::countr_zero(bits);
            if (++w == std::size(page.held)) break;
            bits = page.held[w];
        }
    }
    // Page p is missing or has nothing left. Stepping on may pass the end of the page bitmap,
    // hence the size check below.
    ++p;
    auto q = p >> 6;
    if (q >= mPagesHeld.size()) return -1;
    std::uint64_t bits = mPagesHeld[q] & (~std::uint64_t(0) << (p & 63));
    while (!bits) {
        if (++q == mPagesHeld.size()) return -1;
        bits = mPagesHeld[q];
    }
    p = q * 64 + static_cast<std::size_t>(std::countr_zero(bits));
    const Page& page = *mPages[p];
    for (std::size_t w = 0; w < std::size(page.held); ++w)
        if (page.held[w]) return static_cast<std::int64_t>(p) * kPageBlocks + static_cast<std::int64_t>(w * 64) + std::countr_zero(page.held[w]);
    // Not reached while the bitmaps agree: a page's bit is set only after a block's bit in it.
    return -1;
}

std::int64_t HeldBlocks::Last() const {
    if (mCount == 0) return -1;
    for (std::size_t q = mPagesHeld.size(); q-- > 0;) {
        if (!mPagesHeld[q]) continue;
        // Leading zeros count down from bit 63: with bits 3 and 9 set there are 54, and 63 - 54 =
        // 9 is the highest page.
        const std::size_t p = q * 64 + 63 - static_cast<std::size_t>(std::countl_zero(mPagesHeld[q]));
        const Page& page = *mPages[p];
        for (std::size_t w = std::size(page.held); w-- > 0;)
            if (page.held[w])
                return static_cast<std::int64_t>(p) * kPageBlocks + static_cast<std::int64_t>(w * 64 + 63) - std::countl_zero(page.held[w]);
    }
    return -1;
}

std::uint8_t* HeldBlocks::Allocate() {
    // The tail of a piece too short for a block is given up. Earlier pieces stay put when mPieces
    // grows, so spans already handed out remain valid.
    if (mPieces.empty() || mUsed + mBlockBytes > mPieceBytes) {
        const std::size_t bytes = mPieces.empty() ? std::max(kFirstPiece, mBlockBytes) : std::min(2 * mPieceBytes, kLargestPiece);
        void* p = TakeSpare(bytes);
        if (!p) {
            p = bytes >= kHugePage ? std::aligned_alloc(kHugePage, bytes) : std::malloc(bytes);
            if (!p) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
            if (bytes >= kHugePage) ::madvise(p, bytes, MADV_HUGEPAGE);
#endif
        }
        mPieces.emplace_back(static_cast<std::uint8_t*>(p), bytes);
        mPieceBytes = bytes;
        mUsed = 0;
    }
    std::uint8_t* at = mPieces.back().bytes + mUsed;
    mUsed += mBlockBytes;
    return at;
}

std::pair<HeldBlocks::iterator, bool> HeldBlocks::try_emplace(std::int64_t block, std::size_t bytes) {
    if (auto it = find(block); it != end()) return {it, false};
    // The size can change only while nothing is held, since one mBlockBytes serves every iterator.
    // Allocate() resets mUsed and mPieceBytes itself once mPieces is empty.
    if (mCount == 0 && bytes != mBlockBytes) {
        // Another size of block: the pieces are cut to it afresh.
        mPieces.clear();
        mBlockBytes = bytes;
    }
    const auto p = static_cast<std::size_t>(block >> kPageBits);
    if (p >= mPages.size()) {
        mPages.resize(p + 1);
        mPagesHeld.resize(p / 64 + 1, 0);
    }
    if (!mPages[p]) mPages[p] = std::make_unique<Page>();
    const auto in = static_cast<std::size_t>(block & (kPageBlocks - 1));
    // Memory comes first: if Allocate() throws, no bit or count has changed and the block still
    // reads as not held.
    mPages[p]->bytes[in] = Allocate();
    mPages[p]->held[in / 64] |= std::uint64_t(1) << (in & 63);
    mPagesHeld[p / 64] |= std::uint64_t(1) << (p & 63);
    ++mCount;
    return {At(block), true};
}

void HeldBlocks::clear() {
    mPages.clear();
    mPagesHeld.clear();
    mCount = 0;
    mPieces.clear();
    mPieceBytes = 0;
    mUsed = 0;
}
