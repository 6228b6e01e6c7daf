/*
 * Builds a valid chain of ten nested directories, then overwrites every slot of the root and of
 * the chain with directory entries leading one level down and finally back to the root.
 */
#include "support/hostile_discs.h"

#include <string>

#include "support/image_builder.h"

namespace testsupport {

std::vector<std::uint8_t> LoopingFanOutDisc() {
    ImageBuilder img(2560);
    std::vector<std::uint32_t> dirs{2};
    std::string pathName = "$";
    for (int level = 1; level <= 10; ++level) {
        dirs.push_back(img.AddDirectory(pathName, "X"));
        pathName += ".X";
    }
    // Gives level 10 a next sector, so dirs[level + 1] exists there and closes the loop.
    dirs.push_back(2);
    for (std::size_t level = 0; level <= 10; ++level) {
        for (int slot = 0; slot < 47; ++slot) {
            const std::int64_t e = static_cast<std::int64_t>(dirs[level]) * 256 + 5 + 26 * slot;
            img.PokeBytes(e, {'X', 'X', 'X', 0x80 | 'X', 13});
            img.Poke24(e + 22, dirs[level + 1]);
        }
    }
    img.Poke24(2 * 256 + 5 + 26 * 46 + 22, 0xFFFFF0);
    return img.Bytes();
}

}  // namespace testsupport
