// The masked, date and time edits in an offscreen host: the characters each mask class takes and
// refuses, typing across separators in insert and overwrite mode, backspace, space, delete and
// the arrows, the clipboard through the mask, the date and time shown at creation (fixed clock),
// the fixed-format parse, the whole day typeable in a time edit, and OLE date serials checked
// against sqlite3's julianday.

#include "ui/host/host_support.h"

#include <ui/controls/DxControls.h>
#include <ui/controls/DxMaskEdit.h>

#include <QClipboard>
#include <QGuiApplication>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

using namespace ZeDiruvu;
using hosttest::RecordingHost;

// A mask edit made by code, counting its beeps.
class TestMaskEdit : public CDxMaskEdit {
public:
    // The factory registers the class under this name, which is what lets the layout create it
    // with a testmask tag.
    static LPCSTR GetTagName() { return "testmask"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    // Refused positions and refused characters go into one counter, so the tests see how often
    // input was refused but not for which of the two reasons.
    void OnInvalidPosition() override { ++beeps; }
    void OnInvalidChar(WCHAR, WCHAR) override { ++beeps; }
    int beeps = 0;
};

// The same counting on top of the date edit, so the rules for typing a month or a day stay those
// of the base class.
class TestDateEdit : public CDxDateEdit {
public:
    static LPCSTR GetTagName() { return "testdate"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    void OnInvalidPosition() override { ++beeps; }
    void OnInvalidChar(WCHAR, WCHAR) override { ++beeps; }
    int beeps = 0;
};

// Counts in the same way for the time edit, whose limits on hours and minutes are tested one digit
// at a time.
class TestTimeEdit : public CDxTimeEdit {
public:
    static LPCSTR GetTagName() { return "testtime"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    void OnInvalidPosition() override { ++beeps; }
    void OnInvalidChar(WCHAR, WCHAR) override { ++beeps; }
    int beeps = 0;
};

// Month and day have one digit each, so the expected 2024/03/03 also proves the padding with
// zeros, and 14:05 shows a 24-hour clock.
COleDateTime FixedNow() {
    return COleDateTime(2024, 3, 3, 14, 5, 0);
}

// Ids 1 to 3 are the counting subclasses and 4 to 6 the plain controls. Id 4 is read-only from the
// start, so the mask's state can be compared with that of id 5.
const char kLayout[] = R"(<window width="320" height="200"><body crbg="ffffff">
    <testdate id="1" pos="10,10,150,40"/>
    <testtime id="2" pos="160,10,300,40"/>
    <testmask id="3" pos="10,50,150,80"/>
    <dateedit id="4" pos="160,50,300,80" readonly="1"/>
    <dateedit id="5" pos="10,90,150,120"/>
    <timeedit id="6" pos="160,90,300,120"/>
  </body></window>)";

// Keys are sent to the host window, which passes them to the control that has the focus. A test
// therefore calls Focus, or SetFocus on the control, before Key or Type.
class MaskTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come before Create, because the date and time edits write their first text while
        // they are being created. The source is static and outlives the fixture, so TearDown
        // clears it.
        CDxDateEdit::SetNowSource(&FixedNow);
        DxRegisterControls();
        auto* f = m_framework.managers.factories;
        // The layout is parsed inside Create, so the three test tags must be known by then.
        f->RegisterFactory(CTplDxWindowFactory<TestMaskEdit>(), TRUE);
        f->RegisterFactory(CTplDxWindowFactory<TestDateEdit>(), TRUE);
        f->RegisterFactory(CTplDxWindowFactory<TestTimeEdit>(), TRUE);
        m_host.layout = kLayout;
        ASSERT_TRUE(m_host.Create(nullptr, L"masks", WS_POPUP, 0, 0, 0, 0, 0, nullptr));
        ShowWindow(m_host.m_hWnd, SW_SHOWNORMAL);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(plat::QtWindowOf(m_host.m_hWnd)));
        qttest::PumpPending();
    }
    void TearDown() override {
        CDxDateEdit::SetNowSource(nullptr);
        // Key state is held outside the fixture. Clearing it keeps a pressed Shift or Ctrl from
        // leaking into the next test.
        plat::SetKeyDown(VK_SHIFT, false);
        plat::SetKeyDown(VK_CONTROL, false);
        if (IsWindow(m_host.m_hWnd))
            DestroyWindow(m_host.m_hWnd);
    }
    // The cast is unchecked: the caller has to name the class, or a base of it, that the layout
    // gives to this id.
    template <typename T> T* Get(UINT id) { return static_cast<T*>(m_host.FindChildById(id)); }
    void Key(UINT vk, bool shift = false, bool ctrl = false) {
        // A key message does not say whether Shift or Ctrl is down, so the state is set before
        // sending. Both are released afterwards, so each call starts with no modifier.
        plat::SetKeyDown(VK_SHIFT, shift);
        plat::SetKeyDown(VK_CONTROL, ctrl);
        SendMessageW(m_host.m_hWnd, WM_KEYDOWN, vk, 1);
        SendMessageW(m_host.m_hWnd, WM_KEYUP, vk, 1);
        plat::SetKeyDown(VK_SHIFT, false);
        plat::SetKeyDown(VK_CONTROL, false);
    }
    // A space is sent as a key press first and then as a character, because the mask edit reacts
    // to the key itself: VK_SPACE without a WM_CHAR is enough to type one.
    void Type(const wchar_t* text) {
        for (; *text; ++text) {
            if (*text == L' ')
                Key(VK_SPACE);
            SendMessageW(m_host.m_hWnd, WM_CHAR, *text, 1);
        }
    }
    std::wstring Text(UINT id) { return Get<CDxRichEdit>(id)->GetWindowText().GetString(); }
    std::pair<int, int> Sel(UINT id) {
        // Starts at -1, which is no valid caret position, so a GetSel that wrote nothing would
        // show up in the comparison.
        int s = -1, e = -1;
        Get<CDxRichEdit>(id)->GetSel(&s, &e);
        return {s, e};
    }
    // The focus is set first and the caret second, so a selection made on gaining the focus cannot
    // override the requested position.
    void Focus(UINT id, int caret) {
        Get<CDxRichEdit>(id)->SetFocus();
        Get<CDxRichEdit>(id)->SendMessage(EM_SETSEL, caret, caret);
    }

    hosttest::Framework m_framework;
    RecordingHost m_host;
};

