// The card lists from a made-up /sys/block, mount table and swap table: the search lists every
// card and card reader with its partitions, models and labels (fixed disks, loop devices and
// empty readers left out); the formatter offers only removable media that nothing holds, and
// refuses any other device by name.

#include "player/format/RemovableDrives.h"

#include "platform/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Builds a small imitation of the kernel's block-device tree in a temporary folder and checks what
// the drive search and the formatter make of it. SetUp writes one folder per disk, linked from the
// block folder, then a mount table and a swap table that refer to those disks by number or by
// path. The order matters: device numbers are handed out as disks are made, and the mount table
// reads one of them back. The tests hand m_sources, which points only into that folder, to the
// list and refusal functions. The size texts are checked without the machine.
void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text << "\n";
}

// A machine with a system disk, cards free and held, an eMMC chip, a USB backup disk and a
// reader without a card.
class MadeUpMachine : public testing::Test {
protected:
    void SetUp() override {
        const fs::path root = m_dir.path();
        const fs::path devices = root / "devices", block = root / "block",
                       labels = root / "by-label";
        fs::create_directories(block);
        fs::create_directories(labels);
        int minor = 0;
        auto disk = [&](const std::string& name, const std::string& bus,
                        const std::string& removable, const std::string& sectors) {
            const fs::path dir = devices / bus / name;
            Write(dir / "removable", removable);
            Write(dir / "size", sectors);
            // The counter moves 16 on from the last number used, by disk or partition, so each
            // number is unique: sda is 16, sda1 is 17, sdb is 17 + 16 = 33 and sdb1 is 34.
            Write(dir / "dev", "8:" + std::to_string(minor += 16));
            fs::create_directories(dir / "holders");
            // The bus shows only in the path this link leads to. sda and sdc both report removable
            // 0, yet the search is expected to list sdc, which sits below a usb folder, and not
            // sda.
            fs::create_directory_symlink(dir, block / name);
            return dir;
        };
        auto partition = [&](const fs::path& disk, const std::string& name, int number,
                             const std::string& sectors) {
            Write(disk / name / "partition", std::to_string(number));
            Write(disk / name / "size", sectors);
            Write(disk / name / "dev", "8:" + std::to_string(++minor));
            fs::create_directories(disk / name / "holders");
            return disk / name;
        };
        // Must stay the first disk made: the mount table below names sda1 with the literal number
        // 8:17.
        const fs::path system = disk("sda", "pci0000:00/ata1", "0", "500118192"); // 8:16
        partition(system, "sda1", 1, "1000000");                                  // 8:17
        const fs::path usb = disk("sdb", "pci0000:00/usb1/1-1", "1", "15523840");
        Write(usb / "device" / "model", "Card Reader    ");
        partition(usb, "sdb1", 1, "15521792");
        partition(usb, "sdb2", 2, "2048");
        const fs::path sd = disk("mmcblk0", "platform/mmc0/mmc0:0001", "0", "62333952");
        Write(sd / "device" / "name", "SD64G");
        // The SD card reports removable 0 just as the eMMC chip does, but its type is SD and not
        // MMC. The tests expect mmcblk0 to be formattable and mmcblk1p1 to be refused.
        Write(sd / "device" / "type", "SD");
        const fs::path emmc = disk("mmcblk1", "platform/mmc1/mmc1:0001", "0", "30535680");
        Write(emmc / "device" / "type", "MMC");
        partition(emmc, "mmcblk1p1", 1, "30000000");
        disk("loop0", "virtual", "0", "2048");
        Write(disk("sdc", "pci0000:00/usb2/2-1", "0", "3907029168") / "device" / "model",
              "Backup Disk");
        disk("sdh", "pci0000:00/usb2/2-2", "1", "0"); // a reader without a card
        const fs::path mounted = disk("sdd", "pci0000:00/usb3/3-1", "1", "15523840");
        partition(mounted, "sdd1", 1, "7000000"); // mounted below
        partition(mounted, "sdd2", 2, "7000000");
        partition(disk("sde", "pci0000:00/usb3/3-2", "1", "15523840"), "sde1", 1, "7000000");
        const fs::path held =
            partition(disk("sdf", "pci0000:00/usb3/3-3", "1", "15523840"), "sdf1", 1, "7000000");
        fs::create_directories(held / "holders" / "dm-0");
        disk("sdg", "pci0000:00/usb3/3-4", "1", "15523840"); // a whole card, mounted by name
        // \x20 is udev's escape for a space, so the label must come back as "CARD A". The link's
        // target does not exist here; its last part, sdb1, is what ties the label to a drive.
        fs::create_symlink("../../sdb1", labels / "CARD\\x20A");

        const std::string dev = (root / "dev").string();
        // The three lines identify their devices differently: sda1 by number and path, sdd1 by
        // number only, since its source is /dev/x, and sdg by path only, since 0:45 belongs to
        // none of the disks. \040 is the table's octal escape for a space in a mount point.
        Write(root / "mountinfo", "22 1 8:17 / / rw - ext4 " + dev +
                                      "/sda1 rw\n"
                                      "40 22 8:" +
                                      Minor("sdd1") +
                                      " / /media/u/MY\\040CARD rw - vfat /dev/x rw\n"
                                      "41 22 0:45 / /mnt/whole rw - btrfs " +
                                      dev + "/sdg rw");
        Write(root / "swaps",
              "Filename\tType\tSize\tUsed\tPriority\n" + dev + "/sde1  partition\t999420\t0\t-2");
        // Nothing creates the dev folder: it only serves as the prefix of device paths.
        m_sources = {block.string(), labels.string(), dev, (root / "mountinfo").string(),
                     (root / "swaps").string()};
    }

