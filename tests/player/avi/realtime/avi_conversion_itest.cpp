// The conversion of real recordings played by libTOSKDecoder.so in real time (the sound consumed
// by a null sink at its real rate): the file as ffprobe, ffmpeg and the RIFF walker see it, the
// mosaic's orientation, the first frames whole, the active channel's tone with every sample (also
// when the sound device stalls), the decoder's state afterwards, a stop by the user that ends
// pictures and voice together, each frame's own moment whatever the voice does, a recording that
// cannot be opened, and a disk that fills up.
#include "player/avi/AviConversion.h"

#include "player/avi/export_fixtures.h"

#include <platform/clock.h>
#include <platform/fs_path.h>
#include <platform/media/sound.h>
#include <platform/user.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace qeltest;
using namespace avitest;

namespace {

constexpr UINT kProgress = 0x8402;
constexpr UINT kEnd = 0x8403;
constexpr int kSeconds = 3;

std::wstring Wide(const std::filesystem::path& path) {
    return plat::WideFromPath(path);
}

class Listener {
public:
    Listener() {
        static const ATOM atom = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = DefWindowProcW;
            wc.lpszClassName = L"AviExportTestWindow";
            return RegisterClassW(&wc);
        }();
        (void)atom;
        hwnd = CreateWindowExW(0, L"AviExportTestWindow", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               nullptr, nullptr);
    }
    ~Listener() { DestroyWindow(hwnd); }
    // Waits (generously) for the end message, counting the progress messages on the way.
    bool WaitEnd(int limitSeconds = 120) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
        while (std::chrono::steady_clock::now() < until) {
            MSG msg;
            while (PeekMessageW(&msg, hwnd, 0, 0, PM_REMOVE)) {
                if (msg.message == kProgress)
                    ++progress;
                if (msg.message == kEnd)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Waits (generously) until `count` progress messages came (a second of the recording written
    // for each); false when the end came first.
    bool WaitProgress(int count, int limitSeconds = 120) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
        while (progress < count && std::chrono::steady_clock::now() < until) {
            MSG msg;
            while (progress < count && PeekMessageW(&msg, hwnd, 0, 0, PM_REMOVE)) {
                if (msg.message == kProgress)
                    ++progress;
                if (msg.message == kEnd)
                    return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return progress >= count;
    }
    HWND hwnd = nullptr;
    int progress = 0;
};

struct Shared {
    std::unique_ptr<TempDir> dir;
    std::filesystem::path recording;
};

Shared& Fixture() {
    static Shared s;
    if (!s.dir) {
        s.dir = std::make_unique<TempDir>("avi-export");
        s.recording = *s.dir / "colours.rec";
        WriteColourRecording(s.recording, kSeconds);
    }
    return s;
}

class AviConversionReal : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveTool("ffmpeg") || !HaveTool("ffprobe") || !HaveTool("python3"))
            GTEST_SKIP() << "ffmpeg, ffprobe or python3 missing";
        plat::SetDefaultSoundSink(m_sink);
        ASSERT_TRUE(QEL_InitDecoder(nullptr));
        m_recording = Fixture().recording;
    }
    void TearDown() override {
        QEL_CloseFile();
        QEL_ReleaseDecoder();
        plat::SetDefaultSoundSink(nullptr);
    }

    std::shared_ptr<plat::NullSoundSink> m_sink = std::make_shared<plat::NullSoundSink>();
    std::filesystem::path m_recording;
    TempDir m_out{"avi-out"};
};

TEST_F(AviConversionReal, ARecordingBecomesAMosaicWithTheChosenChannelsSound) {
    const auto out = m_out / "out.avi";
    CAviConversion conversion;
    Listener listener;
    int error = -1;
    ASSERT_TRUE(
        conversion.Start(Wide(m_recording), Wide(out), 3, listener.hwnd, kProgress, kEnd, &error));
    ASSERT_TRUE(listener.WaitEnd());
    const AviConversionResult result = conversion.Stop();
    EXPECT_EQ(result.outcome, AviConversionOutcome::Finished);
    EXPECT_EQ(result.durationSeconds, kSeconds);
    EXPECT_EQ(result.videoFrames, kSeconds * 10);
    EXPECT_EQ(result.audioSamples, kSeconds * 8000);
    EXPECT_EQ(result.failedWrites, 0);
    EXPECT_EQ(listener.progress, kSeconds);

    Fields p = ProbeAvi(out);
    EXPECT_EQ(p["v.codec_name"], "mpeg4");
    EXPECT_EQ(p["v.codec_tag_string"], "XVID");
    EXPECT_EQ(p["v.width"], "704");
    EXPECT_EQ(p["v.height"], "576");
    EXPECT_EQ(p["v.r_frame_rate"], "10/1");
    EXPECT_EQ(p["v.nb_read_frames"], std::to_string(kSeconds * 10));
    EXPECT_EQ(p["a.codec_name"], "pcm_s16le");
    EXPECT_EQ(p["a.sample_rate"], "8000");
    EXPECT_EQ(p["a.channels"], "1");
    EXPECT_EQ(DecodeErrors(out), "");

    Fields w = WalkAvi(out);
    EXPECT_EQ(w["avih.width"], "704");
    EXPECT_EQ(w["avih.height"], "576");
    EXPECT_EQ(w["avih.usec_per_frame"], "100000");
    EXPECT_EQ(w["streams.0.strh.handler"], "XVID");
    EXPECT_EQ(w["streams.0.strh.length"], std::to_string(kSeconds * 10));
    EXPECT_EQ(w["streams.0.strf.width"], "704");
    EXPECT_EQ(w["streams.0.strf.height"], "576");
    EXPECT_EQ(w["streams.1.strh.type"], "auds");
    EXPECT_EQ(w["streams.1.strh.length"], std::to_string(kSeconds * 8000));
    EXPECT_EQ(w["streams.1.strf.block_align"], "2");
    EXPECT_EQ(w["idx1.01.bytes"], std::to_string(kSeconds * 16000));

    // The mosaic: 65 (channel 1) top left, 66 top right, 67 bottom left, 68 bottom right.
    const auto rgb = DecodeFrameRgb(out, kSeconds * 10 / 2, m_out / "frame.rgb");
    ASSERT_EQ(rgb.size(), size_t(704) * 576 * 3);
    const int x[4] = {40, 392, 40, 392}, y[4] = {40, 40, 328, 328};
    for (int c = 0; c < 4; ++c) {
        const Rgb seen = MeanColour(rgb, 704, x[c], y[c], 272, 208);
        EXPECT_TRUE(Near(seen, kChannelColours[size_t(c)], 30))
            << "quadrant " << c << ": " << seen.r << "," << seen.g << "," << seen.b;
    }

    // For a look: the frame as a picture beside the build.
    RunTool("ffmpeg -nostdin -v error -y -i '" + out.string() +
            "' -vf 'select=eq(n\\,15)' -frames:v 1 '" QEL_BINARY_DIR "/avi-export-frame.png'");

    // The sound: channel 3's tone, all of it.
    const auto pcm = DecodeAudio(out, m_out / "sound.raw");
    ASSERT_EQ(pcm.size(), size_t(kSeconds) * 8000);
    EXPECT_NEAR(DominantFrequency(pcm, 4000, 8000), ToneOf(3), 20);
}

// The four channels of the recording start at the same moment, and each decodes on a thread of
// its own: the first frames hold all four pictures, none of them still black.
TEST_F(AviConversionReal, TheFirstFramesHoldEveryChannel) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("conversion " + std::to_string(round + 1));
        const auto out = m_out / ("first" + std::to_string(round) + ".avi");
        CAviConversion conversion;
        Listener listener;
        ASSERT_TRUE(conversion.Start(Wide(m_recording), Wide(out), 1, listener.hwnd, kProgress,
                                     kEnd, nullptr));
        // Stopped once the frames have started and a second of them is written, however long
        // the decoder took to start on this machine.
        ASSERT_TRUE(listener.WaitProgress(1));
        const AviConversionResult result = conversion.Stop();
        ASSERT_EQ(result.outcome, AviConversionOutcome::Stopped);
        ASSERT_GE(result.videoFrames, 10);
        for (int frame : {0, 1}) {
            const auto rgb = DecodeFrameRgb(out, frame, m_out / "first.rgb");
            ASSERT_EQ(rgb.size(), size_t(704) * 576 * 3) << "frame " << frame;
            const int x[4] = {40, 392, 40, 392}, y[4] = {40, 40, 328, 328};
            for (int c = 0; c < 4; ++c) {
                const Rgb seen = MeanColour(rgb, 704, x[c], y[c], 272, 208);
                EXPECT_TRUE(Near(seen, kChannelColours[size_t(c)], 30))
                    << "frame " << frame << ", quadrant " << c << ": " << seen.r << "," << seen.g
                    << "," << seen.b;
            }
        }
    }
}

