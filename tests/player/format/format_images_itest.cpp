// Volumes formatted on sparse image files, checked with fsck.fat, mtools and blkid.

#include "player/format/Fat32Layout.h"
#include "player/format/FormatVolume.h"
#include "player/format/ImageDevice.h"

#include "support/ShellCommand.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <regex>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint64_t kMB = 1048576;
// The third field is the day of the week, so this is Saturday, 12 December 2026, 23:05:42.678. A
// fixed time keeps the volume ID the same from run to run.
const SYSTEMTIME kTime{2026, 12, 6, 12, 23, 5, 42, 678};

using testsupport::ShellOutput;

// mtools checks the drive geometry against its own table unless told not to.
ShellOutput Shell(const std::string& command) {
    // The assignment in front reaches only the first command of the string, so callers pass one
    // command at a time rather than a chain.
    return testsupport::Shell("MTOOLS_SKIP_CHECK=1 " + command);
}

// The pattern needs one capture group of digits. When it is not found the result is all ones,
// which matches no count expected here, so a tool that changes its wording fails the comparison
// instead of slipping through.
uint64_t Number(const std::string& text, const std::string& pattern) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(pattern)))
        return ~uint64_t{0};
    return std::stoull(m[1]);
}

class FormatImages : public testing::Test {
protected:
    void SetUp() override {
        // Memory-backed when the machine has it: the sample formats thousands of images.
        std::string pattern =
            (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/format-XXXXXX");
        // mkdtemp replaces the X's in place and so needs the writable buffer. dir_ is set only
        // once the directory exists; the image lives inside it, so TearDown removes both together.
        char* dir = pattern.data();
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        image_ = dir_ + "/card.img";
    }
    void TearDown() override { Shell("rm -rf " + dir_); }

    // A fresh sparse image of `sectors` sectors, formatted; false when the formatter refused.
    bool Format(uint64_t sectors, const ImageDeviceOptions& options, FormatReport* report) {
        // Truncating to zero first drops what the previous case wrote; ftruncate then extends the
        // file with holes that read as zero. The check that a refused format wrote nothing depends
        // on this.
        const int fd = open(image_.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
        // EXPECT and not ASSERT, because ASSERT returns without a value and would not compile in a
        // function that returns bool.
        EXPECT_GE(fd, 0);
        EXPECT_EQ(ftruncate(fd, static_cast<off_t>(sectors * options.bytesPerSector)), 0);
        close(fd);
        std::string error;
        auto device = ImageDevice::Open(image_, &error, options);
        EXPECT_TRUE(device) << error;
        // A device that did not open also gives false, with the report left as it was; the EXPECT
        // above tells that apart from a refusal.
        return device && FormatVolumeFat32(*device, {}, report, &kTime);
    }

    // fsck.fat accepts the volume and counts what the layout says.
    void ExpectFsckAgrees(const FormatReport& report, const ImageDeviceOptions& options) {
        // -n keeps the check read-only, and -v prints the counts that are read below. The ASSERT
        // leaves only this helper, so the calling test goes on after a failure.
        const ShellOutput fsck = Shell("fsck.fat -n -v " + image_);
        ASSERT_EQ(fsck.status, 0) << fsck.text;
        EXPECT_EQ(Number(fsck.text, R"((\d+) data clusters)"), report.layout.clusters);
        EXPECT_EQ(Number(fsck.text, R"(\(= (\d+) sectors\))"), report.layout.fatSize);
        EXPECT_EQ(Number(fsck.text, R"((\d+) hidden sectors)"), options.hiddenSectors);
        EXPECT_EQ(Number(fsck.text, R"((\d+) sectors/track)"), options.sectorsPerTrack);
    }

    // The buffer starts zeroed, so a read past the end of the image yields zeros rather than an
    // error.
    std::vector<char> Sectors(uint64_t first, size_t count, size_t bytesPerSector) {
        std::vector<char> bytes(count * bytesPerSector);
        std::ifstream in(image_, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(first * bytesPerSector));
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return bytes;
    }

    std::string dir_, image_;
};

TEST_F(FormatImages, SizesOfTheTableAreAcceptedByTheOutsideTools) {
    const struct {
        uint64_t bytes;
        DWORD bytesPerSector;
        bool formats;
        bool mtools = true; // mtools asserts on the largest volumes, mkfs.fat's ones as well
    } cases[] = {
        {65535ull * 512, 512, false},
        {65536ull * 512, 512, false},
        {256 * kMB, 512, true},
        {8192 * kMB, 512, true},
        {8193 * kMB, 512, true},
        {16385 * kMB, 512, true},
        {32769 * kMB, 512, true},
        {0xFFFFFFFEull * 512, 512, true, false}, // the largest count of 32-bit sectors
        {1024 * kMB, 4096, true},
        {32769 * kMB, 4096, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes << " bytes in sectors of " << c.bytesPerSector);
        const ImageDeviceOptions options{c.bytesPerSector, 63, 255, 2048};
        FormatReport report;
        // The table is in bytes while Format takes sectors: 1,024 MB in sectors of 4,096 is
        // 262,144.
        const bool formatted = Format(c.bytes / c.bytesPerSector, options, &report);
        ASSERT_EQ(formatted, c.formats) << report.detail;
        if (!formatted) {
            // /dev/zero never ends, so -n limits the comparison to the size of the image.
            EXPECT_EQ(Shell("cmp -s " + image_ + " /dev/zero -n " + std::to_string(c.bytes)).status,
                      0)
                << "a refused format wrote to the card";
            continue;
        }
        ExpectFsckAgrees(report, options);
        // Sectors 0 and 1 are the boot and info sectors, and 6 and 7 their backups. Reading them
        // from the file covers the written result, not just the templates.
        EXPECT_EQ(Sectors(0, 2, c.bytesPerSector), Sectors(6, 2, c.bytesPerSector));
        EXPECT_EQ(Shell("blkid -p -o value -s TYPE " + image_).text, "vfat\n");
        if (!c.mtools)
            continue;

        const ShellOutput info = Shell("minfo -i " + image_ + " ::");
        ASSERT_EQ(info.status, 0) << info.text;
        EXPECT_EQ(Number(info.text, R"(Big fatlen=(\d+))"), report.layout.fatSize);
        EXPECT_EQ(Number(info.text, R"(cluster size: (\d+) sectors)"),
                  report.layout.sectorsPerCluster);
        EXPECT_NE(info.text.find("disk type=\"FAT32   \""), std::string::npos);

        const std::string in = dir_ + "/in.txt", out = dir_ + "/out.txt";
        // The temporary stream closes at the end of this statement, so the text is on file before
        // mcopy reads it.
        std::ofstream(in) << "recorded on the road\n";
        ASSERT_EQ(Shell("mcopy -i " + image_ + " " + in + " ::/CLIP.TXT").status, 0);
        // Only the base name is searched for, because mdir lists name and extension in separate
        // columns.
        EXPECT_NE(Shell("mdir -i " + image_ + " ::").text.find("CLIP"), std::string::npos);
        ASSERT_EQ(Shell("mcopy -i " + image_ + " ::/CLIP.TXT " + out).status, 0);
        EXPECT_EQ(Shell("cmp " + in + " " + out).status, 0);
        // A second check, now that another program has allocated a cluster and added a directory
        // entry.
        EXPECT_EQ(Shell("fsck.fat -n " + image_).status, 0);
    }
}

// Sizes drawn at random across the smaller cards, and every size below 64 GB where a FAT sized
// without its two reserved entries would fall one sector short.
TEST_F(FormatImages, RandomAndBoundarySizesAreAccepted) {
    std::vector<uint64_t> sizes;
    // The fixed seed repeats the same sizes with the same standard library, so a failing size can
    // be run again.
    std::mt19937_64 random(20261212);
    std::uniform_int_distribution<uint64_t> small(65536, 2 * 1024 * 1024); // 32 MB to 1 GB
    for (int i = 0; i < 500; ++i)
        sizes.push_back(small(random));
    // Adds at most 40 sizes to the 500 random ones, taken from the low end. One is 66,591 sectors:
    // the naive FAT of 512 sectors holds 65,536 entries, but 65,535 clusters and the two reserved
    // entries need 65,537.
    for (uint64_t total = 65536; total < 64 * 1024 * 2048 && sizes.size() < 540; ++total) {
        Fat32Layout layout;
        if (ComputeFat32Layout(total, 512, 0, &layout) != Fat32LayoutError::None)
            continue;
        const uint64_t naive = 4 * (total - 32) / (layout.sectorsPerCluster * 512 + 8) + 1;
        if (naive < layout.fatSize)
            sizes.push_back(total);
    }
    const ImageDeviceOptions options{512, 63, 255, 0};
    int formatted = 0;
    for (uint64_t sectors : sizes) {
        SCOPED_TRACE(sectors);
        FormatReport report;
        if (!Format(sectors, options, &report)) {
            // Sizes near the lower limit may have too few clusters for FAT32. Refusal is accepted
            // for them, but a failed write is not.
            EXPECT_EQ(report.outcome, FormatOutcome::Refused);
            continue;
        }
        ++formatted;
        const ShellOutput fsck = Shell("fsck.fat -n " + image_);
        ASSERT_EQ(fsck.status, 0) << fsck.text;
    }
    // Without this floor a formatter that refused every size would pass.
    EXPECT_GT(formatted, 450);
}

} // namespace
