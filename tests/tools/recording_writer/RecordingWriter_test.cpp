// The fixture maker's own output, checked byte by byte and with ffmpeg.
#include <RecordingWriter.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using namespace recwriter;

// Builds recordings in memory and reads them back at fixed byte offsets with Le32 and Le16, so the
// layout is checked without a reader that might share the writer's mistakes. Neither helper checks
// its offset, so tests assert sizes before they follow offsets found in the data. The voice tests
// go further: DecodeVoice passes the codewords through ffmpeg and Crossings tells the tone by its
// zero crossings. They are skipped where ffmpeg is not installed.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    // The top byte is widened before its shift: as a plain int, a byte of 0x80 or more would be
    // moved into the sign bit.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}
uint16_t Le16(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8);
}

// The process id keeps test programs running at the same time apart. Only the path is made here;
// whoever writes the file removes it.
std::string TempFile(const std::string& name) {
    return (std::filesystem::temp_directory_path() /
            ("qel_recw_" + std::to_string(getpid()) + "_" + name))
        .string();
}

// Only standard output is collected and the exit status is dropped, so a failed command shows as
// empty or short output.
std::string RunCommand(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, n);
    pclose(pipe);
    return output;
}

TEST(RecordingWriter, HeaderFieldsSitWhereTheLayoutPutsThem) {
    FileOptions o;
    o.width = 704;
    o.height = 576;
    // Four different bytes, so a word written in the wrong byte order cannot pass.
    o.headerWord = 0x01020304;
    o.headerByte = 0x42;
    o.hasAudio = true;
    o.framesPerSecond = 30;
    for (uint32_t version : {kVersion101, kVersion102, kVersion200, kVersion300}) {
        o.version = version;
        o.headerDuration = 9;
        RecordingWriter writer(o);
        writer.Add({kKindVideo, 1, true, 1, {1, 2, 3}});
        std::vector<uint8_t> b = writer.Build();
        EXPECT_EQ(Le32(b, 0), 0x5AFACADAu);
        EXPECT_EQ(Le32(b, 4), version);
        EXPECT_EQ(Le32(b, 28), 9u);
        EXPECT_EQ(Le32(b, 32), 0x01020304u);
        EXPECT_EQ(b[37], 30);
        // From byte 38 on the header depends on the version: the width is at 40 in version 300 and
        // at 38 in the others. The first frame starts at byte 100 in all of them, so its marker
        // and length are checked after the branches.
        if (version == kVersion300) {
            EXPECT_EQ(b[38], 0x42);
            EXPECT_EQ(b[39], 1);
            EXPECT_EQ(Le16(b, 40), 704);
            EXPECT_EQ(Le16(b, 42), 576);
            EXPECT_EQ(Le16(b, 48), 1); // channel 1 present
            EXPECT_EQ(Le16(b, 52), 704);
            EXPECT_EQ(b[108], 0x11); // Type: video of channel 1
        } else {
            EXPECT_EQ(Le16(b, 38), 704);
            EXPECT_EQ(Le16(b, 40), 576);
            EXPECT_EQ(b[42], 0x42);
            EXPECT_EQ(b[43], 1);
            EXPECT_EQ(b[56], 1); // channel 1 enabled
            EXPECT_EQ(b[108], version == kVersion200 ? 0x11 : 0x01);
        }
        EXPECT_EQ(Le32(b, 100), 0x55667788u);
        EXPECT_EQ(Le32(b, 104), 0x11223344u);
        EXPECT_EQ(Le16(b, 110), 3);
    }
}