TEST_F(AviConversionReal, TheDecoderIsLeftStoppedUnmutedAndWithoutTheCallback) {
    const auto out = m_out / "state.avi";
    {
        CAviConversion conversion;
        Listener listener;
        ASSERT_TRUE(conversion.Start(Wide(m_recording), Wide(out), 1, listener.hwnd, kProgress,
                                     kEnd, nullptr));
        ASSERT_TRUE(listener.WaitEnd());
        conversion.Stop();
    } // the conversion (the callback's user value) is gone
    MediaFileInfoEx info{};
    ASSERT_TRUE(QEL_GetFileInfo(&info));
    EXPECT_EQ(info.ChannelCount, 0u); // no recording open
    // The panes open the recording again: full volume, and playing calls nothing of the export.
    HWND panes[4];
    Listener windows[4];
    for (int i = 0; i < 4; ++i)
        panes[i] = windows[i].hwnd;
    ASSERT_TRUE(
        QEL_OpenFile(Wide(m_recording).c_str(), nullptr, panes[0], panes[1], panes[2], panes[3]));
    EXPECT_EQ(QEL_GetVolume(), 0);
    ASSERT_TRUE(QEL_Play());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    QEL_Stop();
    EXPECT_EQ(std::filesystem::file_size(out) > 0, true);
}

