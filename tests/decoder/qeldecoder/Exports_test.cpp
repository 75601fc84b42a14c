// The exported interface of libQelDecoder.so: exactly its 47 C functions, answers before
// initialisation, library start and end, group ids, file information, and a life-cycle loop.
#include "decoder/qeldecoder/QelDecoder.h"

#include "platform/media/media_tools.h"

#include <RecordingWriter.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include <platform/fs_path.h>

using namespace qeltest;

namespace {

// Checks the library from outside, through its C functions alone, against recordings written into
// temporary directories. The library keeps one state for the whole process, so a test that depends
// on it first calls Init or Cleanup to reach a known starting point and calls Cleanup again at its
// end. Sync group ids come from that state: they count up while it lasts and start again at 1
// after Cleanup and a new Init. Zero is the common answer for failure, for an id that names
// nothing and for a library that is not initialised.
const VideoMargins kMargins{2, 15, 2, 2};

// The comparison is between sets, so the order here is free. Adding or removing an export means
// changing this list and the count checked in the first test.
const std::set<std::string> kExports = {
    "QELNET_Decoder_Init",
    "QELNET_Decoder_Cleanup",
    "QELNET_Stream_OpenFile",
    "QELNET_Stream_OpenNet",
    "QELNET_Stream_InputData",
    "QELNET_Stream_Close",
    "QELNET_Stream_Play",
    "QELNET_Stream_Stop",
    "QELNET_Stream_Pause",
    "QELNET_Stream_Resume",
    "QELNET_Stream_GetSpeed",
    "QELNET_Stream_SetSpeed",
    "QELNET_Stream_CapturePicture",
    "QELNET_Stream_SetPos",
    "QELNET_Stream_GetPos",
    "QELNET_Stream_SetFileEndMsg",
    "QELNET_Stream_SetVolume",
    "QELNET_Stream_GetVolume",
    "QELNET_Stream_PlaySound",
    "QELNET_Stream_StopSound",
    "QELNET_Stream_DrawFileFrame",
    "QELNET_Stream_CopyFrameData",
    "QELNET_Stream_RefreshPlay",
    "QELNET_Stream_RegisterDrawFun",
    "QELNET_Stream_SetAudioDataCallBack",
    "QELNET_Stream_SetGPSDataCallBack",
    "QELNET_Stream_GetFileInfo",
    "QELNET_SyncGroup_Create",
    "QELNET_SyncGroup_Destroy",
    "QELNET_SyncGroup_AddFile",
    "QELNET_SyncGroup_RemoveFile",
    "QELNET_SyncGroup_SetActive",
    "QELNET_SyncGroup_GetDuration",
    "QELNET_SyncGroup_SetVolume",
    "QELNET_SyncGroup_GetVolume",
    "QELNET_SyncGroup_SetIFrameShift",
    "QELNET_SyncGroup_Play",
    "QELNET_SyncGroup_Pause",
    "QELNET_SyncGroup_Resume",
    "QELNET_SyncGroup_Stop",
    "QELNET_SyncGroup_GetPos",
    "QELNET_SyncGroup_SetPos",
    "QELNET_SyncGroup_GetSpeed",
    "QELNET_SyncGroup_SetSpeed",
    "QELNET_SyncGroup_SetGPSDataCallBack",
    "QELNET_SyncGroup_SetFileEndMsg",
    "QELNET_SyncGroup_RefreshPlay",
};

// The result is a temporary: a pointer from c_str() on it holds only until the end of the calling
// expression, which is enough when it is passed straight into a call.
std::wstring Wide(const std::filesystem::path& p) {
    return plat::WideFromPath(p);
}

TEST(QelDecoderLibrary, ExportsExactlyItsFunctions) {
    // A name entered twice would collapse in the set, and this count would show it.
    ASSERT_EQ(kExports.size(), 47u);
    const std::string so = std::string(QEL_BINARY_DIR) + "/decoder/qeldecoder/libQelDecoder.so";
    bool ok = false;
    // The -D option reads the dynamic symbol table, and --defined-only drops the symbols the
    // library merely imports, which would otherwise count as exports.
    const std::string out = RunTool("nm -D --defined-only " + so, &ok);
    ASSERT_TRUE(ok) << out;
    std::set<std::string> found;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        // A line has the form "0000000000001a20 T name". The type letter is read but not tested,
        // so an exported variable or a stray C++ symbol also lands in the set and breaks the
        // equality. A line with fewer than three fields leaves name empty and is skipped.
        std::istringstream fields(line);
        std::string address, type, name;
        fields >> address >> type >> name;
        if (!name.empty())
            found.insert(name);
    }
    EXPECT_EQ(found, kExports);
}

