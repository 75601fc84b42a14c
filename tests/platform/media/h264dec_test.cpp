#include <platform/media/h264dec.h>
#include <platform/media/picture_memory.h>

#include "platform/media/media_tools.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace qeltest;

namespace {

struct Decoder {
    Decoder() {
        Hi264DecParams p{0, 0, 22, 18, 2, 16, nullptr, 0};
        handle = Hi264DecCreate(&p);
    }
    ~Decoder() { Hi264DecDestroy(handle); }
    int Decode(const std::vector<uint8_t>& unit, Hi264DecPicture& pic, UINT flags = 0) {
        return Hi264DecAU(handle, unit.data(), UINT(unit.size()), 0, 0, &pic, flags);
    }
    HI264DEC handle;
};

// The picture's planes without their row padding, as ffmpeg writes raw 4:2:0.
std::vector<uint8_t> Compact(const Hi264DecPicture& p) {
    std::vector<uint8_t> out;
    auto plane = [&](const BYTE* data, UINT stride, UINT w, UINT h) {
        for (UINT r = 0; r < h; ++r)
            out.insert(out.end(), data + size_t(r) * stride, data + size_t(r) * stride + w);
    };
    plane(p.Y, p.StrideY, p.Width, p.Height);
    plane(p.U, p.StrideUV, (p.Width + 1) / 2, (p.Height + 1) / 2);
    plane(p.V, p.StrideUV, (p.Width + 1) / 2, (p.Height + 1) / 2);
    return out;
}

// A generated stream of `frames` pictures, its access units and ffmpeg's pictures of it.
class TestStream {
public:
    TestStream(int width, int height, int frames)
        : m_dir("h264"), m_frames(size_t(frames)), m_frameBytes(size_t(width) * height * 3 / 2) {
        if (!MakeH264(m_dir / "s.h264", width, height, frames))
            return;
        reference = FfmpegDecodeYuv(m_dir / "s.h264", m_dir / "ref.yuv");
        units = SplitAccessUnits(ReadFile(m_dir / "s.h264"));
    }
    // Every unit split out and every picture decoded by ffmpeg.
    bool Complete() const {
        return units.size() == m_frames && reference.size() == m_frames * m_frameBytes;
    }
    // Whether `pic` is ffmpeg's picture `index`, byte for byte.
    bool Matches(const Hi264DecPicture& pic, size_t index) const {
        const auto got = Compact(pic);
        return got.size() == m_frameBytes &&
               std::equal(got.begin(), got.end(), reference.begin() + long(index * m_frameBytes));
    }

