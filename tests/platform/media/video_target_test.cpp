/*
 * Checks what a video target does with the pictures presented to it, and how a picture is encoded
 * as a 32-bit bitmap. Most tests build a target directly on a made-up window handle, present a
 * small YUV or BGR picture whose pixels can be worked out by hand, and read it back through
 * GetPicture, CopyBgr, DrawScaled or a saved file. BGR input has its bottom row first, while the
 * pictures read back start at the top. The last tests cover the handshake with a display: a
 * present gets a number, drawing reports it, and marking it shown releases whoever waits for it.
 */
#include <platform/media/bmp.h>
#include <platform/media/video_target.h>

#include "platform/media/media_tools.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

using namespace qeltest;

namespace {

// Multiplying keeps the handles distinct, and non-null for n above 0: FakeWindow(1) is 0x10. No
// real window stands behind them.
HWND FakeWindow(uintptr_t n) {
    return reinterpret_cast<HWND>(n * 16);
}

// A 4:2:0 picture of one colour in planes with padded rows.
struct SolidYuv {
    // Chroma planes have half the stride and half the rows, rounded up. A 32 x 16 picture with
    // stride 64 gets 1024 bytes of Y and 32 * 8 = 256 each of U and V. In the initialisers
    // `stride` is the parameter, so it does not matter that the member of that name is set last.
    SolidYuv(int w, int h, int stride, uint8_t y, uint8_t u, uint8_t v)
        : Y(size_t(stride) * h, y), U(size_t(stride / 2) * ((h + 1) / 2), u),
          V(size_t(stride / 2) * ((h + 1) / 2), v), stride(stride) {
        (void)w;
    }
    // The planes point into this object's vectors, so it has to outlive their use.
    plat::YuvPlanes Planes() const {
        return {Y.data(), U.data(), V.data(), stride, stride / 2, stride / 2};
    }
    std::vector<uint8_t> Y, U, V;
    int stride;
};

TEST(VideoTarget, IsFoundByWindowAndKeptUntilRemoved) {
    auto a = plat::VideoTargetFor(FakeWindow(1));
    ASSERT_TRUE(a);
    EXPECT_EQ(plat::VideoTargetFor(FakeWindow(1)), a);
    EXPECT_EQ(plat::FindVideoTarget(FakeWindow(1)), a);
    EXPECT_NE(plat::VideoTargetFor(FakeWindow(2)), a);
    EXPECT_EQ(plat::VideoTargetFor(nullptr), nullptr);
    // The table of targets outlasts the test, so both entries made here are removed. The check
    // after that uses FindVideoTarget because VideoTargetFor would make a new target.
    plat::RemoveVideoTarget(FakeWindow(1));
    plat::RemoveVideoTarget(FakeWindow(2));
    EXPECT_EQ(plat::FindVideoTarget(FakeWindow(1)), nullptr);
}

TEST(VideoTarget, ConvertsStudioRangeColours) {
    // Studio range puts black at Y 16 and white at 235, with 128 as neutral chroma. For the red
    // row, 1.164 * (81 - 16) + 1.596 * (240 - 128) is about 254, so R comes out at full scale
    // within the tolerance.
    struct Row {
        uint8_t y, u, v;
        uint8_t b, g, r;
    };
    const Row rows[] = {
        {235, 128, 128, 255, 255, 255}, // white
        {16, 128, 128, 0, 0, 0},        // black
        {81, 90, 240, 0, 0, 255},       // red
        {145, 54, 34, 0, 255, 0},       // green
        {41, 240, 110, 255, 0, 0},      // blue
    };
    for (const Row& c : rows) {
        plat::VideoTarget t(FakeWindow(3));
        SolidYuv pic(32, 16, 64, c.y, c.u, c.v);
        ASSERT_TRUE(t.PresentYuv(pic.Planes(), 32, 16, RECT{0, 0, 32, 16}));
        plat::BgraPicture out;
        ASSERT_TRUE(t.GetPicture(out));
        ASSERT_EQ(out.Width, 32);
        ASSERT_EQ(out.Height, 16);
        // Row 8, column 16 is the middle of the picture, at byte (8 * 32 + 16) * 4 = 1088.
        const uint8_t* px = &out.Pixels[(8 * 32 + 16) * 4];
        // The tolerance of 3 leaves room for rounding in the conversion. Y names the failing row,
        // cast to int because a uint8_t would print as a character.
        EXPECT_NEAR(px[0], c.b, 3) << int(c.y);
        EXPECT_NEAR(px[1], c.g, 3) << int(c.y);
        EXPECT_NEAR(px[2], c.r, 3) << int(c.y);
    }
}

TEST(VideoTarget, PaddedRowsDoNotSkewThePicture) {
    // A vertical edge at x = 100 in planes whose rows are 384 bytes apart: every row of the
    // result must have the edge at the same column.
    const int w = 352, h = 288, stride = 384;
    // Rows carry 384 - 352 = 32 bytes of padding, as bright as the right part. If the stride were
    // ignored, row 1 would begin with the padding of row 0 and its edge would move from column 100
    // to 132.
    std::vector<uint8_t> Y(size_t(stride) * h, 0xEE), U(size_t(stride / 2) * h / 2, 128),
        V(size_t(stride / 2) * h / 2, 128);
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < 100; ++x)
            Y[size_t(r) * stride + x] = 16;
    plat::VideoTarget t(FakeWindow(4));
    ASSERT_TRUE(
        t.PresentYuv({Y.data(), U.data(), V.data(), stride, stride / 2, stride / 2}, w, h, RECT{}));
    plat::BgraPicture out;
    ASSERT_TRUE(t.GetPicture(out));
    // Columns 97 and 103 lie three pixels either side of the edge. Neutral chroma makes the
    // picture grey, so the blue byte alone tells dark from bright.
    for (int r = 0; r < h; r += 7) {
        EXPECT_LT(out.Pixels[(size_t(r) * w + 97) * 4], 20) << "row " << r;
        EXPECT_GT(out.Pixels[(size_t(r) * w + 103) * 4], 230) << "row " << r;
    }
}

