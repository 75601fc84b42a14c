// Both decoder libraries, through their exports, play a recording whose voice and pictures carry
// marks of the same moments into a private sound server, which stops (SIGSTOP) for 300 ms and
// later for a second during play, as a desktop's server stalls in a swap storm; after the second
// stall the machine is busy: pane 1 takes longer to present a picture than the pictures last. A
// short silence or a short pause is fine, but the voice and the pictures must be together again
// soon after: every mark heard from half a second after a stall on comes within 400 ms of its
// picture (a sync group whose audio thread read on while a channel decoded behind heard the voice
// 0.6 s and more before its pictures, the distance growing to two seconds).
//
// The marks: see SoundMarks.h.
#include "decoder/qeldecoder/QelDecoder.h"
#include "decoder/toskdecoder/TOSKDecoder.h"

#include "decoder/sound/SoundMarks.h"
#include "platform/media/connected_sink.h"
#include "platform/media/sound_server.h"

#include <RecordingWriter.h>
#include <platform/media/pulse_sound_sink.h>
#include <platform/media/video_target.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <limits>
#include <mutex>
#include <thread>

using namespace qeltest;

namespace {

using namespace soundmarks;

constexpr int kSeconds = 10;
const VideoMargins kMargins{0, 0, 0, 0};

HWND Pane(int n) {
    return reinterpret_cast<HWND>(uintptr_t(0x53010 + 0x10 * n));
}

// Four channels of a recording, as the player plays them: one file of four channels
// (TOSKDecoder), or four files of one channel each (QelDecoder); every channel's voice carries
// the marks. Returns the files.
std::vector<std::string> WriteRecording(const std::filesystem::path& folder, bool perChannel) {
    recwriter::RecordingSpec spec;
    spec.file.version = recwriter::kVersion300;
    spec.file.width = kWidth;
    spec.file.height = 288;
    spec.seconds = kSeconds;
    spec.channels = perChannel ? 1 : 4;
    spec.audio = true;
    spec.voiceMarkEvery = kMarkEvery;
    spec.voiceMarkHz = kMarkHz;
    std::vector<std::string> paths;
    for (int c = 1; c <= (perChannel ? 4 : 1); ++c) {
        paths.push_back(
            (folder / ("QEL_20240102_101000_C" + std::to_string(c) + "_01.h264")).string());
        recwriter::WriteRecording(paths.back(), spec);
    }
    return paths;
}

struct Library {
    const char* name;
    bool sync; // QelDecoder's sync group, else TOSKDecoder
};

void PrintTo(const Library& l, std::ostream* os) {
    *os << l.name;
}

const Library kLibraries[] = {{"QelDecoder", true}, {"TOSKDecoder", false}};

// The library plays the recording while it lives.
class Playback {
public:
    Playback(const Library& library, const std::vector<std::string>& paths) : m_sync(library.sync) {
        std::vector<std::wstring> wide;
        for (const auto& p : paths)
            wide.emplace_back(p.begin(), p.end());
        if (m_sync) {
            m_ok = QELNET_Decoder_Init() && (m_group = QELNET_SyncGroup_Create()) != 0;
            for (size_t n = 0; m_ok && n < wide.size(); ++n)
                m_ok = QELNET_SyncGroup_AddFile(m_group, wide[n].c_str(), Pane(int(n)), &kMargins,
                                                nullptr) == int32_t(n + 1);
            if (m_ok) {
                QELNET_SyncGroup_Play(m_group);
                QELNET_SyncGroup_SetActive(m_group, 1); // as the player does: pane 1's voice
            }
        } else {
            m_ok = QEL_InitDecoder(nullptr) &&
                   QEL_OpenFile(wide[0].c_str(), &kMargins, Pane(0), Pane(1), Pane(2), Pane(3)) &&
                   QEL_Play();
        }
    }
    ~Playback() {
        if (m_sync) {
            QELNET_SyncGroup_Stop(m_group);
            QELNET_SyncGroup_Destroy(m_group);
            QELNET_Decoder_Cleanup();
        } else {
            QEL_Stop();
            QEL_CloseFile();
            QEL_ReleaseDecoder();
        }
        for (int n = 0; n < 4; ++n)
            plat::RemoveVideoTarget(Pane(n));
    }
    bool Ok() const { return m_ok; }
    int32_t Position() const {
        return m_sync ? QELNET_SyncGroup_GetPos(m_group) : QEL_GetPlayPos();
    }

private:
    bool m_sync;
    bool m_ok = false;
    int32_t m_group = 0;
};

class SoundStall : public ::testing::TestWithParam<Library> {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Start()) << "the sound server did not start";
        sink = ConnectedSink(server);
        ASSERT_TRUE(sink) << "the sink did not connect";
        plat::SetDefaultSoundSink(sink);
    }
    void TearDown() override { plat::SetDefaultSoundSink(nullptr); }

    SoundServer server{"sound-stall"};
    std::shared_ptr<plat::PulseSoundSink> sink;
};

