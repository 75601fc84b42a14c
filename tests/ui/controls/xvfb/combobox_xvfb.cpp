// The combo box's drop-down list as a real popup under Xvfb with openbox, driven with xdotool:
// it opens below the field, or above it when the field is near the bottom of the work area
// (_NET_WORKAREA), where X shows it; a click on a row chooses it; a click outside closes it and
// the combo box is told exactly once. A press on a row of the open list released outside the list
// (beside it at another row's height, below it, on the field) chooses nothing.

#include "platform/qt/xvfb_session.h"
#include "support/ScreenPath.h"
#include "ui/controls/controls_support.h"

#include <ui/controls/DxComboBox.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>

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

// The work area the window manager announces: x, y, width, height.
std::array<int, 4> WorkArea() {
    std::string text = Output("xprop -root _NET_WORKAREA");
    std::array<int, 4> area{0, 0, 0, 0};
    auto eq = text.find('=');
    if (eq != std::string::npos) {
        std::string values = text.substr(eq + 1);
        for (char& c : values)
            if (c == ',')
                c = ' ';
        std::istringstream in(values);
        in >> area[0] >> area[1] >> area[2] >> area[3];
    }
    return area;
}

// Where X shows a window: its top-left corner and size.
RECT XGeometry(QWindow* window) {
    std::string text = Output("xwininfo -id " + std::to_string(window->winId()));
    auto field = [&](const char* name) {
        auto at = text.find(name);
        return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + std::strlen(name));
    };
    int x = field("Absolute upper-left X:"), y = field("Absolute upper-left Y:");
    return RECT{x, y, x + field("Width:"), y + field("Height:")};
}

class CountingCombo : public CDxComboBox {
public:
    void OnDropDownClosed() override {
        ++closes();
        CDxComboBox::OnDropDownClosed();
    }
    static int& closes() {
        static int count = 0;
        return count;
    }
};

const char kLayout[] = R"(<window width="260" height="120"><body crbg="d0d0d0">
  <combobox id="7" pos="10,10,170,34" anitime="60" crbg="ffffff">
    <items><item text="Alpha"/><item text="Beta"/><item text="Gamma"/><item text="Delta"/>
           <item text="Epsilon"/><item text="Zeta"/></items>
    <liststyle><listbox itemheight="20" crbg="ffffff" critemselbg="3060c0"/></liststyle>
  </combobox>
</body></window>)";

class ComboXvfbTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qttest::XvfbQtSession::Started()) << "Xvfb with openbox did not start";
        m_framework.AddSkin("ComboBox_Button", 3, 20, 24);
        m_framework.managers.factories->RegisterFactory(CTplDxWindowFactory<CountingCombo>(), TRUE);
        CountingCombo::closes() = 0;
        // The window manager announces its work area shortly after it starts.
        qttest::PumpUntil([&] {
            m_work = WorkArea();
            return m_work[3] > 0;
        });
        ASSERT_GT(m_work[3], 0);
    }
    void TearDown() override {
        if (IsWindow(m_host.m_hWnd))
            DestroyWindow(m_host.m_hWnd);
        Settle(100);
    }
    void OpenAt(int x, int y) {
        m_host.layout = kLayout;
        ASSERT_TRUE(m_host.Create(nullptr, L"combo", WS_POPUP, 0, x, y, x + 260, y + 120, nullptr));
        ShowWindow(m_host.m_hWnd, SW_SHOWNORMAL);
        QWindow* qt = plat::QtWindowOf(m_host.m_hWnd);
        ASSERT_TRUE(qt);
        // A window mapped while the freshly started window manager is still settling may never
        // be exposed: it is mapped again once.
        if (!qttest::PumpUntil([&] { return qt->isExposed(); }, 2500)) {
            ShowWindow(m_host.m_hWnd, SW_HIDE);
            ShowWindow(m_host.m_hWnd, SW_SHOWNORMAL);
        }
        ASSERT_TRUE(qttest::PumpUntil([&] { return qt->isExposed(); }))
            << "visible " << qt->isVisible() << ", X window " << qt->winId();
        Settle();
        m_combo = dynamic_cast<CDxComboBox*>(m_host.FindChildById(7));
        ASSERT_TRUE(m_combo);
    }
    RECT FieldOnScreen() {
        RECT r = m_combo->GetRect();
        MapWindowPoints(m_host.m_hWnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
    void ClickScreen(int x, int y) {
        Xdo("mousemove " + std::to_string(x) + " " + std::to_string(y));
        Settle(100);
        Xdo("click 1");
        Settle(300);
    }
    // Opens the list with a click on the field and waits until X shows the popup.
    QWindow* Drop() {
        RECT field = FieldOnScreen();
        ClickScreen(field.left + 30, (field.top + field.bottom) / 2);
        if (!m_combo->IsDropped())
            return nullptr;
        QWindow* popup = plat::QtWindowOf(m_combo->GetDropDown()->m_hWnd);
        if (!popup || !qttest::PumpUntil([&] { return popup->isExposed(); }))
            return nullptr;
        Settle(200);
        return popup;
    }

    ctltest::Framework m_framework;
    ctltest::NoteHost m_host;
    CDxComboBox* m_combo = nullptr;
    std::array<int, 4> m_work{};
};

TEST_F(ComboXvfbTest, OpensBelowOrAboveWhereXShowsIt) {
    struct Case {
        const char* where;
        int hostY; // from the work area's top (>= 0) or bottom (< 0)
        bool upwards;
    };
    const Case cases[] = {{"top", 40, false}, {"bottom edge", -70, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const int workBottom = m_work[1] + m_work[3];
        ASSERT_NO_FATAL_FAILURE(
            OpenAt(200, c.hostY >= 0 ? m_work[1] + c.hostY : workBottom + c.hostY - 34));
        QWindow* popup = Drop();
        ASSERT_TRUE(popup);
        const RECT field = FieldOnScreen();
        const RECT shown = XGeometry(popup);
        EXPECT_EQ(shown.right - shown.left, field.right - field.left);
        EXPECT_EQ(shown.bottom - shown.top, 6 * 20);
        EXPECT_EQ(shown.left, field.left);
        if (c.upwards) {
            EXPECT_TRUE(m_combo->GetDropDown()->IsOpenedUpwards());
            EXPECT_EQ(shown.bottom, field.top);
        } else {
            EXPECT_EQ(shown.top, field.bottom);
        }
        EXPECT_LE(shown.bottom, workBottom) << "inside the work area";
        XvfbDisplay::Run("import -window root " +
                         testsupport::ScreenPath(std::string("combo-xvfb-") +
                                                 (c.upwards ? "up" : "down") + ".png"));
        ClickScreen(shown.left + 30, shown.top + 50); // row 2
        EXPECT_TRUE(qttest::PumpUntil([&] { return !m_combo->IsDropped(); }));
        EXPECT_EQ(m_combo->GetCurSel(), 2);
        DestroyWindow(m_host.m_hWnd);
        Settle(100);
    }
}

TEST_F(ComboXvfbTest, ClickOutsideClosesAndTellsTheComboBoxOnce) {
    ASSERT_NO_FATAL_FAILURE(OpenAt(100, 100));
    QWindow* popup = Drop();
    ASSERT_TRUE(popup);
    HWND popupHwnd = m_combo->GetDropDown()->m_hWnd;
    ClickScreen(700, 600); // the desktop, away from both windows
    EXPECT_TRUE(qttest::PumpUntil([&] { return !IsWindow(popupHwnd); }));
    Settle(200);
    EXPECT_FALSE(m_combo->IsDropped());
    EXPECT_EQ(CountingCombo::closes(), 1);
    EXPECT_EQ(m_combo->GetCurSel(), -1);
    // The field opens again afterwards.
    EXPECT_TRUE(Drop());
}

// The list hot-tracks: a press on a row does nothing, its release there chooses the row the
// pointer is on. A press on a row let go outside the list leaves the combo box's selection as it
// was, whether the list stays open or not; a click on a row then chooses it.
TEST_F(ComboXvfbTest, APressOnARowReleasedOutsideTheListChoosesNothing) {
    ASSERT_NO_FATAL_FAILURE(OpenAt(100, 100));
    m_combo->SetCurSel(1);
    struct Release {
        const char* name;
        // Where the button is let go, from the list's (`shown`) and the field's place.
        POINT (*at)(const RECT& shown, const RECT& field);
    };
    const Release releases[] = {
        {"beside the list at row 4's height",
         [](const RECT& shown, const RECT&) {
             return POINT{shown.right + 40, shown.top + 90};
         }},
        {"below the list",
         [](const RECT& shown, const RECT&) {
             return POINT{shown.left + 30, shown.bottom + 30};
         }},
        {"on the field",
         [](const RECT&, const RECT& field) {
             return POINT{field.left + 30, (field.top + field.bottom) / 2};
         }},
    };
    const auto xy = [](POINT p) { return std::to_string(p.x) + " " + std::to_string(p.y); };
    int n = 0;
    for (const Release& release : releases) {
        SCOPED_TRACE(release.name);
        QWindow* popup =
            m_combo->IsDropped() ? plat::QtWindowOf(m_combo->GetDropDown()->m_hWnd) : Drop();
        ASSERT_TRUE(popup);
        const RECT shown = XGeometry(popup);
        const POINT row3{shown.left + 30, shown.top + 70};
        const POINT at = release.at(shown, FieldOnScreen());
        // Pressed on row 3, moved over row 2 and out of the list as a hand does, let go.
        Xdo("mousemove " + xy(row3) + " mousedown 1 sleep 0.1 mousemove " +
            xy(POINT{row3.x, row3.y - 20}) + " sleep 0.1 mousemove " + xy(at) +
            " sleep 0.2 mouseup 1");
        qttest::PumpUntil([] { return !(GetKeyState(VK_LBUTTON) & 0x8000); });
        Settle(300);
        if (++n == 1)
            XvfbDisplay::Run("import -window root " +
                             testsupport::ScreenPath("combo-xvfb-released-beside.png"));
        EXPECT_EQ(m_combo->GetCurSel(), 1);
    }
    // A click on a row chooses it.
    QWindow* popup =
        m_combo->IsDropped() ? plat::QtWindowOf(m_combo->GetDropDown()->m_hWnd) : Drop();
    ASSERT_TRUE(popup);
    const RECT shown = XGeometry(popup);
    ClickScreen(shown.left + 30, shown.top + 90); // row 4
    EXPECT_TRUE(qttest::PumpUntil([&] { return !m_combo->IsDropped(); }));
    EXPECT_EQ(m_combo->GetCurSel(), 4);
}

} // namespace
