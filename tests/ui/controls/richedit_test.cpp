// The rich and line edits in offscreen hosts: attributes and defaults, editing as tables of
// (text, selection, key or message) -> (text, selection, notifications), undo and redo, the
// maximum length, password edits that never copy, the Enter rule, the number filter, vertical
// centring, scroll synchronisation without a loop, the scroll position following the caret, the
// drop-target registration, text dropped through the Qt window (at the drop point, filtered as
// typing, one undo step, through a date mask), a format for part of the text refused, the text
// host's conversions, and a screenshot.

#include "ui/host/host_support.h"

#include <ui/controls/DxControls.h>
#include <ui/controls/DxLineEdit.h>
#include <ui/controls/DxRichEdit.h>

#include <QClipboard>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QMimeData>

#include <string>
#include <vector>

namespace {

using namespace ZeDiruvu;
using hosttest::RecordingHost;

const char kLayout[] = R"(<window width="320" height="240"><body crbg="ffffff">
    <richedit id="1" pos="10,10,310,40">hello</richedit>
    <lineedit id="2" pos="10,50,310,80"/>
    <richedit id="3" pos="10,90,200,150" multilines="1" wantreturn="1" vscrollbar="1"
              autovscroll="1" wordwrap="1"/>
    <lineedit id="4" pos="10,160,150,190" password="1" passwordchar="#"/>
    <lineedit id="5" pos="160,160,310,190" number="1"/>
    <lineedit id="6" pos="10,200,150,230" readonly="1"/>
    <lineedit id="7" pos="160,200,230,230"/>
  </body></window>)";

// Counts WM_COMMAND IDOK reaching the real window.
class EditHost : public RecordingHost {
public:
    BOOL ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override {
        if (message == WM_COMMAND && wParam == 1) {
            ++idoks;
            result = 0;
            return TRUE;
        }
        return RecordingHost::ProcessWindowMessage(hwnd, message, wParam, lParam, result);
    }
    int idoks = 0;
};

// An edit that counts the one-shot repaints after a scroll bar was shown or hidden.
class TimerEdit : public CDxRichEdit {
public:
    static LPCSTR GetTagName() { return "timeredit"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    void OnScrollTimer(UINT id) override {
        if (id == kScrollRepaintTimer)
            ++repaints;
        else if (id == 7)
            ++others;
        CDxRichEdit::OnScrollTimer(id);
    }
    int repaints = 0;
    int others = 0;
};

class EditTest : public ::testing::Test {
protected:
    void SetUp() override {
        DxRegisterControls();
        m_framework.managers.factories->RegisterFactory(CTplDxWindowFactory<TimerEdit>(), TRUE);
        m_host.layout = kLayout;
        ASSERT_TRUE(m_host.Create(nullptr, L"edits", WS_POPUP, 0, 0, 0, 0, 0, nullptr));
        ShowWindow(m_host.m_hWnd, SW_SHOWNORMAL);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(plat::QtWindowOf(m_host.m_hWnd)));
        qttest::PumpPending();
        UpdateWindow(m_host.m_hWnd);
    }
    void TearDown() override {
        for (int vk : {VK_CONTROL, VK_SHIFT})
            plat::SetKeyDown(vk, false);
        if (IsWindow(m_host.m_hWnd))
            DestroyWindow(m_host.m_hWnd);
    }
    CDxRichEdit* Edit(UINT id) { return static_cast<CDxRichEdit*>(m_host.FindChildById(id)); }
    void Focus(UINT id) {
        Edit(id)->SetFocus();
        m_host.notifications.clear();
    }
    // A key through the host's real window, as the display backend delivers it.
    void Key(UINT vk, bool ctrl = false, bool shift = false) {
        plat::SetKeyDown(VK_CONTROL, ctrl);
        plat::SetKeyDown(VK_SHIFT, shift);
        if (ctrl)
            SendMessageW(m_host.m_hWnd, WM_KEYDOWN, VK_CONTROL, 1);
        if (shift)
            SendMessageW(m_host.m_hWnd, WM_KEYDOWN, VK_SHIFT, 1);
        SendMessageW(m_host.m_hWnd, WM_KEYDOWN, vk, 1);
        SendMessageW(m_host.m_hWnd, WM_KEYUP, vk, 1);
        if (shift)
            SendMessageW(m_host.m_hWnd, WM_KEYUP, VK_SHIFT, 1);
        if (ctrl)
            SendMessageW(m_host.m_hWnd, WM_KEYUP, VK_CONTROL, 1);
        plat::SetKeyDown(VK_CONTROL, false);
        plat::SetKeyDown(VK_SHIFT, false);
    }
    void Char(wchar_t ch, bool ctrl = false) {
        plat::SetKeyDown(VK_CONTROL, ctrl);
        SendMessageW(m_host.m_hWnd, WM_CHAR, ch, 1);
        plat::SetKeyDown(VK_CONTROL, false);
    }
    void Type(const wchar_t* text) {
        for (; *text; ++text)
            Char(*text);
    }
    std::wstring Text(UINT id) { return Edit(id)->GetWindowText().GetString(); }
    std::pair<int, int> Sel(UINT id) {
        int s = -1, e = -1;
        Edit(id)->GetSel(&s, &e);
        return {s, e};
    }
    std::vector<UINT> EditNotes() {
        std::vector<UINT> codes;
        for (const auto& n : m_host.notifications)
            if (n.code == DXN_EDIT)
                codes.push_back(n.id);
        return codes;
    }

