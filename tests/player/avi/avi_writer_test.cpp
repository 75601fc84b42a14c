// The AVI writer (sample accounting, refusals, a closed writer), the mosaic's placement of the four
// channel pictures, and the conversion's dealings with the decoder over a scripted decoder.
#include "player/avi/AviConversion.h"
#include "player/avi/AviWriter.h"

#include "player/avi/small_disk.h"

#include "platform/media/avi_tools.h"

#include <platform/fs_path.h>
#include <platform/media/sound.h>
#include <platform/media/video_target.h>
#include <platform/media/voice_moment.h>
#include <platform/user.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <poll.h>
#include <set>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace qeltest;

namespace {

std::wstring Wide(const std::filesystem::path& path) {
    return plat::WideFromPath(path);
}

// The names in a folder, sorted.
std::vector<std::string> NamesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

const std::vector<uint8_t> kEarlierExport(300000, 0x5A);

using avitest::SmallDisk;

TEST(AviWriter, CountsSamplesAndRefusesWhatItCannotWrite) {
    TempDir dir("avi-writer");
    const auto path = dir / "w.avi";
    CAviWriter writer;
    ASSERT_TRUE(writer.Open(Wide(path).c_str(), 704, 576));
    EXPECT_EQ(writer.GetError(), AVIWRITER_OK);
    std::vector<BYTE> frame(704 * 576 * 3, 0x40);
    std::vector<int16_t> block(320, 1000); // 40 ms
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(writer.WriteVideoFrame(frame.data(), int(frame.size())));
        for (int k = 0; k < 5; ++k) // 2 s of sound in blocks of 320 samples
            ASSERT_TRUE(writer.WriteAudio(block.data(), int(block.size() * 2)));
    }
    EXPECT_EQ(writer.GetVideoFramesWritten(), 20);
    EXPECT_EQ(writer.GetAudioSamplesWritten(), 100 * 320);
    EXPECT_FALSE(writer.WriteVideoFrame(frame.data(), 1000)); // short
    EXPECT_FALSE(writer.WriteAudio(block.data(), 3));         // half a sample
    EXPECT_FALSE(writer.WriteAudio(nullptr, 640));
    EXPECT_EQ(writer.GetFailedWrites(), 0);
    writer.Close();
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_EQ(writer.GetFailedWrites(), 0);
    // Closed: refused, nothing counted, and closing again does nothing.
    EXPECT_FALSE(writer.WriteVideoFrame(frame.data(), int(frame.size())));
    EXPECT_FALSE(writer.WriteAudio(block.data(), 640));
    EXPECT_EQ(writer.GetAudioSamplesWritten(), 32000);
    writer.Close();

    Fields w = WalkAvi(path);
    EXPECT_EQ(w["streams.0.strh.length"], "20");
    EXPECT_EQ(w["streams.1.strh.length"], "32000"); // in samples, not blocks
    EXPECT_EQ(w["streams.0.strh.handler"], "XVID");
    EXPECT_EQ(ProbeAvi(path)["v.nb_read_frames"], "20");
    EXPECT_EQ(DecodeAudio(path, dir / "a.raw").size(), 32000u); // 4 s at 8000 Hz
    EXPECT_EQ(DecodeErrors(path), "");
}

TEST(AviWriter, AFileThatCannotBeCreatedIsErrorOneAndLeavesNothing) {
    TempDir dir("avi-writer");
    CAviWriter writer;
    EXPECT_FALSE(writer.Open(Wide(dir / "missing/x.avi").c_str(), 704, 576));
    EXPECT_EQ(writer.GetError(), AVIWRITER_CREATE_FAILED);
    EXPECT_FALSE(writer.IsOpen());
    // An odd size cannot be compressed: the file is removed again.
    EXPECT_FALSE(writer.Open(Wide(dir / "odd.avi").c_str(), 703, 576));
    EXPECT_EQ(NamesIn(dir.path), std::vector<std::string>{});
    // A folder at the path is not replaced.
    std::filesystem::create_directory(dir / "folder.avi");
    EXPECT_FALSE(writer.Open(Wide(dir / "folder.avi").c_str(), 704, 576));
    EXPECT_EQ(writer.GetError(), AVIWRITER_CREATE_FAILED);
    EXPECT_EQ(writer.GetSystemError(), DWORD(ERROR_DIRECTORY_NOT_SUPPORTED));
    EXPECT_EQ(NamesIn(dir.path), std::vector<std::string>{"folder.avi"});
}

// The file is written beside its path and takes the path's place only when it is closed whole:
// an earlier file there stays as it was while the new one is written, and after a discard. The
// new file keeps the earlier one's permissions; a symbolic link at the path stays and names the
// new file.
TEST(AviWriter, AnEarlierFileStaysUntilTheNewOneIsClosed) {
    struct Case {
        const char* name;
        bool link;
        bool close; // else discard
    };
    for (const Case c : {Case{"closed", false, true}, Case{"discarded", false, false},
                         Case{"closed through a link", true, true}}) {
        SCOPED_TRACE(c.name);
        TempDir dir("avi-writer");
        const auto file = dir / "out.avi";
        ASSERT_TRUE(WriteFile(file, kEarlierExport));
        chmod(file.c_str(), 0640);
        const auto path = c.link ? dir / "link.avi" : file;
        if (c.link)
            std::filesystem::create_symlink("out.avi", path);
        const std::vector<std::string> names = NamesIn(dir.path);
        CAviWriter writer;
        ASSERT_TRUE(writer.Open(Wide(path).c_str(), 704, 576));
        std::vector<BYTE> frame(704 * 576 * 3, 0x40);
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(writer.WriteVideoFrame(frame.data(), int(frame.size())));
        EXPECT_EQ(ReadFile(file), kEarlierExport);
        c.close ? writer.Close() : writer.Discard();
        EXPECT_EQ(NamesIn(dir.path), names);
        if (!c.close) {
            EXPECT_EQ(ReadFile(file), kEarlierExport);
            continue;
        }
        EXPECT_EQ(ProbeAvi(file)["v.nb_read_frames"], "5");
        struct stat st {};
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u);
        EXPECT_EQ(std::filesystem::is_symlink(path), c.link);
    }
}

