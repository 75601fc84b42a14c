// The removable volumes from a made-up mount table and /sys/block: mounts of cards and their
// partitions only (never the root file system or a fixed disk), escapes in mount points, a device
// mounted twice, and the volume that holds a folder.

#include "player/recordings/RemovableVolumes.h"

#include "platform/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Creates the parent folders first, so a test can name a nested file without building its path.
// The added newline matches how sysfs ends its attribute files, so the code that reads them has to
// cope with it.
void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text << "\n";
}

TEST(RemovableVolumes, ParsesTheMountTable) {
    // The number of optional fields before the lone "-" differs: one in the first line, two in the
    // second, none for /proc. The source therefore has to be found from the dash, not from a fixed
    // column. "\040" is the octal escape for a space, and the malformed third line is dropped,
    // which leaves three entries.
    const auto entries = ParseMountInfo(
        "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
        "40 22 8:17 / /media/u/MY\\040CARD rw,nosuid shared:9 master:3 - vfat /dev/sdb1 rw\n"
        "broken line\n"
        "41 22 0:5 / /proc rw - proc proc rw\n");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].mountPoint, "/");
    EXPECT_EQ(entries[1].mountPoint, "/media/u/MY CARD");
    EXPECT_EQ(entries[1].source, "/dev/sdb1");
    EXPECT_EQ(entries[2].source, "proc");
}

TEST(RemovableVolumes, ListsMountedCardsOnly) {
    testing_support::TempFolder dir;
    const fs::path root = dir.path();
    const fs::path devices = root / "devices", block = root / "block", labels = root / "by-label";
    fs::create_directories(block);
    fs::create_directories(labels);
    // Imitates /sys/block: the real folder lies under its bus path and block/ holds only a link to
    // it. Returns the real folder so that partitions can be added below it.
    const auto disk = [&](const std::string& name, const std::string& bus,
                          const std::string& removable) {
        const fs::path d = devices / bus / name;
        Write(d / "removable", removable);
        Write(d / "size", "15523840");
        fs::create_directory_symlink(d, block / name);
        return d;
    };
    const fs::path system = disk("sda", "pci0000:00/ata1", "0");
    Write(system / "sda2" / "partition", "2");
    Write(system / "sda2" / "size", "1000000");
    const fs::path usb = disk("sdb", "pci0000:00/usb1/1-1", "1");
    Write(usb / "sdb1" / "partition", "1");
    Write(usb / "sdb1" / "size", "15521792");
    disk("sdc", "pci0000:00/usb1/1-2", "1"); // a whole card without partitions
    // Nothing here creates the link's target, so the label "REC" can only come from the link's own
    // text.
    fs::create_symlink("../../sdb1", labels / "REC");
    // Six mounts yield two volumes. Both sda2 lines go because that disk is not removable,
    // /mnt/again because sdb1 is already listed, and the last line because its mount point is the
    // root, although sdc is removable.
    Write(root / "mountinfo", "22 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
                              "30 22 8:17 / /media/u/REC rw - vfat /dev/sdb1 rw\n"
                              "31 22 8:17 / /mnt/again rw - vfat /dev/sdb1 rw\n"
                              "32 22 8:32 / /mnt/whole rw - vfat /dev/sdc rw\n"
                              "33 22 8:2 /home /home rw - ext4 /dev/sda2 rw\n"
                              "34 22 8:32 / / rw - vfat /dev/sdc rw\n");
    VolumeSources sources;
    sources.mountInfo = (root / "mountinfo").string();
    sources.drives = {block.string(), labels.string(), "/dev"};
    const auto volumes = ListRemovableVolumes(sources);
    ASSERT_EQ(volumes.size(), 2u);
    EXPECT_EQ(volumes[0].mountPoint, "/media/u/REC");
    EXPECT_EQ(volumes[0].device, "/dev/sdb1");
    EXPECT_EQ(volumes[0].label, "REC");
    EXPECT_EQ(volumes[1].mountPoint, "/mnt/whole");
    EXPECT_EQ(volumes[1].label, "");
}

TEST(RemovableVolumes, TheVolumeThatHoldsAFolder) {
    const std::vector<RemovableVolume> volumes = {{"/media/u/A", "/dev/sdb1", ""},
                                                  {"/media/u/AB", "/dev/sdc1", ""},
                                                  {"/media/u/A/inner", "/dev/sdd1", ""}};
    struct Case {
        const char* path;
        int volume;
    };
    // The number is an index into the list, or -1 for no volume. "/media/u/ABC" begins with the
    // text of two mount points but lies in neither, so matching must stop at a path separator.
    // "/media/u/A/inner/y" lies in volumes 0 and 2, and the deeper mount wins although it is
    // listed later.
    const Case cases[] = {
        {"/media/u/A/2013/x", 0}, {"/media/u/AB", 1}, {"/media/u/A", 0}, {"/media/u/A/inner/y", 2},
        {"/media/u/ABC", -1},     {"", -1},           {"/home/u", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(VolumeHolding(volumes, c.path), c.volume) << c.path;
}

} // namespace
