// The readers against recordings made by tools/recording_writer, which writes the container from
// its layout tables without any of the readers' code.
#include "decoder/common/FileReader.h"
#include "decoder/common/FileReaderV120.h"
#include "decoder/common/FileReaderV300.h"

#include "decoder/common/RecordingTestSupport.h"

#include <RecordingWriter.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <numeric>

namespace {

using rectest::TempDir;
using rectest::Wide;
using namespace recwriter;

// Base of the plain tests and of the three parameterised suites here. A test writes a recording
// into m_dir, opens it with a reader and compares what comes back with the Layout the writer
// returned, so the expected values never come from reader code.
class ReaderTest : public ::testing::Test {
protected:
    // Runs once for each suite, the derived ones included, because gtest calls the inherited
    // static function for them too. The pool has to exist before the first ReadFrame of a suite
    // and is torn down after its last test.
    static void SetUpTestSuite() { ASSERT_TRUE(CMemUnitPool::Init(40, L"")); }
    static void TearDownTestSuite() { CMemUnitPool::Cleanup(); }
    // Runs after the test body, when its local readers are already destroyed. A unit that was read
    // but not released therefore fails the very test that kept it, instead of upsetting a later
    // one.
    void TearDown() override { EXPECT_EQ(CMemUnitPool::Get()->Outstanding(), 0); }

    // A frame copied out of its unit, so that the unit can go back to the pool at once. The length
    // is the unit's own and counts the 20 header bytes: a frame with 84 bytes of payload has
    // length 104.
    struct ReadFrameCopy {
        uint8_t header[20];
        std::vector<uint8_t> payload;
        int32_t length;
        uint8_t Type() const { return header[8]; }
        // Puts the 64-bit milliseconds together from two 32-bit halves, low half first, at offsets
        // 12 and 16. Both variables start at zero because memcpy fills just four of their eight
        // bytes. Header bytes 88 13 00 00 00 00 00 00 give 5000.
        uint64_t Timestamp() const {
            uint64_t low = 0, high = 0;
            std::memcpy(&low, header + 12, 4);
            std::memcpy(&high, header + 16, 4);
            return low | (high << 32);
        }
    };

    // Reads frames until ReadFrame fails (at most `limit`), releasing every unit.
    static std::vector<ReadFrameCopy> ReadAll(CxFileReader& reader, bool keyFramesOnly = false,
                                              size_t limit = 100000) {
        std::vector<ReadFrameCopy> frames;
        CxMemUnit* unit = nullptr;
        // The size is tested before ReadFrame is called, so reaching the limit does not use up a
        // further frame. With a limit of 1 the reader is left right behind the frame returned,
        // which the seek and key frame tests rely on.
        while (frames.size() < limit && reader.ReadFrame(keyFramesOnly, &unit)) {
            ReadFrameCopy copy;
            std::memcpy(copy.header, unit->GetData(), 20);
            copy.length = unit->GetLength();
            // Needs a length of at least 20, the header. A frame without payload gives an empty
            // vector, since both ends of the range are then the same.
            copy.payload.assign(unit->GetData() + 20, unit->GetData() + unit->GetLength());
            frames.push_back(std::move(copy));
            // Has to come after the copies above: the header and payload pointers lead into memory
            // that belongs to the unit.
            CMemUnitPool::Get()->Release(&unit);
        }
        return frames;
    }

    // The frame as a reader of `version` hands it on.
    static void ExpectSame(const ReadFrameCopy& got, const WrittenFrame& want, uint32_t version) {
        // Versions 101 and 102 keep the frame kind in the low four bits of the Type byte, and
        // their reader hands it on in the high four with the rest cleared: 0x12 in the file is
        // expected as 0x20. A version 300 byte is expected unchanged.
        uint8_t type = want.typeByte;
        if (version == kVersion101 || version == kVersion102)
            type = static_cast<uint8_t>((type & 0x0F) << 4);
        EXPECT_EQ(got.Type(), type);
        EXPECT_EQ(got.header[9], want.key ? 1 : 0);
        EXPECT_EQ(got.Timestamp(), want.timestampMs);
        EXPECT_EQ(got.length, int32_t(20 + want.payload.size()));
        // Compared inside EXPECT_TRUE so that a mismatch reports the frame's offset and not the
        // contents of two byte vectors.
        EXPECT_TRUE(got.payload == want.payload) << "payload of the frame at " << want.offset;
    }

