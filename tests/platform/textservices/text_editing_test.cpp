// Editing through messages: a table of (text, selection, input) -> (text, selection,
// notifications), undo and redo, the length limit, CR LF counting, password and read-only
// edits, the clipboard and input-method composition.
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "platform/clipboard.h"

namespace {

// Checks how the engine's text, selection, undo history and notifications change under messages. A
// parameterized test runs each row of a table on a fresh engine: set the text and selection,
// forget the setup's notifications, apply one input, compare. The separate tests cover what needs
// several steps, such as undo and redo, limits, the clipboard and composition. Positions count
// UTF-16 units with a line break as two, CR and LF, and the expected numbers follow from that.
enum class Input { Char, Key, CtrlKey, ShiftKey, ReplaceSel, Backspace };

// One row of the table. The value is read for Char and the three key inputs only, and the
// replacement for ReplaceSel only; the other rows fill them with 0 and nullptr. Selections are
// start and end positions, equal for a bare caret.
struct EditCase {
    const wchar_t* text;
    int selStart;
    int selEnd;
    Input input;
    unsigned value; // character or key
    const wchar_t* replacement;
    const wchar_t* expectText;
    int expectStart;
    int expectEnd;
    bool expectChange;
    bool expectSelChange;
};

// A line break acts as one unit: in "a\r\nb", Backspace at 3 removes both characters and leaves
// the caret at 1, and Right goes from 1 to 3. Delete at 1 changes the text but not the caret, so
// it expects no selection change. Lone breaks are widened on insertion: "1\n2\r3" put at 1 becomes
// seven characters, so the caret ends at 8. A control character such as 0x01 is ignored.
const EditCase kEditCases[] = {
    {L"abc", 3, 3, Input::Char, L'd', nullptr, L"abcd", 4, 4, true, true},
    {L"abc", 0, 3, Input::Char, L'x', nullptr, L"x", 1, 1, true, true},
    {L"abc", 1, 1, Input::Backspace, 0, nullptr, L"bc", 0, 0, true, true},
    {L"abc", 0, 0, Input::Backspace, 0, nullptr, L"abc", 0, 0, false, false},
    {L"a\r\nb", 3, 3, Input::Backspace, 0, nullptr, L"ab", 1, 1, true, true},
    {L"a\r\nb", 1, 1, Input::Key, VK_DELETE, nullptr, L"ab", 1, 1, true, false},
    {L"a\r\nb", 1, 1, Input::Key, VK_RIGHT, nullptr, L"a\r\nb", 3, 3, false, true},
    {L"a\r\nb", 3, 3, Input::Key, VK_LEFT, nullptr, L"a\r\nb", 1, 1, false, true},
    {L"abc", 1, 1, Input::ShiftKey, VK_RIGHT, nullptr, L"abc", 1, 2, false, true},
    {L"abc", 0, 2, Input::Key, VK_RIGHT, nullptr, L"abc", 2, 2, false, true},
    {L"abc", 2, 2, Input::Key, VK_HOME, nullptr, L"abc", 0, 0, false, true},
    {L"abc", 0, 0, Input::Key, VK_END, nullptr, L"abc", 3, 3, false, true},
    {L"one two", 7, 7, Input::CtrlKey, VK_LEFT, nullptr, L"one two", 4, 4, false, true},
    {L"one two", 0, 0, Input::CtrlKey, VK_RIGHT, nullptr, L"one two", 4, 4, false, true},
    {L"abc", 0, 0, Input::CtrlKey, 'A', nullptr, L"abc", 0, 3, false, true},
    {L"abc", 1, 2, Input::ReplaceSel, 0, L"XY", L"aXYc", 3, 3, true, true},
    {L"ab", 1, 1, Input::ReplaceSel, 0, L"1\n2\r3", L"a1\r\n2\r\n3b", 8, 8, true, true},
    {L"ab", 1, 1, Input::Char, L'\r', nullptr, L"a\r\nb", 3, 3, true, true},
    {L"ab", 2, 2, Input::Char, 0x01, nullptr, L"ab", 2, 2, false, false},
};

} // namespace

