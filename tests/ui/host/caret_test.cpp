// The host's emulated caret: an inversion of the back buffer that keeps alpha, drawn on show and
// taken out on hide (the drawn flag always says whether the inversion is in the buffer), kept
// through a render whose region does not cover it, moved with SetCaretPos, left in place when
// the system caret cannot move; WM_SIZE that keeps the buffer when minimised.

#include "ui/host/host_support.h"

namespace {

using namespace ZeDiruvu;
using hosttest::BackPixel;
using hosttest::RecordingHost;

// The white body makes an inversion easy to read, since 255 turns into 0 and back. The 200 wide
// window is the figure the size test later expects to survive.
const char kLayout[] = R"(<window width="200" height="100"><body crbg="ffffff"/></window>)";

class CaretTest : public ::testing::Test {
protected:
    // Create is given zero sizes, so the window takes its size from the layout, which must be set
    // first. Showing, waiting for exposure, pumping and updating come next, so that a rendered
    // buffer exists before a test reads pixels.
    void SetUp() override {
        m_host.layout = kLayout;
        ASSERT_TRUE(m_host.Create(nullptr, L"caret", WS_POPUP, 0, 0, 0, 0, 0, nullptr));
        ShowWindow(m_host.m_hWnd, SW_SHOWNORMAL);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(plat::QtWindowOf(m_host.m_hWnd)));
        qttest::PumpPending();
        UpdateWindow(m_host.m_hWnd);
        // Two wide and 16 high: at (10, 20) the caret covers x 10 to 11 and y 20 to 35.
        ASSERT_TRUE(m_host.CreateCaretEx(nullptr, 2, 16));
    }
    // Reads the top byte of a 32-bit pixel straight from the buffer's DIB section. Rows are stored
    // bottom up, so in a bitmap 100 high y = 20 is row 79. The point must lie inside the bitmap.
    DWORD Alpha(int x, int y) {
        DWORD value = 0;
        HBITMAP bitmap = static_cast<HBITMAP>(GetCurrentObject(m_host.GetBackBuffer(), OBJ_BITMAP));
        DIBSECTION dib{};
        GetObjectW(bitmap, sizeof dib, &dib);
        auto* bits = static_cast<const DWORD*>(dib.dsBm.bmBits);
        value = bits[static_cast<size_t>(dib.dsBm.bmHeight - 1 - y) * dib.dsBm.bmWidth + x] >> 24;
        return value;
    }

    // Declared before the host, so it is built first and destroyed last.
    hosttest::Framework m_framework;
    RecordingHost m_host;
};

TEST_F(CaretTest, ShowDrawsHideRemovesAndTheFlagFollows) {
    m_host.SetCaretPosEx(10, 20);
    EXPECT_EQ(BackPixel(m_host, 10, 20), RGB(255, 255, 255));
    // Taken before the caret is drawn, to compare with the same pixel once it is inverted.
    DWORD alphaBefore = Alpha(10, 20);
    m_host.ShowCaret(TRUE);
    EXPECT_TRUE(m_host.IsCaretDrawn());
    EXPECT_EQ(BackPixel(m_host, 10, 20), RGB(0, 0, 0));
    // The caret's last pixel, 10 + 2 - 1 and 20 + 16 - 1; x = 12 is the first column beyond it.
    EXPECT_EQ(BackPixel(m_host, 11, 35), RGB(0, 0, 0));
    EXPECT_EQ(BackPixel(m_host, 12, 20), RGB(255, 255, 255));
    EXPECT_EQ(Alpha(10, 20), alphaBefore);
    // Shown twice: still one inversion.
    m_host.ShowCaret(TRUE);
    EXPECT_EQ(BackPixel(m_host, 10, 20), RGB(0, 0, 0));
    m_host.ShowCaret(FALSE);
    EXPECT_FALSE(m_host.IsCaretDrawn());
    EXPECT_EQ(BackPixel(m_host, 10, 20), RGB(255, 255, 255));
    // An inversion undoes itself, so a second hide that inverted again would turn the pixel black.
    m_host.ShowCaret(FALSE);
    EXPECT_EQ(BackPixel(m_host, 10, 20), RGB(255, 255, 255));
}

TEST_F(CaretTest, RenderOutsideOrOverTheCaretKeepsIt) {
    m_host.SetCaretPosEx(10, 20);
    m_host.ShowCaret(TRUE);
    // The first region misses the caret. The second covers it, so the white body is painted over
    // it and the inversion has to be put back.
    const RECT regions[] = {{100, 50, 150, 90}, {0, 0, 50, 50}};
    for (const RECT& r : regions) {
        m_host.InvalidateRect(&r);
        UpdateWindow(m_host.m_hWnd);
        EXPECT_EQ(BackPixel(m_host, 10, 20), RGB(0, 0, 0)) << r.left;
        EXPECT_EQ(BackPixel(m_host, 120, 60), RGB(255, 255, 255));
    }
    m_host.InvalidateAll();
    UpdateWindow(m_host.m_hWnd);
    EXPECT_EQ(BackPixel(m_host, 10, 20), RGB(0, 0, 0));
}