    // Each test gets a new fixture and so its own directory, which lets different tests use the
    // same file names. It outlives the readers local to a test body, so their files are closed
    // before it is destroyed.
    TempDir m_dir;
};

// ---- Every version, frame by frame
// ---------------------------------------------------------------

struct VersionCase {
    // Serves as file name and as gtest's test name, so it must be unique in the table and hold
    // only letters, digits and underscores.
    const char* name;
    uint32_t version;
    IndexPlace index;
    bool trailer;
    int indexEntries; // loaded for playing (the 3-second file has 3)
    int duration;     // as the reader determines it
};

class ReaderVersions : public ReaderTest, public ::testing::WithParamInterface<VersionCase> {};

// One recording for each table row: opened for playing, then checked for its header values, its
// index, the GetInfo structure and at last its frames. The 3 seconds are the same in all rows;
// version, place of the index and trailer differ.
TEST_P(ReaderVersions, DeliversEveryFrameAsWritten) {
    const VersionCase& c = GetParam();
    RecordingSpec spec;
    spec.file.version = c.version;
    spec.file.index = c.index;
    spec.file.trailer = c.trailer;
    spec.file.headerWord = 0xA1B2C3D4;
    spec.file.headerByte = 0x5C;
    spec.file.name = "CH01_20240131";
    spec.seconds = 3;
    spec.audio = spec.gps = true;
    const std::string path = m_dir.File(std::string(c.name) + ".rec");
    const Layout layout = WriteRecording(path, spec);

    std::unique_ptr<CxFileReader> reader = OpenReader(Wide(path).c_str(), FALSE);
    ASSERT_NE(reader, nullptr);
    const bool v300 = c.version == kVersion300;
    // OpenReader picks the class from the version in the file: CFileReaderV300 for version 300,
    // another one for 101 and 102.
    EXPECT_EQ(dynamic_cast<CFileReaderV300*>(reader.get()) != nullptr, v300);
    ASSERT_EQ(layout.duration, 3u);
    // Checks the writer, not the reader. The layout lists three entries even in rows whose file
    // carries no index, so the table's entry counts are what says how many the reader should load.
    ASSERT_EQ(layout.index.size(), 3u);
    EXPECT_EQ(reader->GetDuration(), uint32_t(c.duration));
    EXPECT_EQ(reader->GetWidth(), 352u);
    EXPECT_EQ(reader->GetHeight(), 288u);
    EXPECT_TRUE(reader->HasAudio());
    EXPECT_EQ(reader->GetFramesPerSecond(), 25u);
    // 1000 ms / 25 frames = 40 ms.
    EXPECT_EQ(reader->GetFrameInterval(), 40u);
    EXPECT_EQ(reader->GetIndex().GetCount(), size_t(c.indexEntries));
    for (int i = 0; i < c.indexEntries; ++i)
        EXPECT_EQ(reader->GetIndex().Lookup(i), layout.index[i].second);

    MediaFileInfo info;
    // The fill holds no zero byte, so the string comparison of Name below passes only if GetInfo
    // writes the terminator itself.
    std::memset(&info, 0xCC, sizeof(info));
    reader->GetInfo(&info);
    EXPECT_STREQ(info.Name, "CH01_20240131");
    EXPECT_EQ(info.Duration, uint32_t(c.duration));
    EXPECT_EQ(info.HeaderWord, 0xA1B2C3D4u);
    EXPECT_EQ(info.FramesPerSecond, 25);
    EXPECT_EQ(info.Width, 352);
    EXPECT_EQ(info.Height, 288);
    EXPECT_EQ(info.HeaderByte, 0x5Cu);
    EXPECT_EQ(info.Reserved1, 0xCCCC); // offsets 30 and 40..47 are not touched
    EXPECT_EQ(info.Reserved2[7], 0xCC);

    std::vector<ReadFrameCopy> frames = ReadAll(*reader);
    // Every frame, the last one too (it ends right at the end of a file without trailer).
    ASSERT_EQ(frames.size(), layout.frames.size());
    for (size_t i = 0; i < frames.size(); ++i)
        ExpectSame(frames[i], layout.frames[i], c.version);
    // Has force only in the two rows with neither trailer nor index, v101_no_index and v102_bare,
    // where the last frame ends the file. In the others the condition holds whatever IsAtEnd says.
    EXPECT_TRUE(reader->IsAtEnd() || c.trailer || c.index != IndexPlace::None);
}

// In the side file row the entries lie at 0, 1000 and 2000 ms from the start, so the duration is
// 2000 / 1000 = 2 although three seconds were recorded. The other rows give 3.
INSTANTIATE_TEST_SUITE_P(
    Table, ReaderVersions,
    ::testing::Values(
        VersionCase{"v101_header_index", kVersion101, IndexPlace::Header, false, 3, 3},
        VersionCase{"v101_no_index", kVersion101, IndexPlace::None, false, 0, 3},
        VersionCase{"v102_trailer", kVersion102, IndexPlace::Trailer, true, 3, 3},
        // A trailer names the index; one that names none hides the header's.
        VersionCase{"v102_header_index_trailer", kVersion102, IndexPlace::Header, true, 0, 3},
        VersionCase{"v102_no_trailer", kVersion102, IndexPlace::Header, false, 3, 3},
        VersionCase{"v102_bare", kVersion102, IndexPlace::None, false, 0, 3},
        VersionCase{"v300_trailer", kVersion300, IndexPlace::Trailer, true, 3, 3},
        // Side file: (last entry - first entry) / 1000.
        VersionCase{"v300_side_file", kVersion300, IndexPlace::SideFile, false, 3, 2}),
    [](const ::testing::TestParamInfo<VersionCase>& info) { return info.param.name; });

// ---- Opening
// -------------------------------------------------------------------------------------

TEST_F(ReaderTest, Version200IsRejectedByBothReaders) {
    RecordingSpec spec;
    spec.file.version = kVersion200;
    spec.channels = 2;
    spec.seconds = 1;
    const std::string path = m_dir.File("v200.rec");
    WriteRecording(path, spec);
    // Both classes are asked directly, one for playing and one for information, and then
    // OpenReader, so that neither the classes nor the choice between them lets the version
    // through.
    CFileReaderV120 v120;
    CFileReaderV300 v300;
    EXPECT_FALSE(v120.Open(Wide(path).c_str(), FALSE));
    EXPECT_FALSE(v300.Open(Wide(path).c_str(), TRUE));
    EXPECT_TRUE(v120.IsAtEnd()); // left closed
    EXPECT_EQ(OpenReader(Wide(path).c_str(), FALSE), nullptr);
}

TEST_F(ReaderTest, NotARecording) {
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    RecordingWriter good({});
    good.Add({kKindVideo, 1, true, 5000, {0, 0, 0, 1, 0x65}});
    // Build returns the file's bytes without writing them. Each bad row is made from this valid
    // file by one change, so the refusal can be put down to that change.
    std::vector<uint8_t> valid = good.Build();
    std::vector<uint8_t> badMagic = valid;
    badMagic[0] ^= 1;
    std::vector<uint8_t> badVersion = valid;
    badVersion[4] = 0x03; // 0x103
    // The short row stops at 99 bytes, one less than the 100-byte file header; the empty row has
    // no header at all.
    std::vector<Row> rows = {
        {"empty", {}},
        {"short_header", std::vector<uint8_t>(valid.begin(), valid.begin() + 99)},
        {"bad_magic", badMagic},
        {"bad_version", badVersion}};
    for (const Row& row : rows) {
        const std::string path = m_dir.File(row.name);
        rectest::WriteBytes(path, row.bytes);
        EXPECT_EQ(OpenReader(Wide(path).c_str(), FALSE), nullptr) << row.name;
        EXPECT_EQ(OpenReader(Wide(path).c_str(), TRUE), nullptr) << row.name;
    }
    // This name was never created. A file that cannot be opened gives the same null as one with
    // wrong contents.
    EXPECT_EQ(OpenReader(Wide(m_dir.File("missing")).c_str(), FALSE), nullptr);
}

TEST_F(ReaderTest, AnOpenRecordingIsNotOpenedTwice) {
    RecordingSpec spec;
    spec.seconds = 1;
    const std::string path = m_dir.File("held.rec");
    WriteRecording(path, spec);
    std::unique_ptr<CxFileReader> first = OpenReader(Wide(path).c_str(), FALSE);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(OpenReader(Wide(path).c_str(), FALSE), nullptr);
    // Destroying the first reader gives the file up, and the same call then succeeds. Tests that
    // open one path repeatedly have to close or reset in between for this reason.
    first.reset();
    EXPECT_NE(OpenReader(Wide(path).c_str(), FALSE), nullptr);
}

TEST_F(ReaderTest, TrailerIndexWinsOverTheHeaderIndex) {
    RecordingSpec spec;
    spec.file.version = kVersion102;
    spec.file.index = IndexPlace::Trailer;
    // Offset 100 is the first byte after the file header, so a reader that believed these fields
    // would take frame bytes for index entries. The count and offsets checked below would then not
    // match the layout.
    spec.file.headerIndexOffset = 100; // points at frames, not at an index
    spec.file.headerIndexSize = 4000;
    spec.seconds = 3;
    const std::string path = m_dir.File("both.rec");
    const Layout layout = WriteRecording(path, spec);
    CFileReaderV120 reader;
    ASSERT_TRUE(reader.Open(Wide(path).c_str(), FALSE));
    ASSERT_EQ(reader.GetIndex().GetCount(), layout.index.size());
    for (uint32_t i = 0; i < layout.index.size(); ++i)
        EXPECT_EQ(reader.GetIndex().Lookup(i), layout.index[i].second);
}

TEST_F(ReaderTest, FileWithoutTrailerKeepsTheHeaderFields) {
    RecordingSpec spec;
    spec.file.version = kVersion102;
    spec.file.index = IndexPlace::Header;
    spec.file.trailer = false;
    // Far from the 2 seconds recorded, so a result of 77 can come from the header alone and not
    // from the index or an estimate.
    spec.file.headerDuration = 77;
    spec.seconds = 2;
    const std::string path = m_dir.File("notrailer.rec");
    const Layout layout = WriteRecording(path, spec);
    CFileReaderV120 reader;
    ASSERT_TRUE(reader.Open(Wide(path).c_str(), FALSE));
    EXPECT_EQ(reader.GetDuration(), 77u);
    EXPECT_EQ(reader.GetIndex().GetCount(), layout.index.size());
}

TEST_F(ReaderTest, NameWithoutTerminatorIsCut) {
    RecordingSpec spec;
    spec.file.name = "ABCDEFGHIJKLMNOPQRST"; // 20 bytes, no NUL
    spec.seconds = 1;
    const std::string path = m_dir.File("name.rec");
    WriteRecording(path, spec);
    std::unique_ptr<CxFileReader> reader = OpenReader(Wide(path).c_str(), TRUE);
    ASSERT_NE(reader, nullptr);
    MediaFileInfo info{};
    reader->GetInfo(&info);
    // strnlen stops at the field's 20 bytes even if no terminator was written; such a result would
    // then be 20 letters long and fail. Nineteen letters are expected, as the last byte goes to
    // the terminator and the T is lost.
    EXPECT_EQ(std::string(info.Name, strnlen(info.Name, 20)), "ABCDEFGHIJKLMNOPQRS");
    EXPECT_EQ(info.Duration, 1u);
}

TEST_F(ReaderTest, ZeroFrameRatePlaysAtTwentyFive) {
    // One version for each reader class, since both have to replace a zero rate: 1000 / 25 gives
    // the interval of 40 ms.
    for (uint32_t version : {kVersion102, kVersion300}) {
        RecordingWriter writer({});
        FileOptions options;
        options.version = version;
        options.framesPerSecond = 0;
        RecordingWriter zero(options);
        zero.Add({kKindVideo, 1, true, 5000, {0, 0, 0, 1, 0x65}});
        const std::string path = m_dir.File("fps0_" + std::to_string(version));
        ASSERT_TRUE(zero.Write(path));
        std::unique_ptr<CxFileReader> reader = OpenReader(Wide(path).c_str(), FALSE);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->GetFrameInterval(), 40u);
        EXPECT_EQ(reader->GetFramesPerSecond(), 25u);
    }
}