TEST(QelDecoderLibrary, EverythingButFileInfoAndDrawFunAnswersZeroBeforeInit) {
    // An earlier test in the same process may have left the library initialised.
    QELNET_Decoder_Cleanup();
    MediaFileInfo info{};
    NetStreamInfo net{352, 288, 25, 0, {0, 0}};
    const uint8_t packet[32] = {1, 1};
    // A made-up handle; no window is created for it.
    const HWND pane = reinterpret_cast<HWND>(0x7100);
    TempDir dir("qelbeforeinit");
    const auto picture = dir / "x.bmp";
    struct Row {
        const char* name;
        int64_t result;
    };
    // The calls run while this array is being filled, in the order of the rows. The loop below
    // only compares the stored results, so one wrong answer does not keep the later functions from
    // being called.
    const Row rows[] = {
        {"Stream_OpenFile", QELNET_Stream_OpenFile(1, pane, &kMargins, L"/")},
        {"Stream_OpenNet", QELNET_Stream_OpenNet(1, pane, &kMargins, &net, 8)},
        {"Stream_InputData", QELNET_Stream_InputData(1, packet, sizeof packet)},
        {"Stream_Play", QELNET_Stream_Play(1)},
        {"Stream_Stop", QELNET_Stream_Stop(1)},
        {"Stream_Pause", QELNET_Stream_Pause(1)},
        {"Stream_Resume", QELNET_Stream_Resume(1)},
        {"Stream_GetSpeed", QELNET_Stream_GetSpeed(1)},
        {"Stream_SetSpeed", QELNET_Stream_SetSpeed(1, 2)},
        {"Stream_CapturePicture",
         QELNET_Stream_CapturePicture(1, plat::WideFromPath(picture).c_str())},
        {"Stream_SetPos", QELNET_Stream_SetPos(1, 3)},
        {"Stream_GetPos", QELNET_Stream_GetPos(1)},
        {"Stream_SetFileEndMsg", QELNET_Stream_SetFileEndMsg(1, pane, 0x8401)},
        {"Stream_SetVolume", QELNET_Stream_SetVolume(1, 50)},
        {"Stream_GetVolume", QELNET_Stream_GetVolume(1)},
        {"Stream_PlaySound", QELNET_Stream_PlaySound(1)},
        {"Stream_StopSound", QELNET_Stream_StopSound(1)},
        {"Stream_DrawFileFrame", QELNET_Stream_DrawFileFrame(1, 0, 0)},
        {"Stream_CopyFrameData", QELNET_Stream_CopyFrameData(1, 0, 0)},
        {"Stream_RefreshPlay", QELNET_Stream_RefreshPlay(1)},
        {"Stream_SetAudioDataCallBack", QELNET_Stream_SetAudioDataCallBack(1, nullptr, nullptr)},
        {"Stream_SetGPSDataCallBack", QELNET_Stream_SetGPSDataCallBack(1, nullptr, nullptr)},
        {"SyncGroup_Create", QELNET_SyncGroup_Create()},
        {"SyncGroup_AddFile", QELNET_SyncGroup_AddFile(1, L"/", pane, &kMargins, &info)},
        {"SyncGroup_GetDuration", QELNET_SyncGroup_GetDuration(1)},
        {"SyncGroup_GetVolume", QELNET_SyncGroup_GetVolume(1)},
        {"SyncGroup_GetPos", QELNET_SyncGroup_GetPos(1)},
        {"SyncGroup_GetSpeed", QELNET_SyncGroup_GetSpeed(1)},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.result, 0) << row.name;
    // Besides answering 0, the capture must not have left a file behind.
    EXPECT_FALSE(std::filesystem::exists(picture));
    // The functions without a result do nothing (and do not crash).
    QELNET_Stream_Close(1);
    // Create answered 0 above, so id 1 names no group in any of these calls.
    QELNET_SyncGroup_Destroy(1);
    QELNET_SyncGroup_RemoveFile(1);
    QELNET_SyncGroup_SetActive(1, 1);
    QELNET_SyncGroup_SetVolume(1, 10);
    QELNET_SyncGroup_SetIFrameShift(1, 1);
    QELNET_SyncGroup_Play(1);
    QELNET_SyncGroup_Pause(1);
    QELNET_SyncGroup_Resume(1);
    QELNET_SyncGroup_Stop(1);
    QELNET_SyncGroup_SetPos(1, 1);
    QELNET_SyncGroup_SetSpeed(1, 1);
    QELNET_SyncGroup_SetGPSDataCallBack(1, nullptr, nullptr);
    QELNET_SyncGroup_SetFileEndMsg(1, pane, 1);
    QELNET_SyncGroup_RefreshPlay(1, 1);
    // The exception among the stream functions called here: it answers 1 without Init, even for a
    // null function.
    EXPECT_EQ(QELNET_Stream_RegisterDrawFun(1, nullptr, nullptr), 1);
    // Cleanup reports success even when there is nothing to clean up.
    EXPECT_EQ(QELNET_Decoder_Cleanup(), 1);
}