TEST_F(MaskTest, CreationShowsTheDateAndTimeOfNow) {
    EXPECT_EQ(Text(1), L"2024/03/03");
    EXPECT_EQ(Text(2), L"14:05");
    EXPECT_EQ(Text(5), L"2024/03/03");
    EXPECT_EQ(Text(6), L"14:05");
    // A dateedit is also a maskedit and a lineedit, and a timeedit is also a dateedit, so one kind
    // check covers the derived controls.
    EXPECT_TRUE(Get<CDxRichEdit>(5)->IsKindOf("dateedit"));
    EXPECT_TRUE(Get<CDxRichEdit>(5)->IsKindOf("maskedit"));
    EXPECT_TRUE(Get<CDxRichEdit>(5)->IsKindOf("lineedit"));
    EXPECT_TRUE(Get<CDxRichEdit>(6)->IsKindOf("dateedit"));
}

// Both strings are lists of single characters to try one by one, not texts to enter. An empty
// string means there is nothing to try on that side.
struct ClassCase {
    wchar_t mask;
    const wchar_t* accepted;
    const wchar_t* refused;
};

TEST_F(MaskTest, EachMaskClassTakesAndRefusesItsCharacters) {
    // Neighbouring classes differ in small ways: '0' takes digits only, '9' adds the space, '#'
    // adds the signs and 'd' the point and comma. In the same way 'a' takes the space that 'A'
    // refuses, and 'L' takes letters beyond ASCII.
    const ClassCase cases[] = {
        {L'0', L"0159", L"a -+.\x4E2D"},
        {L'9', L"5 ", L"a-"},
        {L'#', L"5 -+", L"a.,"},
        {L'd', L"5 -+.,", L"a/"},
        {L'H', L"09afAF", L"gG -"},
        {L'X', L"9fF ", L"g-"},
        {L'L', L"aZ\x00E9\x4E2D", L"5 -"},
        {L'?', L"a ", L"5-"},
        {L'A', L"a5Z", L"- "},
        {L'a', L"a5 ", L"-"},
        {L'&', L"a5-!~ ", L""},
        {L'x', L"", L"a5 -"}, // not a mask character: nothing
    };
    auto* edit = Get<TestMaskEdit>(3);
    for (const ClassCase& c : cases) {
        // Mask and literal must have equal length, so one mask character goes with one underscore
        // and position 0 is the only one to test.
        wchar_t mask[2] = {c.mask, 0};
        ASSERT_TRUE(edit->SetEditMask(mask, L"_", nullptr));
        for (const wchar_t* p = c.accepted; *p; ++p) {
            // CheckChar gets a pointer and may change the character, so it works on a copy and the
            // table stays as it is.
            WCHAR ch = *p;
            EXPECT_TRUE(edit->CheckChar(&ch, 0)) << char(c.mask) << " takes " << int(*p);
        }
        for (const wchar_t* p = c.refused; *p; ++p) {
            WCHAR ch = *p;
            EXPECT_FALSE(edit->CheckChar(&ch, 0)) << char(c.mask) << " refuses " << int(*p);
        }
    }
    // Case classes convert.
    const struct {
        const wchar_t* mask;
        WCHAR in;
        WCHAR out;
    } cases2[] = {{L"<", L'A', L'a'}, {L">", L'a', L'A'}, {L">", L'\x00E9', L'\x00C9'}};
    for (const auto& c : cases2) {
        ASSERT_TRUE(edit->SetEditMask(c.mask, L"_", nullptr));
        WCHAR ch = c.in;
        EXPECT_TRUE(edit->CheckChar(&ch, 0));
        // The converted character comes back through the pointer, and the conversion covers
        // accented letters too.
        EXPECT_EQ(ch, c.out);
    }
    // Control characters pass (to the line edit); separators and the end do not take input.
    ASSERT_TRUE(edit->SetEditMask(L"00-00", L"__-__", nullptr));
    WCHAR control = 3;
    // Position 2 holds the separator, where a digit is refused, yet the control character passes.
    EXPECT_TRUE(edit->CheckChar(&control, 2));
    WCHAR digit = L'5';
    EXPECT_FALSE(edit->CheckChar(&digit, 2));
    // The mask has five positions, 0 to 4, so 5 is just past the end, where the caret stands after
    // the last input.
    EXPECT_FALSE(edit->CheckChar(&digit, 5));
    EXPECT_TRUE(edit->CheckChar(&digit, 3));
}