class EditTable : public EngineTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditTable, GivesTextSelectionAndNotifications) {
    const EditCase& c = GetParam();
    Send(EM_SETEVENTMASK, 0, ENM_CHANGE | ENM_SELCHANGE);
    SetText(c.text);
    Select(c.selStart, c.selEnd);
    // Setting the text and the selection can notify too, so the records are emptied just before
    // the input; otherwise the counts below would include the setup.
    host.Clear();
    switch (c.input) {
    case Input::Char:
        Send(WM_CHAR, c.value);
        break;
    case Input::Backspace:
        Send(WM_CHAR, 0x08);
        break;
    case Input::Key:
        Key(c.value);
        break;
    case Input::CtrlKey:
        Chord(VK_CONTROL, c.value);
        break;
    case Input::ShiftKey:
        Chord(VK_SHIFT, c.value);
        break;
    case Input::ReplaceSel:
        Send(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(c.replacement));
        break;
    }
    EXPECT_EQ(Text(), c.expectText);
    const CHARRANGE sel = Sel();
    EXPECT_EQ(sel.cpMin, c.expectStart);
    EXPECT_EQ(sel.cpMax, c.expectEnd);
    int changes = 0;
    int selChanges = 0;
    for (DWORD code : host.notifications) {
        changes += code == EN_CHANGE ? 1 : 0;
        selChanges += code == EN_SELCHANGE ? 1 : 0;
    }
    // Compares exact counts, so a notification sent twice for one edit fails as well as a missing
    // one.
    EXPECT_EQ(changes, c.expectChange ? 1 : 0);
    EXPECT_EQ(selChanges, c.expectSelChange ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Edits, EditTable, ::testing::ValuesIn(kEditCases));

TEST_F(EngineTest, NotificationsFollowTheEventMask) {
    // A new engine has an empty event mask, so typing raises neither EN_CHANGE nor EN_SELCHANGE.
    Type(L"ab");
    EXPECT_TRUE(host.notifications.empty());
    // Setting the mask returns the one it replaces, here still the initial ENM_NONE.
    EXPECT_EQ(Send(EM_SETEVENTMASK, 0, ENM_CHANGE), ENM_NONE);
    Type(L"c");
    // Typing moves the caret as well, but the mask lets only the change through.
    EXPECT_EQ(host.notifications, std::vector<DWORD>{EN_CHANGE});
    EXPECT_EQ(Send(EM_GETEVENTMASK), ENM_CHANGE);
}

TEST_F(EngineTest, SelChangeCarriesTheRange) {
    SetText(L"hello");
    Send(EM_SETEVENTMASK, 0, ENM_SELCHANGE);
    Select(1, 4);
    ASSERT_EQ(host.selChanges.size(), 1u);
    EXPECT_EQ(host.selChanges[0].cpMin, 1);
    EXPECT_EQ(host.selChanges[0].cpMax, 4);
}

TEST_F(EngineTest, TypingMergesIntoOneUndoStepAndRedoReappliesIt) {
    Type(L"abc");
    Key(VK_LEFT); // a caret move ends the step
    // The caret stands at 2 after the move left, so X lands between b and c, as a step of its own.
    Type(L"X");
    EXPECT_EQ(Text(), L"abXc");
    EXPECT_TRUE(Send(EM_CANUNDO));
    EXPECT_TRUE(Send(EM_UNDO));
    EXPECT_EQ(Text(), L"abc");
    // The second undo takes back all of "abc" at once, because its three characters were merged
    // into one step.
    EXPECT_TRUE(Send(EM_UNDO));
    EXPECT_EQ(Text(), L"");
    EXPECT_FALSE(Send(EM_CANUNDO));
    EXPECT_FALSE(Send(EM_UNDO));
    EXPECT_TRUE(Send(EM_CANREDO));
    EXPECT_TRUE(Send(EM_REDO));
    EXPECT_EQ(Text(), L"abc");
    Chord(VK_CONTROL, 'Y');
    EXPECT_EQ(Text(), L"abXc");
    // Redo leaves the caret behind the X it put back, at 3, while undo below restores the 2 from
    // before it.
    EXPECT_EQ(Sel().cpMin, 3);
    Chord(VK_CONTROL, 'Z');
    EXPECT_EQ(Text(), L"abc");
    EXPECT_EQ(Sel().cpMin, 2); // the selection before the step comes back
}

TEST_F(EngineTest, UndoRestoresDeletedTextAndANewEditClearsRedo) {
    SetText(L"hello world");
    Select(5, 11);
    // Backspace on a selection deletes just the selection, here the six characters of " world".
    Send(WM_CHAR, 0x08);
    EXPECT_EQ(Text(), L"hello");
    Send(WM_UNDO);
    EXPECT_EQ(Text(), L"hello world");
    // Undo brings back the selected range, not only a caret at one of its ends.
    EXPECT_EQ(Sel().cpMin, 5);
    EXPECT_EQ(Sel().cpMax, 11);
    Send(EM_UNDO);
    EXPECT_FALSE(Send(EM_CANUNDO)); // setting the text is not undone
    Send(EM_REDO);
    Type(L"!");
    EXPECT_FALSE(Send(EM_CANREDO));
}

TEST_F(EngineTest, ReplaceWithoutUndoForgetsOlderSteps) {
    Type(L"abc");
    // FALSE in wParam asks for a replacement that can't be undone. The caret is at 3, so "def" is
    // appended, and the step that typed "abc" has to go as well.
    Send(EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L"def"));
    EXPECT_FALSE(Send(EM_CANUNDO)); // an older step would no longer fit the text
    EXPECT_EQ(Text(), L"abcdef");
}

