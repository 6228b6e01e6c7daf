// Which block devices are offered as CompactFlash cards, over a made-up /sys tree.
#include <gtest/gtest.h>

#include <fstream>

#include "disc/cf_devices.h"
#include "support/temp_dir.h"

namespace {

class CardDevices : public ::testing::Test {
protected:
    void SetUp() override {
        files.sysBlock = dir / "sys" / "block";
        files.mounts = dir / "mounts";
        files.swaps = dir / "swaps";
        files.devFolder = "/dev";
        std::filesystem::create_directories(files.sysBlock);
        std::filesystem::create_directories(dir / "devices" / "pci" / "usb1");
        std::filesystem::create_directories(dir / "devices" / "pci" / "ata1");
        Write(files.mounts, "/dev/sda2 / ext4 rw 0 0\nproc /proc proc rw 0 0\n");
        Write(files.swaps, "Filename Type Size Used Priority\n/dev/sda3 partition 100 0 -2\n");
    }
    static void Write(const std::filesystem::path& p, const std::string& text) { std::ofstream(p) << text; }

    // A disc under /sys/block: `bus` "usb" or "ata", removable flag and size.
    void Disc(const std::string& name, const std::string& bus, bool removable, long long size) {
        const auto real = dir / "devices" / "pci" / (bus == "usb" ? "usb1" : "ata1") / name;
        std::filesystem::create_directories(real);
        Write(real / "removable", removable ? "1\n" : "0\n");
        Write(real / "size", std::to_string(size) + "\n");
        std::filesystem::create_directory_symlink(real, files.sysBlock / name);
    }

    TempDir dir;
    cf::SystemFiles files;
};

TEST_F(CardDevices, OnlyRemovableOrUsbDiscsWithASizeAndNothingMounted) {
    Disc("sda", "ata", false, 1000000);   // the system disc: root and swap
    Disc("sdb", "usb", false, 2097152);   // a USB card reader
    Disc("sdc", "ata", true, 4000);       // removable
    Disc("sdd", "usb", true, 0);          // reader with no card
    Disc("sde", "usb", true, 5000);       // has a mounted partition
    Disc("mmcblk0", "ata", true, 8000);   // SD slot
    Disc("loop0", "ata", true, 100);      // not a disc of the right kind
    Disc("sdf", "ata", false, 100);       // fixed disc, not USB
    Write(files.mounts, "/dev/sda2 / ext4 rw 0 0\n/dev/sde1 /media/x vfat rw 0 0\n");
    const std::vector<std::filesystem::path> want = {"/dev/mmcblk0", "/dev/sdb", "/dev/sdc"};
    EXPECT_EQ(cf::ScanBlockDevices(files), want);
}

TEST_F(CardDevices, APartitionNamedLikeAnotherDiscDoesNotHideIt) {
    Disc("mmcblk1", "usb", true, 100);
    Disc("sdb", "usb", true, 100);
    Write(files.mounts, "/dev/mmcblk10p1 /x vfat rw 0 0\n/dev/sdbb1 /y vfat rw 0 0\n");
    const std::vector<std::filesystem::path> want = {"/dev/mmcblk1", "/dev/sdb"};
    EXPECT_EQ(cf::ScanBlockDevices(files), want);
}

TEST_F(CardDevices, AtMostTenSortedByName) {
    for (char c = 'p'; c >= 'b'; --c) Disc(std::string("sd") + c, "usb", true, 100);
    const auto got = cf::ScanBlockDevices(files);
    ASSERT_EQ(got.size(), cf::kMaxCardDevices);
    EXPECT_EQ(got.front(), "/dev/sdb");
    EXPECT_EQ(got.back(), "/dev/sdk");
}

TEST_F(CardDevices, TheListerCanBeReplacedAndRestored) {
    cf::SetDeviceLister([&] { return std::vector<std::filesystem::path>{dir / "card.img"}; });
    EXPECT_EQ(cf::CandidateDevices(), std::vector<std::filesystem::path>{dir / "card.img"});
    cf::SetDeviceLister({});
    for (const auto& d : cf::CandidateDevices()) EXPECT_NE(d.filename().string().substr(0, 4), "loop");
}

}  // namespace
