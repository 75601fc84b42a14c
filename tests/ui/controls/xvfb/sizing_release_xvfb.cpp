// A drag on a resizable host's sizing margins under Xvfb with openbox, driven with the real
// pointer through xdotool: the window manager sizes the frameless window, and the release that
// ends the drag belongs to it. A drag that starts on a corner or an edge and ends over a button
// (the window held at its minimum size, so the pointer runs on over the tree) clicks nothing,
// whether the window changed size first or not; a drag outwards still sizes the window.

#include "platform/qt/xvfb_session.h"
#include "support/ScreenPath.h"
#include "ui/controls/controls_support.h"

#include <cstdio>
#include <memory>
#include <string>

namespace {

using namespace ZeDiruvu;
using qttest::Settle;
using qttest::Xdo;
using qttest::XvfbDisplay;

std::string At(int x, int y) {
    return std::to_string(x) + " " + std::to_string(y);
}

// The button fills the middle of the tree, 40 px in from each side; the sizing margins are 6 px.
const char kLayout[] =
    R"(<window width="%d" height="%d" resize="1" ncRect="6,6,6,6" minsize="260,200">
  <body crbg="303030">
    <button id="30" pos="40,40,-40,-40" crbg="2050a0" crtext="ffffff">Save</button>
  </body>
</window>)";

constexpr UINT kButton = 30;

class SizingReleaseXvfbTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qttest::XvfbQtSession::Started()) << "Xvfb with openbox did not start";
    }
    void TearDown() override { Close(); }

    // Shows a host of width x height on the screen; a test whose host did not show stops there
    // (the callers assert that this made no fatal failure).
    void Open(int width, int height) {
        Close();
        m_layout.resize(sizeof(kLayout) + 16);
        m_layout.resize(std::snprintf(m_layout.data(), m_layout.size(), kLayout, width, height));
        m_host = std::make_unique<ctltest::NoteHost>();
        m_host->layout = m_layout.c_str();
        ASSERT_TRUE(m_host->Create(nullptr, L"sizing", WS_POPUP, 0, 100, 120, 0, 0, nullptr));
        ShowWindow(m_host->m_hWnd, SW_SHOWNORMAL);
        auto exposed = [&] {
            QWindow* qt = plat::QtWindowOf(m_host->m_hWnd);
            return qt && qt->isExposed();
        };
        if (!qttest::PumpUntil(exposed, 2500)) {
            // Now and then the first map is not exposed under the window manager: map again.
            ShowWindow(m_host->m_hWnd, SW_HIDE);
            ShowWindow(m_host->m_hWnd, SW_SHOWNA);
            ASSERT_TRUE(qttest::PumpUntil(exposed));
        }
        Settle();
        m_host->notes.clear();
    }
    void Close() {
        if (m_host && IsWindow(m_host->m_hWnd))
            DestroyWindow(m_host->m_hWnd);
        m_host.reset();
        Settle(100);
    }
    RECT Rect() const {
        RECT r{};
        GetWindowRect(m_host->m_hWnd, &r);
        return r;
    }
    // Presses at `from`, moves as a hand does through a point half-way and releases at `to`.
    void Drag(POINT from, POINT to) {
        ASSERT_TRUE(Xdo("mousemove " + At(from.x, from.y)));
        Settle(200);
        ASSERT_TRUE(Xdo("mousedown 1"));
        Settle(200);
        Xdo("mousemove " + At((from.x + to.x) / 2, (from.y + to.y) / 2));
        Settle(200);
        Xdo("mousemove " + At(to.x, to.y));
        Settle(200);
        ASSERT_TRUE(Xdo("mouseup 1"));
        Settle(500);
    }
    int Clicks() const {
        int clicks = 0;
        for (const auto& note : m_host->notes)
            clicks += note.code == DXN_CLICK && note.id == kButton;
        return clicks;
    }

    std::string m_layout;
    ctltest::Framework m_framework;
    std::unique_ptr<ctltest::NoteHost> m_host;
};

TEST_F(SizingReleaseXvfbTest, DragOnTheSizingMarginClicksNoButton) {
    // The button clicks for a press and a release on it, so a click would be seen.
    ASSERT_NO_FATAL_FAILURE(Open(260, 200));
    const RECT r = Rect();
    ASSERT_NO_FATAL_FAILURE(
        Drag(POINT{r.left + 130, r.top + 100}, POINT{r.left + 132, r.top + 100}));
    ASSERT_TRUE(qttest::PumpUntil([&] { return Clicks() == 1; }, 2000));

    struct Case {
        const char* name;
        SIZE size;     // the host's size as it opens
        POINT press;   // from the window's top-left
        POINT release; // from the press
        RECT moved;    // how far each side of the window moves
        bool onButton; // the release is over the button
    };
    const Case cases[] = {
        {"bottom-right corner at the minimum size, inwards",
         {260, 200},
         {258, 198},
         {-130, -100},
         {0, 0, 0, 0},
         true},
        {"bottom-right corner down to the minimum size, on inwards",
         {320, 240},
         {318, 238},
         {-160, -120},
         {0, 0, -60, -40},
         true},
        {"left edge down to the minimum size, on inwards",
         {320, 240},
         {2, 120},
         {170, 0},
         {60, 0, 0, 0},
         true},
        {"bottom edge at the minimum size, inwards",
         {260, 200},
         {130, 198},
         {0, -90},
         {0, 0, 0, 0},
         true},
        {"bottom-right corner, outwards", {260, 200}, {258, 198}, {80, 60}, {0, 0, 80, 60}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Open(c.size.cx, c.size.cy));
        const RECT before = Rect();
        const POINT press{before.left + c.press.x, before.top + c.press.y};
        const POINT release{press.x + c.release.x, press.y + c.release.y};
        ASSERT_NO_FATAL_FAILURE(Drag(press, release));
        // The window manager sized the window, down to its minimum size at most.
        const RECT want{before.left + c.moved.left, before.top + c.moved.top,
                        before.right + c.moved.right, before.bottom + c.moved.bottom};
        RECT after{};
        qttest::PumpUntil([&] {
            after = Rect();
            return EqualRect(&after, &want);
        });
        EXPECT_TRUE(EqualRect(&after, &want))
            << after.left << "," << after.top << " " << after.right - after.left << "x"
            << after.bottom - after.top;
        RECT root;
        m_host->GetHostRect(&root);
        EXPECT_EQ(root.right, after.right - after.left);
        EXPECT_EQ(root.bottom, after.bottom - after.top);
        // The release that ended the drag clicks nothing, over the button or not.
        CDxWindow* button = m_host->FindChildById(kButton);
        ASSERT_TRUE(button);
        RECT onScreen = button->GetRect();
        OffsetRect(&onScreen, after.left, after.top);
        EXPECT_EQ(PtInRect(&onScreen, release) != FALSE, c.onButton);
        Settle(300);
        EXPECT_EQ(Clicks(), 0);
        EXPECT_FALSE(button->GetState() & DXSTATE_PUSHED);
        if (!c.onButton)
            XvfbDisplay::Run("import -window root " +
                             testsupport::ScreenPath("sizing-outwards.png"));
    }
}

} // namespace
