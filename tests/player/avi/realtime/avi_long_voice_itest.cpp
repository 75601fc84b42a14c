// The conversion of recordings whose voice frames are longer than the decoder's sound ring (80 ms):
// the decoder plays them at their own pace on the export's null sink, so the export takes the
// recording's time, and the file holds the chosen channel's voice whole, every block once and in
// order, with the recording's pictures. Voice frames that decode to more sound than the time
// between them (40 ms frames at 40 kbit/s, read at 16: 100 ms each) are played as far as they keep
// to the recording's time: the file holds the recording's time of voice, not 2.5 times as much.
#include "player/avi/AviConversion.h"

#include "player/avi/export_fixtures.h"

#include <platform/fs_path.h>
#include <platform/user.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace qeltest;
using namespace avitest;

namespace {

constexpr UINT kProgress = 0x8412;
constexpr UINT kEnd = 0x8413;
constexpr int kSeconds = 3;

// A message-only window that waits (generously) for the conversion's end message.
class EndListener {
public:
    EndListener() {
        static const ATOM atom = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = DefWindowProcW;
            wc.lpszClassName = L"AviLongVoiceTestWindow";
            return RegisterClassW(&wc);
        }();
        (void)atom;
        hwnd = CreateWindowExW(0, L"AviLongVoiceTestWindow", L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                               nullptr, nullptr, nullptr);
    }
    ~EndListener() { DestroyWindow(hwnd); }
    bool WaitEnd() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < until) {
            MSG msg;
            while (PeekMessageW(&msg, hwnd, 0, 0, PM_REMOVE))
                if (msg.message == kEnd)
                    return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    HWND hwnd = nullptr;
};

// Four channels of solid colours, each with its own tone in voice frames of `voiceMs` at `kbps`.
void WriteLongVoiceRecording(const std::filesystem::path& path, int voiceMs, int kbps) {
    recwriter::FileOptions o;
    o.version = recwriter::kVersion200;
    o.framesPerSecond = 25;
    o.width = 352;
    o.height = 288;
    o.hasAudio = true;
    o.channelEnabled = {1, 1, 1, 1};
    o.index = recwriter::IndexPlace::Trailer;
    recwriter::RecordingWriter writer(o);
    const int frames = kSeconds * 25;
    const int voiceFrames = kSeconds * 1000 / voiceMs;
    std::array<std::vector<recwriter::AccessUnit>, 4> video;
    std::array<std::vector<std::vector<uint8_t>>, 4> tones;
    for (int c = 1; c <= 4; ++c) {
        video[size_t(c - 1)] = SolidColourUnits(path.string() + ".ch" + std::to_string(c) + ".h264",
                                                kChannelColours[size_t(c - 1)], frames);
        tones[size_t(c - 1)] =
            recwriter::EncodeVoiceFrames(voiceFrames, voiceMs * 8, ToneOf(c), kbps);
    }
    const uint64_t start = 1700000000000ull;
    for (int t = 0; t < kSeconds * 1000; t += 20) {
        if (t % 40 == 0)
            for (int c = 1; c <= 4; ++c) {
                const auto& au = video[size_t(c - 1)].at(size_t(t / 40));
                writer.Add(
                    {recwriter::kKindVideo, uint8_t(c), au.key, start + uint64_t(t), au.data});
            }
        if (t % voiceMs == 0)
            for (int c = 1; c <= 4; ++c)
                writer.Add({recwriter::kKindAudio, uint8_t(c), false, start + uint64_t(t),
                            tones[size_t(c - 1)].at(size_t(t / voiceMs))});
    }
    if (!writer.Write(path.string()))
        throw std::runtime_error("cannot write " + path.string());
}

TEST(AviConversionLongVoice, TheFileHoldsTheWholeVoiceAtTheRecordingsPace) {
    if (!HaveTool("ffmpeg") || !HaveTool("ffprobe"))
        GTEST_SKIP() << "ffmpeg or ffprobe missing";
    TempDir dir("avi-long-voice");
    struct Voice {
        int ms;
        int kbps; // above 16 a frame decodes to more sound than its time
    };
    for (const Voice voice : {Voice{100, 16}, Voice{200, 16}, Voice{40, 40}}) {
        const int voiceMs = voice.ms;
        const std::string name =
            "voice" + std::to_string(voiceMs) + "_" + std::to_string(voice.kbps) + "kbps";
        SCOPED_TRACE(name);
        const bool whole = voice.kbps == 16;
        const auto recording = dir / (name + ".rec");
        WriteLongVoiceRecording(recording, voiceMs, voice.kbps);
        const auto out = dir / (name + ".avi");
        ASSERT_TRUE(QEL_InitDecoder(nullptr));
        CAviConversion conversion;
        EndListener listener;
        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(conversion.Start(plat::WideFromPath(recording), plat::WideFromPath(out), 2,
                                     listener.hwnd, kProgress, kEnd, nullptr));
        ASSERT_TRUE(listener.WaitEnd());
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const AviConversionResult result = conversion.Stop();
        QEL_CloseFile();
        QEL_ReleaseDecoder();
        EXPECT_EQ(result.outcome, AviConversionOutcome::Finished);
        // The recording's time of voice: all of it, or as much as keeps to that time (up to a
        // frame more, and the bound it may run behind); the frames are timed by that voice.
        if (whole) {
            EXPECT_EQ(result.videoFrames, kSeconds * 10);
            EXPECT_EQ(result.audioSamples, kSeconds * 8000);
        } else {
            EXPECT_GE(result.audioSamples, kSeconds * 8000 - 800);
            EXPECT_LE(result.audioSamples, kSeconds * 8000 + 8 * 100 + 800);
            EXPECT_NEAR(result.videoFrames, result.audioSamples / 800, 1);
        }
        // The decoder paced the recording by its sound: it did not run through it at once.
        EXPECT_GE(took, kSeconds - 0.5) << "the recording played in " << took << " s";
        const auto pcm = DecodeAudio(out, dir / "voice.raw");
        std::printf("%s: converted in %.2f s, %zu voice bytes of %d\n", name.c_str(), took,
                    pcm.size() * 2, kSeconds * 16000);
        ASSERT_EQ(pcm.size(), size_t(result.audioSamples));
        if (!whole)
            continue; // codewords of another rate: not the tone
        // Channel 2's tone from end to end.
        for (size_t at = 0; at + 2000 <= pcm.size(); at += 2000)
            EXPECT_NEAR(DominantFrequency(pcm, at, 2000), ToneOf(2), 20) << "at sample " << at;
    }
}

} // namespace
