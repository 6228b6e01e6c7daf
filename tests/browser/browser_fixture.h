// Shared by the browser core's tests: a disc made current from builder bytes, and
// recording fakes of the window's tree, list and file dialogs.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "browser/catalogue_display.h"

namespace browsertest {

// Makes the bytes the current disc: a floppy image in memory when they fit in
// 2560 sectors, else a hard-disc image written to `datFile` and used in place.
void MakeCurrent(const std::vector<std::uint8_t>& disc, const std::filesystem::path& datFile = {});

class FakeDisplay final : public browser::CatalogueDisplay {
public:
    void RebuildTree() override;
    void RefillList() override { ++refills; }
    int rebuilds = 0;
    int refills = 0;
};

// Answers the dialogs from queues; an empty queue (or nullopt) is a cancel.
class FakeDialogs final : public browser::DiscDialogs {
public:
    std::optional<std::filesystem::path> ChooseImageToOpen() override;
    std::optional<std::filesystem::path> ChooseSaveFile(const std::string& proposedName) override;
    std::deque<std::optional<std::filesystem::path>> openAnswers, saveAnswers;
    int opens = 0;
    std::vector<std::string> proposals;
};

}  // namespace browsertest