    hosttest::Framework m_framework;
    EditHost m_host;
};

TEST_F(EditTest, DefaultsOfARichAndALineEdit) {
    CDxRichEdit* rich = Edit(1);
    ASSERT_NE(rich, nullptr);
    EXPECT_TRUE(rich->IsKindOf("richedit"));
    EXPECT_TRUE(rich->IsKindOf("divex"));
    EXPECT_EQ(rich->GetEditStyle(), static_cast<DWORD>(ES_AUTOHSCROLL));
    EXPECT_EQ(rich->GetLimitText(), 32767u);
    EXPECT_TRUE(rich->GetRichText());
    EXPECT_EQ(rich->GetPasswordChar(), L'*');
    EXPECT_EQ(rich->GetDlgCode(), 9u);
    EXPECT_EQ(Text(1), L"hello");
    EXPECT_NE(m_host.GetFocus(), rich->GetHandle());
    EXPECT_EQ(rich->GetInset().left, 2);
    EXPECT_EQ(rich->GetDefaultCharFormat().cbSize, sizeof(CHARFORMAT2W));

    auto* line = static_cast<CDxLineEdit*>(Edit(2));
    for (const char* tag : {"lineedit", "richedit", "divex"})
        EXPECT_TRUE(line->IsKindOf(tag)) << tag;
    EXPECT_FALSE(line->GetRichText());
    EXPECT_FALSE(line->BuildPropertyBits() & TXTBIT_RICHTEXT);
    EXPECT_EQ(Edit(3)->GetDlgCode(), 13u);
    EXPECT_EQ(Edit(4)->GetPasswordChar(), L'#');
}

TEST_F(EditTest, AttributesAtLoadAndAtRunTime) {
    CDxRichEdit* edit = Edit(7);
    // A multi-line style set and cleared again; "align" left keeps the centring.
    edit->SetAttribute("multilines", "1", FALSE);
    EXPECT_TRUE(edit->GetEditStyle() & ES_MULTILINE);
    edit->SetAttribute("multilines", "0", FALSE);
    EXPECT_FALSE(edit->GetEditStyle() & ES_MULTILINE);
    edit->SetAttribute("align", "center", TRUE);
    edit->SetAttribute("align", "left", TRUE);
    EXPECT_TRUE(edit->GetEditStyle() & ES_CENTER);
    // A name no class knows is refused, loading or not.
    EXPECT_EQ(edit->SetAttribute("nosuchthing", "1", FALSE), E_FAIL);
    EXPECT_EQ(edit->SetAttribute("nosuchthing", "1", TRUE), E_FAIL);
    EXPECT_EQ(edit->SetAttribute("maxbuf", "0x20", TRUE), 1);
    EXPECT_EQ(edit->GetLimitText(), 32u);
    // A non-ASCII password character from UTF-8.
    edit->SetAttribute("passwordchar", "\xE2\x97\x8F", TRUE);
    EXPECT_EQ(edit->GetPasswordChar(), static_cast<WCHAR>(0x25CF));
    // Negative insets are clamped.
    edit->SetAttribute("inset", "-5,3,-1,4", TRUE);
    EXPECT_EQ(edit->GetInset().left, 0);
    EXPECT_EQ(edit->GetInset().top, 3);
}

