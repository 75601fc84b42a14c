/*
 * Drives the planar and the RGB drawing device on made-up window handles and checks what reaches
 * the screen side. A device is bound to a pane by Create, and the tests then fetch the platform's
 * video target for that same handle to read back pictures, rectangles and counters. The snapshot
 * tests run one body over both devices, since saving and copying go through their shared base
 * class.
 */
#include "decoder/common/CxDirectDraw.h"
#include "decoder/common/CxDrawDib.h"

#include "platform/media/media_tools.h"

#include <gtest/gtest.h>

#include <platform/fs_path.h>

using namespace qeltest;

namespace {

// Handles are 16 apart and never null, for example Pane(1) is 0x1010. The tests that look up a
// target use different numbers, so no picture or count carries over.
HWND Pane(uintptr_t n) {
    return reinterpret_cast<HWND>(0x1000 + n * 16);
}
// Order is left, top, right, bottom, as the next test shows.
const VideoMargins kPlayerMargins{2, 15, 2, 2};

TEST(DrawDevice, MarginsAreTakenOffTheWindowRectangle) {
    CxDirectDraw d;
    ASSERT_TRUE(d.Create(Pane(1), &kPlayerMargins, 16, 16));
    // Left and top margins are added, right and bottom subtracted: 100+2, 100+15, 500-2, 400-2.
    const RECT r = d.Destination(RECT{100, 100, 500, 400});
    EXPECT_EQ(r.left, 102);
    EXPECT_EQ(r.top, 115);
    EXPECT_EQ(r.right, 498);
    EXPECT_EQ(r.bottom, 398);
}

TEST(DrawDevice, DeviceTypesAndFailedCreate) {
    CxDirectDraw yuv;
    CxDrawDib rgb;
    EXPECT_EQ(yuv.DeviceType(), CxDrawDevice::kDeviceYv12);
    EXPECT_EQ(rgb.DeviceType(), CxDrawDevice::kDeviceRgb);
    EXPECT_FALSE(yuv.Create(nullptr, &kPlayerMargins, 16, 16));
    EXPECT_FALSE(yuv.IsCreated());
    // 256 bytes cover 16 x 16 luma and more than cover 8 x 8 chroma, so the picture is valid and
    // DrawYuv can fail only for want of a created device.
    std::vector<BYTE> plane(256, 100);
    const YuvPicture pic{plane.data(), plane.data(), plane.data(), 16, 8, 8};
    EXPECT_FALSE(yuv.DrawYuv(&pic));
    EXPECT_FALSE(rgb.Create(Pane(2), &kPlayerMargins, 0, 16));
    EXPECT_FALSE(rgb.DrawRgb(plane.data()));
}

TEST(DrawDevice, YuvDeviceKeepsTheLastPictureAndRedrawsIt) {
    CxDirectDraw d;
    ASSERT_TRUE(d.Create(Pane(3), &kPlayerMargins, 32, 16));
    auto target = plat::FindVideoTarget(Pane(3));
    target->SetClientSize(400, 300);
    // Luma rows are 64 bytes for 32 visible pixels, chroma rows 32 bytes for 16.
    std::vector<BYTE> y(64 * 16, 81), u(32 * 8, 90), v(32 * 8, 240); // red, padded rows
    const YuvPicture pic{y.data(), u.data(), v.data(), 64, 32, 32};
    ASSERT_TRUE(d.DrawYuv(&pic));
    // The client area is 400 x 300 from the origin, so top is 0+15 and right is 400-2.
    EXPECT_EQ(target->LastDestination().top, 15);
    EXPECT_EQ(target->LastDestination().right, 398);
    d.Redraw();
    EXPECT_EQ(target->RedrawCount(), 1u);
    plat::BgraPicture out;
    ASSERT_TRUE(target->GetPicture(out));
    // Pixels are B, G, R, A, so index 2 is red and index 0 blue.
    EXPECT_NEAR(out.Pixels[2], 255, 3);
    EXPECT_NEAR(out.Pixels[0], 0, 3);

    d.Release();
    d.Redraw(); // after Release: nothing
    EXPECT_EQ(target->RedrawCount(), 1u);
    EXPECT_FALSE(d.DrawYuv(&pic));
}

TEST(DrawDevice, NullPlaneKeepsWhatTheSurfaceHeld) {
    CxDirectDraw d;
    ASSERT_TRUE(d.Create(Pane(4), &kPlayerMargins, 16, 16));
    std::vector<BYTE> y(256, 200), u(64, 128), v(64, 128);
    YuvPicture pic{y.data(), u.data(), v.data(), 16, 8, 8};
    ASSERT_TRUE(d.DrawYuv(&pic));
    std::vector<BYTE> u2(64, 60);
    // Only U is supplied; the null planes go with a stride of 0.
    pic = YuvPicture{nullptr, u2.data(), nullptr, 0, 8, 0};
    ASSERT_TRUE(d.DrawYuv(&pic));
    std::vector<uint8_t> planes;
    int w = 0, h = 0;
    ASSERT_TRUE(plat::FindVideoTarget(Pane(4))->GetYuvPicture(planes, w, h));
    // Planes lie back to back: 256 bytes of Y, then 64 of U, then 64 of V starting at 320.
    EXPECT_EQ(planes[0], 200);        // Y kept
    EXPECT_EQ(planes[256], 60);       // U replaced
    EXPECT_EQ(planes[256 + 64], 128); // V kept
}

class SnapshotTest : public ::testing::TestWithParam<int> {};

TEST_P(SnapshotTest, IsABitmapWhateverTheExtensionAndNeedsAPicture) {
    TempDir dir("snap");
    std::unique_ptr<CxDrawDevice> d;
    if (GetParam() == CxDrawDevice::kDeviceYv12)
        d = std::make_unique<CxDirectDraw>();
    else
        d = std::make_unique<CxDrawDib>();
    const HWND pane = Pane(10 + GetParam());
    // Drops any earlier target of this handle, because the first checks need a pane without a
    // picture.
    plat::RemoveVideoTarget(pane);
    ASSERT_TRUE(d->Create(pane, &kPlayerMargins, 48, 32));
    const std::wstring path = plat::WideFromPath(dir.path / "shot.jpg");
    // Without a picture there is nothing to save, and no empty file either.
    EXPECT_FALSE(d->SaveSnapshot(path.c_str()));
    EXPECT_FALSE(std::filesystem::exists(dir / "shot.jpg"));
    POINT at{0, 0};
    EXPECT_FALSE(d->DrawToDC(reinterpret_cast<HDC>(1), &at));

    // White in both forms; one neutral buffer serves as both U and V.
    std::vector<BYTE> y(48 * 32, 235), uv(24 * 16, 128), bgr(48 * 32 * 3, 255);
    const YuvPicture pic{y.data(), uv.data(), uv.data(), 48, 24, 24};
    ASSERT_TRUE(GetParam() == CxDrawDevice::kDeviceYv12 ? d->DrawYuv(&pic)
                                                        : d->DrawRgb(bgr.data()));
    ASSERT_TRUE(d->SaveSnapshot(path.c_str()));
    const auto bytes = ReadFile(dir / "shot.jpg");
    // 54 is the 14-byte file header plus the 40-byte info header, so the offsets below exist and
    // pixels follow.
    ASSERT_GT(bytes.size(), 54u);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    // Low bytes of little-endian fields; both sizes fit in one byte.
    EXPECT_EQ(bytes[18], 48);
    EXPECT_EQ(bytes[22], 32);
    EXPECT_EQ(bytes[28], 32); // bits per pixel
    if (HaveTool("ffprobe")) {
        bool ok = false;
        const auto probe = RunTool("ffprobe -v error -f bmp_pipe -show_entries "
                                   "stream=codec_name,width,height -of csv=p=0 " +
                                       (dir / "shot.jpg").string(),
                                   &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(probe, "bmp,48,32\n");
    }

    // DrawToDC copies the last picture through the drawing layer.
    static int drawnWidth;
    // Static, so the lambda can write it without a capture; reset because the body runs once per
    // device.
    drawnWidth = 0;
    plat::SetDcPictureBlitter([](HDC, int, int, const plat::BgraPicture& p) {
        drawnWidth = p.Width;
        return true;
    });
    EXPECT_TRUE(d->DrawToDC(reinterpret_cast<HDC>(1), &at));
    EXPECT_EQ(drawnWidth, 48);
    // The blitter is set globally and would otherwise outlast this test.
    plat::SetDcPictureBlitter(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Devices, SnapshotTest,
                         ::testing::Values(int(CxDrawDevice::kDeviceYv12),
                                           int(CxDrawDevice::kDeviceRgb)));

} // namespace
