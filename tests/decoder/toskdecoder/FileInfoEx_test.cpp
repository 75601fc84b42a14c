// QEL_GetFileInfoEx on hand-made recordings: what it reports, when it repairs the duration, and
// that it writes exactly the trailer bytes it must and nothing in every other case.
#include "decoder/toskdecoder/TOSKDecoder.h"

#include "decoder/toskdecoder/ToskTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tosktest;

namespace {

// Builds small recordings in memory, writes them to a temporary directory, asks QEL_GetFileInfoEx
// about them and compares the file's bytes before and after. Recording holds the few settings the
// tests vary, and Build turns them into bytes through the recording writer. The tests turn on two
// durations: the estimate returned to the caller, taken at the 51st video frame from the end, and
// the one written to the trailer, which spans to the last video frame. With the default 10 s of
// video these are 8 s and 10 s. The later tests keep the file from being written, by an open
// player, another process's lock or file permissions, and still expect the information.
constexpr uint64_t kStart = 1700000000000ull;

struct Recording {
    uint32_t version = 0x200;
    bool trailer = true;
    std::optional<uint32_t> trailerDuration;
    bool index = false;       // key-frame index named by the trailer
    int leadingAudio = 0;     // audio frames before the first video frame
    uint64_t videoMs = 10000; // span of the video
    uint64_t stepMs = 40;     // between video frames
};

// Frames with small payloads: the query reads headers only.
std::vector<uint8_t> Build(const Recording& r, recwriter::Layout* layout = nullptr) {
    // The options are the same for every recording except version, trailer, stored duration and
    // index.
    recwriter::FileOptions o;
    o.version = r.version;
    o.name = "CH4REC";
    o.headerWord = 0x01020304;
    o.headerByte = 7;
    o.width = 704;
    o.height = 576;
    o.trailer = r.trailer;
    o.trailerDuration = r.trailerDuration;
    o.index = r.index ? recwriter::IndexPlace::Trailer : recwriter::IndexPlace::None;
    // The enabled flags name two channels while the records below fill three (0, 1 and 3). A
    // ChannelCount of 2 or 3 therefore shows which of the two the query counted.
    o.channelEnabled = {1, 0, 1, 0};
    o.channels[0] = {1, 0, 704, 576};
    o.channels[1] = {1, 0, 704, 576};
    o.channels[3] = {1, 0, 704, 576};
    recwriter::RecordingWriter w(o);
    // Audio frames lie 1 ms apart from kStart and are added before the video, which starts at
    // kStart again, so the number of leading frames does not change the span of the video.
    for (int i = 0; i < r.leadingAudio; ++i)
        w.Add({recwriter::kKindAudio, 1, false, kStart + uint64_t(i), {0, 1, 1, 0, 0, 0}});
    // The end is inclusive: 10000 ms in steps of 40 ms gives 251 frames, the last exactly at 10000
    // ms. Frames on a whole second are key frames. stepMs must not be 0, or the loop never ends.
    for (uint64_t t = 0; t <= r.videoMs; t += r.stepMs)
        w.Add(
            {recwriter::kKindVideo, 1, t % 1000 == 0, kStart + t, std::vector<uint8_t>(10, 0x42)});
    return w.Build(layout);
}

MediaFileTrailer TrailerOf(const std::vector<uint8_t>& bytes) {
    // The trailer is the last 20 bytes of the file, so the buffer must hold at least that many.
    return LoadRecord<MediaFileTrailer>(bytes.data() + bytes.size() - 20);
}

class FileInfoEx : public ::testing::Test {
protected:
    std::filesystem::path Write(const std::vector<uint8_t>& bytes,
                                const std::string& name = "r.rec") {
        const auto path = dir / name;
        qeltest::WriteFile(path, bytes);
        return path;
    }
    TempDir dir{"tosk-info"};
};

TEST_F(FileInfoEx, PlausibleTrailerDurationIsReportedAndNothingWritten) {
    Recording r;
    // The video spans 10 s, yet the stored 120 s is expected back: a plausible value is taken as
    // it stands and not checked against the frames.
    r.trailerDuration = 120;
    const auto bytes = Build(r);
    const auto path = Write(bytes);
    MediaFileInfoEx info{};
    ASSERT_TRUE(QEL_GetFileInfoEx(Wide(path).c_str(), &info));
    EXPECT_EQ(info.Duration, 120u);
    EXPECT_STREQ(info.Name, "CH4REC");
    EXPECT_EQ(info.HeaderWord, 0x01020304u);
    EXPECT_EQ(info.FramesPerSecond, 25);
    EXPECT_EQ(info.Width, 704);
    EXPECT_EQ(info.Height, 576);
    EXPECT_EQ(info.HeaderByte, 7u);
    EXPECT_EQ(info.VideoFound, 1);
    EXPECT_EQ(info.ChannelCount, 2u);
    EXPECT_TRUE(qeltest::ReadFile(path) == bytes);
}

TEST_F(FileInfoEx, MissingTrailerIsAppendedWithTheEstimate) {
    // Video every 40 ms up to 602 s: the 51st video frame from the end lies at 600 s.
    Recording r;
    r.trailer = false;
    r.videoMs = 602000;
    const auto bytes = Build(r);
    const auto path = Write(bytes);
    MediaFileInfoEx info{};
    ASSERT_TRUE(QEL_GetFileInfoEx(Wide(path).c_str(), &info));
    EXPECT_EQ(info.Duration, 600u);
    const auto after = qeltest::ReadFile(path);
    // The repair adds exactly one 20-byte trailer behind the old bytes, which must stay as they
    // were.
    ASSERT_EQ(after.size(), bytes.size() + 20);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), after.begin()));
    const MediaFileTrailer t = TrailerOf(after);
    EXPECT_EQ(t.Magic1, 0x44332211u);
    EXPECT_EQ(t.Magic2, 0x88776655u);
    // Not less than the readers take from the last video frame.
    EXPECT_EQ(t.Duration, 602u);
    EXPECT_EQ(t.IndexOffset, 0u);
    EXPECT_EQ(t.IndexSize, 0u);
    // Asked again, the trailer answers and nothing more is written.
    MediaFileInfoEx again{};
    // The second answer differs from the first, 602 instead of 600, because it now comes from the
    // written trailer and not from the estimate.
    ASSERT_TRUE(QEL_GetFileInfoEx(Wide(path).c_str(), &again));
    EXPECT_EQ(again.Duration, 602u);
    EXPECT_EQ(qeltest::ReadFile(path).size(), after.size());
}