TEST_F(ReaderTest, LongPathFindsItsSideFile) {
    // Deep enough that path + ".idx" is well past 1024 characters.
    std::filesystem::path deep = m_dir.Path();
    // Each round adds 101 characters, a separator and a 100-letter name, so the directory ends up
    // between 1100 and 1200 characters long. The length has to be spread over many names because
    // file systems commonly limit a single one to 255 bytes.
    while (deep.string().size() < 1100)
        deep /= std::string(100, 'd');
    std::filesystem::create_directories(deep);
    RecordingSpec spec;
    spec.file.version = kVersion300;
    spec.file.index = IndexPlace::SideFile;
    spec.file.trailer = false;
    spec.seconds = 3;
    const std::string path = (deep / "long.rec").string();
    const Layout layout = WriteRecording(path, spec);
    std::unique_ptr<CxFileReader> reader = OpenReader(Wide(path).c_str(), FALSE);
    ASSERT_NE(reader, nullptr);
    // The index is the proof that the side file was found: this recording has no trailer, so its
    // three entries are nowhere else.
    EXPECT_EQ(reader->GetIndex().GetCount(), layout.index.size());
    EXPECT_EQ(reader->GetDuration(), 2u); // (last entry - first entry) / 1000
}

// ---- Duration
// ------------------------------------------------------------------------------------

