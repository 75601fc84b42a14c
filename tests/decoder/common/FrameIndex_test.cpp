/*
 * Checks how a frame index is filled from a region of a file and then queried by position. The
 * tests build entry bytes in memory, and the fixture writes them to a temporary file and loads a
 * chosen offset and size. Loads within one test go into the same index, so their effects add up.
 */
#include "decoder/common/FrameIndex.h"
#include "decoder/common/WinFile.h"

#include "decoder/common/RecordingTestSupport.h"

#include <gtest/gtest.h>

namespace {

using rectest::PutLe32;
using rectest::TempDir;
using rectest::Wide;

// `count` entries (timestamp 1000 * i, offset 100 + 1000 * i) after `lead` bytes of 0xEE.
std::vector<uint8_t> IndexBytes(int count, size_t lead = 0) {
    std::vector<uint8_t> bytes(lead, 0xEE);
    for (int i = 0; i < count; ++i) {
        PutLe32(bytes, 1000u * i);
        PutLe32(bytes, 100u + 1000u * i);
    }
    return bytes;
}

class FrameIndexTest : public ::testing::Test {
protected:
    // Loads `bytes` written to a file, from `offset`, `size` bytes.
    void LoadFrom(const std::vector<uint8_t>& bytes, uint32_t offset, uint32_t size) {
        std::string path = m_dir.File("index" + std::to_string(m_files++));
        rectest::WriteBytes(path, bytes);
        CWinFile file;
        ASSERT_TRUE(file.Open(Wide(path).c_str(), kWinFileRead));
        // The file object goes out of scope when this helper returns, so later lookups have to be
        // answered from what Load kept.
        m_index.Load(&file, offset, size);
    }
    TempDir m_dir;
    int m_files = 0;
    CFrameIndex m_index;
};

// Entries are 8 bytes, so 20 bytes cover two and a half. The file does hold the rest of the third,
// so its offset reads back as 100 + 2000 = 2100.
TEST_F(FrameIndexTest, SizeInsideAnEntryTakesThatEntryWhole) {
    LoadFrom(IndexBytes(5, 12), 12, 20);
    ASSERT_EQ(m_index.GetCount(), 3u);
    EXPECT_EQ(m_index.Lookup(2), 2100u);
}

TEST_F(FrameIndexTest, ShortFinalEntryKeepsWhatWasReadAndZeroesTheRest) {
    std::vector<uint8_t> bytes = IndexBytes(3, 12);
    bytes.resize(12 + 20); // the third entry has its timestamp only
    LoadFrom(bytes, 12, 20);
    ASSERT_EQ(m_index.GetCount(), 3u);
    EXPECT_EQ(m_index.Lookup(1), 1100u);
    EXPECT_EQ(m_index.Lookup(2), 0u); // never read: zero, not leftover memory
}

TEST_F(FrameIndexTest, LookupPastTheEndIsZero) {
    LoadFrom(IndexBytes(3), 0, 24);
    EXPECT_EQ(m_index.Lookup(2), 2100u);
    EXPECT_EQ(m_index.Lookup(3), 0u);
    EXPECT_EQ(m_index.Lookup(UINT32_MAX), 0u);
}

TEST_F(FrameIndexTest, NextIncrementsFirstThenStaysZeroPastTheEnd) {
    LoadFrom(IndexBytes(5), 0, 40);
    EXPECT_EQ(m_index.Next(), 1100u);
    EXPECT_EQ(m_index.Next(), 2100u);
    EXPECT_EQ(m_index.Next(), 3100u);
    EXPECT_EQ(m_index.Next(), 4100u);
    // The fifth call moves the cursor to 5, one past the last entry. The sixth still increments
    // it, hence 6 below.
    EXPECT_EQ(m_index.Next(), 0u);
    EXPECT_EQ(m_index.Next(), 0u);
    EXPECT_EQ(m_index.GetCursor(), 6u);
}

TEST_F(FrameIndexTest, LoadingAppendsAndClearKeepsTheCursor) {
    LoadFrom(IndexBytes(2), 0, 16);
    LoadFrom(IndexBytes(3), 0, 24);
    EXPECT_EQ(m_index.GetCount(), 5u);
    // Position 2 is the first entry of the second load, after the two from the first.
    EXPECT_EQ(m_index.Lookup(2), 100u);
    m_index.Next();
    m_index.Clear();
    EXPECT_FALSE(m_index.HasEntries());
    EXPECT_EQ(m_index.GetCursor(), 1u);
}

TEST_F(FrameIndexTest, NothingToLoad) {
    m_index.Load(nullptr, 0, 100);
    EXPECT_FALSE(m_index.HasEntries());
    LoadFrom(IndexBytes(3), 1000, 24); // offset past the end of the file
    EXPECT_FALSE(m_index.HasEntries());
    LoadFrom(IndexBytes(3), 0, 0); // size 0
    EXPECT_FALSE(m_index.HasEntries());
}

TEST_F(FrameIndexTest, HugeSizeStopsAtTheEndOfTheFile) {
    // 9000 entries make 72000 bytes, far below the requested size.
    LoadFrom(IndexBytes(9000), 0, UINT32_MAX);
    EXPECT_EQ(m_index.GetCount(), 9000u);
    EXPECT_EQ(m_index.Lookup(8999), 100u + 1000u * 8999);
}

} // namespace
