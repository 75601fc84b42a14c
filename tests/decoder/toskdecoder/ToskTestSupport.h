// Helpers for the TOSKDecoder tests: four-channel fixture recordings, reference pictures decoded by
// ffmpeg, message-only windows, and a manual clock that drives the player's threads.
#pragma once

#include "decoder/toskdecoder/TOSKDecoder.h"

#include "decoder/common/MediaFormat.h"
#include "decoder/common/YuvToRgb.h"

#include "platform/media/media_tools.h"
#include "support/MessageWindow.h"

#include <RecordingWriter.h>
#include <platform/clock.h>
#include <platform/fs_path.h>
#include <platform/media/sound.h>
#include <platform/media/video_target.h>
#include <platform/media/voice.h>
#include <platform/sync.h>
#include <platform/user.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <thread>

namespace tosktest {

using qeltest::TempDir;

inline std::wstring Wide(const std::filesystem::path& path) {
    return plat::WideFromPath(path);
}

// Polls (in real time) until `done` holds; false after a generous limit. Used only to wait for
// another thread's work, never to measure time.
inline bool WaitUntil(const std::function<bool()>& done, int limitMs = 20000) {
    for (int i = 0; i < limitMs; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// Lets other threads run for a while without moving the platform clock: for checks that
// something does not happen.
inline void Settle(int ms = 60) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

using testsupport::MessageWindow;

// Installs a manual clock for the life of the object, with a null sound sink of its own that is
// stopped before the clock goes (the sink's thread reads the clock).
class ManualTime {
public:
    ManualTime() {
        plat::SetClock(&m_clock);
        plat::SetDefaultSoundSink(m_sink);
    }
    ~ManualTime() {
        plat::SetDefaultSoundSink(nullptr);
        m_sink.reset();
        plat::SetClock(nullptr);
    }
    void AdvanceMs(uint64_t ms) { m_clock.AdvanceMs(ms); }
    // Advances once `waiters` timed waits are parked on the clock (the pacer and the channels'
    // decoding threads), so that a wait that is about to start does not miss the step. Advances
    // anyway when they do not all park.
    void AdvanceParkedMs(uint64_t ms, size_t waiters) {
        // A count that never parks would cost every step the whole wait: it fails instead.
        EXPECT_TRUE(WaitUntil([&] { return plat::detail::ManualClockWaiters() >= waiters; }, 2000))
            << plat::detail::ManualClockWaiters() << " of " << waiters
            << " threads wait on the clock";
        m_clock.AdvanceMs(ms);
    }
    uint32_t NowMs() const { return uint32_t(m_clock.NowMicros() / 1000); }

private:
    plat::ManualClock m_clock;
    std::shared_ptr<plat::NullSoundSink> m_sink = std::make_shared<plat::NullSoundSink>();
};

// What a playback hands to the library's callbacks: the voice's bytes and blocks, and the GPS
// records.
struct CallbackLog {
    std::atomic<uint64_t> voiceBytes{0};
    std::atomic<uint32_t> voiceBlocks{0};
    std::atomic<uint32_t> gpsRecords{0};

    static void CALLBACK OnVoice(const int16_t*, int32_t bytes, void* user) {
        auto* self = static_cast<CallbackLog*>(user);
        self->voiceBytes += uint64_t(std::max(bytes, 0));
        ++self->voiceBlocks;
    }
    static void CALLBACK OnGps(const uint8_t*, int32_t, void* user) {
        ++static_cast<CallbackLog*>(user)->gpsRecords;
    }
};

// One 20 ms step of a manual clock (a notification period of the sound buffer), taken once a
// thread waits on the clock (the pacer, or the audio thread waiting for the sound), so that the
// player's threads keep up with the clock instead of falling behind a test that outruns them. A
// waiter whose deadline the step passed leaves the count only once it runs: it is given a few
// milliseconds to (a step that wakes nobody costs them too).
inline void StepClock(ManualTime& time, uint64_t ms = 20) {
    WaitUntil([] { return plat::detail::ManualClockWaiters() >= 1; }, 100);
    time.AdvanceMs(ms);
    WaitUntil([] { return plat::detail::ManualClockWaiters() == 0; }, 3);
}

// A test of a recording of each file version (the parameter) through the exports on the manual
// clock: the decoder initialised before it, the file closed and the decoder released after it;
// `end` gets the end message.
class ToskVersionTest : public ::testing::TestWithParam<uint32_t> {
protected:
    void SetUp() override { ASSERT_TRUE(QEL_InitDecoder(nullptr)); }
    void TearDown() override {
        QEL_CloseFile();
        QEL_ReleaseDecoder();
    }

    ManualTime time;
    MessageWindow end;
};

struct Fixture {
    recwriter::Layout layout;
    std::filesystem::path path;
    int width = 352;
    int height = 288;
    // Per channel number 1..4: reference pictures as blue-green-red rows from the bottom up.
    std::map<int, std::vector<std::vector<uint8_t>>> pictures;

    const std::vector<uint8_t>& Picture(int channel, size_t index) const {
        return pictures.at(channel).at(index);
    }
    // The audio payloads of one channel, in file order.
    std::vector<std::vector<uint8_t>> Voice(int channel) const {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& f : layout.frames)
            if (f.kind == recwriter::kKindAudio && f.channel == channel)
                out.push_back(f.payload);
        return out;
    }
};

struct FixtureSpec {
    uint32_t version = recwriter::kVersion200;
    int seconds = 2;
    int channels = 4;
    uint8_t channelMask = 0;
    bool audio = false;
    bool gps = false;
    bool distinctVoice = false;
    bool trailer = true;
    bool decode = true; // make the reference pictures
};

// Writes a recording and decodes every recorded channel's video with ffmpeg for reference.
inline Fixture MakeFixture(const std::filesystem::path& path, const FixtureSpec& s) {
    Fixture f;
    f.path = path;
    recwriter::RecordingSpec spec;
    spec.file.version = s.version;
    spec.file.trailer = s.trailer;
    spec.file.index = s.trailer ? recwriter::IndexPlace::Trailer : recwriter::IndexPlace::None;
    spec.seconds = s.seconds;
    spec.channels = s.channels;
    spec.channelMask = s.channelMask;
    spec.audio = s.audio;
    spec.gps = s.gps;
    spec.distinctVoice = s.distinctVoice;
    f.layout = recwriter::WriteRecording(path.string(), spec);
    if (!s.decode)
        return f;
    std::set<int> channels;
    for (const auto& frame : f.layout.frames)
        if (frame.kind == recwriter::kKindVideo)
            channels.insert(frame.channel);
    for (int c : channels) {
        const auto es = recwriter::ElementaryStream(f.layout, uint8_t(c));
        const auto stream = path.string() + ".ch" + std::to_string(c) + ".h264";
        const auto raw = path.string() + ".ch" + std::to_string(c) + ".yuv";
        qeltest::WriteFile(stream, es);
        const auto yuv = qeltest::FfmpegDecodeYuv(stream, raw);
        const size_t frameBytes = size_t(f.width) * f.height * 3 / 2;
        auto& out = f.pictures[c];
        for (size_t at = 0; at + frameBytes <= yuv.size(); at += frameBytes) {
            const uint8_t* y = yuv.data() + at;
            const uint8_t* u = y + f.width * f.height;
            const uint8_t* v = u + f.width * f.height / 4;
            std::vector<uint8_t> bgr(size_t(f.width) * f.height * 3);
            ConvertYuvToBgrBottomUp(y, u, v, f.width, f.width / 2, f.width, f.height, bgr.data());
            out.push_back(std::move(bgr));
        }
    }
    return f;
}

// The picture a window's target holds, as blue-green-red rows from the bottom up.
inline std::vector<uint8_t> TargetPicture(HWND window) {
    auto target = plat::FindVideoTarget(window);
    plat::BgraPicture picture;
    if (!target || !target->GetPicture(picture))
        return {};
    std::vector<uint8_t> bgr(size_t(picture.Width) * picture.Height * 3);
    for (int row = 0; row < picture.Height; ++row) {
        const uint8_t* in = picture.Pixels.data() + size_t(row) * picture.Width * 4;
        uint8_t* out = bgr.data() + size_t(picture.Height - 1 - row) * picture.Width * 3;
        for (int x = 0; x < picture.Width; ++x)
            std::memcpy(out + x * 3, in + x * 4, 3);
    }
    return bgr;
}

inline uint64_t Presents(HWND window) {
    auto target = plat::FindVideoTarget(window);
    return target ? target->PresentCount() : 0;
}

// Decodes a run of voice payloads with a fresh state, one PCM block per frame.
inline std::vector<std::vector<int16_t>>
DecodeVoice(const std::vector<std::vector<uint8_t>>& frames) {
    alignas(8) uint8_t state[HI_VOICE_STATE_BYTES];
    HI_VOICE_DecReset(state, HI_VOICE_MODE_G726_16);
    std::vector<std::vector<int16_t>> blocks;
    for (const auto& f : frames) {
        std::vector<int16_t> pcm(HI_VOICE_MAX_SAMPLES);
        SHORT length = f[2];
        if (plat::VoiceDecodeFrame(state, f.data(), f.size(), pcm.data(), pcm.size(), &length) !=
            HI_VOICE_OK)
            continue;
        pcm.resize(size_t(length));
        blocks.push_back(std::move(pcm));
    }
    return blocks;
}

// Sign changes in a block: twice the tone's frequency times the block's duration.
inline int ZeroCrossings(const std::vector<int16_t>& pcm) {
    int count = 0;
    for (size_t i = 1; i < pcm.size(); ++i)
        if ((pcm[i - 1] < 0) != (pcm[i] < 0))
            ++count;
    return count;
}

} // namespace tosktest
