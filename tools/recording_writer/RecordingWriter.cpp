/*
 * Assembles a recording in memory, then saves it. MakeRecordingWriter turns a spec into file
 * options and a time-ordered list of frames with their encoded media. Build lays down header,
 * frames, index and trailer in that order, fills in the header fields that depend on later totals,
 * and cuts the end off last if damage asks for it. Write saves the bytes and any side index, and
 * Layout reports where the frames landed and which survived. Frames and damage must be in place
 * before Build, which leaves the writer unchanged and so can be repeated.
 */
#include "RecordingWriter.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace recwriter {
namespace {

// Little-endian byte image with absolute-offset stores.
class Bytes {
public:
    // Gives the vector itself so that Build can move the bytes out; the image must not be used
    // after that.
    std::vector<uint8_t>& data() { return m_data; }
    size_t size() const { return m_data.size(); }
    void u8(uint8_t v) { m_data.push_back(v); }
    void u16(uint16_t v) {
        u8(static_cast<uint8_t>(v));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v) {
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v >> 16));
    }
    void raw(const std::vector<uint8_t>& v) { m_data.insert(m_data.end(), v.begin(), v.end()); }
    void zeros(size_t n) { m_data.insert(m_data.end(), n, 0); }
    // Overwrites bytes that are already there and never grows the image, so the header must have
    // been written first.
    void put16(size_t at, uint16_t v) {
        m_data[at] = static_cast<uint8_t>(v);
        m_data[at + 1] = static_cast<uint8_t>(v >> 8);
    }
    void put32(size_t at, uint32_t v) {
        put16(at, static_cast<uint16_t>(v));
        put16(at + 2, static_cast<uint16_t>(v >> 16));
    }

private:
    std::vector<uint8_t> m_data;
};

constexpr uint32_t kFileMagic = 0x5AFACADA;
// On disk the low byte comes first: a frame starts 88 77 66 55 44 33 22 11, and the trailer starts
// with the same bytes in reverse.
constexpr uint32_t kFrameMagic1 = 0x55667788;
constexpr uint32_t kFrameMagic2 = 0x11223344;
constexpr uint32_t kTrailerMagic1 = 0x44332211;
constexpr uint32_t kTrailerMagic2 = 0x88776655;

// File header field offsets.
constexpr size_t kHdrDuration = 28;
// In a 0x300 header, offset 44 is padding and 48 begins the channel records, so these two offsets
// may be patched only in the old layout.
constexpr size_t kHdrIndexOffset = 44; // 0x101/0x102/0x200 layout
constexpr size_t kHdrIndexSize = 48;

// Any version other than 0x300 counts as old, including values without a constant of their own.
bool IsOldLayout(uint32_t version) {
    return version != kVersion300;
}

uint8_t TypeByte(uint32_t version, const Frame& f) {
    // An explicit type byte wins over kind and channel, which lets a frame carry a type that
    // contradicts them.
    if (f.typeByte >= 0)
        return static_cast<uint8_t>(f.typeByte);
    if (version == kVersion101 || version == kVersion102)
        return f.kind;
    // Kind goes in the high four bits and channel in the low four: video of channel 2 is 0x12, GPS
    // of channel 1 is 0x41.
    return static_cast<uint8_t>((f.kind << 4) | (f.channel & 0x0F));
}

