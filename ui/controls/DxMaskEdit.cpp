// The clipboard header first: it defines the clipboard formats the drop interfaces also name.
#include <platform/clipboard.h>

#include <ui/controls/DxMaskEdit.h>

#include <platform/stream.h>
#include <platform/user_display.h>

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <locale.h>

namespace ZeDiruvu {

namespace {

#ifndef VK_SPACE
// Lays typed, pasted and dropped characters over the positions where the literal holds the prompt,
// each checked against the mask character at the same index. An edit runs in three steps: Sync
// loads the window's text and selection into m_text, m_selStart and m_selEnd, the change is worked
// out on that model, and UpdateDisplay writes it back. Inserting and deleting share one mechanism:
// GetInputChars collects the characters to the right, and SetTextFrom lays them out again around
// the fixed ones. The date and time edits reuse this path and replace the virtual checks and
// conversions.
constexpr UINT VK_SPACE = 0x20;
#endif

// Character classes by Unicode, whatever the process locale says.
locale_t UnicodeLocale() {
    // Built once, on first use, and kept for the life of the process, since each character test
    // needs it.
    static locale_t locale = [] {
        locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        // Where C.UTF-8 cannot be made, a copy of the global locale stands in, and the classes
        // then do depend on the process locale.
        return made ? made : duplocale(LC_GLOBAL_LOCALE);
    }();
    return locale;
}

bool IsDigit(WCHAR ch) {
    return ch >= L'0' && ch <= L'9';
}
bool IsSpace(WCHAR ch) {
    return iswspace_l(static_cast<wint_t>(ch), UnicodeLocale()) != 0;
}

// The high bit of GetKeyState tells that the key is down; the low bit is the toggle state and is
// masked out.
bool KeyDown(int key) {
    return (GetKeyState(key) & 0x8000) != 0;
}

// Shared by all date and time edits; null means the system clock.
CDxDateEdit::NowSource g_now = nullptr;

// Two digits from `text` at `at`; -1 when they are not.
int TwoDigits(const wchar_t* text, int at) {
    // Reads two characters without a length check, so callers test the length of the text first.
    if (!IsDigit(text[at]) || !IsDigit(text[at + 1]))
        return -1;
    return (text[at] - L'0') * 10 + (text[at + 1] - L'0');
}

} // namespace

// ---- Checks

BOOL CDxMaskEdit::IsAlpha(WCHAR ch) {
    locale_t locale = UnicodeLocale();
    wint_t c = static_cast<wint_t>(ch);
    // A character that has an upper or lower case counterpart counts as a letter even if the
    // locale does not class it as one.
    return iswalpha_l(c, locale) || towupper_l(c, locale) != c || towlower_l(c, locale) != c;
}

BOOL CDxMaskEdit::IsPrintable(WCHAR ch) {
    return iswprint_l(static_cast<wint_t>(ch), UnicodeLocale()) || IsAlpha(ch);
}

// The literal alone decides where input goes: a position is open when it holds the prompt. A mask
// character that lies over any other literal character has no effect.
BOOL CDxMaskEdit::IsInputPosition(int position) const {
    return position >= 0 && position < static_cast<int>(m_literal.size()) &&
           m_literal[static_cast<size_t>(position)] == m_prompt;
}

// When this is false, keys, clipboard messages and drops go to the plain line edit unchanged.
BOOL CDxMaskEdit::IsMaskActive() const {
    return m_useMask && !IsReadOnly() && !m_mask.empty();
}

WCHAR CDxMaskEdit::MaskCharAt(int position) const {
    return position >= 0 && position < static_cast<int>(m_mask.size())
               ? m_mask[static_cast<size_t>(position)]
               : 0;
}

BOOL CDxMaskEdit::CheckChar(WCHAR* ch, int position) {
    if (!IsMaskActive() || !ch)
        return FALSE;
    // Accepting control characters here lets OnMaskChar hand them on to the line edit. Callers
    // that store the character must test IsPrintable themselves, as InsertText does.
    if (!IsPrintable(*ch))
        return TRUE;
    if (position >= static_cast<int>(m_mask.size()) || !IsInputPosition(position))
        return FALSE;
    return IsValidChar(ch, position);
}

// May rewrite *ch, so callers pass a copy they can store afterwards. It is also run on characters
// that merely shift along in SetTextFrom, not just on typed ones.
BOOL CDxMaskEdit::IsValidChar(WCHAR* ch, int position) {
    locale_t locale = UnicodeLocale();
    wint_t c = static_cast<wint_t>(*ch);
    bool digit = IsDigit(*ch);
    bool space = IsSpace(*ch);
    bool alpha = IsAlpha(*ch);
    bool alnum = iswalnum_l(c, locale) || alpha;
    switch (MaskCharAt(position)) {
    case L'0':
        return digit;
    case L'9':
        return digit || space;
    case L'#':
        return digit || space || *ch == L'-' || *ch == L'+';
    case L'd':
        return digit || space || *ch == L'-' || *ch == L'+' || *ch == L'.' || *ch == L',';
    case L'H':
        return iswxdigit_l(c, locale) != 0;
    case L'X':
        return iswxdigit_l(c, locale) || space;
    case L'L':
        return alpha;
    case L'?':
        return alpha || space;
    case L'A':
        return alnum;
    case L'a':
        return alnum || space;
    case L'&':
        return IsPrintable(*ch);
    // The two case classes take letters only and convert them: under '<' a typed 'Q' is stored as
    // 'q'.
    case L'<':
        if (!alpha)
            return FALSE;
        *ch = static_cast<WCHAR>(towlower_l(c, locale));
        return TRUE;
    case L'>':
        if (!alpha)
            return FALSE;
        *ch = static_cast<WCHAR>(towupper_l(c, locale));
        return TRUE;
    // An unknown mask character, or the 0 that MaskCharAt returns outside the mask, refuses
    // everything.
    default:
        return FALSE;
    }
}

void CDxMaskEdit::OnInvalidPosition() {
    MessageBeep(0xFFFFFFFF);
}

void CDxMaskEdit::OnInvalidChar(WCHAR, WCHAR) {
    MessageBeep(0xFFFFFFFF);
}

// ---- Mask and prompt

BOOL CDxMaskEdit::SetEditMask(LPCWSTR mask, LPCWSTR literal, LPCWSTR defaultText) {
    std::wstring newMask = mask ? mask : L"";
    std::wstring newLiteral = literal ? literal : L"";
    if (newMask.size() != newLiteral.size())
        return FALSE; // the previous pair stays
    // Mask and literal are stored before the default text is handled, because SetTextFrom reads
    // both.
    m_mask = newMask;
    m_literal = newLiteral;
    if (defaultText) {
        m_defaultText = defaultText;
        m_text = defaultText;
        // A default of another length is taken as bare input characters: "1234" over the literal
        // "__/__" with mask "00/00" becomes "12/34". One of equal length is used as it is, without
        // any check.
        if (m_defaultText.size() != m_literal.size()) {
            SetTextFrom(m_defaultText, 0, FALSE);
            m_defaultText = m_text;
        }
    } else {
        m_defaultText = m_literal;
        m_text = m_literal;
    }
    m_modified = FALSE;
    SetWindowText(m_text.c_str());
    return TRUE;
}

void CDxMaskEdit::SetPromptChar(WCHAR prompt, BOOL apply) {
    if (prompt == m_prompt)
        return;
    if (apply) {
        // The window's text is loaded first so that its prompts are replaced too. Literal, text
        // and m_prompt change together, since IsInputPosition compares the literal with m_prompt.
        Sync(FALSE);
        std::replace(m_literal.begin(), m_literal.end(), m_prompt, prompt);
        std::replace(m_text.begin(), m_text.end(), m_prompt, prompt);
        m_prompt = prompt;
        UpdateDisplay();
    }
    m_prompt = prompt;
}

CStringW CDxMaskEdit::MakePromptString(int count) const {
    // A negative count gives an empty string instead of wrapping to a huge size.
    return CStringW(std::wstring(static_cast<size_t>(std::max(count, 0)), m_prompt).c_str());
}

void CDxMaskEdit::SelectFirstInput() {
    int position = 0;
    if (IsMaskActive())
        FindNextInput(&position, TRUE);
    SendMessage(EM_SETSEL, static_cast<WPARAM>(position), position);
}

// ---- Model upkeep

void CDxMaskEdit::FixLength() {
    if (m_text.size() > m_literal.size())
        m_text.resize(m_literal.size());
    else if (m_text.size() < m_literal.size())
        m_text += m_literal.substr(m_text.size());
}

// Must run before a change to the model, because the line edit moves the caret and SetWindowText
// changes the text without touching m_text. With `snap` both ends of the selection move forward to
// input positions; without it they stay as the user sees them.
void CDxMaskEdit::Sync(BOOL snap) {
    GetSel(&m_selStart, &m_selEnd);
    m_text = GetWindowText().GetString();
    FixLength();
    if (snap) {
        FindNextInput(&m_selStart, TRUE);
        FindNextInput(&m_selEnd, TRUE);
        if (m_selEnd < m_selStart)
            m_selEnd = m_selStart;
    }
}

void CDxMaskEdit::UpdateDisplay() {
    std::wstring shown = GetWindowText().GetString();
    FixLength();
    // The caret is hidden while the text changes, and only in the edit that has it.
    CDxTextHost* host = GetTextHost();
    bool caret = host && host->IsActive() && m_container;
    if (caret)
        m_container->ShowCaret(FALSE);
    // Rewriting only on a difference keeps m_modified unset when a key merely moved the caret.
    if (shown != m_text) {
        SetWindowText(m_text.c_str());
        m_modified = TRUE;
    }
    // Set after the text, so that the model's selection is the one that remains.
    SendMessage(EM_SETSEL, static_cast<WPARAM>(m_selStart), m_selEnd);
    if (caret)
        m_container->ShowCaret(TRUE);
}

// Leaves *position alone if it is already an input position. When none lies in the given direction
// it returns FALSE but still moves: forward to one past the last input position, backward to the
// first. With the literal "(__)", going forward from 3 stays at 3, and going backward from 0 ends
// at 1. Callers compare the result with the old position to notice this. With no input positions
// at all the result is 0.
BOOL CDxMaskEdit::FindNextInput(int* position, BOOL forward) const {
    if (IsInputPosition(*position))
        return TRUE;
    const int length = static_cast<int>(m_literal.size());
    int first = -1;
    int last = -1;
    for (int p = 0; p < length; ++p) {
        if (IsInputPosition(p)) {
            if (first < 0)
                first = p;
            last = p;
        }
    }
    if (forward) {
        for (int p = std::max(*position + 1, 0); p < length; ++p) {
            if (IsInputPosition(p)) {
                *position = p;
                return TRUE;
            }
        }
        *position = last + 1;
        return FALSE;
    }
    for (int p = std::min(*position - 1, length - 1); p >= 0; --p) {
        if (IsInputPosition(p)) {
            *position = p;
            return TRUE;
        }
    }
    *position = std::max(first, 0);
    return FALSE;
}

// Gives the characters at input positions in [from, to); a negative `to` means the end. Positions
// not yet filled contribute the prompt, so gaps shift along with the text around them.
std::wstring CDxMaskEdit::GetInputChars(int from, int to) const {
    const int length = static_cast<int>(std::min(m_text.size(), m_literal.size()));
    if (to < 0 || to > length)
        to = length;
    std::wstring out;
    for (int p = std::max(from, 0); p < to; ++p)
        if (IsInputPosition(p))
            out += m_text[static_cast<size_t>(p)];
    return out;
}

// Keeps the text before `position` and lays `source` over the input positions from there on.
// Literal characters are put in without using up a source character. What does not fit is dropped,
// and what is left open is filled from the literal.
void CDxMaskEdit::SetTextFrom(const std::wstring& source, int position, BOOL update) {
    const int length = static_cast<int>(m_literal.size());
    position = std::clamp(position, 0, length);
    m_text.resize(std::min(m_text.size(), static_cast<size_t>(position)));
    // The loop appends, so the text must be exactly `position` long before it starts.
    FixLengthTo(position);
    size_t next = 0;
    for (int a = position; a < length && next < source.size(); ++a) {
        WCHAR literal = m_literal[static_cast<size_t>(a)];
        if (IsInputPosition(a)) {
            WCHAR ch = source[next];
            // The prompt passes in any class, as it stands for an empty position. A refused
            // character is not dropped: this position shows the prompt and the same character is
            // tried at the next one.
            if (ch == m_prompt || IsValidChar(&ch, a)) {
                m_text += ch;
                ++next;
                continue;
            }
        }
        m_text += literal;
    }
    if (update)
        UpdateDisplay();
    else
        FixLength();
}

void CDxMaskEdit::FixLengthTo(int position) {
    if (static_cast<int>(m_text.size()) < position)
        m_text += m_literal.substr(m_text.size(), static_cast<size_t>(position) - m_text.size());
}

void CDxMaskEdit::InsertCharAt(int position, WCHAR ch) {
    // The new character pushes the rest to the right. With mask "00/00" and text "12/34",
    // inserting '5' at 0 lays out "51234" and gives "51/23"; the '4' falls off the end.
    SetTextFrom(ch + GetInputChars(position), position, FALSE);
}

void CDxMaskEdit::DeleteCharAt(int position) {
    SetTextFrom(GetInputChars(position + 1) + m_prompt, position, FALSE);
}

void CDxMaskEdit::DeleteSelection() {
    const int length = static_cast<int>(m_literal.size());
    // Sync copies the selection from the window, whose text may be longer than the literal, so
    // both ends are brought into range here.
    m_selStart = std::clamp(m_selStart, 0, length);
    m_selEnd = std::clamp(m_selEnd, m_selStart, length);
    if (m_selStart == m_selEnd)
        return;
    // The characters after the selection close the gap across the literals: removing position 0 of
    // "12/34" lays out "234" and gives "23/4_".
    SetTextFrom(GetInputChars(m_selEnd), m_selStart, FALSE);
    m_selEnd = m_selStart;
}

// Expects a character that was already checked, and a selection loaded by Sync.
void CDxMaskEdit::TypeChar(WCHAR ch) {
    const int length = static_cast<int>(m_literal.size());
    if (m_selStart >= length) {
        OnInvalidPosition();
        return;
    }
    if (m_selStart != m_selEnd)
        DeleteSelection();
    FindNextInput(&m_selStart, TRUE);
    if (m_selStart < length) {
        if (m_overwrite)
            m_text[static_cast<size_t>(m_selStart)] = ch;
        else
            InsertCharAt(m_selStart, ch);
        ++m_selStart;
        // Steps over literals, so after typing at position 1 of "__/__" the caret goes to 3,
        // behind the slash.
        FindNextInput(&m_selStart, TRUE);
    }
    m_selEnd = m_selStart;
}

// Works on the model alone: Paste and InsertDroppedText call Sync before it and UpdateDisplay
// after it. Text is inserted even in overwrite mode.
void CDxMaskEdit::InsertText(LPCWSTR text) {
    if (m_selStart != m_selEnd)
        DeleteSelection();
    int position = m_selStart;
    for (const wchar_t* p = text ? text : L""; *p; ++p) {
        if (position >= static_cast<int>(m_text.size()))
            break;
        WCHAR ch = *p;
        // Line breaks and other control characters of a pasted text are left out.
        bool take = ch == m_prompt || (IsPrintable(ch) && CheckChar(&ch, position));
        // A refused character is skipped and the position stays, so separators in the source do no
        // harm: "12-34" pasted into an empty "__/__" gives "12/34".
        if (!take)
            continue;
        InsertCharAt(position, ch);
        ++position;
        FindNextInput(&position, TRUE);
    }
    FindNextInput(&position, TRUE);
    m_selStart = m_selEnd = position;
}

// ---- Clipboard

BOOL CDxMaskEdit::Copy() {
    if (GetEditStyle() & ES_PASSWORD)
        return FALSE; // a password is never copied
    Sync(FALSE);
    // Literals are left out: copying all of "12/34" puts "1234" on the clipboard.
    std::wstring chars = GetInputChars(m_selStart, m_selEnd);
    HWND owner = m_container ? m_container->GetHwnd() : nullptr;
    if (!OpenClipboard(owner))
        return FALSE;
    EmptyClipboard();
    size_t bytes = (chars.size() + 1) * sizeof(wchar_t);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    BOOL done = FALSE;
    if (block) {
        if (void* target = GlobalLock(block)) {
            std::memcpy(target, chars.c_str(), bytes);
            GlobalUnlock(block);
            // Once SetClipboardData succeeds the system owns the block, so it is freed below only
            // when that call was not reached or failed.
            done = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
        }
        if (!done)
            GlobalFree(block);
    }
    CloseClipboard();
    return done;
}

BOOL CDxMaskEdit::Cut() {
    // A failed copy, as in a password edit, leaves the text in place.
    if (!Copy())
        return FALSE;
    return Clear();
}

BOOL CDxMaskEdit::Clear() {
    Sync(FALSE);
    DeleteSelection();
    UpdateDisplay();
    return TRUE;
}

BOOL CDxMaskEdit::Paste() {
    Sync(TRUE);
    HWND owner = m_container ? m_container->GetHwnd() : nullptr;
    if (!OpenClipboard(owner))
        return FALSE;
    std::wstring text;
    if (HANDLE block = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(block))) {
            // The block's size bounds the search for the terminator, in case the data has none.
            size_t limit = GlobalSize(block) / sizeof(wchar_t);
            // Copied out before CloseClipboard, since the handle belongs to the clipboard and may
            // not be used after that.
            text.assign(chars, wcsnlen(chars, limit));
            GlobalUnlock(block);
        }
    }
    CloseClipboard();
    InsertText(text.c_str());
    UpdateDisplay();
    return TRUE;
}