TEST(AviWriter, AFileThatCannotBeCreatedSaysWhy) {
    TempDir dir("avi-writer");
    {
        CAviWriter writer;
        EXPECT_FALSE(writer.Open(Wide(dir / "missing/x.avi").c_str(), 704, 576));
        EXPECT_EQ(writer.GetSystemError(), DWORD(ERROR_FILE_NOT_FOUND));
    }
    // A folder that cannot be written: a read-only disk for root (whom permissions do not stop),
    // a folder without write permission for anyone else.
    SmallDisk readOnly("ro,size=64k");
    std::filesystem::path folder = readOnly.Path();
    if (!readOnly.Mounted()) {
        if (geteuid() == 0)
            GTEST_SKIP() << "no read-only disk can be mounted here";
        folder = dir / "locked";
        std::filesystem::create_directories(folder);
        chmod(folder.c_str(), 0555);
    }
    CAviWriter writer;
    EXPECT_FALSE(writer.Open(Wide(folder / "x.avi").c_str(), 704, 576));
    EXPECT_EQ(writer.GetError(), AVIWRITER_CREATE_FAILED);
    EXPECT_EQ(writer.GetSystemError(), DWORD(ERROR_ACCESS_DENIED));
    chmod(folder.c_str(), 0755);
}

TEST(AviMosaic, EachPortHasItsQuadrant) {
    struct Case {
        int port;
        int frameRow;    // where the channel's first (bottom) row lands, rows bottom-up
        int frameColumn; // byte offset in the frame row
    };
    const Case cases[] = {{65, 288, 0}, {66, 288, 1056}, {67, 0, 0}, {68, 0, 1056}};
    for (const Case& c : cases) {
        std::vector<BYTE> channel(CAviConversion::kChannelBytes);
        for (int y = 0; y < 288; ++y)
            for (int x = 0; x < 1056; ++x)
                channel[size_t(y) * 1056 + size_t(x)] = BYTE((y * 7 + x) & 0xFF);
        std::vector<BYTE> frame(CAviConversion::kFrameBytes, 0);
        CAviConversion::PlaceChannel(c.port, channel.data(), frame.data());
        size_t placed = 0;
        for (int y = 0; y < 288; ++y)
            placed += std::memcmp(&frame[size_t(c.frameRow + y) * 2112 + size_t(c.frameColumn)],
                                  &channel[size_t(y) * 1056], 1056) == 0;
        EXPECT_EQ(placed, 288u) << "port " << c.port;
        size_t elsewhere = 0;
        for (int y = 0; y < 576; ++y)
            for (int x = 0; x < 2112; ++x) {
                const bool inside = y >= c.frameRow && y < c.frameRow + 288 && x >= c.frameColumn &&
                                    x < c.frameColumn + 1056;
                if (!inside && frame[size_t(y) * 2112 + size_t(x)] != 0)
                    ++elsewhere;
            }
        EXPECT_EQ(elsewhere, 0u) << "port " << c.port;
    }
    std::vector<BYTE> frame(CAviConversion::kFrameBytes, 0),
        channel(CAviConversion::kChannelBytes, 9);
    CAviConversion::PlaceChannel(69, channel.data(), frame.data()); // not a picture port
    EXPECT_EQ(std::count(frame.begin(), frame.end(), 0), long(frame.size()));
}

constexpr uint64_t kScriptStart = 1700000000000ull; // the timestamp of the first block

// The grey level a port shows in the picture of block `block`.
int LevelOf(int port, int block) {
    return (port - 64) * 30 + 8 * std::min(block, 12);
}

