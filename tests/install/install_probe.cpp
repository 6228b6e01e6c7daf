// Helper of the install check, run from outside the build tree.
//
//   install_probe resources     prints the resource folder this executable finds
//                               from where it lies (exit 1 and "none" if none)
//   install_probe images DIR    writes blank discs made by the application's own
//                               formatter and savers: DIR/real.adl, DIR/real.adf
//                               and DIR/harddisc.dat
#include <cstdio>
#include <filesystem>
#include <string>

#include "disc/disc_text.h"
#include "disc/image_files.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "support/fake_host.h"

namespace {

int Resources() {
    const auto folder = Module1::GetResourceFolder();
    std::puts(folder ? folder->c_str() : "none");
    return folder ? 0 : 1;
}

bool Blank(const std::filesystem::path& file, std::int64_t tracks, std::int64_t heads, std::int64_t sectors,
           std::int64_t type) {
    FakeHost host;
    if (!Module3::NewDisc(type == MyDiscImg::kDAT ? file : std::filesystem::path(), tracks, heads, sectors, type))
        return false;
    switch (type) {
        case MyDiscImg::kADF: return Module2::SaveDisc_ADF(file);
        case MyDiscImg::kADL: return Module2::SaveDisc_ADL(file);
        default: return Module2::SaveDisc_DAT(file, false);
    }
}

int Images(const std::filesystem::path& dir) {
    const bool ok = Blank(dir / "real.adl", 80, 2, 16, MyDiscImg::kADL) &&
                    Blank(dir / "real.adf", 80, 1, 16, MyDiscImg::kADF) &&
                    Blank(dir / "harddisc.dat", 10, 4, 33, MyDiscImg::kDAT);
    if (!ok) std::fputs("install_probe: an image could not be made\n", stderr);
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "resources" && argc == 2) return Resources();
    if (command == "images" && argc == 3) return Images(argv[2]);
    std::fputs("usage: install_probe resources | images DIR\n", stderr);
    return 2;
}