void CDxMaskEdit::InsertDroppedText(const CStringW& text) {
    if (!IsMaskActive()) {
        CDxLineEdit::InsertDroppedText(text);
        return;
    }
    Sync(TRUE);
    InsertText(text.GetString());
    UpdateDisplay();
}

// ---- Messages

BOOL CDxMaskEdit::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
    case WM_CREATE: {
        BOOL handled = CDxLineEdit::ProcessMessage(message, wParam, lParam, result);
        // A mask set before creation is shown once the text services exist.
        if (*result == 0 && !m_literal.empty())
            SetWindowText(m_text.c_str());
        return handled;
    }
    case WM_CHAR:
        m_msgHandled = TRUE;
        *result = OnMaskChar(static_cast<WCHAR>(wParam));
        return TRUE;
    case WM_KEYDOWN:
        m_msgHandled = TRUE;
        *result = OnMaskKeyDown(static_cast<UINT>(wParam));
        return TRUE;
    case WM_SETFOCUS: {
        BOOL handled = CDxLineEdit::ProcessMessage(message, wParam, lParam, result);
        // Runs after the line edit's own handling, so that its selection is the last one set.
        OnMaskSetFocus();
        return handled;
    }
    // The clipboard messages keep to the mask too.
    case WM_COPY:
    case WM_CUT:
    case WM_PASTE:
    case WM_CLEAR:
        if (!IsMaskActive())
            break;
        m_msgHandled = TRUE;
        *result = message == WM_COPY    ? Copy()
                  : message == WM_CUT   ? Cut()
                  : message == WM_PASTE ? Paste()
                                        : Clear();
        return TRUE;
    default:
        break;
    }
    return CDxLineEdit::ProcessMessage(message, wParam, lParam, result);
}

