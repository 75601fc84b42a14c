// Fixture maker for recordings: writes recording files of every container version (0x101, 0x102,
// 0x200, 0x300) byte by byte from the container's layout tables, with real H.264 (libx264 through
// libavcodec), real G.726 voice frames and GPS frames, a key-frame index in the file, in the
// trailer or in a ".idx" side file, and optional damage (truncation, garbage, broken headers).
//
// The writer shares no code with the readers in decoder/common on purpose: a misread layout there
// shows up as a failing test instead of two matching mistakes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace recwriter {

constexpr uint32_t kVersion101 = 0x101;
constexpr uint32_t kVersion102 = 0x102;
constexpr uint32_t kVersion200 = 0x200;
constexpr uint32_t kVersion300 = 0x300;

constexpr uint8_t kKindVideo = 1;
constexpr uint8_t kKindAudio = 2;
constexpr uint8_t kKindGps = 4;

// One frame to write.
struct Frame {
    uint8_t kind = kKindVideo;
    uint8_t channel = 1; // 1 to 4; versions 0x101/0x102 store the kind alone
    bool key = false;
    uint64_t timestampMs = 0;
    std::vector<uint8_t> payload;
    int typeByte = -1; // >= 0: written as the Type byte as it stands (odd kinds, bad channels)
};

enum class IndexPlace {
    None,
    Header,   // 0x101/0x102: after the frames, named by header offsets 44/48
    Trailer,  // 0x102/0x200/0x300: after the frames, named by the trailer
    SideFile, // 0x300: entries in "<path>.idx"
};

struct ChannelInfo {
    uint16_t present = 0;
    uint16_t audioFlag = 0;
    uint16_t width = 0;
    uint16_t height = 0;
};

struct FileOptions {
    uint32_t version = kVersion102;
    std::string name = "REC0001"; // up to 20 bytes; 20 bytes leave no NUL
    uint8_t framesPerSecond = 25;
    uint16_t width = 352; // 0x101/0x102/0x200 header, and 0x300 header
    uint16_t height = 288;
    uint32_t headerWord = 0;                           // header offset 32
    uint8_t headerByte = 0;                            // header offset 42 (0x300: 38)
    bool hasAudio = false;                             // header offset 43 (0x300: 39)
    std::array<uint8_t, 4> channelEnabled{1, 0, 0, 0}; // 0x200
    std::array<ChannelInfo, 4> channels{};             // 0x300; all zero: channel 1 from the above
    std::optional<uint32_t> headerDuration;            // default: the computed duration
    bool trailer = true;                               // ignored for 0x101
    std::optional<uint32_t> trailerDuration;           // default: the computed duration
    IndexPlace index = IndexPlace::Trailer;
    // Raw header index fields (0x101/0x102), written instead of what `index` implies.
    std::optional<uint32_t> headerIndexOffset, headerIndexSize;
    // Entries written instead of the computed ones (timestamp, frame offset).
    std::optional<std::vector<std::pair<uint32_t, uint32_t>>> indexOverride;
};

// Damage applied while the file is assembled; offsets in the layout account for it.
struct Damage {
    std::vector<std::pair<size_t, std::vector<uint8_t>>> garbageBefore; // bytes before frame i
    std::vector<size_t> breakMagic;                          // frame i gets a wrong Magic1
    std::vector<std::pair<size_t, uint16_t>> declaredLength; // frame i claims this PayloadLength
    std::optional<uint64_t> truncateTo;                      // cut the file to this many bytes
    uint64_t cutFromEnd = 0;                                 // or drop this many bytes at the end
};

struct WrittenFrame {
    uint64_t offset = 0; // of the frame header
    uint8_t typeByte = 0;
    uint8_t kind = 0;
    uint8_t channel = 0;
    bool key = false;
    uint64_t timestampMs = 0;
    std::vector<uint8_t> payload;
    bool complete = true; // still whole after truncation
};

struct Layout {
    std::vector<WrittenFrame> frames;
    std::vector<std::pair<uint32_t, uint32_t>> index; // (timestamp low word, frame offset)
    uint32_t indexOffset = 0;
    uint32_t indexSize = 0;
    uint32_t duration = 0; // computed: whole seconds of video, one index entry per second
    uint64_t fileSize = 0;
    bool hasTrailer = false;
    std::string path;
    std::string sidePath; // empty without a side file
};

class RecordingWriter {
public:
    explicit RecordingWriter(FileOptions options) : m_options(std::move(options)) {}

    // Throws std::invalid_argument for a payload over 65535 bytes (PayloadLength is 16 bits).
    void Add(Frame frame);
    void SetDamage(Damage damage) { m_damage = std::move(damage); }
    const FileOptions& Options() const { return m_options; }
    const std::vector<Frame>& Frames() const { return m_frames; }

