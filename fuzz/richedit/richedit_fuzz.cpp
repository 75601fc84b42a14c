// Random key, character, mouse, scroll, clipboard, undo, limit, style and size sequences into a
// multi-line edit control in a stand-in host. After every step: the text is what the length
// says and all its line breaks are CR LF; the selection is inside the text and never between CR
// and LF; typing and pasting never pass the limit; the scroll synchronisation flag is clear and
// the panel's vertical bar stands where the engine's view is.
#include "tests/ui/controls/edit_harness.h"
#include "ui/core/resources/headless.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace ZeDiruvu;

// The line printed is the one where REQUIRE was written, which tells which rule failed. The abort
// then turns the broken rule into a crash that the fuzzer reports.
[[noreturn]] void Fail(int line) {
    std::fprintf(stderr, "invariant broken at line %d\n", line);
    std::abort();
}
#define REQUIRE(condition) ((condition) ? (void)0 : Fail(__LINE__))

constexpr wchar_t kChars[] = {L'a', L'Z', L' ', L'\t',  L'\r', L'\n', 0x08, 0x7F,
                              L'1', L'.', L',', 0x4E2D, 0x01,  0x16,  0x1A, 0x03};
constexpr UINT kKeys[] = {VK_LEFT, VK_RIGHT,  VK_UP,     VK_DOWN,   VK_HOME,  VK_END,    VK_PRIOR,
                          VK_NEXT, VK_DELETE, VK_INSERT, 'A',       'C',      'V',       'X',
                          'Z',     'Y',       VK_BACK,   VK_RETURN, VK_SHIFT, VK_CONTROL};
// Some entries hold a lone CR or LF on purpose: Check rejects any unpaired one, so the control has
// to turn them into CR LF or drop them.
const wchar_t* const kStrings[] = {L"",         L"x",
                                   L"ab\r\ncd", L"\n\n",
                                   L"\r",       L"one two three four five six seven eight nine ten",
                                   L"\r\n\r\n", L"12,5"};