// ---- Editing tables

struct Action {
    enum Kind { Chr, KeyDown, Msg } kind;
    UINT code;
    bool ctrl = false;
    bool shift = false;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

struct EditCase {
    const char* name;
    UINT id;
    const wchar_t* text;
    int selStart, selEnd;
    Action action;
    const wchar_t* expectText;
    int expectStart, expectEnd;
    std::vector<UINT> notes; // EN_ codes in order (the event mask has change and selection)
};

TEST_F(EditTest, EditingTable) {
    const EditCase cases[] = {
        {"type at end",
         2,
         L"abc",
         3,
         3,
         {Action::Chr, L'd'},
         L"abcd",
         4,
         4,
         {EN_SELCHANGE, EN_CHANGE}},
        {"type replaces selection",
         2,
         L"abcdef",
         1,
         4,
         {Action::Chr, L'X'},
         L"aXef",
         2,
         2,
         {EN_SELCHANGE, EN_CHANGE}},
        {"backspace", 2, L"abc", 2, 2, {Action::Chr, 8}, L"ac", 1, 1, {EN_SELCHANGE, EN_CHANGE}},
        {"backspace at start", 2, L"abc", 0, 0, {Action::Chr, 8}, L"abc", 0, 0, {}},
        {"delete key", 2, L"abc", 0, 0, {Action::KeyDown, VK_DELETE}, L"bc", 0, 0, {EN_CHANGE}},
        {"home", 2, L"abc", 2, 2, {Action::KeyDown, VK_HOME}, L"abc", 0, 0, {EN_SELCHANGE}},
        {"shift end selects",
         2,
         L"abc",
         1,
         1,
         {Action::KeyDown, VK_END, false, true},
         L"abc",
         1,
         3,
         {EN_SELCHANGE}},
        {"ctrl a selects all",
         2,
         L"abc",
         1,
         1,
         {Action::KeyDown, 'A', true},
         L"abc",
         0,
         3,
         {EN_SELCHANGE}},
        {"enter in a single line sends IDOK",
         2,
         L"abc",
         3,
         3,
         {Action::KeyDown, VK_RETURN},
         L"abc",
         3,
         3,
         {}},
        {"return char in a single line", 2, L"abc", 3, 3, {Action::Chr, L'\r'}, L"abc", 3, 3, {}},
        {"tab char without ctrl", 3, L"ab", 1, 1, {Action::Chr, L'\t'}, L"ab", 1, 1, {}},
        {"tab char with ctrl",
         3,
         L"ab",
         1,
         1,
         {Action::Chr, L'\t', true},
         L"a\tb",
         2,
         2,
         {EN_SELCHANGE, EN_CHANGE}},
        {"return in a multi-line edit",
         3,
         L"ab",
         1,
         1,
         {Action::Chr, L'\r'},
         L"a\r\nb",
         3,
         3,
         {EN_SELCHANGE, EN_CHANGE}},
        {"number edit takes digits",
         5,
         L"12",
         2,
         2,
         {Action::Chr, L','},
         L"12,",
         3,
         3,
         {EN_SELCHANGE, EN_CHANGE}},
        {"number edit refuses letters", 5, L"12", 2, 2, {Action::Chr, L'x'}, L"12", 2, 2, {}},
        {"number edit still erases",
         5,
         L"12",
         2,
         2,
         {Action::Chr, 8},
         L"1",
         1,
         1,
         {EN_SELCHANGE, EN_CHANGE}},
        {"read-only refuses typing", 6, L"ro", 2, 2, {Action::Chr, L'x'}, L"ro", 2, 2, {}},
        {"replace selection",
         2,
         L"abc",
         1,
         2,
         {Action::Msg, EM_REPLACESEL, false, false, 1, reinterpret_cast<LPARAM>(L"XYZ")},
         L"aXYZc",
         4,
         4,
         {EN_SELCHANGE, EN_CHANGE}},
        {"set selection clamps",
         2,
         L"abc",
         0,
         0,
         {Action::Msg, EM_SETSEL, false, false, 1, 99},
         L"abc",
         1,
         3,
         {EN_SELCHANGE}},
        {"cut", 2, L"abcd", 1, 3, {Action::Msg, WM_CUT}, L"ad", 1, 1, {EN_SELCHANGE, EN_CHANGE}},
        {"cut in a password edit", 4, L"secret", 0, 6, {Action::Msg, WM_CUT}, L"secret", 0, 6, {}},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        CDxRichEdit* edit = Edit(c.id);
        Focus(c.id);
        edit->SetWindowText(c.text);
        edit->SendMessage(EM_SETEVENTMASK, 0, ENM_CHANGE | ENM_SELCHANGE);
        edit->SendMessage(EM_SETSEL, c.selStart, c.selEnd);
        m_host.notifications.clear();
        switch (c.action.kind) {
        case Action::Chr:
            Char(static_cast<wchar_t>(c.action.code), c.action.ctrl);
            break;
        case Action::KeyDown:
            Key(c.action.code, c.action.ctrl, c.action.shift);
            break;
        case Action::Msg:
            edit->SendMessage(c.action.code, c.action.wParam, c.action.lParam);
            break;
        }
        EXPECT_EQ(Text(c.id), c.expectText);
        EXPECT_EQ(Sel(c.id), std::make_pair(c.expectStart, c.expectEnd));
        std::vector<UINT> notes = EditNotes();
        // Selection changes may come before or after the change; the set and the change count.
        std::sort(notes.begin(), notes.end());
        std::vector<UINT> expected = c.notes;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(notes, expected);
        edit->SendMessage(EM_SETEVENTMASK, 0, 0);
    }
}

TEST_F(EditTest, EnterWithoutWantReturnReachesTheHostAsIdok) {
    Focus(2);
    Edit(2)->SetWindowText(L"x");
    Key(VK_RETURN);
    EXPECT_EQ(m_host.idoks, 1);
    EXPECT_EQ(Text(2), L"x");
    Key(VK_RETURN, true); // with Ctrl the key goes to the text services
    EXPECT_EQ(m_host.idoks, 1);
    // A multi-line edit with "wantreturn" takes the key itself.
    Focus(3);
    Edit(3)->SetWindowText(L"");
    Key(VK_RETURN);
    Char(L'\r');
    EXPECT_EQ(m_host.idoks, 1);
    EXPECT_EQ(Text(3), L"\r\n");
}

TEST_F(EditTest, UndoRedoSequences) {
    CDxRichEdit* edit = Edit(3);
    Focus(3);
    edit->SetWindowText(L"");
    Type(L"one");
    Char(L' ');
    Type(L"two");
    EXPECT_EQ(Text(3), L"one two");
    EXPECT_TRUE(edit->SendMessage(EM_CANUNDO));
    Key('Z', true);
    std::wstring afterOne = Text(3);
    EXPECT_NE(afterOne, L"one two");
    EXPECT_TRUE(edit->SendMessage(EM_CANREDO));
    Key('Y', true);
    EXPECT_EQ(Text(3), L"one two");
    while (edit->SendMessage(EM_CANUNDO))
        edit->SendMessage(EM_UNDO);
    EXPECT_EQ(Text(3), L"");
    while (edit->SendMessage(EM_CANREDO))
        edit->SendMessage(EM_REDO);
    EXPECT_EQ(Text(3), L"one two");
    // A new edit after an undo drops the redo branch.
    edit->SendMessage(EM_UNDO);
    Char(L'!');
    EXPECT_FALSE(edit->SendMessage(EM_CANREDO));
}

TEST_F(EditTest, MaximumLength) {
    CDxRichEdit* edit = Edit(2);
    Focus(2);
    edit->SendMessage(EM_SETEVENTMASK, 0, ENM_CHANGE);
    edit->SetLimitText(5);
    EXPECT_EQ(edit->GetLimitText(), 5u);
    edit->SetWindowText(L"");
    m_host.notifications.clear();
    Type(L"abcdefg");
    EXPECT_EQ(Text(2), L"abcde");
    auto notes = EditNotes();
    EXPECT_NE(std::find(notes.begin(), notes.end(), static_cast<UINT>(EN_MAXTEXT)), notes.end());
    // A paste is cut at the limit too.
    edit->SendMessage(EM_SETSEL, 0, -1);
    edit->ReplaceSel(L"0123456789", TRUE);
    EXPECT_EQ(Text(2), L"01234");
    // 0 restores the default; WM_SETTEXT raises the limit to a longer text.
    edit->SetLimitText(0);
    EXPECT_EQ(edit->GetLimitText(), 32767u);
    std::wstring big(40000, L'x');
    edit->SetWindowText(big.c_str());
    EXPECT_EQ(edit->GetLimitText(), 40000u);
    // The whole text comes back, not 2,047 characters of it.
    EXPECT_EQ(edit->GetWindowText().GetLength(), 40000);
}

TEST_F(EditTest, PasswordEditNeverCopies) {
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    CDxRichEdit* edit = Edit(4);
    Focus(4);
    edit->SetWindowText(L"secret");
    edit->SendMessage(EM_SETSEL, 0, -1);
    edit->SendMessage(WM_COPY);
    Key('C', true);
    Key(VK_INSERT, true);
    Key('X', true);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    EXPECT_EQ(Text(4), L"secret");
    // A plain edit does copy.
    Focus(2);
    Edit(2)->SetWindowText(L"plain");
    Edit(2)->SendMessage(EM_SETSEL, 0, -1);
    Key('C', true);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("plain"));
    // Pasting into a line edit keeps only the characters of the first line.
    QGuiApplication::clipboard()->setText(QStringLiteral("one\ntwo"));
    Edit(2)->SendMessage(EM_SETSEL, 0, -1);
    Key('V', true);
    EXPECT_EQ(Text(2), L"one");
}