TEST_F(MaskTest, SetEditMaskWithUnequalLengthsKeepsThePreviousPair) {
    auto* edit = Get<TestMaskEdit>(3);
    ASSERT_TRUE(edit->SetEditMask(L"0000", L"____", nullptr));
    // Five mask characters against four literal ones. The call fails before either string is
    // replaced, so mask and literal still match position by position.
    EXPECT_FALSE(edit->SetEditMask(L"00000", L"____", nullptr));
    EXPECT_EQ(edit->GetMask(), CStringW(L"0000"));
    EXPECT_EQ(edit->GetLiteral(), CStringW(L"____"));
    // A default shorter than the literal is laid out from the start.
    ASSERT_TRUE(edit->SetEditMask(L"00:00", L"__:__", L"12"));
    EXPECT_EQ(Text(3), L"12:__");
    EXPECT_EQ(edit->MakePromptString(3), CStringW(L"___"));
    // A negative count gives an empty string, so a caller may pass a difference that falls below
    // zero.
    EXPECT_EQ(edit->MakePromptString(-2), CStringW(L""));
}

TEST_F(MaskTest, TypingFillsInputPositionsAcrossSeparators) {
    auto* date = Get<TestDateEdit>(1);
    // The empty pattern gives typing eight free positions to fill from the left.
    date->SetDateText(L"____/__/__");
    Focus(1, 0);
    Type(L"2010");
    EXPECT_EQ(Text(1), L"2010/__/__");
    // The fourth digit ends at position 4, where the slash is, so the caret moves on to 5 and the
    // next digit goes straight into the month.
    EXPECT_EQ(Sel(1), std::make_pair(5, 5));
    Type(L"0");
    EXPECT_EQ(Sel(1), std::make_pair(6, 6));
    // A letter beeps and changes nothing; a month tens digit above 1 is refused when typed.
    int beeps = date->beeps;
    Type(L"x");
    EXPECT_EQ(Text(1), L"2010/0_/__");
    EXPECT_EQ(date->beeps, beeps + 1);
    Focus(1, 5);
    // The 4 is a digit and fits the mask, but no month starts with it, so the date edit refuses
    // it. Together with the letter before, that makes two beeps.
    Type(L"4");
    EXPECT_EQ(date->beeps, beeps + 2);
    EXPECT_TRUE(date->GetModified());
}