// Both layouts come to 100 bytes, and the first frame (or garbage) follows directly. The fields
// are appended in order, so changing the size of one moves all that follow, including those Build
// patches by fixed offset.
void WriteHeader(Bytes& out, const FileOptions& o) {
    out.u32(kFileMagic);
    out.u32(o.version);
    // A shorter name is padded with zeros, a longer one cut at 20 bytes.
    char name[20] = {};
    std::memcpy(name, o.name.data(), std::min<size_t>(o.name.size(), sizeof(name)));
    for (char c : name)
        out.u8(static_cast<uint8_t>(c));
    out.u32(0); // duration, filled in later
    out.u32(o.headerWord);
    out.u8(0);
    out.u8(o.framesPerSecond);
    if (IsOldLayout(o.version)) {
        out.u16(o.width);                  // 38
        out.u16(o.height);                 // 40
        out.u8(o.headerByte);              // 42
        out.u8(o.hasAudio);                // 43
        out.u32(0);                        // 44 index offset, filled in later
        out.u32(0);                        // 48 index size
        out.zeros(4);                      // 52
        for (uint8_t e : o.channelEnabled) // 56
            out.u8(e);
        out.zeros(40); // 60
    } else {
        out.u8(o.headerByte); // 38
        out.u8(o.hasAudio);   // 39
        out.u16(o.width);     // 40
        out.u16(o.height);    // 42
        out.zeros(4);         // 44
        std::array<ChannelInfo, 4> channels = o.channels;
        // One record marked present is enough to keep the caller's table as given; only an
        // entirely absent table is replaced by a record for channel 1.
        bool any = std::any_of(channels.begin(), channels.end(),
                               [](const ChannelInfo& c) { return c.present != 0; });
        if (!any)
            channels[0] = {1, static_cast<uint16_t>(o.hasAudio ? 1 : 0), o.width, o.height};
        for (const ChannelInfo& c : channels) { // 48
            out.u16(c.present);
            out.u16(c.audioFlag);
            out.u16(c.width);
            out.u16(c.height);
        }
        out.zeros(20); // 80
    }
}

// One entry per second n: the latest key frame (of the first channel with video) at or before
// first + n seconds; the first key frame when there is none yet.
std::vector<std::pair<uint32_t, uint32_t>> ComputeIndex(const std::vector<WrittenFrame>& frames,
                                                        uint32_t duration) {
    std::vector<std::pair<uint32_t, uint32_t>> index;
    const WrittenFrame* firstVideo = nullptr;
    for (const WrittenFrame& f : frames)
        if (f.kind == kKindVideo) {
            firstVideo = &f;
            break;
        }
    if (!firstVideo)
        return index;
    // Candidates come from one channel only, so the index entries never jump between channels.
    std::vector<const WrittenFrame*> keys;
    for (const WrittenFrame& f : frames)
        if (f.kind == kKindVideo && f.key && f.channel == firstVideo->channel)
            keys.push_back(&f);
    if (keys.empty())
        return index;
    // The last match in list order wins, which is the latest only while key frames were added in
    // time order. With keys at 0 and 2000 ms after the first video frame and a duration of 4, the
    // entries point to 0, 0, 2000 and 2000.
    for (uint32_t n = 0; n < duration; ++n) {
        uint64_t limit = firstVideo->timestampMs + uint64_t(n) * 1000;
        const WrittenFrame* chosen = keys.front();
        for (const WrittenFrame* k : keys)
            if (k->timestampMs <= limit)
                chosen = k;
        // An entry has 32 bits for the time, so only the low word is kept, and a reader has to
        // take the high word from elsewhere.
        index.emplace_back(static_cast<uint32_t>(chosen->timestampMs),
                           static_cast<uint32_t>(chosen->offset));
    }
    return index;
}

// Counts started seconds from the first video frame in the list to the highest video timestamp. 50
// pictures at 25 a second end at 1960 ms, and 1960 / 1000 + 1 = 2. Without video the result is 0,
// which also leaves the index empty.
uint32_t ComputeDuration(const std::vector<Frame>& frames) {
    bool found = false;
    uint64_t first = 0, last = 0;
    for (const Frame& f : frames) {
        if (f.kind != kKindVideo)
            continue;
        if (!found)
            first = f.timestampMs;
        last = std::max(last, f.timestampMs);
        found = true;
    }
    return found ? static_cast<uint32_t>((last - first) / 1000 + 1) : 0;
}

} // namespace

void RecordingWriter::Add(Frame frame) {
    // This check is what lets Build narrow the payload size to 16 bits without loss.
    if (frame.payload.size() > 0xFFFF)
        throw std::invalid_argument("recording_writer: a frame payload is limited to 65535 bytes");
    // Frames are written in the order they were added; nothing sorts them by time later.
    m_frames.push_back(std::move(frame));
}

