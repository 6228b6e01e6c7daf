#include "cf/card_format.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <vector>

#include "cf/card_partition.h"
#include "disc/catalogue_readers.h"
#include "disc/disc_text.h"
#include "disc/job_runner.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "disc/operation_gate.h"

namespace cf {
namespace {

constexpr std::int64_t kChunk = 64;           // sectors per straight write of the zero buffer
constexpr std::int64_t kReportEvery = 256;    // progress, events and Abort every 256 sectors
constexpr std::int64_t kCatalogueSectors = 7; // the map and the root directory
constexpr std::int64_t kCatalogueBytes = kCatalogueSectors * 256;

FormatResult Refused(std::string message) { return {FormatEnd::kRefused, std::move(message)}; }

}  // namespace

std::int64_t CapacitySectors(const std::string& text) {
    // Only digits with an optional fraction: no sign, no exponent, no spaces.
    std::size_t i = 0;
    double megabytes = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        megabytes = megabytes * 10 + (text[i] - '0');
        ++i;
    }
    if (i < text.size() && text[i] == '.') {
        double scale = 0.1;
        for (++i; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, scale /= 10)
            megabytes += (text[i] - '0') * scale;
    }
    const double bytes = std::trunc(megabytes * 1048576.0);
    // Anything past a whole partition is a whole partition.
    const double cap = static_cast<double>(MyDiscImg::kCFMaxPartitionSectors + 1) * 256.0;
    return static_cast<std::int64_t>(std::min(bytes, cap)) / 256;
}

FormatResult FormatCFDisc(const std::string& spec, const std::string& capacityText, bool quick,
                          host::ProgressWindow& progress) {
    std::int64_t size = CapacitySectors(capacityText);
    Module1::gDirty = false;
    host::WaitCursorScope cursor;

    // A full format processes events: nothing else may run meanwhile.
    std::optional<ops::Hold> hold;
    if (!quick) {
        hold = ops::TryAcquire("Format CF Card");
        if (!hold) return Refused("");
    }

    MyDiscImg& disc = *Module1::DiscImg;
    const Outcome opened = Module2::LoadDisc_CF(spec);
    if (!opened) return Refused(opened.message());
    size = std::min(size, disc.DiscSize());
    if (size < (quick ? kCatalogueSectors : kChunk)) {
        disc.CloseFile();
        return Refused("Disc Too Small : " + spec);
    }

    if (!quick) {
        JobRunner job(progress, "Format CF Card");
        disc.ClearCFSector();
        const auto report = [&](std::int64_t n) {
            job.SetLabel("Formatting Sectors " + std::to_string(n) + " Of " + std::to_string(size));
            job.Step(static_cast<double>(n) / static_cast<double>(size - 1) * 100.0);
        };
        // Chunks up to the last whole 64 before the end, then the last 64
        // sectors one at a time (some of them again).
        const auto write = [&](std::int64_t first, std::int64_t count) {
            if (!job.KeepGoing()) return false;
            disc.WriteCFSector(first, count);
            if (first % kReportEvery == 0) report(first);
            return true;
        };
        bool going = true;
        for (std::int64_t off = 0; going && off <= size - kChunk - 1; off += kChunk) going = write(off, kChunk);
        for (std::int64_t s = size - kChunk; going && s < size; ++s) going = write(s, 1);
        if (!going) {
            disc.CloseFile();
            return {FormatEnd::kAborted, {}};
        }
    }

    // The map and root go through the byte setter: zeros first, then the layout.
    static const std::vector<std::uint8_t> zeros(kCatalogueBytes, 0);
    disc.WriteBytes(0, zeros);
    Module3::WriteBlankLayout(size);
    Module2::GetFreeSpaceMap();
    if (const SaveResult synced = SyncCard(); !synced) return {FormatEnd::kFinished, CannotWriteCard(synced, spec)};
    return {FormatEnd::kFinished, {}};
}

FormatEnd FormatPicked(const std::string& spec, const std::string& capacityText, bool quick,
                       host::ProgressWindow& progress) {
    Module1::gsRoot = spec;
    Module1::gCFPick = true;
    const FormatResult result = FormatCFDisc(spec, capacityText, quick, progress);
    if (!result.message.empty()) host::ShowMessage(result.message);
    if (result.end != FormatEnd::kFinished) Module1::gCFPick = false;
    return result.end;
}

}  // namespace cf