// Video at first, +1000, +3500 and +9000 ms with voice and GPS frames between, no trailer and no
// side file, header duration 0.
RecordingWriter EstimateFile(uint32_t version) {
    // With no trailer, no index and a zero in the header, a duration can only come from the
    // frames' timestamps or from a side file that the test adds.
    FileOptions options;
    options.version = version;
    options.trailer = false;
    options.index = IndexPlace::None;
    options.headerDuration = 0;
    RecordingWriter writer(options);
    // Larger than 32 bits can hold, so the timestamps need both of their halves.
    const uint64_t t0 = 1700000000000ull;
    const std::vector<uint8_t> au = {0, 0, 0, 1, 0x65, 0x88};
    writer.Add({kKindGps, 1, false, t0, std::vector<uint8_t>(40, ' ')});
    writer.Add({kKindVideo, 1, true, t0, au});
    for (uint64_t offset : {1000, 3500, 9000}) {
        writer.Add({kKindAudio, 1, false, t0 + offset - 10, std::vector<uint8_t>(84, 0x11)});
        writer.Add({kKindVideo, 1, false, t0 + offset, au});
    }
    // The file ends in a voice frame, so an estimate has to look back past it to find the last
    // video frame.
    writer.Add({kKindAudio, 1, false, t0 + 9010, std::vector<uint8_t>(84, 0x11)});
    return writer;
}

// The same frames give different durations. The old reader, opened for information, leaves out the
// video at +9000 and +3500 and takes +1000, which is 1 s; the version 300 reader takes +9000,
// which is 9 s.
TEST_F(ReaderTest, EstimatesFollowEachReadersRules) {
    const std::string v102 = m_dir.File("estimate102.rec");
    const std::string v300 = m_dir.File("estimate300.rec");
    ASSERT_TRUE(EstimateFile(kVersion102).Write(v102));
    ASSERT_TRUE(EstimateFile(kVersion300).Write(v300));

    CFileReaderV120 old;
    ASSERT_TRUE(old.Open(Wide(v102).c_str(), TRUE));
    EXPECT_EQ(old.GetDuration(), 1u); // passes over the two last video frames
    // The same object is used again for the play open, and the file has to be given up first.
    old.Close();
    ASSERT_TRUE(old.Open(Wide(v102).c_str(), FALSE));
    EXPECT_EQ(old.GetDuration(), 0u); // a play open does not estimate

    CFileReaderV300 v3;
    ASSERT_TRUE(v3.Open(Wide(v300).c_str(), FALSE)); // estimates whatever infoOnly says
    EXPECT_EQ(v3.GetDuration(), 9u);
}

TEST_F(ReaderTest, EstimateRoundsUpForOldVersions) {
    // Five video frames: the third-last is at +2,500 ms -> 3 s (V120); the last at +4,000 -> 4 s.
    for (uint32_t version : {kVersion101, kVersion300}) {
        FileOptions options;
        options.version = version;
        options.trailer = false;
        options.index = IndexPlace::None;
        options.headerDuration = 0;
        RecordingWriter writer(options);
        // All five frames are video. For version 101 the 2,500 ms tell rounding up (3) from
        // cutting off (2); for version 300 the 4,000 ms show that its last frame counts, not its
        // third-last.
        for (uint64_t t : {0, 1200, 2500, 3000, 4000})
            writer.Add({kKindVideo, 1, t == 0, 1000000 + t, {0, 0, 1, 9}});
        const std::string path = m_dir.File("round" + std::to_string(version));
        ASSERT_TRUE(writer.Write(path));
        std::unique_ptr<CxFileReader> reader = OpenReader(Wide(path).c_str(), TRUE);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->GetDuration(), version == kVersion300 ? 4u : 3u);
    }
}

