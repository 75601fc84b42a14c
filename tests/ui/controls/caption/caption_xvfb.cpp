// The caption on real windows under Xvfb with openbox: dragging it moves the frameless host; a
// double click maximises a resizable host and restores it; a maximised host does not move; a
// maximise button of the layout does the same through the system commands; a host without
// "resize" ignores double clicks; the caption shows no pushed state and sends no click. The
// window manager's view is read with xdotool and xprop, and screenshots are taken with import.

#include "platform/qt/xvfb_session.h"
#include "support/ScreenPath.h"
#include "ui/controls/controls_support.h"

#include <ui/controls/DxCaption.h>

#include <QImage>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

using namespace ZeDiruvu;
using qttest::Settle;
using qttest::Xdo;
using qttest::XvfbDisplay;

std::string Output(const std::string& command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(("timeout -k 5 30 " + command).c_str(), "r"),
                                               pclose);
    if (!pipe)
        return out;
    std::array<char, 512> buffer;
    while (fgets(buffer.data(), buffer.size(), pipe.get()))
        out += buffer.data();
    return out;
}

void Screenshot(const std::string& name) {
    std::string path = testsupport::ScreenPath(name);
    XvfbDisplay::Run("import -window root " + path);
}

// A host whose maximise button (id 20) maximises or restores it, as the programs' frames do.
class CaptionHost : public ctltest::NoteHost {
public:
    BOOL ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override {
        if (message == WM_NOTIFY && wParam == DX_NOTIFY_ID) {
            auto* header = reinterpret_cast<DXNMHDR*>(lParam);
            if (header->code == DXN_CLICK && header->idFrom == 20)
                PostMessageW(hwnd, WM_SYSCOMMAND, IsZoomed(hwnd) ? SC_RESTORE : SC_MAXIMIZE, 0);
        }
        return ctltest::NoteHost::ProcessWindowMessage(hwnd, message, wParam, lParam, result);
    }
};

const char kResizable[] = R"(<window width="300" height="200" resize="1" minsize="200,120">
  <body crbg="303030">
    <caption id="9" pos="0,0,-40,30" crbg="2050a0" crtext="ffffff">Caption</caption>
    <button id="20" pos="-40,0,-0,30" crbg="a02020" crtext="ffffff">max</button>
  </body>
</window>)";

const char kFixed[] = R"(<window width="300" height="200">
  <body crbg="303030">
    <caption id="9" pos="0,0,-0,30" crbg="20a050"/>
  </body>
</window>)";

class CaptionXvfbTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qttest::XvfbQtSession::Started()) << "Xvfb with openbox did not start";
    }
    // Shows the host on the screen; a test whose host did not show stops there (the callers
    // assert that this made no fatal failure).
    void Open(const char* layout) {
        m_host.layout = layout;
        ASSERT_TRUE(m_host.Create(nullptr, L"caption", WS_POPUP, 0, 100, 120, 0, 0, nullptr));
        ShowWindow(m_host.m_hWnd, SW_SHOWNORMAL);
        auto exposed = [&] {
            QWindow* qt = plat::QtWindowOf(m_host.m_hWnd);
            return qt && qt->isExposed();
        };
        if (!qttest::PumpUntil(exposed, 2500)) {
            // Now and then the first map is not exposed under the window manager: map again.
            ShowWindow(m_host.m_hWnd, SW_HIDE);
            ShowWindow(m_host.m_hWnd, SW_SHOWNA);
            ASSERT_TRUE(qttest::PumpUntil(exposed));
        }
        Settle();
    }
    void TearDown() override {
        if (IsWindow(m_host.m_hWnd))
            DestroyWindow(m_host.m_hWnd);
        Settle(100);
    }
    RECT Rect() {
        RECT r{};
        GetWindowRect(m_host.m_hWnd, &r);
        return r;
    }
    // The window manager's view of the window: "x,y wxh".
    std::string WmGeometry() {
        QWindow* qt = plat::QtWindowOf(m_host.m_hWnd);
        std::string out = Output("xdotool getwindowgeometry " + std::to_string(qt->winId()));
        auto field = [&](const char* name) {
            size_t at = out.find(name);
            if (at == std::string::npos)
                return std::string();
            at += std::strlen(name);
            size_t end = out.find_first_of(" \n", at);
            return out.substr(at, end - at);
        };
        return field("Position: ") + " " + field("Geometry: ");
    }
    static std::string Geometry(const RECT& r) {
        return std::to_string(r.left) + "," + std::to_string(r.top) + " " +
               std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
    }
    // Frameless windows are maximised by their geometry (the monitor's work area, as the
    // system places a maximised window); the window manager must show them there.
    bool Maximised() {
        RECT r = Rect();
        return IsZoomed(m_host.m_hWnd) && r.right - r.left >= 1024 && r.bottom - r.top >= 760 &&
               WmGeometry() == Geometry(r);
    }
    bool Restored(const RECT& normal) {
        RECT r = Rect();
        return !IsZoomed(m_host.m_hWnd) && r.right - r.left == normal.right - normal.left &&
               r.bottom - r.top == normal.bottom - normal.top && WmGeometry() == Geometry(r);
    }
    // A drag by the mouse on the screen from (x, y) by (dx, dy).
    void ScreenDrag(int x, int y, int dx, int dy) {
        Xdo("mousemove " + std::to_string(x) + " " + std::to_string(y));
        Settle(200);
        Xdo("mousedown 1");
        Settle(200);
        // A hand starts with a small move; the system's move takes over from there.
        Xdo("mousemove " + std::to_string(x + 1) + " " + std::to_string(y));
        Settle(100);
        for (int i = 1; i <= 4; ++i) {
            Xdo("mousemove " + std::to_string(x + dx * i / 4) + " " +
                std::to_string(y + dy * i / 4));
            Settle(100);
        }
        Xdo("mouseup 1");
        Settle(300);
    }
    void DoubleClick(int x, int y) {
        Xdo("mousemove " + std::to_string(x) + " " + std::to_string(y));
        Settle(200);
        Xdo("click --repeat 2 --delay 60 1");
    }

    ctltest::Framework m_framework;
    CaptionHost m_host;
};

