// The edits as a real window under Xvfb with openbox: xdotool types into a line edit and a
// multi-line edit; xclip reads what Ctrl+C copied and sets what Ctrl+V pastes; a password edit
// copies nothing; the date edit shows today as `date` writes it; Ctrl+Alt+S pressed into the hot
// key control; text and Tabs typed in one burst land each in its own edit; a screenshot of the
// screen.

#include "platform/qt/xvfb_session.h"
#include "support/ProcessTempDir.h"
#include "support/ScreenPath.h"
#include "ui/host/host_support.h"

#include <ui/controls/DxControls.h>
#include <ui/controls/DxHotKeyCtrl.h>
#include <ui/controls/DxMaskEdit.h>

#include <QImage>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

using namespace ZeDiruvu;
using hosttest::RecordingHost;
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

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// What the CLIPBOARD selection holds, read by xclip. xclip waits for this process to answer, so
// it runs in the background while the queue is pumped.
std::string ClipboardByXclip(const std::string& expected) {
    // In the process's own folder: a reader still running when the test ends cannot leave it.
    const std::string path = testsupport::ProcessTempDir() + "/edits-xclip.txt";
    std::string got;
    qttest::PumpUntil(
        [&] {
            std::remove(path.c_str());
            XvfbDisplay::Run("timeout 5 xclip -o -selection clipboard > " + path +
                             " 2>/dev/null &");
            qttest::PumpUntil([&] { return !ReadFile(path).empty(); }, 1500);
            got = ReadFile(path);
            return got == expected;
        },
        8000);
    std::remove(path.c_str());
    return got;
}

const char kLayout[] = R"(<window width="320" height="260"><body crbg="ffffff">
    <lineedit id="1" pos="10,10,310,40"/>
    <richedit id="2" pos="10,50,310,130" multilines="1" wantreturn="1" rich="0"/>
    <lineedit id="3" pos="10,140,150,170" password="1"/>
    <dateedit id="4" pos="160,140,310,170"/>
    <hotkey id="5" pos="10,180,310,210"/>
  </body></window>)";

class EditsXvfbTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qttest::XvfbQtSession::Started()) << "Xvfb with openbox did not start";
        DxRegisterControls();
        m_host.layout = kLayout;
        ASSERT_TRUE(m_host.Create(nullptr, L"edits", WS_POPUP, 0, 100, 120, 420, 380, nullptr));
        ShowWindow(m_host.m_hWnd, SW_SHOWNORMAL);
        auto exposed = [&] {
            return plat::QtWindowOf(m_host.m_hWnd) && plat::QtWindowOf(m_host.m_hWnd)->isExposed();
        };
        if (!qttest::PumpUntil(exposed, 2500)) {
            ShowWindow(m_host.m_hWnd, SW_HIDE);
            ShowWindow(m_host.m_hWnd, SW_SHOWNORMAL);
            ASSERT_TRUE(qttest::PumpUntil(exposed));
        }
        Settle();
        // The keyboard goes to the active window.
        std::string id = std::to_string(plat::QtWindowOf(m_host.m_hWnd)->winId());
        Xdo("windowactivate --sync " + id);
        Xdo("windowfocus --sync " + id);
        Settle();
        GetWindowRect(m_host.m_hWnd, &m_window);
    }
    void TearDown() override {
        if (IsWindow(m_host.m_hWnd))
            DestroyWindow(m_host.m_hWnd);
        Settle(100);
    }
    // A click at (x, y) of the host, through the X server.
    void Click(int x, int y) {
        ASSERT_TRUE(Xdo("mousemove " + std::to_string(m_window.left + x) + " " +
                        std::to_string(m_window.top + y) + " click 1"));
        Settle(200);
    }
    CDxRichEdit* Edit(UINT id) { return static_cast<CDxRichEdit*>(m_host.FindChildById(id)); }
    bool TextBecomes(UINT id, const std::wstring& want) {
        return qttest::PumpUntil([&] { return Edit(id)->GetWindowText().GetString() == want; });
    }

    hosttest::Framework m_framework;
    RecordingHost m_host;
    RECT m_window{};
};