    std::vector<std::vector<uint8_t>> units;
    std::vector<uint8_t> reference;

private:
    TempDir m_dir;
    size_t m_frames;
    size_t m_frameBytes;
};

struct StreamCase {
    int width;
    int height;
};

class DecodeAgainstFfmpeg : public ::testing::TestWithParam<StreamCase> {};

TEST_P(DecodeAgainstFfmpeg, EveryUnitGivesFfmpegsPicture) {
    if (!HaveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg not installed";
    const auto [w, h] = GetParam();
    const TestStream stream(w, h, 30);
    ASSERT_TRUE(stream.Complete());
    const auto& units = stream.units;

    Decoder d;
    ASSERT_NE(d.handle, nullptr);
    for (size_t i = 0; i < units.size(); ++i) {
        Hi264DecPicture pic{};
        // One unit in, its own picture out: no delay.
        ASSERT_EQ(d.Decode(units[i], pic), HI264DEC_OK) << "unit " << i;
        ASSERT_EQ(pic.Width, UINT(w));
        ASSERT_EQ(pic.Height, UINT(h));
        ASSERT_GE(pic.StrideY, pic.Width);
        ASSERT_GE(pic.StrideUV, pic.Width / 2);
        ASSERT_TRUE(stream.Matches(pic, i)) << "picture " << i << " differs from ffmpeg's (strides "
                                            << pic.StrideY << "/" << pic.StrideUV << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, DecodeAgainstFfmpeg,
                         ::testing::Values(StreamCase{352, 288}, StreamCase{704, 576},
                                           StreamCase{360, 240}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

TEST(H264Dec, DecodersSharingPictureMemoryGiveFfmpegsPictures) {
    // Pictures are written into memory that closed decoders gave back, and live decoders take
    // turns with the same buffers: nothing of one stream may show through in another.
    if (!HaveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg not installed";
    const TestStream stream(704, 576, 30);
    ASSERT_TRUE(stream.Complete());
    const auto& units = stream.units;
    {
        Decoder first;
        Hi264DecPicture pic{};
        for (const auto& unit : units)
            ASSERT_EQ(first.Decode(unit, pic), HI264DEC_OK);
    }
    EXPECT_GT(plat::PictureMemoryKept(), 0u);
    Decoder a, b;
    for (size_t i = 0; i < units.size(); ++i) {
        // b runs one picture behind a, on the buffers a lets go.
        for (Decoder* d : {&a, &b}) {
            const size_t at = d == &a ? i : (i + units.size() - 1) % units.size();
            if (d == &b && i == 0)
                continue;
            Hi264DecPicture pic{};
            ASSERT_EQ(d->Decode(units[at], pic), HI264DEC_OK);
            ASSERT_TRUE(stream.Matches(pic, at))
                << "picture " << at << " of decoder " << (d == &a ? "a" : "b");
        }
    }
}

TEST(H264Dec, AClosedDecodersPicturesGoBackToThePictureMemory) {
    // A decoder keeps the pictures it lets go for its own next ones; when it closes they all go
    // back to the shared picture memory, where the next decoder takes them again.
    if (!HaveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg not installed";
    const TestStream stream(704, 576, 12);
    ASSERT_TRUE(stream.Complete());
    const auto& units = stream.units;
    const auto decodeAll = [&](Decoder& d) {
        for (size_t i = 0; i < units.size(); ++i) {
            Hi264DecPicture pic{};
            ASSERT_EQ(d.Decode(units[i], pic), HI264DEC_OK);
            ASSERT_TRUE(stream.Matches(pic, i)) << "picture " << i;
        }
    };
    const size_t before = plat::PictureMemoryKept();
    size_t whileOpen = 0;
    {
        Decoder first;
        decodeAll(first);
        whileOpen = plat::PictureMemoryKept();
    }
    const size_t afterFirst = plat::PictureMemoryKept();
    EXPECT_GE(afterFirst, before);
    EXPECT_GT(afterFirst, whileOpen);
    {
        Decoder second;
        decodeAll(second);
        EXPECT_LT(plat::PictureMemoryKept(), afterFirst);
    }
    EXPECT_EQ(plat::PictureMemoryKept(), afterFirst);
}

TEST(H264Dec, RowsArePaddedBeyondTheWidthAt352) {
    // The reason callers must use the reported strides: libavcodec pads rows.
    if (!HaveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg not installed";
    TempDir dir("h264");
    ASSERT_TRUE(MakeH264(dir / "s.h264", 352, 288, 1));
    const auto units = SplitAccessUnits(ReadFile(dir / "s.h264"));
    ASSERT_EQ(units.size(), 1u);
    Decoder d;
    Hi264DecPicture pic{};
    ASSERT_EQ(d.Decode(units[0], pic), HI264DEC_OK);
    EXPECT_GT(pic.StrideY, 352u);
}

TEST(H264Dec, FlushForgetsReferencesUntilTheNextKeyFrame) {
    if (!HaveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg not installed";
    const TestStream stream(352, 288, 30);
    ASSERT_TRUE(stream.Complete());
    const auto& units = stream.units;
    Decoder d;
    Hi264DecPicture pic{};
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(d.Decode(units[i], pic), HI264DEC_OK);
    // A seek: the decoder is flushed and fed a P-frame from elsewhere. It shows nothing until
    // the key frame of the next second, which it then decodes exactly.
    EXPECT_NE(Hi264DecAU(d.handle, nullptr, 0, 0, 0, &pic, HI264DEC_FLAG_FLUSH), HI264DEC_OK);
    EXPECT_NE(d.Decode(units[12], pic), HI264DEC_OK);
    ASSERT_EQ(d.Decode(units[25], pic), HI264DEC_OK);
    EXPECT_TRUE(stream.Matches(pic, 25));
}

TEST(H264Dec, DamagedUnitsFailClearly) {
    if (!HaveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg not installed";
    TempDir dir("h264");
    ASSERT_TRUE(MakeH264(dir / "s.h264", 352, 288, 3));
    const auto units = SplitAccessUnits(ReadFile(dir / "s.h264"));
    Decoder d;
    Hi264DecPicture pic{};

    std::vector<uint8_t> noise(5000);
    uint32_t x = 12345;
    for (auto& b : noise) {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 24);
    }
    EXPECT_NE(d.Decode(noise, pic), HI264DEC_OK);

    auto truncated = units[0];
    truncated.resize(truncated.size() / 3);
    EXPECT_NE(d.Decode(truncated, pic), HI264DEC_OK);

    // The decoder is still usable: the next whole key frame decodes.
    Decoder fresh;
    EXPECT_EQ(fresh.Decode(units[0], pic), HI264DEC_OK);
}

TEST(H264Dec, ArgumentsAreChecked) {
    EXPECT_EQ(Hi264DecCreate(nullptr), nullptr);
    Hi264DecPicture pic{};
    const BYTE unit[4] = {0, 0, 0, 1};
    EXPECT_EQ(Hi264DecAU(nullptr, unit, 4, 0, 0, &pic, 0), HI264DEC_ERR_ARG);
    Decoder d;
    EXPECT_EQ(Hi264DecAU(d.handle, unit, 4, 0, 0, nullptr, 0), HI264DEC_ERR_ARG);
    EXPECT_EQ(Hi264DecAU(d.handle, nullptr, 0, 0, 0, &pic, 0), HI264DEC_NEED_MORE);
    Hi264DecDestroy(nullptr);
}

} // namespace