TEST(QelDecoderLibrary, InitIsIdempotentAndCleanupThenInitWorksAgain) {
    ASSERT_EQ(QELNET_Decoder_Init(), 1);
    // Only the distance to the next id matters here, so the first one is kept instead of being
    // compared with a fixed number.
    const int32_t first = QELNET_SyncGroup_Create();
    ASSERT_EQ(QELNET_Decoder_Init(), 1);
    // One set of managers: the id sequence goes on.
    EXPECT_EQ(QELNET_SyncGroup_Create(), first + 1);
    EXPECT_EQ(QELNET_Decoder_Cleanup(), 1);
    EXPECT_EQ(QELNET_SyncGroup_Create(), 0);
    ASSERT_EQ(QELNET_Decoder_Init(), 1);
    // The sequence belongs to one span between Init and Cleanup. An id kept from before Cleanup
    // can therefore name a different group afterwards.
    EXPECT_EQ(QELNET_SyncGroup_Create(), 1);
    EXPECT_EQ(QELNET_Decoder_Cleanup(), 1);
}

TEST(QelDecoderLibrary, GroupIdsAreNeverReused) {
    ASSERT_EQ(QELNET_Decoder_Init(), 1);
    EXPECT_EQ(QELNET_SyncGroup_Create(), 1);
    EXPECT_EQ(QELNET_SyncGroup_Create(), 2);
    // Id 1 is free again, yet the next group gets 3, so a stale id cannot reach a newer group
    // within the same span.
    QELNET_SyncGroup_Destroy(1);
    EXPECT_EQ(QELNET_SyncGroup_Create(), 3);
    // A destroyed id names no group.
    EXPECT_EQ(QELNET_SyncGroup_GetSpeed(1), 0);
    // Zero is also the level of normal speed, so the check above cannot by itself tell a missing
    // group from a live one. Group 2 is given level 3 to show that a live group answers with its
    // own value.
    QELNET_SyncGroup_SetSpeed(2, 3);
    EXPECT_EQ(QELNET_SyncGroup_GetSpeed(2), 3);
    QELNET_Decoder_Cleanup();
}

TEST(QelDecoderLibrary, FileInfoWorksWithoutInit) {
    TempDir dir("qelinfo");
    QELNET_Decoder_Cleanup();
    recwriter::RecordingSpec spec;
    spec.seconds = 3;
    spec.file.version = recwriter::kVersion102;
    // Without a trailer, an index or a duration in the header, the length has to come from the
    // frames themselves.
    spec.file.trailer = false;
    spec.file.index = recwriter::IndexPlace::None;
    spec.file.headerDuration = 0;
    spec.file.name = "REC0042";
    recwriter::WriteRecording((dir / "old.rec").string(), spec);
    MediaFileInfo info;
    // Filling the structure with a non-zero pattern makes a checked field that the call leaves
    // unwritten show up as a wrong value.
    std::memset(&info, 0xAB, sizeof info);
    ASSERT_EQ(QELNET_Stream_GetFileInfo(Wide(dir / "old.rec").c_str(), &info), 1);
    EXPECT_STREQ(info.Name, "REC0042");
    EXPECT_GE(info.Duration, 2u); // estimated from the frames
    // Three seconds at 25 frames per second are 75 frames, and the last starts 74 * 40 = 2960 ms
    // after the first. That is 2 whole seconds, or 3 when rounded up, so both are accepted.
    EXPECT_LE(info.Duration, 3u);
    // Rate, width and height are not set in the spec above; these are the recording writer's
    // defaults.
    EXPECT_EQ(info.FramesPerSecond, 25);
    EXPECT_EQ(info.Width, 352);
    EXPECT_EQ(info.Height, 288);

    // The spec is reused, so the name and the zero header duration carry over into this second
    // file.
    spec.file.version = recwriter::kVersion200;
    spec.file.trailer = true;
    spec.file.index = recwriter::IndexPlace::Trailer;
    recwriter::WriteRecording((dir / "multi.rec").string(), spec);
    EXPECT_EQ(QELNET_Stream_GetFileInfo(Wide(dir / "multi.rec").c_str(), &info), 0);
    EXPECT_EQ(QELNET_Stream_GetFileInfo(Wide(dir / "missing.rec").c_str(), &info), 0);
    EXPECT_EQ(QELNET_Stream_GetFileInfo(nullptr, &info), 0);
}

