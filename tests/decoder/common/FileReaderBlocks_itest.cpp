// Frames lent from the reader's read-ahead block: frames that run across a block's end, units held
// while reading goes on (the block must stay as it was), units that outlive their reader, files
// cut short before or while they are read, and what a unit shows past its frame.
#include "decoder/common/FileReader.h"

#include "decoder/common/RecordingTestSupport.h"

#include <RecordingWriter.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>

namespace {

using rectest::TempDir;
using rectest::Wide;
using namespace recwriter;

constexpr uint32_t kFirstFill = 65536; // read after a seek (opening ends with one to offset 100)
// Frames after the first in SizesAcrossFills: about 32 KB each, several whole fills.
constexpr size_t kFramesAfterTheFirst = 240;

class ReaderBlocks : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(CMemUnitPool::Init(40, L"")); }
    static void TearDownTestSuite() { CMemUnitPool::Cleanup(); }
    void TearDown() override { EXPECT_EQ(CMemUnitPool::Get()->Outstanding(), 0); }

    // A recording whose frames have the given payload sizes (video, one key frame a second),
    // each payload a different run of bytes.
    static Layout Write(const std::string& path, uint32_t version,
                        const std::vector<uint32_t>& sizes, bool trailer = true) {
        FileOptions options;
        options.version = version;
        options.trailer = trailer;
        options.index = trailer ? IndexPlace::Trailer : IndexPlace::None;
        RecordingWriter writer(options);
        std::mt19937 random(static_cast<uint32_t>(sizes.size()));
        for (size_t i = 0; i < sizes.size(); ++i) {
            Frame frame;
            frame.kind = i % 5 == 3 ? kKindAudio : kKindVideo;
            frame.key = i % 25 == 0;
            frame.timestampMs = 1000 + 40 * i;
            frame.payload.resize(sizes[i]);
            for (uint8_t& b : frame.payload)
                b = static_cast<uint8_t>(random());
            writer.Add(frame);
        }
        Layout layout;
        EXPECT_TRUE(writer.Write(path, &layout));
        return layout;
    }

    // Sizes that put a frame header across the first fill's end, then a few megabytes of frames
    // of every size (empty and the largest among them), so that several fills end inside frames.
    static std::vector<uint32_t> SizesAcrossFills() {
        // 100 (file header) + 20 + 65506 = kFirstFill + 90: the next header starts 10 bytes
        // before the first fill's end.
        std::vector<uint32_t> sizes{kFirstFill + 100 - 10 - 120};
        std::mt19937 random(7);
        std::uniform_int_distribution<uint32_t> any(0, 65535);
        for (size_t i = 0; i < kFramesAfterTheFirst; ++i)
            sizes.push_back(i % 17 == 5 ? 0 : i % 23 == 0 ? 65535 : any(random));
        return sizes;
    }

    static void ExpectFrame(const CxMemUnit* unit, const WrittenFrame& want, uint32_t version) {
        const uint8_t* data = unit->GetData();
        ASSERT_EQ(unit->GetLength(), int32_t(20 + want.payload.size())) << "at " << want.offset;
        const uint8_t type = version == kVersion300 ? want.typeByte : uint8_t(want.kind << 4);
        EXPECT_EQ(data[8], type) << "at " << want.offset;
        uint64_t timestamp = 0;
        std::memcpy(&timestamp, data + 12, 8);
        EXPECT_EQ(timestamp, want.timestampMs);
        if (!want.payload.empty())
            EXPECT_EQ(std::memcmp(data + 20, want.payload.data(), want.payload.size()), 0)
                << "payload of the frame at " << want.offset;
    }

    static void ReleaseAll(std::vector<CxMemUnit*>& units) {
        for (CxMemUnit*& unit : units)
            CMemUnitPool::Get()->Release(&unit);
        units.clear();
    }

    TempDir m_dir;
};

// How the caller keeps the units it reads.
enum class Keep { ReleaseAtOnce, HoldAll, HoldAllPastTheReader, HoldEveryThird };

struct BlockCase {
    const char* name;
    uint32_t version;
    Keep keep;
};

class FramesAcrossFills : public ReaderBlocks, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(FramesAcrossFills, EveryFrameWholeWhateverTheCallerKeeps) {
    const BlockCase& c = GetParam();
    const std::string path = m_dir.File(std::string(c.name) + ".rec");
    const Layout layout = Write(path, c.version, SizesAcrossFills());
    ASSERT_EQ(layout.frames[1].offset, kFirstFill + 100 - 10);
    ASSERT_GT(layout.fileSize, 3u * CReadBlock::kFillSize);

