/*
 * Gives the browser tests a current disc made from raw bytes, a display that counts its rebuilds,
 * and file dialogs that replay queued answers in order.
 */
#include "browser_fixture.h"

#include <algorithm>
#include <cstring>

#include "disc/catalogue_readers.h"
#include "disc/image_files.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "support/image_builder.h"

namespace browsertest {

void MakeCurrent(const std::vector<std::uint8_t>& disc, const std::filesystem::path& datFile) {
    // A disc that fits the buffer is copied into a newly opened image. A larger one is written to
    // datFile and loaded from there, so it needs a path; giving a path forces that route for a
    // small disc too.
    if (disc.size() <= static_cast<std::size_t>(MyDiscImg::kWholeDiscBytes) && datFile.empty()) {
        Module1::DiscImg->OpenFile({}, MyDiscImg::kADL, 80, 2, 16);
        std::memcpy(Module1::DiscImg->WholeDisc(), disc.data(), disc.size());
        Module2::GetFreeSpaceMap();
    } else {
        testsupport::WriteImageFile(datFile, disc, testsupport::ImageFileKind::Dat);
        Module2::LoadDisc_DAT(datFile);
    }
    // Cleared last, so that tests start from an unchanged disc whichever route was taken.
    Module1::gDirty = false;
}

void FakeDisplay::RebuildTree() {
    ++rebuilds;
    Module1::gRebuildTree = false;
    Module1::mSelectedNode = 2;
    Module1::gSelectedNode = 0;
    RefillList();  // a rebuild ends by listing the root
}

std::optional<std::filesystem::path> FakeDialogs::ChooseImageToOpen() {
    ++opens;
    // An empty queue acts as a cancelled dialog.
    if (openAnswers.empty()) return std::nullopt;
    auto a = openAnswers.front();
    openAnswers.pop_front();
    return a;
}

std::optional<std::filesystem::path> FakeDialogs::ChooseSaveFile(const std::string& proposedName) {
    // Recorded before the queue is looked at, so a cancelled save still leaves its proposed name.
    proposals.push_back(proposedName);
    if (saveAnswers.empty()) return std::nullopt;
    auto a = saveAnswers.front();
    saveAnswers.pop_front();
    return a;
}

}  // namespace browsertest
