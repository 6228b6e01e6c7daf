// Which block devices are offered as CompactFlash cards, over a made-up /sys
// tree, mount and swap tables, and a made-up /dev with its by-id links.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>

#include "disc/cf_devices.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Paths = std::vector<fs::path>;

class CardDevices : public ::testing::Test {
protected:
    void SetUp() override {
        files.sysBlock = dir / "sys" / "block";
        files.mounts = dir / "mountinfo";
        files.swaps = dir / "swaps";
        files.devFolder = "/dev";
        files.fileRoot = dir / "root";
        files.systemRoot = dir / "root";
        fs::create_directories(files.sysBlock);
        fs::create_directories(dir / "root" / "dev" / "disk" / "by-id");
        fs::create_directories(dir / "devices" / "pci" / "usb1");
        fs::create_directories(dir / "devices" / "pci" / "ata1");
        Write(files.mounts, "/dev/sda2 / ext4 rw 0 0\nproc /proc proc rw 0 0\n");
        Write(files.swaps, "Filename Type Size Used Priority\n/dev/sda3 partition 100 0 -2\n");
    }
    static void Write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

    // A disc under /sys/block: `bus` "usb" or "ata", removable flag, size and
    // partitions. Made-up discs take major numbers from 4000 on, which no
    // real device has, so the temporary folder's own device never matches one
    // by chance; partition k has minor k.
    void Disc(const std::string& name, const std::string& bus, bool removable, long long size, int partitions = 0) {
        const auto real = dir / "devices" / "pci" / (bus == "usb" ? "usb1" : "ata1") / name;
        fs::create_directories(real / "holders");
        Write(real / "removable", removable ? "1\n" : "0\n");
        Write(real / "size", std::to_string(size) + "\n");
        const unsigned major = nextMajor++;
        Write(real / "dev", std::to_string(major) + ":0\n");
        for (int k = 1; k <= partitions; ++k) {
            const std::string part = PartitionName(name, k);
            fs::create_directories(real / part / "holders");
            Write(real / part / "partition", std::to_string(k) + "\n");
            Write(real / part / "dev", std::to_string(major) + ":" + std::to_string(k) + "\n");
            numbers[part] = std::to_string(major) + ":" + std::to_string(k);
        }
        numbers[name] = std::to_string(major) + ":0";
        fs::create_directory_symlink(real, files.sysBlock / name);
    }
    static std::string PartitionName(const std::string& disc, int k) {
        return disc + (std::isdigit(static_cast<unsigned char>(disc.back())) ? "p" : "") + std::to_string(k);
    }
    // A holder (a device-mapper or RAID device) on a disc or partition.
    void Holder(const std::string& disc, const std::string& device, const std::string& holder) {
        const fs::path folder = disc == device ? files.sysBlock / disc : files.sysBlock / disc / device;
        fs::create_directory_symlink(dir / "devices" / "virtual" / holder, folder / "holders" / holder);
    }
    // A link in the made-up /dev, relative as udev makes them.
    void Link(const std::string& at, const std::string& target) {
        fs::create_directories((dir / "root" / at).parent_path());
        fs::create_symlink(target, dir / "root" / at);
    }
    // A mountinfo line for a mount of `number` whose source is `source`.
    static std::string MountInfo(const std::string& number, const std::string& source, const std::string& where) {
        return "36 25 " + number + " / " + where + " rw,relatime shared:1 - vfat " + source + " rw\n";
    }
    Paths Scan() const { return cf::ScanBlockDevices(files); }

    TempDir dir;
    cf::SystemFiles files;
    unsigned nextMajor = 4000;
    std::map<std::string, std::string> numbers;  // "sdb1" -> "4001:1"
};

TEST_F(CardDevices, OnlyRemovableOrUsbDiscsWithASizeAndNothingMounted) {
    Disc("sda", "ata", false, 1000000, 3);  // the system disc: root and swap
    Disc("sdb", "usb", false, 2097152);     // a USB card reader
    Disc("sdc", "ata", true, 4000);         // removable
    Disc("sdd", "usb", true, 0);            // reader with no card
    Disc("sde", "usb", true, 5000, 1);      // has a mounted partition
    Disc("mmcblk0", "ata", true, 8000);     // SD slot
    Disc("loop0", "ata", true, 100);        // not a disc of the right kind
    Disc("sdf", "ata", false, 100);         // fixed disc, not USB
    Write(files.mounts, "/dev/sda2 / ext4 rw 0 0\n/dev/sde1 /media/x vfat rw 0 0\n");
    EXPECT_EQ(Scan(), (Paths{"/dev/mmcblk0", "/dev/sdb", "/dev/sdc"}));
}

