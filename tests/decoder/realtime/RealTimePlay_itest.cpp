// Recordings of every shape the recorders make, played through the exports of both decoder
// libraries as the player plays them, with the sound consumed at its real rate: the manual sound
// sink takes 20 ms of sound for every 20 ms the manual clock moves, so nothing sleeps. Each play
// must take the recording's time (within one notification period), keep its position with the
// clock, show every picture of every recorded channel in order, each at its own time (no two
// pictures of a pane within one notification period), and keep its memory bounded. A sound output
// that stops consuming hands the pacing to the clock, and takes it back, with the voice heard
// again, once it consumes again; an output that starts consuming late (a sound server still
// starting) is waited for, and the voice is heard from its first frame. TOSKDecoder's audio
// callback gets every voice sample of the active channel as played in each play, whatever the
// output did: all of it where the frames last as long as the time between them.
#include "decoder/qeldecoder/QelDecoder.h"
#include "decoder/toskdecoder/TOSKDecoder.h"

#include "decoder/common/CAudioOutput.h"
#include "decoder/common/VoiceTimeLine.h"
#include "decoder/qeldecoder/CSyncGroup.h"
#include "decoder/qeldecoder/QelFixtures.h"
#include "decoder/realtime/ManualTimeTest.h"
#include "decoder/realtime/ThreadsAtRest.h"
#include "decoder/toskdecoder/CMultiChannelPlayer.h"
#include "decoder/toskdecoder/ToskTestSupport.h"

#include <platform/media/sound.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <malloc.h>
#include <map>
#include <numeric>
#include <unistd.h>

using namespace tosktest;