TEST_F(EditsXvfbTest, TypingCopyingAndPastingThroughTheXServer) {
    // Typed into the line edit, then copied with Ctrl+A Ctrl+C and read back with xclip.
    Click(100, 25);
    ASSERT_TRUE(Xdo("type --delay 30 'fleet 42, ok'"));
    EXPECT_TRUE(TextBecomes(1, L"fleet 42, ok"));
    ASSERT_TRUE(Xdo("key ctrl+a ctrl+c"));
    EXPECT_EQ(ClipboardByXclip("fleet 42, ok"), "fleet 42, ok");

    // Typed into the multi-line edit with Return between the lines.
    Click(100, 70);
    ASSERT_TRUE(Xdo("type --delay 30 'one'"));
    ASSERT_TRUE(Xdo("key Return"));
    ASSERT_TRUE(Xdo("type --delay 30 'two'"));
    EXPECT_TRUE(TextBecomes(2, L"one\r\ntwo"));

    // Set by xclip, pasted with Ctrl+V: the line break arrives as CR LF.
    ASSERT_TRUE(XvfbDisplay::Run("printf 'pasted\\nline' | xclip -selection clipboard -i"));
    Settle(200);
    ASSERT_TRUE(Xdo("key ctrl+a ctrl+v"));
    EXPECT_TRUE(TextBecomes(2, L"pasted\r\nline"));

    // A password edit never puts its text on the clipboard.
    ASSERT_TRUE(XvfbDisplay::Run("printf 'before' | xclip -selection clipboard -i"));
    Settle(200);
    Click(50, 155);
    CDxWindow* focused = DxWindowFromId(m_host.GetFocus());
    EXPECT_EQ(focused ? focused->GetID() : 0u, 3u);
    ASSERT_TRUE(Xdo("type --delay 30 'secret'"));
    EXPECT_TRUE(TextBecomes(3, L"secret"));
    ASSERT_TRUE(Xdo("key ctrl+a ctrl+c ctrl+x"));
    Settle(300);
    EXPECT_EQ(ClipboardByXclip("before"), "before");
    EXPECT_EQ(Edit(3)->GetWindowText(), CStringW(L"secret"));
}

// xdotool types the whole burst while the program does not pump (Run waits for it), so the keys
// wait in the X queue and are read in one go, as for a user typing ahead of a busy program. Each
// Tab moves the focus before the characters typed after it.
TEST_F(EditsXvfbTest, TextAndTabsTypedInOneBurstGoEachToItsEdit) {
    Click(100, 25);
    ASSERT_TRUE(Xdo("type --delay 5 'u3\tpass\tok'"));
    // Whatever the order, the last character typed ends the burst's work.
    qttest::PumpUntil([&] {
        for (UINT id : {1u, 2u, 3u})
            if (Edit(id)->GetWindowText().Right(1) == L"k")
                return true;
        return false;
    });
    Settle(200);
    EXPECT_EQ(std::wstring(Edit(1)->GetWindowText().GetString()), L"u3");
    EXPECT_EQ(std::wstring(Edit(2)->GetWindowText().GetString()), L"pass");
    EXPECT_EQ(std::wstring(Edit(3)->GetWindowText().GetString()), L"ok");
}

TEST_F(EditsXvfbTest, DateEditShowsTodayAsDateWritesIt) {
    std::string today = Output("date +%Y/%m/%d");
    while (!today.empty() && (today.back() == '\n' || today.back() == '\r'))
        today.pop_back();
    std::wstring shown = Edit(4)->GetWindowText().GetString();
    std::string again = Output("date +%Y/%m/%d"); // a midnight between the two reads is allowed
    while (!again.empty() && again.back() == '\n')
        again.pop_back();
    std::string narrow(shown.begin(), shown.end());
    EXPECT_TRUE(narrow == today || narrow == again) << narrow << " vs " << today;
}

TEST_F(EditsXvfbTest, HotKeyTakesCtrlAltS) {
    Click(100, 195);
    // Pressed at a person's pace: the key state is read when each message is handled.
    for (const char* step :
         {"keydown ctrl", "keydown alt", "keydown s", "keyup s", "keyup alt", "keyup ctrl"}) {
        ASSERT_TRUE(Xdo(step));
        Settle(150);
    }
    auto* hotkey = static_cast<CDxHotKeyCtrl*>(m_host.FindChildById(5));
    WORD key = 0, modifiers = 0;
    qttest::PumpUntil([&] {
        hotkey->GetHotKey(&key, &modifiers);
        return key == 'S' && !hotkey->IsCapturing();
    });
    EXPECT_EQ(key, 'S');
    EXPECT_EQ(modifiers, DXACCEL_CTRL | DXACCEL_ALT);
    EXPECT_EQ(static_cast<CDxAccelerator*>(hotkey)->GetText(), CStringW(L"Ctrl+Alt+S"));

    // A screenshot of the whole window as the X server shows it.
    std::string path = testsupport::ScreenPath("edits-xvfb.png");
    Settle(200);
    ASSERT_TRUE(XvfbDisplay::Run("import -window root " + path));
    QImage shot(QString::fromStdString(path));
    ASSERT_FALSE(shot.isNull());
    shot.copy(m_window.left, m_window.top, 320, 260)
        .save(QString::fromStdString(testsupport::ScreenPath("edits-xvfb-crop.png")));
}

} // namespace