TEST_P(SoundStall, VoiceAndPicturesAreTogetherAgainHalfASecondAfterTheServerGoesOn) {
    const auto paths = WriteRecording(server.Folder(), GetParam().sync);
    Moments moments;
    MonitorRecorder monitor(server, "monitor.raw");
    ASSERT_TRUE(monitor.WaitStarted());
    RecordingStart recordingStart(monitor.Path(), moments);
    struct Stall {
        int atMs;  // after the voice began
        int forMs; // how long the server stands still
    };
    const Stall stalls[] = {{1300, 300}, {3800, 1000}};
    std::vector<std::pair<double, double>> after; // [from, to) where marks must be together
    std::vector<double> shown;
    {
        ShownMarks marks(Pane(0), moments);
        Playback playback(GetParam(), paths);
        ASSERT_TRUE(playback.Ok());
        ASSERT_TRUE(
            PollUntil([&] { return LoudSpan(ReadPcm(monitor.Path()), 300).Length() > 0; }, 20000))
            << "no voice";
        const double began = moments.Now();
        for (const Stall& s : stalls) {
            std::this_thread::sleep_until(
                Clock::now() + std::chrono::milliseconds(int(began + s.atMs - moments.Now())));
            server.Pause();
            std::this_thread::sleep_for(std::chrono::milliseconds(s.forMs));
            server.Continue();
            const double on = moments.Now();
            if (!after.empty())
                after.back().second = on - s.forMs;
            after.push_back({on + 500, std::numeric_limits<double>::infinity()});
        }
        // Then the machine gets busy: pane 1 takes 50 ms a picture of 40 ms. The voice waits for
        // it rather than running ahead of its pictures.
        marks.SlowDown(50);
        ASSERT_TRUE(PollUntil([&] { return playback.Position() >= kSeconds - 1; }, 20000));
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        shown = marks.Take();
    }
    const double firstSampleMs = recordingStart.Stop();
    const auto heard = HeardMarks(monitor.Finish(), firstSampleMs);
    ASSERT_GE(shown.size(), 4u);
    ASSERT_GE(heard.size(), 3u);
    int checked = 0;
    for (const double s : shown) {
        const double offset = MarkOffset(heard, s);
        const bool afterStall = std::any_of(after.begin(), after.end(), [&](const auto& span) {
            return s >= span.first && s < span.second;
        });
        std::cout << "[ figures  ] mark shown at " << s << " ms, heard " << offset << " ms after it"
                  << (afterStall ? " (checked)" : "") << "\n";
        if (!afterStall)
            continue;
        ++checked;
        EXPECT_LT(std::abs(offset), 400.0) << "the mark shown at " << s << " ms";
    }
    EXPECT_GE(checked, 3);
}

INSTANTIATE_TEST_SUITE_P(Libraries, SoundStall, ::testing::ValuesIn(kLibraries),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