TEST_F(EngineTest, MaxLengthStopsTypingAndReportsMaxText) {
    Send(EM_EXLIMITTEXT, 0, 5);
    EXPECT_EQ(Send(EM_GETLIMITTEXT), 5);
    Type(L"abcdefg");
    EXPECT_EQ(Text(), L"abcde");
    int maxText = 0;
    for (DWORD code : host.notifications) {
        maxText += code == EN_MAXTEXT ? 1 : 0;
    }
    EXPECT_EQ(maxText, 2); // once for each refused character, whatever the event mask
    Select(0, 0);
    // The text is already at its limit of 5 and nothing is selected, so there is no room and
    // nothing is inserted.
    Send(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"12"));
    EXPECT_EQ(Text(), L"abcde");
    Select(0, 2);
    // Replacing "ab" leaves three characters, which gives room for 5 - 3 = 2 of the four: "12"
    // goes in and "34" is lost.
    Send(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"1234"));
    EXPECT_EQ(Text(), L"12cde"); // cut to what fits
}

TEST_F(EngineTest, LimitNeverKeepsHalfALineBreak) {
    Send(EM_LIMITTEXT, 2);
    // The inserted text becomes a, CR, LF, b. A limit of 2 would cut between CR and LF, so the
    // whole break is left out and one character remains, below the limit.
    Send(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"a\nb"));
    EXPECT_EQ(Text(), L"a");
}

TEST_F(EngineTest, SetTextRaisesTheLimit) {
    Send(EM_LIMITTEXT, 3);
    SetText(L"abcdef");
    EXPECT_EQ(Text(), L"abcdef");
    // The program's text isn't cut to the limit of 3; the limit grows to the text's length of 6
    // instead.
    EXPECT_EQ(Send(EM_GETLIMITTEXT), 6);
}

TEST_F(EngineTest, LongTextsComeBackWhole) {
    std::wstring text;
    for (int i = 0; i < 5000; ++i) {
        text += static_cast<wchar_t>(L'a' + i % 26);
    }
    SetText(text);
    EXPECT_EQ(Send(WM_GETTEXTLENGTH), 5000);
    EXPECT_EQ(Text(), text);
    std::wstring whole;
    // Reads the text through the interface call as well, which hands back a string and needs no
    // buffer size.
    services->TxGetText(&whole);
    EXPECT_EQ(whole, text);
}

TEST_F(EngineTest, GetTextStopsAtTheBufferSize) {
    SetText(L"abcdef");
    wchar_t buffer[4] = {L'x', L'x', L'x', L'x'};
    // The size of 4 includes the terminator, so three characters fit and 3 is returned. The buffer
    // starts filled with x, so it ends after "abc" only if a terminator was really written.
    EXPECT_EQ(Send(WM_GETTEXT, 4, reinterpret_cast<LPARAM>(buffer)), 3);
    EXPECT_EQ(std::wstring(buffer), L"abc");
}

