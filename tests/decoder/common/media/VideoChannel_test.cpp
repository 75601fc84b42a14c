/*
 * Runs H.264 access units through CVideoChannel and compares the pictures shown with ffmpeg's
 * decode of the same stream. Push queues a pooled unit, the channel's own thread decodes and
 * presents it on the pane's video target, and the test polls a counter until the expected work is
 * finished. The fixture's listener keeps a copy of each planar picture, while RGB tests read the
 * channel's buffer with CopyRgb. Several tests end by comparing the pool's outstanding units with
 * the count taken at the start, which shows that the channel gave each one back. The last two
 * tests check the colour conversion without a channel.
 */
#include "decoder/common/CVideoChannel.h"
#include "decoder/common/YuvToRgb.h"

#include "decoder/common/media/ChannelFixtures.h"

#include <platform/clock.h>
#include <platform/fs_path.h>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace qeltest;

namespace {

const VideoMargins kMargins{2, 15, 2, 2};
constexpr uint8_t kVideo = 0x11;

// The base differs from the 0x1000 used in DrawDevice_test.cpp, so handles from the two files do
// not meet if both run in one program.
HWND Pane(uintptr_t n) {
    return reinterpret_cast<HWND>(0x2000 + n * 16);
}

// Shared set-up for tests that decode. It owns the list of shown pictures, which the listener
// fills while the test body waits.
class VideoChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns at once and the test body does not run, so the pool is left untouched
        // when the reference decoder is missing.
        if (!HaveTool("ffmpeg"))
            GTEST_SKIP() << "ffmpeg not installed";
        CMemUnitPool::Init(40, L"");
        // The pool is shared by the whole program, so leaks are measured against this count rather
        // than against zero.
        baseline = CMemUnitPool::Get()->Outstanding();
    }
    // The preferred type is static and outlives the channel. Tests that expect the RGB device do
    // not set it, so they rely on this reset after a planar test.
    void TearDown() override { CVideoChannel::SetPreferredDeviceType(CxDrawDevice::kDeviceRgb); }

    // Opens a channel on a fresh pane whose target records every planar picture presented.
    std::shared_ptr<plat::VideoTarget> OpenOn(CVideoChannel& ch, HWND pane, int w, int h) {
        // Order matters: a fresh target starts with no pictures, and the listener must be in place
        // before Open so that the first picture is not missed.
        plat::RemoveVideoTarget(pane);
        auto target = plat::VideoTargetFor(pane);
        target->SetClientSize(400, 300);
        target->SetListener([this](plat::VideoTarget& t) {
            std::vector<uint8_t> planes;
            int pw = 0, ph = 0;
            // Without a planar picture nothing is recorded, which is why the RGB tests wait on
            // PresentCount instead of ShownCount.
            if (t.GetYuvPicture(planes, pw, ph)) {
                std::lock_guard<std::mutex> lock(shownLock);
                shown.push_back(std::move(planes));
            }
        });
        EXPECT_TRUE(ch.Open(25, w, h, pane, &kMargins));
        return target;
    }
    // Takes the lock because a listener call may be growing the list while the test polls.
    size_t ShownCount() {
        std::lock_guard<std::mutex> lock(shownLock);
        return shown.size();
    }

    long baseline = 0;
    // Guards `shown` while pictures are still arriving.
    std::mutex shownLock;
    std::vector<std::vector<uint8_t>> shown;
};

TEST(VideoChannelParams, DecoderBlocksFollowTheWidth) {
    struct Row {
        int width;
        UINT wBlocks, hBlocks;
    };
    // Blocks are 16 pixels wide: 22 x 18 is 352 x 288 and 44 x 36 is 704 x 576. The result is one
    // of two sizes, not a rounded width: 359 still gives 22, 360 already gives 44.
    for (const Row& r : {Row{352, 22, 18}, Row{704, 44, 36}, Row{360, 44, 36}, Row{359, 22, 18}}) {
        const Hi264DecParams p = CVideoChannel::DecoderParamsFor(r.width);
        EXPECT_EQ(p.WidthInBlocks, r.wBlocks) << r.width;
        EXPECT_EQ(p.HeightInBlocks, r.hBlocks) << r.width;
        EXPECT_EQ(p.RateHint, 2u);
        EXPECT_EQ(p.RefFramesHint, 16u);
    }
}