// The limit and length are those from before the step, because the step itself may change both.
// Input is true only for steps that have to respect the limit.
void Check(CDxRichEdit* edit, bool input, int limitBefore, int lengthBefore) {
    CStringW text = edit->GetWindowText();
    const int length = text.GetLength();
    REQUIRE(edit->SendMessage(WM_GETTEXTLENGTH) == length);
    const wchar_t* p = text.GetString();
    for (int i = 0; i < length; ++i) {
        // This line and the next work as a pair: the first demands an LF after every CR, the
        // second a CR before every LF.
        REQUIRE(!(p[i] == L'\r' && (i + 1 >= length || p[i + 1] != L'\n')));
        REQUIRE(!(p[i] == L'\n' && (i == 0 || p[i - 1] != L'\r')));
    }
    int start = -1;
    int end = -1;
    // Both start at -1, so a GetSel that writes nothing fails the check below.
    edit->GetSel(&start, &end);
    REQUIRE(start >= 0 && start <= end && end <= length);
    // In "ab\r\ncd" position 3 has a CR just before it and fails, while 2 and 4 pass. Position 0
    // is left out because there is no character before it.
    for (int pos : {start, end})
        REQUIRE(!(pos > 0 && pos < length && p[pos - 1] == L'\r'));
    // Typing and pasting never make the text longer than the limit (WM_SETTEXT raises it, an
    // undo brings back what was there).
    REQUIRE(!input || length <= lengthBefore || length <= limitBefore);
    REQUIRE(!(edit->GetPropertyFlags() & DXRE_SCROLLSYNC));
    // The positions are compared only while the control has a vertical bar.
    if (edit->HasScrollBar(TRUE)) {
        LONG minPos, maxPos, pos, page;
        BOOL enabled;
        edit->GetTextServices()->TxGetVScroll(&minPos, &maxPos, &pos, &page, &enabled);
        if (std::getenv("EDIT_FUZZ_TRACE"))
            std::fprintf(stderr, "panel %d engine %d max %d page %d\n", edit->GetScrollPos(TRUE),
                         (int)pos, (int)maxPos, (int)page);
        REQUIRE(edit->GetScrollPos(TRUE) == pos);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A new control is built for each input, so no state carries over and a crash can be replayed
    // from its bytes alone.
    edittest::EditHarness harness(
        R"(<richedit id="1" pos="0,0,160,80" multilines="1" wantreturn="1" vscrollbar="1"
                     autovscroll="1"/>)",
        200, 120);
    CDxRichEdit* edit = harness.edit;
    REQUIRE(edit && edit->GetTextServices());
    edit->SetFocus();
    // With these two events enabled the engine reports text and selection changes, so the
    // notification path runs as well.
    harness.Send(EM_SETEVENTMASK, 0, ENM_CHANGE | ENM_SELCHANGE);
    size_t i = 0;
    // Past the end of the input it yields 0, so a step cut short still runs, with zeros for its
    // missing operands. The loop ends because each turn consumes at least one byte.
    auto next = [&]() -> uint8_t { return i < size ? data[i++] : 0; };
    while (i < size) {
        const uint8_t op = next();
        const uint8_t arg = next();
        // Both have to be read before the switch, since several steps change the limit, the text
        // or both.
        const int limitBefore = static_cast<int>(edit->GetLimitText());
        const int lengthBefore = edit->GetWindowText().GetLength();
        switch (op % 16) {
        case 0:
        case 1:
        case 2:
            harness.Send(WM_CHAR, kChars[arg % std::size(kChars)], 1);
            break;
        case 3:
        case 4:
            harness.Send(WM_KEYDOWN, kKeys[arg % std::size(kKeys)], 1);
            break;
        // Key-ups are drawn independently of key-downs, so either may come without the other.
        case 5:
            harness.Send(WM_KEYUP, kKeys[arg % std::size(kKeys)], 1);
            break;
        case 6:
            // The start runs from -2 to 37 and the end from 0 to 39, so the range may be negative,
            // reversed or past the text.
            harness.Send(EM_SETSEL, static_cast<WPARAM>(arg % 40) - 2, next() % 40);
            break;
        case 7:
            edit->SetWindowText(kStrings[arg % std::size(kStrings)]);
            break;
        case 8:
            edit->ReplaceSel(kStrings[arg % std::size(kStrings)], arg & 1);
            break;
        case 9: {
            // The order matters: the test for input after the switch takes index 4 to be WM_PASTE
            // and the list to have eight entries.
            const UINT messages[] = {WM_UNDO,  EM_REDO,  WM_CUT,         WM_COPY,
                                     WM_PASTE, WM_CLEAR, EM_SCROLLCARET, EM_EMPTYUNDOBUFFER};
            harness.Send(messages[arg % std::size(messages)]);
            break;
        }
        case 10: {
            const UINT messages[] = {WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP, WM_LBUTTONDBLCLK};
            // Read in two statements because the order in which arguments are evaluated is not
            // fixed, and a replay has to give the same point. The ranges are wider than the 160 by
            // 80 control, so some points fall outside it.
            const int x = next() % 200;
            const int y = next() % 120;
            harness.Send(messages[arg % std::size(messages)], MK_LBUTTON, MAKELPARAM(x, y));
            break;
        }
        case 11:
            // The low bit picks the bar, the remaining bits a code from 0 to 8, and the next byte
            // a position up to 1020.
            edit->OnScroll((arg & 1) != 0, (arg >> 1) % 9, next() * 4);
            break;
        case 12:
            // The new limit, 0 to 49, may be below the current length. Check allows for that by
            // also comparing with the length before the step.
            edit->SetLimitText(arg % 50);
            break;
        case 13:
            switch (arg % 4) {
            case 0:
                edit->SetReadOnly(!edit->IsReadOnly());
                break;
            case 1:
                edit->SetWordWrap(!edit->GetWordWrap());
                break;
            case 2:
                edit->SetWindowPos(0, 0, 20 + next() % 180, 10 + next() % 110);
                break;
            default:
                harness.Send(WM_DXTIMER, next() % 8);
                break;
            }
            break;
        case 14:
            harness.Paint();
            break;
        default:
            // One wheel notch, 120 units, up or down.
            harness.Send(WM_MOUSEWHEEL, MAKEWPARAM(0, (arg & 1) ? 120 : -120), 0);
            break;
        }
        if (std::getenv("EDIT_FUZZ_TRACE"))
            std::fprintf(stderr, "op %d arg %d len %d limit %d engine %d\n", op % 16, arg,
                         edit->GetWindowText().GetLength(), (int)edit->GetLimitText(),
                         (int)edit->SendMessage(EM_GETLIMITTEXT));
        const UINT kind = op % 16;
        // Typing, ReplaceSel and paste count as input. For example, op 9 with arg 12 is a paste,
        // as 12 % 8 is 4. Setting the whole text and undo stay out because they may exceed the
        // limit.
        const bool input = kind <= 2 || kind == 8 || (kind == 9 && arg % 8 == 4);
        Check(edit, input, limitBefore, lengthBefore);
    }
    return 0;
}