TEST_F(CaretTest, MovingTakesTheCaretAlong) {
    m_host.SetCaretPosEx(10, 20);
    m_host.ShowCaret(TRUE);
    EXPECT_TRUE(m_host.SetCaretPosEx(50, 30));
    // The old place must be restored as part of the move, or two carets would show.
    EXPECT_EQ(BackPixel(m_host, 10, 20), RGB(255, 255, 255));
    EXPECT_EQ(BackPixel(m_host, 50, 30), RGB(0, 0, 0));
    // Without a system caret the move fails and the caret stays.
    DestroyCaret();
    EXPECT_FALSE(m_host.SetCaretPosEx(80, 30));
    EXPECT_EQ(BackPixel(m_host, 50, 30), RGB(0, 0, 0));
    // The reported position must stay with the inversion that is still in the buffer.
    EXPECT_EQ(m_host.GetCaretPos().x, 50);
}

TEST_F(CaretTest, BlinkTogglesThroughTheRootFrameTimer) {
    m_host.SetCaretPosEx(10, 20);
    m_host.ShowCaret(TRUE);
    // The blink timer is the root frame's timer 1, delivered to the real window.
    ASSERT_TRUE(qttest::PumpUntil([&] { return !m_host.IsCaretDrawn(); }));
    EXPECT_EQ(BackPixel(m_host, 10, 20), RGB(255, 255, 255));
    m_host.ShowCaret(FALSE);
}

TEST_F(CaretTest, MinimisedOrEmptySizeKeepsTheBuffer) {
    HDC dc = m_host.GetBackBuffer();
    HGDIOBJ before = GetCurrentObject(dc, OBJ_BITMAP);
    // The size is valid here, so the minimised kind alone must stop the resize; the next message
    // is a normal kind with zero width.
    SendMessageW(m_host.m_hWnd, WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(300, 300));
    SendMessageW(m_host.m_hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(0, 300));
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BITMAP), before);
    RECT root;
    m_host.GetHostRect(&root);
    EXPECT_EQ(root.right, 200);
    SetWindowPos(m_host.m_hWnd, nullptr, 0, 0, 260, 120, SWP_NOMOVE | SWP_NOZORDER);
    m_host.GetHostRect(&root);
    EXPECT_EQ(root.right, 260);
    UpdateWindow(m_host.m_hWnd);
    // This point lies outside the old 200 by 100 area, so white here shows that the buffer grew
    // and was rendered.
    EXPECT_EQ(BackPixel(m_host, 250, 110), RGB(255, 255, 255));
}

TEST_F(CaretTest, AnimationUnderTenMillisecondsTakesNoStep) {
    EXPECT_FALSE(m_host.AnimateWindow(100, 0)); // no kind of animation
    // Five milliseconds leave no time for a step, yet the window must still end up hidden.
    EXPECT_TRUE(m_host.AnimateWindow(5, AW_BLEND | AW_HIDE));
    EXPECT_FALSE(IsWindowVisible(m_host.m_hWnd));
    EXPECT_TRUE(m_host.AnimateWindow(0, AW_CENTER));
    EXPECT_TRUE(IsWindowVisible(m_host.m_hWnd));
    EXPECT_TRUE(m_host.AnimateWindow(30, AW_SLIDE | AW_HOR_POSITIVE | AW_HIDE));
    EXPECT_FALSE(IsWindowVisible(m_host.m_hWnd));
}

TEST_F(CaretTest, TranslucentHostRendersThroughItsCompanion) {
    RecordingHost host;
    host.layout = R"(<window width="120" height="80" translucent="1"><body>
        <div id="5" pos="10,10,50,50" crbg="ff0000"/></body></window>)";
    ASSERT_TRUE(host.Create(nullptr, L"layered", WS_POPUP, 0, 0, 0, 0, 0, nullptr));
    ASSERT_TRUE(IsWindow(host.GetCompanionHwnd()));
    EXPECT_TRUE(host.IsLayered());
    EXPECT_TRUE(GetWindowLongPtrW(host.m_hWnd, GWL_EXSTYLE) & WS_EX_LAYERED);
    EXPECT_TRUE(GetWindowLongPtrW(host.GetCompanionHwnd(), GWL_EXSTYLE) & WS_EX_LAYERED);
    UpdateWindow(host.GetCompanionHwnd()); // the first, full render
    RECT r{10, 10, 20, 20};
    host.InvalidateRect(&r);
    // The region stays pending until the companion, not the host window, is updated; that update
    // consumes it.
    ASSERT_TRUE(host.GetUpdateRegion());
    UpdateWindow(host.GetCompanionHwnd());
    EXPECT_EQ(host.GetUpdateRegion(), nullptr);
    EXPECT_EQ(BackPixel(host, 20, 20), RGB(255, 0, 0));
    // Outside the red box, where the body has no colour of its own.
    EXPECT_EQ(BackPixel(host, 100, 70), RGB(0, 0, 0));
    DestroyWindow(host.m_hWnd);
}

} // namespace