LRESULT CDxMaskEdit::OnMaskChar(WCHAR ch) {
    if (!IsMaskActive())
        return OnChar(ch);
    if (ch == 8 || ch == L' ')
        return 0; // WM_KEYDOWN handles them
    Sync(TRUE);
    if (!IsInputPosition(m_selStart)) {
        OnInvalidPosition();
        return 0;
    }
    // A copy, because CheckChar may change the case; the original is what goes on to OnChar below.
    WCHAR typed = ch;
    if (!CheckChar(&typed, m_selStart)) {
        OnInvalidChar(typed, MaskCharAt(m_selStart));
        return 0;
    }
    if (IsPrintable(typed)) {
        TypeChar(typed);
        UpdateDisplay();
        return 0;
    }
    // Ctrl+Backspace arrives as character 127 and is swallowed.
    if (typed == 127)
        return 0;
    return OnChar(ch); // control characters are the line edit's
}

LRESULT CDxMaskEdit::OnMaskKeyDown(UINT key) {
    if (!IsMaskActive())
        return OnKeyDown(key);
    const bool shift = KeyDown(VK_SHIFT);
    const bool ctrl = KeyDown(VK_CONTROL);
    const int length = static_cast<int>(m_literal.size());
    switch (key) {
    case VK_BACK: {
        Sync(FALSE);
        if (m_selStart < 0 || (m_selStart == 0 && m_selEnd == 0) || m_selStart > length) {
            OnInvalidPosition();
            return 0;
        }
        if (m_selStart == m_selEnd) {
            int old = m_selStart;
            int previous = m_selStart - 1;
            // Skips literals backward: with the caret at 3 in "12/34", position 2 is the slash, so
            // the '2' at 1 is erased and the text becomes "13/4_".
            FindNextInput(&previous, FALSE);
            if (previous >= old) {
                OnInvalidPosition(); // no input position before the caret
                return 0;
            }
            m_selStart = previous;
            // In overwrite mode nothing shifts: the default character returns to the position, and
            // the empty selection makes DeleteSelection below do nothing. In insert mode one
            // position is selected and then removed.
            if (m_overwrite) {
                if (m_selStart < static_cast<int>(m_defaultText.size()) &&
                    m_selStart < static_cast<int>(m_text.size()))
                    m_text[static_cast<size_t>(m_selStart)] =
                        m_defaultText[static_cast<size_t>(m_selStart)];
                m_selEnd = m_selStart;
            } else {
                m_selEnd = m_selStart + 1;
            }
        }
        DeleteSelection();
        UpdateDisplay();
        return 0;
    }
    case VK_SPACE:
        Sync(TRUE);
        if (IsInputPosition(m_selStart)) {
            WCHAR space = L' ';
            // A class that takes a space stores one; any other gets the prompt, which blanks the
            // position. Under '9' the key writes ' ', under '0' it writes '_'.
            TypeChar(IsValidChar(&space, m_selStart) ? L' ' : m_prompt);
            UpdateDisplay();
        } else {
            OnInvalidPosition();
        }
        return 0;
    case VK_END:
    case VK_RIGHT:
    case VK_DOWN: {
        // The line edit moves the caret first; the result is then read back and corrected.
        OnKeyDown(key);
        Sync(FALSE);
        int end = m_selEnd;
        FindNextInput(&end, TRUE);
        // True only beyond the last input position. With the literal "(__)", End puts the caret at
        // 4 and it is drawn back to 3. A caret on a literal in the middle stays there.
        if (end < m_selEnd) {
            m_selEnd = end;
            // With Shift held the start of the selection is kept, so that it can still be
            // extended.
            if (!shift)
                m_selStart = end;
        }
        UpdateDisplay();
        return 0;
    }
    case VK_HOME:
    case VK_LEFT:
    case VK_UP: {
        OnKeyDown(key);
        Sync(FALSE);
        int start = m_selStart;
        FindNextInput(&start, FALSE);
        // The mirror case: true only in front of the first input position, so Home in "(__)" ends
        // at 1 rather than 0.
        if (start > m_selStart) {
            m_selStart = start;
            if (!shift)
                m_selEnd = start;
        }
        UpdateDisplay();
        return 0;
    }
    case VK_INSERT:
        if (ctrl)
            Copy();
        else if (shift)
            Paste();
        else
            m_overwrite = !m_overwrite;
        return 0;
    case VK_DELETE:
        Sync(TRUE);
        if (m_selStart == m_selEnd)
            m_selEnd = std::min(m_selStart + 1, length);
        else if (shift)
            Copy();
        DeleteSelection();
        UpdateDisplay();
        return 0;
    default:
        break;
    }
    // The clipboard chords go through the mask, never straight into the text.
    if (ctrl && (key == 'C' || key == 'X' || key == 'V')) {
        if (key == 'C')
            Copy();
        else if (key == 'X')
            Cut();
        else
            Paste();
        return 0;
    }
    return OnKeyDown(key);
}