    std::unique_ptr<CxFileReader> reader = OpenReader(Wide(path).c_str(), FALSE);
    ASSERT_NE(reader, nullptr);
    std::vector<CxMemUnit*> held;
    CxMemUnit* unit = nullptr;
    size_t count = 0;
    while (reader->ReadFrame(FALSE, &unit)) {
        ASSERT_LT(count, layout.frames.size());
        EXPECT_TRUE(unit->IsShared()); // read on in normal play: no copy
        ExpectFrame(unit, layout.frames[count++], c.version);
        if (c.keep == Keep::ReleaseAtOnce || (c.keep == Keep::HoldEveryThird && count % 3))
            CMemUnitPool::Get()->Release(&unit);
        else
            held.push_back(unit);
    }
    EXPECT_EQ(count, layout.frames.size());
    if (c.keep == Keep::HoldAllPastTheReader)
        reader.reset(); // the units keep their blocks
    // Reading on (and closing) left every held frame as it was.
    const size_t step = c.keep == Keep::HoldEveryThird ? 3 : 1;
    for (size_t i = 0; i < held.size(); ++i)
        ExpectFrame(held[i], layout.frames[i * step + step - 1], c.version);
    ReleaseAll(held);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FramesAcrossFills,
    ::testing::Values(BlockCase{"v300_release", kVersion300, Keep::ReleaseAtOnce},
                      BlockCase{"v300_hold", kVersion300, Keep::HoldAll},
                      BlockCase{"v300_past_reader", kVersion300, Keep::HoldAllPastTheReader},
                      // Released units and held ones in the same blocks.
                      BlockCase{"v300_hold_some", kVersion300, Keep::HoldEveryThird},
                      // Old versions rewrite the Type byte inside the shared block.
                      BlockCase{"v102_release", kVersion102, Keep::ReleaseAtOnce},
                      BlockCase{"v102_hold", kVersion102, Keep::HoldAll}),
    [](const ::testing::TestParamInfo<BlockCase>& info) { return info.param.name; });

// Units handed to another thread (as the decoders' threads take them) and released there while
// reading goes on and refills blocks: every frame arrives whole.
TEST_F(ReaderBlocks, UnitsReleasedOnAnotherThreadWhileReadingGoesOn) {
    const std::string path = m_dir.File("threads.rec");
    const Layout layout = Write(path, kVersion300, SizesAcrossFills());
    std::unique_ptr<CxFileReader> reader = OpenReader(Wide(path).c_str(), FALSE);
    ASSERT_NE(reader, nullptr);
    std::mutex lock;
    std::condition_variable changed;
    std::deque<CxMemUnit*> queue;
    bool done = false;
    size_t checked = 0;
    std::thread consumer([&] {
        for (;;) {
            std::unique_lock<std::mutex> guard(lock);
            changed.wait(guard, [&] { return done || !queue.empty(); });
            if (queue.empty())
                return;
            CxMemUnit* unit = queue.front();
            queue.pop_front();
            guard.unlock();
            ExpectFrame(unit, layout.frames[checked++], kVersion300);
            CMemUnitPool::Get()->Release(&unit);
        }
    });
    CxMemUnit* unit = nullptr;
    while (reader->ReadFrame(FALSE, &unit)) {
        std::lock_guard<std::mutex> guard(lock);
        queue.push_back(unit);
        changed.notify_all();
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        done = true;
        changed.notify_all();
    }
    consumer.join();
    EXPECT_EQ(checked, layout.frames.size());
}

// A thread that reads frames and releases them itself, then ends: its tallied releases count
// when it ends (its last block goes back), and units it left to others stay whole.
TEST_F(ReaderBlocks, AReadingThreadThatEnds) {
    const std::string path = m_dir.File("ends.rec");
    const Layout layout = Write(path, kVersion102, SizesAcrossFills());
    std::unique_ptr<CxFileReader> reader = OpenReader(Wide(path).c_str(), FALSE);
    ASSERT_NE(reader, nullptr);
    std::vector<CxMemUnit*> held;
    size_t count = 0;
    std::thread([&] {
        CxMemUnit* unit = nullptr;
        while (reader->ReadFrame(FALSE, &unit)) {
            if (++count % 50 == 0)
                held.push_back(unit);
            else
                CMemUnitPool::Get()->Release(&unit);
        }
    }).join();
    EXPECT_EQ(count, layout.frames.size());
    reader.reset();
    for (size_t i = 0; i < held.size(); ++i)
        ExpectFrame(held[i], layout.frames[50 * i + 49], kVersion102);
    ReleaseAll(held);
}