TEST(QelDecoderLibrary, AddFileTakesUtf8NamesAndRefusesWhatIsNotARecording) {
    TempDir dir("qeladd");
    recwriter::RecordingSpec spec;
    spec.seconds = 1;
    spec.file.version = recwriter::kVersion300;
    const auto named = dir / "通道1 录像.rec";
    recwriter::WriteRecording(named.string(), spec);
    // An existing, readable file of 500 equal bytes, so the refusal has to come from its content
    // and not from a failed open.
    WriteFile(dir / "junk.rec", std::vector<uint8_t>(500, 0x5A));
    ASSERT_EQ(QELNET_Decoder_Init(), 1);
    const int32_t group = QELNET_SyncGroup_Create();
    const HWND pane = reinterpret_cast<HWND>(0x7200);
    EXPECT_EQ(QELNET_SyncGroup_AddFile(group, L"/no/such/file.rec", pane, &kMargins, nullptr), 0);
    EXPECT_EQ(
        QELNET_SyncGroup_AddFile(group, Wide(dir / "junk.rec").c_str(), pane, &kMargins, nullptr),
        0);
    EXPECT_EQ(QELNET_SyncGroup_AddFile(group, L"/tmp", pane, &kMargins, nullptr), 0);
    // The name is spelled as wide characters here instead of being converted from the path on
    // disk, so AddFile itself has to arrive at the UTF-8 name.
    const std::wstring wide = Wide(dir.path) + L"/通道1 录像.rec";
    // The answer is the file's number in the group. It is 1 because the three refused files took
    // no number, and the null info pointer is accepted.
    EXPECT_EQ(QELNET_SyncGroup_AddFile(group, wide.c_str(), pane, &kMargins, nullptr), 1);
    EXPECT_EQ(QELNET_SyncGroup_GetDuration(group), 1);
    QELNET_Decoder_Cleanup();
}

TEST(QelDecoderLibrary, PlaySeekStopDestroyLoop) {
    TempDir dir("qelloop");
    recwriter::RecordingSpec spec;
    spec.seconds = 3;
    spec.file.version = recwriter::kVersion300;
    spec.file.width = 176;
    spec.file.height = 144;
    spec.audio = true;
    spec.gps = true;
    recwriter::WriteRecording((dir / "a.rec").string(), spec);
    spec.audio = false;
    recwriter::WriteRecording((dir / "b.rec").string(), spec);
    ASSERT_EQ(QELNET_Decoder_Init(), 1);
    // The remainders by 2, 3 and 4 used below repeat together after 12 rounds, so each combination
    // they produce occurs once. No picture is waited for: the calls follow each other while
    // playback is still starting up.
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        const int32_t group = QELNET_SyncGroup_Create();
        ASSERT_NE(group, 0);
        // Getting f + 1 in each round also shows that a new group numbers its files from 1.
        for (int f = 0; f < 2; ++f)
            ASSERT_EQ(QELNET_SyncGroup_AddFile(group, Wide(dir / (f ? "b.rec" : "a.rec")).c_str(),
                                               reinterpret_cast<HWND>(0x7300 + 16 * f), &kMargins,
                                               nullptr),
                      f + 1);
        QELNET_SyncGroup_SetGPSDataCallBack(
            group, [](int32_t, const uint8_t*, int32_t, void*) {}, nullptr);
        // Gives levels from -4 (round 0) to 4 (round 8), then begins again at -4 in round 9.
        QELNET_SyncGroup_SetSpeed(group, round % 9 - 4);
        QELNET_SyncGroup_Play(group);
        // Alternates between the file with voice and the one without.
        QELNET_SyncGroup_SetActive(group, 1 + round % 2);
        QELNET_SyncGroup_SetPos(group, round % 3);
        // Rounds 1, 4, 7 and 10 pause and never resume, so the remaining calls, Destroy included,
        // meet a paused group.
        if (round % 3 == 1)
            QELNET_SyncGroup_Pause(group);
        QELNET_SyncGroup_SetIFrameShift(group, round % 2);
        // Changes the level during play: round 2 goes from -2 to 10 % 9 - 4 = -3. Only rounds 0
        // and 9 set the same level twice.
        QELNET_SyncGroup_SetSpeed(group, (round * 5) % 9 - 4);
        QELNET_SyncGroup_SetPos(group, 1);
        (void)QELNET_SyncGroup_GetPos(group);
        // Only rounds 0, 4 and 8 stop first; in the others Destroy has to end playback itself.
        if (round % 4 == 0)
            QELNET_SyncGroup_Stop(group);
        // Destroy stops whatever still plays before it frees the group.
        QELNET_SyncGroup_Destroy(group);
    }
    // A group left playing is stopped by Cleanup.
    const int32_t group = QELNET_SyncGroup_Create();
    QELNET_SyncGroup_AddFile(group, Wide(dir / "a.rec").c_str(), reinterpret_cast<HWND>(0x7400),
                             &kMargins, nullptr);
    QELNET_SyncGroup_Play(group);
    EXPECT_EQ(QELNET_Decoder_Cleanup(), 1);
}

} // namespace
