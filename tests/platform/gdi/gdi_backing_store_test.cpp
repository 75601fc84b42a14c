// Windows' backing stores: paint DCs, window DCs, the screen DC and the display backend's hook.

#include "platform/user_test_support.h"

#include <platform/backing_store.h>
#include <platform/gdi.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using usertest::TestWindow;

// One call of the listener, with the window and the rectangle it was given.
struct Change {
    HWND hwnd;
    RECT rect;
};

class BackingStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Messages left by an earlier test are drained before the listener is set, so any painting
        // they cause is not recorded here.
        usertest::DrainQueue();
        plat::SetBackingStoreListener([this](HWND hwnd, const RECT& r) {
            changes.push_back(Change{hwnd, r});
        });
    }
    void TearDown() override {
        // The listener holds this fixture's address, so it is removed before the fixture goes away
        // and before the drain can cause further reports.
        plat::SetBackingStoreListener(nullptr);
        usertest::DrainQueue();
    }
    // The pixel at (x, y) from the top, as the backend reads it.
    static uint32_t Pixel(HWND hwnd, int x, int y) {
        // Stays in place if the callback never runs, so an unread store is not mistaken for a
        // black pixel.
        uint32_t value = 0xDEADBEEF;
        plat::ReadBackingStore(hwnd, [&](const plat::BackingStoreBits& b) {
            // A pixel takes four bytes. Row() finds the row counted from the top, whatever the
            // order of rows in memory.
            std::memcpy(&value, b.Row(y) + 4 * x, 4);
        });
        return value;
    }
    std::vector<Change> changes;
};

TEST_F(BackingStoreTest, PaintDrawsIntoTheStoreClippedToThePaintRect) {
    bool erased = false;
    TestWindow w(
        [&](HWND hwnd, UINT msg, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
            if (msg == WM_ERASEBKGND) {
                // Records that the erase message came with a DC. Returning 0 then says the
                // background was not erased, which leaves fErase set in BeginPaint.
                erased = reinterpret_cast<HDC>(wp) != nullptr;
                return 0;
            }
            if (msg != WM_PAINT)
                return std::nullopt;
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            EXPECT_NE(dc, nullptr);
            EXPECT_TRUE(ps.fErase); // not erased by the handler above
            // Larger than both the client area and the invalid part, so whatever stays undrawn
            // below was held back by clipping.
            RECT all{0, 0, 100, 100};
            FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            EndPaint(hwnd, &ps);
            return 0;
        },
        nullptr, 0, RECT{0, 0, 64, 48});
    plat::ReadBackingStore(w.hwnd(), [](const plat::BackingStoreBits& b) {
        EXPECT_EQ(b.Width, 64);
        EXPECT_EQ(b.Height, 48);
        // Rows have no padding: 64 * 4 = 256 bytes each, which puts the top row of 48 at offset 47
        // * 256 = 12032.
        EXPECT_EQ(b.Stride, 64 * 4);
        // Bottom-up: the top row is the last in memory.
        EXPECT_EQ(b.Row(0), b.Bits + 47 * 64 * 4);
    });
    // Drops reports from the window's creation, so the count below covers a single paint.
    changes.clear();
    RECT part{10, 10, 20, 20};
    InvalidateRect(w.hwnd(), &part, TRUE);
    // Sends WM_PAINT directly to the window procedure, so the drawing is finished when the call
    // returns.
    UpdateWindow(w.hwnd());
    EXPECT_TRUE(erased);
    EXPECT_EQ(Pixel(w.hwnd(), 15, 15), 0x00FFFFFFu);
    EXPECT_EQ(Pixel(w.hwnd(), 25, 15), 0x00000000u); // outside the paint rectangle
    // One paint gives one report, holding the update rectangle and not the larger one passed to
    // FillRect.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].hwnd, w.hwnd());
    EXPECT_TRUE(EqualRect(&changes[0].rect, &part));
}

