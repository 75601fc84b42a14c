// A video target's last picture drawn into a DC through the drawing layer (DrawToDC).

#include "platform/gdi/gdi_test_support.h"

#include <platform/media/video_target.h>

#include <gtest/gtest.h>

namespace {

TEST(VideoTargetDc, LastPictureLandsInAMemoryDc) {
    const HWND pane = reinterpret_cast<HWND>(uintptr_t(0x5150));
    auto target = plat::VideoTargetFor(pane);
    // 4x2 BGR rows from the bottom up: bottom row blue, top row red.
    std::vector<uint8_t> bgr(4 * 2 * 3, 0);
    for (int x = 0; x < 4; ++x) {
        bgr[size_t(x) * 3] = 255;          // bottom row: blue
        bgr[12 + size_t(x) * 3 + 2] = 255; // top row: red
    }
    ASSERT_TRUE(target->PresentBgr(bgr.data(), 4, 2, RECT{0, 0, 4, 2}));
    plat::BgraPicture picture;
    ASSERT_TRUE(target->GetPicture(picture));

    DibDc dib(10, 10, 0);
    ASSERT_TRUE(plat::DrawPictureToDC(dib.dc(), 3, 4, picture));
    EXPECT_EQ(dib.at(3, 4) & 0x00FFFFFF, 0x00FF0000u);
    EXPECT_EQ(dib.at(6, 5) & 0x00FFFFFF, 0x000000FFu);
    EXPECT_EQ(dib.at(2, 4), 0u);
    EXPECT_EQ(dib.at(7, 4), 0u);

    // Not a DC, or no picture: nothing is drawn and the call fails.
    EXPECT_FALSE(plat::DrawPictureToDC(reinterpret_cast<HDC>(uintptr_t(1)), 0, 0, picture));
    EXPECT_FALSE(plat::DrawPictureToDC(dib.dc(), 0, 0, plat::BgraPicture{}));
    plat::RemoveVideoTarget(pane);
}

} // namespace