TEST(RecordingWriter, TrailerAndIndexPointAtKeyFrames) {
    RecordingSpec spec;
    spec.seconds = 3;
    spec.gop = 25;
    // Sound and GPS frames lie among the video, so the index has other kinds to leave out.
    spec.audio = spec.gps = true;
    Layout layout;
    std::vector<uint8_t> b = MakeRecordingWriter(spec).Build(&layout);
    ASSERT_EQ(b.size(), layout.fileSize);
    ASSERT_EQ(Le32(b, b.size() - 20), 0x44332211u);
    EXPECT_EQ(Le32(b, b.size() - 16), 0x88776655u);
    EXPECT_EQ(Le32(b, b.size() - 12), 3u);
    const uint32_t indexOffset = Le32(b, b.size() - 8);
    // The index is three entries of eight bytes, a time and then a file offset. Entry 2 starts 16
    // bytes in and carries startMs + 2000.
    ASSERT_EQ(Le32(b, b.size() - 4), 24u);
    for (uint32_t n = 0; n < 3; ++n) {
        const uint32_t ts = Le32(b, indexOffset + 8 * n);
        const uint32_t at = Le32(b, indexOffset + 8 * n + 4);
        EXPECT_EQ(ts, static_cast<uint32_t>(spec.startMs + 1000 * n));
        EXPECT_EQ(Le32(b, at), 0x55667788u);
        EXPECT_EQ(b[at + 8], kKindVideo);
        EXPECT_EQ(b[at + 9], 1); // key
        EXPECT_EQ(Le32(b, at + 12), ts);
    }
}

TEST(RecordingWriter, KeyUnitsCarryParameterSets) {
    std::vector<AccessUnit> units = EncodeH264({352, 288, 25, 10, 30, 0});
    ASSERT_EQ(units.size(), 30u);
    for (size_t i = 0; i < units.size(); ++i) {
        EXPECT_EQ(units[i].key, i % 10 == 0) << i;
        // Annex B start code, and an SPS (NAL type 7) first in a key unit.
        const std::vector<uint8_t>& d = units[i].data;
        ASSERT_GE(d.size(), 5u);
        // The start code is 00 00 01 or 00 00 00 01, so the third byte tells whether the NAL
        // header is at 3 or 4. That is why five bytes are asked for above.
        size_t nal = d[2] == 1 ? 3 : 4;
        if (units[i].key) {
            EXPECT_EQ(d[nal] & 0x1F, 7) << i;
        }
    }
}

// The frames' codewords decoded by ffmpeg: 16-bit samples.
std::vector<int16_t> DecodeVoice(const std::vector<std::vector<uint8_t>>& frames) {
    std::vector<uint8_t> codewords;
    for (const auto& f : frames)
        codewords.insert(codewords.end(), f.begin() + 4, f.end());
    const std::string path = TempFile("voice.g726");
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before ffmpeg opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(codewords.data()), codewords.size());
    // Two bits make one sample, so the 80 codeword bytes of a frame give 320 samples, 40 ms at
    // 8000 Hz.
    const std::string pcm = RunCommand(
        "ffmpeg -v error -f g726le -code_size 2 -sample_rate 8000 -i " + path + " -f s16le -");
    std::filesystem::remove(path);
    std::vector<int16_t> samples(pcm.size() / 2);
    // ffmpeg writes the low byte first and the bytes are copied as they are, so this counts on a
    // little-endian machine.
    std::memcpy(samples.data(), pcm.data(), samples.size() * 2);
    return samples;
}

// Zero crossings in samples [from, to): twice the tone's frequency a second.
int Crossings(const std::vector<int16_t>& s, size_t from, size_t to) {
    int n = 0;
    // Each sample is compared with the one before it, so `from` must be at least 1 and `to` no
    // more than the size. Zero counts as positive.
    for (size_t i = from; i < to; ++i)
        n += (s[i - 1] < 0) != (s[i] < 0);
    return n;
}

TEST(RecordingWriter, VoiceFramesDecodeWithFfmpeg) {
    if (RunCommand("command -v ffmpeg").empty())
        GTEST_SKIP() << "ffmpeg not installed";
    std::vector<std::vector<uint8_t>> frames = EncodeVoiceFrames(50);
    ASSERT_EQ(frames.size(), 50u);
    for (size_t i = 0; i < frames.size(); ++i) {
        ASSERT_EQ(frames[i].size(), 84u);
        EXPECT_EQ(frames[i][0], 0x00);
        EXPECT_EQ(frames[i][1], 0x01);
        EXPECT_EQ(frames[i][2], 40); // 80 bytes of codewords in 16-bit words
        // The last header byte counts the frames; 50 frames stay below the 256 where a byte would
        // wrap.
        EXPECT_EQ(frames[i][3], i);
    }
    const std::vector<int16_t> samples = DecodeVoice(frames);
    ASSERT_EQ(samples.size(), 50u * 320);
    // A 440 Hz tone: loud, and crossing zero about 880 times a second (after the codec settles).
    int peak = 0;
    // These 8000 samples are exactly one second, so the crossings counted over them are already a
    // rate per second.
    for (size_t i = 4000; i < 12000; ++i)
        peak = std::max(peak, std::abs(int(samples[i])));
    EXPECT_GT(peak, 2000);
    EXPECT_NEAR(Crossings(samples, 4000, 12000), 880, 40);
}