TEST_F(EditTest, ReadOnlyAndDropTargetBookkeeping) {
    EXPECT_TRUE(Edit(2)->IsDropTargetRegistered());
    EXPECT_FALSE(Edit(6)->IsDropTargetRegistered());
    // Made read-only at run time: the registration stays, and destruction revokes exactly it.
    EXPECT_TRUE(Edit(2)->SetReadOnly(TRUE));
    EXPECT_TRUE(Edit(2)->IsReadOnly());
    EXPECT_TRUE(Edit(2)->BuildPropertyBits() & TXTBIT_READONLY);
    Edit(6)->SetReadOnly(FALSE);
    EXPECT_FALSE(Edit(6)->IsDropTargetRegistered());
    CDxRichEdit* two = Edit(2);
    two->AddRef();
    m_host.DestroyChild(two->GetParent() == &m_host ? two : two);
    two->SendMessage(WM_DESTROY);
    EXPECT_FALSE(two->IsDropTargetRegistered());
    EXPECT_EQ(two->GetTextServices(), nullptr);
    two->Release();
}

// Drags text over a host's real window and drops it at (x, y) (client coordinates); answers
// whether the drop was taken.
bool DropText(HWND hwnd, const std::wstring& text, int x, int y) {
    QWindow* window = plat::QtWindowOf(hwnd);
    QMimeData mime;
    mime.setText(QString::fromStdWString(text));
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(QPoint(x, y), actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    QDragMoveEvent over(QPoint(x, y), actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &over);
    QDropEvent drop(QPointF(x, y), actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    qttest::PumpPending();
    return drop.isAccepted() && drop.dropAction() != Qt::IgnoreAction;
}

TEST_F(EditTest, DroppedTextGoesInAtTheDropPointAsTyped) {
    struct Case {
        UINT id;
        const wchar_t* before;
        const wchar_t* dropped;
        int x, y;
        bool taken;
        const wchar_t* after;
    };
    const Case cases[] = {
        {2, L"abcd", L"XY", 305, 65, true, L"abcdXY"},      // right of the text: at its end
        {2, L"abcd", L"XY", 12, 65, true, L"XYabcd"},       // left of it: at its start
        {2, L"", L"a\tb\r\nc", 100, 65, true, L"abc"},      // no Tab, no break in one line
        {3, L"", L"a\tb\r\nc", 100, 100, true, L"ab\r\nc"}, // "wantreturn" keeps breaks
        {5, L"", L"1a2,b-3", 200, 175, true, L"12,-3"},     // number edit: number characters
        {4, L"", L"pw", 50, 175, true, L"pw"},              // a password edit takes text
        {6, L"ro", L"XY", 50, 215, false, L"ro"},           // read-only: refused
    };
    for (const Case& c : cases) {
        Edit(c.id)->SetWindowText(c.before);
        Edit(c.id)->SendMessage(EM_EMPTYUNDOBUFFER);
        EXPECT_EQ(DropText(m_host.m_hWnd, c.dropped, c.x, c.y), c.taken) << c.id;
        EXPECT_EQ(Text(c.id), c.after) << c.id;
        if (c.taken) {
            // One undo step takes the whole drop back.
            Edit(c.id)->SendMessage(EM_UNDO);
            EXPECT_EQ(Text(c.id), c.before) << c.id;
        }
    }
    // The length limit holds as for typing.
    Edit(7)->SetWindowText(L"");
    Edit(7)->SetLimitText(5);
    EXPECT_TRUE(DropText(m_host.m_hWnd, L"123456789", 190, 215));
    EXPECT_EQ(Text(7), L"12345");
}

TEST_F(EditTest, DroppedTextGoesThroughADateMask) {
    RecordingHost dates;
    dates.layout = R"(<window width="200" height="40"><body crbg="ffffff">
        <dateedit id="1" pos="0,0,200,40"/></body></window>)";
    ASSERT_TRUE(dates.Create(nullptr, L"dates", WS_POPUP, 0, 0, 300, 0, 0, nullptr));
    ShowWindow(dates.m_hWnd, SW_SHOWNORMAL);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(plat::QtWindowOf(dates.m_hWnd)));
    auto* edit = static_cast<CDxRichEdit*>(dates.FindChildById(1));
    edit->SetWindowText(L"____/__/__");
    EXPECT_TRUE(DropText(dates.m_hWnd, L"2024x0305", 2, 20));
    EXPECT_EQ(std::wstring(edit->GetWindowText().GetString()), L"2024/03/05");
    DestroyWindow(dates.m_hWnd);
}