TEST_F(CaptionXvfbTest, DraggingTheCaptionMovesTheWindow) {
    ASSERT_NO_FATAL_FAILURE(Open(kResizable));
    const RECT before = Rect();
    ScreenDrag(before.left + 60, before.top + 15, 120, 80);
    RECT after{};
    EXPECT_TRUE(qttest::PumpUntil([&] {
        after = Rect();
        return after.left >= before.left + 100 && after.top >= before.top + 60;
    }));
    EXPECT_NEAR(after.left - before.left, 120, 12);
    EXPECT_NEAR(after.top - before.top, 80, 12);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    // The window manager sees it there too.
    QWindow* qt = plat::QtWindowOf(m_host.m_hWnd);
    std::string geometry = Output("xdotool getwindowgeometry " + std::to_string(qt->winId()));
    EXPECT_NE(
        geometry.find("Position: " + std::to_string(after.left) + "," + std::to_string(after.top)),
        std::string::npos)
        << geometry;
    // No pushed state and no click from the caption.
    CDxWindow* caption = m_host.FindChildById(9);
    ASSERT_TRUE(caption);
    EXPECT_FALSE(caption->GetState() & DXSTATE_PUSHED);
    for (const auto& note : m_host.notes)
        EXPECT_NE(note.id, 9u);
    Screenshot("caption-moved.png");
}

TEST_F(CaptionXvfbTest, DoubleClickMaximisesAndRestores) {
    ASSERT_NO_FATAL_FAILURE(Open(kResizable));
    const RECT normal = Rect();
    DoubleClick(normal.left + 60, normal.top + 15);
    ASSERT_TRUE(qttest::PumpUntil([&] { return Maximised(); })) << WmGeometry();
    RECT max = Rect();
    EXPECT_GE(max.right - max.left, 1000);
    // The layout follows: the caption spans the maximised width.
    Settle(300);
    CDxWindow* caption = m_host.FindChildById(9);
    EXPECT_EQ(caption->GetRect().right, (max.right - max.left) - 40);
    Screenshot("caption-maximised.png");

    // A maximised host does not move by its caption.
    ScreenDrag(max.left + 300, max.top + 15, 100, 100);
    EXPECT_TRUE(Maximised());
    EXPECT_EQ(Rect().left, max.left);
    EXPECT_EQ(Rect().top, max.top);

    DoubleClick(max.left + 300, max.top + 15);
    EXPECT_TRUE(qttest::PumpUntil([&] { return Restored(normal); })) << WmGeometry();
}

TEST_F(CaptionXvfbTest, MaximiseButtonMaximisesAndRestores) {
    ASSERT_NO_FATAL_FAILURE(Open(kResizable));
    const RECT normal = Rect();
    Xdo("mousemove " + std::to_string(normal.right - 20) + " " + std::to_string(normal.top + 15));
    Settle(200);
    Xdo("click 1");
    ASSERT_TRUE(qttest::PumpUntil([&] { return Maximised(); }))
        << WmGeometry() << " zoomed " << IsZoomed(m_host.m_hWnd) << " width "
        << Rect().right - Rect().left << " notes " << m_host.notes.size();
    RECT max = Rect();
    Settle(300);
    Xdo("mousemove " + std::to_string(max.right - 20) + " " + std::to_string(max.top + 15));
    Settle(200);
    Xdo("click 1");
    EXPECT_TRUE(qttest::PumpUntil([&] { return Restored(normal); })) << WmGeometry();
}

TEST_F(CaptionXvfbTest, FixedSizeHostIgnoresDoubleClicks) {
    ASSERT_NO_FATAL_FAILURE(Open(kFixed));
    const RECT normal = Rect();
    DoubleClick(normal.left + 60, normal.top + 15);
    Settle(800);
    EXPECT_FALSE(IsZoomed(m_host.m_hWnd));
    EXPECT_EQ(WmGeometry(), Geometry(Rect()));
    RECT now = Rect();
    EXPECT_EQ(now.right - now.left, normal.right - normal.left);
}

} // namespace
