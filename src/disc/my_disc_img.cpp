#include "disc/my_disc_img.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstring>

#include "disc/atomic_file.h"
#include "disc/image_files.h"
#include "disc/module1.h"
#include "disc/posix_io.h"

namespace {

constexpr std::int64_t kCFBlockBytes = 2048;   // device bytes holding one 1024-byte disc block
constexpr std::int64_t kDeviceSector = 512;

// Device bytes of card cache block `block` that lie on the device: a card whose
// size is not a whole number of blocks ends inside its last block, and writing
// the block whole there would count as a failure although every sector that
// exists was written.
std::int64_t CFBlockBytesOnDevice(std::int64_t numSecs, std::int64_t partition, std::int64_t block) {
    const std::int64_t start = partition * MyDiscImg::kCFPartitionBytes + block * kCFBlockBytes;
    return std::clamp<std::int64_t>(numSecs * kDeviceSector - start, 0, kCFBlockBytes);
}

// After sectors [first, first + count) were written straight to the image, a
// slot or a refused block holding some of them takes their new bytes too (src,
// or zeros when src is null), so that a later write-back cannot bring the old
// bytes back and a clean slot does not go stale.
void SyncCachedSectors(MyDiscImg::Buffer (&slots)[2], std::vector<std::uint8_t> (&data)[2],
                       std::map<std::int64_t, std::vector<std::uint8_t>>& pending, std::int64_t sectorBytes,
                       std::int64_t first, std::int64_t count, const std::uint8_t* src) {
    constexpr std::int64_t kSectorsPerBlock = MyDiscImg::kBlockBytes / 256;
    auto apply = [&](std::int64_t block, std::vector<std::uint8_t>& bytes) {
        const std::int64_t lo = std::max(first, block * kSectorsPerBlock);
        const std::int64_t hi = std::min(first + count, (block + 1) * kSectorsPerBlock);
        for (std::int64_t s = lo; s < hi; ++s) {
            std::uint8_t* dst = bytes.data() + (s - block * kSectorsPerBlock) * sectorBytes;
            if (src) std::memcpy(dst, src + (s - first) * sectorBytes, static_cast<std::size_t>(sectorBytes));
            else std::memset(dst, 0, static_cast<std::size_t>(sectorBytes));
        }
    };
    for (int i = 0; i < 2; ++i)
        if (slots[i].blockNumber >= 0) apply(slots[i].blockNumber, data[i]);
    for (auto& [block, bytes] : pending) apply(block, bytes);
}

// The ADFS bytes of card device bytes: the low byte of every 16-bit word. A
// whole card partition passes through here on a backup, so the common case
// takes 16 bytes at a time.
void TakeLowBytes(const std::uint8_t* words, std::uint8_t* out, std::size_t n) {
    std::size_t k = 0;
#if defined(__SSE2__)
    const __m128i low = _mm_set1_epi16(0x00FF);
    for (; k + 16 <= n; k += 16) {
        const __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words + 2 * k)), low);
        const __m128i b = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words + 2 * k + 16)), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(a, b));
    }
#endif
    for (; k < n; ++k) out[k] = words[2 * k];
}

}  // namespace

MyDiscImg::MyDiscImg()
    : mWholeDisc(kWholeDiscBytes, 0), mCFSector(32768, 0) {
    mBSector[0].assign(kCFBlockBytes, 0);
    mBSector[1].assign(kCFBlockBytes, 0);
    EmptySlots();
}

MyDiscImg::~MyDiscImg() {
    // The program's own flows close a file-backed image before replacing it; at
    // destruction only the descriptor is released, nothing is written.
    if (mReplacement) AbandonReplacement();
    if (mFileNumber != -1) ::close(static_cast<int>(mFileNumber));
}