// A decoder that answers from a script: a recording of `duration` seconds that plays from Play on
// a thread of its own, a 100 ms sound block of 800 samples every `blockMs` of the clock (a loaded
// machine plays slower; none for the blocks from `quietFrom` to before `quietTo`), and ends after
// `blocksBeforeEnd` blocks; every port shows a grey level of
// its own from its `firstPicture`-th block on (0: from Play; -1: never).
struct Script {
    std::vector<std::string> calls;
    int duration = 2;
    int blocksBeforeEnd = 5;
    int blockMs = 20;
    bool voice = true;
    int quietFrom = 0, quietTo = 0;  // blocks [quietFrom, quietTo) come without sound
    int standAfter = 0, standMs = 0; // after block `standAfter` nothing moves for `standMs`
    std::array<int, 4> firstPicture{0, 0, 0, 0};
    bool levelsByBlock = false; // a port's grey level also tells the block of its picture
    bool openSucceeds = true;
    std::atomic<int> copies{0}; // pictures shown
    std::atomic<int> played{0}; // blocks played
    bool noise = false;         // pictures that do not compress (large frames)
    std::atomic<bool> closed{false};
    HWND endWindow = nullptr;
    UINT endMessage = 0;
    std::mutex audioLock; // the callback's registration against the player's calls
    QEL_AudioDataCallBack audio = nullptr;
    void* audioUser = nullptr;
    QEL_AudioDataCallBack lastAudio = nullptr;
    void* lastAudioUser = nullptr;
    std::shared_ptr<plat::SoundSink> openSink; // where a sound buffer made by OpenFile plays
    std::vector<HWND> panes;                   // OpenFile's windows
    int panesOnDemand = 0;                     // of them, windows whose targets no display shows
    bool holdPlay = false; // Play waits until `released` (after `soundsAtPlay` blocks), then
                           // plays nothing more
    int soundsAtPlay = 0;  // sound blocks Play hands to the callback before it holds
    std::atomic<bool> holding{false};
    std::atomic<bool> released{false};
    std::thread player;
    std::atomic<bool> stopPlayer{false};

    // The sound of block `block` (its timestamp, as a decoder names it; 0: none named).
    void Sound(int16_t level, int block = 0) {
        std::vector<int16_t> block800(800, level);
        std::lock_guard hold(audioLock);
        std::optional<plat::VoiceMomentScope> moment;
        if (block > 0)
            moment.emplace(kScriptStart + uint64_t(block - 1) * 100);
        if (audio)
            audio(block800.data(), 1600, audioUser);
    }
    // Each port's picture of block `block`, from its first on, to the reader of its window.
    void ShowPictures(int block) {
        for (size_t slot = 0; slot < panes.size() && slot < 4; ++slot) {
            if (firstPicture[slot] < 0 || block < std::max(firstPicture[slot], 1))
                continue;
            const int port = int(slot) + 65;
            const int level = levelsByBlock ? LevelOf(port, block) : (port - 64) * 50;
            // A picture of its own for each showing, as a decoder hands them over.
            auto picture = std::make_shared<plat::BgrPicture>();
            picture->Width = CAviConversion::kChannelWidth;
            picture->Height = CAviConversion::kChannelHeight;
            picture->Pixels.assign(CAviConversion::kChannelBytes, BYTE(level));
            if (noise) {
                uint32_t state = uint32_t(copies * 2654435761u + 1);
                for (BYTE& byte : picture->Pixels) {
                    state = state * 1664525u + 1013904223u;
                    byte = BYTE(state >> 24);
                }
            }
            if (auto target = plat::FindVideoTarget(panes[slot]))
                target->ReadPicture(kScriptStart + uint64_t(block - 1) * 100, picture);
            ++copies;
        }
    }
    void Play() {
        for (int b = 1; b <= blocksBeforeEnd && !stopPlayer; ++b) {
            std::this_thread::sleep_for(std::chrono::milliseconds(blockMs));
            played = b; // the block's pictures, then its sound
            ShowPictures(b);
            if (voice && (b < quietFrom || b >= quietTo))
                Sound(500, b);
            if (b == standAfter)
                std::this_thread::sleep_for(std::chrono::milliseconds(standMs));
        }
        if (!stopPlayer)
            PostMessageW(endWindow, endMessage, 0, 0);
    }
    ~Script() { StopPlayer(); }
    void StopPlayer() {
        stopPlayer = true;
        if (player.joinable())
            player.join();
    }
    void Reset() {
        StopPlayer();
        calls.clear();
        duration = 2;
        blocksBeforeEnd = 5;
        blockMs = 20;
        voice = true;
        quietFrom = quietTo = 0;
        standAfter = standMs = 0;
        firstPicture = {0, 0, 0, 0};
        levelsByBlock = false;
        openSucceeds = true;
        copies = 0;
        played = 0;
        noise = false;
        closed = false;
        endWindow = nullptr;
        endMessage = 0;
        audio = lastAudio = nullptr;
        audioUser = lastAudioUser = nullptr;
        openSink = nullptr;
        panes.clear();
        panesOnDemand = 0;
        holdPlay = false;
        soundsAtPlay = 0;
        holding = false;
        released = false;
        stopPlayer = false;
    }
};
Script g_script;