namespace {

constexpr UINT kFileEnd = 0x8401;
constexpr int kSeconds = 4;
constexpr int kFps = 25;
constexpr uint64_t kStepMs = 20; // one notification period of the sound buffer
constexpr DWORD kStepBytes = 320;
constexpr int64_t kSlackMs = 3 * int64_t(kStepMs); // the sound written ahead and one step
constexpr uint16_t kWidth = 176;
constexpr uint16_t kHeight = 144;
constexpr double kBeepHz = 880;

enum class Library { Tosk, Qel };

// What the caller does during a play, from kControlAtMs on: nothing; Pause, and Resume after
// kControlForMs; a seek to kSeekToSecond; 2x speed for kControlForMs, then normal speed again.
// Active: the group's active file is set again, to the file whose voice plays (a player does so as
// it starts, which on a busy machine comes after the first voice was written): the voice plays
// on where it is, with no pause in it.
enum class Control { None, Pause, Seek, Speed, Active };
constexpr uint64_t kControlAtMs = 1500;
constexpr uint64_t kControlForMs = 500;
constexpr int kSeekToSecond = 3;
// A control's start and end each take the pacing over afresh: the pictures and the sound may
// stand for a few steps there (the position and the play's length are judged that much wider;
// the lip sync is not).
constexpr uint64_t kControlSlackMs = 6 * 20;

struct Row {
    const char* name;
    Library library;
    uint32_t version;
    bool trailer;
    recwriter::IndexPlace index;
    int channels;             // recorded channels (TOSK: in one file; QelDecoder: one file each)
    uint8_t voiceMask;        // bit c-1: channel c carries voice
    int voiceMs;              // length of a voice frame in milliseconds
    bool deadChannel;         // one more channel enabled that never has a frame
    bool claimsSound;         // the header says sound even without voice frames
    int stallAfterMs = 0;     // > 0: the sound output stops consuming after this much play
    int stallForMs = 0;       // > 0: ... and consumes again after this long
    int startAfterMs = 0;     // the sound output consumes nothing for this long after the start
    int voiceKbps = 16;       // the voice's rate: above 16 kbit/s a frame decodes to more sound
                              // than its time (the libraries read every voice at 16 kbit/s)
    int voiceBatch = 1;       // voice frames that share one timestamp (a recorder stamping batches)
    int stampPermille = 1000; // the time between the voice's timestamps per frame, in parts of
                              // its sound: below 1000 a sample clock fast against the stamps
    int jitterMs = 0;         // > 0: each voice timestamp up to this far off its moment
    int seconds = kSeconds;   // the recording's length
    int gapMs = 0;            // > 0: the voice is missing this long half a second into each second
    int voiceFromMs = 0;      // the voice starts this late
    int voiceUntilMs = 0;     // > 0: the voice ends here, before the pictures
    bool beeps = false;       // the voice frames of the first 100 ms of each second beep
    Control control = Control::None;
};

// How far the recording's time runs ahead of the clock (negative: behind) at `played` ms of a
// play through the row's control.
int64_t ControlShiftMs(const Row& row, uint64_t played) {
    if (played <= kControlAtMs)
        return 0;
    const int64_t in = int64_t(std::min(played - kControlAtMs, kControlForMs));
    switch (row.control) {
    case Control::Pause:
        return -in;
    case Control::Seek:
        return int64_t(kSeekToSecond) * 1000 - int64_t(kControlAtMs);
    case Control::Speed:
        return in;
    case Control::None:
    case Control::Active:
        break;
    }
    return 0;
}

// The recording's time a control passes over (no voice heard): [from, to).
std::pair<uint64_t, uint64_t> SkippedMs(const Row& row) {
    if (row.control == Control::Seek)
        return {kControlAtMs, uint64_t(kSeekToSecond) * 1000};
    if (row.control == Control::Speed)
        return {kControlAtMs, kControlAtMs + 2 * kControlForMs + 100};
    return {0, 0};
}

using IP = recwriter::IndexPlace;
const Row kRows[] = {
    {"tosk_v200_voice_all_40ms", Library::Tosk, 0x200, true, IP::Trailer, 4, 0xF, 40, false, true},
    {"tosk_v200_voice_all_20ms", Library::Tosk, 0x200, true, IP::Trailer, 2, 0x3, 20, false, true},
    {"tosk_v200_4ch_voice_all_20ms", Library::Tosk, 0x200, true, IP::Trailer, 4, 0xF, 20, false,
     true},
    {"tosk_v200_voice_all_20ms_dead_channel", Library::Tosk, 0x200, true, IP::Trailer, 3, 0x7, 20,
     true, true},
    {"tosk_v200_voice_all_60ms", Library::Tosk, 0x200, true, IP::Trailer, 2, 0x3, 60, false, true},
    {"tosk_v200_voice_first_10ms", Library::Tosk, 0x200, true, IP::Trailer, 2, 0x1, 10, false,
     true},
    {"tosk_v300_voice_all_20ms_dead_channel", Library::Tosk, 0x300, false, IP::SideFile, 2, 0x3, 20,
     true, true},
    {"tosk_v200_sound_stalls", Library::Tosk, 0x200, true, IP::Trailer, 2, 0x3, 40, false, true,
     1000},
    {"tosk_v200_sound_stalls_and_comes_back", Library::Tosk, 0x200, true, IP::Trailer, 2, 0x3, 40,
     false, true, 1000, 600},
    {"tosk_v200_200ms_sound_stalls_and_comes_back", Library::Tosk, 0x200, true, IP::Trailer, 2, 0x3,
     200, false, true, 1000, 600},
    {"tosk_v200_40kbps_sound_stalls_and_comes_back", Library::Tosk, 0x200, true, IP::Trailer, 2,
     0x3, 40, false, true, 1000, 600, 0, 40},
    {"tosk_v200_sound_starts_late", Library::Tosk, 0x200, true, IP::Trailer, 2, 0x3, 40, false,
     true, 0, 0, 1500},
    {"tosk_v200_voice_other_channel", Library::Tosk, 0x200, true, IP::None, 2, 0x2, 40, false,
     true},
    {"tosk_v200_voice_none", Library::Tosk, 0x200, false, IP::None, 2, 0x0, 40, false, false},
    {"tosk_v200_claims_sound_no_voice", Library::Tosk, 0x200, true, IP::Trailer, 2, 0x0, 40, false,
     true},
    {"tosk_v200_dead_channel", Library::Tosk, 0x200, true, IP::Trailer, 2, 0x1, 40, true, true},
    {"tosk_v300_trailer_voice_first", Library::Tosk, 0x300, true, IP::Trailer, 2, 0x1, 40, false,
     true},
    {"tosk_v300_side_file_voice_other", Library::Tosk, 0x300, false, IP::SideFile, 2, 0x2, 20,
     false, true},
    {"tosk_v300_bare_dead_channel", Library::Tosk, 0x300, false, IP::None, 1, 0x0, 40, true, false},
    {"qel_v300_trailer_voice_all", Library::Qel, 0x300, true, IP::Trailer, 2, 0x3, 40, false, true},
    {"qel_v300_4ch_voice_all_20ms", Library::Qel, 0x300, true, IP::Trailer, 4, 0xF, 20, false,
     true},
    {"qel_v300_voice_all_60ms", Library::Qel, 0x300, true, IP::Trailer, 2, 0x3, 60, false, true},
    {"qel_v300_sound_stalls", Library::Qel, 0x300, true, IP::Trailer, 2, 0x3, 40, false, true,
     1000},
    {"qel_v300_sound_stalls_and_comes_back", Library::Qel, 0x300, true, IP::Trailer, 2, 0x3, 40,
     false, true, 1000, 600},
    {"qel_v300_200ms_sound_stalls_and_comes_back", Library::Qel, 0x300, true, IP::Trailer, 2, 0x3,
     200, false, true, 1000, 600},
    {"qel_v300_40kbps_sound_stalls_and_comes_back", Library::Qel, 0x300, true, IP::Trailer, 2, 0x3,
     40, false, true, 1000, 600, 0, 40},
    {"qel_v300_sound_starts_late", Library::Qel, 0x300, true, IP::Trailer, 2, 0x3, 40, false, true,
     0, 0, 1500},
    {"qel_v300_side_file_voice_20ms", Library::Qel, 0x300, false, IP::SideFile, 2, 0x1, 20, false,
     true},
    {"qel_v300_bare_voice_second", Library::Qel, 0x300, false, IP::None, 2, 0x2, 40, false, true},
    {"qel_v300_claims_sound_no_voice", Library::Qel, 0x300, true, IP::Trailer, 2, 0x0, 40, false,
     true},
    {"qel_v102_trailer_voice_none", Library::Qel, 0x102, true, IP::Trailer, 1, 0x0, 40, false,
     false},
    {"qel_v102_header_index_voice", Library::Qel, 0x102, false, IP::Header, 1, 0x1, 40, false,
     true},
    {"qel_v101_header_index", Library::Qel, 0x101, false, IP::Header, 1, 0x0, 40, false, false},
};

// How long the library waits for an output that consumes nothing before the clock paces.
uint64_t StallMs(const Row& row) {
    return row.library == Library::Tosk ? tosk::CMultiChannelPlayer::kSoundStallMs
                                        : CSyncGroup::kSoundStallMs;
}

// Whether the output consumes after `played` ms of the clock.
bool Consuming(const Row& row, uint64_t played) {
    if (played < uint64_t(row.startAfterMs))
        return false;
    if (row.stallAfterMs == 0 || played < uint64_t(row.stallAfterMs))
        return true;
    return row.stallForMs > 0 && played >= uint64_t(row.stallAfterMs + row.stallForMs);
}

// Whether no pane may take two pictures within one step: not where the pictures wait for an
// output that consumes nothing (a stall, or a start later than the start wait), since the clock
// that then paces them takes the pictures held for the sound at once.
bool OwnTime(const Row& row) {
    return row.stallAfterMs == 0 && row.startAfterMs <= int(CAudioOutput::kStartWaitMs);
}

// From when on the voice must be heard to the end: from the start of a late output, one step
// of the pacer's clock after an output that stalled came back; -1: not checked.
int64_t HeardFromMs(const Row& row) {
    if (row.startAfterMs > 0)
        return row.startAfterMs;
    if (row.stallForMs > 0)
        return row.stallAfterMs + row.stallForMs + 2 * int64_t(StallMs(row));
    return -1;
}

// One file to write: the channels it records and which of them speak.
struct FilePlan {
    std::filesystem::path path;
    std::vector<int> channels; // channel numbers with video
    uint8_t voiceMask = 0;
    int deadChannel = 0; // enabled without frames, 0 for none
};

// TOSKDecoder's one file of the row's recorded channels.
FilePlan ToskFilePlan(const Row& row, const std::filesystem::path& dir) {
    FilePlan plan;
    plan.path = dir / (std::string(row.name) + ".rec");
    for (int c = 1; c <= row.channels; ++c)
        plan.channels.push_back(c);
    plan.voiceMask = row.voiceMask;
    plan.deadChannel = row.deadChannel ? row.channels + 1 : 0;
    return plan;
}

// A sync group's file of channel `c`, recorded as its one channel.
FilePlan QelFilePlan(const Row& row, const std::filesystem::path& dir, int c) {
    FilePlan plan;
    plan.path = dir / (std::string(row.name) + "_" + std::to_string(c) + ".rec");
    plan.channels = {1};
    plan.voiceMask = (row.voiceMask >> (c - 1)) & 1;
    return plan;
}

// The timestamp of voice frame `i`, in ms from the recording's start: a stamp per frame, or the
// batch's first frame's, moved by the drift and the jitter (never back).
uint64_t VoiceStampMs(const Row& row, int i) {
    const int first = i / row.voiceBatch * row.voiceBatch;
    uint64_t at = uint64_t(first) * uint64_t(row.voiceMs) * uint64_t(row.stampPermille) / 1000;
    if (row.jitterMs > 0) {
        const int off = (i * 7919) % (2 * row.jitterMs + 1) - row.jitterMs;
        at = uint64_t(std::max<int64_t>(int64_t(at) + off, 0));
    }
    return at;
}

// The moment of voice frame `i`: its timestamp, after the sound of the frames before it in its
// batch.
uint64_t VoiceMomentMs(const Row& row, int i) {
    return VoiceStampMs(row, i) + uint64_t(i % row.voiceBatch) * uint64_t(row.voiceMs);
}

// The voice frames of a recording: those stamped within its time.
int VoiceFrames(const Row& row) {
    int n = 0;
    while (VoiceStampMs(row, n) < uint64_t(row.seconds) * 1000)
        ++n;
    return n;
}

// Whether voice frame `i` is in the recording: not where the voice is missing (a gap, a late
// start, an early end).
bool VoiceWritten(const Row& row, int i) {
    const uint64_t at = VoiceMomentMs(row, i);
    if (at < uint64_t(row.voiceFromMs) ||
        (row.voiceUntilMs > 0 && at >= uint64_t(row.voiceUntilMs)))
        return false;
    return row.gapMs == 0 || at % 1000 < 500 || at % 1000 >= uint64_t(500 + row.gapMs);
}

int VoiceFramesWritten(const Row& row) {
    int n = 0;
    for (int i = 0; i < VoiceFrames(row); ++i)
        n += VoiceWritten(row, i);
    return n;
}

// Whether voice frame `i` beeps: its moment lies in the first 100 ms of a second after the first
// (voice of which frames are dropped: the frame of the second alone, so that a beep heard is
// that of the second's moment).
bool Beeps(const Row& row, int i) {
    const uint64_t at = VoiceMomentMs(row, i);
    const uint64_t window = row.voiceKbps > 16 ? uint64_t(row.voiceMs) : 100;
    return row.beeps && at >= 1000 && at % 1000 < window;
}

// Writes one recording file of the row's container and returns the reference picture hashes of
// each recorded channel (ffmpeg's decode through the library's conversion).
std::map<int, std::vector<uint64_t>> WriteFile(const Row& row, const FilePlan& plan) {
    recwriter::FileOptions o;
    o.version = row.version;
    o.framesPerSecond = kFps;
    o.width = kWidth;
    o.height = kHeight;
    o.hasAudio = row.claimsSound || plan.voiceMask != 0;
    o.trailer = row.trailer;
    o.index = row.index;
    o.channelEnabled = {0, 0, 0, 0};
    for (int c : plan.channels) {
        o.channelEnabled[size_t(c - 1)] = 1;
        o.channels[size_t(c - 1)] = {1, uint16_t(o.hasAudio ? 1 : 0), kWidth, kHeight};
    }
    if (plan.deadChannel) {
        o.channelEnabled[size_t(plan.deadChannel - 1)] = 1;
        o.channels[size_t(plan.deadChannel - 1)] = {1, 0, kWidth, kHeight};
    }
    recwriter::RecordingWriter writer(o);
    const int frames = row.seconds * kFps;
    std::map<int, std::vector<recwriter::AccessUnit>> video;
    for (int c : plan.channels)
        video[c] = recwriter::EncodeH264({kWidth, kHeight, kFps, kFps, frames, c});
    const int voiceFrames = VoiceFrames(row);
    std::vector<double> hz(size_t(voiceFrames), 440.0);
    for (int i = 0; i < voiceFrames; ++i)
        hz[size_t(i)] = Beeps(row, i) ? kBeepHz : 440.0;
    const auto voice = recwriter::EncodeVoiceFrames(hz, row.voiceMs * 8, row.voiceKbps);
    // Every frame in the order of its timestamp, the pictures of a moment before its voice.
    struct Frame {
        uint64_t at;
        bool video;
        int index;
    };
    std::vector<Frame> order;
    for (int i = 0; i < frames; ++i)
        order.push_back({uint64_t(i) * (1000 / kFps), true, i});
    for (int i = 0; i < voiceFrames; ++i)
        if (VoiceWritten(row, i))
            order.push_back({VoiceStampMs(row, i), false, i});
    std::stable_sort(order.begin(), order.end(), [](const Frame& a, const Frame& b) {
        return a.at < b.at || (a.at == b.at && a.video && !b.video);
    });
    for (const Frame& f : order) {
        const uint64_t at = qeltest::kStartMs + f.at;
        if (f.video) {
            for (int c : plan.channels) {
                const auto& au = video[c][size_t(f.index)];
                writer.Add({recwriter::kKindVideo, uint8_t(c), au.key, at, au.data});
            }
            continue;
        }
        for (int c : plan.channels)
            if (plan.voiceMask & (1u << (c - 1)))
                writer.Add({recwriter::kKindAudio, uint8_t(c), false, at, voice[size_t(f.index)]});
    }
    recwriter::Layout layout;
    if (!writer.Write(plan.path.string(), &layout))
        throw std::runtime_error("cannot write " + plan.path.string());

    std::map<int, std::vector<uint64_t>> hashes;
    for (int c : plan.channels) {
        const auto es = plan.path.string() + ".ch" + std::to_string(c) + ".h264";
        qeltest::WriteFile(es, recwriter::ElementaryStream(layout, uint8_t(c)));
        const auto yuv = qeltest::FfmpegDecodeYuv(es, es + ".yuv");
        const size_t frameBytes = size_t(kWidth) * kHeight * 3 / 2;
        std::vector<uint8_t> bgr(size_t(kWidth) * kHeight * 3);
        for (size_t i = 0; i + frameBytes <= yuv.size(); i += frameBytes) {
            const uint8_t* y = yuv.data() + i;
            ConvertYuvToBgrBottomUp(y, y + kWidth * kHeight, y + kWidth * kHeight * 5 / 4, kWidth,
                                    kWidth / 2, kWidth, kHeight, bgr.data());
            hashes[c].push_back(qeltest::HashBgrBottomUp(bgr.data(), bgr.size()));
        }
    }
    return hashes;
}

// The milliseconds of sound a voice frame decodes to: 2 bits a sample at 16 kbit/s.
uint64_t DecodedMs(const Row& row) {
    return uint64_t(row.voiceMs) * uint64_t(row.voiceKbps) / 16;
}

// How much later than the recording's end its voice may end: frames with more sound than the
// time between them are heard as far as they keep to the recording's time, up to
// VoiceTimeLine::kMostBehindMs after their moment (the last one then runs on by its length).
uint64_t VoiceOverrunMs(const Row& row) {
    const uint64_t decoded = DecodedMs(row);
    return decoded > uint64_t(row.voiceMs)
               ? VoiceTimeLine::kMostBehindMs + decoded - uint64_t(row.voiceMs)
               : 0;
}

// The bytes of 16-bit PCM of the first channel's voice as played: what TOSKDecoder's audio
// callback must get in a play to the end, whatever its sound output does meanwhile. Every frame
// where each lasts as long as the time between them; where they last longer, about the
// recording's time of sound (as the output plays it), not the frames' whole sound.
std::pair<uint64_t, uint64_t> FirstChannelVoiceBytes(const Row& row) {
    if (!(row.voiceMask & 1))
        return {0, 0};
    const uint64_t frames = uint64_t(VoiceFramesWritten(row));
    const uint64_t all = frames * DecodedMs(row) * 16;
    if (VoiceOverrunMs(row) == 0)
        return {all, all};
    // The pictures stand still while a stalled output is waited for, and go on from there: the
    // play lasts that much longer, and so does the voice kept to its pace.
    const uint64_t length = uint64_t(row.seconds) * 1000 + (row.stallAfterMs ? StallMs(row) : 0);
    return {length * 16 - DecodedMs(row) * 16, (length + VoiceOverrunMs(row)) * 16};
}

// How far the voice's sound and the recording's time part at the end where the sample clock runs
// fast or slow against the stamps: the pictures follow the sound, and the play lasts as long as
// the longer of the two.
uint64_t DriftMs(const Row& row) {
    const int64_t sound = int64_t(VoiceFrames(row)) * row.voiceMs;
    return uint64_t(std::abs(sound - int64_t(row.seconds) * 1000));
}

// TOSKDecoder's audio callback got the voice as played.
void ExpectVoiceHandedOver(const Row& row, uint64_t bytes) {
    const auto [least, most] = FirstChannelVoiceBytes(row);
    EXPECT_GE(bytes, least) << "bytes of voice handed over";
    EXPECT_LE(bytes, most) << "bytes of voice handed over";
}

// The power of `hz` in 16-bit PCM at 8 kHz (Goertzel).
double TonePower(const std::vector<int16_t>& pcm, double hz) {
    const double k = 2 * std::cos(2 * M_PI * hz / 8000);
    double s1 = 0, s2 = 0;
    for (int16_t x : pcm) {
        const double s0 = x + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - k * s1 * s2;
}

// Whether the sound of a step is mostly the beep.
bool IsBeep(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> pcm(bytes.size() / 2);
    std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
    return TonePower(pcm, kBeepHz) > TonePower(pcm, 440.0);
}

void CALLBACK CountVoice(const int16_t* pcm, int32_t bytes, void* user) {
    if (pcm && bytes > 0)
        *static_cast<std::atomic<uint64_t>*>(user) += uint64_t(bytes);
}

size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// One play of a row through its library's exports to the end message and the stop after it.
struct Outcome {
    uint64_t played = 0;     // milliseconds until the end message
    size_t peak = 0;         // heap grown
    uint64_t voiceBytes = 0; // TOSKDecoder: what its audio callback got
};

// A layout of voice for the lip-sync tables: its recording's length, frames, rate, batch,
// stamps' pace against the sound (parts per thousand), jitter, gaps each second, where it starts
// and ends, and what the caller does meanwhile.
struct LipSyncLayout {
    const char* name;
    int seconds;
    int ms;
    int kbps;
    int batch;
    int permille;
    int jitterMs;
    int gapMs;
    int fromMs;
    int untilMs;
    Control control = Control::None;
};

const std::vector<LipSyncLayout> kLipSyncLayouts = {
    {"stamp_per_frame", 4, 20, 16, 1, 1000, 0, 0, 0, 0},
    {"batch_5", 4, 20, 16, 5, 1000, 0, 0, 0, 0},
    {"batch_10", 4, 20, 16, 10, 1000, 0, 0, 0, 0},
    {"batch_50", 4, 20, 16, 50, 1000, 0, 0, 0, 0},
    {"jitter_10ms", 4, 20, 16, 1, 1000, 10, 0, 0, 0},
    {"gaps_50ms", 4, 20, 16, 1, 1000, 0, 50, 0, 0},
    {"gaps_100ms", 4, 20, 16, 1, 1000, 0, 100, 0, 0},
    {"gaps_150ms", 4, 20, 16, 1, 1000, 0, 150, 0, 0},
    {"voice_starts_late", 4, 20, 16, 1, 1000, 0, 0, 1500, 0},
    {"voice_ends_early", 4, 20, 16, 1, 1000, 0, 0, 0, 2500},
    {"voice_ends_early_running_behind", 8, 20, 16, 1, 950, 0, 0, 0, 6000},
    {"frames_100ms", 4, 100, 16, 1, 1000, 0, 0, 0, 0},
    {"frames_200ms", 4, 200, 16, 1, 1000, 0, 0, 0, 0},
    {"40kbps", 4, 40, 40, 1, 1000, 0, 0, 0, 0},
};

// A sample clock 2% and 5% fast and slow against the stamps, over 20 s.
const std::vector<LipSyncLayout> kDriftLayouts = {
    {"stamps_2pct_short", 20, 20, 16, 1, 980, 0, 0, 0, 0},
    {"stamps_5pct_short", 20, 20, 16, 1, 950, 0, 0, 0, 0},
    {"stamps_2pct_long", 20, 20, 16, 1, 1020, 0, 0, 0, 0},
    {"stamps_5pct_long", 20, 20, 16, 1, 1050, 0, 0, 0, 0},
};

// Pause and Resume, a seek and 2x speed, also with drifting, batched and gapped voice.
const std::vector<LipSyncLayout> kControlLayouts = {
    {"paused", 4, 20, 16, 1, 1000, 0, 0, 0, 0, Control::Pause},
    {"seek", 4, 20, 16, 1, 1000, 0, 0, 0, 0, Control::Seek},
    {"speed_2x", 4, 20, 16, 1, 1000, 0, 0, 0, 0, Control::Speed},
    {"stamps_5pct_short_paused", 8, 20, 16, 1, 950, 0, 0, 0, 0, Control::Pause},
    {"batch_50_seek", 4, 20, 16, 50, 1000, 0, 0, 0, 0, Control::Seek},
    {"gaps_100ms_speed_2x", 4, 20, 16, 1, 1000, 0, 100, 0, 0, Control::Speed},
};

// Also in the middle of a batch of voice frames on one stamp, and with voice that decodes to more
// sound than its time (the frames dropped to keep it to the recording's pace).
const std::vector<LipSyncLayout> kActiveLayouts = {
    {"active_set_again", 4, 20, 16, 1, 1000, 0, 0, 0, 0, Control::Active},
    {"batch_50_active_set_again", 4, 20, 16, 50, 1000, 0, 0, 0, 0, Control::Active},
    {"40kbps_active_set_again", 4, 40, 40, 1, 1000, 0, 0, 0, 0, Control::Active},
};

class RealTimePlay : public realtimetest::ManualTimeTest {
protected:
    Outcome Play(const Row& row, const std::filesystem::path& dir) {
        Outcome o;
        recorders.clear();
        const VideoMargins margins{2, 15, 2, 2};
        std::vector<HWND> panes;
        for (int i = 0; i < 4; ++i)
            panes.push_back(qeltest::FakePane(uintptr_t(100 + i)));
        if (row.library == Library::Tosk) {
            const FilePlan plan = ToskFilePlan(row, dir);
            const auto hashes = WriteFile(row, plan);
            // Recorded channels draw, in channel order, into the first panes.
            for (int c : plan.channels)
                Watch(panes[size_t(c - 1)], hashes.at(c));
            EXPECT_TRUE(QEL_InitDecoder(nullptr));
            EXPECT_TRUE(QEL_OpenFile(Wide(plan.path).c_str(), &margins, panes[0], panes[1],
                                     panes[2], panes[3]));
            EXPECT_TRUE(QEL_SetFileEndMsg(end.hwnd(), kFileEnd));
            std::atomic<uint64_t> voiceBytes{0};
            EXPECT_TRUE(QEL_SetAudioDataCallBack(&CountVoice, &voiceBytes));
            EXPECT_TRUE(QEL_Play());
            control = [](Control c, bool start) {
                if (c == Control::Pause)
                    start ? QEL_Pause() : QEL_Resume();
                else if (c == Control::Seek)
                    QEL_SetPlayPos(kSeekToSecond);
                else if (c == Control::Speed)
                    QEL_SetPlaySpeed(start ? 1 : 0);
            };
            o.played = PlayToEnd(
                row, [] { return QEL_GetPlayPos(); }, OwnTime(row), &o.peak);
            QEL_Stop();
            if (row.control != Control::Seek && row.control != Control::Speed)
                ExpectEveryPictureInOrder(row.name, row.seconds);
            o.voiceBytes = voiceBytes.load();
            QEL_CloseFile();
            QEL_ReleaseDecoder();
        } else {
            EXPECT_TRUE(QELNET_Decoder_Init());
            const int32_t group = QELNET_SyncGroup_Create();
            for (int c = 1; c <= row.channels; ++c) {
                const FilePlan plan = QelFilePlan(row, dir, c);
                const auto hashes = WriteFile(row, plan);
                Watch(panes[size_t(c - 1)], hashes.at(1));
                EXPECT_EQ(QELNET_SyncGroup_AddFile(group, Wide(plan.path).c_str(),
                                                   panes[size_t(c - 1)], &margins, nullptr),
                          c);
            }
            QELNET_SyncGroup_SetFileEndMsg(group, end.hwnd(), kFileEnd);
            QELNET_SyncGroup_Play(group);
            QELNET_SyncGroup_SetActive(group, 1);
            control = [group](Control c, bool start) {
                if (c == Control::Pause)
                    start ? QELNET_SyncGroup_Pause(group) : QELNET_SyncGroup_Resume(group);
                else if (c == Control::Seek)
                    QELNET_SyncGroup_SetPos(group, kSeekToSecond);
                else if (c == Control::Speed)
                    QELNET_SyncGroup_SetSpeed(group, start ? 1 : 0);
                else if (c == Control::Active && start)
                    QELNET_SyncGroup_SetActive(group, 1);
            };
            o.played = PlayToEnd(
                row, [group] { return QELNET_SyncGroup_GetPos(group); }, OwnTime(row), &o.peak);
            QELNET_SyncGroup_Stop(group);
            if (row.control != Control::Seek && row.control != Control::Speed)
                ExpectEveryPictureInOrder(row.name, row.seconds);
            QELNET_SyncGroup_Destroy(group);
            QELNET_Decoder_Cleanup();
        }
        // One end message: none after the one the play ended on.
        realtimetest::Settle();
        EXPECT_EQ(end.Take(kFileEnd), 0) << "a second end message";
        return o;
    }

    // The pictures each pane shows, by their index in the channel.
    void Watch(HWND pane, const std::vector<uint64_t>& hashes) {
        qeltest::ChannelFile reference;
        reference.hashes = hashes;
        recorders.push_back(std::make_unique<qeltest::PaneRecorder>(pane, reference));
    }

    // Steps the clock and the sink 20 ms at a time until the end message; the milliseconds
    // played. *peak: the most heap in use beyond what was in use at the start. At every step the
    // position (whole seconds) must belong to a moment within kSlackMs of the time played, and
    // with `ownTime` no pane may take two pictures within one step.
    uint64_t PlayToEnd(const Row& row, const std::function<int32_t()>& position, bool ownTime,
                       size_t* peak) {
        const size_t base = HeapInUse();
        *peak = 0;
        heard.clear();
        uint64_t played = 0;
        std::vector<size_t> counts(recorders.size(), 0);
        steps.clear();
        for (int step = 0; step < 2 * row.seconds * 1000 / int(kStepMs); ++step) {
            realtimetest::Settle();
            *peak = std::max(*peak, HeapInUse() > base ? HeapInUse() - base : 0);
            if (end.Take(kFileEnd) > 0)
                return played;
            // A seek or another speed moves the pictures on faster for a moment.
            const bool controlled =
                (row.control == Control::Seek || row.control == Control::Speed) &&
                played >= kControlAtMs && played < kControlAtMs + kControlForMs + 2 * kStepMs;
            for (size_t i = 0; i < recorders.size(); ++i) {
                const size_t now = recorders[i]->Count();
                if (ownTime && !controlled) {
                    EXPECT_LE(now, counts[i] + 1) << "pane " << i << " took " << now - counts[i]
                                                  << " pictures by " << played << " ms";
                }
                counts[i] = now;
            }
            const bool stalled = row.stallAfterMs > 0 && played >= uint64_t(row.stallAfterMs);
            // Voice far longer than its time plays up to VoiceTimeLine::kMostBehindMs behind its
            // moments, the pictures with it; a stall then keeps that lag.
            const int64_t slack =
                kSlackMs + (stalled ? int64_t(StallMs(row)) : 0) + row.startAfterMs +
                int64_t(DriftMs(row)) + int64_t(VoiceOverrunMs(row)) +
                (row.control != Control::None && played > kControlAtMs ? int64_t(kControlSlackMs)
                                                                       : 0);
            const int64_t pos = position();
            const int64_t at = int64_t(played) + ControlShiftMs(row, played);
            // Never past the last picture, however late the end comes.
            const int64_t last = int64_t(row.seconds) * 1000 - 1000 / kFps;
            EXPECT_GE(pos, std::clamp<int64_t>(at - slack, 0, last) / 1000)
                << "at " << played << " ms";
            EXPECT_LE(pos, (at + slack) / 1000) << "at " << played << " ms";
            if (control && row.control != Control::None) {
                const bool starts = played == kControlAtMs;
                const bool ends =
                    played == kControlAtMs + kControlForMs && row.control != Control::Seek;
                if (starts || ends) {
                    control(row.control, starts);
                    // The threads take the control up before the time moves on.
                    realtimetest::Settle();
                }
            }
            // The time and the sound move together: the step's sound is taken at its end before
            // the waits on the clock look at the time, so that a thread woken by either sees
            // both. (Woken by the clock first, the library's threads could start the sound before
            // the step's sound was taken, on a busy machine: sound taken for a time before it
            // started.)
            clock.MoveQuietly(kStepMs * 1000);
            bool sound = false;
            Step taken{recorders.empty() ? -2 : recorders[0]->Last(), false};
            if (Consuming(row, played)) {
                const auto pcm = sink->Pull(kStepBytes);
                sound = std::any_of(pcm.begin(), pcm.end(), [](uint8_t b) { return b != 0; });
                taken.beep = sound && IsBeep(pcm);
            }
            clock.WakeWaiters();
            heard.push_back(sound);
            steps.push_back(taken);
            played += kStepMs;
        }
        return played;
    }

    // Checked after the stop that follows the end message, as the player stops: every picture
    // must have been shown by the time the end is reported.
    void ExpectEveryPictureInOrder(const char* name, int seconds) {
        for (auto& r : recorders) {
            SCOPED_TRACE(std::string(name) + ", pane " +
                         std::to_string(reinterpret_cast<uintptr_t>(r->Pane())));
            std::vector<int> all(seconds * kFps);
            std::iota(all.begin(), all.end(), 0);
            const std::vector<int> shown = r->Shown();
            // In order, none left out, none twice, up to the end of the recording.
            EXPECT_EQ(shown.size(), all.size());
            EXPECT_EQ(shown, all);
        }
    }

    // The share of the steps from `fromMs` to the last but two that took sound from the output.
    double HeardShare(int64_t fromMs) const {
        size_t steps = 0, loud = 0;
        for (size_t i = size_t(fromMs / int64_t(kStepMs)); i + 2 < heard.size(); ++i, ++steps)
            loud += heard[i];
        return steps ? double(loud) / double(steps) : 0;
    }

    void ExpectLipSync(const std::vector<Library>& libraries,
                       const std::vector<LipSyncLayout>& layouts);

    std::vector<bool> heard; // per step of the last play: the output gave sound
    struct Step {
        int picture; // the picture pane 1 shows at the step's start (-2: none yet)
        bool beep;   // the sound the sink took in the step beeps
    };
    std::vector<Step> steps; // per step of the last play
    // Carries out the row's control (true: its start, false: its end) in the play under way.
    std::function<void(Control, bool)> control;
    MessageWindow end;
    std::vector<std::unique_ptr<qeltest::PaneRecorder>> recorders;
};

TEST_F(RealTimePlay, EveryRecordingPlaysInItsOwnTime) {
    TempDir dir("realtime");
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        const Outcome o = Play(row, dir.path);
        // The callback gets the whole voice as played, also what a stalled output did not play.
        if (row.library == Library::Tosk)
            ExpectVoiceHandedOver(row, o.voiceBytes);
        const uint64_t length = uint64_t(kSeconds) * 1000;
        EXPECT_GE(o.played + kStepMs, length);
        // An output that stops consuming is waited for kSoundStallMs before the clock paces, the
        // pictures going on from where they stood (with the lag of voice far longer than its
        // time); one that starts late is waited for.
        const uint64_t stall = (row.stallAfterMs ? StallMs(row) + VoiceOverrunMs(row) : 0) +
                               uint64_t(row.startAfterMs) + VoiceOverrunMs(row);
        // The end is posted once the channels have taken the last picture, which on a busy
        // machine can be the step after the one that showed it: two steps at most.
        EXPECT_LE(o.played, length + 2 * kStepMs + stall);
        EXPECT_LT(o.peak, size_t(12) << 20) << "memory grew by " << o.peak;
        if (const int64_t from = HeardFromMs(row); from >= 0) {
            EXPECT_GT(HeardShare(from), 0.95) << "the voice is not heard from " << from << " ms";
        }
        std::printf("%-36s played %5llu ms, heap +%zu KB\n", row.name,
                    static_cast<unsigned long long>(o.played), o.peak >> 10);
    }
}

// Voice frames of every length the recorders write, also longer than the sound buffer's ring
// (80 ms): each frame is heard whole at its own pace, the pictures keep their time and the
// recording ends at its real end, with the whole voice handed over. Frames that decode to more
// sound than the time between them (40 ms frames of voice at 40 kbit/s, read at 16 kbit/s: 100 ms
// each) are heard as far as they keep to the recording's time: the pictures keep their time, the
// recording ends at its real end, and about its time of voice is heard and handed over.
TEST_F(RealTimePlay, VoiceFramesOfAnyLengthPlayInRealTime) {
    struct Voice {
        int ms;   // between the frames' timestamps
        int kbps; // 16: as long as that
    };
    const Voice kVoices[] = {{20, 16}, {40, 16}, {80, 16}, {100, 16}, {200, 16}, {40, 40}};
    TempDir dir("realtime-voice");
    for (const Library library : {Library::Tosk, Library::Qel}) {
        for (const Voice voice : kVoices) {
            const std::string name = std::string(library == Library::Tosk ? "tosk" : "qel") +
                                     "_voice_" + std::to_string(voice.ms) + "ms_" +
                                     std::to_string(voice.kbps) + "kbps";
            SCOPED_TRACE(name);
            Row row{name.c_str(), library,     library == Library::Tosk ? 0x200u : 0x300u,
                    true,         IP::Trailer, library == Library::Tosk ? 4 : 2,
                    0xF,          voice.ms,    false,
                    true};
            row.voiceKbps = voice.kbps;
            const Outcome o = Play(row, dir.path);
            const uint64_t length = uint64_t(kSeconds) * 1000;
            EXPECT_GE(o.played + kStepMs, length);
            EXPECT_LE(o.played, length + 2 * kStepMs + VoiceOverrunMs(row));
            if (library == Library::Tosk)
                ExpectVoiceHandedOver(row, o.voiceBytes);
            // What the sink took: the active channel's voice, every step of it.
            const size_t voiced = size_t(std::count(heard.begin(), heard.end(), true));
            const size_t steps = size_t(length / kStepMs);
            EXPECT_GE(voiced + 2, steps) << "steps with voice";
            EXPECT_LE(voiced, steps + 1 + VoiceOverrunMs(row) / kStepMs) << "steps with voice";
            std::printf("%-26s played %5llu ms, voice in %zu steps of %zu, callback %llu bytes\n",
                        name.c_str(), static_cast<unsigned long long>(o.played), voiced, steps,
                        static_cast<unsigned long long>(o.voiceBytes));
        }
    }
}

// Voice as the recorders stamp it: a stamp per frame, 5, 10 and 50 frames sharing a timestamp
// (of 20 ms, and of 40 ms: more pictures between two stamps than may wait for their moment),
// a sample clock 2% and 5% fast and slow against the stamps, stamps up to 10 ms off their
// moments, long frames, and voice that decodes to 2.5 times its time. All of it is heard and
// handed over (the last: about the recording's time of it), the pictures and the position keep
// to the sound played, and the play ends once, at the end of the sound or of the recording.
TEST_F(RealTimePlay, VoiceStampedInBatchesOrDriftingPlaysWhole) {
    struct Layout {
        const char* name;
        int ms;
        int kbps;
        int batch;
        int permille;
        int jitterMs;
    };
    const Layout kLayouts[] = {
        {"stamp_per_frame", 20, 16, 1, 1000, 0},   {"batch_5", 20, 16, 5, 1000, 0},
        {"batch_10", 20, 16, 10, 1000, 0},         {"batch_50", 20, 16, 50, 1000, 0},
        {"stamps_2pct_short", 20, 16, 1, 980, 0},  {"stamps_5pct_short", 20, 16, 1, 950, 0},
        {"stamps_2pct_long", 20, 16, 1, 1020, 0},  {"stamps_5pct_long", 20, 16, 1, 1050, 0},
        {"jitter_10ms", 20, 16, 1, 1000, 10},      {"frames_100ms", 100, 16, 1, 1000, 0},
        {"frames_200ms", 200, 16, 1, 1000, 0},     {"40kbps", 40, 40, 1, 1000, 0},
        {"batch_50_of_40ms", 40, 16, 50, 1000, 0}, // two seconds of voice on one stamp
    };
    TempDir dir("realtime-layouts");
    for (const Library library : {Library::Tosk, Library::Qel}) {
        for (const Layout& l : kLayouts) {
            const std::string name =
                std::string(library == Library::Tosk ? "tosk_" : "qel_") + l.name;
            SCOPED_TRACE(name);
            Row row{name.c_str(), library,     library == Library::Tosk ? 0x200u : 0x300u,
                    true,         IP::Trailer, library == Library::Tosk ? 4 : 2,
                    0xF,          l.ms,        false,
                    true};
            row.voiceKbps = l.kbps;
            row.voiceBatch = l.batch;
            row.stampPermille = l.permille;
            row.jitterMs = l.jitterMs;
            const Outcome o = Play(row, dir.path);
            const uint64_t length = uint64_t(kSeconds) * 1000;
            const uint64_t sound = uint64_t(VoiceFrames(row)) * uint64_t(l.ms);
            const uint64_t lasts = std::max(length, VoiceOverrunMs(row) ? length : sound);
            EXPECT_GE(o.played + kStepMs, lasts);
            EXPECT_LE(o.played, lasts + 2 * kStepMs + VoiceOverrunMs(row));
            if (library == Library::Tosk)
                ExpectVoiceHandedOver(row, o.voiceBytes);
            // What the sink took: the voice, every step of it (voice shorter than its time has
            // short silences between its frames, within the steps).
            const size_t voiced = size_t(std::count(heard.begin(), heard.end(), true));
            const size_t steps = size_t(lasts / kStepMs);
            EXPECT_GE(voiced + 2, steps) << "steps with voice";
            EXPECT_LE(voiced, steps + 1 + VoiceOverrunMs(row) / kStepMs) << "steps with voice";
            std::printf("%-24s played %5llu ms, voice in %zu steps of %zu, callback %llu bytes\n",
                        name.c_str(), static_cast<unsigned long long>(o.played), voiced, steps,
                        static_cast<unsigned long long>(o.voiceBytes));
        }
    }
}

// Lip sync: the picture of a moment goes with the voice stamped at that moment, whatever the
// voice's sound does against its stamps. The voice beeps in its frames of the first 100 ms of each
// second; the beep must be heard within 100 ms of the second's first picture on the screen, at
// the start, the middle and the end: voice stamped in batches, a sample clock 2% and 5% fast and
// slow against the stamps over 20 s, jitter, gaps, voice that starts late or ends before the
// pictures (also while it runs behind them), long frames, and voice that decodes to 2.5 times its
// time; also across a pause, a seek and 2x speed. All the voice is heard (the last: at the
// recording's pace), and the play lasts as long as the longer of its pictures and its voice's
// sound, with one end message.
void RealTimePlay::ExpectLipSync(const std::vector<Library>& libraries,
                                 const std::vector<LipSyncLayout>& layouts) {
    TempDir dir("realtime-lipsync");
    for (const Library library : libraries) {
        for (const LipSyncLayout& l : layouts) {
            const std::string name =
                std::string(library == Library::Tosk ? "tosk_" : "qel_") + l.name;
            SCOPED_TRACE(name);
            Row row{name.c_str(), library,     library == Library::Tosk ? 0x200u : 0x300u,
                    true,         IP::Trailer, 2,
                    0x3,          l.ms,        false,
                    true};
            row.voiceKbps = l.kbps;
            row.voiceBatch = l.batch;
            row.stampPermille = l.permille;
            row.jitterMs = l.jitterMs;
            row.seconds = l.seconds;
            row.gapMs = l.gapMs;
            row.voiceFromMs = l.fromMs;
            row.voiceUntilMs = l.untilMs;
            row.beeps = true;
            row.control = l.control;
            const Outcome o = Play(row, dir.path);

            // As long as the longer of the pictures and the voice's sound: the voice's sound (and
            // the silence where it is shorter than its time), then the pictures after its last
            // moment at their pace.
            const uint64_t length = uint64_t(l.seconds) * 1000;
            int first = 0, last = 0;
            for (int i = 0; i < VoiceFrames(row); ++i) {
                if (!VoiceWritten(row, i))
                    continue;
                first = first ? first : i + 1;
                last = i;
            }
            const uint64_t until = VoiceMomentMs(row, last) + uint64_t(l.ms);
            const uint64_t sound =
                VoiceMomentMs(row, first - 1) + uint64_t(VoiceFramesWritten(row)) * uint64_t(l.ms);
            // A pause lengthens the play, a seek or a faster speed shortens it.
            const uint64_t recording =
                VoiceOverrunMs(row)
                    ? length
                    : std::max(sound, until) + (length > until ? length - until : 0);
            const uint64_t lasts = uint64_t(
                int64_t(recording) - ControlShiftMs(row, std::numeric_limits<uint64_t>::max()));
            // Setting the active file again stands nothing: the voice plays on.
            const uint64_t controlSlack =
                row.control != Control::None && row.control != Control::Active ? kControlSlackMs
                                                                               : 0;
            // Where the voice pauses for longer than three pictures the pacer takes the pictures
            // on, and the voice comes back after the silence from the pictures' moment to its
            // own, placed within a notification period: each such gap may shorten the play by a
            // step.
            const uint64_t handBacks =
                uint64_t(l.gapMs) > 3000 / kFps ? uint64_t(l.seconds - 1) : 0;
            EXPECT_GE(o.played + kStepMs + controlSlack + handBacks * kStepMs, lasts);
            EXPECT_LE(o.played, lasts + 2 * kStepMs + VoiceOverrunMs(row) + controlSlack);
            if (library == Library::Tosk && SkippedMs(row).second == 0)
                ExpectVoiceHandedOver(row, o.voiceBytes);

            // Each second's beep against its first picture.
            std::vector<int64_t> offsets; // ms, + where the beep comes after the picture
            int beeping = 0;              // seconds with a beep
            for (int second = 1; second < l.seconds; ++second) {
                bool beeps = false;
                for (int i = 0; i < VoiceFrames(row); ++i)
                    beeps = beeps || (VoiceWritten(row, i) && Beeps(row, i) &&
                                      VoiceMomentMs(row, i) / 1000 == uint64_t(second));
                const auto [skippedFrom, skippedTo] = SkippedMs(row);
                if (!beeps || (uint64_t(second) * 1000 + 100 > skippedFrom &&
                               uint64_t(second) * 1000 < skippedTo))
                    continue;
                ++beeping;
                size_t flash = 0;
                while (flash < steps.size() && steps[flash].picture < second * kFps)
                    ++flash;
                int64_t nearest = std::numeric_limits<int64_t>::max();
                for (size_t k = 0; k < steps.size(); ++k) {
                    if (!steps[k].beep || (k > 0 && steps[k - 1].beep))
                        continue;
                    const int64_t off = (int64_t(k) - int64_t(flash)) * int64_t(kStepMs);
                    if (std::abs(off) < std::abs(nearest))
                        nearest = off;
                }
                // Voice of which frames are dropped may drop a second's beep.
                if (VoiceOverrunMs(row) && std::abs(nearest) > 300)
                    continue;
                EXPECT_LE(std::abs(nearest), 100) << "the beep of second " << second;
                offsets.push_back(nearest);
            }
            EXPECT_GE(offsets.size(), size_t(beeping) / (VoiceOverrunMs(row) ? 2 : 1));
            if (offsets.empty())
                continue;
            std::printf("%-40s played %6llu ms (lasts %6llu), beep after picture: start %+lld, "
                        "middle %+lld, end %+lld ms\n",
                        name.c_str(), static_cast<unsigned long long>(o.played),
                        static_cast<unsigned long long>(lasts),
                        static_cast<long long>(offsets.front()),
                        static_cast<long long>(offsets[offsets.size() / 2]),
                        static_cast<long long>(offsets.back()));
        }
    }
}

TEST_F(RealTimePlay, PicturesKeepWithTheVoicesMomentsInTOSKDecoder) {
    ExpectLipSync({Library::Tosk}, kLipSyncLayouts);
}

TEST_F(RealTimePlay, PicturesKeepWithTheVoicesMomentsInQelDecoder) {
    ExpectLipSync({Library::Qel}, kLipSyncLayouts);
}

TEST_F(RealTimePlay, PicturesKeepWithDriftingVoiceInTOSKDecoder) {
    ExpectLipSync({Library::Tosk}, kDriftLayouts);
}

TEST_F(RealTimePlay, PicturesKeepWithDriftingVoiceInQelDecoder) {
    ExpectLipSync({Library::Qel}, kDriftLayouts);
}

TEST_F(RealTimePlay, PicturesKeepWithTheVoiceThroughPauseSeekAndSpeed) {
    ExpectLipSync({Library::Tosk, Library::Qel}, kControlLayouts);
}

// The active file set again while its voice plays: the voice plays on where it is, the pictures
// with it, and the play still ends once the last voice is heard.
TEST_F(RealTimePlay, PicturesKeepWithTheVoiceWhenTheActiveFileIsSetAgain) {
    ExpectLipSync({Library::Qel}, kActiveLayouts);
}

// ---- A play's start, a recording's last moments and just after its end ------------------------

// What the caller does as a play starts, as a recording's last pictures play out, or just after
// its end: Pause and Resume, StopSound and PlaySound (TOSKDecoder), a seek back, another speed,
// another active channel; Stop; Pause, another speed and Resume (with the active file set again
// and its pane refreshed before the Resume: PauseSpeedActive; while the sound server stands
// still for kLateStallMs: StallPauseSpeed); the sound server standing still and, kLateForMs into
// it, another speed with the active file set again (StallSpeed); the sound server standing still
// and, a step after the end message, Pause and Resume (StallPause).
enum class Late {
    Pause,
    SoundOff,
    SeekBack,
    Faster,
    Slower,
    Active,
    Stop,
    PauseSpeed,
    PauseSpeedActive,
    StallSpeed,
    StallPauseSpeed,
    StallPause
};

// The sound server stands still from the control's moment on.
bool StandsStill(Late c) {
    return c == Late::StallSpeed || c == Late::StallPauseSpeed || c == Late::StallPause;
}
constexpr int kLateSeconds = 8;
constexpr int kLateSeekTo = 6;       // the seek made at once after Play
constexpr int kLateSeekBackTo = 4;   // where the seek back goes
constexpr uint64_t kLateForMs = 100; // a pause or a silence lasts this long
// When the control comes, in ms after Play: as the first pictures and voice start, within the
// last 0.2 s of the two seconds from the seek to the end (the voice that ends early ends 120 ms
// before the pictures), and 0: a step after the end message.
const uint64_t kLateMoments[] = {40, 1840, 1900, 1960, 0};
// Moments of the last 0.3 s, and 0: a step after the end message.
const uint64_t kEndMoments[] = {1720, 1840, 1900, 1960, 0};
// A Stop also comes just after the data has ended, as the last picture and voice play out.
const uint64_t kStopMoments[] = {1720, 1840, 1900, 1960, 1980, 0};
// The moments of the last 0.3 s alone.
const uint64_t kLastMoments[] = {1720, 1840, 1900, 1960};
constexpr uint64_t kLateStallMs = 1500; // the sound server stands still this long
const int kFasterLevels[] = {1, 2, 3, 4};
const int kSlowerLevels[] = {-1, -2, -3, -4};
const int kNoLevel[] = {0};

template <size_t N> std::vector<uint64_t> Moments(const uint64_t (&moments)[N]) {
    return std::vector<uint64_t>(moments, moments + N);
}
template <size_t N> std::vector<int> Levels(const int (&levels)[N]) {
    return std::vector<int>(levels, levels + N);
}

const char* LateName(Late c) {
    switch (c) {
    case Late::Pause:
        return "pause";
    case Late::SoundOff:
        return "sound_off";
    case Late::SeekBack:
        return "seek_back";
    case Late::Faster:
        return "faster";
    case Late::Slower:
        return "slower";
    case Late::Active:
        return "active";
    case Late::Stop:
        return "stop";
    case Late::PauseSpeed:
        return "pause_speed";
    case Late::PauseSpeedActive:
        return "pause_speed_active";
    case Late::StallSpeed:
        return "stall_speed";
    case Late::StallPauseSpeed:
        return "stall_pause_speed";
    case Late::StallPause:
        return "stall_pause";
    }
    return "?";
}

// A sound server's sink, taking sound only when Pull is called as the manual sink does: its
// write cursor runs kServerLeadBytes ahead of its play cursor, the sound it queues ahead.
class ServerSoundSink final : public plat::SoundSink {
public:
    static constexpr DWORD kServerLeadBytes = 2 * kStepBytes;
    void Attach(plat::SoundBuffer* buffer) override {
        SoundSink::Attach(buffer);
        buffer->SetWriteLead(kServerLeadBytes);
    }
    std::vector<uint8_t> Pull(DWORD bytes) {
        std::vector<uint8_t> out;
        RenderAll(bytes, &out);
        return out;
    }
};

// The exports a play in its last moments uses, of either library.
struct LateExports {
    std::function<void(int32_t)> seek;
    std::function<int32_t()> position;
    // Its start (true) and, kLateForMs later, its end; `level`: the speed level it sets.
    std::function<void(Late, bool, int)> control;
};

class StartAndEnd : public RealTimePlay {
protected:
    // Writes the row's recording once, for all the plays of a table; pane 1's pictures are
    // watched.
    void Prepare(Row& row, const std::filesystem::path& dir) {
        row.seconds = kLateSeconds;
        row.beeps = false;
        files.clear();
        if (row.library == Library::Tosk) {
            const FilePlan plan = ToskFilePlan(row, dir);
            paneHashes = WriteFile(row, plan).at(1);
            files.push_back(plan.path);
            return;
        }
        for (int c = 1; c <= row.channels; ++c) {
            const FilePlan plan = QelFilePlan(row, dir, c);
            const auto hashes = WriteFile(row, plan).at(1);
            if (c == 1)
                paneHashes = hashes;
            files.push_back(plan.path);
        }
    }