TEST_F(ReaderTest, TrailerDurationZeroEstimatedOnlyForInformation) {
    RecordingSpec spec;
    spec.file.version = kVersion102;
    // Both stored durations are zero, so neither the trailer nor the header can supply a value and
    // the estimate is the one source left.
    spec.file.trailerDuration = 0;
    spec.file.headerDuration = 0;
    spec.seconds = 6;
    const std::string path = m_dir.File("zero.rec");
    WriteRecording(path, spec);

    CFileReaderV120 info;
    ASSERT_TRUE(info.Open(Wide(path).c_str(), TRUE));
    // Video every 40 ms up to +5,960 ms; the third-last video frame is at +5,880 -> 6 s.
    EXPECT_EQ(info.GetDuration(), 6u);
    info.Close();

    CFileReaderV120 play;
    ASSERT_TRUE(play.Open(Wide(path).c_str(), FALSE));
    EXPECT_EQ(play.GetDuration(), 0u);
    // With the duration at 0 the seek finds nothing and returns 0, the same value as for a second
    // past the end.
    EXPECT_EQ(play.Seek(2), 0u);
}

struct SideFileCase {
    const char* name;
    // Pairs of timestamp in milliseconds and file offset, written as they stand, so that a row can
    // hold an order or a number of entries the writer would not produce.
    std::vector<std::pair<uint32_t, uint32_t>> entries;
    uint32_t expected;
};

class SideFileDuration : public ReaderTest, public ::testing::WithParamInterface<SideFileCase> {};

// Side files that give no usable duration fall back to the estimate (9 s for this file).
TEST_P(SideFileDuration, FirstAndLastEntryOrTheEstimate) {
    const SideFileCase& c = GetParam();
    const std::string path = m_dir.File(std::string(c.name) + ".rec");
    // The frames alone give 9 seconds, and no row's entries work out to 9. A result of 9 therefore
    // means the side file was passed over.
    RecordingWriter writer = EstimateFile(kVersion300);
    ASSERT_TRUE(writer.Write(path));
    std::vector<uint8_t> side;
    // An entry is 8 bytes: timestamp, then offset, both 32-bit little-endian. A row without
    // entries still creates a side file, of length zero, which is a different case from having
    // none.
    for (auto [ts, offset] : c.entries) {
        rectest::PutLe32(side, ts);
        rectest::PutLe32(side, offset);
    }
    rectest::WriteBytes(path + ".idx", side);
    CFileReaderV300 reader;
    ASSERT_TRUE(reader.Open(Wide(path).c_str(), TRUE));
    EXPECT_EQ(reader.GetDuration(), c.expected);
}

std::vector<std::pair<uint32_t, uint32_t>> ManyEntries(size_t n) {
    std::vector<std::pair<uint32_t, uint32_t>> entries;
    // One entry a second from 5000 ms. The last of 200,000 is at 200,004,000 ms, which still fits
    // in 32 bits.
    for (size_t i = 0; i < n; ++i)
        entries.emplace_back(static_cast<uint32_t>(5000 + 1000 * i), 100);
    return entries;
}

// Row "two": 17999 - 5000 = 12999 ms, cut to 12 s and not rounded to 13. Row "huge": 200,000
// entries of 8 bytes are 1,600,000 bytes, and first to last is 199,999,000 ms. Last and first must
// differ and be in order, or the estimate is used.
INSTANTIATE_TEST_SUITE_P(
    Table, SideFileDuration,
    ::testing::Values(SideFileCase{"two", {{5000, 100}, {17999, 200}}, 12},
                      SideFileCase{"empty", {}, 9}, SideFileCase{"one_entry", {{5000, 100}}, 9},
                      SideFileCase{"backwards", {{9000, 100}, {5000, 200}}, 9},
                      SideFileCase{"equal", {{5000, 100}, {5000, 200}}, 9},
                      // Over 1,024,000 bytes: read by its first and last entry only.
                      SideFileCase{"huge", ManyEntries(200000), 199999}),
    [](const ::testing::TestParamInfo<SideFileCase>& info) { return info.param.name; });

// ---- Seeking
// -------------------------------------------------------------------------------------

TEST_F(ReaderTest, SeekLandsOnTheKeyFrameOfTheSecond) {
    for (uint32_t version : {kVersion101, kVersion102, kVersion300}) {
        RecordingSpec spec;
        spec.file.version = version;
        // Between them the versions cover an index placed in the header and one placed in the
        // trailer.
        spec.file.index = version == kVersion101 ? IndexPlace::Header : IndexPlace::Trailer;
        spec.seconds = 5;
        spec.audio = spec.gps = true;
        const std::string path = m_dir.File("seek" + std::to_string(version));
        const Layout layout = WriteRecording(path, spec);
        std::unique_ptr<CxFileReader> reader = OpenReader(Wide(path).c_str(), FALSE);
        ASSERT_NE(reader, nullptr);
        // The order goes forward and back, so a seek that depended on where the reader stood
        // before would show.
        for (uint32_t second : {3u, 0u, 4u, 1u}) {
            const uint64_t ts = reader->Seek(second);
            EXPECT_EQ(ts, spec.startMs + 1000 * second) << version << " second " << second;
            // Seek returns the timestamp of the frame it lands on without using that frame up: the
            // next read has to deliver the same one.
            std::vector<ReadFrameCopy> next = ReadAll(*reader, false, 1);
            ASSERT_EQ(next.size(), 1u);
            EXPECT_EQ(next[0].Timestamp(), ts);
            EXPECT_EQ(next[0].header[9], 1); // a key frame
        }
        // Past the last entry: at the end, 0.
        EXPECT_EQ(reader->Seek(5), 0u);
        EXPECT_TRUE(reader->IsAtEnd());
        // The cast makes -3 into 4294967293, which has to be treated like any second past the end.
        EXPECT_EQ(reader->Seek(static_cast<uint32_t>(-3)), 0u); // a negative second
    }
}

