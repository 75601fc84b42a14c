// The Linux backend on a loop device with an MBR partition table: exclusive open, geometry and
// partition start, the partition type set to FAT32, a mounted volume refused by name, and a
// partition refused while another partition of its disk is mounted or used as swap.
// Needs root and loop devices; skipped, with the reason, where the machine has neither.

#include "player/format/FormatVolume.h"

#include "support/ShellCommand.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace {

using testsupport::ShellOutput;

// mtools checks the drive geometry against its own table unless told not to.
ShellOutput Shell(const std::string& command) {
    return testsupport::Shell("MTOOLS_SKIP_CHECK=1 " + command);
}

std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

class LoopDevice : public testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "loop devices need root";
        char dir[] = "/tmp/format-loop-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        image_ = dir_ + "/card.img";
        ASSERT_EQ(Shell("truncate -s 300M " + image_).status, 0);
    }
    void TearDown() override {
        if (!mountPoint_.empty())
            Shell("umount " + mountPoint_);
        if (!disk_.empty())
            Shell("losetup -d " + disk_);
        if (!dir_.empty())
            Shell("rm -rf " + dir_);
    }

    // The image as a loop device; "" when the machine has none to give.
    std::string Attach(const std::string& options) {
        const ShellOutput loop = Shell("losetup -f --show " + options + " " + image_);
        if (loop.status != 0)
            return {};
        disk_ = Trim(loop.text);
        return disk_;
    }

    // Mounts the volume read-only and checks that a file mtools wrote is there; then a format is
    // refused while it is mounted, naming the mount point.
    void ExpectMountableAndRefusedWhileMounted(const std::string& volume) {
        std::ofstream(dir_ + "/note.txt") << "evidence\n";
        ASSERT_EQ(Shell("mcopy -i " + volume + " " + dir_ + "/note.txt ::/NOTE.TXT").status, 0);
        mountPoint_ = dir_ + "/mnt";
        Shell("mkdir " + mountPoint_);
        const ShellOutput mount = Shell("mount -o ro -t vfat " + volume + " " + mountPoint_);
        if (mount.status != 0) {
            mountPoint_.clear();
            GTEST_SKIP() << "vfat cannot be mounted here: " << mount.text;
        }
        EXPECT_EQ(Shell("cmp " + dir_ + "/note.txt " + mountPoint_ + "/note.txt").status, 0);
        FormatReport refused;
        EXPECT_FALSE(FormatDriveFat32(volume, &refused));
        EXPECT_EQ(refused.outcome, FormatOutcome::Refused);
        EXPECT_NE(refused.detail.find(mountPoint_), std::string::npos) << refused.detail;
    }

    std::string dir_, image_, disk_, mountPoint_;
};

// A card formatted without a partition table, as many cameras leave them.
TEST_F(LoopDevice, FormatsAWholeCard) {
    const std::string device = Attach("");
    if (device.empty())
        GTEST_SKIP() << "no free loop device";
    FormatReport report;
    ASSERT_TRUE(FormatDriveFat32(device, &report)) << report.detail;
    EXPECT_EQ(report.outcome, FormatOutcome::Formatted);
    const ShellOutput fsck = Shell("fsck.fat -n -v " + device);
    ASSERT_EQ(fsck.status, 0) << fsck.text;
    EXPECT_NE(fsck.text.find(" 0 hidden sectors"), std::string::npos) << fsck.text;

    // Another program's exclusive hold (a mount takes the same) refuses the format.
    const int held = open(device.c_str(), O_RDONLY | O_EXCL);
    ASSERT_GE(held, 0);
    FormatReport busy;
    EXPECT_FALSE(FormatDriveFat32(device, &busy));
    EXPECT_EQ(busy.outcome, FormatOutcome::Refused);
    EXPECT_NE(busy.detail.find("in use"), std::string::npos) << busy.detail;
    close(held);

    ExpectMountableAndRefusedWhileMounted(device);
}

// A card with an MBR partition of another type: the partition is formatted, its start becomes
// the hidden-sector count, and its type becomes FAT32.
TEST_F(LoopDevice, FormatsAPartitionAndMarksItFat32) {
    ASSERT_EQ(Shell("echo 'start=2048, type=06' | sfdisk -q " + image_).status, 0);
    const std::string disk = Attach("-P");
    if (disk.empty())
        GTEST_SKIP() << "no free loop device";
    const std::string partition = disk + "p1";
    for (int i = 0; i < 50 && access(partition.c_str(), F_OK) != 0; ++i)
        usleep(20000);
    if (access(partition.c_str(), F_OK) != 0)
        GTEST_SKIP() << "the kernel does not scan loop devices' partitions here";
    FormatReport report;
    ASSERT_TRUE(FormatDriveFat32(partition, &report)) << report.detail;
    EXPECT_EQ(report.outcome, FormatOutcome::Formatted);
    const ShellOutput fsck = Shell("fsck.fat -n -v " + partition);
    ASSERT_EQ(fsck.status, 0) << fsck.text;
    EXPECT_NE(fsck.text.find("2048 hidden sectors"), std::string::npos) << fsck.text;
    EXPECT_EQ(Trim(Shell("sfdisk --part-type " + disk + " 1").text), "c");
    ExpectMountableAndRefusedWhileMounted(partition);
}

// A disk one of whose partitions is in use is not touched at all: the other partition is
// refused too, naming what holds the disk.
TEST_F(LoopDevice, RefusesAPartitionWhileItsDiskIsInUse) {
    ASSERT_EQ(Shell("printf 'start=2048, size=200M, type=0c\\nstart=411648, type=0c\\n' | "
                    "sfdisk -q " +
                    image_)
                  .status,
              0);
    const std::string disk = Attach("-P");
    if (disk.empty())
        GTEST_SKIP() << "no free loop device";
    const std::string first = disk + "p1", second = disk + "p2";
    for (int i = 0; i < 50 && access(second.c_str(), F_OK) != 0; ++i)
        usleep(20000);
    if (access(second.c_str(), F_OK) != 0)
        GTEST_SKIP() << "the kernel does not scan loop devices' partitions here";
    FormatReport report;
    ASSERT_TRUE(FormatDriveFat32(first, &report)) << report.detail;
    mountPoint_ = dir_ + "/mnt";
    Shell("mkdir " + mountPoint_);
    const ShellOutput mount = Shell("mount -o ro -t vfat " + first + " " + mountPoint_);
    if (mount.status != 0) {
        mountPoint_.clear();
        GTEST_SKIP() << "vfat cannot be mounted here: " << mount.text;
    }
    FormatReport refused;
    EXPECT_FALSE(FormatDriveFat32(second, &refused));
    EXPECT_EQ(refused.outcome, FormatOutcome::Refused);
    EXPECT_EQ(refused.detail, first + " is mounted at " + mountPoint_);
    EXPECT_NE(Shell("fsck.fat -n " + second).status, 0) << "the second partition was formatted";
    ASSERT_EQ(Shell("umount " + mountPoint_).status, 0);
    mountPoint_.clear();

    ASSERT_EQ(Shell("mkswap " + second).status, 0);
    if (Shell("swapon " + second).status != 0)
        GTEST_SKIP() << "swap cannot be switched on here";
    FormatReport swapped;
    EXPECT_FALSE(FormatDriveFat32(first, &swapped));
    Shell("swapoff " + second);
    EXPECT_EQ(swapped.outcome, FormatOutcome::Refused);
    EXPECT_EQ(swapped.detail, second + " is used as swap");
}

} // namespace