    // One play: Play, the seek to kLateSeekTo at once, then `control` at `at` ms (0: a step after
    // the end message), stepped on the manual clock until a while after the last end message.
    // `level`: the speed level a control sets.
    void PlayLate(const Row& row, Late control, uint64_t at, int level) {
        const std::string name = std::string(row.name) + "_" + LateName(control) +
                                 (level ? "_" + std::to_string(level) : std::string()) + "_at_" +
                                 (at ? std::to_string(at) : std::string("end"));
        SCOPED_TRACE(name);
        recorders.clear();
        const VideoMargins margins{2, 15, 2, 2};
        std::vector<HWND> panes;
        for (int i = 0; i < 4; ++i)
            panes.push_back(qeltest::FakePane(uintptr_t(100 + i)));
        Watch(panes[0], paneHashes);
        // Where the sound server stands still, and for the controls that set the active file
        // while paused, the output plays to a server's sink.
        std::shared_ptr<ServerSoundSink> server;
        if (StandsStill(control) || control == Late::PauseSpeedActive) {
            server = std::make_shared<ServerSoundSink>();
            plat::SetDefaultSoundSink(server);
        }
        LateExports exports;
        int32_t group = 0;
        if (row.library == Library::Tosk) {
            ASSERT_TRUE(QEL_InitDecoder(nullptr));
            ASSERT_TRUE(QEL_OpenFile(Wide(files[0]).c_str(), &margins, panes[0], panes[1], panes[2],
                                     panes[3]));
            QEL_SetFileEndMsg(end.hwnd(), kFileEnd);
            QEL_Play();
            exports.seek = [](int32_t s) { QEL_SetPlayPos(s); };
            exports.position = [] { return QEL_GetPlayPos(); };
            exports.control = [](Late c, bool start, int level) {
                switch (c) {
                case Late::Pause:
                    start ? QEL_Pause() : QEL_Resume();
                    break;
                case Late::PauseSpeed:
                case Late::PauseSpeedActive:
                case Late::StallPauseSpeed:
                    if (start) {
                        QEL_Pause();
                        realtimetest::Settle();
                        QEL_SetPlaySpeed(level);
                        if (c == Late::PauseSpeedActive) {
                            QEL_SetActivePort(1);
                            QEL_RefreshPlay(1);
                        }
                    } else {
                        QEL_Resume();
                    }
                    break;
                case Late::StallSpeed:
                    if (!start) {
                        QEL_SetPlaySpeed(level);
                        QEL_SetActivePort(1);
                    }
                    break;
                case Late::StallPause:
                    start ? QEL_Pause() : QEL_Resume();
                    break;
                case Late::Stop:
                    if (start)
                        QEL_Stop();
                    break;
                case Late::SoundOff:
                    start ? QEL_StopSound() : QEL_PlaySound();
                    break;
                case Late::SeekBack:
                    if (start)
                        QEL_SetPlayPos(kLateSeekBackTo);
                    break;
                case Late::Faster:
                case Late::Slower:
                    if (start)
                        QEL_SetPlaySpeed(c == Late::Faster ? 1 : -1);
                    break;
                case Late::Active:
                    if (start)
                        QEL_SetActivePort(2);
                    break;
                }
            };
        } else {
            ASSERT_TRUE(QELNET_Decoder_Init());
            group = QELNET_SyncGroup_Create();
            for (size_t i = 0; i < files.size(); ++i)
                ASSERT_EQ(QELNET_SyncGroup_AddFile(group, Wide(files[i]).c_str(), panes[i],
                                                   &margins, nullptr),
                          int32_t(i + 1));
            QELNET_SyncGroup_SetFileEndMsg(group, end.hwnd(), kFileEnd);
            QELNET_SyncGroup_Play(group);
            exports.seek = [group](int32_t s) { QELNET_SyncGroup_SetPos(group, s); };
            exports.position = [group] { return QELNET_SyncGroup_GetPos(group); };
            exports.control = [group](Late c, bool start, int level) {
                switch (c) {
                case Late::Pause:
                    start ? QELNET_SyncGroup_Pause(group) : QELNET_SyncGroup_Resume(group);
                    break;
                case Late::PauseSpeed:
                case Late::PauseSpeedActive:
                case Late::StallPauseSpeed:
                    if (start) {
                        QELNET_SyncGroup_Pause(group);
                        realtimetest::Settle();
                        QELNET_SyncGroup_SetSpeed(group, level);
                        if (c == Late::PauseSpeedActive) {
                            QELNET_SyncGroup_SetActive(group, 1);
                            QELNET_SyncGroup_RefreshPlay(group, 1);
                        }
                    } else {
                        QELNET_SyncGroup_Resume(group);
                    }
                    break;
                case Late::StallSpeed:
                    if (!start) {
                        QELNET_SyncGroup_SetSpeed(group, level);
                        QELNET_SyncGroup_SetActive(group, 1);
                    }
                    break;
                case Late::StallPause:
                    start ? QELNET_SyncGroup_Pause(group) : QELNET_SyncGroup_Resume(group);
                    break;
                case Late::Stop:
                    if (start)
                        QELNET_SyncGroup_Stop(group);
                    break;
                case Late::SeekBack:
                    if (start)
                        QELNET_SyncGroup_SetPos(group, kLateSeekBackTo);
                    break;
                case Late::Faster:
                case Late::Slower:
                    if (start)
                        QELNET_SyncGroup_SetSpeed(group, c == Late::Faster ? 1 : -1);
                    break;
                case Late::Active:
                    if (start)
                        QELNET_SyncGroup_SetActive(group, 2);
                    break;
                case Late::SoundOff:
                    break;
                }
            };
        }
        exports.seek(kLateSeekTo);
        realtimetest::Settle();

        const int last = kLateSeconds * kFps - 1;
        const bool pauses = control == Late::Pause || control == Late::PauseSpeed ||
                            control == Late::PauseSpeedActive || control == Late::StallPauseSpeed;
        // A seek back made before the end message plays on from there: the end comes again.
        bool playsAgain = false;
        // At a slow speed from `at` on, the rest of the recording lasts that many times longer.
        const uint64_t slowedBy =
            level < 0 && at
                ? (uint64_t(kLateSeconds - kLateSeekTo) * 1000 - std::min<uint64_t>(at, 2000)) *
                      ((uint64_t(1) << -level) - 1)
                : 0;
        const uint64_t lasts =
            uint64_t(kLateSeconds - kLateSeekTo) * 1000 +
            (control == Late::SeekBack ? uint64_t(kLateSeconds - kLateSeekBackTo) * 1000 : 0) +
            (pauses ? kLateForMs : 0) + (StandsStill(control) ? kLateStallMs : 0) + slowedBy;
        int ends = 0;
        int endsAfterStop = 0; // end messages that came after the Stop returned
        uint64_t played = 0;
        // 0 until known, for a control after the end (StallPause: the stall comes at `at`).
        uint64_t controlAt = control == Late::StallPause ? 0 : at;
        const uint64_t stallAt = StandsStill(control) ? at : 0;
        uint64_t endedAt = 0;      // the first end message
        uint64_t stoppedAt = 0;    // the Stop
        int shownAtEnd = -2;       // pane 1's picture then
        size_t shownAtControl = 0; // pane 1's pictures before the control
        bool controlled = false;
        int loudAfterEnd = 0; // steps of sound after the end message or the Stop
        for (uint64_t limit = lasts + 3000; played < limit; played += kStepMs) {
            realtimetest::Settle();
            if (const int taken = end.Take(kFileEnd)) {
                ends += taken;
                if (stoppedAt)
                    endsAfterStop += taken;
                if (!endedAt) {
                    endedAt = played;
                    shownAtEnd = recorders[0]->Last();
                }
                if ((at == 0 || control == Late::StallPause) && !controlAt)
                    controlAt = played + kStepMs;
            }
            // Half a second of steps after the end (or the Stop) and the control: nothing more
            // comes.
            if ((endedAt || stoppedAt) && controlled &&
                played >= std::max({endedAt, controlAt + kLateForMs,
                                    stallAt ? stallAt + kLateStallMs : 0}) +
                              500)
                break;
            // The position counts the seconds from the recording's start, also for a seek made
            // at once after Play.
            const bool movesTime = control == Late::SeekBack || control == Late::Faster ||
                                   control == Late::Slower || control == Late::Stop ||
                                   control == Late::PauseSpeed ||
                                   control == Late::PauseSpeedActive || StandsStill(control);
            if (!endedAt && !(controlled && movesTime)) {
                const int32_t pos = exports.position();
                EXPECT_GE(pos, kLateSeekTo + int32_t(played / 1000) - 1) << "at " << played;
                EXPECT_LE(pos, kLateSeekTo + int32_t(played / 1000) + 1) << "at " << played;
            }
            if (controlAt && played == controlAt) {
                shownAtControl = recorders[0]->Count();
                playsAgain = control == Late::SeekBack && !endedAt;
                // What came before the Stop returned is not after it.
                if (control == Late::Stop)
                    ends += end.Take(kFileEnd);
                exports.control(control, true, level);
                if (control == Late::Stop) {
                    stoppedAt = played;
                    if (!endedAt && ends) {
                        endedAt = played;
                        shownAtEnd = recorders[0]->Last();
                    }
                }
                controlled = true;
                realtimetest::Settle();
            } else if (controlAt && played == controlAt + kLateForMs) {
                exports.control(control, false, level);
                realtimetest::Settle();
            }
            clock.MoveQuietly(kStepMs * 1000);
            // The sound server stands still: the output consumes nothing.
            const bool stalled = stallAt && played >= stallAt && played < stallAt + kLateStallMs;
            if (!stalled) {
                const auto pcm = server ? server->Pull(kStepBytes) : sink->Pull(kStepBytes);
                // Once the end is reported, or the play stopped, nothing more is heard, whatever
                // the control.
                if ((endedAt || stoppedAt) &&
                    std::any_of(pcm.begin(), pcm.end(), [](uint8_t b) { return b != 0; }))
                    ++loudAfterEnd;
            }
            clock.WakeWaiters();
        }
        const std::vector<int> shown = recorders[0]->Shown();
        if (row.library == Library::Tosk) {
            QEL_Stop();
            QEL_CloseFile();
            QEL_ReleaseDecoder();
        } else {
            QELNET_SyncGroup_Stop(group);
            QELNET_SyncGroup_Destroy(group);
            QELNET_Decoder_Cleanup();
        }
        plat::SetDefaultSoundSink(sink);
        realtimetest::Settle();
        const int late = end.Take(kFileEnd);
        ends += late;
        if (stoppedAt)
            endsAfterStop += late;

        if (control == Late::Stop) {
            // The end comes only where the play ended before the Stop, and none after it.
            EXPECT_EQ(endsAfterStop, 0) << "end messages after the Stop returned";
            EXPECT_LE(ends, 1) << "end messages";
            if (at == 0) {
                EXPECT_EQ(ends, 1) << "end messages";
            }
        } else {
            EXPECT_EQ(ends, 1) << "end messages";
        }
        if (endedAt) {
            EXPECT_EQ(shownAtEnd, last) << "pane 1's picture at the end message";
        }
        EXPECT_EQ(loudAfterEnd, 0) << "steps of sound after the end message or the Stop";
        EXPECT_TRUE(std::find(shown.begin(), shown.end(), kLateSeekTo * kFps) != shown.end())
            << "the picture of the seek";
        // A pause holds the end too: it comes after the resume.
        if (pauses && at != 0 && endedAt > controlAt) {
            EXPECT_GE(endedAt, controlAt + kLateForMs) << "the end while paused";
        }
        if (playsAgain) {
            // From the new position to the end, in order.
            const std::vector<int> after(shown.begin() + std::ptrdiff_t(shownAtControl),
                                         shown.end());
            const auto from = std::find(after.begin(), after.end(), kLateSeekBackTo * kFps);
            EXPECT_TRUE(from != after.end()) << "the picture of the seek back";
            EXPECT_TRUE(std::is_sorted(from, after.end())) << "the pictures after the seek back";
            EXPECT_GE(endedAt + kStepMs,
                      controlAt + uint64_t(kLateSeconds - kLateSeekBackTo) * 1000 - kControlSlackMs)
                << "the end after the seek back";
        }
        std::printf("%-44s end %s at %5llu ms, %zu pictures in pane 1\n", name.c_str(),
                    ends == 1 ? "once"
                    : ends    ? "TWICE"
                              : "NEVER",
                    static_cast<unsigned long long>(endedAt), shown.size());
    }