TEST_F(FileInfoEx, ImplausibleTrailerDurationIsRewrittenInPlaceKeepingTheIndex) {
    struct Row {
        uint32_t version;
        // Both 0 and values of 4000 s and above count as implausible in these rows, while the 120
        // s of the earlier test is accepted.
        uint32_t stored;
    } rows[] = {{0x300, 0}, {0x300, 5000}, {0x200, 0}, {0x200, 4000}};
    for (const Row& row : rows) {
        SCOPED_TRACE("version " + std::to_string(row.version) + ", stored " +
                     std::to_string(row.stored));
        Recording r;
        r.version = row.version;
        r.trailerDuration = row.stored;
        r.index = true;
        r.videoMs = 30000;
        recwriter::Layout layout;
        const auto bytes = Build(r, &layout);
        // Without a real index, the offset and size comparisons below could pass on zeros alone.
        ASSERT_GT(layout.indexSize, 0u);
        const auto path = Write(bytes);
        MediaFileInfoEx info{};
        ASSERT_TRUE(QEL_GetFileInfoEx(Wide(path).c_str(), &info));
        // The 51st video frame from the end: 30 s - 50 x 40 ms = 28 s.
        EXPECT_EQ(info.Duration, 28u);
        EXPECT_EQ(info.IndexOffset, layout.indexOffset);
        EXPECT_EQ(info.IndexSize, layout.indexSize);
        const auto after = qeltest::ReadFile(path);
        ASSERT_EQ(after.size(), bytes.size());
        // Only the trailer's Duration changed.
        const size_t at = bytes.size() - 12;
        // Duration follows the two 4-byte magic values, at byte 8 of the 20-byte trailer and so 12
        // bytes before the end of the file. The comparison leaves out just those four bytes.
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + at, after.begin()));
        EXPECT_TRUE(std::equal(bytes.begin() + at + 4, bytes.end(), after.begin() + at + 4));
        // Written: the span to the last video frame, which is longer than the estimate.
        const MediaFileTrailer t = TrailerOf(after);
        EXPECT_EQ(t.Duration, 30u);
        EXPECT_EQ(t.IndexOffset, layout.indexOffset);
        EXPECT_EQ(t.IndexSize, layout.indexSize);
    }
}

