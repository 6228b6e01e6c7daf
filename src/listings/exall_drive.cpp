#include "listings/exall_drive.h"

#include <sys/stat.h>

#include <system_error>

#include "app/main_menu.h"
#include "browser/catalogue_display.h"
#include "browser/disc_commands.h"
#include "disc/adfs_layout.h"
#include "disc/catalogue_readers.h"
#include "disc/host_services.h"
#include "disc/image_files.h"
#include "disc/module1.h"
#include "disc/operation_gate.h"
#include "listings/catalogue_listing.h"
#include "listings/folder_scan.h"
#include "listings/listing_file.h"

namespace listings {
namespace {

constexpr char kHandler[] = "DiscEXALLDrive_Action";

bool KeepGoing() { return !Module1::gCancel && !ops::AbortRequested(); }

bool IsRegularFile(const std::filesystem::path& file) {
    struct stat st {};
    return ::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

ExAllDrive::ExAllDrive(ExAllDialogs& dialogs, host::ProgressWindow& progress, browser::DiscCommands& commands,
                       browser::CatalogueDisplay& display)
    : mDialogs(dialogs), mProgress(progress), mCommands(commands), mDisplay(display) {}

bool ExAllDrive::DiscEXALLDrive_Action() {
    if (ops::Busy() || mCommands.Busy()) return false;
    // A dismissed question, or a save that was cancelled or failed, keeps the
    // changed disc: the scan, which loads every image it lists, would lose it.
    if (Module1::gDirty && !mCommands.QuerySaveChanges()) return false;
    const auto folder = mDialogs.ChooseFolder();
    if (!folder) return true;
    const auto file = mDialogs.ChooseListingFile("exall.txt");
    if (!file) return false;

    auto hold = ops::TryAcquire(kExAllTitle);
    if (!hold) return false;
    {
        host::WaitCursorScope wait;
        ListingFile out;
        if (Outcome created = out.Create(*file); !created) {
            host::SetWaitCursor(false);
            host::ShowMessage(created.message());
            return false;
        }
        mFileList.clear();
        mProgress.Show();
        mProgress.SetTitle(kExAllTitle);
        mProgress.SetLabel(FoundText(0));
        mProgress.SetValue(0);

        Module1::gCancel = false;
        AuditDirectories(mProgress, *folder, mFileList, KeepGoing);
        // The listing file itself may lie in the folder under an image's name:
        // it is no image, and must never become the disc left open.
        std::erase_if(mFileList, [&file](const std::filesystem::path& image) {
            std::error_code ec;
            return std::filesystem::equivalent(image, *file, ec);
        });

        const std::size_t count = mFileList.size();
        for (std::size_t i = 1; i <= count && KeepGoing() && out.Open(); ++i) {
            ListImage(mFileList[i - 1], out);
            out.Flush();  // a full disc shows now, not after the last image
            mProgress.SetValue(100.0 * static_cast<double>(i) / static_cast<double>(count));
            host::ProcessEvents();
        }
        mProgress.Close();
        const Outcome written = out.Close();
        if (!written) {
            host::SetWaitCursor(false);
            host::ShowMessage(written.message());
        }
    }
    hold->Release();
    Reopen();
    return false;
}

void ExAllDrive::ListImage(const std::filesystem::path& image, ListingFile& out) {
    Module1::fn = image.filename().string();
    out.ShowData("\r" + ShellPath(image) + "\r\r");
    const ImageLoader loader = LoaderOf(Module1::fn);
    if (loader == ImageLoader::kNone) return;
    // The scan took regular files only; one replaced since (by a FIFO, say)
    // must not be opened, since reading it could wait for ever.
    const bool loaded = IsRegularFile(image) && (loader == ImageLoader::kAdf ? Module2::LoadDisc_ADF(image, 80, 1, 16)
                                                                              : Module2::LoadDisc_ADL(image, 80, 2, 16));
    // A listing of whatever the disc image object still holds would show the
    // previous image's catalogue under this image's path.
    if (!loaded) {
        out.ShowData("Cannot Read Disc Image : " + Module1::fn + "\r");
        return;
    }
    WriteExAll(adfs::kRootSector, Module2::GetDirName(adfs::kRootSector), out);
}

void ExAllDrive::Reopen() {
    if (!Module1::gsFile.empty()) {
        // A file that cannot be opened again is reported by the open; the tree
        // then shows the disc the object holds.
        if (!mCommands.OpenDisc(Module1::gsFile)) mDisplay.RebuildTree();
        return;
    }
    mCommands.MakeBlankStartDisc();
    mDisplay.RebuildTree();
}

void ExAllDrive::Register(app::MainMenu& menu) {
    menu.Register(kHandler, [this] { return DiscEXALLDrive_Action(); });
}

void ExAllDrive::Unregister(app::MainMenu& menu) { menu.Unregister(kHandler); }

}  // namespace listings