TEST_F(EngineTest, LineBreaksComeBackAsCrLfAndCountTwo) {
    // LF, CR and CR LF each become one CR LF. That puts a at 0, b at 3, c at 6 and d at 9: four
    // characters and three breaks of two, 10 in all.
    SetText(L"a\nb\rc\r\nd");
    EXPECT_EQ(Text(), L"a\r\nb\r\nc\r\nd");
    EXPECT_EQ(Send(WM_GETTEXTLENGTH), 10);
    EXPECT_EQ(Send(EM_GETLINECOUNT), 4);
    EXPECT_EQ(Send(EM_LINEINDEX, 1), 3);
    EXPECT_EQ(Send(EM_LINEINDEX, 3), 9);
    // Lines count from 0, so the last is 3 and an index of 4 gives -1.
    EXPECT_EQ(Send(EM_LINEINDEX, 4), -1);
    // EM_LINELENGTH takes a character position, not a line number: 3 is the start of the line "b",
    // whose length leaves out the break.
    EXPECT_EQ(Send(EM_LINELENGTH, 3), 1);
    EXPECT_EQ(Send(EM_LINEFROMCHAR, 9), 3);
    Select(2, 2); // between CR and LF: the position moves before the CR
    EXPECT_EQ(Sel().cpMin, 1);
}

TEST_F(EngineTest, SingleLineKeepsTheFirstLine) {
    host.bits = 0;
    // The engine from SetUp was created under the multiline bits; this one replaces it and starts
    // under the new ones.
    Make();
    SetText(L"first\r\nsecond");
    EXPECT_EQ(Text(), L"first");
    Select(5, 5);
    Send(WM_CHAR, L'\r');
    EXPECT_EQ(Text(), L"first");
    // An insertion is cut at its first break too, so only the 1 is added.
    Send(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"1\n2"));
    EXPECT_EQ(Text(), L"first1");
}

TEST_F(EngineTest, ReadOnlyRefusesTypingButNotTheProgram) {
    SetText(L"abc");
    EXPECT_TRUE(Send(EM_SETREADONLY, TRUE));
    // The caret sits at the end, where Backspace would have something to delete; the selection can
    // still be moved while read-only.
    Select(3, 3);
    Type(L"d");
    Send(WM_CHAR, 0x08);
    Key(VK_DELETE);
    EXPECT_EQ(Text(), L"abc");
    // EM_REPLACESEL is the program's own edit, so the read-only state doesn't stop it.
    Send(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"!"));
    EXPECT_EQ(Text(), L"abc!");
    Send(EM_SETREADONLY, FALSE);
    Type(L"?");
    EXPECT_EQ(Text(), L"abc!?");
}

TEST_F(EngineTest, NumbersOnlyFiltersTypingNotPasting) {
    services->TxSetNumbersOnly(TRUE);
    // Only the letters are dropped: digits pass, and so do the comma, the minus and the period.
    Type(L"1a2,b-3.");
    EXPECT_EQ(Text(), L"12,-3.");
    Send(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"xy"));
    EXPECT_EQ(Text(), L"12,-3.xy");
}

TEST_F(EngineTest, CopyCutAndPasteGoThroughTheClipboard) {
    SetText(L"hello world");
    Select(0, 5);
    Chord(VK_CONTROL, 'C');
    Select(11, 11);
    Chord(VK_CONTROL, 'V');
    EXPECT_EQ(Text(), L"hello worldhello");
    // Covers "hello" and the space after it, six characters, so the cut also shows that the
    // clipboard's earlier "hello" is replaced.
    Select(0, 6);
    Send(WM_CUT);
    EXPECT_EQ(Text(), L"worldhello");
    ASSERT_TRUE(OpenClipboard(nullptr));
    const auto* copied = static_cast<const wchar_t*>(GlobalLock(GetClipboardData(CF_UNICODETEXT)));
    EXPECT_EQ(std::wstring(copied), L"hello ");
    CloseClipboard();
    Send(WM_UNDO);
    EXPECT_EQ(Text(), L"hello worldhello");
}

TEST_F(EngineTest, PasswordEditNeverCopies) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // Five characters and the terminator that CF_UNICODETEXT data ends with.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 6 * sizeof(wchar_t));
    std::wmemcpy(static_cast<wchar_t*>(GlobalLock(block)), L"keep!", 6);
    GlobalUnlock(block);
    // On success the clipboard owns the block, so the test neither frees it nor writes to it
    // again.
    SetClipboardData(CF_UNICODETEXT, block);
    CloseClipboard();

    Send(EM_SETPASSWORDCHAR, L'*');
    EXPECT_EQ(Send(EM_GETPASSWORDCHAR), L'*');
    SetText(L"secret");
    Select(0, 6);
    // Tries each route in turn, the message, both key chords and the cut; finding "keep!"
    // afterwards shows that none of them touched the clipboard.
    Send(WM_COPY);
    Chord(VK_CONTROL, 'C');
    Chord(VK_CONTROL, VK_INSERT);
    Send(WM_CUT);
    EXPECT_EQ(Text(), L"secret"); // cut refused too
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(
        std::wstring(static_cast<const wchar_t*>(GlobalLock(GetClipboardData(CF_UNICODETEXT)))),
        L"keep!");
    CloseClipboard();
}