TEST_F(EditTest, AFormatForPartOfTheTextIsRefused) {
    Edit(1)->SetWindowText(L"hello");
    auto colour = [this] {
        CHARFORMAT2W format{};
        format.cbSize = sizeof format;
        Edit(1)->SendMessage(EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
        return format.crTextColor;
    };
    const COLORREF before = colour();
    CHARFORMAT2W red{};
    red.cbSize = sizeof red;
    red.dwMask = CFM_COLOR;
    red.crTextColor = RGB(255, 0, 0);
    Edit(1)->SendMessage(EM_SETSEL, 1, 3);
    EXPECT_EQ(Edit(1)->SendMessage(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&red)),
              0);
    Edit(1)->SendMessage(EM_SETSEL, 0, -1);
    EXPECT_EQ(colour(), before);
    // The whole text selected: the format is taken.
    EXPECT_EQ(Edit(1)->SendMessage(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&red)),
              1);
    EXPECT_EQ(colour(), RGB(255, 0, 0));
}

TEST_F(EditTest, LineEditCentresItsLineRichEditKeepsTheInset) {
    HDC screen = GetDC(nullptr);
    CDxRichEdit* rich = Edit(1);
    CDxRichEdit* line = Edit(2);
    // Both 30 pixels high, same font: the line edit's top inset is half of what is left.
    int height = 30 - 4;
    int expected = DxPixelToHimetricY(screen, height - line->GetTextMetrics().tmHeight) / 2;
    EXPECT_EQ(line->GetViewInset().top, expected);
    EXPECT_EQ(line->GetViewInset().bottom, expected);
    EXPECT_EQ(rich->GetViewInset().top, DxPixelToHimetricY(screen, 2));
    EXPECT_EQ(Edit(3)->GetViewInset().top, DxPixelToHimetricY(screen, 2));
    EXPECT_EQ(line->GetExtent().cx, DxPixelToHimetricX(screen, 300 - 4));
    ReleaseDC(nullptr, screen);
}

