// A recording's voice played by the decoder library (a sync group, through its exported
// functions, on the real clock) into a private sound server, its null sink recorded.
#include "decoder/qeldecoder/QelDecoder.h"

#include "platform/media/connected_sink.h"
#include "platform/media/sound_server.h"

#include <RecordingWriter.h>

#include <platform/media/pulse_sound_sink.h>
#include <platform/media/video_target.h>
#include <platform/sync.h>
#include <platform/user.h>

#include <gtest/gtest.h>

using namespace qeltest;

namespace {

constexpr UINT kFileEndMessage = 0x8401;
constexpr int kRate = 8000;
constexpr size_t kNotification = 160; // samples: 20 ms
constexpr int kLoud = 300;
const VideoMargins kMargins{2, 15, 2, 2};

HWND Pane() {
    return reinterpret_cast<HWND>(0x52010);
}

// One channel file: 176x144 video at 25 fps and a 440 Hz voice, 40 ms a frame.
std::string MakeRecording(const std::filesystem::path& path, int seconds) {
    using namespace recwriter;
    FileOptions options;
    options.version = kVersion300;
    options.framesPerSecond = 25;
    options.width = 176;
    options.height = 144;
    options.hasAudio = true;
    options.index = IndexPlace::Trailer;
    RecordingWriter writer(options);
    const int frames = seconds * 25;
    const auto video = EncodeH264({176, 144, 25, 25, frames, 0});
    const auto voice = EncodeVoiceFrames(frames);
    const uint64_t start = 1700000000000ull;
    for (int i = 0; i < frames; ++i) {
        writer.Add(
            {kKindVideo, 1, video[size_t(i)].key, start + uint64_t(i) * 40, video[size_t(i)].data});
        writer.Add({kKindAudio, 1, false, start + uint64_t(i) * 40, voice[size_t(i)]});
    }
    Layout layout;
    if (!writer.Write(path.string(), &layout))
        return {};
    return path.string();
}

// The samples of the quiet stretches inside a tone (those longer than the tone's own quiet
// around a zero crossing).
size_t QuietInside(const std::vector<int16_t>& pcm, const Span& tone) {
    constexpr size_t kLongerThanACrossing = kRate / 200; // 5 ms
    size_t quiet = 0, run = 0;
    for (size_t i = tone.first; i < tone.end; ++i) {
        if (std::abs(int(pcm[i])) <= kLoud) {
            ++run;
            continue;
        }
        if (run >= kLongerThanACrossing)
            quiet += run;
        run = 0;
    }
    return quiet;
}

// A window on the test thread that counts the file-end messages posted to it.
class EndWindow {
public:
    EndWindow() {
        static const ATOM atom = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = DefWindowProcW;
            wc.lpszClassName = L"RecordingSoundEnd";
            return RegisterClassW(&wc);
        }();
        (void)atom;
        m_hwnd = CreateWindowExW(0, L"RecordingSoundEnd", L"", 0, 0, 0, 0, 0, nullptr, nullptr,
                                 nullptr, nullptr);
    }
    ~EndWindow() { DestroyWindow(m_hwnd); }
    HWND hwnd() const { return m_hwnd; }
    int Take() {
        int n = 0;
        MSG msg;
        while (PeekMessageW(&msg, m_hwnd, kFileEndMessage, kFileEndMessage, PM_REMOVE))
            ++n;
        return n;
    }
    // Waits for the first message; then a while longer for a second one that must not come.
    int WaitEnd(int seconds) {
        int n = 0;
        for (int i = 0; i < seconds * 1000 && n == 0; ++i) {
            n += Take();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return n + Take();
    }

private:
    HWND m_hwnd = nullptr;
};

class RecordingSound : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Start()) << "the sound server did not start";
        sink = ConnectedSink(server);
        ASSERT_TRUE(sink) << "the sink did not connect";
        plat::SetDefaultSoundSink(sink);
        ASSERT_TRUE(QELNET_Decoder_Init());
    }
    void TearDown() override {
        QELNET_Decoder_Cleanup();
        plat::SetDefaultSoundSink(nullptr);
        plat::RemoveVideoTarget(Pane());
    }
    int32_t Open(const std::string& path, EndWindow& end) {
        const int32_t group = QELNET_SyncGroup_Create();
        const std::wstring wide(path.begin(), path.end());
        EXPECT_EQ(QELNET_SyncGroup_AddFile(group, wide.c_str(), Pane(), &kMargins, nullptr), 1);
        QELNET_SyncGroup_SetFileEndMsg(group, end.hwnd(), kFileEndMessage);
        return group;
    }

    SoundServer server{"recording-sound"};
    std::shared_ptr<plat::PulseSoundSink> sink;
};

TEST_F(RecordingSound, TheVoiceIsHeardAtItsToneForTheRecordingsDuration) {
    const std::string path = MakeRecording(server.Folder() / "tone.rec", 3);
    ASSERT_FALSE(path.empty());
    MonitorRecorder rec(server, "tone.raw");
    ASSERT_TRUE(rec.WaitStarted());
    EndWindow end;
    const int32_t group = Open(path, end);
    QELNET_SyncGroup_Play(group);
    EXPECT_EQ(end.WaitEnd(20), 1);
    QELNET_SyncGroup_Stop(group);
    QELNET_SyncGroup_Destroy(group);
    const auto pcm = rec.Finish();
    const Span tone = LoudSpan(pcm, kLoud);
    // On a busy machine the voice may stop for a moment inside the tone: it waits for pictures
    // that decode late, and a writer woken late goes on after the silence the sink played
    // meanwhile. Nothing of the voice is lost then, and such stops are short: a second in all
    // is far more than a loaded machine was seen to take.
    const size_t quiet = QuietInside(pcm, tone);
    // Every voice frame is heard, the last one too: the sound already read plays out when the
    // data ends.
    EXPECT_NEAR(double(tone.Length() - quiet), 3.0 * kRate, double(kNotification))
        << "within 20 ms";
    EXPECT_LT(quiet, size_t(kRate)) << "silent within the tone for " << quiet << " samples";
    EXPECT_NEAR(ToneHz(pcm, tone.first, tone.end), 440.0, 2.0);
}

TEST_F(RecordingSound, AServerKilledDuringPlayLeavesPlaybackGoingToItsOneEnd) {
    const std::string path = MakeRecording(server.Folder() / "kill.rec", 3);
    ASSERT_FALSE(path.empty());
    EndWindow end;
    const int32_t group = Open(path, end);
    QELNET_SyncGroup_Play(group);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(end.Take(), 0);
    server.Kill();
    const uint64_t shown = plat::VideoTargetFor(Pane())->PresentCount();
    EXPECT_EQ(end.WaitEnd(20), 1);
    // The pictures went on after the server was gone: about two seconds of them.
    EXPECT_GT(plat::VideoTargetFor(Pane())->PresentCount(), shown + 25);
    QELNET_SyncGroup_Stop(group);
    QELNET_SyncGroup_Destroy(group);
}

} // namespace