TEST_F(AviConversionReal, AStopByTheUserLeavesAValidShorterFile) {
    const auto out = m_out / "stopped.avi";
    CAviConversion conversion;
    Listener listener;
    ASSERT_TRUE(
        conversion.Start(Wide(m_recording), Wide(out), 1, listener.hwnd, kProgress, kEnd, nullptr));
    // A second of the recording written, however long the decoder took to start.
    ASSERT_TRUE(listener.WaitProgress(1));
    const AviConversionResult result = conversion.Stop();
    EXPECT_EQ(result.outcome, AviConversionOutcome::Stopped);
    EXPECT_GT(result.videoFrames, 0);
    EXPECT_LT(result.videoFrames, kSeconds * 10);
    EXPECT_FALSE(listener.WaitEnd(1)); // no end message for a stop by the user
    EXPECT_EQ(DecodeErrors(out), "");
    EXPECT_EQ(ProbeAvi(out)["v.nb_read_frames"], std::to_string(result.videoFrames));
}

// A conversion stopped part-way holds sound and picture of the same span, what was played, even
// when the sound device takes nothing for a while (a sound server's idle sink starts a new stream
// up to 2 s late): here a device that takes nothing at all. The two end together also on a
// loaded machine, where the decoder plays slower than the clock.
TEST_F(AviConversionReal, AStopByTheUserKeepsSoundAndPictureOfTheSameSpan) {
    plat::SetDefaultSoundSink(std::make_shared<plat::ManualSoundSink>());
    static TempDir dir("avi-export-long");
    static const std::filesystem::path longer = [] {
        const auto p = dir / "long.rec";
        WriteColourRecording(p, 8);
        return p;
    }();
    for (int stopAfterSeconds : {1, 3}) { // of the recording written
        SCOPED_TRACE(stopAfterSeconds);
        const auto out = m_out / ("span" + std::to_string(stopAfterSeconds) + ".avi");
        CAviConversion conversion;
        Listener listener;
        ASSERT_TRUE(
            conversion.Start(Wide(longer), Wide(out), 2, listener.hwnd, kProgress, kEnd, nullptr));
        ASSERT_TRUE(listener.WaitProgress(stopAfterSeconds));
        const AviConversionResult result = conversion.Stop();
        EXPECT_EQ(result.outcome, AviConversionOutcome::Stopped);
        const double video = result.videoFrames / 10.0;
        const double sound = result.audioSamples / 8000.0;
        std::printf("stopped after %d s written: video %.2f s, sound %.4f s\n", stopAfterSeconds,
                    video, sound);
        EXPECT_GE(video, stopAfterSeconds);
        // They end together: the pictures cover the voice, a part of a frame's 100 ms counting
        // as the frame, whatever the machine did to either.
        EXPECT_EQ(result.videoFrames, (result.audioSamples + 799) / 800);
        // The file says so too.
        const auto pcm = DecodeAudio(out, m_out / "span.raw");
        EXPECT_EQ(pcm.size(), size_t(result.audioSamples));
        Fields p = ProbeAvi(out);
        EXPECT_EQ(p["v.nb_read_frames"], std::to_string(result.videoFrames));
        std::printf("the file: video %s frames, %s s (ffprobe); voice %.4f s (ffmpeg)\n",
                    p["v.nb_read_frames"].c_str(), p["v.duration"].c_str(), pcm.size() / 8000.0);
        EXPECT_EQ(DecodeErrors(out), "");
    }
}

// A sound device that takes the sound at its real rate, 20 ms at a time, but for its stalls
// (from, for: milliseconds since it was made), in which it takes nothing and then goes on
// from where it is, as a sound server that stood still does.
class StallingDevice {
public:
    struct Stall {
        int fromMs;
        int forMs;
    };
    explicit StallingDevice(std::vector<Stall> stalls) : m_stalls(std::move(stalls)) {
        m_thread = std::thread([this] { Run(); });
    }
    ~StallingDevice() {
        m_stop = true;
        m_thread.join();
    }
    StallingDevice(const StallingDevice&) = delete;
    StallingDevice& operator=(const StallingDevice&) = delete;

    const std::shared_ptr<plat::ManualSoundSink> sink = std::make_shared<plat::ManualSoundSink>();

private:
    bool Stalled(int64_t atMs) const {
        for (const Stall& s : m_stalls)
            if (atMs >= s.fromMs && atMs < int64_t(s.fromMs) + s.forMs)
                return true;
        return false;
    }
    void Run() {
        using namespace std::chrono;
        const auto start = steady_clock::now();
        int64_t steps = 0; // 20 ms steps gone by
        while (!m_stop) {
            std::this_thread::sleep_until(start + milliseconds(20 * (steps + 1)));
            const int64_t now = duration_cast<milliseconds>(steady_clock::now() - start).count();
            DWORD due = 0;
            for (; 20 * (steps + 1) <= now; ++steps)
                if (!Stalled(20 * steps))
                    due += 320;
            if (due > 0)
                sink->Pull(std::min<DWORD>(due, 1280)); // a late wake-up catches up a ring
        }
    }