TEST_F(MaskTest, InsertShiftsOverwriteReplacesBackspaceRestores) {
    auto* date = Get<TestDateEdit>(1);
    date->SetDate(COleDateTime(2024, 3, 3, 0, 0, 0));
    Focus(1, 0);
    // Insert mode (the default): every later digit moves one input position on; the last is lost.
    Type(L"1");
    // The digits 20240303 become 1 followed by 2024030, and the slashes stay in place. The month
    // now reads 40: shifted digits are not checked again, only the typed one is.
    EXPECT_EQ(Text(1), L"1202/40/30");
    EXPECT_EQ(Sel(1), std::make_pair(1, 1));
    // Overwrite mode after Insert.
    date->SetDate(COleDateTime(2024, 3, 3, 0, 0, 0));
    Focus(1, 0);
    Key(VK_INSERT);
    EXPECT_TRUE(date->GetOverwrite());
    // Two digits replace "20" and nothing after them moves.
    Type(L"19");
    EXPECT_EQ(Text(1), L"1924/03/03");
    // Backspace in overwrite mode brings back the digits of the date that was set.
    Key(VK_BACK);
    Key(VK_BACK);
    EXPECT_EQ(Text(1), L"2024/03/03");
    // Two backspaces took the caret back from 2 to 0, restoring one digit at each step.
    EXPECT_EQ(Sel(1), std::make_pair(0, 0));
    // At the start, backspace beeps.
    int beeps = date->beeps;
    Key(VK_BACK);
    EXPECT_EQ(date->beeps, beeps + 1);
    // Insert mode backspace removes the digit and pulls the rest back.
    Key(VK_INSERT);
    // Caret 6 is just behind the month's first digit. Removing that 0 turns the digits 20240303
    // into 2024303, which fill the pattern from the left and free its last position.
    Focus(1, 6);
    Key(VK_BACK);
    EXPECT_EQ(Text(1), L"2024/30/3_");
    EXPECT_EQ(Sel(1), std::make_pair(5, 5));
}