// A frame's bytes, once lent, are not read from the block again: reading an old-version file a
// second time (after a seek back) normalises every Type once, not twice.
TEST_F(ReaderBlocks, ReadingAgainAfterASeekSeesTheFileNotTheLentBytes) {
    const std::string path = m_dir.File("again.rec");
    const Layout layout = Write(path, kVersion102, SizesAcrossFills());
    std::unique_ptr<CxFileReader> reader = OpenReader(Wide(path).c_str(), FALSE);
    ASSERT_NE(reader, nullptr);
    for (bool hold : {true, false}) {
        ASSERT_EQ(reader->Seek(0), layout.frames[0].timestampMs);
        std::vector<CxMemUnit*> held;
        CxMemUnit* unit = nullptr;
        for (size_t i = 0; i < 40 && reader->ReadFrame(FALSE, &unit); ++i) {
            ExpectFrame(unit, layout.frames[i], kVersion102);
            held.push_back(unit);
            if (!hold)
                ReleaseAll(held);
        }
        ReleaseAll(held);
    }
}

struct CutCase {
    const char* name;
    size_t frame;       // the frame the cut falls in
    uint32_t intoFrame; // bytes of it left
    bool whileReading;  // cut after the reader opened the file (the file shrinks under it)
};

class FilesCutShort : public ReaderBlocks, public ::testing::WithParamInterface<CutCase> {};

// Every whole frame before the cut, then the end; no crash, units already read keep their bytes.
TEST_P(FilesCutShort, WholeFramesThenTheEnd) {
    const CutCase& c = GetParam();
    const std::string path = m_dir.File(std::string(c.name) + ".rec");
    const Layout layout = Write(path, kVersion300, SizesAcrossFills(), false);
    ASSERT_LT(c.frame, layout.frames.size());
    const uint64_t cut = layout.frames[c.frame].offset + c.intoFrame;
    if (!c.whileReading)
        std::filesystem::resize_file(path, cut);

    std::unique_ptr<CxFileReader> reader = OpenReader(Wide(path).c_str(), FALSE);
    ASSERT_NE(reader, nullptr);
    std::vector<CxMemUnit*> held;
    CxMemUnit* unit = nullptr;
    size_t count = 0;
    while (reader->ReadFrame(FALSE, &unit)) {
        ASSERT_LT(count, c.frame);
        ExpectFrame(unit, layout.frames[count++], kVersion300);
        held.push_back(unit);
        if (c.whileReading && count == 1)
            std::filesystem::resize_file(path, cut);
    }
    EXPECT_EQ(count, c.frame);
    unit = nullptr;
    EXPECT_FALSE(reader->ReadFrame(FALSE, &unit)); // and stays there
    EXPECT_EQ(unit, nullptr);
    for (size_t i = 0; i < held.size(); ++i)
        ExpectFrame(held[i], layout.frames[i], kVersion300);
    ReleaseAll(held);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FilesCutShort,
    ::testing::Values(CutCase{"mid_payload_late", 100, 20 + 7, false},
                      CutCase{"mid_header_late", 90, 11, false},
                      CutCase{"in_the_last_frame", kFramesAfterTheFirst, 20 + 1, false},
                      CutCase{"header_across_the_first_fill", 1, 5, false},
                      // The reader keeps the length it saw at opening; reads find less.
                      CutCase{"shrinks_while_read", 60, 20 + 100, true},
                      CutCase{"shrinks_to_the_first_fill", 1, 15, true}),
    [](const ::testing::TestParamInfo<CutCase>& info) { return info.param.name; });