TEST_F(VideoChannelTest, PlanarPicturesEqualFfmpegsDecodeWithPaddedStrides) {
    TempDir dir("chan");
    const auto fx = MakeVideoFixture(352, 288, 30, dir);
    // One picture is 352 * 288 * 3 / 2 = 152064 bytes. The check ensures that Frame(0) to
    // Frame(29) all lie inside the reference.
    ASSERT_EQ(fx.reference.size(), 30 * fx.FrameBytes());
    // Chosen before the channel is opened; the check after OpenOn confirms that the channel took
    // it.
    CVideoChannel::SetPreferredDeviceType(CxDrawDevice::kDeviceYv12);
    CVideoChannel ch;
    OpenOn(ch, Pane(1), 352, 288);
    ASSERT_EQ(ch.Device()->DeviceType(), CxDrawDevice::kDeviceYv12);
    for (const auto& u : fx.units)
        ch.Push(MakeUnit(kVideo, u.data));
    ASSERT_TRUE(WaitUntil([&] { return ShownCount() == 30; }));
    // All 30 units have been shown by now, so the list no longer grows while it is read. Comparing
    // by index also checks the order of the pictures.
    for (size_t i = 0; i < 30; ++i)
        ASSERT_TRUE(std::equal(shown[i].begin(), shown[i].end(), fx.Frame(i))) << "picture " << i;
    ch.StopThread();
    ch.Close();
    EXPECT_EQ(CMemUnitPool::Get()->Outstanding(), baseline);
}

TEST_F(VideoChannelTest, RgbBufferIsTheFormulaAppliedToFfmpegsPicture) {
    TempDir dir("chan");
    const auto fx = MakeVideoFixture(352, 288, 5, dir);
    CVideoChannel ch;
    auto target = OpenOn(ch, Pane(2), 352, 288);
    ASSERT_EQ(ch.Device()->DeviceType(), CxDrawDevice::kDeviceRgb);
    for (const auto& u : fx.units)
        ch.Push(MakeUnit(kVideo, u.data));
    ASSERT_TRUE(WaitUntil([&] { return target->PresentCount() == 5; }));
    std::vector<BYTE> rgb(352 * 288 * 3);
    // In and out: the buffer's capacity goes in, the picture's byte count comes back.
    int32_t length = int32_t(rgb.size());
    ASSERT_TRUE(ch.CopyRgb(rgb.data(), &length));
    ASSERT_EQ(length, 352 * 288 * 3);
    // ffmpeg's last picture through the conversion, compact strides.
    const uint8_t* y = fx.Frame(4);
    // Planes are adjacent: U starts after 101376 luma bytes, V another 25344 bytes later.
    const uint8_t* u = y + 352 * 288;
    const uint8_t* v = u + 176 * 144;
    std::vector<BYTE> expected(rgb.size());
    ConvertYuvToBgrBottomUp(y, u, v, 352, 176, 352, 288, expected.data());
    EXPECT_EQ(rgb, expected);

    // And close to ffmpeg's own BGR conversion, flipped to bottom-up.
    bool ok = false;
    RunTool("ffmpeg -v error -y -f h264 -i " + (dir / "s.h264").string() +
                " -vf vflip -pix_fmt bgr24 -f rawvideo " + (dir / "ref.bgr").string(),
            &ok);
    ASSERT_TRUE(ok);
    const auto ff = ReadFile(dir / "ref.bgr");
    ASSERT_EQ(ff.size(), 5 * rgb.size());
    // ffmpeg interpolates chroma where the formula repeats it: close, not equal.
    double noise = 0;
    for (size_t i = 0; i < rgb.size(); ++i) {
        // Skips four whole pictures, since CopyRgb returned the fifth.
        const double d = double(rgb[i]) - double(ff[4 * rgb.size() + i]);
        noise += d * d;
    }
    // 35 dB allows a mean squared error of about 20.6, or roughly 4.5 levels per byte. Identical
    // buffers would give infinity and pass too.
    const double psnr = 10 * std::log10(255.0 * 255.0 / (noise / double(rgb.size())));
    EXPECT_GT(psnr, 35.0);
}