TEST_F(ReaderTest, SeekPastTheLastOfFiveEntriesGoesToTheEnd) {
    FileOptions options;
    options.version = kVersion102;
    options.headerDuration = 10;
    RecordingWriter writer(options);
    for (int i = 0; i < 10; ++i)
        writer.Add({kKindVideo, 1, true, 1000u * i, {0, 0, 1, 0x65}});
    Layout layout;
    // Built just for its layout, which supplies real frame offsets for the shortened index.
    writer.Build(&layout);
    FileOptions withIndex = options;
    withIndex.indexOverride =
        std::vector<std::pair<uint32_t, uint32_t>>(layout.index.begin(), layout.index.begin() + 5);
    RecordingWriter five(withIndex);
    // The same frames in the same order, so the offsets taken from the first layout still point at
    // them. Only the index differs: it covers seconds 0 to 4 of a ten-second recording.
    for (const Frame& f : writer.Frames())
        five.Add(f);
    const std::string path = m_dir.File("five.rec");
    ASSERT_TRUE(five.Write(path));
    CFileReaderV120 reader;
    ASSERT_TRUE(reader.Open(Wide(path).c_str(), FALSE));
    ASSERT_EQ(reader.GetIndex().GetCount(), 5u);
    // The last entry still works. Second 0 would prove nothing in this file, because its frame has
    // timestamp 0, which is also what a failed seek returns.
    EXPECT_EQ(reader.Seek(4), 4000u);
    // Second 7 exists in the recording but not in the index. The reader goes to the end and does
    // not settle for the last entry or search the frames.
    EXPECT_EQ(reader.Seek(7), 0u);
    EXPECT_TRUE(reader.IsAtEnd());
    CxMemUnit* unit = nullptr;
    EXPECT_FALSE(reader.ReadFrame(FALSE, &unit));
}

TEST_F(ReaderTest, SeekWithoutIndexEstimatesTheOffset) {
    // 100 + 6,000,000 bytes, duration 60: second 30 starts the search at 3,000,000, inside frame
    // 49; frames 50 and 51 are voice, frame 52 the video frame found.
    FileOptions options;
    options.version = kVersion102;
    options.trailer = false;
    options.index = IndexPlace::None;
    options.headerDuration = 60;
    RecordingWriter writer(options);
    size_t total = 0;
    for (int i = 0; total < 6000000; ++i) {
        // A full frame takes 60,020 bytes, and 99 of them make 5,941,980. The hundredth gets the
        // remaining 58,020, a payload of 58,000, so the frames fill exactly 6,000,000 bytes.
        size_t payload = std::min<size_t>(60000, 6000000 - total - 20);
        // Odd frames are voice, and 50 is made voice too. Frames 49 to 51 are then all voice, and
        // the search has to pass over two whole frames before it meets video. None is marked as a
        // key frame, so the seek accepts any video frame.
        uint8_t kind = (i == 50 || i % 2) ? kKindAudio : kKindVideo;
        writer.Add({kind, 1, false, 1000u * i, std::vector<uint8_t>(payload, uint8_t(i))});
        total += 20 + payload;
    }
    const std::string path = m_dir.File("noindex.rec");
    Layout layout;
    ASSERT_TRUE(writer.Write(path, &layout));
    ASSERT_EQ(layout.fileSize, 6000100u);
    // 100 + 49 * 60,020 = 2,941,080, and the frame ends at 3,001,100, so byte 3,000,000 does fall
    // inside it.
    ASSERT_EQ(layout.frames[49].offset, 2941080u);
    CFileReaderV120 reader;
    ASSERT_TRUE(reader.Open(Wide(path).c_str(), FALSE));
    EXPECT_EQ(reader.Seek(30), 52000u);
    std::vector<ReadFrameCopy> next = ReadAll(reader, false, 1);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].Timestamp(), 52000u);
    // Far past the end: refused, not wrapped around.
    EXPECT_EQ(reader.Seek(61), 0u);
    // Second 61 of 60 would start near 6,100,000, behind the file's 6,000,100 bytes. For
    // UINT32_MAX the product of second and size no longer fits in 32 bits, and a wrapped result
    // could land inside the file.
    EXPECT_EQ(reader.Seek(UINT32_MAX), 0u);
}

// ---- Key frames only
// -----------------------------------------------------------------------------