TEST_F(FileInfoEx, RefusedFilesGiveZeroAndStayByteIdentical) {
    struct Row {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    Recording noVideo;
    // The stored duration of 0 would make a repair due if the file were accepted, which gives the
    // byte comparison below its meaning. The next two recordings do the same.
    noVideo.trailerDuration = 0;
    // Video does follow, but as the 101st frame, one past the range that is searched.
    noVideo.leadingAudio = 100;
    Recording unknown;
    unknown.version = 0x250;
    unknown.trailerDuration = 0;
    Recording old;
    old.version = 0x102;
    old.trailerDuration = 0;
    std::vector<uint8_t> notRecording(400, 0x5A);
    auto shortHeader = Build(Recording{});
    // Cut inside the header of an otherwise valid recording.
    shortHeader.resize(60);
    std::vector<Row> rows = {{"no video among the first 100 frames", Build(noVideo)},
                             {"unknown version", Build(unknown)},
                             {"version 0x102", Build(old)},
                             {"not a recording", notRecording},
                             {"shorter than a header", shortHeader}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const auto path = Write(row.bytes);
        MediaFileInfoEx info{};
        EXPECT_FALSE(QEL_GetFileInfoEx(Wide(path).c_str(), &info));
        EXPECT_TRUE(qeltest::ReadFile(path) == row.bytes);
    }
    MediaFileInfoEx info{};
    EXPECT_FALSE(QEL_GetFileInfoEx(Wide(dir / "missing.rec").c_str(), &info));
    EXPECT_FALSE(QEL_GetFileInfoEx(nullptr, &info));
    EXPECT_FALSE(QEL_GetFileInfoEx(Wide(dir / "missing.rec").c_str(), nullptr));
}

TEST_F(FileInfoEx, VideoAfter99OtherFramesIsFound) {
    Recording r;
    r.trailerDuration = 60;
    // The first video frame is now the 100th frame, the last position that is still searched. With
    // 100 audio frames, as in the test above, the file is refused.
    r.leadingAudio = 99;
    const auto path = Write(Build(r));
    MediaFileInfoEx info{};
    ASSERT_TRUE(QEL_GetFileInfoEx(Wide(path).c_str(), &info));
    EXPECT_EQ(info.VideoFound, 1);
}

TEST_F(FileInfoEx, FieldsTheFileDoesNotGiveKeepTheCallersValues) {
    Recording r;
    r.version = 0x300;
    r.trailer = false; // nothing to estimate when the caller's Duration is plausible
    const auto bytes = Build(r);
    const auto path = Write(bytes);
    MediaFileInfoEx info{};
    // Duration is read as well as written: 33 is plausible, so nothing is estimated and no trailer
    // is appended. A zeroed structure would make the repair due for this file.
    info.Duration = 33;
    info.Width = 1;
    info.IndexOffset = 77;
    std::memset(info.ChannelEnabled, 9, 4);
    ASSERT_TRUE(QEL_GetFileInfoEx(Wide(path).c_str(), &info));
    EXPECT_EQ(info.Duration, 33u);
    // The writer was given a width of 704, but for this version the query leaves the caller's
    // value in place.
    EXPECT_EQ(info.Width, 1);
    EXPECT_EQ(info.IndexOffset, 77u);
    EXPECT_EQ(info.ChannelEnabled[0], 9);
    EXPECT_EQ(info.ChannelCount, 3u); // the version 0x300 channel records
    EXPECT_TRUE(qeltest::ReadFile(path) == bytes);
}

TEST_F(FileInfoEx, RecordingTheLibraryPlaysIsReadButNotRepaired) {
    Recording r;
    r.trailer = false;
    const auto bytes = Build(r);
    const auto path = Write(bytes);
    ASSERT_TRUE(QEL_InitDecoder(nullptr));
    ASSERT_TRUE(QEL_OpenFile(Wide(path).c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
    MediaFileInfoEx info{};
    ASSERT_TRUE(QEL_GetFileInfoEx(Wide(path).c_str(), &info));
    EXPECT_EQ(info.Duration, 8u); // 10 s - 50 x 40 ms
    EXPECT_TRUE(qeltest::ReadFile(path) == bytes);
    QEL_CloseFile();
    // The reset matters: the 8 left by the first query would pass as a plausible Duration, and the
    // repair expected below would not happen.
    info = {};
    ASSERT_TRUE(QEL_GetFileInfoEx(Wide(path).c_str(), &info));
    // The same query now appends the trailer, so the open player was what held it back before.
    EXPECT_EQ(qeltest::ReadFile(path).size(), bytes.size() + 20);
    EXPECT_TRUE(QEL_ReleaseDecoder());
}

TEST_F(FileInfoEx, RecordingHeldByAnotherProcessIsReadButNotRepaired) {
    Recording r;
    r.trailer = false;
    const auto bytes = Build(r);
    const auto path = Write(bytes);
    // One pipe tells the parent that the lock is held, the other tells the child to let go. This
    // order keeps the query from running before the lock is taken.
    int toChild[2], toParent[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(toParent), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = open(path.c_str(), O_RDONLY);
        // The child reports 'h' when it holds the shared lock and 'x' when it could not get it.
        char c = flock(fd, LOCK_SH) == 0 ? 'h' : 'x';
        (void)!write(toParent[1], &c, 1);
        (void)!read(toChild[0], &c, 1);
        // _exit skips the exit handlers and destructors the child inherited from the test process.
        _exit(0);
    }
    char held = 0;
    ASSERT_EQ(read(toParent[0], &held, 1), 1);
    ASSERT_EQ(held, 'h');
    MediaFileInfoEx info{};
    // EXPECT and not ASSERT: an early return would skip the release below. The child also owns a
    // copy of the pipe's write end, so it would never see end of file and would wait on.
    EXPECT_TRUE(QEL_GetFileInfoEx(Wide(path).c_str(), &info));
    EXPECT_EQ(info.Duration, 8u);
    EXPECT_TRUE(qeltest::ReadFile(path) == bytes);
    // The child is released after the bytes were compared. Its exit closes the descriptor and with
    // it drops the lock.
    char go = 'g';
    (void)!write(toChild[1], &go, 1);
    int status = 0;
    waitpid(child, &status, 0);
    for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]})
        close(fd);
}