AviDecoderCalls ScriptedDecoder() {
    AviDecoderCalls d;
    d.OpenFile = [](const wchar_t*, const VideoMargins*, HWND a, HWND b, HWND c, HWND e) -> BOOL {
        g_script.calls.push_back("OpenFile");
        g_script.openSink = plat::DefaultSoundSink();
        g_script.panes = {a, b, c, e};
        for (HWND pane : g_script.panes)
            if (auto target = plat::FindVideoTarget(pane); target && target->PresentOnDemand())
                ++g_script.panesOnDemand;
        return g_script.openSucceeds;
    };
    d.CloseFile = [] {
        g_script.calls.push_back("CloseFile");
        g_script.StopPlayer();
        g_script.closed = true;
    };
    d.GetFileInfo = [](MediaFileInfoEx* info) -> BOOL {
        *info = {};
        info->Duration = uint32_t(g_script.duration);
        info->ChannelCount = 4;
        return TRUE;
    };
    d.SetActivePort = [](int32_t n) {
        g_script.calls.push_back("SetActivePort " + std::to_string(n));
    };
    d.SetPlaySpeed = [](int32_t n) {
        g_script.calls.push_back("SetPlaySpeed " + std::to_string(n));
    };
    d.SetVolume = [](int32_t n) -> BOOL {
        g_script.calls.push_back("SetVolume " + std::to_string(n));
        return TRUE;
    };
    d.SetFileEndMsg = [](HWND w, UINT m) -> BOOL {
        g_script.endWindow = w;
        g_script.endMessage = m;
        return TRUE;
    };
    d.SetAudioDataCallBack = [](QEL_AudioDataCallBack cb, void* user) -> BOOL {
        g_script.calls.push_back(cb ? "SetAudioDataCallBack" : "SetAudioDataCallBack null");
        std::lock_guard hold(g_script.audioLock);
        g_script.audio = cb;
        g_script.audioUser = user;
        if (cb) {
            g_script.lastAudio = cb;
            g_script.lastAudioUser = user;
        }
        return TRUE;
    };
    d.Play = []() -> BOOL {
        g_script.calls.push_back("Play");
        for (int i = 0; i < g_script.soundsAtPlay; ++i)
            g_script.Sound(700);
        g_script.holding = g_script.holdPlay;
        while (g_script.holdPlay && !g_script.released)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (!g_script.holdPlay)
            g_script.player = std::thread([] { g_script.Play(); });
        return TRUE;
    };
    d.Stop = []() -> BOOL {
        g_script.calls.push_back("Stop");
        g_script.StopPlayer();
        return TRUE;
    };
    return d;
}