std::vector<uint8_t> RecordingWriter::Build(Layout* layoutOut,
                                            std::vector<uint8_t>* sideOut) const {
    const FileOptions& o = m_options;
    Layout layout;
    Bytes out;
    WriteHeader(out, o);

    for (size_t i = 0; i < m_frames.size(); ++i) {
        for (const auto& [before, garbage] : m_damage.garbageBefore)
            if (before == i)
                out.raw(garbage);
        const Frame& f = m_frames[i];
        WrittenFrame w;
        // Taken after the garbage is written, so the offset points at the frame's own header, and
        // the index built from it stays right in a damaged file.
        w.offset = out.size();
        w.typeByte = TypeByte(o.version, f);
        w.kind = f.kind;
        w.channel = f.channel;
        w.key = f.key;
        w.timestampMs = f.timestampMs;
        w.payload = f.payload;
        bool broken = std::find(m_damage.breakMagic.begin(), m_damage.breakMagic.end(), i) !=
                      m_damage.breakMagic.end();
        // Only the length field is altered by declaredLength; the payload is still written whole,
        // so a reader trusting the field lands in the wrong place. If a frame is listed twice, the
        // last entry counts.
        uint16_t length = static_cast<uint16_t>(f.payload.size());
        for (const auto& [which, declared] : m_damage.declaredLength)
            if (which == i)
                length = declared;
        out.u32(broken ? 0x55667789u : kFrameMagic1);
        out.u32(kFrameMagic2);
        out.u8(w.typeByte);
        out.u8(f.key ? 1 : 0);
        out.u16(length);
        // The 64-bit timestamp is stored low word first and completes the 20-byte frame header.
        out.u32(static_cast<uint32_t>(f.timestampMs));
        out.u32(static_cast<uint32_t>(f.timestampMs >> 32));
        out.raw(f.payload);
        layout.frames.push_back(std::move(w));
    }
    // Garbage numbered at or past the frame count goes behind the last frame and before any index.
    for (const auto& [before, garbage] : m_damage.garbageBefore)
        if (before >= m_frames.size())
            out.raw(garbage);

    // Worked out from the frames as added, so damage to them does not change the duration or the
    // number of index entries.
    layout.duration = ComputeDuration(m_frames);
    layout.index =
        o.indexOverride ? *o.indexOverride : ComputeIndex(layout.frames, layout.duration);

    uint32_t indexOffset = 0, indexSize = 0;
    std::vector<uint8_t> side;
    if (o.index == IndexPlace::Header || o.index == IndexPlace::Trailer) {
        // The index begins right after the frames and takes 8 bytes per entry, so two entries make
        // a size of 16.
        indexOffset = static_cast<uint32_t>(out.size());
        indexSize = static_cast<uint32_t>(layout.index.size() * 8);
        for (const auto& [ts, offset] : layout.index) {
            out.u32(ts);
            out.u32(offset);
        }
        // An empty index is recorded as offset 0 and size 0, not as a position with nothing there.
        if (layout.index.empty())
            indexOffset = 0;
    } else if (o.index == IndexPlace::SideFile) {
        // The side file holds bare entries without a header, and the offset and size in the
        // recording stay 0.
        Bytes s;
        for (const auto& [ts, offset] : layout.index) {
            s.u32(ts);
            s.u32(offset);
        }
        side = std::move(s.data());
    }
    layout.indexOffset = indexOffset;
    layout.indexSize = indexSize;

    // The header was written with zeros here because the totals were not known yet. An override
    // replaces only the stored field; the layout keeps the computed duration.
    out.put32(kHdrDuration, o.headerDuration.value_or(layout.duration));
    if (IsOldLayout(o.version)) {
        bool inHeader = o.index == IndexPlace::Header;
        out.put32(kHdrIndexOffset, o.headerIndexOffset.value_or(inHeader ? indexOffset : 0));
        out.put32(kHdrIndexSize, o.headerIndexSize.value_or(inHeader ? indexSize : 0));
    }
    // Version 0x101 gets no trailer even when the option is on. The trailer's index fields are
    // zero when the index is placed elsewhere.
    if (o.trailer && o.version != kVersion101) {
        bool inTrailer = o.index == IndexPlace::Trailer;
        out.u32(kTrailerMagic1);
        out.u32(kTrailerMagic2);
        out.u32(o.trailerDuration.value_or(layout.duration));
        out.u32(inTrailer ? indexOffset : 0);
        out.u32(inTrailer ? indexSize : 0);
        layout.hasTrailer = true;
    }

    std::vector<uint8_t> bytes = std::move(out.data());
    uint64_t size = bytes.size();
    // Both cuts may apply, truncation first: 1000 bytes with truncateTo 600 and cutFromEnd 50
    // leave 550. The min() calls keep the file from growing and the subtraction from going below
    // zero.
    if (m_damage.truncateTo)
        size = std::min<uint64_t>(size, *m_damage.truncateTo);
    size -= std::min<uint64_t>(size, m_damage.cutFromEnd);
    // The trailer is the last thing written, so losing even one byte breaks it.
    if (size < bytes.size()) {
        bytes.resize(size);
        layout.hasTrailer = false;
    }
    // 20 is the size of the frame header. The real payload size is used, not a falsely declared
    // one, so a frame at 100 with 500 bytes needs a file of at least 620.
    for (WrittenFrame& w : layout.frames)
        w.complete = w.offset + 20 + w.payload.size() <= size;
    layout.fileSize = size;

    if (layoutOut)
        *layoutOut = std::move(layout);
    if (sideOut)
        *sideOut = std::move(side);
    return bytes;
}

