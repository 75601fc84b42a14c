/*
 * Checks CWinFile against real files in a temporary folder, comparing what it returns with the
 * bytes known to be on disk. The tests follow the position through reads and seeks, cut a written
 * file short, and try opens that must fail. The later ones cover borrowing: Lend hands out a block
 * that the borrower may overwrite and must release, while the file goes on reading by itself. A
 * file opened as shared for writing refuses to lend but still reads.
 */
#include "decoder/common/WinFile.h"

#include "decoder/common/RecordingTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

using rectest::TempDir;
using rectest::Wide;

// The i / 251 term makes bytes 256 apart differ: byte 0 is 0 and byte 256 is 1, where i * 7 alone
// would give 0 for both. Data taken from a wrong offset that is a multiple of 256 is therefore
// noticed.
std::vector<uint8_t> Counting(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return bytes;
}

TEST(WinFile, ReadsOfEverySizeSeeAndPositionLikeTheFile) {
    TempDir dir;
    const std::string path = dir.File("data");
    const std::vector<uint8_t> bytes = Counting(100000);
    rectest::WriteBytes(path, bytes);
    CWinFile file;
    ASSERT_TRUE(file.Open(Wide(path).c_str(), kWinFileRead));
    EXPECT_EQ(file.GetLength(), bytes.size());

    // Mixed small and large reads with seeks in between, checked against the bytes.
    const uint32_t sizes[] = {20, 1, 7, 8192, 20, 30000, 3, 8191, 8193, 65535, 20};
    uint64_t at = 0;
    std::vector<uint8_t> got(70000);
    for (int round = 0; round < 3; ++round) {
        for (uint32_t size : sizes) {
            uint32_t n = file.Read(got.data(), size);
            // A read is cut at the end of the file: in the first round the 65535-byte read starts
            // at 54627 and gets 45373, and the 20-byte read after it gets 0.
            uint32_t expected = static_cast<uint32_t>(std::min<uint64_t>(size, bytes.size() - at));
            ASSERT_EQ(n, expected) << "at " << at;
            ASSERT_TRUE(std::equal(got.begin(), got.begin() + n, bytes.begin() + at));
            at += n;
            ASSERT_EQ(file.GetPosition(), at);
        }
        // Each round ends at 100000, so this goes back 33333 bytes and the next round starts at
        // 66667.
        at = file.Seek(-static_cast<int64_t>(at / 3), FILE_CURRENT);
    }
    EXPECT_EQ(file.Seek(0, FILE_END), bytes.size());
    EXPECT_TRUE(file.IsAtEnd());
    EXPECT_EQ(file.Read(got.data(), 10), 0u);
    EXPECT_EQ(file.Seek(-1, FILE_BEGIN), 0u); // before the start: refused
    // Seek's 0 could also mean the start of the file; only the unmoved position shows the refusal.
    EXPECT_EQ(file.GetPosition(), bytes.size());
}

TEST(WinFile, WriteThenReadBack) {
    TempDir dir;
    const std::wstring path = Wide(dir.File("out"));
    CWinFile file;
    ASSERT_TRUE(file.Open(path.c_str(), kWinFileReadWrite | kWinFileCreate));
    const std::vector<uint8_t> bytes = Counting(30000);
    EXPECT_EQ(file.Write(bytes.data(), 30000), 30000u);
    EXPECT_EQ(file.GetLength(), 30000u);
    EXPECT_TRUE(file.SetLength(100));
    EXPECT_EQ(file.GetLength(), 100u);
    file.Seek(0, FILE_BEGIN);
    std::vector<uint8_t> back(200);
    // The read asks for more than is left and stops at the new end, 100.
    EXPECT_EQ(file.Read(back.data(), 200), 100u);
    EXPECT_TRUE(std::equal(back.begin(), back.begin() + 100, bytes.begin()));
    file.Close();
    file.Close(); // idempotent
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Read(back.data(), 1), 0u);
}