// Starts a scripted conversion onto `path` with the sound of `audioChannel` and lets it run until
// it ends by itself.
AviConversionResult RunToItsEnd(CAviConversion& conversion, const std::filesystem::path& path,
                                int audioChannel = 1) {
    if (!conversion.Start(L"/rec/file.264", Wide(path), audioChannel, nullptr, 0, 0, nullptr)) {
        ADD_FAILURE() << "the conversion did not start";
        return {};
    }
    for (int i = 0; i < 3000 && !g_script.closed; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return conversion.Stop();
}

// Runs a scripted conversion onto `path` until it ends by itself (noise: pictures that do not
// compress, a new one for each of the 20 frames of the duration, played in real time).
AviConversionResult ConvertScripted(const std::filesystem::path& path, bool noise = false) {
    g_script.Reset();
    g_script.noise = noise;
    if (noise) {
        g_script.blockMs = 100;
        g_script.blocksBeforeEnd = 20;
    }
    CAviConversion conversion(ScriptedDecoder());
    return RunToItsEnd(conversion, path);
}

size_t IndexOf(const std::vector<std::string>& calls, const std::string& call) {
    return size_t(std::find(calls.begin(), calls.end(), call) - calls.begin());
}

TEST(AviConversionScripted, AnEarlyEndIsPaddedToTheDurationAndTheDecoderIsLeftClean) {
    g_script.Reset();
    TempDir dir("avi-scripted");
    const auto path = dir / "s.avi";
    CAviConversion conversion(ScriptedDecoder());
    const AviConversionResult result = RunToItsEnd(conversion, path, 2);
    EXPECT_EQ(result.outcome, AviConversionOutcome::Finished);
    EXPECT_EQ(result.videoFrames, 20); // 2 s at 10 frames a second
    // The voice too: the decoder's five blocks, then silence to the recording's end.
    EXPECT_EQ(result.audioSamples, 20 * 800);

    const auto& calls = g_script.calls;
    EXPECT_LT(IndexOf(calls, "SetPlaySpeed 0"), IndexOf(calls, "Play"));
    EXPECT_LT(IndexOf(calls, "SetActivePort 2"), IndexOf(calls, "Play"));
    EXPECT_LT(IndexOf(calls, "SetVolume 0"), IndexOf(calls, "Play"));
    EXPECT_LT(IndexOf(calls, "SetAudioDataCallBack null"), IndexOf(calls, "Stop"));
    EXPECT_LT(IndexOf(calls, "Stop"), IndexOf(calls, "SetVolume 100"));
    EXPECT_LT(IndexOf(calls, "SetVolume 100"), IndexOf(calls, "CloseFile"));
    EXPECT_EQ(g_script.audio, nullptr);

    // A late sound block through the old registration reaches a closed writer: refused.
    std::vector<int16_t> late(800, 1);
    g_script.lastAudio(late.data(), 1600, g_script.lastAudioUser);
    EXPECT_EQ(ProbeAvi(path)["a.nb_read_frames"].empty(), false);
    EXPECT_EQ(WalkAvi(path)["streams.1.strh.length"], "16000");
    const auto pcm = DecodeAudio(path, dir / "s.raw");
    ASSERT_EQ(pcm.size(), 16000u);
    EXPECT_EQ(pcm[5 * 800 - 1], 500);
    EXPECT_EQ(std::count(pcm.begin() + 5 * 800, pcm.end(), 0), 15 * 800);
    EXPECT_EQ(WalkAvi(path)["streams.0.strh.length"], "20");
}

// A decoder slow to show its first pictures (a loaded machine): the video starts with them, in
// step with the sound that came with them, not with frames of black before them.
TEST(AviConversionScripted, TheVideoStartsWithTheDecodersFirstPicture) {
    g_script.Reset();
    g_script.firstPicture = {3, 3, 3, 3}; // three blocks of sound before
    TempDir dir("avi-scripted");
    const auto path = dir / "late.avi";
    CAviConversion conversion(ScriptedDecoder());
    const AviConversionResult result = RunToItsEnd(conversion, path);
    EXPECT_EQ(result.outcome, AviConversionOutcome::Finished);
    EXPECT_EQ(result.videoFrames, 20);
    EXPECT_EQ(result.audioSamples, 20 * 800);
    // Frames 0 to 4 hold the pictures the five sound blocks came with (port 65's grey, 50, at
    // the top left); the padding after the end repeats the last.
    for (int frame : {0, 4}) {
        const auto rgb = DecodeFrameRgb(path, frame, dir / "frame.rgb");
        ASSERT_EQ(rgb.size(), size_t(CAviConversion::kFrameBytes)) << "frame " << frame;
        EXPECT_NEAR(rgb[3 * (100 * 704 + 100)], 50, 8) << "frame " << frame;
    }
}

// The channels decode on threads of their own, so their first pictures come one after another:
// the first frame is the whole mosaic of the chosen channels the recording has, each channel's
// first picture (not the pictures of the moment the last of them came). The frames after it take
// the pictures of their own moments, a channel that showed later keeping its first picture until
// its moment comes. A chosen channel without pictures holds the frames back for a second of the
// recording at most, and they keep the pictures of their own moments meanwhile (not those of the
// second they waited for); one not chosen does not hold them at all.
TEST(AviConversionScripted, TheFirstFrameWaitsForEveryChosenChannelsFirstPicture) {
    struct Case {
        const char* name;
        std::array<int, 4> firstPicture;
        unsigned rows;
        bool voice = true;
    };
    const Case cases[] = {
        {"the channels show together", {1, 1, 1, 1}, 0xF},
        {"channel 4 shows three blocks later", {1, 1, 1, 4}, 0xF},
        {"channel 1 shows last", {5, 1, 2, 1}, 0xF},
        {"channel 4 never shows: the others from their first picture on", {1, 1, 1, -1}, 0xF},
        {"channel 4 never shows and is not chosen", {1, 1, 1, -1}, 0x7},
        {"without voice, channel 4 three blocks later", {1, 1, 1, 4}, 0xF, false},
        {"without voice, channel 4 never: the others from the start", {1, 1, 1, -1}, 0xF, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_script.Reset();
        g_script.firstPicture = c.firstPicture;
        g_script.voice = c.voice;
        g_script.levelsByBlock = true;
        g_script.blockMs = 50;
        g_script.blocksBeforeEnd = 14;
        TempDir dir("avi-first-frame");
        const auto path = dir / "first.avi";
        CAviConversion conversion(ScriptedDecoder());
        conversion.SetChannelRows(c.rows);
        const AviConversionResult result = RunToItsEnd(conversion, path);
        EXPECT_EQ(result.outcome, AviConversionOutcome::Finished);
        EXPECT_EQ(result.videoFrames, 20);
        for (int frame : {0, 1}) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            const auto rgb = DecodeFrameRgb(path, frame, dir / "frame.rgb");
            ASSERT_EQ(rgb.size(), size_t(CAviConversion::kFrameBytes));
            // Each quarter's grey: the block its picture was copied in, black for none.
            const int x[4] = {100, 452, 100, 452}, y[4] = {100, 100, 388, 388};
            for (int slot = 0; slot < 4; ++slot) {
                const int seen = rgb[3 * size_t(y[slot] * 704 + x[slot])];
                const bool shows = c.firstPicture[size_t(slot)] >= 0 && (c.rows & (1u << slot));
                if (!shows) {
                    EXPECT_LT(seen, 8) << "quarter " << slot << " is not black";
                    continue;
                }
                // The block of the frame's moment, or the channel's first picture where that came
                // later; frame 1 may keep the picture before where the decoder went on before it
                // was copied, never a later one. Compressed, the grey comes back within a few
                // levels of a block's step.
                const int first = std::max(c.firstPicture[size_t(slot)], 1);
                const int block = std::max(first, frame + 1);
                const int earliest = frame == 0 ? block : std::max(first, block - 1);
                EXPECT_GE(seen, LevelOf(65 + slot, earliest) - 5)
                    << "quarter " << slot << " shows a picture before block " << earliest;
                EXPECT_LE(seen, LevelOf(65 + slot, block) + 5)
                    << "quarter " << slot << " shows a picture after block " << block;
            }
        }
    }
}

// A stop ends the file's pictures and voice together, however fast the decoder plays on this
// machine: as fast as the clock, slower (a loaded machine), or its voice ahead of this thread.
TEST(AviConversionScripted, AStopEndsPicturesAndVoiceTogether) {
    struct Case {
        const char* name;
        int blockMs;       // for 100 ms of the recording
        int stopAfter;     // blocks played
        int thenWaitMs;    // and then this long (a stop between blocks)
        int quietFrom = 0; // the blocks from here on come without sound
    };
    const Case cases[] = {
        {"a decoder in real time", 100, 12, 0},
        {"a decoder at half speed", 200, 7, 0},
        {"a decoder at a third of the speed, stopped between blocks", 300, 4, 150},
        {"a decoder five times as fast", 20, 35, 0},
        {"the voice stops, stopped while it may still come", 100, 15, 0, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_script.Reset();
        g_script.blockMs = c.blockMs;
        g_script.duration = 60;
        g_script.blocksBeforeEnd = 600;
        if (c.quietFrom) {
            g_script.quietFrom = c.quietFrom;
            g_script.quietTo = 600;
        }
        TempDir dir("avi-stop-together");
        const auto path = dir / "stopped.avi";
        CAviConversion conversion(ScriptedDecoder());
        ASSERT_TRUE(conversion.Start(L"/rec/file.264", Wide(path), 1, nullptr, 0, 0, nullptr));
        for (int i = 0; i < 12000 && g_script.played < c.stopAfter; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(c.thenWaitMs));
        const AviConversionResult result = conversion.Stop();
        EXPECT_EQ(result.outcome, AviConversionOutcome::Stopped);
        ASSERT_GT(result.audioSamples, 0);
        if (c.quietFrom) { // the file goes on, with silence, as far as the pictures went
            EXPECT_GE(result.videoFrames, c.stopAfter - 1);
            EXPECT_GT(result.audioSamples, (c.quietFrom - 1) * 800);
        }
        // The video covers the voice, a part of a frame's 100 ms counting as the frame.
        EXPECT_EQ(result.videoFrames, (result.audioSamples + 799) / 800)
            << result.audioSamples << " samples of voice";
        // The file says so too.
        Fields p = ProbeAvi(path);
        EXPECT_EQ(p["v.nb_read_frames"], std::to_string(result.videoFrames));
        EXPECT_EQ(WalkAvi(path)["streams.1.strh.length"], std::to_string(result.audioSamples));
        EXPECT_EQ(DecodeErrors(path), "");
    }
}

// Voice that comes again after a gap keeps its moment: the file's voice is silent for the gap,
// as long as the recording went on without voice, and the pictures stay on the recording's time.
TEST(AviConversionScripted, VoiceAfterAGapKeepsItsMoment) {
    g_script.Reset();
    g_script.blockMs = 100; // real time
    g_script.duration = 4;
    g_script.blocksBeforeEnd = 40;
    g_script.quietFrom = 6; // from 0.5 s to 2.5 s of the recording
    g_script.quietTo = 26;
    TempDir dir("avi-gap");
    const auto path = dir / "gap.avi";
    CAviConversion conversion(ScriptedDecoder());
    const AviConversionResult result = RunToItsEnd(conversion, path);
    EXPECT_EQ(result.outcome, AviConversionOutcome::Finished);
    const auto pcm = DecodeAudio(path, dir / "gap.raw");
    ASSERT_EQ(pcm.size(), size_t(result.audioSamples));
    // Every block of the voice is there, and the silence of the gap.
    EXPECT_EQ(std::count(pcm.begin(), pcm.end(), 500), 20 * 800);
    EXPECT_EQ(std::count(pcm.begin(), pcm.begin() + 5 * 800, 500), 5 * 800);
    // The voice after the gap at its moment, 2.5 s (this decoder hands a block over once it has
    // played: a block late at most).
    const auto resumed = std::find(pcm.begin() + 5 * 800, pcm.end(), 500) - pcm.begin();
    EXPECT_GE(resumed, 25 * 800 - 400);
    EXPECT_LE(resumed, 26 * 800 + 400);
    // The recording's length at least, pictures and voice of one length.
    EXPECT_GE(result.audioSamples, 40 * 800);
    EXPECT_EQ(result.videoFrames, (result.audioSamples + 799) / 800);
}

// A decoder that stands still for a while (a process held up by the machine, a decoder starved)
// while the export's clock runs on: the file is as long as the recording, its voice at its place
// and each frame with the pictures of its moment, wherever the stand comes and whatever the voice
// does.
TEST(AviConversionScripted, ADecoderThatStandsStillLengthensNothing) {
    struct Case {
        const char* name;
        int standAfter; // blocks played before the stand
        bool voice;
        int quietFrom = 0, quietTo = 0;
    };
    const Case cases[] = {
        {"before any voice or picture", 0, true},
        {"after the first block", 1, true},
        {"a second in", 10, true},
        {"in a pause of the voice", 8, true, 6, 12},
        {"without voice, at the start", 1, false},
        {"without voice, a second in", 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_script.Reset();
        g_script.voice = c.voice;
        g_script.quietFrom = c.quietFrom;
        g_script.quietTo = c.quietTo;
        g_script.levelsByBlock = true;
        g_script.blockMs = 40;
        g_script.blocksBeforeEnd = 20;
        g_script.standAfter = c.standAfter;
        g_script.standMs = 1300;
        TempDir dir("avi-stand");
        const auto path = dir / "stand.avi";
        CAviConversion conversion(ScriptedDecoder());
        const AviConversionResult result = RunToItsEnd(conversion, path);
        EXPECT_EQ(result.outcome, AviConversionOutcome::Finished);
        EXPECT_EQ(result.videoFrames, 20);
        EXPECT_EQ(result.audioSamples, 20 * 800);
        // Every block's voice at its own 100 ms, silence where none came.
        const auto pcm = DecodeAudio(path, dir / "stand.raw");
        ASSERT_EQ(pcm.size(), 16000u);
        for (int b = 1; b <= 20; ++b) {
            const bool speaks = c.voice && (b < c.quietFrom || b >= c.quietTo);
            const auto from = pcm.begin() + (b - 1) * 800;
            EXPECT_EQ(std::count(from, from + 800, speaks ? 500 : 0), 800) << "block " << b;
        }
        // Frame n with the pictures of block n + 1 (the top left quarter's grey), never a later
        // one: at most the picture before where the decoder went on before it was copied (it
        // plays a block every 40 ms here, two and a half times the recording's pace).
        for (int frame : {1, 5, 9, 10, 11, 19}) {
            const auto rgb = DecodeFrameRgb(path, frame, dir / "frame.rgb");
            ASSERT_EQ(rgb.size(), size_t(CAviConversion::kFrameBytes)) << "frame " << frame;
            const int seen = rgb[3 * (100 * 704 + 100)];
            EXPECT_GE(seen, LevelOf(65, frame) - 5) << "frame " << frame;
            EXPECT_LE(seen, LevelOf(65, frame + 1) + 5) << "frame " << frame;
        }
    }
}

// A recording whose duration is not known (and without voice): the file ends where the recording
// did, its voice silent and as long as its pictures.
TEST(AviConversionScripted, AnUnknownDurationEndsWhereTheRecordingDid) {
    g_script.Reset();
    g_script.voice = false;
    g_script.duration = 0;
    g_script.blockMs = 100; // real time
    g_script.blocksBeforeEnd = 12;
    TempDir dir("avi-unknown");
    const auto path = dir / "unknown.avi";
    CAviConversion conversion(ScriptedDecoder());
    const AviConversionResult result = RunToItsEnd(conversion, path);
    EXPECT_EQ(result.outcome, AviConversionOutcome::Finished);
    EXPECT_EQ(result.durationSeconds, 0);
    EXPECT_GE(result.audioSamples, 11 * 800);
    EXPECT_LE(result.audioSamples, 14 * 800);
    EXPECT_EQ(result.videoFrames, (result.audioSamples + 799) / 800);
    const auto pcm = DecodeAudio(path, dir / "unknown.raw");
    EXPECT_EQ(pcm.size(), size_t(result.audioSamples));
    EXPECT_EQ(std::count(pcm.begin(), pcm.end(), 0), long(pcm.size()));
}

// The decoder makes its sound buffer while it opens the recording: on the conversion's thread
// that buffer plays on a null sink, not on the sink the program plays its sound on.
TEST(AviConversionScripted, TheDecodersSoundGoesToNoSoundServer) {
    g_script.Reset();
    auto programs = std::make_shared<plat::ManualSoundSink>();
    plat::SetDefaultSoundSink(programs);
    TempDir dir("avi-scripted");
    CAviConversion conversion(ScriptedDecoder());
    RunToItsEnd(conversion, dir / "q.avi");
    ASSERT_NE(g_script.openSink, nullptr);
    EXPECT_NE(g_script.openSink, programs);
    EXPECT_NE(dynamic_cast<plat::NullSoundSink*>(g_script.openSink.get()), nullptr);
    EXPECT_EQ(plat::DefaultSoundSink(), programs); // this thread's sink is unchanged
    plat::SetDefaultSoundSink(nullptr);
    g_script.openSink = nullptr;
}

// The decoder's windows are the conversion's own, shown by no display: the decoder converts only
// the pictures the mosaic takes. Their targets go with them.
TEST(AviConversionScripted, TheDecodersWindowsAreShownByNoDisplay) {
    g_script.Reset();
    TempDir dir("avi-scripted");
    CAviConversion conversion(ScriptedDecoder());
    RunToItsEnd(conversion, dir / "w.avi");
    ASSERT_EQ(g_script.panes.size(), 4u);
    EXPECT_EQ(std::set<HWND>(g_script.panes.begin(), g_script.panes.end()).size(), 4u);
    EXPECT_EQ(g_script.panesOnDemand, 4);
    for (HWND pane : g_script.panes)
        EXPECT_EQ(plat::FindVideoTarget(pane), nullptr);
}

TEST(AviConversionScripted, ARecordingThatDoesNotOpenWritesNothingMore) {
    g_script.Reset();
    g_script.openSucceeds = false;
    TempDir dir("avi-scripted");
    CAviConversion conversion(ScriptedDecoder());
    ASSERT_TRUE(conversion.Start(L"/rec/file.264", Wide(dir / "n.avi"), 1, nullptr, 0, 0, nullptr));
    const AviConversionResult result = conversion.Stop();
    EXPECT_EQ(result.outcome, AviConversionOutcome::OpenFailed);
    EXPECT_EQ(result.videoFrames, 0);
    EXPECT_EQ(g_script.calls, std::vector<std::string>{"OpenFile"});
}

// Whether thread `tid` of this process sleeps (blocked in a wait).
bool ThreadSleeps(pid_t tid) {
    const auto stat = ReadFile("/proc/self/task/" + std::to_string(tid) + "/stat");
    const std::string text(stat.begin(), stat.end());
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S';
}

// The user stops the conversion while the decoder is still starting to play (a loaded machine):
// before any picture, with or without sound blocks written. It is a stop, never a failed write:
// what was converted is a valid file; when nothing was, the output is left as it was.
TEST(AviConversionScripted, AStopBeforeTheFirstPictureIsAStop) {
    struct Case {
        const char* name;
        int sounds; // blocks written before the stop
        bool earlier;
    };
    for (const Case c : {Case{"nothing, new path", 0, false}, Case{"nothing, earlier", 0, true},
                         Case{"sound only", 2, true}}) {
        SCOPED_TRACE(c.name);
        g_script.Reset();
        g_script.holdPlay = true;
        g_script.soundsAtPlay = c.sounds;
        TempDir dir("avi-early-stop");
        const auto path = dir / "out.avi";
        if (c.earlier) {
            ASSERT_TRUE(WriteFile(path, kEarlierExport));
        }
        CAviConversion conversion(ScriptedDecoder());
        ASSERT_TRUE(conversion.Start(L"/rec/file.264", Wide(path), 1, nullptr, 0, 0, nullptr));
        for (int i = 0; i < 3000 && !g_script.holding; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(g_script.holding);
        std::atomic<pid_t> stopper{0};
        AviConversionResult result;
        std::thread user([&] {
            stopper = pid_t(syscall(SYS_gettid));
            result = conversion.Stop();
        });
        // The stop is asked for once the user's thread waits for the worker.
        while (stopper == 0 || !ThreadSleeps(stopper))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        g_script.released = true;
        user.join();

        EXPECT_EQ(result.failedWrites, 0);
        // Pictures for the sound: as long as it, a part of a frame's 100 ms counting as the frame.
        EXPECT_EQ(result.videoFrames, c.sounds ? 2 : 0);
        EXPECT_EQ(result.audioSamples, c.sounds * 800);
        if (c.sounds == 0) {
            EXPECT_EQ(result.outcome, AviConversionOutcome::StoppedEmpty);
            EXPECT_EQ(NamesIn(dir.path),
                      c.earlier ? std::vector<std::string>{"out.avi"} : std::vector<std::string>{});
            if (c.earlier) {
                EXPECT_EQ(ReadFile(path), kEarlierExport);
            }
        } else {
            EXPECT_EQ(result.outcome, AviConversionOutcome::Stopped);
            EXPECT_EQ(NamesIn(dir.path), std::vector<std::string>{"out.avi"});
            EXPECT_EQ(ProbeAvi(path)["v.nb_read_frames"], "2");
            EXPECT_EQ(WalkAvi(path)["streams.1.strh.length"], std::to_string(c.sounds * 800));
            EXPECT_EQ(DecodeErrors(path), "");
        }
    }
}

// A disk that fills up: with no room at all, or room for a part of the file, empty or holding an
// earlier export at the output's path. The conversion fails and says that the disk is full; the
// folder is left as it was.
TEST(AviConversionScripted, AFullDiskFailsAndLeavesTheFolderAsItWas) {
    struct Case {
        const char* size;
        bool earlier;
    };
    for (const Case c : {Case{"8k", false}, Case{"1m", false}, Case{"1m", true}}) {
        SCOPED_TRACE(std::string(c.size) + (c.earlier ? " with an earlier export" : ""));
        SmallDisk disk(std::string("size=") + c.size);
        if (!disk.Mounted())
            GTEST_SKIP() << "no small disk can be mounted here (needs root)";
        const auto path = disk.Path() / "out.avi";
        std::vector<uint8_t> earlier;
        if (c.earlier) {
            ASSERT_EQ(ConvertScripted(path).outcome, AviConversionOutcome::Finished);
            earlier = ReadFile(path);
        }
        const AviConversionResult result = ConvertScripted(path, true);
        EXPECT_EQ(result.outcome, AviConversionOutcome::WriteFailed);
        EXPECT_GT(result.failedWrites, 0);
        EXPECT_LT(result.videoFrames, 20);
        EXPECT_EQ(result.systemError, DWORD(ERROR_DISK_FULL));
        EXPECT_EQ(NamesIn(disk.Path()),
                  c.earlier ? std::vector<std::string>{"out.avi"} : std::vector<std::string>{});
        if (c.earlier) {
            EXPECT_EQ(ReadFile(path), earlier);
        }
    }
}

// Runs a conversion onto `path` in a child process and kills the child with SIGKILL once it has
// written 10 frames.
void KillConversionHalfWay(const std::filesystem::path& path) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    g_script.Reset();
    g_script.duration = 60;
    g_script.blocksBeforeEnd = 600;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        alarm(120); // never outlives a test that lost it
        CAviConversion conversion(ScriptedDecoder());
        if (!conversion.Start(L"/rec/file.264", Wide(path), 1, nullptr, 0, 0, nullptr))
            _exit(1);
        // The pictures of the 12th block (4 a block) come once at least 10 frames are written.
        while (g_script.copies < 4 + 4 * 11)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        (void)!write(ready[1], "w", 1);
        for (;;)
            pause();
    }
    close(ready[1]);
    pollfd wait{ready[0], POLLIN, 0};
    char byte = 0;
    const bool written = poll(&wait, 1, 60000) == 1 && read(ready[0], &byte, 1) == 1;
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(ready[0]);
    EXPECT_TRUE(written) << "the conversion wrote no frames";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

// A conversion whose program is killed half-way leaves the output as it was: an earlier export
// stays whole, a new path stays free.
TEST(AviConversionScripted, AKilledConversionLeavesTheOutputAsItWas) {
    for (const bool earlier : {true, false}) {
        SCOPED_TRACE(earlier ? "onto an earlier export" : "onto a new path");
        TempDir dir("avi-killed");
        const auto path = dir / "out.avi";
        if (earlier) {
            ASSERT_TRUE(WriteFile(path, kEarlierExport));
        }
        KillConversionHalfWay(path);
        if (earlier) {
            EXPECT_EQ(ReadFile(path), kEarlierExport);
        } else {
            EXPECT_FALSE(std::filesystem::exists(path));
        }
    }
}

} // namespace