TEST_F(ReaderTest, KeyFramesOnlyContinuesAfterTheLastKeyFramePlayed) {
    RecordingSpec spec;
    spec.file.version = kVersion300;
    spec.seconds = 5;
    spec.audio = true;
    const std::string path = m_dir.File("keys.rec");
    const Layout layout = WriteRecording(path, spec);
    ASSERT_EQ(layout.index.size(), 5u);
    CFileReaderV300 reader;
    ASSERT_TRUE(reader.Open(Wide(path).c_str(), FALSE));
    // Normal play up to and including the second key frame (second 1): cursor 2.
    int keys = 0;
    // Frames are taken one at a time, so that the reader stops right behind the second key frame
    // and the switch to key frames happens at a known place.
    while (keys < 2) {
        std::vector<ReadFrameCopy> f = ReadAll(reader, false, 1);
        ASSERT_EQ(f.size(), 1u);
        // Adds 1 for a video frame marked as key and 0 otherwise; a voice frame does not count
        // whatever its byte 9 says.
        keys += (f[0].Type() >> 4) == kKindVideo && f[0].header[9] == 1;
    }
    std::vector<ReadFrameCopy> fast = ReadAll(reader, true);
    // Normal play delivered the key frames of seconds 0 and 1. The key frame of second 2 is not
    // among those returned: key frame reading starts one entry beyond the cursor.
    ASSERT_EQ(fast.size(), 2u); // entries 3 and 4, then the end
    EXPECT_EQ(fast[0].Timestamp(), spec.startMs + 3000);
    EXPECT_EQ(fast[1].Timestamp(), spec.startMs + 4000);
    EXPECT_TRUE(reader.IsAtEnd());
}

// ---- Damaged files
// -------------------------------------------------------------------------------

struct DamageCase {
    const char* name;
    uint32_t version;
    bool trailer;
    // Gets the layout of the undamaged file, because a cut or a changed field is placed by frame
    // offsets and counts that are known only once the frames are laid out.
    std::function<Damage(const Layout&)> damage;
    // Which written frames come back, in order; -1 entries are checked by count only.
    std::function<std::vector<size_t>(const Layout&)> expected;
};

std::vector<size_t> AllComplete(const Layout& layout) {
    std::vector<size_t> frames;
    for (size_t i = 0; i < layout.frames.size(); ++i)
        if (layout.frames[i].complete)
            frames.push_back(i);
    return frames;
}

// The skipped index has to be among the complete frames: find would otherwise return end(), which
// must not be passed to erase.
std::vector<size_t> AllBut(const Layout& layout, size_t skipped) {
    std::vector<size_t> frames = AllComplete(layout);
    frames.erase(std::find(frames.begin(), frames.end(), skipped));
    return frames;
}

// Indices 0 to count - 1. For a cut inside frame n, UpTo(n) names the frames that lie whole before
// it.
std::vector<size_t> UpTo(size_t count) {
    std::vector<size_t> frames(count);
    std::iota(frames.begin(), frames.end(), 0);
    return frames;
}

class DamagedFiles : public ReaderTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedFiles, DeliverWhatIsWholeAndStop) {
    const DamageCase& c = GetParam();
    RecordingSpec spec;
    spec.file.version = c.version;
    spec.file.trailer = c.trailer;
    spec.file.index = c.trailer ? IndexPlace::Trailer : IndexPlace::None;
    spec.seconds = 2;
    spec.audio = spec.gps = true;
    // First pass: the layout of the undamaged file, to aim the damage.
    Layout clean;
    // The same spec is built twice, here without damage and below with it, so the offsets found
    // here are right for the second file. What is expected comes from the damaged file's own
    // layout.
    MakeRecordingWriter(spec).Build(&clean);
    const Damage damage = c.damage(clean);
    const std::string path = m_dir.File(std::string(c.name) + ".rec");
    const Layout layout = WriteRecording(path, spec, damage);