void CDxMaskEdit::OnMaskSetFocus() {
    if (!IsMaskActive())
        return;
    int start = 0;
    int end = 0;
    GetSel(&start, &end);
    FindNextInput(&start, TRUE);
    // Any selection collapses to a caret at the first input position from its start on.
    m_selStart = m_selEnd = start;
    SendMessage(EM_SETSEL, static_cast<WPARAM>(start), start);
}

// ---- Date edit

CDxDateEdit::CDxDateEdit() {
    m_useMask = TRUE;
    m_mask = L"0000/00/00";
    m_literal = L"____/__/__";
    m_defaultText = L"0000/00/00";
    m_text = m_defaultText;
}

void CDxDateEdit::SetNowSource(NowSource source) {
    g_now = source;
}

// Read when an edit is created, so a source installed later does not change edits that already
// show a value.
COleDateTime CDxDateEdit::Now() {
    return g_now ? g_now() : COleDateTime::GetCurrentTime();
}

BOOL CDxDateEdit::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_CREATE) {
        BOOL handled = CDxMaskEdit::ProcessMessage(message, wParam, lParam, result);
        if (*result == 0)
            SetDate(Now());
        return handled;
    }
    return CDxMaskEdit::ProcessMessage(message, wParam, lParam, result);
}

BOOL CDxDateEdit::IsValidChar(WCHAR* ch, int position) {
    return MaskCharAt(position) == L'0' && IsDigit(*ch);
}

