// The card list from a made-up /sys/block: removable disks and card readers with their
// partitions, models and labels; fixed disks, loop devices and empty readers left out.

#include "player/format/RemovableDrives.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text << "\n";
}

TEST(RemovableDrives, ListsCardsAndTheirPartitionsOnly) {
    char dirTemplate[] = "/tmp/drives-XXXXXX";
    const fs::path root = mkdtemp(dirTemplate);
    const fs::path devices = root / "devices", block = root / "block", labels = root / "by-label";
    fs::create_directories(block);
    fs::create_directories(labels);
    auto disk = [&](const std::string& name, const std::string& bus, const std::string& removable,
                    const std::string& sectors) {
        const fs::path dir = devices / bus / name;
        Write(dir / "removable", removable);
        Write(dir / "size", sectors);
        fs::create_directory_symlink(dir, block / name);
        return dir;
    };
    const fs::path system = disk("sda", "pci0000:00/ata1", "0", "500118192");
    Write(system / "sda1" / "partition", "1");
    Write(system / "sda1" / "size", "1000000");
    const fs::path usb = disk("sdb", "pci0000:00/usb1/1-1", "1", "15523840");
    Write(usb / "device" / "model", "Card Reader    ");
    Write(usb / "sdb1" / "partition", "1");
    Write(usb / "sdb1" / "size", "15521792");
    Write(usb / "sdb2" / "partition", "2");
    Write(usb / "sdb2" / "size", "2048");
    const fs::path mmc = disk("mmcblk0", "platform/mmc0/mmc0:0001", "0", "62333952");
    Write(mmc / "device" / "name", "SD64G");
    disk("loop0", "virtual", "0", "2048");
    disk("sdc", "pci0000:00/usb2/2-1", "1", "0"); // a reader without a card
    fs::create_symlink("../../sdb1", labels / "CARD\\x20A");

    const auto drives = ListRemovableDrives({block.string(), labels.string(), "/dev"});
    ASSERT_EQ(drives.size(), 3u);
    EXPECT_EQ(drives[0].path, "/dev/mmcblk0");
    EXPECT_EQ(drives[0].size, 62333952ull * 512);
    EXPECT_EQ(drives[0].model, "SD64G");
    EXPECT_EQ(drives[1].path, "/dev/sdb1");
    EXPECT_EQ(drives[1].model, "Card Reader");
    EXPECT_EQ(drives[1].label, "CARD A");
    EXPECT_EQ(drives[2].path, "/dev/sdb2");
    EXPECT_EQ(drives[2].label, "");
    fs::remove_all(root);
}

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