TEST_F(CardDevices, APartitionNamedLikeAnotherDiscDoesNotHideIt) {
    Disc("mmcblk1", "usb", true, 100);
    Disc("sdb", "usb", true, 100);
    Write(files.mounts, "/dev/mmcblk10p1 /x vfat rw 0 0\n/dev/sdbb1 /y vfat rw 0 0\n");
    EXPECT_EQ(Scan(), (Paths{"/dev/mmcblk1", "/dev/sdb"}));
}

TEST_F(CardDevices, AtMostTenSortedByName) {
    for (char c = 'p'; c >= 'b'; --c) Disc(std::string("sd") + c, "usb", true, 100);
    const auto got = Scan();
    ASSERT_EQ(got.size(), cf::kMaxCardDevices);
    EXPECT_EQ(got.front(), "/dev/sdb");
    EXPECT_EQ(got.back(), "/dev/sdk");
}

// A disc whose partition (or the disc itself) is used by device-mapper or RAID
// is in use even when nothing is mounted from it directly.
TEST_F(CardDevices, ADiscWithHoldersIsNotOffered) {
    Disc("sdb", "usb", true, 100, 2);
    Disc("sdc", "usb", true, 100);
    Disc("sdd", "usb", true, 100, 1);
    Disc("sde", "usb", true, 100, 1);
    Holder("sdb", "sdb2", "dm-0");  // an encrypted partition
    Holder("sdc", "sdc", "md127");  // the whole disc in a RAID
    EXPECT_EQ(Scan(), (Paths{"/dev/sdd", "/dev/sde"}));
}

// Mounts compared by device number: the number mountinfo gives, and the source
// whatever link names it.
TEST_F(CardDevices, AMountUnderAnyNameHidesTheDisc) {
    Disc("sdb", "usb", true, 100, 1);
    Disc("sdc", "usb", true, 100, 2);
    Disc("sdd", "usb", true, 100, 1);
    Disc("sde", "usb", true, 100);
    Disc("sdf", "usb", true, 100, 1);
    Disc("mmcblk0", "usb", true, 100, 1);
    Link("dev/disk/by-id/usb-Card_Reader_0001-0:0-part1", "../../sdb1");
    Link("dev/disk/by-label/MY CARD", "../../sdf1");
    std::string table;
    // A file system that shows a number of its own (0:45): the source counts.
    table += MountInfo("0:45", "/dev/disk/by-id/usb-Card_Reader_0001-0:0-part1", "/media/a");
    // Only the number: the source is a name nothing resolves.
    table += MountInfo(numbers["sdc2"], "/dev/root", "/");
    // A whole disc mounted without a partition table.
    table += MountInfo(numbers["sde"], "/dev/sde", "/media/e");
    // The kernel's escape for a blank in a path.
    table += MountInfo("0:46", "/dev/disk/by-label/MY\\040CARD", "/media/f");
    table += MountInfo("0:21", "proc", "/proc");
    Write(files.mounts, table);
    EXPECT_EQ(Scan(), (Paths{"/dev/mmcblk0", "/dev/sdd"}));
}

TEST_F(CardDevices, SwapUnderAnyNameHidesTheDisc) {
    Disc("sdb", "usb", true, 100, 2);
    Disc("sdc", "usb", true, 100);
    Disc("sdd", "usb", true, 100, 1);
    Link("dev/disk/by-uuid/0b5c1c58-swap", "../../sdb2");
    Write(files.swaps, "Filename\t\t\t\tType\t\tSize\tUsed\tPriority\n"
                       "/dev/disk/by-uuid/0b5c1c58-swap          partition\t1000\t0\t-2\n"
                       "/dev/sdc                                partition\t1000\t0\t-3\n");
    EXPECT_EQ(Scan(), (Paths{"/dev/sdd"}));
}

// The disc that holds the folder the system runs from, found by that folder's
// own device number.
TEST_F(CardDevices, TheDiscTheSystemRunsFromIsNotOffered) {
    struct stat st {};
    ASSERT_EQ(::stat(files.systemRoot.c_str(), &st), 0);
    Disc("sdb", "usb", true, 100, 1);
    Disc("sdc", "usb", true, 100, 2);
    Write(files.sysBlock / "sdc" / "sdc2" / "dev",
          std::to_string(::major(st.st_dev)) + ":" + std::to_string(::minor(st.st_dev)) + "\n");
    Write(files.mounts, "");
    EXPECT_EQ(Scan(), (Paths{"/dev/sdb"}));
}

TEST_F(CardDevices, TheListerCanBeReplacedAndRestored) {
    cf::SetDeviceLister([&] { return Paths{dir / "card.img"}; });
    EXPECT_EQ(cf::CandidateDevices(), Paths{dir / "card.img"});
    cf::SetDeviceLister({});
    for (const auto& d : cf::CandidateDevices()) EXPECT_NE(d.filename().string().substr(0, 4), "loop");
}

}  // namespace