TEST(RecordingWriter, MarkedVoiceFramesCarryTheirOwnTone) {
    if (RunCommand("command -v ffmpeg").empty())
        GTEST_SKIP() << "ffmpeg not installed";
    RecordingSpec spec;
    spec.seconds = 2;
    spec.audio = true;
    spec.voiceMarkEvery = 10; // 40 ms frames: a 880 Hz frame every 400 ms
    const RecordingWriter writer = MakeRecordingWriter(spec);
    std::vector<std::vector<uint8_t>> frames;
    for (const Frame& f : writer.Frames())
        if (f.kind == kKindAudio)
            frames.push_back(f.payload);
    ASSERT_EQ(frames.size(), 50u);
    // The frames are decoded as one run because G.726 adapts from sample to sample. The check
    // starts at frame 10, past the codec's settling, and finds marks at 10, 20, 30 and 40.
    const std::vector<int16_t> samples = DecodeVoice(frames);
    ASSERT_EQ(samples.size(), 50u * 320);
    // Inside each 320-sample frame (its edges left out): 880 Hz crosses zero about 62 times in
    // its middle 280 samples, 440 Hz about 31.
    for (size_t i = 10; i < 50; ++i)
        EXPECT_NEAR(Crossings(samples, i * 320 + 20, i * 320 + 300), i % 10 == 0 ? 62 : 31, 4)
            << "frame " << i;
}

TEST(RecordingWriter, GpsPayloadText) {
    GpsFix fix;
    fix.longitude = 11356.1234;
    fix.latitude = 2232.5678;
    std::vector<uint8_t> p = MakeGpsPayload(fix);
    ASSERT_EQ(p.size(), 40u);
    EXPECT_EQ(std::string(p.begin(), p.begin() + 24), "A11356.1234E002232.5678N");
    float speed;
    // Copied out rather than read through a float pointer, since the payload is only a run of
    // bytes. No speed was set above, so the 12.5 comes from the defaults.
    std::memcpy(&speed, p.data() + 24, 4);
    EXPECT_FLOAT_EQ(speed, 12.5f);
}

TEST(RecordingWriter, DamageMovesTheLayout) {
    RecordingWriter writer({});
    for (int i = 0; i < 4; ++i)
        writer.Add({kKindVideo, 1, i == 0, 1000u * i, std::vector<uint8_t>(10, uint8_t(i))});
    Damage d;
    d.garbageBefore.push_back({2, std::vector<uint8_t>(5, 0xEE)});
    d.breakMagic = {3};
    // Ten payload bytes make a frame of 30. Frames 0 and 1 start at 100 and 130, the garbage fills
    // 160 to 164, frame 2 starts at 165 and frame 3 at 195. The cut at 220 leaves 25 of frame 3's
    // 30 bytes and nothing of a trailer.
    d.truncateTo = 100 + 30 + 30 + 5 + 30 + 25;
    writer.SetDamage(d);
    Layout layout;
    std::vector<uint8_t> b = writer.Build(&layout);
    EXPECT_EQ(layout.frames[2].offset, 165u);
    EXPECT_EQ(b[160], 0xEE);
    EXPECT_NE(Le32(b, 195), 0x55667788u);
    EXPECT_EQ(b.size(), 220u);
    EXPECT_TRUE(layout.frames[2].complete);
    EXPECT_FALSE(layout.frames[3].complete);
    EXPECT_FALSE(layout.hasTrailer);
    // The frame's length field has 16 bits, so 65535 bytes is the most it can state; one more must
    // be refused, not wrapped to 0.
    EXPECT_THROW(writer.Add({kKindVideo, 1, false, 0, std::vector<uint8_t>(65536)}),
                 std::invalid_argument);
}

} // namespace
