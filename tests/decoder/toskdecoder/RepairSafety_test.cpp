// The duration repair of QEL_GetFileInfoEx never makes a recording worse: every kind of recording
// the writer makes is left byte-identical when no repair is due, and what both libraries' readers
// report (duration, key-frame index) is never lost; recordings that are read-only, held by a
// reader of either library or open in another program are never written; and a FIFO named as a
// recording is refused without hanging.
#include "decoder/toskdecoder/TOSKDecoder.h"

#include "decoder/toskdecoder/CMultiChannelFile.h"
#include "decoder/toskdecoder/ToskTestSupport.h"

#include "decoder/common/FileReader.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <future>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tosktest;

namespace {

struct Kind {
    const char* name;
    uint32_t version;
    bool trailer;
    recwriter::IndexPlace index;
};

const Kind kKinds[] = {
    {"v200_trailer_index", 0x200, true, recwriter::IndexPlace::Trailer},
    {"v200_trailer", 0x200, true, recwriter::IndexPlace::None},
    {"v200_bare", 0x200, false, recwriter::IndexPlace::None},
    {"v300_trailer_index", 0x300, true, recwriter::IndexPlace::Trailer},
    {"v300_trailer", 0x300, true, recwriter::IndexPlace::None},
    {"v300_side_file", 0x300, false, recwriter::IndexPlace::SideFile},
    {"v300_bare", 0x300, false, recwriter::IndexPlace::None},
};

recwriter::Layout WriteKind(const std::filesystem::path& path, const Kind& kind) {
    recwriter::RecordingSpec spec;
    spec.file.version = kind.version;
    spec.file.trailer = kind.trailer;
    spec.file.index = kind.index;
    spec.seconds = 6;
    spec.audio = true;
    return recwriter::WriteRecording(path.string(), spec);
}

// What the readers of both libraries take from a recording.
struct Report {
    uint32_t duration = 0;
    uint32_t indexEntries = 0;
};

Report ToskReport(const std::filesystem::path& path) {
    tosk::CMultiChannelFile file;
    Report r;
    if (file.Open(Wide(path).c_str(), FALSE)) {
        r.duration = file.GetDuration();
        r.indexEntries = file.GetIndex().GetCount();
    }
    return r;
}

Report QelReport(const std::filesystem::path& path) {
    Report r;
    if (auto reader = OpenReader(Wide(path).c_str(), FALSE)) {
        r.duration = reader->GetDuration();
        r.indexEntries = reader->GetIndex().GetCount();
    }
    return r;
}

TEST(RepairSafety, EveryKindOfRecordingIsUntouchedOrBetter) {
    TempDir dir("tosk-repair");
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        const auto path = dir / (std::string(kind.name) + ".rec");
        const recwriter::Layout layout = WriteKind(path, kind);
        const auto bytes = qeltest::ReadFile(path);
        const Report toskBefore = ToskReport(path);
        const Report qelBefore = QelReport(path);

        MediaFileInfoEx info{};
        ASSERT_TRUE(QEL_GetFileInfoEx(Wide(path).c_str(), &info));
        EXPECT_GT(info.Duration, 0u);

        const Report toskAfter = ToskReport(path);
        const Report qelAfter = QelReport(path);
        EXPECT_GE(toskAfter.duration, toskBefore.duration);
        EXPECT_GE(toskAfter.indexEntries, toskBefore.indexEntries);
        if (kind.version == 0x300) {
            EXPECT_GE(qelAfter.duration, qelBefore.duration);
            EXPECT_GE(qelAfter.indexEntries, qelBefore.indexEntries);
        }
        const bool repairDue = !kind.trailer && kind.index != recwriter::IndexPlace::SideFile;
        if (!repairDue) {
            EXPECT_TRUE(qeltest::ReadFile(path) == bytes) << "written without need";
            EXPECT_EQ(info.Duration, toskBefore.duration);
        } else {
            EXPECT_EQ(qeltest::ReadFile(path).size(), bytes.size() + kMediaFileTrailerSize);
        }
        EXPECT_LE(info.Duration, layout.duration);
    }
}