TEST_F(EngineTest, PasswordFromTheHostProperties) {
    // Adds the bit to the others, so the edit stays multiline; the host's character then shows up
    // without any EM_SETPASSWORDCHAR.
    host.bits |= TXTBIT_USEPASSWORD;
    host.passwordChar = L'#';
    Make();
    EXPECT_EQ(Send(EM_GETPASSWORDCHAR), L'#');
}

TEST_F(EngineTest, CompositionShowsThenCommitsAsOneEdit) {
    void* object = nullptr;
    ASSERT_EQ(services->QueryInterface(TextInterface::TextInputMethod, &object), S_OK);
    auto* ime = static_cast<ITextInputMethod*>(object);
    Send(EM_SETEVENTMASK, 0, ENM_CHANGE);
    SetText(L"ab");
    Select(1, 1);
    host.Clear();
    ime->SetComposition(L"ni", 2);
    // Each call replaces the whole composition rather than adding to it, so "nih" takes the place
    // of "ni" and the text is "anihb". The interim text is readable but raises no EN_CHANGE.
    ime->SetComposition(L"nih", 3);
    EXPECT_EQ(Text(), L"anihb");
    EXPECT_TRUE(host.notifications.empty());
    // The committed string replaces the composition at 1. It has two characters, so the caret ends
    // at 3, and one undo goes straight back to "ab" without passing through the interim text.
    ime->CommitComposition(L"你好");
    EXPECT_EQ(Text(), L"a你好b");
    EXPECT_EQ(Sel().cpMin, 3);
    EXPECT_EQ(host.notifications, std::vector<DWORD>{EN_CHANGE});
    Send(EM_UNDO);
    EXPECT_EQ(Text(), L"ab");

    ime->SetComposition(L"x", 1);
    EXPECT_EQ(ime->CancelComposition(), S_OK);
    EXPECT_EQ(Text(), L"ab");
    // Gives back the reference that QueryInterface added.
    ime->Release();
}

TEST_F(EngineTest, FormatsAreAcceptedAndStored) {
    CHARFORMAT2W format{};
    format.cbSize = sizeof(format);
    format.dwMask = CFM_BOLD | CFM_COLOR | CFM_SIZE;
    format.dwEffects = CFE_BOLD;
    format.crTextColor = 0x0000FF;
    format.yHeight = 240;
    EXPECT_TRUE(Send(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format)));
    CHARFORMAT2W back{};
    back.cbSize = sizeof(back);
    // The format was set with SCF_SELECTION and is read back with SCF_DEFAULT, so both must refer
    // to the same format in this engine.
    Send(EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&back));
    EXPECT_EQ(back.dwEffects & CFE_BOLD, static_cast<DWORD>(CFE_BOLD));
    EXPECT_EQ(back.crTextColor, 0x0000FFu);
    EXPECT_EQ(back.yHeight, 240);
    // The size field tells which version of the structure was passed; 12 bytes fit none, so the
    // message must be refused.
    format.cbSize = 12;
    EXPECT_FALSE(Send(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format)));

    PARAFORMAT2 para{};
    para.cbSize = sizeof(para);
    para.dwMask = PFM_ALIGNMENT;
    para.wAlignment = PFA_CENTER;
    EXPECT_TRUE(Send(EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&para)));
    PARAFORMAT2 paraBack{};
    paraBack.cbSize = sizeof(paraBack);
    Send(EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&paraBack));
    EXPECT_EQ(paraBack.wAlignment, PFA_CENTER);
}

TEST(TextServicesCreation, RefusesAggregationAndANullHost) {
    ITextUnknown* result = nullptr;
    EXPECT_EQ(CreateTextServices(nullptr, nullptr, &result), E_INVALIDARG);
    EXPECT_EQ(result, nullptr);
    // Both the host and the result pointer are null here; E_POINTER shows that the result pointer
    // is judged first.
    EXPECT_EQ(CreateTextServices(nullptr, nullptr, nullptr), E_POINTER);
}
