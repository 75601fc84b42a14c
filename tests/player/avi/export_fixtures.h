// Recordings for the export tests, made with the recording writer: four channels (version 0x200,
// 352 x 288, 25 pictures a second) whose pictures are solid colours of their own (libx264 through
// ffmpeg's colour source), or whose brightness is their time, and whose voice is a tone of its own
// (400 x channel Hz).
#pragma once

#include "platform/media/avi_tools.h"

#include <RecordingWriter.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace avitest {

using qeltest::Rgb;

constexpr std::array<Rgb, 4> kChannelColours = {
    Rgb{220, 30, 30},  // channel 1: red
    Rgb{30, 200, 40},  // channel 2: green
    Rgb{30, 40, 220},  // channel 3: blue
    Rgb{230, 220, 40}, // channel 4: yellow
};

inline double ToneOf(int channel) {
    return 400.0 * channel;
}

// The access units of the H.264 stream in `file`, each marked key when it holds an IDR slice.
inline std::vector<recwriter::AccessUnit> AccessUnitsOf(const std::filesystem::path& file) {
    std::vector<recwriter::AccessUnit> units;
    for (auto& data : qeltest::SplitAccessUnits(qeltest::ReadFile(file))) {
        bool key = false;
        for (size_t i = 0; i + 3 < data.size(); ++i)
            if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && (data[i + 3] & 0x1F) == 5)
                key = true;
        units.push_back({std::move(data), key});
    }
    return units;
}

// `frames` pictures of one colour as H.264 access units (an IDR every 25).
inline std::vector<recwriter::AccessUnit> SolidColourUnits(const std::filesystem::path& scratch,
                                                           Rgb colour, int frames) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X%02X%02X", colour.r, colour.g, colour.b);
    bool ok = false;
    qeltest::RunTool("ffmpeg -nostdin -v error -y -f lavfi -i color=c=0x" + std::string(hex) +
                         ":size=352x288:rate=25 -frames:v " + std::to_string(frames) +
                         " -c:v libx264 -preset veryfast -g 25 -bf 0 -pix_fmt yuv420p"
                         " -x264-params aud=1 -f h264 '" +
                         scratch.string() + "'",
                     &ok);
    if (!ok)
        throw std::runtime_error("ffmpeg could not make the colour stream");
    return AccessUnitsOf(scratch);
}

// Writes the recording; `seconds` long, voice on every channel when `voice`.
inline recwriter::Layout WriteColourRecording(const std::filesystem::path& path, int seconds,
                                              bool voice = true) {
    recwriter::FileOptions o;
    o.version = recwriter::kVersion200;
    o.framesPerSecond = 25;
    o.width = 352;
    o.height = 288;
    o.hasAudio = voice;
    o.channelEnabled = {1, 1, 1, 1};
    o.index = recwriter::IndexPlace::Trailer;
    recwriter::RecordingWriter writer(o);
    const int frames = seconds * 25;
    std::array<std::vector<recwriter::AccessUnit>, 4> video;
    std::array<std::vector<std::vector<uint8_t>>, 4> tones;
    for (int c = 1; c <= 4; ++c) {
        video[size_t(c - 1)] = SolidColourUnits(path.string() + ".ch" + std::to_string(c) + ".h264",
                                                kChannelColours[size_t(c - 1)], frames);
        if (voice)
            tones[size_t(c - 1)] = recwriter::EncodeVoiceFrames(frames, 320, ToneOf(c));
    }
    const uint64_t start = 1700000000000ull;
    for (int i = 0; i < frames; ++i) { // one picture and one 40 ms voice frame per channel
        for (int c = 1; c <= 4; ++c) {
            const auto& au = video[size_t(c - 1)].at(size_t(i));
            writer.Add(
                {recwriter::kKindVideo, uint8_t(c), au.key, start + uint64_t(i) * 40, au.data});
        }
        if (voice)
            for (int c = 1; c <= 4; ++c)
                writer.Add({recwriter::kKindAudio, uint8_t(c), false, start + uint64_t(i) * 40,
                            tones[size_t(c - 1)].at(size_t(i))});
    }
    recwriter::Layout layout;
    if (!writer.Write(path.string(), &layout))
        throw std::runtime_error("cannot write " + path.string());
    return layout;
}