namespace {

// Copies `count` bytes at `offset` from one descriptor to the same offset of
// another: in the kernel where it can, else through a buffer.
bool CopyRange(int from, int to, std::int64_t offset, std::int64_t count) {
    std::int64_t done = 0;
    if (!posix_io::Faulted(posix_io::Op::kWrite, to)) {
        while (done < count) {
            loff_t in = offset + done, out = offset + done;
            const ssize_t n = ::copy_file_range(from, &in, to, &out, static_cast<std::size_t>(count - done), 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += n;
        }
    } else {
        return false;
    }
    std::vector<std::uint8_t> buffer(1 << 20);
    while (done < count) {
        const std::int64_t want = std::min<std::int64_t>(static_cast<std::int64_t>(buffer.size()), count - done);
        const std::int64_t got = posix_io::PreadFull(from, buffer.data(), want, offset + done);
        if (got <= 0) return false;
        if (posix_io::PwriteFull(to, buffer.data(), got, offset + done) != got) return false;
        done += got;
    }
    return true;
}

}  // namespace

bool MyDiscImg::BeginReplacement(std::int64_t keepSectors, std::int64_t tailSector) {
    if (mType != kDAT || mFileNumber == -1 || mReplacement) return false;
    if (!WriteBack()) return false;
    const int original = static_cast<int>(mFileNumber);
    struct stat st {};
    if (::fstat(original, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    auto writer = std::make_unique<AtomicFileWriter>(mDiscFN);
    if (!writer->Open()) return false;
    const int fd = writer->Descriptor();
    const std::int64_t length = st.st_size;
    const std::int64_t keep = std::clamp<std::int64_t>(keepSectors * 256, 0, length);
    const std::int64_t tail = std::clamp<std::int64_t>(tailSector * 256, keep, length);
    const bool made = !posix_io::Faulted(posix_io::Op::kWrite, fd) && ::ftruncate(fd, length) == 0 &&
                      CopyRange(original, fd, 0, keep) && CopyRange(original, fd, tail, length - tail);
    if (!made) {
        writer->Discard();
        return false;
    }
    mReplacement = std::move(writer);
    mOriginalFd = original;
    mFileNumber = fd;
    EmptySlots();
    return true;
}

void MyDiscImg::ReadOriginal(std::int64_t offset, std::span<std::uint8_t> out) {
    if (!mReplacement) {
        ReadBytes(offset, out);
        return;
    }
    bool failed = false;
    const std::int64_t got =
        posix_io::PreadFull(mOriginalFd, out.data(), static_cast<std::int64_t>(out.size()), offset, &failed);
    if (failed) mReadFailed = true;
    const std::size_t keep = got > 0 ? static_cast<std::size_t>(got) : 0;
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(keep), out.end(), 0);
}

bool MyDiscImg::CommitReplacement() {
    if (!mReplacement) return false;
    if (!WriteBack() || mReadFailed) {
        AbandonReplacement();
        return false;
    }
    EmptySlots();
    mFileNumber = -1;
    if (!mReplacement->Commit()) {
        mReplacement.reset();
        mFileNumber = mOriginalFd;
        mOriginalFd = -1;
        return false;
    }
    mReplacement.reset();
    ::close(mOriginalFd);
    mOriginalFd = -1;
    API_Open(kDAT);
    return mFileNumber != -1;
}

void MyDiscImg::AbandonReplacement() {
    if (!mReplacement) return;
    EmptySlots();
    mPending.clear();
    mReplacement->Discard();
    mReplacement.reset();
    mFileNumber = mOriginalFd;
    mOriginalFd = -1;
}

void MyDiscImg::Swap(MyDiscImg& other) noexcept {
    using std::swap;
    swap(mDiscFN, other.mDiscFN);
    swap(mType, other.mType);
    swap(mWholeDisc, other.mWholeDisc);
    swap(mTracks, other.mTracks);
    swap(mHeads, other.mHeads);
    swap(mSectors, other.mSectors);
    swap(mFileNumber, other.mFileNumber);
    swap(mNumSecs, other.mNumSecs);
    swap(mLoadedSectors, other.mLoadedSectors);
    swap(mFileBytes, other.mFileBytes);
    swap(mReadFailed, other.mReadFailed);
    swap(mCFSector, other.mCFSector);
    swap(mBuffer, other.mBuffer);
    swap(mBSector, other.mBSector);
    swap(mPending, other.mPending);
    swap(mPartitionOffsetOn, other.mPartitionOffsetOn);
    swap(mWriteFailed, other.mWriteFailed);
    swap(mDroppedWrites, other.mDroppedWrites);
    swap(mReplacement, other.mReplacement);
    swap(mOriginalFd, other.mOriginalFd);
}

void MyDiscImg::SetFileName(const std::filesystem::path& file) {
    mDiscFN = file;
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    mFileBytes = ec ? 0 : static_cast<std::int64_t>(size);
}

std::int64_t MyDiscImg::TailBytes() const {
    if (IsFileBacked()) return 0;
    return std::max<std::int64_t>(mFileBytes - kWholeDiscBytes, 0);
}

void MyDiscImg::EmptySlots() {
    for (auto& b : mBuffer) b = Buffer{};
}

std::int64_t MyDiscImg::Limit() const {
    switch (mType) {
        case kDAT: return kMaxHardDiscBytes;
        // A card partition ends where the device or the partition does.
        case kCF: return std::max<std::int64_t>(DiscSize(), 0) * 256;
        default: return kWholeDiscBytes;
    }
}

// --- opening and closing -------------------------------------------------

void MyDiscImg::OpenFile(const std::filesystem::path& file, std::int64_t type, std::int64_t tracks,
                         std::int64_t heads, std::int64_t sectors) {
    if (mFileNumber != -1) CloseFile();
    mDiscFN = file;
    mTracks = tracks;
    mHeads = heads;
    mSectors = sectors;
    mType = type;
    mPending.clear();
    mReadFailed = false;
    switch (type) {
        case kADF: ReadDisc_ADF(); break;
        case kADL: ReadDisc_ADL(); break;
        case kDAT:
            API_Open(kDAT);
            EmptySlots();
            break;
        case kCF:
            API_Open(kCF);
            EmptySlots();
            MeasureDevice();
            break;
        default: break;
    }
}

void MyDiscImg::CloseFile() {
    if (mType == kADF || mType == kADL) {
        // A floppy image is written to its own file only when that is a file the
        // user chose: the bare start-up name is no file at all.
        if (!mDiscFN.empty() && mDiscFN.is_absolute()) {
            bool ok = mType == kADF ? Module2::SaveDisc_ADF(mDiscFN) : Module2::SaveDisc_ADL(mDiscFN);
            if (!ok) mWriteFailed = true;
        }
    } else if (mType == kDAT || mType == kCF) {
        if (mFileNumber != -1) {
            WriteBack();
            EmptySlots();
            mPending.clear();
            API_Close();
        }
    }
    mFileNumber = -1;
}

void MyDiscImg::Flush() {
    CloseFile();
    OpenFile(mDiscFN, mType, mTracks, mHeads, mSectors);
}

bool MyDiscImg::WriteBack() {
    bool ok = true;
    for (int slot = 0; slot < 2; ++slot) {
        if (mBuffer[slot].dirty == 1) {
            if (WriteBlockBack(slot)) {
                mBuffer[slot].dirty = 0;
            } else {
                ok = false;
            }
        }
    }
    for (auto it = mPending.begin(); it != mPending.end();) {
        const std::int64_t bytes =
            mType == kCF ? CFBlockBytesOnDevice(mNumSecs, mTracks, it->first) : kBlockBytes;
        const std::int64_t at = mType == kCF ? it->first * kCFBlockBytes : it->first * kBlockBytes;
        if (API_Write(at, it->second.data(), bytes) == bytes) {
            it = mPending.erase(it);
        } else {
            ok = false;
            ++it;
        }
    }
    if (!ok) mWriteFailed = true;
    return ok;
}

// --- the cache -------------------------------------------------------------

bool MyDiscImg::WriteBlockBack(int slot) {
    const std::int64_t block = mBuffer[slot].blockNumber;
    if (block < 0) return true;
    const std::int64_t stride = mType == kCF ? kCFBlockBytes : kBlockBytes;
    const std::int64_t bytes = mType == kCF ? CFBlockBytesOnDevice(mNumSecs, mTracks, block) : kBlockBytes;
    if (API_Write(block * stride, mBSector[slot].data(), bytes) == bytes) return true;
    mWriteFailed = true;
    return false;
}

int MyDiscImg::GetBuffer(std::int64_t offset) {
    const std::int64_t block = offset / kBlockBytes;
    if (mBuffer[0].blockNumber == block) return 0;
    if (mBuffer[1].blockNumber == block) return 1;

    int slot;
    if (mBuffer[0].blockNumber == -1) {
        slot = 0;
    } else if (mBuffer[1].blockNumber == -1) {
        slot = 1;
    } else {
        slot = mBuffer[0].mostRecent ? 1 : 0;
        if (mBuffer[slot].dirty == 1 && !WriteBlockBack(slot) && mFileNumber != -1) {
            // The file refused the block: keep its bytes rather than lose them,
            // and try again at the next write-back.
            mPending[mBuffer[slot].blockNumber] = mBSector[slot];
        }
    }

    const std::int64_t bytes = mType == kCF ? kCFBlockBytes : kBlockBytes;
    auto pending = mPending.find(block);
    if (pending != mPending.end()) {
        mBSector[slot] = pending->second;
        mPending.erase(pending);
        mBuffer[slot].dirty = 1;
    } else {
        API_Read(block * bytes, mBSector[slot].data(), bytes);
        mBuffer[slot].dirty = 0;
    }
    mBuffer[slot].blockNumber = block;
    mBuffer[slot].mostRecent = 1;
    mBuffer[1 - slot].mostRecent = 0;
    return slot;
}

// --- byte access -------------------------------------------------------------

std::uint8_t MyDiscImg::Data(std::int64_t offset) {
    if (offset < 0 || offset >= Limit()) return 0;
    if (mType == kDAT) return mBSector[GetBuffer(offset)][offset & 1023];
    if (mType == kCF) return mBSector[GetBuffer(offset)][2 * (offset & 1023)];
    return mWholeDisc[static_cast<std::size_t>(offset)];
}

void MyDiscImg::SetData(std::int64_t offset, std::uint8_t value) {
    if (offset < 0 || offset >= Limit()) {
        ++mDroppedWrites;
        return;
    }
    if (mType == kDAT || mType == kCF) {
        const int slot = GetBuffer(offset);
        mBSector[slot][mType == kCF ? 2 * (offset & 1023) : (offset & 1023)] = value;
        mBuffer[slot].dirty = 1;
    } else {
        mWholeDisc[static_cast<std::size_t>(offset)] = value;
    }
    Module1::gDirty = true;
}

bool MyDiscImg::FileHoldsBlocks(std::int64_t first, std::int64_t last) const {
    for (const auto& slot : mBuffer) {
        if (slot.dirty == 1 && slot.blockNumber >= first && slot.blockNumber <= last) return false;
    }
    const auto pending = mPending.lower_bound(first);
    return pending == mPending.end() || pending->first > last;
}

void MyDiscImg::ReadBytes(std::int64_t offset, std::span<std::uint8_t> out) {
    // Whole blocks that neither a slot nor the list of refused blocks holds are
    // read straight from the file or device, many at a time: a long sequential
    // read (an image copy) then costs a few large transfers instead of one per
    // block, and leaves the cache as it was. Short reads go through the cache.
    constexpr std::int64_t kDirectBlocks = 256;
    const std::int64_t limit = Limit();
    // A short read inside the disc whose blocks no slot holds changed and none
    // waits to be written is one read of the file: a directory (1,280 bytes over
    // two or three blocks) then costs one transfer and leaves the cache as it was.
    const auto size = static_cast<std::int64_t>(out.size());
    if (mType == kDAT && offset >= 0 && size > 0 && size <= 4 * kBlockBytes && offset + size <= limit &&
        FileHoldsBlocks(offset / kBlockBytes, (offset + size - 1) / kBlockBytes)) {
        API_Read(offset, out.data(), size);
        return;
    }
    std::size_t i = 0;
    while (i < out.size()) {
        const std::int64_t at = offset + static_cast<std::int64_t>(i);
        if (at < 0) {
            const std::size_t n = std::min<std::size_t>(out.size() - i, static_cast<std::size_t>(-at));
            std::memset(out.data() + i, 0, n);
            i += n;
            continue;
        }
        if (at >= limit) {
            std::memset(out.data() + i, 0, out.size() - i);
            break;
        }
        const std::size_t inRange = std::min<std::size_t>(out.size() - i, static_cast<std::size_t>(limit - at));
        if (mType == kDAT || mType == kCF) {
            const std::int64_t block = at / kBlockBytes;
            const std::int64_t in = at & 1023;
            std::int64_t run = 0;
            if (in == 0) {
                const std::int64_t whole = std::min<std::int64_t>(static_cast<std::int64_t>(inRange) / kBlockBytes, kDirectBlocks);
                const auto nextPending = mPending.lower_bound(block);
                const std::int64_t pendingAt = nextPending == mPending.end() ? INT64_MAX : nextPending->first;
                while (run < whole && block + run != mBuffer[0].blockNumber && block + run != mBuffer[1].blockNumber &&
                       block + run != pendingAt)
                    ++run;
            }
            if (run >= 2) {
                std::uint8_t* dst = out.data() + i;
                const std::int64_t bytes = run * kBlockBytes;
                if (mType == kDAT) {
                    API_Read(block * kBlockBytes, dst, bytes);
                } else {
                    static std::vector<std::uint8_t> words;
                    words.resize(static_cast<std::size_t>(kDirectBlocks * kCFBlockBytes));
                    API_Read(block * kCFBlockBytes, words.data(), 2 * bytes);
                    TakeLowBytes(words.data(), dst, static_cast<std::size_t>(bytes));
                }
                i += static_cast<std::size_t>(bytes);
                continue;
            }
            const int slot = GetBuffer(at);
            const std::size_t n = std::min<std::size_t>(inRange, static_cast<std::size_t>(kBlockBytes - in));
            const std::uint8_t* src = mBSector[slot].data();
            if (mType == kDAT) std::memcpy(out.data() + i, src + in, n);
            else TakeLowBytes(src + 2 * in, out.data() + i, n);
            i += n;
        } else {
            std::memcpy(out.data() + i, mWholeDisc.data() + at, inRange);
            i += inRange;
        }
    }
}

void MyDiscImg::WriteBytes(std::int64_t offset, std::span<const std::uint8_t> in) {
    std::size_t i = 0;
    bool wrote = false;
    while (i < in.size()) {
        const std::int64_t at = offset + static_cast<std::int64_t>(i);
        if (at < 0 || at >= Limit()) {
            ++mDroppedWrites;
            ++i;
            continue;
        }
        wrote = true;
        if (mType == kDAT) {
            // Bytes of blocks that no slot holds and none waits to be written
            // go straight to the file in one transfer: large copies and file
            // data then neither read nor evict blocks, and the cache keeps the
            // catalogue it holds.
            const std::int64_t stop = std::min(offset + static_cast<std::int64_t>(in.size()), Limit());
            std::int64_t b = at / kBlockBytes;
            while (b * kBlockBytes < stop && mBuffer[0].blockNumber != b && mBuffer[1].blockNumber != b &&
                   !mPending.contains(b)) {
                ++b;
            }
            const std::int64_t n = std::min(stop, b * kBlockBytes) - at;
            if (n > 0 && API_Write(at, in.data() + i, n) == n) {
                i += static_cast<std::size_t>(n);
                continue;
            }
        }
        if (mType == kDAT || mType == kCF) {
            const int slot = GetBuffer(at);
            const std::int64_t pos = at & 1023;
            const std::size_t n = std::min<std::size_t>(in.size() - i, static_cast<std::size_t>(kBlockBytes - pos));
            std::uint8_t* dst = mBSector[slot].data();
            if (mType == kDAT) {
                std::memcpy(dst + pos, in.data() + i, n);
            } else {
                for (std::size_t k = 0; k < n; ++k) dst[2 * (pos + static_cast<std::int64_t>(k))] = in[i + k];
            }
            mBuffer[slot].dirty = 1;
            i += n;
        } else {
            const std::size_t n = std::min<std::size_t>(in.size() - i, static_cast<std::size_t>(Limit() - at));
            std::memcpy(mWholeDisc.data() + at, in.data() + i, n);
            i += n;
        }
    }
    if (wrote) Module1::gDirty = true;
}

void MyDiscImg::ClearSector(std::int64_t sector) {
    if (sector < 0 || sector * 256 >= Limit()) {
        ++mDroppedWrites;
        return;
    }
    if (mType == kDAT) {
        static const std::uint8_t zeros[256] = {};
        if (API_Write(sector * 256, zeros, 256) != 256) mWriteFailed = true;
        SyncCachedSectors(mBuffer, mBSector, mPending, 256, sector, 1, nullptr);
    } else if (mType == kCF) {
        static const std::uint8_t zeros[512] = {};
        if (API_Write(sector * 512, zeros, 512) != 512) mWriteFailed = true;
        SyncCachedSectors(mBuffer, mBSector, mPending, kDeviceSector, sector, 1, nullptr);
    } else {
        std::memset(mWholeDisc.data() + sector * 256, 0, 256);
    }
}

void MyDiscImg::ClearSectors(std::int64_t first, std::int64_t count) {
    if (mType != kDAT) {
        for (std::int64_t s = first; s < first + count; ++s) ClearSector(s);
        return;
    }
    static const std::vector<std::uint8_t> zeros(64 * 1024, 0);
    std::int64_t s = std::max<std::int64_t>(first, 0);
    const std::int64_t end = std::min(first + count, Limit() / 256);
    while (s < end) {
        const std::int64_t n = std::min<std::int64_t>(end - s, static_cast<std::int64_t>(zeros.size()) / 256);
        if (API_Write(s * 256, zeros.data(), n * 256) != n * 256) mWriteFailed = true;
        s += n;
    }
    if (end > first) SyncCachedSectors(mBuffer, mBSector, mPending, 256, first, end - first, nullptr);
}

std::int64_t MyDiscImg::SourceSectors() const {
    switch (mType) {
        case kDAT: {
            if (mFileNumber == -1) return 0;
            const off_t end = ::lseek(static_cast<int>(mFileNumber), 0, SEEK_END);
            // A part sector at the end still holds bytes of the image.
            return end > 0 ? (end + 255) / 256 : 0;
        }
        case kCF: return std::max<std::int64_t>(DiscSize(), 0);
        default: return mLoadedSectors;
    }
}

// --- CompactFlash ------------------------------------------------------------

std::filesystem::path MyDiscImg::CFDevicePath(const std::filesystem::path& discFN) {
    // A path written as "volume:/dev/x" names the device after its last colon;
    // a Linux path that merely contains a colon is used whole.
    const std::string s = discFN.string();
    const auto colon = s.rfind(':');
    if (colon != std::string::npos && colon + 1 < s.size() && s[colon + 1] == '/') return s.substr(colon + 1);
    return discFN;
}

void MyDiscImg::ClearCFSector() { std::fill(mCFSector.begin(), mCFSector.end(), 0); }

void MyDiscImg::WriteCFSector(std::int64_t start, std::int64_t count) {
    if (mType != kCF || count < 1 || count > 64 || start < 0 || (start + count) * 256 > Limit()) {
        ++mDroppedWrites;
        return;
    }
    const std::int64_t bytes = count * kDeviceSector;
    if (API_Write(start * kDeviceSector, mCFSector.data(), bytes) != bytes) mWriteFailed = true;
    SyncCachedSectors(mBuffer, mBSector, mPending, kDeviceSector, start, count, mCFSector.data());
}

void MyDiscImg::MeasureDevice() {
    if (mFileNumber == -1) {
        mNumSecs = 0;
        return;
    }
    mPartitionOffsetOn = false;
    std::uint8_t* scratch = mBSector[0].data();
    auto readsWhole = [&](std::int64_t sector) {
        return sector >= 0 && API_Read(sector * kDeviceSector, scratch, kDeviceSector) == kDeviceSector;
    };
    if (!readsWhole(0)) {
        mNumSecs = 0;
    } else {
        std::int64_t lo = 0, hi = kCFMaxDeviceSectors;
        while (lo < hi) {
            const std::int64_t mid = lo + (hi - lo) / 2;
            if (readsWhole(mid)) lo = mid + 1;
            else hi = mid - 1;
        }
        std::int64_t final = std::min(lo, hi);
        if (final > kCFMaxDeviceSectors - 1) final = kCFMaxDeviceSectors - 1;
        mNumSecs = 0;
        for (std::int64_t j = final - 2; j <= final; ++j) {
            if (readsWhole(j)) mNumSecs = j + 1;
        }
    }
    std::fill(mBSector[0].begin(), mBSector[0].end(), 0);
    mPartitionOffsetOn = true;
}

std::int64_t MyDiscImg::DiscSize() const {
    if (mFileNumber == -1) return 0;
    std::int64_t size = mTracks == 1 ? mNumSecs - 2097152 : mNumSecs;
    return std::min(size, kCFMaxPartitionSectors);
}

// --- host file access --------------------------------------------------------

void MyDiscImg::API_Open(std::int64_t type) {
    int fd;
    if (type == kDAT) {
        fd = ::open(mDiscFN.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        // A file opened for writing in place counts as a change to it.
        if (fd >= 0 && posix_io::Faulted(posix_io::Op::kWrite, fd)) {
            ::close(fd);
            fd = -1;
        }
    } else {
        // Exclusive: a card that the system has mounted is refused.
        fd = ::open(CFDevicePath(mDiscFN).c_str(), O_RDWR | O_EXCL | O_CLOEXEC);
    }
    mFileNumber = fd;
}

std::int64_t MyDiscImg::API_Read(std::int64_t offset, std::uint8_t* block, std::int64_t count) {
    if (mFileNumber == -1 || offset < 0) return 0;
    if (mType == kCF && mPartitionOffsetOn) offset += mTracks * kCFPartitionBytes;
    bool error = false;
    const std::int64_t got = posix_io::PreadFull(static_cast<int>(mFileNumber), block, count, offset, &error);
    // A read the file or device refused (not a short one at its end) is kept in
    // mind, so a copy of the image never passes the zeros off as its contents.
    // The size search of a card expects reads past the end and records nothing.
    if (error && mPartitionOffsetOn) mReadFailed = true;
    const std::int64_t keep = got > 0 ? got : 0;
    if (keep < count) std::memset(block + keep, 0, static_cast<std::size_t>(count - keep));
    return got;
}

std::int64_t MyDiscImg::API_Write(std::int64_t offset, const std::uint8_t* block, std::int64_t count) {
    if (mFileNumber == -1 || offset < 0) return 0;
    if (mType == kCF && mPartitionOffsetOn) offset += mTracks * kCFPartitionBytes;
    return posix_io::PwriteFull(static_cast<int>(mFileNumber), block, count, offset);
}

void MyDiscImg::API_Close() {
    if (mFileNumber != -1) {
        if (::fsync(static_cast<int>(mFileNumber)) != 0 && errno != EINVAL) mWriteFailed = true;
        if (::close(static_cast<int>(mFileNumber)) != 0) mWriteFailed = true;
    }
    mFileNumber = -1;
}