    // Every control at every moment, on a recording whose voice ends 120 ms before its pictures
    // and on one whose voice runs to their end.
    // `moments`: when the controls come; `levels`: the speed levels of the controls that set
    // one.
    void ExpectOneEndWhateverComes(Library library, const std::vector<Late>& controls,
                                   const std::vector<uint64_t>& moments = Moments(kLateMoments),
                                   const std::vector<int>& levels = Levels(kNoLevel)) {
        TempDir dir("realtime-late");
        const bool tosk = library == Library::Tosk;
        for (const int voiceUntilMs : {kLateSeconds * 1000 - 120, 0}) {
            const std::string name = std::string(tosk ? "tosk" : "qel") +
                                     (voiceUntilMs ? "_voice_ends_early" : "_voice_to_the_end");
            Row row{name.c_str(), library,     tosk ? 0x200u : 0x300u,
                    true,         IP::Trailer, tosk ? 4 : 2,
                    0xF,          20,          false,
                    true};
            row.voiceUntilMs = voiceUntilMs;
            Prepare(row, dir.path);
            for (const Late control : controls)
                for (const uint64_t at : moments)
                    for (const int level : levels)
                        PlayLate(row, control, at, level);
        }
    }

    std::vector<std::filesystem::path> files;
    std::vector<uint64_t> paneHashes;
};

TEST_F(StartAndEnd, PauseOrSilenceInTOSKDecoderEndsOnce) {
    ExpectOneEndWhateverComes(Library::Tosk, {Late::Pause, Late::SoundOff});
}

TEST_F(StartAndEnd, SpeedOrActiveChannelInTOSKDecoderEndsOnce) {
    ExpectOneEndWhateverComes(Library::Tosk, {Late::Faster, Late::Slower, Late::Active});
}

TEST_F(StartAndEnd, SeekBackInTOSKDecoderPlaysOnFromThere) {
    ExpectOneEndWhateverComes(Library::Tosk, {Late::SeekBack});
}

TEST_F(StartAndEnd, ControlsInQelDecoderEndOnce) {
    ExpectOneEndWhateverComes(Library::Qel,
                              {Late::Pause, Late::Faster, Late::Slower, Late::Active});
}

TEST_F(StartAndEnd, SeekBackInQelDecoderPlaysOnFromThere) {
    ExpectOneEndWhateverComes(Library::Qel, {Late::SeekBack});
}

// A Stop in the last moments, just after the data ended or after the end message: no end
// message comes after it has returned (the player would take one for the play it starts next).
TEST_F(StartAndEnd, StopInTOSKDecoderPostsNoEndAfterIt) {
    ExpectOneEndWhateverComes(Library::Tosk, {Late::Stop}, Moments(kStopMoments));
}

TEST_F(StartAndEnd, StopInQelDecoderPostsNoEndAfterIt) {
    ExpectOneEndWhateverComes(Library::Qel, {Late::Stop}, Moments(kStopMoments));
}

// Pause, another speed and Resume in the last moments (also with the active file set again and
// its pane refreshed before the Resume, and while the sound server stands still), and after the
// end message: one end message, and nothing heard after it.
TEST_F(StartAndEnd, PauseFasterAndResumeInQelDecoderEndsOnce) {
    ExpectOneEndWhateverComes(Library::Qel, {Late::PauseSpeed}, Moments(kEndMoments),
                              Levels(kFasterLevels));
}

TEST_F(StartAndEnd, PauseSlowerAndResumeInQelDecoderEndsOnce) {
    ExpectOneEndWhateverComes(Library::Qel, {Late::PauseSpeed}, Moments(kEndMoments),
                              Levels(kSlowerLevels));
}

TEST_F(StartAndEnd, PauseSpeedActiveFileAndResumeInQelDecoderEndsOnce) {
    ExpectOneEndWhateverComes(Library::Qel, {Late::PauseSpeedActive}, Moments(kLastMoments),
                              {1, 4, -1, -2});
}

TEST_F(StartAndEnd, PauseSpeedAndResumeWhileTheSoundServerStandsStillInQelDecoderEndsOnce) {
    ExpectOneEndWhateverComes(Library::Qel, {Late::StallPauseSpeed}, Moments(kLastMoments),
                              {1, 4, -1, -2});
}

// A slower speed, with the active file set again, while the sound server stands still in the
// last moments: one end message.
TEST_F(StartAndEnd, SlowerWhileTheSoundServerStandsStillInQelDecoderEndsOnce) {
    ExpectOneEndWhateverComes(Library::Qel, {Late::StallSpeed}, Moments(kLastMoments),
                              Levels(kSlowerLevels));
}

// Pause and Resume after the end message, after another speed or with voice left unheard by a
// sound server that stood still: nothing is heard after the end message.
TEST_F(StartAndEnd, ResumeAfterTheEndInTOSKDecoderIsSilent) {
    ExpectOneEndWhateverComes(Library::Tosk, {Late::PauseSpeed}, {0}, {-2, 2});
    ExpectOneEndWhateverComes(Library::Tosk, {Late::StallPause}, Moments(kLastMoments));
}

TEST_F(StartAndEnd, ResumeAfterTheEndInQelDecoderIsSilent) {
    ExpectOneEndWhateverComes(Library::Qel, {Late::StallPause}, Moments(kLastMoments));
}

// StopSound in a recording's last second, after a seek to its start: four channels whose voice
// runs to the end, stamped a frame at a time, ten and fifty frames to a stamp (a recorder that
// stamps its sound in batches). The pictures read ahead with the voice dropped, and those after,
// are each shown at its own moment, and the end message comes at the last picture's moment, as in
// the same play without the StopSound. A StopSound during a pause shows nothing until the resume,
// and the pictures then go on at their moments, the pause not counted.
TEST_F(StartAndEnd, SilenceInTheLastSecondInTOSKDecoderShowsEachPictureAtItsMoment) {
    constexpr int kSeekTo = kLateSeconds - 1;
    constexpr int kFirst = kSeekTo * kFps;
    constexpr int kLast = kLateSeconds * kFps - 1;
    constexpr uint64_t kPauseMs = 200;
    // In ms after the seek; 0: none. A StopSound during a pause comes half way through it.
    struct Moments {
        uint64_t soundOff;
        uint64_t pause;
    };
    const Moments kMoments[] = {{0, 0},   {200, 0}, {400, 0},
                                {700, 0}, {900, 0}, {300 + kPauseMs / 2, 300}};
    TempDir dir("realtime-silenced");
    for (const int batch : {1, 10, 50}) {
        const std::string file = "tosk_voice_batch_" + std::to_string(batch);
        Row row{file.c_str(), Library::Tosk, 0x200, true, IP::Trailer, 4, 0xF, 20, false, true};
        row.seconds = kLateSeconds;
        row.voiceBatch = batch;
        const FilePlan plan = ToskFilePlan(row, dir.path);
        const auto hashes = WriteFile(row, plan);
        for (const Moments& m : kMoments) {
            const uint64_t resume = m.pause ? m.pause + kPauseMs : 0;
            const std::string name =
                file + (m.pause ? "_paused_at_" + std::to_string(m.pause) : std::string()) +
                (m.soundOff ? "_sound_off_at_" + std::to_string(m.soundOff)
                            : std::string("_sound_on"));
            SCOPED_TRACE(name);
            recorders.clear();
            const VideoMargins margins{2, 15, 2, 2};
            HWND panes[4];
            for (int c = 1; c <= 4; ++c) {
                panes[c - 1] = qeltest::FakePane(uintptr_t(100 + c));
                Watch(panes[c - 1], hashes.at(c));
            }
            ASSERT_TRUE(QEL_InitDecoder(nullptr));
            ASSERT_TRUE(QEL_OpenFile(Wide(plan.path).c_str(), &margins, panes[0], panes[1],
                                     panes[2], panes[3]));
            QEL_SetFileEndMsg(end.hwnd(), kFileEnd);
            QEL_Play();
            QEL_SetPlayPos(kSeekTo);
            realtimetest::Settle();

            // Per pane: when each picture was first seen, in ms after the seek.
            std::vector<std::map<int, uint64_t>> shownAt(recorders.size());
            std::vector<size_t> seen(recorders.size(), 0);
            int ends = 0;
            uint64_t endedAt = 0;
            for (uint64_t played = 0; played < 3000; played += kStepMs) {
                realtimetest::Settle();
                for (size_t i = 0; i < recorders.size(); ++i) {
                    const std::vector<int> shown = recorders[i]->Shown();
                    for (; seen[i] < shown.size(); ++seen[i])
                        shownAt[i].emplace(shown[seen[i]], played);
                }
                if (const int taken = end.Take(kFileEnd)) {
                    ends += taken;
                    endedAt = endedAt ? endedAt : played;
                }
                if (endedAt && played >= endedAt + 500)
                    break;
                const std::pair<uint64_t, void (*)()> controls[] = {
                    {m.pause, [] { QEL_Pause(); }},
                    {m.soundOff, [] { QEL_StopSound(); }},
                    {resume, [] { QEL_Resume(); }}};
                for (const auto& [at, control] : controls) {
                    if (at && played == at) {
                        control();
                        realtimetest::Settle();
                    }
                }
                clock.MoveQuietly(kStepMs * 1000);
                sink->Pull(kStepBytes);
                clock.WakeWaiters();
            }
            std::vector<std::vector<int>> shown;
            for (auto& r : recorders)
                shown.push_back(r->Shown());
            QEL_Stop();
            QEL_CloseFile();
            QEL_ReleaseDecoder();
            realtimetest::Settle();
            ends += end.Take(kFileEnd);

            EXPECT_EQ(ends, 1) << "end messages";
            // The last picture's time is over a second after the seek (and the pause): the end
            // then, posted once the channels have taken it (a step or two later on a busy
            // machine). The pause's start and end each take the pacing over afresh: what comes
            // after it is judged kControlSlackMs wider, as in the other rows with a control.
            const uint64_t length =
                uint64_t(kLateSeconds - kSeekTo) * 1000 + (m.pause ? kPauseMs : 0);
            const uint64_t controlSlack = m.pause ? kControlSlackMs : 0;
            EXPECT_GE(endedAt + kStepMs + controlSlack, length) << "the end message";
            EXPECT_LE(endedAt, length + 2 * kStepMs + controlSlack) << "the end message";
            int64_t worst = 0; // the picture furthest from its moment, + late
            for (size_t i = 0; i < recorders.size(); ++i) {
                SCOPED_TRACE("pane " + std::to_string(i + 1));
                // From the seek's picture to the last, in order, none left out, none twice.
                const auto from = std::find(shown[i].begin(), shown[i].end(), kFirst);
                std::vector<int> all(kLast - kFirst + 1);
                std::iota(all.begin(), all.end(), kFirst);
                EXPECT_EQ(std::vector<int>(from, shown[i].end()), all);
                int offMoment = 0;
                for (int k = kFirst; k <= kLast; ++k) {
                    const auto it = shownAt[i].find(k);
                    if (it == shownAt[i].end())
                        continue;
                    // A picture shown after the pause began comes that much later.
                    const bool afterPause = m.pause && it->second > m.pause;
                    EXPECT_FALSE(afterPause && it->second <= resume)
                        << "picture " << k << " shown at " << it->second << " ms, while paused";
                    const int64_t moment =
                        int64_t(k - kFirst) * (1000 / kFps) + (afterPause ? int64_t(kPauseMs) : 0);
                    const int64_t off = int64_t(it->second) - moment;
                    const int64_t slack = kSlackMs + (afterPause ? int64_t(kControlSlackMs) : 0);
                    if (std::abs(off) > slack && !offMoment++) {
                        ADD_FAILURE() << "picture " << k << " shown at " << it->second
                                      << " ms, its moment " << moment << " ms";
                    }
                    worst = std::abs(off) > std::abs(worst) ? off : worst;
                    if (endedAt) {
                        EXPECT_LE(it->second, endedAt)
                            << "picture " << k << " after the end message";
                    }
                }
                EXPECT_EQ(offMoment, 0) << "pictures shown off their moment";
            }
            std::printf("%-48s end at %5llu ms, picture furthest off its moment %+lld ms\n",
                        name.c_str(), static_cast<unsigned long long>(endedAt),
                        static_cast<long long>(worst));
        }
    }
}

} // namespace