// `frames` pictures (25 a second) whose brightness is their time: luma 20 + N for picture N, 20 +
// 25 a second (limited range), as H.264 access units (an IDR every 25).
inline std::vector<recwriter::AccessUnit> TimeBrightnessUnits(const std::filesystem::path& scratch,
                                                              int frames) {
    bool ok = false;
    qeltest::RunTool("ffmpeg -nostdin -v error -y -f lavfi -i "
                     "'color=c=black:size=352x288:rate=25,format=yuv420p,"
                     "geq=lum=20+N:cb=128:cr=128' -frames:v " +
                         std::to_string(frames) +
                         " -c:v libx264 -preset veryfast -qp 10 -g 25 -bf 0 -pix_fmt yuv420p"
                         " -x264-params aud=1 -f h264 '" +
                         scratch.string() + "'",
                     &ok);
    if (!ok)
        throw std::runtime_error("ffmpeg could not make the time stream");
    return AccessUnitsOf(scratch);
}

// The voice of a recording whose pictures are their time.
struct TimeVoice {
    bool header = true;      // the header says the recording carries voice
    unsigned channels = 0xF; // bit c-1: channel c has voice frames (its tone, ToneOf)
    int quietFromMs = -1;    // no voice frames from this moment (-1: none missing)
    int quietToMs = 0;       // up to this one (0: to the end)
    int frameMs = 40;        // the sound of a frame
    int kbps = 16;           // coded at (40: each frame decodes to 2.5 times its sound)
    int batch = 1;           // frames that share one timestamp
    double stampScale = 1.0; // the time between stamps against the sound (0.95: stamps short)
    int jitterMs = 0;        // stamps off their time by up to this much, either way
    int gapMs = 0;           // no voice frames for this long at each whole second of the sound
    int markEveryMs = 0;     // kMarkMs of the sound from the middle of each such span is a mark
    static constexpr int kMarkMs = 100;
    static constexpr double kMarkHz = 1200;
    bool Speaks(int ms) const {
        if (gapMs > 0 && ms >= 1000 && ms % 1000 < gapMs)
            return false;
        return quietFromMs < 0 || ms < quietFromMs || (quietToMs > 0 && ms >= quietToMs);
    }
    // Whether the sound of frame `k` is a mark.
    bool Marks(int k) const {
        const int within = k * frameMs % std::max(markEveryMs, 1) - markEveryMs / 2;
        return markEveryMs > 0 && within >= 0 && within < kMarkMs;
    }
    // The sound recorded in `seconds` of recording, ms: the frames stamped before its end.
    int SoundMs(int seconds) const {
        int ms = 0;
        for (int k = 0; k < seconds * 1250 / frameMs; ++k)
            if (StampOf(k) < int64_t(seconds) * 1000 && Speaks(k * frameMs))
                ms += frameMs;
        return ms;
    }
    // The timestamp of frame `k` (its sound from k x frameMs on), from the recording's start.
    int64_t StampOf(int k) const {
        const int64_t at = int64_t(k / batch) * batch * frameMs;
        const int64_t jitter = jitterMs ? int64_t(k * 7919 % (2 * jitterMs + 1)) - jitterMs : 0;
        return std::max<int64_t>(int64_t(double(at) * stampScale) + jitter, 0);
    }
    // The moment of frame `k` on the recording's time: its stamp, after the sound of the frames
    // before it on the same stamp.
    int64_t MomentOf(int k) const { return StampOf(k) + int64_t(k % batch) * frameMs; }
};