// A typed month tens digit is 0 or 1 and a day tens digit 0 to 3, so that every real date stays
// typeable; digits that insert mode moves along are not checked again.
BOOL CDxDateEdit::CheckChar(WCHAR* ch, int position) {
    if (!CDxMaskEdit::CheckChar(ch, position))
        return FALSE;
    // The positions below fit this one mask. The time edit inherits this method with "00:00" and
    // must pass by them, as must control characters, which the base accepts.
    if (m_mask != L"0000/00/00" || !IsDigit(*ch))
        return TRUE;
    if (position == 5)
        return *ch <= L'1';
    if (position == 8)
        return *ch <= L'3';
    return TRUE;
}

void CDxDateEdit::SetDateText(LPCWSTR text) {
    // The text also becomes the default, so Backspace in overwrite mode brings back the digits of
    // the date last set. A null gives an empty text, which the next Sync fills from the literal.
    m_defaultText = text ? text : L"";
    m_text = m_defaultText;
    SetWindowText(m_text.c_str());
}

void CDxDateEdit::SetDate(const COleDateTime& date) {
    SetDateText(FormatDate(date).GetString());
}

BOOL CDxDateEdit::GetDate(COleDateTime* out) {
    if (!out)
        return FALSE;
    // Reads the window rather than m_text, which may lag behind until the next Sync.
    return ParseDate(GetWindowText(), out);
}