TEST_F(MaskTest, DeleteSpaceAndArrowsKeepToInputPositions) {
    auto* edit = Get<TestMaskEdit>(3);
    ASSERT_TRUE(edit->SetEditMask(L"99-99", L"__-__", L"12-34"));
    Focus(3, 0);
    Key(VK_DELETE);
    // The digits after the caret move over the separator: 1 goes, and 2, 3 and 4 take the first
    // three input positions.
    EXPECT_EQ(Text(3), L"23-4_");
    // At the last digit Delete stays inside the text.
    Focus(3, 3);
    Key(VK_DELETE);
    EXPECT_EQ(Text(3), L"23-__");
    // Space types a space where the class takes whitespace.
    Focus(3, 3);
    // Only the key message is sent, with no WM_CHAR, and the space is entered all the same.
    Key(VK_SPACE);
    EXPECT_EQ(Text(3), L"23- _");
    // Right from before the separator: the caret does not stop on it; End stays after the last
    // input position; Home goes to the first.
    Focus(3, 1);
    Key(VK_RIGHT);
    // The caret went from 1 past the separator to 3. In insert mode the 7 lands there and pushes
    // the earlier space to position 4.
    Type(L"7");
    EXPECT_EQ(Text(3), L"23-7 ");
    Key(VK_END);
    EXPECT_EQ(Sel(3), std::make_pair(5, 5));
    Key(VK_HOME);
    EXPECT_EQ(Sel(3), std::make_pair(0, 0));
    // Shift+Delete cuts the selected input characters.
    edit->SendMessage(EM_SETSEL, 0, 4);
    Key(VK_DELETE, true);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("237"));
    EXPECT_EQ(Text(3), L" _-__");
}

TEST_F(MaskTest, ClipboardGoesThroughTheMask) {
    auto* edit = Get<TestMaskEdit>(3);
    ASSERT_TRUE(edit->SetEditMask(L"0000", L"____", nullptr));
    QGuiApplication::clipboard()->setText(QStringLiteral("12ab34"));
    Focus(3, 0);
    Key(VK_INSERT, true); // Shift+Insert pastes
    // The letters are skipped and the digits on either side of them join up, so a refused
    // character does not end the paste.
    EXPECT_EQ(Text(3), L"1234");
    // Ctrl+V too, never straight into the text.
    ASSERT_TRUE(edit->SetEditMask(L"0000", L"____", nullptr));
    // A line break in the clipboard is dropped like the letter, leaving three digits for four
    // positions.
    QGuiApplication::clipboard()->setText(QStringLiteral("9x8\n7"));
    Focus(3, 0);
    Key('V', false, true);
    EXPECT_EQ(Text(3), L"987_");
    // Ctrl+Insert copies only the input characters.
    Get<TestDateEdit>(1)->SetDate(COleDateTime(2024, 3, 3, 0, 0, 0));
    Get<TestDateEdit>(1)->SetFocus();
    // EM_SETSEL from 0 to -1 selects the whole text, separators included, so the copy has
    // something to filter out.
    Get<TestDateEdit>(1)->SendMessage(EM_SETSEL, 0, -1);
    Key(VK_INSERT, false, true);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("20240303"));
    // A password mask never copies.
    edit->SetAttribute("password", "1", FALSE);
    // The edit has a selection, so the failed copy is due to the password attribute. The clipboard
    // still holds the date from the copy before.
    edit->SendMessage(EM_SETSEL, 0, 4);
    EXPECT_FALSE(edit->Copy());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("20240303"));
}

TEST_F(MaskTest, ReadOnlyDisablesTheMask) {
    auto* date = Get<CDxDateEdit>(4);
    EXPECT_FALSE(date->IsMaskActive());
    EXPECT_TRUE(Get<CDxDateEdit>(5)->IsMaskActive());
    // The mask can also be switched off in code on an edit that is not read-only.
    Get<CDxDateEdit>(5)->SetUseMask(FALSE);
    EXPECT_FALSE(Get<CDxDateEdit>(5)->IsMaskActive());
}