TEST(RepairSafety, SideFileRecordingReportsTheSideFilesDuration) {
    TempDir dir("tosk-side");
    const auto path = dir / "side.rec";
    const Kind kind{"side", 0x300, false, recwriter::IndexPlace::SideFile};
    const recwriter::Layout layout = WriteKind(path, kind);
    const auto bytes = qeltest::ReadFile(path);
    MediaFileInfoEx info{};
    ASSERT_TRUE(QEL_GetFileInfoEx(Wide(path).c_str(), &info));
    EXPECT_EQ(info.Duration, ToskReport(path).duration);
    EXPECT_EQ(info.Duration, layout.duration - 1); // first to last index entry
    EXPECT_EQ(ToskReport(path).indexEntries, 6u);
    EXPECT_TRUE(qeltest::ReadFile(path) == bytes);
}

// A recording without a trailer: the repair is due unless something forbids it.
std::filesystem::path BareRecording(const TempDir& dir, std::vector<uint8_t>* bytes,
                                    uint32_t version = 0x200) {
    const auto path = dir / "bare.rec";
    WriteKind(path, {"bare", version, false, recwriter::IndexPlace::None});
    *bytes = qeltest::ReadFile(path);
    return path;
}

TEST(RepairSafety, ReadOnlyRecordingIsNotWrittenEvenByRoot) {
    TempDir dir("tosk-ro");
    std::vector<uint8_t> bytes;
    const auto path = BareRecording(dir, &bytes);
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    MediaFileInfoEx info{};
    ASSERT_TRUE(QEL_GetFileInfoEx(Wide(path).c_str(), &info));
    EXPECT_GT(info.Duration, 0u);
    EXPECT_EQ(info.VideoFound, 1);
    EXPECT_TRUE(qeltest::ReadFile(path) == bytes);
}

TEST(RepairSafety, QelDecoderReadersHoldTheRecordingAgainstTheRepair) {
    TempDir dir("tosk-qelhold");
    std::vector<uint8_t> bytes;
    const auto path = BareRecording(dir, &bytes, 0x300);
    {
        // The readers of libQelDecoder.so are these; another process's repair checks the hold.
        auto reader = OpenReader(Wide(path).c_str(), FALSE);
        ASSERT_TRUE(reader);
        const int other = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(other, 0);
        EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0) << "the reader holds nothing";
        close(other);
    }
    const int other = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0) << "the hold outlives the reader";
    close(other);
}

TEST(RepairSafety, RecordingOpenInAnotherProgramIsNotWritten) {
    TempDir dir("tosk-open");
    std::vector<uint8_t> bytes;
    const auto path = BareRecording(dir, &bytes);
    // A recorder still writing, or a copy in progress: a plain descriptor, no hold.
    const int writer = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    MediaFileInfoEx info{};
    ASSERT_TRUE(QEL_GetFileInfoEx(Wide(path).c_str(), &info));
    EXPECT_GT(info.Duration, 0u);
    EXPECT_TRUE(qeltest::ReadFile(path) == bytes);
    close(writer);
    // Once nobody has it open, the repair is made.
    info = {};
    ASSERT_TRUE(QEL_GetFileInfoEx(Wide(path).c_str(), &info));
    EXPECT_EQ(qeltest::ReadFile(path).size(), bytes.size() + kMediaFileTrailerSize);
}

// Runs `call` on a thread of its own; when it does not return within a generous limit, a writer
// opens the FIFO to release it, and the call counts as hung.
template <typename Call> bool ReturnsWithoutHanging(const std::filesystem::path& fifo, Call call) {
    auto result = std::async(std::launch::async, call);
    if (result.wait_for(std::chrono::seconds(10)) == std::future_status::ready)
        return true;
    const int release = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    result.wait();
    if (release >= 0)
        close(release);
    return false;
}

TEST(RepairSafety, FifoIsRefusedWithoutHanging) {
    TempDir dir("tosk-fifo");
    const auto fifo = dir / "pipe.rec";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const std::wstring path = Wide(fifo);
    BOOL info = TRUE;
    EXPECT_TRUE(ReturnsWithoutHanging(fifo, [&] {
        MediaFileInfoEx out{};
        info = QEL_GetFileInfoEx(path.c_str(), &out);
    }));
    EXPECT_FALSE(info);
    ASSERT_TRUE(QEL_InitDecoder(nullptr));
    BOOL opened = TRUE;
    EXPECT_TRUE(ReturnsWithoutHanging(fifo, [&] {
        opened = QEL_OpenFile(path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
    }));
    EXPECT_FALSE(opened);
    QEL_CloseFile();
    QEL_ReleaseDecoder();
}

} // namespace