BOOL CDxDateEdit::ParseDate(const CStringW& text, COleDateTime* out) {
    const wchar_t* s = text.GetString();
    bool shaped =
        text.GetLength() == 10 && s[4] == L'/' && s[7] == L'/' && std::all_of(s, s + 4, IsDigit);
    int month = shaped ? TwoDigits(s, 5) : -1;
    int day = shaped ? TwoDigits(s, 8) : -1;
    if (!shaped || month < 0 || day < 0) {
        out->m_dt = 0;
        out->SetStatus(COleDateTime::invalid);
        return FALSE;
    }
    int year = (s[0] - L'0') * 1000 + (s[1] - L'0') * 100 + (s[2] - L'0') * 10 + (s[3] - L'0');
    // Ranges are left to SetDate: "2024/02/30" has the right shape but is refused there.
    return out->SetDate(year, month, day) == 0;
}

CStringW CDxDateEdit::FormatDate(const COleDateTime& date) {
    return date.Format(L"%Y/%m/%d");
}

// ---- Time edit

CDxTimeEdit::CDxTimeEdit() {
    m_mask = L"00:00";
    m_literal = L"__:__";
    m_defaultText = L"00:00";
    m_text = m_defaultText;
}

BOOL CDxTimeEdit::IsValidChar(WCHAR* ch, int position) {
    if (MaskCharAt(position) != L'0' || !IsDigit(*ch))
        return FALSE;
    if (m_mask != L"00:00")
        return TRUE;
    switch (position) {
    case 0: // hour tens: the whole day, 00 to 23
        return *ch <= L'2';
    case 1:
        // The limit depends on the hour tens: "23" passes and "24" does not. While SetTextFrom
        // rebuilds from position 0, m_text[0] is already the new digit, because it appends from
        // left to right.
        return m_text.size() > 0 && m_text[0] == L'2' ? *ch <= L'3' : TRUE;
    case 3:
        return *ch <= L'5';
    default:
        return TRUE;
    }
}