TEST_F(FileInfoEx, ReadOnlyRecordingGivesItsInformation) {
    Recording r;
    r.trailer = false;
    const auto bytes = Build(r);
    const auto path = Write(bytes);
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    // The child that gives up root must still be able to enter the directory.
    ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
    // Root writes read-only files: the query then runs in a child without root's rights.
    auto query = [&](MediaFileInfoEx* info) { return QEL_GetFileInfoEx(Wide(path).c_str(), info); };
    MediaFileInfoEx info{};
    BOOL result = FALSE;
    if (geteuid() != 0) {
        result = query(&info);
    } else {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            MediaFileInfoEx mine{};
            BOOL ok = FALSE;
            // The group goes first, because after setuid the process no longer has the right to
            // change it. If either call fails, ok stays FALSE and the test fails in the parent.
            if (setgid(65534) == 0 && setuid(65534) == 0)
                ok = query(&mine);
            (void)!write(fds[1], &ok, sizeof ok);
            (void)!write(fds[1], &mine, sizeof mine);
            _exit(0);
        }
        // The result comes first and the structure second, in the order the child writes them. Raw
        // bytes will do, since both sides are the same program.
        ASSERT_EQ(read(fds[0], &result, sizeof result), ssize_t(sizeof result));
        ASSERT_EQ(read(fds[0], &info, sizeof info), ssize_t(sizeof info));
        waitpid(child, nullptr, 0);
        close(fds[0]);
        close(fds[1]);
    }
    ASSERT_TRUE(result);
    EXPECT_EQ(info.Duration, 8u);
    EXPECT_EQ(info.VideoFound, 1);
    EXPECT_TRUE(qeltest::ReadFile(path) == bytes);
}

} // namespace