TEST_F(EditTest, HimetricConversionsRoundLikeMulDiv) {
    HDC screen = GetDC(nullptr);
    ASSERT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 96);
    const struct {
        int pixels;
        int himetric;
    } table[] = {{0, 0}, {1, 26}, {2, 53}, {3, 79}, {96, 2540}, {-1, -26}, {100, 2646}};
    for (const auto& row : table) {
        EXPECT_EQ(DxPixelToHimetricX(screen, row.pixels), row.himetric) << row.pixels;
        EXPECT_EQ(DxPixelToHimetricY(screen, row.pixels), row.himetric) << row.pixels;
        EXPECT_EQ(DxHimetricToPixelX(screen, row.himetric), row.pixels) << row.pixels;
    }
    ReleaseDC(nullptr, screen);
}

// Counts the scroll requests that reach the text services of an edit.
struct ScrollCounter : CDxRichEdit {};

TEST_F(EditTest, ScrollFollowsTheCaretOnALongLineAndALongText) {
    // A long line in a single-line edit: the horizontal position follows the caret.
    CDxRichEdit* line = Edit(7);
    Focus(7);
    line->SetWindowText(std::wstring(200, L'w').c_str());
    line->SendMessage(EM_SETSEL, 200, 200);
    line->SendMessage(EM_SCROLLCARET);
    LONG minPos, maxPos, pos, page;
    BOOL enabled;
    line->GetTextServices()->TxGetHScroll(&minPos, &maxPos, &pos, &page, &enabled);
    EXPECT_GT(pos, 0);
    // The caret stays inside the edit (it has no bar to show the position).
    EXPECT_GE(m_host.GetCaretPos().x, 160);
    EXPECT_LE(m_host.GetCaretPos().x, 230);
    EXPECT_FALSE(line->HasScrollBar(FALSE));
    Key(VK_HOME);
    line->GetTextServices()->TxGetHScroll(&minPos, &maxPos, &pos, &page, &enabled);
    EXPECT_EQ(pos, 0);
    EXPECT_LE(m_host.GetCaretPos().x, 166);

    // A long text in the multi-line edit: the vertical bar shows and follows the caret, and
    // moving the bar scrolls the text without a request coming back.
    CDxRichEdit* multi = Edit(3);
    Focus(3);
    std::wstring text;
    for (int i = 0; i < 60; ++i)
        text += L"line " + std::to_wstring(i) + L"\r\n";
    multi->SetWindowText(text.c_str());
    multi->SendMessage(EM_SETSEL, static_cast<WPARAM>(text.size()),
                       static_cast<LPARAM>(text.size()));
    multi->SendMessage(EM_SCROLLCARET);
    multi->GetTextServices()->TxGetVScroll(&minPos, &maxPos, &pos, &page, &enabled);
    EXPECT_GT(pos, 0);
    EXPECT_TRUE(multi->HasScrollBar(TRUE));
    EXPECT_EQ(multi->GetScrollPos(TRUE), static_cast<int>(pos));
    EXPECT_GT(multi->SendMessage(EM_GETFIRSTVISIBLELINE), 40);
    Key(VK_HOME, true);
    EXPECT_EQ(multi->GetScrollPos(TRUE), 0);
    EXPECT_EQ(multi->SendMessage(EM_GETFIRSTVISIBLELINE), 0);
    // The user moves the bar: the text follows, the synchronisation flag is clear afterwards.
    EXPECT_TRUE(multi->OnScroll(TRUE, SB_PAGEDOWN, 0));
    multi->GetTextServices()->TxGetVScroll(&minPos, &maxPos, &pos, &page, &enabled);
    EXPECT_GT(pos, 0);
    EXPECT_EQ(multi->GetScrollPos(TRUE), static_cast<int>(pos));
    EXPECT_FALSE(multi->GetPropertyFlags() & DXRE_SCROLLSYNC);
    EXPECT_GT(multi->SendMessage(EM_GETFIRSTVISIBLELINE), 0);
}