namespace {
// A file that cannot be opened leaves the stream failed; the write then does nothing and the
// result is false.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}
} // namespace

// On failure `layoutOut` is left untouched, but a recording already written stays on disk when
// only its side file fails.
bool RecordingWriter::Write(const std::string& path, Layout* layoutOut) const {
    Layout layout;
    std::vector<uint8_t> side;
    std::vector<uint8_t> bytes = Build(&layout, &side);
    layout.path = path;
    if (!WriteFile(path, bytes))
        return false;
    if (m_options.index == IndexPlace::SideFile) {
        layout.sidePath = path + ".idx";
        if (!WriteFile(layout.sidePath, side))
            return false;
    }
    if (layoutOut)
        *layoutOut = std::move(layout);
    return true;
}

RecordingWriter MakeRecordingWriter(const RecordingSpec& spec) {
    FileOptions file = spec.file;
    // Asking for audio sets the flag, while a flag set in the file options alone is kept without
    // adding voice frames.
    file.hasAudio = file.hasAudio || spec.audio;
    const bool multi = file.version == kVersion200 || file.version == kVersion300;
    // Channel numbers (1..4) that get frames.
    std::vector<int> recorded;
    // A mask of 5 records channels 1 and 3. With no mask the count is clamped to 1 to 4, and
    // versions without channel support record channel 1 only.
    if (multi && spec.channelMask != 0) {
        for (int c = 0; c < 4; ++c)
            if (spec.channelMask & (1 << c))
                recorded.push_back(c + 1);
    } else {
        const int count = multi ? std::clamp(spec.channels, 1, 4) : 1;
        for (int c = 0; c < count; ++c)
            recorded.push_back(c + 1);
    }
    const uint8_t empty = multi ? uint8_t(spec.emptyChannelMask & 0x0F) : uint8_t(0);
    // Also true for a single channel other than 1 or when an empty channel is wanted, since the
    // default options describe channel 1 alone.
    const bool several = multi && (recorded.size() > 1 || recorded.front() != 1 || empty != 0);
    if (file.version == kVersion200 && several) {
        file.channelEnabled = {0, 0, 0, 0};
        for (int c : recorded)
            file.channelEnabled[c - 1] = 1;
        for (int c = 1; c <= 4; ++c)
            if (empty & (1 << (c - 1)))
                file.channelEnabled[c - 1] = 1;
    }
    // Channel records given by the caller are kept, unlike the 0x200 enable bytes above, which are
    // rebuilt from the masks.
    if (file.version == kVersion300 && several &&
        std::all_of(file.channels.begin(), file.channels.end(),
                    [](const ChannelInfo& c) { return c.present == 0; })) {
        for (int c : recorded)
            file.channels[c - 1] = {1, static_cast<uint16_t>(file.hasAudio ? 1 : 0), file.width,
                                    file.height};
        for (int c = 1; c <= 4; ++c)
            if (empty & (1 << (c - 1)))
                file.channels[c - 1] = {1, 0, file.width, file.height};
    }
    // The writer takes its own copy of the options, so they must be final by this point.
    RecordingWriter writer(file);

    // A rate of 0 would divide by zero in the picture times below.
    const int fps = std::max<int>(1, file.framesPerSecond);
    const int frameCount = spec.seconds * fps;
    std::vector<std::vector<AccessUnit>> video;
    for (int c : recorded)
        video.push_back(EncodeH264({file.width, file.height, fps, spec.gop, frameCount, c - 1}));

    // Voice: one frame of voiceMs per speaking channel.
    const int voiceMs = std::max(1, spec.voiceMs);
    // 8000 samples a second are 8 per millisecond, so 40 ms make 320 samples.
    const int voiceSamples = voiceMs * 8;
    const uint64_t endMs = uint64_t(spec.seconds) * 1000;
    // Rounded up so that voice covers the whole recording: 2000 ms in frames of 30 ms take 67, the
    // last starting at 1980.
    const int voiceFrames = int((endMs + voiceMs - 1) / voiceMs);
    std::vector<std::vector<std::vector<uint8_t>>> voice; // per recorded channel, empty: silent
    if (spec.audio) {
        // A silent channel still gets an empty entry, because `voice` and `recorded` are read with
        // the same index.
        for (int c : recorded) {
            const bool speaks = spec.voiceMask == 0 || (spec.voiceMask & (1 << (c - 1)));
            if (!speaks)
                voice.emplace_back();
            else {
                std::vector<double> hz(size_t(voiceFrames), spec.distinctVoice ? 400.0 * c : 440.0);
                // The test for a positive step also stops a step of 0 from looping forever. At 40
                // ms a frame, 25 puts a mark once a second.
                for (size_t i = 0; spec.voiceMarkEvery > 0 && i < hz.size();
                     i += size_t(spec.voiceMarkEvery))
                    hz[i] = spec.voiceMarkHz;
                voice.push_back(EncodeVoiceFrames(hz, voiceSamples, spec.voiceKbps));
            }
        }
    }
    size_t voiceCount = 0;
    for (const auto& v : voice)
        voiceCount = std::max(voiceCount, v.size());

    // Events in timestamp order: for each millisecond step, GPS first, then video per channel,
    // then voice per channel.
    size_t nextVideo = 0, nextVoice = 0;
    int nextGpsSecond = 0;
    // Time advances one millisecond at a time, and the exact comparisons below depend on no step
    // being skipped. This loop is what gives Add its frames in timestamp order.
    for (uint64_t t = 0; t < endMs; ++t) {
        if (spec.gps && t == uint64_t(nextGpsSecond) * 1000) {
            GpsFix fix;
            // The position moves a little each second, so fixes can be told apart: second 2 has
            // longitude 11356.1484.
            fix.longitude += nextGpsSecond * 0.0125;
            fix.latitude += nextGpsSecond * 0.0100;
            writer.Add({kKindGps, 1, false, spec.startMs + t, MakeGpsPayload(fix)});
            ++nextGpsSecond;
        }
        // Integer division sets the picture times: at 30 a second they are 0, 33, 66 and 100 ms.
        // The rate is at most 255, so two pictures never share a millisecond.
        if (nextVideo < size_t(frameCount) && t == nextVideo * 1000 / fps) {
            for (size_t i = 0; i < recorded.size(); ++i) {
                const AccessUnit& au = video[i][nextVideo];
                writer.Add({kKindVideo, static_cast<uint8_t>(recorded[i]), au.key, spec.startMs + t,
                            au.data});
            }
            ++nextVideo;
        }
        if (nextVoice < voiceCount && t == nextVoice * voiceMs) {
            for (size_t i = 0; i < recorded.size(); ++i)
                if (!voice[i].empty())
                    writer.Add({kKindAudio, static_cast<uint8_t>(recorded[i]), false,
                                spec.startMs + t, voice[i][nextVoice]});
            ++nextVoice;
        }
    }
    return writer;
}

// Damage has to be set before Write, because Build applies it while assembling the file.
Layout WriteRecording(const std::string& path, const RecordingSpec& spec, const Damage& damage) {
    RecordingWriter writer = MakeRecordingWriter(spec);
    writer.SetDamage(damage);
    Layout layout;
    if (!writer.Write(path, &layout))
        throw std::runtime_error("cannot write " + path);
    return layout;
}

// The payloads come from the layout's copies, not from the file, so a frame with a broken magic or
// false length still counts; only frames cut off by truncation are left out.
std::vector<uint8_t> ElementaryStream(const Layout& layout, uint8_t channel) {
    std::vector<uint8_t> es;
    for (const WrittenFrame& f : layout.frames)
        if (f.kind == kKindVideo && f.channel == channel && f.complete)
            es.insert(es.end(), f.payload.begin(), f.payload.end());
    return es;
}

} // namespace recwriter