    // The file's bytes (and the side file's, when the index goes there).
    std::vector<uint8_t> Build(Layout* layout = nullptr,
                               std::vector<uint8_t>* sideFile = nullptr) const;
    // Writes `path` (and "<path>.idx"); false when a file cannot be written.
    bool Write(const std::string& path, Layout* layout = nullptr) const;

private:
    FileOptions m_options;
    std::vector<Frame> m_frames;
    Damage m_damage;
};

// ---- Media made with FFmpeg --------------------------------------------------------------------

struct AccessUnit {
    std::vector<uint8_t> data; // Annex B; key units carry SPS and PPS
    bool key = false;
};

struct VideoOptions {
    int width = 352;
    int height = 288;
    int fps = 25;
    int gop = 25; // an IDR every `gop` frames, nothing else
    int frames = 50;
    int pattern = 0; // varies the picture (one per channel)
};

// A moving test pattern encoded with libx264 (baseline, no B-frames), one access unit per frame.
// Results are cached per options within the process. Throws std::runtime_error on failure.
std::vector<AccessUnit> EncodeH264(const VideoOptions& options);

// `count` voice frames of a tone (440 Hz unless `toneHz` says otherwise): 4-byte header (0x00,
// 0x01, codeword length in 16-bit words, frame counter) and G.726 at `kbps` kbit/s (16, 24, 32
// or 40: 2 to 5 bits a sample), little-endian packing (`samplesPerFrame` x bits / 8 bytes, a
// whole number of 16-bit words, at most 255). Throws std::runtime_error on failure.
std::vector<std::vector<uint8_t>> EncodeVoiceFrames(int count, int samplesPerFrame = 320,
                                                    double toneHz = 440.0, int kbps = 16);
// The same with a tone of its own for each frame (`frameHz`, one per frame), its phase running on
// from frame to frame.
std::vector<std::vector<uint8_t>> EncodeVoiceFrames(const std::vector<double>& frameHz,
                                                    int samplesPerFrame = 320, int kbps = 16);

struct GpsFix {
    uint8_t mark1 = 'A';
    double longitude = 11356.1234; // dddmm.mmmm
    uint8_t mark2 = 'E';
    double latitude = 2232.5678; // ddmm.mmmm
    uint8_t mark3 = 'N';
    float speedKnots = 12.5f;
    std::array<uint8_t, 4> raw1{};
    std::array<uint8_t, 8> raw2{};
};
// The 40-byte GPS payload: longitude as 10 characters at 1, latitude as 11 characters at 12.
std::vector<uint8_t> MakeGpsPayload(const GpsFix& fix);

// ---- Whole recordings ---------------------------------------------------------------------------

struct RecordingSpec {
    FileOptions file;
    int seconds = 2;
    int channels = 1; // 0x200 and 0x300: interleaved channels 1..n; others: 1
    // 0x200 and 0x300: bit c-1 set = channel c recorded; 0 = channels 1..`channels`.
    uint8_t channelMask = 0;
    // Each channel's voice is a tone of its own (channel c: 400 x c Hz) instead of one shared
    // 440 Hz tone, so that a listener can tell the channels apart.
    bool distinctVoice = false;
    int gop = 25; // frames between key frames
    bool audio = false;
    // The voice when `audio`: G.726 at `voiceKbps` kbit/s in frames of `voiceMs` milliseconds,
    // in the recorded channels whose bit (c-1) is set in `voiceMask` (0: every recorded channel).
    int voiceKbps = 16;
    int voiceMs = 40;
    uint8_t voiceMask = 0;
    // When not 0: every `voiceMarkEvery`-th voice frame (0, n, 2n, ...) is a tone of `voiceMarkHz`
    // instead, a mark whose moment can be found in what is heard.
    int voiceMarkEvery = 0;
    double voiceMarkHz = 880.0;
    // 0x200 and 0x300: bit c-1 set = channel c is enabled (0x300: a channel record) but gets no
    // frame at all.
    uint8_t emptyChannelMask = 0;
    bool gps = false;
    uint64_t startMs = 1700000000000ull; // first timestamp (the high word is not zero)
};

// The frames of a recording: video of every channel (pattern = channel), one voice frame per
// `voiceMs` per speaking channel when `audio`, one GPS frame per second when `gps`, in timestamp
// order.
// Version 0x300 with several channels gets one channel record per recorded channel (unless the
// file options name them).
RecordingWriter MakeRecordingWriter(const RecordingSpec& spec);

// MakeRecordingWriter + damage + Write. Throws std::runtime_error when the file cannot be written.
Layout WriteRecording(const std::string& path, const RecordingSpec& spec,
                      const Damage& damage = {});

// The video access units of one channel as written (complete frames only), concatenated.
std::vector<uint8_t> ElementaryStream(const Layout& layout, uint8_t channel = 1);

} // namespace recwriter
