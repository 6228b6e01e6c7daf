// Opens a .dat image as the current disc the way a new start of the program
// does: whatever earlier rounds left reset, the free-space map read.
#pragma once

#include <filesystem>

#include "disc/catalogue_readers.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"

namespace bench {

inline void OpenDatAfresh(const std::filesystem::path& path) {
    Module1::ResetAll();
    Module1::Init();
    Module1::DiscImg->OpenFile(path, MyDiscImg::kDAT, 1, 1, 1);
    Module2::GetFreeSpaceMap();
}

}  // namespace bench