TEST(WinFile, MissingFileDoesNotOpen) {
    TempDir dir;
    CWinFile file;
    EXPECT_FALSE(file.Open(Wide(dir.File("none")).c_str(), kWinFileRead));
    EXPECT_FALSE(file.Open(nullptr, kWinFileRead));
    EXPECT_FALSE(file.IsOpen());
}

TEST(WinFile, UnsharedOpenKeepsOthersOut) {
    TempDir dir;
    const std::string path = dir.File("held");
    rectest::WriteBytes(path, Counting(10));
    CWinFile first, second;
    ASSERT_TRUE(first.Open(Wide(path).c_str(), kWinFileRead));
    // Even a second reader is refused, because the first open didn't ask for sharing.
    EXPECT_FALSE(second.Open(Wide(path).c_str(), kWinFileRead));
    first.Close();
    // Succeeds now, so the refusal above came from the first handle and not from the file.
    EXPECT_TRUE(second.Open(Wide(path).c_str(), kWinFileRead));
}

// Lent bytes stay valid and unchanged while held, however far reading goes on; they belong to the
// borrower, so reading them again goes to the file.
TEST(WinFile, LentBytesStayPutAndAreNotServedAgain) {
    TempDir dir;
    const std::string path = dir.File("lend");
    const std::vector<uint8_t> bytes = Counting(3 * CReadBlock::kFillSize + 5000);
    rectest::WriteBytes(path, bytes);
    CWinFile file;
    ASSERT_TRUE(file.Open(Wide(path).c_str(), kWinFileRead));
    ASSERT_TRUE(file.CanLend());
    CReadBlock* block = nullptr;
    BYTE* lent = file.Lend(4000, &block);
    ASSERT_NE(lent, nullptr);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(file.GetPosition(), 4000u);
    std::memset(lent, 0xFF, 4000); // the borrower's bytes
    // Read on through several fills, then back over the lent bytes.
    std::vector<uint8_t> got(bytes.size());
    EXPECT_EQ(file.Read(got.data(), 70000), 70000u);
    // The position is 74000 here: 4000 lent plus 70000 read.
    const BYTE* peeked = file.Peek(CReadBlock::kFillSize);
    ASSERT_NE(peeked, nullptr);
    EXPECT_TRUE(std::equal(peeked, peeked + 1000, bytes.begin() + 74000));
    file.Seek(0, FILE_BEGIN);
    EXPECT_EQ(file.Read(got.data(), uint32_t(bytes.size())), bytes.size());
    // Had the lent block been served again, the first 4000 bytes would be 0xFF.
    EXPECT_TRUE(got == bytes);
    EXPECT_EQ(std::count(lent, lent + 4000, 0xFF), 4000);
    // Past the end: nothing to peek or lend, and the position stays.
    file.Seek(-10, FILE_END);
    // Only 10 bytes are left. Unlike Read, which returns fewer, Peek and Lend give all the bytes
    // asked for or none.
    EXPECT_EQ(file.Peek(11), nullptr);
    CReadBlock* none = nullptr;
    EXPECT_EQ(file.Lend(11, &none), nullptr);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(file.GetPosition(), bytes.size() - 10);
    file.Close();
    EXPECT_EQ(std::count(lent, lent + 4000, 0xFF), 4000); // still the borrower's
    // The borrower's hold outlives the file's Close, so it is given up here, after the last look
    // at lent.
    block->Release();
}

// A file others may write to is read straight from the handle: nothing is lent from it.
TEST(WinFile, FilesSharedForWritingLendNothing) {
    TempDir dir;
    const std::string path = dir.File("shared");
    const std::vector<uint8_t> bytes = Counting(1000);
    rectest::WriteBytes(path, bytes);
    CWinFile file;
    ASSERT_TRUE(file.Open(Wide(path).c_str(), kWinFileRead | kWinFileShareReadWrite));
    EXPECT_FALSE(file.CanLend());
    // The file has 1000 bytes, so it is the sharing and not the length that refuses these 20.
    EXPECT_EQ(file.Peek(20), nullptr);
    std::vector<uint8_t> got(1000);
    EXPECT_EQ(file.Read(got.data(), 1000), 1000u);
    EXPECT_TRUE(got == bytes);
}

} // namespace