    std::vector<Stall> m_stalls;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The file holds every sample of the chosen channel's voice whatever the sound device does: one
// that stalls makes the decoder play on by the clock without sound, and the voice it passes over
// still goes into the file.
TEST_F(AviConversionReal, TheFileHoldsTheWholeVoiceWhateverTheSoundDeviceDoes) {
    struct Case {
        const char* device;
        std::vector<StallingDevice::Stall> stalls;
    };
    const Case cases[] = {
        {"takes nothing at all", {{0, 600000}}},
        {"stalls twice for half a second", {{600, 500}, {1700, 500}}},
        {"stalls for a second at the start", {{0, 1000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        const auto out = m_out / "whole-voice.avi";
        StallingDevice device(c.stalls);
        CAviConversion conversion;
        conversion.SetSoundSink(device.sink);
        Listener listener;
        ASSERT_TRUE(conversion.Start(Wide(m_recording), Wide(out), 2, listener.hwnd, kProgress,
                                     kEnd, nullptr));
        ASSERT_TRUE(listener.WaitEnd());
        const AviConversionResult result = conversion.Stop();
        EXPECT_EQ(result.outcome, AviConversionOutcome::Finished);
        EXPECT_EQ(result.videoFrames, kSeconds * 10);
        EXPECT_EQ(result.audioSamples, kSeconds * 8000);

        Fields p = ProbeAvi(out);
        EXPECT_EQ(p["a.codec_name"], "pcm_s16le");
        EXPECT_EQ(p["a.sample_rate"], "8000");
        EXPECT_EQ(p["v.nb_read_frames"], std::to_string(kSeconds * 10));
        EXPECT_EQ(DecodeErrors(out), "");
        const auto pcm = DecodeAudio(out, m_out / "whole-voice.raw");
        std::printf("a device that %s: %zu voice bytes of %d\n", c.device, pcm.size() * 2,
                    kSeconds * 16000);
        EXPECT_EQ(pcm.size(), size_t(kSeconds) * 8000);
        // Channel 2's tone from end to end, no stretch of silence or of another channel.
        for (size_t at = 0; at + 2000 <= pcm.size(); at += 2000)
            EXPECT_NEAR(DominantFrequency(pcm, at, 2000), ToneOf(2), 20) << "at sample " << at;
    }
}

// The moment each video frame of `avi` shows, in seconds, for a recording whose brightness is its
// time (TimeBrightnessUnits): channel 1's quarter of the frames (top left) decoded to grey by
// ffmpeg, each one's mean level.
std::vector<double> FrameMoments(const std::filesystem::path& avi,
                                 const std::filesystem::path& scratch) {
    constexpr int kWidth = 88, kHeight = 72;
    bool ok = false;
    RunTool("ffmpeg -nostdin -v error -y -i '" + avi.string() +
                "' -vf crop=352:288:0:0,scale=" + std::to_string(kWidth) + ":" +
                std::to_string(kHeight) + ",format=gray -f rawvideo '" + scratch.string() + "'",
            &ok);
    const auto grey = ok ? ReadFile(scratch) : std::vector<uint8_t>{};
    std::vector<double> moments;
    for (size_t at = 0; at + kWidth * kHeight <= grey.size(); at += kWidth * kHeight) {
        double sum = 0;
        for (size_t i = at; i < at + kWidth * kHeight; ++i)
            sum += grey[i];
        // Luma 20 + 25 a second in the recording, full range once decoded to grey.
        const double luma = 16 + sum / (kWidth * kHeight) * 219 / 255;
        moments.push_back((luma - 20) / 25);
    }
    return moments;
}

// Where each mark of `voice` (TimeVoice::markEveryMs) begins in the file's voice `pcm`, against
// its moment: seconds late (negative: early) for each mark whose moment lies within the file;
// NaN for a mark not found within 0.3 s of its moment.
std::vector<std::pair<double, double>> MarkLateness(const TimeVoice& voice, int seconds,
                                                    const std::vector<int16_t>& pcm, int channel) {
    std::vector<std::pair<double, double>> marks; // (moment, late)
    for (int k = 1; k < seconds * 1250 / voice.frameMs; ++k) {
        if (!voice.Marks(k) || voice.Marks(k - 1))
            continue;
        const double moment = double(voice.MomentOf(k)) / 1000;
        if (moment + 0.4 > seconds)
            break;
        // The first 10 ms in which the mark's tone is stronger than the channel's.
        double late = std::nan("");
        const long from = std::max(0L, long((moment - 0.3) * 8000));
        for (long at = from; at < long((moment + 0.3) * 8000) && size_t(at + 80) <= pcm.size();
             at += 8) {
            if (PowerAt(pcm, size_t(at), 80, TimeVoice::kMarkHz) >
                PowerAt(pcm, size_t(at), 80, ToneOf(channel))) {
                late = double(at) / 8000 - moment;
                break;
            }
        }
        marks.emplace_back(moment, late);
    }
    return marks;
}

// The longest run of digital silence in `pcm` between its first and its last sound, ms.
double LongestSilenceInsideMs(const std::vector<int16_t>& pcm) {
    const auto first = std::find_if(pcm.begin(), pcm.end(), [](int16_t v) { return v != 0; });
    const auto last = std::find_if(pcm.rbegin(), pcm.rend(), [](int16_t v) { return v != 0; });
    size_t longest = 0, run = 0;
    for (auto it = first; it != pcm.end() && it < last.base(); ++it) {
        run = *it == 0 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return double(longest) / 8;
}

// A recording whose brightness is its time, converted: each frame shows its own moment, and the
// voice's marks begin at theirs.
// A picture is 40 ms, and the decoder shows up to three at once when it hands the pacing to
// its clock (the voice stopped coming).
constexpr double kTolerance = 0.15;
constexpr double kMarkTolerance = 0.1;
// Voice without a pause has no silence inside it longer than this, whatever its stamps do (the
// player spreads a shortfall of the sound as 1 ms or so between its frames).
constexpr double kMostSilenceInsideMs = 5;
struct MomentCase {
    const char* name;
    TimeVoice voice;
    int audioChannel;
    unsigned pictures = 0xF; // the channels that have pictures
    int seconds = 8;
};

// Converts the recording of `c` (made in `dir` under `name`) into `outDir` and checks the file:
// its length, its voice and each frame's moment.
void ConvertAndCheckMoments(const MomentCase& c, const std::filesystem::path& dir,
                            const std::string& name, const std::filesystem::path& outDir) {
    SCOPED_TRACE(c.name);
    const int kLength = c.seconds;
    const auto recording = dir / (name + ".rec");
    WriteTimeRecording(recording, kLength, c.voice, c.pictures);
    const auto out = outDir / "moments.avi";
    CAviConversion conversion;
    Listener listener;
    ASSERT_TRUE(conversion.Start(Wide(recording), Wide(out), c.audioChannel, listener.hwnd,
                                 kProgress, kEnd, nullptr));
    ASSERT_TRUE(listener.WaitEnd());
    const AviConversionResult result = conversion.Stop();
    EXPECT_EQ(result.outcome, AviConversionOutcome::Finished);
    EXPECT_EQ(result.videoFrames, kLength * 10);
    EXPECT_EQ(result.audioSamples, kLength * 8000);

    Fields p = ProbeAvi(out);
    EXPECT_EQ(p["v.nb_read_frames"], std::to_string(kLength * 10));
    EXPECT_EQ(WalkAvi(out)["streams.1.strh.length"], std::to_string(kLength * 8000));
    EXPECT_EQ(DecodeErrors(out), "");
    const auto pcm = DecodeAudio(out, outDir / "moments.raw");
    EXPECT_EQ(pcm.size(), size_t(kLength) * 8000);
    // Each 200 ms of the file's voice (100 ms from a change): the channel's tone where it
    // speaks, silence where it does not (voice read at another rate is not the tone).
    const bool channelSpeaks = c.voice.header && (c.voice.channels >> (c.audioChannel - 1)) & 1;
    if (channelSpeaks && c.voice.kbps == 16) {
        // All the voice the recording has, up to its length: every 10 ms of its sound.
        int voiced = 0;
        for (size_t at = 0; at + 80 <= pcm.size(); at += 80)
            voiced += std::any_of(pcm.begin() + long(at), pcm.begin() + long(at) + 80,
                                  [](int16_t v) { return v != 0; });
        EXPECT_GE(voiced, std::min(c.voice.SoundMs(kLength), kLength * 1000) / 10 - 2);
        const double silence = LongestSilenceInsideMs(pcm);
        std::printf("  the longest silence inside the voice: %.1f ms\n", silence);
        const bool pauses = c.voice.gapMs > 0 || (c.voice.quietFromMs > 0 && c.voice.quietToMs > 0);
        if (!pauses)
            EXPECT_LE(silence, kMostSilenceInsideMs);
    }
    if (!(channelSpeaks && c.voice.Speaks(0))) { // nothing at the file's start either
        EXPECT_EQ(std::count(pcm.begin(), pcm.begin() + 800, 0), 800) << "in the first 100 ms";
    }
    for (int ms = 100; c.voice.kbps == 16 && c.voice.markEveryMs == 0 &&
                       ms + 300 <= kLength * 1000 && size_t(ms + 200) * 8 <= pcm.size();
         ms += 200) {
        const bool speaks = channelSpeaks && c.voice.Speaks(ms);
        if (speaks != (channelSpeaks && c.voice.Speaks(ms + 199)))
            continue; // across a change
        const size_t at = size_t(ms) * 8;
        if (speaks)
            EXPECT_NEAR(DominantFrequency(pcm, at, 1600), ToneOf(c.audioChannel), 20)
                << "at " << ms << " ms";
        else
            EXPECT_EQ(std::count(pcm.begin() + long(at), pcm.begin() + long(at) + 1600, 0), 1600)
                << "at " << ms << " ms";
    }

    if (channelSpeaks && c.voice.markEveryMs > 0) {
        const auto marks = MarkLateness(c.voice, kLength, pcm, c.audioChannel);
        ASSERT_FALSE(marks.empty());
        double worstMark = 0;
        for (const auto& [moment, late] : marks) {
            EXPECT_LE(std::abs(late), kMarkTolerance) << "the mark of " << moment << " s";
            worstMark = std::isnan(late) ? late : std::max(worstMark, std::abs(late));
        }
        std::printf("  marks late by %+.3f s at %.1f s, %+.3f s at %.1f s, %+.3f s at %.1f s; "
                    "the farthest %.3f s\n",
                    marks.front().second, marks.front().first, marks[marks.size() / 2].second,
                    marks[marks.size() / 2].first, marks.back().second, marks.back().first,
                    worstMark);
        // How late the marks of each third of the recording begin, the earliest to the latest.
        for (int third = 0; third < 3; ++third) {
            double least = INFINITY, most = -INFINITY;
            for (const auto& [moment, late] : marks)
                if (int(moment * 3 / kLength) == third) {
                    least = std::min(least, late);
                    most = std::max(most, late);
                }
            static const char* const kThirds[] = {"first", "middle", "last"};
            std::printf("  %s third: marks late by %+.3f..%+.3f s\n", kThirds[third], least, most);
        }
    }

    const auto moments = FrameMoments(out, outDir / "moments.grey");
    ASSERT_GE(moments.size(), size_t(kLength) * 10);
    const size_t last = std::min<size_t>(size_t(kLength) * 10 - 1, 85);
    std::printf("%s: frames 0/10/20/40/60/%zu show %.2f/%.2f/%.2f/%.2f/%.2f/%.2f s\n", c.name, last,
                moments[0], moments[10], moments[20], moments[40], moments[60], moments[last]);
    // Frame 0 holds the first pictures (each picture is 40 ms of the recording; the darkest
    // pictures read a little dark once coded).
    EXPECT_GE(moments[0], -kTolerance);
    EXPECT_LE(moments[0], 0.05);
    double worst = 0;
    size_t worstFrame = 0;
    // The brightness tells the time up to 8.5 s (luma 20 + 25 a second reaches the top of
    // the range, 235, at 8.6 s); the marks of the voice tell it beyond.
    for (size_t n = 0; n < std::min<size_t>(moments.size(), 86); ++n) {
        EXPECT_NEAR(moments[n], double(n) / 10, kTolerance) << "frame " << n;
        if (std::abs(moments[n] - double(n) / 10) > worst) {
            worst = std::abs(moments[n] - double(n) / 10);
            worstFrame = n;
        }
    }
    std::printf("  the farthest from its moment: %.2f s (frame %zu)\n", worst, worstFrame);
}

// Each frame shows its own moment of the recording whatever the chosen channel's voice does: with
// voice throughout, none at all, voice that ends before the pictures, a header that claims voice
// the file does not carry, and a recording without voice. The file's voice and pictures are as
// long as the recording: silence where the decoder gave no voice. The first frame shows the
// recording's first pictures.
TEST_F(AviConversionReal, EveryFrameShowsItsOwnMomentWhateverTheVoiceDoes) {
    const MomentCase cases[] = {
        {"voice throughout", {true, 0xF}, 1},
        {"voice in channel 1 only, channel 2 chosen", {true, 0x1}, 2},
        {"voice in every channel for the first 2 s only", {true, 0xF, 2000}, 1},
        {"voice with a gap from 2 s to 4 s", {true, 0xF, 2000, 4000}, 1},
        {"the header says voice, none in the file", {true, 0}, 1},
        {"a recording without voice", {false, 0}, 1},
        {"channel 3 a camera that sent no pictures", {true, 0xF}, 1, 0xB},
        {"channel 2 chosen, a camera that sent neither pictures nor voice", {true, 0x1}, 2, 0xD},
        {"voice that starts a second after the pictures", {true, 0xF, 0, 1000}, 1},
        {"ten voice frames sharing a timestamp", {.batch = 10}, 1},
        {"fifty voice frames sharing a timestamp", {.batch = 50}, 1},
        {"voice stamped 5% short of its sound", {.stampScale = 0.95}, 1},
        {"voice stamped 5% long of its sound", {.stampScale = 1.05}, 1},
        {"voice stamps jittered by 10 ms", {.jitterMs = 10}, 1},
        {"200 ms voice frames", {.frameMs = 200}, 1},
        {"40 kbit/s voice, read as 16", {.kbps = 40}, 1},
    };
    static TempDir dir("avi-moments");
    int index = 0;
    for (const MomentCase& c : cases)
        ConvertAndCheckMoments(c, dir.path, "moments" + std::to_string(index++), m_out.path);
}

// Each frame shows its own moment, and each mark of the voice begins within 0.1 s of its own,
// whatever the recorder's stamps do against its sound: sound 5% to 10% longer than its stamps over
// 20 s (squeezed back to them, whole), sound 5% to 10% shorter than its stamps over 20 s (stretched
// to them, without holes), voice stamped in batches of 1 s, gaps in the voice every second.
TEST_F(AviConversionReal, EveryFrameAndEveryMarkKeepTheirMomentsWhateverTheStampsDo) {
    const MomentCase cases[] = {
        {"20 ms voice frames stamped 19 ms apart, 20 s",
         {.frameMs = 20, .stampScale = 0.95, .markEveryMs = 1000},
         1,
         0xF,
         20},
        {"20 ms voice frames stamped 21 ms apart, 20 s",
         {.frameMs = 20, .stampScale = 1.05, .markEveryMs = 1000},
         1,
         0xF,
         20},
        {"20 ms voice frames stamped 18.4 ms apart (sound 8.7% longer), 20 s",
         {.frameMs = 20, .stampScale = 0.92, .markEveryMs = 1000},
         1,
         0xF,
         20},
        {"20 ms voice frames stamped 21.6 ms apart (sound 7.4% shorter), 20 s",
         {.frameMs = 20, .stampScale = 1.08, .markEveryMs = 1000},
         1,
         0xF,
         20},
        {"20 ms voice frames stamped 18.2 ms apart (sound 10% longer), 20 s",
         {.frameMs = 20, .stampScale = 1 / 1.1, .markEveryMs = 1000},
         1,
         0xF,
         20},
        {"20 ms voice frames stamped 22.2 ms apart (sound 10% shorter), 20 s",
         {.frameMs = 20, .stampScale = 1 / 0.9, .markEveryMs = 1000},
         1,
         0xF,
         20},
        {"voice in batches of 1 s", {.batch = 25, .markEveryMs = 1000}, 1},
        {"a 50 ms gap in the voice every second",
         {.frameMs = 50, .gapMs = 50, .markEveryMs = 1000},
         1},
        {"a 100 ms gap in the voice every second",
         {.frameMs = 50, .gapMs = 100, .markEveryMs = 1000},
         1},
        {"a 150 ms gap in the voice every second",
         {.frameMs = 50, .gapMs = 150, .markEveryMs = 1000},
         1},
    };
    static TempDir dir("avi-marks");
    int index = 0;
    for (const MomentCase& c : cases)
        ConvertAndCheckMoments(c, dir.path, "marks" + std::to_string(index++), m_out.path);
}

// The export run in a process of its own, held up (SIGSTOP) for a while at a moment after it
// started and let go again (SIGCONT), as a busy machine does: the file is the recording as it is,
// its frames and samples exactly the recording's and each frame at its own moment.
TEST(AviConversionHeld, AProcessHeldUpWritesTheRecordingAsItIs) {
    if (!HaveTool("ffmpeg") || !HaveTool("ffprobe"))
        GTEST_SKIP() << "ffmpeg or ffprobe missing";
    constexpr int kLength = 8; // seconds
    struct Case {
        const char* name;
        int atMs;   // after the conversion started
        int holdMs; // held up this long
        int audioChannel;
        bool voice = true;
        int times = 1;   // held up this many times,
        int everyMs = 0; // this far apart
    };
    const Case cases[] = {
        {"held 0.8 s at 1.5 s", 1500, 800, 1},
        {"held 0.4 s at 0.1 s", 100, 400, 1},
        {"held 0.8 s four times, 1.5 s apart", 1000, 800, 1, true, 4, 1500},
        {"held 1.3 s at once", 50, 1300, 1},
        {"held 1.3 s at 0.3 s", 300, 1300, 1},
        {"held 1.3 s at 0.7 s", 700, 1300, 1},
        {"held 1.5 s at 1 s", 1000, 1500, 1},
        {"held 3 s at 2.5 s", 2500, 3000, 1},
        {"channel 2 chosen, without voice, held 1.3 s at 0.3 s", 300, 1300, 2},
        {"a recording without voice, held 2 s at 1 s", 1000, 2000, 1, false},
    };
    TempDir dir("avi-held");
    const auto withVoice = dir / "voice1.rec", without = dir / "novoice.rec";
    WriteTimeRecording(withVoice, kLength, {true, 0x1});
    WriteTimeRecording(without, kLength, {false, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = dir / "held.avi";
        const std::string recording = (c.voice ? withVoice : without).string();
        const std::string channel = std::to_string(c.audioChannel);
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            dup2(pipeFds[1], STDOUT_FILENO);
            close(pipeFds[0]);
            close(pipeFds[1]);
            execl(QEL_AVI_EXPORT_RUN, QEL_AVI_EXPORT_RUN, recording.c_str(), out.c_str(),
                  channel.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipeFds[1]);
        FILE* said = fdopen(pipeFds[0], "r");
        char line[128] = {};
        const bool started = std::fgets(line, sizeof line, said) != nullptr &&
                             std::string(line).rfind("started", 0) == 0;
        if (started) {
            const auto from = std::chrono::steady_clock::now();
            for (int hold = 0; hold < c.times; ++hold) {
                std::this_thread::sleep_until(from +
                                              std::chrono::milliseconds(c.atMs + hold * c.everyMs));
                kill(child, SIGSTOP);
                std::this_thread::sleep_for(std::chrono::milliseconds(c.holdMs));
                kill(child, SIGCONT);
            }
        }
        int frames = -1, samples = -1, outcome = -1;
        if (started && std::fgets(line, sizeof line, said))
            std::sscanf(line, "frames %d samples %d outcome %d", &frames, &samples, &outcome);
        std::fclose(said);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(started);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(outcome, int(AviConversionOutcome::Finished));
        EXPECT_EQ(frames, kLength * 10);
        EXPECT_EQ(samples, kLength * 8000);
        EXPECT_EQ(ProbeAvi(out)["v.nb_read_frames"], std::to_string(kLength * 10));
        EXPECT_EQ(WalkAvi(out)["streams.1.strh.length"], std::to_string(kLength * 8000));
        // The chosen channel's tone where it speaks (all of channel 1's voice), silence else.
        const auto pcm = DecodeAudio(out, dir / "held.raw");
        ASSERT_EQ(pcm.size(), size_t(kLength) * 8000);
        const bool speaks = c.voice && c.audioChannel == 1;
        for (int ms = 100; ms + 300 <= kLength * 1000; ms += 400) {
            const size_t at = size_t(ms) * 8;
            if (speaks)
                EXPECT_NEAR(DominantFrequency(pcm, at, 1600), ToneOf(1), 20) << "at " << ms;
            else
                EXPECT_EQ(std::count(pcm.begin() + long(at), pcm.begin() + long(at) + 1600, 0),
                          1600)
                    << "at " << ms << " ms";
        }
        const auto moments = FrameMoments(out, dir / "held.grey");
        ASSERT_EQ(moments.size(), size_t(kLength) * 10);
        EXPECT_GE(moments[0], -0.15);
        EXPECT_LE(moments[0], 0.05) << "frame 0";
        double worst = 0;
        size_t worstFrame = 0;
        for (size_t n = 0; n < moments.size(); ++n) {
            EXPECT_NEAR(moments[n], double(n) / 10, 0.15) << "frame " << n;
            if (std::abs(moments[n] - double(n) / 10) > worst) {
                worst = std::abs(moments[n] - double(n) / 10);
                worstFrame = n;
            }
        }
        std::printf("%s: the farthest frame from its moment %.2f s (frame %zu)\n", c.name, worst,
                    worstFrame);
    }
}

TEST_F(AviConversionReal, ARecordingThatCannotBeOpenedIsReported) {
    CAviConversion conversion;
    Listener listener;
    ASSERT_TRUE(conversion.Start(Wide(m_out / "missing.rec"), Wide(m_out / "x.avi"), 1,
                                 listener.hwnd, kProgress, kEnd, nullptr));
    ASSERT_TRUE(listener.WaitEnd());
    EXPECT_EQ(conversion.Stop().outcome, AviConversionOutcome::OpenFailed);
    EXPECT_TRUE(std::filesystem::is_empty(m_out.path)); // no empty file left behind
}

TEST_F(AviConversionReal, AnOutputThatCannotBeCreatedIsRefusedAtStart) {
    CAviConversion conversion;
    int error = -1;
    EXPECT_FALSE(conversion.Start(Wide(m_recording), Wide(m_out / "no/such/dir/x.avi"), 1, nullptr,
                                  kProgress, kEnd, &error));
    EXPECT_EQ(error, AVIWRITER_CREATE_FAILED);
    EXPECT_FALSE(conversion.IsRunning());
}

TEST_F(AviConversionReal, AFullDiskEndsTheConversionAsAFailure) {
    const auto out = m_out / "full.avi";
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    CAviConversion conversion;
    Listener listener;
    ASSERT_TRUE(
        conversion.Start(Wide(m_recording), Wide(out), 1, listener.hwnd, kProgress, kEnd, nullptr));
    rlimit limit{20 * 1024, old.rlim_max}; // after the file was created
    setrlimit(RLIMIT_FSIZE, &limit);
    const bool ended = listener.WaitEnd();
    const AviConversionResult result = conversion.Stop();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_TRUE(ended);
    EXPECT_EQ(result.outcome, AviConversionOutcome::WriteFailed);
    EXPECT_GT(result.failedWrites, 0);
    EXPECT_LT(result.videoFrames, kSeconds * 10);
    EXPECT_TRUE(std::filesystem::is_empty(m_out.path)); // the unfinished file is deleted
}

} // namespace