// A window left to DefWindowProc is erased with its class's brush, a system colour's (the colour
// index plus one) or a brush object; without one it is not erased and BeginPaint says so.
TEST_F(BackingStoreTest, DefaultProcedureErasesWithTheClassBrush) {
    // Static because a lambda that converts to WNDPROC cannot capture; each paint overwrites it
    // for the check that follows.
    static BOOL erase = FALSE;
    // WM_ERASEBKGND goes to DefWindowProcW like the other messages, and its answer comes back
    // through ps.fErase.
    const WNDPROC proc = [](HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
        if (msg != WM_PAINT)
            return DefWindowProcW(hwnd, msg, wp, lp);
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        erase = ps.fErase;
        EndPaint(hwnd, &ps);
        return 0;
    };
    // Each case has its own class name, since the background brush belongs to the class. The last
    // column is the fErase value expected in BeginPaint: FALSE once a brush has done the erasing.
    const struct {
        const wchar_t* cls;
        HBRUSH brush;
        uint32_t pixel;
        BOOL erase;
    } cases[] = {
        {L"BackingStoreWindowColour", reinterpret_cast<HBRUSH>(uintptr_t(COLOR_WINDOW + 1)),
         0x00FFFFFFu, FALSE},
        {L"BackingStoreGreyBrush", static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)), 0x00808080u,
         FALSE},
        {L"BackingStoreNoBrush", nullptr, 0x00000000u, TRUE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cls);
        WNDCLASSW wc{};
        wc.lpfnWndProc = proc;
        wc.hbrBackground = c.brush;
        wc.lpszClassName = c.cls;
        RegisterClassW(&wc); // once a process
        HWND hwnd = CreateWindowExW(0, c.cls, L"", 0, 0, 0, 20, 10, nullptr, nullptr,
                                    GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(hwnd, nullptr);
        // Right and bottom are exclusive, so this covers pixels 2 to 5: (3, 3) lies inside and (8,
        // 8) outside.
        RECT part{2, 2, 6, 6};
        InvalidateRect(hwnd, &part, TRUE);
        UpdateWindow(hwnd);
        EXPECT_EQ(erase, c.erase);
        EXPECT_EQ(Pixel(hwnd, 3, 3), c.pixel);
        EXPECT_EQ(Pixel(hwnd, 8, 8), 0x00000000u); // outside the paint rectangle
        DestroyWindow(hwnd);
    }
}

TEST_F(BackingStoreTest, WindowDcReachesTheStoreAndReleaseReportsTheClient) {
    TestWindow w({}, nullptr, 0, RECT{0, 0, 30, 20});
    HDC dc = GetDC(w.hwnd());
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(WindowFromDC(dc), w.hwnd());
    // The bottom right pixel of a 30x20 client. RGB(1, 2, 3) is 0x00030201 as a COLORREF, while
    // the store keeps red in the higher byte: 0x00010203.
    SetPixel(dc, 29, 19, RGB(1, 2, 3));
    EXPECT_EQ(ReleaseDC(w.hwnd(), dc), 1);
    EXPECT_EQ(Pixel(w.hwnd(), 29, 19), 0x00010203u);
    ASSERT_EQ(changes.size(), 1u);
    // Although one pixel was set, the release reports the whole client area.
    const RECT client{0, 0, 30, 20};
    EXPECT_TRUE(EqualRect(&changes[0].rect, &client));
    EXPECT_EQ(GetObjectType(dc), 0u); // released
}

TEST_F(BackingStoreTest, DestroyedWindowsHaveNoStore) {
    HWND gone;
    {
        TestWindow w({}, nullptr, 0, RECT{0, 0, 8, 8});
        // The handle value outlives the window, which is destroyed with w at the end of the block.
        gone = w.hwnd();
    }
    // The callback is empty, so the read has to fail before it would call it.
    EXPECT_FALSE(plat::ReadBackingStore(gone, {}));
    EXPECT_EQ(GetDC(gone), nullptr);
}

TEST_F(BackingStoreTest, ScreenDcIsThereForMeasuring) {
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 96);
    EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 32);
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
    // The screen DC belongs to no window, so releasing it tells the listener nothing.
    EXPECT_TRUE(changes.empty());
}

} // namespace