    // Reads the number back from the dev file, so the device must have been made before the call.
    // An unknown name gives "?", which matches no device.
    std::string Minor(const std::string& name) const {
        for (const auto& entry : fs::recursive_directory_iterator(m_dir.path()))
            if (entry.path().filename() == name && fs::exists(entry.path() / "dev")) {
                std::ifstream in(entry.path() / "dev");
                std::string number;
                in >> number;
                return number.substr(number.find(':') + 1);
            }
        return "?";
    }

    // Cuts the dev folder and its slash off each path and keeps the order, so the comparisons
    // check the sorting too.
    std::vector<std::string> Paths(const std::vector<RemovableDrive>& drives) const {
        std::vector<std::string> paths;
        for (const RemovableDrive& drive : drives)
            paths.push_back(drive.path.substr(m_sources.dev.size() + 1));
        return paths;
    }

    testing_support::TempFolder m_dir;
    DriveSources m_sources;
};

// A disk with partitions appears as its partitions and one without them as itself: sdb gives sdb1
// and sdb2, sdg stays sdg. Held drives belong in this list.
TEST_F(MadeUpMachine, TheSearchListsCardsAndReadersWithTheirPartitions) {
    const auto drives = ListRemovableDrives(m_sources);
    EXPECT_EQ(Paths(drives),
              (std::vector<std::string>{"mmcblk0", "mmcblk1p1", "sdb1", "sdb2", "sdc", "sdd1",
                                        "sdd2", "sde1", "sdf1", "sdg"}));
    ASSERT_GE(drives.size(), 4u);
    // The size file counts sectors of 512 bytes: 62333952 * 512 = 31914983424 bytes.
    EXPECT_EQ(drives[0].size, 62333952ull * 512);
    EXPECT_EQ(drives[0].model, "SD64G");
    // sdb1 takes the model of its disk sdb, without the padding spaces.
    EXPECT_EQ(drives[2].model, "Card Reader");
    EXPECT_EQ(drives[2].label, "CARD A");
    EXPECT_EQ(drives[3].label, "");
}

// sdd2 is free itself but missing here, because sdd1 on the same disk is mounted.
TEST_F(MadeUpMachine, TheFormatterOffersOnlyRemovableMediaThatNothingHolds) {
    EXPECT_EQ(Paths(ListFormattableDrives(m_sources)),
              (std::vector<std::string>{"mmcblk0", "sdb1", "sdb2"}));
}

TEST_F(MadeUpMachine, AnyOtherDeviceIsRefusedByName) {
    const std::string dev = m_sources.dev + "/";
    const struct {
        const char* name;
        // Empty when the device may be formatted. The whole of sdb may be, although the list
        // offers only its partitions.
        std::string refusal;
    } cases[] = {
        {"sdb1", ""},
        {"sdb", ""},
        {"mmcblk0", ""},
        {"loop0", ""}, // a file, not a disk: only what holds it counts
        {"sda1", dev + "sda1 is not a removable card"},
        {"sda", dev + "sda is not a removable card"},
        {"mmcblk1p1", dev + "mmcblk1p1 is not a removable card"},
        {"sdc", dev + "sdc is not a removable card"},
        {"sdd2", dev + "sdd1 is mounted at /media/u/MY CARD"},
        {"sdd", dev + "sdd1 is mounted at /media/u/MY CARD"},
        {"sde1", dev + "sde1 is used as swap"},
        {"sdf1", dev + "sdf1 is used by dm-0"},
        {"sdg", dev + "sdg is mounted at /mnt/whole"},
        {"sdz", dev + "sdz is not a disk of this machine"},
        {"", dev + " is not a disk of this machine"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatRefusal(c.name, m_sources), c.refusal) << c.name;
}

// Units are powers of ten: 7948206080 bytes are 7.948 GB and show as 7.9. Megabytes show without a
// decimal, while exactly 10^9 bytes already read as 1.0 GB.
TEST(RemovableDrives, SizesReadTheSameInAnyLocale) {
    const struct {
        uint64_t bytes;
        const char* text;
    } cases[] = {
        {512ull * 1000 * 1000, "512 MB"},
        {7'948'206'080ull, "7.9 GB"},
        {31'914'983'424ull, "31.9 GB"},
        {1'000'000'000ull, "1.0 GB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDriveSize(c.bytes), c.text);
}

} // namespace
