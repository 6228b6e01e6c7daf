#include "disc/entry_bytes.h"

#include <algorithm>

#include "disc/adfs_layout.h"
#include "disc/catalogue_readers.h"
#include "disc/module1.h"

namespace disc {

std::vector<std::uint8_t> ReadEntryBytes(std::int64_t startSector, std::int64_t length) {
    if (!Module1::DiscImg || startSector < 0 || length <= 0) return {};
    // The disc is as large as its map says or its image holds, whichever is more,
    // and never more than the image kind can address.
    const std::int64_t discSectors = std::max(Module2::Read24(adfs::kMapTotal), Module1::DiscImg->SourceSectors());
    const std::int64_t limit = std::min(Module1::DiscImg->Limit(), discSectors * 256);
    if (startSector > limit / 256) return {};
    const std::int64_t start = startSector * 256;
    const std::int64_t available = std::max<std::int64_t>(0, limit - start);
    const std::int64_t n = std::min(length, available);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n));
    if (n > 0) Module1::DiscImg->ReadBytes(start, bytes);
    return bytes;
}

}  // namespace disc