TEST_F(EditTest, ShowingABarRepaintsOnce40MsLater) {
    auto* edit = static_cast<TimerEdit*>(m_host.AppendChildrenFromXml(
        R"(<timeredit id="30" pos="240,90,310,150" multilines="1" vscrollbar="1"/>)"));
    ASSERT_NE(edit, nullptr);
    std::wstring text;
    for (int i = 0; i < 30; ++i)
        text += L"row\r\n";
    edit->SetWindowText(text.c_str());
    EXPECT_TRUE(edit->HasScrollBar(TRUE));
    ASSERT_TRUE(qttest::PumpUntil([&] { return edit->repaints > 0; }));
    EXPECT_EQ(edit->repaints, 1);
    // The timer was killed: a later timer round brings no second repaint.
    edit->SetTimer(7, 60);
    ASSERT_TRUE(qttest::PumpUntil([&] { return edit->others > 0; }));
    edit->KillTimer(7);
    EXPECT_EQ(edit->repaints, 1);
}

TEST_F(EditTest, TypingThroughTheQtWindowAndAMouseClickFocuses) {
    QWindow* window = plat::QtWindowOf(m_host.m_hWnd);
    Edit(7)->SetWindowText(L"");
    // A click in the edit takes the focus.
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(180, 215));
    qttest::PumpPending();
    EXPECT_EQ(m_host.GetFocus(), Edit(7)->GetHandle());
    for (char c : std::string("hi 42"))
        QTest::keyClick(window, c);
    qttest::PumpPending();
    EXPECT_EQ(Text(7), L"hi 42");
    QTest::keyClick(window, Qt::Key_Backspace);
    QTest::keyClick(window, Qt::Key_Home);
    QTest::keyClick(window, Qt::Key_Right, Qt::ShiftModifier);
    qttest::PumpPending();
    EXPECT_EQ(Text(7), L"hi 4");
    EXPECT_EQ(Sel(7), std::make_pair(0, 1));
    // A double click selects a word.
    Edit(7)->SetWindowText(L"alpha beta");
    SendMessageW(m_host.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(164, 215));
    SendMessageW(m_host.m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(164, 215));
    SendMessageW(m_host.m_hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(164, 215));
    SendMessageW(m_host.m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(164, 215));
    qttest::PumpPending();
    EXPECT_EQ(Sel(7).first, 0);
    EXPECT_GE(Sel(7).second, 5);
}