TEST_F(MaskTest, TheWholeDayCanBeTypedInATimeEdit) {
    auto* time = Get<TestTimeEdit>(2);
    // The hour's second digit depends on the first: after 2 only 0 to 3 fit, so "24" stops at 2_.
    // In "1260" the 6 is refused as the tens of the minutes, and the 0 that follows takes its
    // place, giving 12:0_.
    const struct {
        const wchar_t* typed;
        const wchar_t* shown;
        int beeps;
    } cases[] = {
        {L"1405", L"14:05", 0}, {L"2359", L"23:59", 0}, {L"0000", L"00:00", 0},
        {L"13", L"13:__", 0},   {L"3", L"__:__", 1},    {L"24", L"2_:__", 1},
        {L"1260", L"12:0_", 1},
    };
    for (const auto& c : cases) {
        time->SetDateText(L"__:__");
        Focus(2, 0);
        // The counter runs on through the table, so each row looks at the difference and not the
        // total.
        int before = time->beeps;
        Type(c.typed);
        // A narrow stream does not print wide strings, so the row is identified by its pointer.
        EXPECT_EQ(Text(2), c.shown) << static_cast<const void*>(c.typed);
        EXPECT_EQ(time->beeps - before, c.beeps);
    }
    time->SetTime(7, 9);
    EXPECT_EQ(Text(2), L"07:09");
    // An hour above the range becomes 23, and the minutes already shown are kept.
    time->SetHour(31); // kept in range
    EXPECT_EQ(Text(2), L"23:09");
    COleDateTime parsed;
    EXPECT_TRUE(time->GetDate(&parsed));
    EXPECT_EQ(parsed.GetHour(), 23);
    EXPECT_EQ(parsed.GetMinute(), 9);
}

TEST_F(MaskTest, FixedFormatsParseWithoutTheLocale) {
    auto* date = Get<CDxDateEdit>(5);
    // The form is fixed at four, two and two digits in year, month, day order, so 2024/1/1 and
    // 03/04/2024 fail. Days are checked against month and leap year: the 29th of February passes
    // for 2024 and not for 2023. The year 99 is below the first one accepted.
    const struct {
        const wchar_t* text;
        bool valid;
        int y, m, d;
    } dates[] = {
        {L"2024/02/29", true, 2024, 2, 29},  {L"2023/02/29", false, 0, 0, 0},
        {L"2024/13/01", false, 0, 0, 0},     {L"2024/00/10", false, 0, 0, 0},
        {L"2024/04/31", false, 0, 0, 0},     {L"0099/01/01", false, 0, 0, 0},
        {L"9999/12/31", true, 9999, 12, 31}, {L"2024/1/1", false, 0, 0, 0},
        {L"____/__/__", false, 0, 0, 0},     {L"03/04/2024", false, 0, 0, 0},
    };
    for (const auto& c : dates) {
        COleDateTime out;
        EXPECT_EQ(date->ParseDate(c.text, &out), c.valid) << static_cast<const void*>(c.text);
        // A refused text must also leave the output marked as not valid, so a caller who looks
        // only at the status gets the same answer.
        EXPECT_EQ(out.GetStatus() == COleDateTime::valid, c.valid);
        if (c.valid) {
            EXPECT_EQ(out.GetYear(), c.y);
            EXPECT_EQ(out.GetMonth(), c.m);
            EXPECT_EQ(out.GetDay(), c.d);
        }
    }
    auto* time = Get<CDxTimeEdit>(6);
    // 23:59 is the last time of the day and 24:00 is refused. The hour needs both digits, and an
    // unfilled pattern is no time.
    const struct {
        const wchar_t* text;
        bool valid;
    } times[] = {{L"23:59", true},  {L"00:00", true}, {L"24:00", false},
                 {L"12:60", false}, {L"1:00", false}, {L"__:__", false}};
    for (const auto& c : times) {
        COleDateTime out;
        EXPECT_EQ(time->ParseDate(c.text, &out), c.valid);
    }
}