TEST(VideoTarget, KeepsBottomUpBgrPicturesTheRightWayUp) {
    // Bottom-up rows: the first row in memory is the bottom of the picture.
    const int w = 4, h = 2;
    std::vector<uint8_t> bgr(w * h * 3, 0);
    for (int x = 0; x < w; ++x)
        bgr[x * 3 + 2] = 200; // bottom row red
    for (int x = 0; x < w; ++x)
        bgr[(w + x) * 3 + 0] = 100; // top row blue
    plat::VideoTarget t(FakeWindow(5));
    // The destination differs from the picture in size and place: it is kept as given and does not
    // alter the stored pixels.
    ASSERT_TRUE(t.PresentBgr(bgr.data(), w, h, RECT{1, 2, 3, 4}));
    plat::BgraPicture out;
    ASSERT_TRUE(t.GetPicture(out));
    EXPECT_EQ(out.Pixels[0], 100); // top-left blue
    EXPECT_EQ(out.Pixels[2], 0);
    // Row 1, column 0: the row that came first in memory is now the last one.
    EXPECT_EQ(out.Pixels[(w * 1) * 4 + 2], 200); // bottom-left red
    EXPECT_EQ(t.LastDestination().bottom, 4);
}

// Drawing scaled straight from the presented buffer gives, pixel for pixel, the picture as
// GetPicture converts it, sampled at the destination pixels' centres; only the destination's
// part inside the image is written.
TEST(VideoTarget, DrawsScaledPicturesSampledAtPixelCentres) {
    struct Case {
        const char* what;
        bool yuv;
        int w, h;   // picture
        int iw, ih; // image drawn into
        RECT dest;
    };
    const Case cases[] = {
        {"same size", false, 16, 8, 16, 8, {0, 0, 16, 8}},
        {"shrunk, odd sizes", false, 37, 23, 40, 30, {2, 3, 15, 20}},
        {"enlarged (rows repeat)", false, 5, 3, 30, 20, {1, 1, 29, 19}},
        {"clipped by the image", false, 20, 10, 12, 8, {-4, -3, 16, 9}},
        {"one pixel", false, 1, 1, 4, 4, {0, 0, 4, 4}},
        {"D1 into a pane", false, 704, 576, 219, 354, {2, 15, 217, 352}},
        {"D1 into a bigger pane", false, 704, 576, 430, 340, {0, 0, 430, 340}},
        {"one block and one pixel", false, 40, 10, 17, 10, {0, 0, 17, 10}},
        {"blocks short of whole", false, 33, 9, 40, 9, {1, 0, 32, 9}},
        {"shrunk 2.6 times", false, 130, 8, 50, 8, {0, 0, 50, 8}},
        {"shrunk 3 times: pixels far apart", false, 300, 20, 100, 10, {0, 0, 100, 7}},
        {"same size, whole blocks", false, 64, 4, 64, 4, {0, 0, 64, 4}},
        {"4:2:0, shrunk", true, 32, 16, 20, 20, {1, 1, 19, 13}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plat::VideoTarget t(FakeWindow(9));
        // Every pixel different, so a wrong row or column shows.
        std::vector<uint8_t> bgr(size_t(c.w) * c.h * 3);
        for (size_t i = 0; i < bgr.size(); ++i)
            bgr[i] = uint8_t(i * 7 + i / 3);
        // Chroma sizes are rounded up for odd pictures. One plane serves as both U and V, since
        // the test compares two ways of reading the same picture and needs no particular colours.
        std::vector<uint8_t> Y(size_t(c.w) * c.h), UV(size_t((c.w + 1) / 2) * ((c.h + 1) / 2));
        // The modulus keeps Y within 16 to 235, and the one below keeps chroma within 64 to 191.
        for (size_t i = 0; i < Y.size(); ++i)
            Y[i] = uint8_t(16 + (i * 13) % 220);
        for (size_t i = 0; i < UV.size(); ++i)
            UV[i] = uint8_t(64 + (i * 5) % 128);
        if (c.yuv)
            ASSERT_TRUE(
                t.PresentYuv({Y.data(), UV.data(), UV.data(), c.w, (c.w + 1) / 2, (c.w + 1) / 2},
                             c.w, c.h, c.dest));
        else
            ASSERT_TRUE(t.PresentBgr(bgr.data(), c.w, c.h, c.dest));
        // GetPicture gives the reference, so this test is about which pixel lands where; the
        // colours themselves are checked in ConvertsStudioRangeColours.
        plat::BgraPicture want;
        ASSERT_TRUE(t.GetPicture(want));
        // Its top byte is 0x12 while drawn pixels have 0xFF there, so a written pixel cannot be
        // mistaken for an untouched one.
        const uint32_t kUntouched = 0x12345678;
        std::vector<uint32_t> image(size_t(c.iw) * c.ih, kUntouched);
        ASSERT_TRUE(
            t.DrawScaled(reinterpret_cast<uint8_t*>(image.data()), c.iw * 4, c.iw, c.ih, c.dest));
        const int dw = c.dest.right - c.dest.left, dh = c.dest.bottom - c.dest.top;
        for (int y = 0; y < c.ih; ++y)
            for (int x = 0; x < c.iw; ++x) {
                const uint32_t got = image[size_t(y) * c.iw + x];
                if (x < c.dest.left || x >= c.dest.right || y < c.dest.top || y >= c.dest.bottom) {
                    ASSERT_EQ(got, kUntouched) << x << "," << y;
                    continue;
                }
                // The centre of destination pixel x lies at (x - left + 0.5) / dw of the width;
                // doubling both sides keeps this in integers. With 37 columns shrunk to 13, the
                // first takes 1 * 37 / 26 = 1 and the last 25 * 37 / 26 = 35, so the result stays
                // inside the picture. Counting from dest.left also holds when that is negative and
                // the image clips the start.
                const int sx = int((2 * int64_t(x - c.dest.left) + 1) * c.w / (2 * dw));
                const int sy = int((2 * int64_t(y - c.dest.top) + 1) * c.h / (2 * dh));
                uint32_t expected;
                // Copying the four bytes avoids reading them through a pointer of another type.
                // The alpha byte is forced to 0xFF because DrawScaled writes opaque pixels.
                std::memcpy(&expected, &want.Pixels[(size_t(sy) * c.w + sx) * 4], 4);
                ASSERT_EQ(got, expected | 0xFF000000u) << x << "," << y;
            }
    }
}

TEST(VideoTarget, DrawsNothingWithoutAPictureOrADestination) {
    plat::VideoTarget t(FakeWindow(10));
    uint32_t image[4] = {};
    auto* bits = reinterpret_cast<uint8_t*>(image);
    EXPECT_FALSE(t.DrawScaled(bits, 8, 2, 2, RECT{0, 0, 2, 2}));
    const uint8_t bgr[3] = {1, 2, 3};
    ASSERT_TRUE(t.PresentBgr(bgr, 1, 1, RECT{0, 0, 2, 2}));
    // Left equals right, so the destination has no width.
    EXPECT_FALSE(t.DrawScaled(bits, 8, 2, 2, RECT{1, 1, 1, 2}));
    EXPECT_FALSE(t.DrawScaled(nullptr, 8, 2, 2, RECT{0, 0, 2, 2}));
    // The same arguments as the first call now succeed, so that refusal was due to the missing
    // picture.
    EXPECT_TRUE(t.DrawScaled(bits, 8, 2, 2, RECT{0, 0, 2, 2}));
    // The single source pixel fills the whole 2 x 2 image, down to its last corner. Bytes 1, 2, 3
    // are B, G, R, which read as 0x030201 on a little-endian machine.
    EXPECT_EQ(image[3], 0xFF030201u);
    t.Clear();
    EXPECT_FALSE(t.DrawScaled(bits, 8, 2, 2, RECT{0, 0, 2, 2}));
}

// A picture written into the second buffer: readers see the last one until it is whole.
TEST(VideoTarget, FilledPicturesChangePlacesWithTheShownOne) {
    const int w = 4, h = 2;
    const size_t bytes = size_t(w) * h * 3;
    plat::VideoTarget t(FakeWindow(8));
    int notified = 0;
    t.SetListener([&](plat::VideoTarget&) { ++notified; });
    for (uint8_t value : {uint8_t(10), uint8_t(20), uint8_t(30)}) {
        // The callback runs inside the present and itself calls CopyBgr, so the target must not
        // hold a lock CopyBgr needs while the pixels are being filled. The first round has no
        // earlier picture to read; in the second the copy must still hold 10 while 20 is being
        // written.
        ASSERT_TRUE(t.PresentBgrFilled(w, h, RECT{0, 0, 9, 9}, [&](uint8_t* pixels) {
            std::vector<uint8_t> shown(bytes);
            if (value != 10) { // the last picture stays readable while this one is written
                ASSERT_TRUE(t.CopyBgr(shown.data(), shown.size()));
                EXPECT_EQ(shown[0], value - 10);
            }
            std::fill(pixels, pixels + bytes, value);
        }));
        std::vector<uint8_t> copy(bytes);
        ASSERT_TRUE(t.CopyBgr(copy.data(), copy.size()));
        EXPECT_EQ(copy, std::vector<uint8_t>(bytes, value));
    }
    plat::BgraPicture out;
    ASSERT_TRUE(t.GetPicture(out));
    EXPECT_EQ(out.Pixels[0], 30);
    EXPECT_EQ(t.PresentCount(), 3u);
    EXPECT_EQ(notified, 3);
    // The picture takes 4 * 2 * 3 = 24 bytes, and a buffer of 23 is refused.
    std::vector<uint8_t> small(bytes - 1);
    EXPECT_FALSE(t.CopyBgr(small.data(), small.size()));
    EXPECT_FALSE(t.PresentBgrFilled(0, h, RECT{}, [](uint8_t*) {}));
    EXPECT_FALSE(t.PresentBgrFilled(w, h, RECT{}, nullptr));
    SolidYuv pic(16, 16, 16, 100, 128, 128);
    ASSERT_TRUE(t.PresentYuv(pic.Planes(), 16, 16, RECT{}));
    // Large enough for a 16 x 16 BGR picture, so the refusal is not about size.
    std::vector<uint8_t> big(16 * 16 * 3);
    EXPECT_FALSE(t.CopyBgr(big.data(), big.size())); // the last picture is not BGR
}

TEST(VideoTarget, RedrawNeedsAPictureAndCountsForTheDisplay) {
    plat::VideoTarget t(FakeWindow(6));
    int notified = 0;
    t.SetListener([&](plat::VideoTarget&) { ++notified; });
    EXPECT_FALSE(t.Redraw(RECT{}));
    EXPECT_FALSE(t.SaveBmp("/nonexistent/never.bmp"));
    SolidYuv pic(16, 16, 16, 100, 128, 128);
    ASSERT_TRUE(t.PresentYuv(pic.Planes(), 16, 16, RECT{}));
    // A redraw shows the same picture at a new destination. It has its own count and leaves the
    // present count alone, yet it notifies the listener: one present and one redraw make two, and
    // the refused redraw before them adds none.
    EXPECT_TRUE(t.Redraw(RECT{2, 15, 98, 98}));
    EXPECT_EQ(t.PresentCount(), 1u);
    EXPECT_EQ(t.RedrawCount(), 1u);
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(t.LastDestination().top, 15);
    t.Clear();
    EXPECT_FALSE(t.HasPicture());
}

TEST(VideoTarget, RefusesBadPictures) {
    plat::VideoTarget t(FakeWindow(7));
    SolidYuv pic(16, 16, 16, 100, 128, 128);
    EXPECT_FALSE(t.PresentYuv(pic.Planes(), 0, 16, RECT{}));
    EXPECT_FALSE(t.PresentYuv(pic.Planes(), 32, 16, RECT{})); // stride shorter than a row
    EXPECT_FALSE(t.PresentYuv(plat::YuvPlanes{}, 16, 16, RECT{}));
    EXPECT_FALSE(t.PresentBgr(nullptr, 16, 16, RECT{}));
    // A refused present leaves the target without a picture.
    EXPECT_FALSE(t.HasPicture());
}

TEST(Bmp, HeaderIsAThirtyTwoBitBottomUpBitmap) {
    plat::BgraPicture p;
    p.Width = 3;
    p.Height = 2;
    p.Pixels.assign(3 * 2 * 4, 0);
    p.Pixels[0] = 0x11; // top-left blue
    const auto bmp = plat::EncodeBmp32(p);
    // File header, info header and pixels: three pixels of four bytes make 12-byte rows, and two
    // rows make 24, for 78 bytes in total.
    ASSERT_EQ(bmp.size(), 14u + 40u + 24u);
    auto u32 = [&](size_t at) {
        return uint32_t(bmp[at] | bmp[at + 1] << 8 | bmp[at + 2] << 16 | bmp[at + 3] << 24);
    };
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(u32(2), bmp.size());
    // The pixels start right after the two headers, 14 + 40 bytes in.
    EXPECT_EQ(u32(10), 54u);
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(u32(18), 3u);
    EXPECT_EQ(u32(22), 2u); // positive: bottom-up
    EXPECT_EQ(bmp[28], 32);
    EXPECT_EQ(u32(30), 0u); // BI_RGB
    // The top-left pixel is the first pixel of the last row in the file.
    EXPECT_EQ(bmp[54 + 12], 0x11);
    EXPECT_TRUE(plat::EncodeBmp32(plat::BgraPicture{}).empty());
}

TEST(Bmp, SnapshotOpensInFfprobeWithItsSizeAndColours) {
    if (!HaveTool("ffprobe") || !HaveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg not installed";
    TempDir dir("bmp");
    plat::VideoTarget t(FakeWindow(8));
    // Left half red, right half blue, 64 x 48.
    const int w = 64, h = 48;
    std::vector<uint8_t> bgr(w * h * 3);
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &bgr[(r * w + x) * 3];
            p[0] = x < w / 2 ? 0 : 255;
            p[1] = 0;
            p[2] = x < w / 2 ? 255 : 0;
        }
    ASSERT_TRUE(t.PresentBgr(bgr.data(), w, h, RECT{}));
    // Saved as a bitmap whatever the extension says.
    const auto path = dir / "snap.jpg";
    ASSERT_TRUE(t.SaveBmp(path));
    bool ok = false;
    // Naming the bmp_pipe format makes the tool read the content as a bitmap despite the .jpg
    // name.
    const std::string probe = RunTool(
        "ffprobe -v error -f bmp_pipe -show_entries stream=codec_name,width,height -of csv=p=0 " +
            path.string(),
        &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(probe, "bmp,64,48\n");
    // Read back through ffmpeg as RGB24: top-left red, top-right blue.
    const std::string raw = RunTool(
        "ffmpeg -v error -f bmp_pipe -i " + path.string() + " -f rawvideo -pix_fmt rgb24 -", &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(raw.size(), size_t(w * h * 3));
    // The output is R, G, B, so byte 0 is red and byte 2 blue. The casts matter where char is
    // signed: 255 would otherwise compare as -1.
    EXPECT_EQ(uint8_t(raw[0]), 255);
    EXPECT_EQ(uint8_t(raw[2]), 0);
    // The last pixel of the top row starts at byte 63 * 3 = 189.
    EXPECT_EQ(uint8_t(raw[(w - 1) * 3 + 2]), 255);
    EXPECT_EQ(uint8_t(raw[(w - 1) * 3 + 0]), 0);
}

// What a presenter that must not run ahead of the screen waits for: the display's word that the
// present is on the screen; a target no display shows (none, hidden, on demand) is not waited for,
// and a listener alone (a test's) is no display.
TEST(VideoTarget, WaitsForTheScreenOnlyWhereADisplayShowsTheTarget) {
    struct Row {
        const char* name;
        bool display, visible, onDemand, marked, listener;
        bool waited; // WaitShown(present, 0) is false: the picture is not on the screen yet
    };
    // The display shows the target when it is attached, the window is visible and drawing is not
    // on demand; each of the later rows breaks one of these or marks the picture shown.
    const Row rows[] = {
        {"no display", false, true, false, false, false, false},
        {"a listener, no display", false, true, false, false, true, false},
        {"display, not yet shown", true, true, false, false, true, true},
        {"display, shown", true, true, false, true, true, false},
        {"display, window hidden", true, false, false, false, true, false},
        {"display, on demand", true, true, true, false, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        plat::VideoTarget t(FakeWindow(9));
        if (row.listener)
            t.SetListener([](plat::VideoTarget&) {});
        t.SetShownByDisplay(row.display);
        t.SetVisible(row.visible);
        t.SetPresentOnDemand(row.onDemand);
        SolidYuv pic(16, 16, 16, 100, 128, 128);
        ASSERT_TRUE(t.PresentYuv(pic.Planes(), 16, 16, RECT{0, 0, 16, 16}));
        std::vector<uint32_t> image(16 * 16);
        uint64_t drawn = 0;
        // DrawScaled also reports which present it drew, so a display can mark exactly that one
        // even if a newer picture has arrived since.
        ASSERT_TRUE(t.DrawScaled(reinterpret_cast<uint8_t*>(image.data()), 16 * 4, 16, 16,
                                 RECT{0, 0, 16, 16}, &drawn));
        EXPECT_EQ(drawn, t.PresentCount());
        if (row.marked)
            t.MarkShown(drawn);
        EXPECT_EQ(t.ShownByDisplay(), row.display && row.visible && !row.onDemand);
        // A timeout of 0 asks without blocking. True means there is nothing to wait for: the
        // picture is shown, or no display shows this target.
        EXPECT_EQ(t.WaitShown(t.PresentCount(), 0), !row.waited);
        EXPECT_EQ(t.ShownCount(), row.marked ? drawn : 0u);
    }
}

// A presenter waiting for the screen goes on once the display marks the picture shown.
TEST(VideoTarget, AWaitForTheScreenEndsWhenThePictureIsShown) {
    plat::VideoTarget t(FakeWindow(10));
    t.SetShownByDisplay(true);
    SolidYuv pic(16, 16, 16, 100, 128, 128);
    ASSERT_TRUE(t.PresentYuv(pic.Planes(), 16, 16, RECT{}));
    // The mark may come before or during the wait, and both orders must pass: the target remembers
    // the shown number, so an early mark is not lost. The minute's timeout is just an upper bound.
    std::thread display([&] { t.MarkShown(1); });
    EXPECT_TRUE(t.WaitShown(1, 60000));
    // Joining first means the older mark below surely comes after the newer one.
    display.join();
    t.MarkShown(0); // an older present never takes the mark back
    EXPECT_EQ(t.ShownCount(), 1u);
}

} // namespace