BOOL CDxTimeEdit::ParseDate(const CStringW& text, COleDateTime* out) {
    const wchar_t* s = text.GetString();
    int hour = text.GetLength() == 5 && s[2] == L':' ? TwoDigits(s, 0) : -1;
    // Read only after the hour passed, which also proves the length of five.
    int minute = hour >= 0 ? TwoDigits(s, 3) : -1;
    if (hour < 0 || minute < 0) {
        out->m_dt = 0;
        out->SetStatus(COleDateTime::invalid);
        return FALSE;
    }
    // SetTime judges the range, so "12:75" is refused here and not by the shape test.
    return out->SetTime(hour, minute, 0) == 0;
}

CStringW CDxTimeEdit::FormatDate(const COleDateTime& date) {
    if (date.m_dt == 0 && date.GetStatus() == COleDateTime::valid)
        return CStringW(L"00:00");
    return date.Format(L"%H:%M");
}

void CDxTimeEdit::SetHour(int hour) {
    m_hour = std::clamp(hour, 0, 23);
    ShowTime();
}

void CDxTimeEdit::SetMinute(int minute) {
    m_minute = std::clamp(minute, 0, 59);
    ShowTime();
}

void CDxTimeEdit::SetTime(int hour, int minute) {
    // Values out of range are clamped, not wrapped: SetTime(24, 75) shows "23:59".
    m_hour = std::clamp(hour, 0, 23);
    m_minute = std::clamp(minute, 0, 59);
    ShowTime();
}

void CDxTimeEdit::ShowTime() {
    wchar_t text[8];
    // The clamped values need five characters and a terminator, so eight are enough.
    std::swprintf(text, 8, L"%02d:%02d", m_hour, m_minute);
    SetWindowText(text);
}

} // namespace ZeDiruvu