    std::unique_ptr<CxFileReader> reader = OpenReader(Wide(path).c_str(), FALSE);
    // The damage lies behind the file header, so opening has to succeed in every row; what is lost
    // shows up when frames are read.
    ASSERT_NE(reader, nullptr);
    std::vector<ReadFrameCopy> frames = ReadAll(*reader);
    const std::vector<size_t> expected = c.expected(layout);
    ASSERT_EQ(frames.size(), expected.size());
    for (size_t i = 0; i < frames.size(); ++i)
        ExpectSame(frames[i], layout.frames[expected[i]], c.version);
    CxMemUnit* unit = nullptr;
    EXPECT_FALSE(reader->ReadFrame(FALSE, &unit)); // stays at its end
    EXPECT_EQ(unit, nullptr);
    // Seeking and information reading survive the damage too.
    reader->Seek(1);
    std::unique_ptr<CxFileReader> info = OpenReader(Wide(path).c_str(), TRUE);
    // One reader keeps a file from being opened by another, so the open that is asserted comes
    // after this reset.
    reader.reset();
    info = OpenReader(Wide(path).c_str(), TRUE);
    ASSERT_NE(info, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DamagedFiles,
    ::testing::Values(
        DamageCase{"truncated_mid_frame", kVersion102, false,
                   [](const Layout& l) {
                       Damage d;
                       // Half of frame 30's payload is left. Its header is whole and readable, yet
                       // the frame must not be delivered short.
                       d.truncateTo = l.frames[30].offset + 20 + l.frames[30].payload.size() / 2;
                       return d;
                   },
                   [](const Layout&) { return UpTo(30); }},
        DamageCase{"truncated_mid_header", kVersion300, false,
                   [](const Layout& l) {
                       Damage d;
                       // Leaves 11 of the 20 header bytes, so the end comes before the header can
                       // be read in full.
                       d.truncateTo = l.frames[12].offset + 11;
                       return d;
                   },
                   [](const Layout&) { return UpTo(12); }},
        DamageCase{"trailer_cut_off", kVersion300, true,
                   [](const Layout&) {
                       Damage d;
                       // Three bytes are missing from the trailer alone. The frames in front of it
                       // are untouched and all have to come back.
                       d.cutFromEnd = 3;
                       return d;
                   },
                   AllComplete},
        DamageCase{"garbage_between_frames", kVersion102, true,
                   [](const Layout&) {
                       Damage d;
                       // After 33 stray bytes, and later 7 more, the next header can start at any
                       // byte position. The reader has to search for it byte by byte and then lose
                       // no frame.
                       d.garbageBefore.push_back({7, std::vector<uint8_t>(33, 0x88)});
                       d.garbageBefore.push_back({20, {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22}});
                       return d;
                   },
                   AllComplete},
        DamageCase{"broken_magic", kVersion300, true,
                   [](const Layout&) {
                       Damage d;
                       // Frame 9 cannot be recognised any more, so its payload is passed over like
                       // stray bytes and reading goes on with frame 10.
                       d.breakMagic = {9};
                       return d;
                   },
                   [](const Layout& l) { return AllBut(l, 9); }},
        DamageCase{"length_past_the_end", kVersion101, false,
                   [](const Layout& l) {
                       Damage d;
                       // The last frame claims 65,535 bytes where the file has fewer left. It is
                       // dropped whole, not delivered with what is there.
                       d.declaredLength = {{l.frames.size() - 1, 0xFFFF}};
                       return d;
                   },
                   [](const Layout& l) { return UpTo(l.frames.size() - 1); }},
        DamageCase{
            "garbage_at_the_end", kVersion102, false,
            [](const Layout& l) {
                Damage d;
                // An index equal to the frame count puts the bytes behind the last frame. At 100
                // bytes there is room for a 20-byte header, so the reader has to reject them by
                // content and not merely by length.
                d.garbageBefore.push_back({l.frames.size(), std::vector<uint8_t>(100, 0x5A)});
                return d;
            },
            AllComplete}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return info.param.name; });

// ---- Outside check: the video read back decodes like what was written ---------------------------

std::string RunCommand(const std::string& command) {
    // Collects what the command prints to standard output. Error output is not captured and the
    // exit status is dropped, so callers see a failed start or a missing program as an empty
    // string.
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    size_t n;
    // Appended by count, so zero bytes in the output do not cut it short.
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, n);
    pclose(pipe);
    return output;
}

TEST_F(ReaderTest, ExtractedVideoDecodesLikeTheSourceStream) {
    // The shell's own "command -v" prints where a program is found, and nothing if it is not
    // there.
    if (RunCommand("command -v ffprobe").empty() || RunCommand("command -v ffmpeg").empty())
        GTEST_SKIP() << "ffprobe/ffmpeg not installed";
    for (uint32_t version : {kVersion102, kVersion300}) {
        RecordingSpec spec;
        spec.file.version = version;
        spec.file.width = 704;
        spec.file.height = 576;
        spec.seconds = 4;
        spec.gop = 10;
        spec.audio = spec.gps = true;
        const std::string path = m_dir.File("es" + std::to_string(version) + ".rec");
        const Layout layout = WriteRecording(path, spec);
        // The reference is joined from the payloads given to the writer and does not pass through
        // a reader.
        const std::vector<uint8_t> source = ElementaryStream(layout, 1);
        const std::string sourcePath = m_dir.File("source.h264");
        rectest::WriteBytes(sourcePath, source);

        std::unique_ptr<CxFileReader> reader = OpenReader(Wide(path).c_str(), FALSE);
        ASSERT_NE(reader, nullptr);
        std::vector<uint8_t> extracted;
        size_t videoFrames = 0;
        for (const ReadFrameCopy& f : ReadAll(*reader))
            if ((f.Type() >> 4) == kKindVideo) {
                // Payload without the 20-byte header; voice and GPS frames are left out, so the
                // result is a plain H.264 stream that outside tools can open.
                extracted.insert(extracted.end(), f.payload.begin(), f.payload.end());
                ++videoFrames;
            }
        // 4 seconds at 25 frames a second.
        EXPECT_EQ(videoFrames, 100u);
        EXPECT_TRUE(extracted == source);
        const std::string extractedPath = m_dir.File("extracted.h264");
        rectest::WriteBytes(extractedPath, extracted);

        // Counting frames makes ffprobe decode the whole stream. It prints width, height and count
        // on one line in its own order, not in the order they are asked for.
        const std::string count =
            RunCommand("ffprobe -v error -f h264 -count_frames -select_streams v:0 "
                       "-show_entries stream=nb_read_frames,width,height -of csv=p=0 " +
                       extractedPath);
        EXPECT_EQ(count, "704,576,100\n");
        // framemd5 prints a hash for each decoded frame, so equal text means equal pictures in
        // equal order.
        const std::string md5Source =
            RunCommand("ffmpeg -v error -f h264 -i " + sourcePath + " -f framemd5 -");
        const std::string md5Read =
            RunCommand("ffmpeg -v error -f h264 -i " + extractedPath + " -f framemd5 -");
        // Needed because two failed runs would both give empty text and compare as equal.
        EXPECT_FALSE(md5Source.empty());
        EXPECT_EQ(md5Read, md5Source);
    }
}

} // namespace