TEST_F(VideoChannelTest, DecodeOnlyUnitsAndHiddenPanesDrawNothing) {
    TempDir dir("chan");
    const auto fx = MakeVideoFixture(352, 288, 10, dir);
    CVideoChannel::SetPreferredDeviceType(CxDrawDevice::kDeviceYv12);
    CVideoChannel ch;
    auto target = OpenOn(ch, Pane(3), 352, 288);
    // Later pictures may be predicted from these, so they must be decoded even though they are not
    // shown.
    for (int i = 0; i < 3; ++i)
        ch.Push(MakeUnit(kVideo, fx.units[i].data, CxMemUnit::kTagDecodeOnly));
    ch.Push(MakeUnit(kVideo, fx.units[3].data));
    ASSERT_TRUE(WaitUntil([&] { return ShownCount() == 1; }));
    // The decode-only units advanced the decoder: picture 3 is exact.
    EXPECT_TRUE(std::equal(shown[0].begin(), shown[0].end(), fx.Frame(3)));

    target->SetVisible(false);
    for (int i = 4; i < 7; ++i)
        ch.Push(MakeUnit(kVideo, fx.units[i].data));
    // Wait until the hidden units are finished, not merely taken off the queue.
    ASSERT_TRUE(WaitUntil([&] { return ch.DoneCount() == 7; }));
    target->SetVisible(true);
    ch.Push(MakeUnit(kVideo, fx.units[7].data));
    ASSERT_TRUE(WaitUntil([&] { return ShownCount() == 2; }));
    // An exact picture 7 means units 4 to 6 were decoded while the pane was hidden.
    EXPECT_TRUE(std::equal(shown[1].begin(), shown[1].end(), fx.Frame(7)));
    EXPECT_EQ(target->PresentCount(), 2u);
}

TEST_F(VideoChannelTest, PicturesLargerThanTheHeaderSaidAreNotWrittenPastBuffers) {
    TempDir dir("chan");
    const auto fx = MakeVideoFixture(704, 576, 2, dir);
    CVideoChannel ch;
    auto target = OpenOn(ch, Pane(4), 352, 288); // the header claims a smaller picture
    for (const auto& u : fx.units)
        ch.Push(MakeUnit(kVideo, u.data));
    ASSERT_TRUE(WaitUntil([&] { return target->PresentCount() == 2; }));
    EXPECT_EQ(target->PictureWidth(), 704);
    EXPECT_EQ(target->PictureHeight(), 576);
    // A buffer of the header's size is now too small: refused, with the size needed.
    std::vector<BYTE> small(352 * 288 * 3);
    int32_t length = int32_t(small.size());
    EXPECT_FALSE(ch.CopyRgb(small.data(), &length));
    EXPECT_EQ(length, 704 * 576 * 3);
    // The length written by the refused call, 1216512, is enough for the second try.
    std::vector<BYTE> big(static_cast<size_t>(length));
    EXPECT_TRUE(ch.CopyRgb(big.data(), &length));
}

TEST_F(VideoChannelTest, CloseStopsTheThreadAndReturnsEveryQueuedUnit) {
    TempDir dir("chan");
    const auto fx = MakeVideoFixture(352, 288, 3, dir);
    {
        CVideoChannel ch;
        OpenOn(ch, Pane(5), 352, 288);
        // With the thread stopped nothing takes units off the queue, so the count of three is
        // certain and Close has to return them itself.
        ch.StopThread();
        for (const auto& u : fx.units)
            ch.Push(MakeUnit(kVideo, u.data));
        EXPECT_EQ(ch.QueueCount(), 3u);
        ch.Close();
        EXPECT_EQ(CMemUnitPool::Get()->Outstanding(), baseline);
    }
    {
        // Close without StopThread first: the thread is stopped, not left on freed state.
        CVideoChannel ch;
        OpenOn(ch, Pane(6), 352, 288);
        // Here the thread may hold a unit when Close is called; that one must be back in the pool
        // as well.
        for (const auto& u : fx.units)
            ch.Push(MakeUnit(kVideo, u.data));
        ch.Close();
        EXPECT_EQ(CMemUnitPool::Get()->Outstanding(), baseline);
    }
}

TEST_F(VideoChannelTest, DamagedAndShortUnitsAreDropped) {
    TempDir dir("chan");
    const auto fx = MakeVideoFixture(352, 288, 2, dir);
    CVideoChannel ch;
    auto target = OpenOn(ch, Pane(7), 352, 288);
    // A run of 0x5A contains no 00 00 01 start code, so there is no NAL unit to find.
    std::vector<uint8_t> noise(3000, 0x5A);
    ch.Push(MakeUnit(kVideo, noise));
    // A header claiming more payload than the unit holds.
    CxMemUnit* liar = MakeUnit(kVideo, fx.units[0].data);
    MediaFrameHeader h;
    // Takes the valid header, changes only the length and writes it back at offset 0, so the magic
    // numbers and type still match.
    liar->Read(&h, sizeof h, 0);
    h.PayloadLength = 60000;
    liar->Append(&h, sizeof h, 0);
    liar->Append(fx.units[0].data.data(), uint32_t(fx.units[0].data.size()), sizeof h);
    ch.Push(liar);
    ch.Push(MakeUnit(kVideo, {}));
    // The stream's first unit needs no earlier picture, so it must decode even after three bad
    // ones.
    ch.Push(MakeUnit(kVideo, fx.units[0].data));
    ASSERT_TRUE(WaitUntil([&] { return target->PresentCount() == 1; }));
    ch.Close();
    EXPECT_EQ(CMemUnitPool::Get()->Outstanding(), baseline);
}