// ---- OLE date serials against sqlite3: julianday(x) - 2415018.5 is the serial of x.

double SqliteSerial(const std::string& when) {
    // Ten decimals of a day are far finer than the tolerance of the comparison, so the printed
    // number adds no error that matters.
    std::string command =
        "sqlite3 :memory: \"select printf('%.10f', julianday('" + when + "') - 2415018.5);\"";
    // popen starts a shell, so it can succeed even where sqlite3 is not installed. In that case no
    // line arrives, fgets fails and the result is NAN as well.
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return NAN;
    char line[64] = {};
    bool got = std::fgets(line, sizeof line, pipe) != nullptr;
    pclose(pipe);
    return got ? std::atof(line) : NAN;
}

TEST(OleDateTest, SerialsMatchSqliteJulianDays) {
    // The rows cover day zero, 1899-12-30, and the day before it, leap days, the last second of a
    // day, dates well before day zero, and the years 100 and 9999 at the ends of the range.
    const struct {
        int y, mo, d, h, mi, s;
    } table[] = {
        {1899, 12, 30, 0, 0, 0}, {1900, 1, 1, 0, 0, 0},      {1900, 3, 1, 12, 0, 0},
        {1970, 1, 1, 0, 0, 0},   {2000, 2, 29, 23, 59, 59},  {2024, 3, 3, 14, 5, 0},
        {2038, 1, 19, 3, 14, 7}, {9999, 12, 31, 23, 59, 59}, {1600, 2, 29, 6, 0, 0},
        {1899, 12, 29, 0, 0, 0}, {100, 1, 1, 0, 0, 0},       {2100, 2, 28, 18, 30, 0},
    };
    for (const auto& t : table) {
        char when[32];
        // The year is padded to four digits because sqlite expects that form: the year 100 is sent
        // as 0100.
        std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d", t.y, t.mo, t.d, t.h, t.mi,
                      t.s);
        COleDateTime date(t.y, t.mo, t.d, t.h, t.mi, t.s);
        ASSERT_EQ(date.GetStatus(), COleDateTime::valid) << when;
        double expected = SqliteSerial(when);
        // NAN would fail the comparison below anyway, but without saying that sqlite3 is the
        // cause.
        ASSERT_FALSE(std::isnan(expected)) << "sqlite3 did not answer for " << when;
        // Before the epoch sqlite counts the time backwards; the OLE value counts it forwards
        // from the day, so compare days and time separately there.
        if (expected < 0) {
            // For -1.75 the floor is -2 and the time 0.25, which is six in the morning. The OLE
            // value adds the time to the day's size and keeps the sign: -2 - 0.25 = -2.25.
            double day = std::floor(expected);
            double time = expected - day;
            expected = day - time;
        }
        // A millionth of a day is about 0.09 seconds, so an error of one second would be noticed.
        EXPECT_NEAR(date.m_dt, expected, 1e-6) << when;
        // And back.
        COleDateTime back(date.m_dt);
        EXPECT_EQ(back.GetYear(), t.y) << when;
        EXPECT_EQ(back.GetMonth(), t.mo) << when;
        EXPECT_EQ(back.GetDay(), t.d) << when;
        EXPECT_EQ(back.GetHour(), t.h) << when;
        EXPECT_EQ(back.GetMinute(), t.mi) << when;
        // Most seconds have no exact value as a fraction of a day. Simply cutting off could turn
        // 59 into 58, so the way back has to round.
        EXPECT_EQ(back.GetSecond(), t.s) << when;
    }
    // A day that does not exist is marked invalid and does not roll over into March.
    EXPECT_EQ(COleDateTime(2024, 2, 30, 0, 0, 0).GetStatus(), COleDateTime::invalid);
    EXPECT_EQ(COleDateTime(2024, 3, 3, 14, 5, 0).Format(L"%Y/%m/%d %H:%M"),
              CStringW(L"2024/03/03 14:05"));
}

} // namespace