TEST_F(EditTest, InputMethodCommitsArriveAsTypedText) {
    QWindow* window = plat::QtWindowOf(m_host.m_hWnd);
    Focus(2);
    Edit(2)->SetWindowText(L"ab");
    Edit(2)->SendMessage(EM_SETSEL, 1, 1);
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromWCharArray(L"\x4E2D\x6587"));
    QCoreApplication::sendEvent(window, &commit);
    qttest::PumpPending();
    EXPECT_EQ(Text(2), L"a\x4E2D\x6587"
                       L"b");
    EXPECT_EQ(Sel(2), std::make_pair(3, 3));
    // The input method's cursor rectangle is the caret's, inside the edit.
    QInputMethodQueryEvent query(Qt::ImCursorRectangle);
    QCoreApplication::sendEvent(window, &query);
    QRect cursor = query.value(Qt::ImCursorRectangle).toRect();
    EXPECT_GE(cursor.x(), 10);
    EXPECT_LE(cursor.x(), 310);
    EXPECT_GE(cursor.y(), 50);
    EXPECT_LE(cursor.y(), 80);
}

TEST_F(EditTest, ScreenshotOfTheEdits) {
    Edit(1)->SetWindowText(L"Rich edit: hello");
    Edit(2)->SetWindowText(L"line edit, centred");
    Edit(3)->SetWindowText(L"several lines\r\nof text that wraps inside the edit\r\nthird\r\n4\r\n"
                           L"5\r\n6\r\n7");
    Edit(4)->SetWindowText(L"secret");
    Edit(5)->SetWindowText(L"-12.5");
    Edit(6)->SetWindowText(L"read only");
    Focus(2);
    Edit(2)->SendMessage(EM_SETSEL, 0, 4);
    m_host.InvalidateAll();
    UpdateWindow(m_host.m_hWnd);
    qttest::PumpPending();
    EXPECT_TRUE(hosttest::SaveShown(m_host.m_hWnd, "edits_offscreen.png"));
    // The password edit shows only its character; the text itself is black on white.
    bool sawDark = false;
    for (int x = 14; x < 140 && !sawDark; ++x)
        for (int y = 165; y < 185; ++y)
            if (hosttest::BackPixel(m_host, x, y) == RGB(0, 0, 0))
                sawDark = true;
    EXPECT_TRUE(sawDark);
}

TEST_F(EditTest, FailingTextServicesFailCreation) {
    DxSetTextServicesEntry([](void*, void*, void** out) -> HRESULT {
        *out = nullptr;
        return E_FAIL;
    });
    m_host.AppendChildrenFromXml(R"(<richedit id="40" pos="0,0,50,20"/>)");
    DxSetTextServicesEntry(nullptr);
    EXPECT_EQ(m_host.FindChildById(40), nullptr); // creation answered -1: the window is gone
    // An edit without text services forwards nothing and keeps only its own fields.
    auto* edit = new CDxRichEdit;
    edit->SetWindowText(L"x");
    EXPECT_EQ(edit->GetWindowText().GetLength(), 0);
    edit->SetLimitText(9);
    EXPECT_EQ(edit->GetLimitText(), 9u);
    edit->SetWordWrap(TRUE);
    EXPECT_TRUE(edit->GetWordWrap());
    EXPECT_EQ(edit->SetAttribute("readonly", "1", FALSE), 1);
    EXPECT_TRUE(edit->IsReadOnly());
    edit->Release();
}

} // namespace