TEST_F(VideoChannelTest, AnIdleChannelSleepsWhileTimePasses) {
    TempDir dir("chan");
    const auto fx = MakeVideoFixture(352, 288, 2, dir);
    plat::ManualClock clock;
    // Installed before the channel exists and removed after the inner block has destroyed it, so
    // the channel never outlives its clock. WaitUntil sleeps on the standard clock and still works
    // meanwhile.
    plat::SetClock(&clock);
    {
        CVideoChannel ch;
        OpenOn(ch, Pane(9), 352, 288);
        ch.Push(MakeUnit(kVideo, fx.units[0].data));
        ASSERT_TRUE(WaitUntil([&] { return ch.DoneCount() == 1; }));
        const uint64_t woken = ch.WakeCount();
        // A second of idle time in millisecond steps: a thread that polled would wake at each.
        for (int ms = 0; ms < 1000; ++ms) {
            clock.AdvanceMs(1);
            std::this_thread::yield();
        }
        ch.Push(MakeUnit(kVideo, fx.units[1].data));
        ASSERT_TRUE(WaitUntil([&] { return ch.DoneCount() == 2; }));
        // One wake-up for the unit, none for the time.
        EXPECT_LE(ch.WakeCount(), woken + 1);
        ch.Close();
    }
    plat::SetClock(nullptr);
    EXPECT_EQ(CMemUnitPool::Get()->Outstanding(), baseline);
}

TEST_F(VideoChannelTest, OpenChecksItsArguments) {
    CVideoChannel ch;
    // One bad argument at a time: null margins, null window, zero width.
    EXPECT_FALSE(ch.Open(25, 352, 288, Pane(8), nullptr));
    EXPECT_FALSE(ch.Open(25, 352, 288, nullptr, &kMargins));
    EXPECT_FALSE(ch.Open(25, 0, 288, Pane(8), &kMargins));
    EXPECT_EQ(ch.Device(), nullptr);
    int32_t length = 0;
    BYTE b;
    EXPECT_FALSE(ch.CopyRgb(nullptr, &length));
    EXPECT_FALSE(ch.CopyRgb(&b, nullptr));
    TempDir dir("chan-unopened");
    const auto never = dir.path / "never.bmp";
    EXPECT_FALSE(ch.SaveSnapshot(plat::WideFromPath(never).c_str()));
    EXPECT_FALSE(std::filesystem::exists(never));
}

TEST(YuvToRgb, FixedColours) {
    struct Row {
        BYTE y, u, v, b, g, r;
    };
    for (const Row& c : {Row{235, 128, 128, 255, 255, 255}, Row{16, 128, 128, 0, 0, 0},
                         Row{81, 90, 240, 0, 0, 255}, Row{0, 128, 128, 0, 0, 0}}) {
        // Four luma samples share one chroma pair, and 12 bytes hold the 2 x 2 BGR result.
        BYTE y[4] = {c.y, c.y, c.y, c.y}, u = c.u, v = c.v, out[12];
        ConvertYuvToBgrBottomUp(y, &u, &v, 2, 1, 2, 2, out);
        EXPECT_EQ(out[0], c.b) << int(c.y);
        EXPECT_EQ(out[1], c.g) << int(c.y);
        EXPECT_EQ(out[2], c.r) << int(c.y);
    }
}

TEST(YuvToRgb, RowsRunFromTheBottomAndChromaCoversTwoByTwo) {
    // 2 x 4 picture: the top two rows white, the bottom two black; chroma neutral.
    BYTE y[2 * 4] = {235, 235, 235, 235, 16, 16, 16, 16};
    // One chroma sample for each pair of rows.
    BYTE u[2] = {128, 128}, v[2] = {128, 128};
    BYTE out[2 * 4 * 3];
    ConvertYuvToBgrBottomUp(y, u, v, 2, 1, 2, 4, out);
    EXPECT_EQ(out[0], 0);       // first output row = bottom of the picture
    // Rows are two pixels, so pixel 6 is the first of the fourth output row.
    EXPECT_EQ(out[3 * 6], 255); // last output row = top
}

} // namespace