// Writes a recording of four channels `seconds` long whose pictures are their time
// (TimeBrightnessUnits, every channel the same; bit c-1 of `pictures`: channel c has pictures, the
// others are recorded cameras that sent none) with the voice `voice` says.
inline void WriteTimeRecording(const std::filesystem::path& path, int seconds, TimeVoice voice,
                               unsigned pictures = 0xF) {
    recwriter::FileOptions o;
    o.version = recwriter::kVersion200;
    o.framesPerSecond = 25;
    o.width = 352;
    o.height = 288;
    o.hasAudio = voice.header;
    o.channelEnabled = {1, 1, 1, 1};
    o.index = recwriter::IndexPlace::Trailer;
    recwriter::RecordingWriter writer(o);
    const int frames = seconds * 25;
    const auto video = TimeBrightnessUnits(path.string() + ".h264", frames);
    // Voice frames as long as the recording's sound, stamped as `voice` says; those stamped past
    // the pictures' end are not recorded.
    const int voiceFrames = seconds * 1250 / voice.frameMs;
    std::array<std::vector<std::vector<uint8_t>>, 4> tones;
    for (int c = 1; c <= 4; ++c)
        if (voice.channels & (1u << (c - 1))) {
            std::vector<double> hz(size_t(voiceFrames), ToneOf(c));
            for (int k = 0; k < voiceFrames; ++k)
                if (voice.Marks(k))
                    hz[size_t(k)] = TimeVoice::kMarkHz;
            tones[size_t(c - 1)] = recwriter::EncodeVoiceFrames(hz, voice.frameMs * 8, voice.kbps);
        }
    struct Timed {
        int64_t at;
        recwriter::Frame frame;
    };
    std::vector<Timed> timed;
    const uint64_t start = 1700000000000ull;
    for (int i = 0; i < frames; ++i) { // one picture per channel every 40 ms
        const int64_t at = int64_t(i) * 40;
        for (int c = 1; c <= 4; ++c)
            if (pictures & (1u << (c - 1)))
                timed.push_back({at,
                                 {recwriter::kKindVideo, uint8_t(c), video.at(size_t(i)).key,
                                  start + uint64_t(at), video.at(size_t(i)).data}});
    }
    for (int k = 0; k < voiceFrames; ++k) {
        const int64_t at = voice.StampOf(k);
        if (at >= int64_t(seconds) * 1000 || !voice.Speaks(k * voice.frameMs))
            continue;
        for (int c = 1; c <= 4; ++c)
            if (!tones[size_t(c - 1)].empty())
                timed.push_back({at,
                                 {recwriter::kKindAudio, uint8_t(c), false, start + uint64_t(at),
                                  tones[size_t(c - 1)].at(size_t(k))}});
    }
    std::stable_sort(timed.begin(), timed.end(),
                     [](const Timed& a, const Timed& b) { return a.at < b.at; });
    for (const Timed& t : timed)
        writer.Add(t.frame);
    if (!writer.Write(path.string()))
        throw std::runtime_error("cannot write " + path.string());
}

// The power of `hz` in a run of samples (Goertzel).
inline double PowerAt(const std::vector<int16_t>& pcm, size_t from, size_t count, double hz,
                      double rate = 8000) {
    const double w = 2 * M_PI * hz / rate, k = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = from; i < from + count && i < pcm.size(); ++i) {
        const double s0 = pcm[i] + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - k * s1 * s2;
}

// The strongest frequency of a run of samples among 100..2000 Hz in 10 Hz steps (Goertzel).
inline double DominantFrequency(const std::vector<int16_t>& pcm, size_t from, size_t count,
                                double rate = 8000) {
    double best = 0, bestPower = -1;
    for (double f = 100; f <= 2000; f += 10) {
        const double w = 2 * M_PI * f / rate, k = 2 * std::cos(w);
        double s1 = 0, s2 = 0;
        for (size_t i = from; i < from + count && i < pcm.size(); ++i) {
            const double s0 = pcm[i] + k * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
        if (power > bestPower) {
            bestPower = power;
            best = f;
        }
    }
    return best;
}

} // namespace avitest