// Past its frame a unit shows the file's next bytes or zeros: never what a block held from an
// earlier file, and never anything after it went back to the pool.
TEST_F(ReaderBlocks, NoStaleBytesPastAFrameOrAfterRelease) {
    // A large file fills the pool's blocks with its bytes, all 0xEE.
    {
        FileOptions options;
        options.version = kVersion300;
        RecordingWriter writer(options);
        for (int i = 0; i < 80; ++i)
            writer.Add(
                {kKindVideo, 1, i == 0, uint64_t(40 * i), std::vector<uint8_t>(60000, 0xEE)});
        const std::string big = m_dir.File("big.rec");
        ASSERT_TRUE(writer.Write(big, nullptr));
        std::unique_ptr<CxFileReader> reader = OpenReader(Wide(big).c_str(), FALSE);
        ASSERT_NE(reader, nullptr);
        std::vector<CxMemUnit*> held;
        CxMemUnit* unit = nullptr;
        while (reader->ReadFrame(FALSE, &unit))
            held.push_back(unit); // several blocks at once
        ReleaseAll(held);
    }
    // A small file without trailer: its last frame ends a few bytes into a reused block.
    const std::string path = m_dir.File("small.rec");
    const Layout layout = Write(path, kVersion300, {100, 3000, 50}, false);
    std::unique_ptr<CxFileReader> reader = OpenReader(Wide(path).c_str(), FALSE);
    ASSERT_NE(reader, nullptr);
    std::vector<CxMemUnit*> held;
    CxMemUnit* unit = nullptr;
    while (reader->ReadFrame(FALSE, &unit))
        held.push_back(unit);
    ASSERT_EQ(held.size(), 3u);
    CxMemUnit* last = held.back();
    ASSERT_TRUE(last->IsShared());
    const uint8_t* data = last->GetData();
    for (uint32_t i = uint32_t(last->GetLength()); i < CxMemUnit::kCapacity; ++i)
        if (data[i] != 0) {
            ADD_FAILURE() << "byte " << i << " past the last frame is " << int(data[i]);
            break;
        }
    // Read past Length gives zeros even where the file goes on (the first frame).
    std::vector<uint8_t> past(200, 0x55);
    EXPECT_EQ(held[0]->Read(past.data(), 200, 100), 200u);
    EXPECT_EQ(std::memcmp(past.data(), layout.frames[0].payload.data() + 80, 20), 0);
    EXPECT_EQ(std::count(past.begin() + 20, past.end(), 0), 180);

    // Back in the pool and out again: a unit of its own storage, all zero.
    ReleaseAll(held);
    for (int i = 0; i < 3; ++i)
        held.push_back(CMemUnitPool::Get()->Alloc());
    for (CxMemUnit* recycled : held) {
        EXPECT_FALSE(recycled->IsShared());
        EXPECT_EQ(recycled->GetLength(), 0);
        for (uint32_t b = 0; b < CxMemUnit::kCapacity; ++b)
            if (recycled->GetData()[b] != 0) {
                ADD_FAILURE() << "stale byte at " << b;
                break;
            }
    }
    ReleaseAll(held);
}

// Writing to a unit read from a file copies its frame first: the block (and so the next frame,
// held by another unit) is left alone.
TEST_F(ReaderBlocks, AppendToASharedFrameLeavesTheBlockAlone) {
    const std::string path = m_dir.File("append.rec");
    const Layout layout = Write(path, kVersion300, {500, 700, 900});
    std::unique_ptr<CxFileReader> reader = OpenReader(Wide(path).c_str(), FALSE);
    ASSERT_NE(reader, nullptr);
    CxMemUnit* first = nullptr;
    CxMemUnit* second = nullptr;
    ASSERT_TRUE(reader->ReadFrame(FALSE, &first));
    ASSERT_TRUE(reader->ReadFrame(FALSE, &second));
    ASSERT_TRUE(first->IsShared());
    const std::vector<uint8_t> junk(5000, 0xAB);
    EXPECT_EQ(first->Append(junk.data(), 5000, first->GetLength()), 5000u);
    EXPECT_FALSE(first->IsShared());
    EXPECT_EQ(first->GetLength(), int32_t(520 + 5000));
    EXPECT_EQ(std::memcmp(first->GetData() + 20, layout.frames[0].payload.data(), 500), 0);
    EXPECT_EQ(std::memcmp(first->GetData() + 520, junk.data(), 5000), 0);
    ExpectFrame(second, layout.frames[1], kVersion300);
    // An Append of the unit's own bytes (the readers' way of setting the length) works too.
    CxMemUnit* third = nullptr;
    ASSERT_TRUE(reader->ReadFrame(FALSE, &third));
    EXPECT_EQ(third->Append(third->GetData() + 20, 100, 20), 100u);
    EXPECT_EQ(third->GetLength(), 120);
    EXPECT_EQ(std::memcmp(third->GetData() + 20, layout.frames[2].payload.data(), 100), 0);
    // As in a unit the frame was appended to: the bytes after the new Length stay.
    EXPECT_EQ(third->GetData()[120], layout.frames[2].payload[100]);
    CMemUnitPool::Get()->Release(&first);
    CMemUnitPool::Get()->Release(&second);
    CMemUnitPool::Get()->Release(&third);
}

} // namespace
