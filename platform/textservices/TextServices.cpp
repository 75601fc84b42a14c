/*
 * Drives an edit control that has no window of its own: the host passes window messages to
 * TxSendMessage, and TxDraw paints on request. FindHandler picks the handler, which works on
 * shared state: buffer_ holds the text, layout_ its lines, undo_ the edit steps, and anchor_ and
 * active_ the selection. Handlers change the text mostly through ReplaceSelection and leave flags
 * such as textChanged_ and wantCaretVisible_. When the outermost message ends, Finish brings
 * layout, scroll position, scroll bars and caret up to date, in that order, and then notifies the
 * host. Input method calls follow a similar path but keep uncommitted text out of undo_.
 */
#include "TextServices.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <cwctype>

#include "platform/clipboard.h"

namespace plat::text {

namespace {

constexpr DWORD kDefaultLimit = 65536; // a limit of 0 asks for this
// The property bits that props_ stores. The TXTBIT_...CHANGE bits are left out on purpose: they
// tell the engine to fetch something again from the host and hold no state of their own.
constexpr DWORD kStateBits = TXTBIT_RICHTEXT | TXTBIT_MULTILINE | TXTBIT_READONLY |
                             TXTBIT_SHOWACCELERATOR | TXTBIT_USEPASSWORD | TXTBIT_HIDESELECTION |
                             TXTBIT_SAVESELECTION | TXTBIT_AUTOWORDSEL | TXTBIT_VERTICAL |
                             TXTBIT_WORDWRAP | TXTBIT_ALLOWBEEP | TXTBIT_DISABLEDRAG;
// Size of the leading part of the format records, up to the first field that the longer layout
// adds. Callers may hand in either this size or the full one, and the handlers tell them apart by
// cbSize.
constexpr UINT kCharFormatSize = offsetof(CHARFORMAT2W, wWeight);
constexpr UINT kParaFormatSize = offsetof(PARAFORMAT2, dySpaceBefore);

// Mouse coordinates are packed as signed 16-bit halves. While the mouse is captured it can be left
// of or above the client area, so the half must be sign-extended: 0xFFF6 has to give -10, not
// 65526.
int SignedLow(LPARAM value) {
    return static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(value)));
}
int SignedHigh(LPARAM value) {
    return static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(value)));
}

// Everything from 0x2E80 up counts as a word character whatever iswalnum says, so an unbroken run
// of such characters is stepped over and double-clicked as one word.
bool IsWordChar(wchar_t ch) {
    return std::iswalnum(static_cast<wint_t>(ch)) || ch == L'_' || ch >= 0x2E80;
}
bool IsBlank(wchar_t ch) {
    return ch == L' ' || ch == L'\t';
}
bool IsNumberChar(wchar_t ch) {
    return (ch >= L'0' && ch <= L'9') || ch == L',' || ch == L'-' || ch == L'.';
}

} // namespace

// Message -> handler.
TextServices::Handler TextServices::FindHandler(UINT msg) {
    // Pairs a message number with a member function. The handlers share one signature, so
    // TxSendMessage can call whichever one is found in the same way.
    struct MessageEntry {
        UINT msg;
        Handler handler;
    };
    static const std::array kMessages = {
        MessageEntry{WM_KEYDOWN, &TextServices::OnKeyDown},
        MessageEntry{WM_KEYUP, &TextServices::OnKeyUp},
        MessageEntry{WM_CHAR, &TextServices::OnChar},
        MessageEntry{WM_LBUTTONDOWN, &TextServices::OnButtonDown},
        MessageEntry{WM_MOUSEMOVE, &TextServices::OnMouseMove},
        MessageEntry{WM_LBUTTONUP, &TextServices::OnButtonUp},
        MessageEntry{WM_LBUTTONDBLCLK, &TextServices::OnDoubleClick},
        MessageEntry{WM_SETFOCUS, &TextServices::OnSetFocus},
        MessageEntry{WM_KILLFOCUS, &TextServices::OnKillFocus},
        MessageEntry{WM_TIMER, &TextServices::OnTimer},
        MessageEntry{WM_VSCROLL, &TextServices::OnVScroll},
        MessageEntry{WM_HSCROLL, &TextServices::OnHScroll},
        MessageEntry{WM_MOUSEWHEEL, &TextServices::OnMouseWheel},
        MessageEntry{WM_SETTEXT, &TextServices::OnSetText},
        MessageEntry{WM_GETTEXT, &TextServices::OnGetText},
        MessageEntry{WM_GETTEXTLENGTH, &TextServices::OnGetTextLength},
        MessageEntry{WM_CUT, &TextServices::OnCut},
        MessageEntry{WM_COPY, &TextServices::OnCopy},
        MessageEntry{WM_PASTE, &TextServices::OnPaste},
        MessageEntry{WM_CLEAR, &TextServices::OnClear},
        MessageEntry{WM_UNDO, &TextServices::OnUndo},
        MessageEntry{EM_UNDO, &TextServices::OnUndo},
        MessageEntry{EM_REDO, &TextServices::OnRedo},
        MessageEntry{EM_CANUNDO, &TextServices::OnCanUndo},
        MessageEntry{EM_CANREDO, &TextServices::OnCanRedo},
        MessageEntry{EM_EMPTYUNDOBUFFER, &TextServices::OnEmptyUndo},
        MessageEntry{EM_GETSEL, &TextServices::OnGetSel},
        MessageEntry{EM_SETSEL, &TextServices::OnSetSel},
        MessageEntry{EM_EXGETSEL, &TextServices::OnExGetSel},
        MessageEntry{EM_EXSETSEL, &TextServices::OnExSetSel},
        MessageEntry{EM_REPLACESEL, &TextServices::OnReplaceSel},
        MessageEntry{EM_LIMITTEXT, &TextServices::OnLimitText},
        MessageEntry{EM_EXLIMITTEXT, &TextServices::OnExLimitText},
        MessageEntry{EM_GETLIMITTEXT, &TextServices::OnGetLimitText},
        MessageEntry{EM_SETREADONLY, &TextServices::OnSetReadOnly},
        MessageEntry{EM_SETPASSWORDCHAR, &TextServices::OnSetPasswordChar},
        MessageEntry{EM_GETPASSWORDCHAR, &TextServices::OnGetPasswordChar},
        MessageEntry{EM_SETEVENTMASK, &TextServices::OnSetEventMask},
        MessageEntry{EM_GETEVENTMASK, &TextServices::OnGetEventMask},
        MessageEntry{EM_GETLINECOUNT, &TextServices::OnGetLineCount},
        MessageEntry{EM_LINEINDEX, &TextServices::OnLineIndex},
        MessageEntry{EM_LINELENGTH, &TextServices::OnLineLength},
        MessageEntry{EM_LINEFROMCHAR, &TextServices::OnLineFromChar},
        MessageEntry{EM_EXLINEFROMCHAR, &TextServices::OnExLineFromChar},
        MessageEntry{EM_GETFIRSTVISIBLELINE, &TextServices::OnFirstVisibleLine},
        MessageEntry{EM_SCROLLCARET, &TextServices::OnScrollCaret},
        MessageEntry{EM_SETCHARFORMAT, &TextServices::OnSetCharFormat},
        MessageEntry{EM_GETCHARFORMAT, &TextServices::OnGetCharFormat},
        MessageEntry{EM_SETPARAFORMAT, &TextServices::OnSetParaFormat},
        MessageEntry{EM_GETPARAFORMAT, &TextServices::OnGetParaFormat},
        MessageEntry{EM_SETLANGOPTIONS, &TextServices::OnSetLangOptions},
        MessageEntry{EM_GETLANGOPTIONS, &TextServices::OnGetLangOptions},
        MessageEntry{EM_CANPASTE, &TextServices::OnCanPaste},
    };
    // A linear search in which the first match wins, so a second entry for the same message would
    // never be reached. Several messages may share a handler, as WM_UNDO and EM_UNDO do.
    for (const MessageEntry& entry : kMessages) {
        if (entry.msg == msg) {
            return entry.handler;
        }
    }
    // Null is the answer for a message that is not in the table; TxSendMessage turns it into
    // S_FALSE with a result of 0.
    return nullptr;
}

// The defaults go in first because the loading steps overwrite them only where the host answers
// with S_OK and a large enough record. Relayout comes last, since it needs the properties for
// wrapping and the font for measuring. The host is called from in here, so it must be ready to
// answer before the engine is created.
TextServices::TextServices(ITextHost* host) : host_(host) {
    charFormat_.cbSize = sizeof(CHARFORMAT2W);
    charFormat_.dwEffects = CFE_AUTOCOLOR;
    charFormat_.yHeight = 180;
    std::wcscpy(charFormat_.szFaceName, L"Tahoma");
    paraFormat_.cbSize = sizeof(PARAFORMAT2);
    paraFormat_.wAlignment = PFA_LEFT;
    LoadProperties(0xFFFFFFFFu);
    LoadCharFormat();
    const PARAFORMAT2* para = nullptr;
    if (host_->TxGetParaFormat(&para) == S_OK && para != nullptr &&
        para->cbSize >= kParaFormatSize) {
        // Copies no more than the host's record holds and no more than ours can take. A shorter
        // record leaves the remaining fields at their earlier values, and cbSize is then restored
        // because the copy has overwritten it.
        std::memcpy(&paraFormat_, para, std::min<size_t>(para->cbSize, sizeof(PARAFORMAT2)));
        paraFormat_.cbSize = sizeof(PARAFORMAT2);
    }
    Relayout();
}

TextServices::~TextServices() = default;

HRESULT TextServices::QueryInterface(TextInterface id, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    // The object has several interface bases, so each id needs its own static_cast: the pointers
    // for two bases can differ in value, and a caller must get the one that matches the id it
    // asked for.
    switch (id) {
    case TextInterface::Unknown:
    case TextInterface::TextServices:
        *object = static_cast<ITextServices*>(this);
        break;
    case TextInterface::TextInputMethod:
        *object = static_cast<ITextInputMethod*>(this);
        break;
    default:
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The reference is counted on success only; the E_NOINTERFACE path returns a null pointer that
    // the caller has nothing to release for.
    AddRef();
    return S_OK;
}

ULONG TextServices::AddRef() {
    return ++refs_;
}

ULONG TextServices::Release() {
    // The count is held in a local because refs_ no longer exists once the object has deleted
    // itself.
    const ULONG left = --refs_;
    if (left == 0) {
        delete this;
    }
    return left;
}

// ---- Host state ----

void TextServices::LoadProperties(DWORD mask) {
    DWORD bits = 0;
    if (host_->TxGetPropertyBits(kStateBits, &bits) == S_OK) {
        // Takes over just the bits named in mask and leaves the others as they are. With props_
        // 0b1100, mask 0b0110 and host bits 0b0010, the result is 0b1010.
        props_ = (props_ & ~(mask & kStateBits)) | (bits & mask & kStateBits);
    }
    if ((mask & (TXTBIT_USEPASSWORD)) != 0) {
        WCHAR ch = 0;
        // A character of 0 means no masking. It is also what remains when the property is off or
        // the host gives no character, so layout_ is always told the current state, not just when
        // masking starts.
        passwordChar_ =
            ((props_ & TXTBIT_USEPASSWORD) != 0 && host_->TxGetPasswordChar(&ch) == S_OK) ? ch : 0;
        layout_.SetPasswordChar(passwordChar_);
    }
    if ((mask & TXTBIT_MAXLENGTHCHANGE) != 0) {
        DWORD length = 0;
        if (host_->TxGetMaxLength(&length) == S_OK) {
            // maxLength_ never stores the host's 0; it becomes the default here, so the room
            // calculation in ReplaceSelection needs no special case.
            maxLength_ = length == 0 ? kDefaultLimit : length;
        }
    }
    if ((mask & TXTBIT_SCROLLBARCHANGE) != 0) {
        DWORD bars = 0;
        if (host_->TxGetScrollBars(&bars) == S_OK) {
            scrollBars_ = bars;
        }
    }
}

// Also called when the host reports a format change. ApplyFont runs even if the host gives no
// usable record, because layout_ still has to receive a font built from the values already in
// charFormat_.
void TextServices::LoadCharFormat() {
    const CHARFORMAT2W* format = nullptr;
    if (host_->TxGetCharFormat(&format) == S_OK && format != nullptr &&
        format->cbSize >= kCharFormatSize) {
        std::memcpy(&charFormat_, format, std::min<size_t>(format->cbSize, sizeof(CHARFORMAT2W)));
        charFormat_.cbSize = sizeof(CHARFORMAT2W);
    }
    ApplyFont();
}

void TextServices::ApplyFont() {
    LOGFONTW font{};
    // Converts twips, 1440 to the inch, to pixels at 96 to the inch. The default yHeight of 180
    // gives 180 * 96 / 1440 = 12, passed as -12 because a negative lfHeight asks for character
    // height, not cell height.
    font.lfHeight = -MulDiv(charFormat_.yHeight, 96, 1440);
    font.lfWeight = (charFormat_.dwEffects & CFE_BOLD) != 0 ? 700 : 400;
    // An explicit weight overrides the plain bold or normal choice, but just when the mask says
    // the field was given; otherwise wWeight may hold nothing meaningful.
    if ((charFormat_.dwMask & CFM_WEIGHT) != 0 && charFormat_.wWeight != 0) {
        font.lfWeight = charFormat_.wWeight;
    }
    font.lfItalic = (charFormat_.dwEffects & CFE_ITALIC) != 0 ? 1 : 0;
    font.lfUnderline = (charFormat_.dwEffects & CFE_UNDERLINE) != 0 ? 1 : 0;
    font.lfStrikeOut = (charFormat_.dwEffects & CFE_STRIKEOUT) != 0 ? 1 : 0;
    font.lfCharSet = charFormat_.bCharSet;
    std::wmemcpy(font.lfFaceName, charFormat_.szFaceName, LF_FACESIZE);
    // The whole array is copied whatever it contains, so the last element is forced to zero to
    // keep the name terminated.
    font.lfFaceName[LF_FACESIZE - 1] = 0;
    layout_.SetFont(font);
}

// The area the text is laid out in, in client pixels. The host's inset is in hundredths of a
// millimetre, 2540 to the inch, so an inset of 254 becomes 9.6, which MulDiv rounds to 10 pixels.
RECT TextServices::ViewRect() const {
    RECT client{};
    host_->TxGetClientRect(&client);
    RECT inset{};
    host_->TxGetViewInset(&inset);
    client.left += MulDiv(inset.left, 96, 2540);
    client.top += MulDiv(inset.top, 96, 2540);
    client.right -= MulDiv(inset.right, 96, 2540);
    client.bottom -= MulDiv(inset.bottom, 96, 2540);
    // Insets larger than the client area would turn the rectangle inside out; it collapses to zero
    // size instead, so widths and heights taken from it are never negative.
    client.right = std::max(client.right, client.left);
    client.bottom = std::max(client.bottom, client.top);
    return client;
}

void TextServices::Relayout() {
    const RECT view = ViewRect();
    const bool wrap = Multiline() && (props_ & TXTBIT_WORDWRAP) != 0;
    // A wrap width of 0 stands for no wrapping. A wrapped text in a view of no width therefore
    // asks for 1 pixel, as passing 0 would switch wrapping off.
    layout_.SetWrapWidth(wrap ? std::max<int>(1, view.right - view.left) : 0);
    layout_.Update(buffer_);
}

// ---- Messages ----

HRESULT TextServices::TxSendMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    const Handler handler = FindHandler(msg);
    if (handler == nullptr) {
        if (result != nullptr) {
            *result = 0;
        }
        return S_FALSE;
    }
    // Keep ourselves alive if a notification makes the host release us.
    AddRef();
    // The bracket counts nesting, because a host call made by a handler can send another message.
    // Only the outermost one resets the flags and records the selection to compare with; a nested
    // one adds its changes to the same batch, which is then reported once.
    if (depth_++ == 0) {
        textChanged_ = false;
        wantCaretVisible_ = false;
        notifiedAnchor_ = anchor_;
        notifiedActive_ = active_;
    }
    const LRESULT value = (this->*handler)(wparam, lparam);
    // The depth is already 0 while Finish runs, so a message the host sends from inside EN_CHANGE
    // gets its own bracket and its own Finish.
    if (--depth_ == 0) {
        Finish();
    }
    if (result != nullptr) {
        *result = value;
    }
    // This may delete the object. Nothing after it may touch a member, which is why the handler's
    // value was kept in a local and stored before this point.
    Release();
    return S_OK;
}

// Does no filtering. Callers test eventMask_ where a notification is optional; EN_MAXTEXT is sent
// without such a test.
void TextServices::Notify(DWORD code, void* data) {
    host_->TxNotify(code, data);
}

// The order matters: scrolling to the caret needs the new lines, and the bars and the caret
// position are computed from the scroll offsets that ScrollToCaret may just have changed.
// Notifications come after that, so a host that queries the engine from EN_CHANGE finds it up to
// date.
void TextServices::Finish() {
    Relayout();
    if (wantCaretVisible_) {
        ScrollToCaret();
    }
    SyncScrollBars();
    SyncCaret();
    if (textChanged_) {
        host_->TxInvalidateRect(nullptr, FALSE);
        host_->TxViewChange(TRUE);
        if ((eventMask_ & ENM_CHANGE) != 0) {
            Notify(EN_CHANGE, nullptr);
        }
    }
    // Compares with the selection recorded at the start of the bracket, so a selection that moves
    // and returns within one message is not reported. Anchor and active end are compared
    // separately, so swapping them counts as a change.
    if (anchor_ != notifiedAnchor_ || active_ != notifiedActive_) {
        if (!textChanged_) {
            host_->TxInvalidateRect(nullptr, FALSE);
        }
        if ((eventMask_ & ENM_SELCHANGE) != 0) {
            SELCHANGE change{};
            change.nmhdr.code = EN_SELCHANGE;
            change.chrg = {SelMin(), SelMax()};
            const int length = SelMax() - SelMin();
            // An empty selection gives SEL_EMPTY, a single character SEL_TEXT, and two or more add
            // SEL_MULTICHAR.
            change.seltyp = length == 0
                                ? SEL_EMPTY
                                : static_cast<WORD>(SEL_TEXT | (length > 1 ? SEL_MULTICHAR : 0));
            Notify(EN_SELCHANGE, &change);
        }
    }
    // Leaves the state as if nothing were pending. After a nested Finish, the recorded selection
    // already equals the current one, so the outer call does not report the same move again.
    textChanged_ = false;
    wantCaretVisible_ = false;
    notifiedAnchor_ = anchor_;
    notifiedActive_ = active_;
}

// The anchor stays put while the active end, where the caret is, moves. The active end may lie
// before the anchor, so code that needs an ordered range uses SelMin and SelMax. Both positions go
// through buffer_.Snap before they are stored.
void TextServices::SetSelection(int anchor, int active) {
    anchor_ = buffer_.Snap(anchor);
    active_ = buffer_.Snap(active);
}

// Changes the text and passes the resulting paragraph change on to layout_; the two must stay in
// step, so neither may be edited alone. It records no undo step and does not move the selection.
// Both are left to the caller, whose old positions may no longer fit the text.
void TextServices::ReplaceRaw(int pos, int count, std::wstring_view text) {
    const ParagraphChange change = buffer_.Replace(pos, count, text);
    layout_.Apply(change);
    textChanged_ = true;
}

// The common path for typing, deleting, pasting and committed input. Returns false when nothing
// was changed. The typing flag goes into the undo step; the callers that pass it as false call
// undo_.Seal() beforehand.
bool TextServices::ReplaceSelection(std::wstring_view raw, bool typing, bool undoable,
                                    bool checkLimit) {
    // Must come before the selection is read: discarding a composition puts the covered text back
    // and selects it, which moves SelMin and SelMax.
    DiscardComposition();
    std::wstring text = TextBuffer::Normalize(raw, Multiline());
    const int start = SelMin();
    const int end = SelMax();
    if (checkLimit) {
        // The selected text is about to go, so its length counts as free. With a limit of 10, a
        // length of 8 and 3 characters selected, the room is 10 - (8 - 3) = 5, and a text of 7 is
        // cut to 5. The room is negative when the text is already over the limit, hence the signed
        // 64-bit type.
        const long long room =
            static_cast<long long>(maxLength_) - (buffer_.Length() - (end - start));
        if (static_cast<long long>(text.size()) > room) {
            size_t keep = room > 0 ? static_cast<size_t>(room) : 0;
            if (keep > 0 && text[keep - 1] == L'\r') {
                --keep; // never keep half a line break
            }
            text.resize(keep);
            Notify(EN_MAXTEXT, nullptr);
            // Even when nothing fits, a selection that is not empty goes on and is deleted; with
            // no selection there is nothing left to do.
            if (text.empty() && start == end) {
                return false;
            }
        }
    }
    if (text.empty() && start == end) {
        return false;
    }
    // The step has to be filled in before ReplaceRaw runs, because it needs the removed text and
    // the selection as they were before the edit.
    EditStep step;
    step.pos = start;
    step.removed =
        buffer_.Text().substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
    step.inserted = text;
    step.selBeforeAnchor = anchor_;
    step.selBeforeActive = active_;
    step.typing = typing;
    ReplaceRaw(start, end - start, text);
    if (undoable) {
        undo_.Record(std::move(step));
    } else {
        // Recorded steps hold absolute positions. An edit that is not recorded would shift the
        // text beneath them, so the history is dropped as a whole.
        undo_.Clear();
    }
    const int caret = start + static_cast<int>(text.size());
    SetSelection(caret, caret);
    // -1 means that no column is remembered. After an edit the next vertical move must start from
    // the caret's new place.
    targetX_ = -1;
    wantCaretVisible_ = true;
    return true;
}

// Replaces the whole text, with null taken as empty. In contrast to ReplaceSelection it does not
// cut a long text or send EN_MAXTEXT. The history is cleared because its positions refer to the
// old text, and selection and scroll offsets return to the start.
void TextServices::SetAllText(LPCWSTR text) {
    DiscardComposition();
    const std::wstring normalised = TextBuffer::Normalize(
        text == nullptr ? std::wstring_view() : std::wstring_view(text), Multiline());
    buffer_ = TextBuffer();
    // The buffer was swapped for a new one, so there is no single change to hand to layout_; what
    // it knows about the old lines has to be thrown away.
    layout_.Invalidate();
    buffer_.Replace(0, 0, normalised);
    textChanged_ = true;
    undo_.Clear();
    // Setting a longer text raises the limit.
    if (normalised.size() > maxLength_) {
        maxLength_ = static_cast<DWORD>(normalised.size());
    }
    SetSelection(0, 0);
    targetX_ = -1;
    xScroll_ = 0;
    yScroll_ = 0;
}

// Undo and redo are the same replacement with the roles exchanged. For a step at position 3 that
// replaced "ab" with "xyz", undo replaces 3 characters at 3 with "ab", and redo replaces 2
// characters there with "xyz". It goes through ReplaceRaw, so the replay is not recorded as a new
// step.
void TextServices::ApplyStep(const EditStep& step, bool undo) {
    const std::wstring& remove = undo ? step.inserted : step.removed;
    const std::wstring& insert = undo ? step.removed : step.inserted;
    ReplaceRaw(step.pos, static_cast<int>(remove.size()), insert);
    if (undo) {
        // Undo brings back the selection from before the edit, while redo leaves the caret behind
        // the inserted text, as the edit itself did.
        SetSelection(step.selBeforeAnchor, step.selBeforeActive);
    } else {
        const int caret = step.pos + static_cast<int>(insert.size());
        SetSelection(caret, caret);
    }
    targetX_ = -1;
    wantCaretVisible_ = true;
}

// Read-only and numbers-only are checked before the edit, so a refused character leaves an
// existing selection in place.
void TextServices::Type(wchar_t ch) {
    if (ReadOnly()) {
        return;
    }
    if (numbersOnly_ && !IsNumberChar(ch)) {
        return;
    }
    const wchar_t text[2] = {ch, 0};
    ReplaceSelection(std::wstring_view(text, 1), true, true, true);
}

// With no selection, it first selects the stretch to delete and then removes it like any other
// selection. The undo step thereby remembers that stretch, so undoing the deletion brings the text
// back selected.
void TextServices::DeleteBackward(bool word) {
    if (ReadOnly()) {
        return;
    }
    if (anchor_ == active_) {
        const int from = word ? WordStart(active_) : buffer_.Previous(active_);
        // The caret is at the start of the text: returning here avoids sealing the undo history
        // for an edit that does not happen.
        if (from == active_) {
            return;
        }
        SetSelection(active_, from);
    }
    undo_.Seal();
    ReplaceSelection(std::wstring_view(), false, true, false);
}

void TextServices::DeleteForward(bool word) {
    if (ReadOnly()) {
        return;
    }
    // An existing selection is deleted as it is, and word has no effect on it.
    if (anchor_ == active_) {
        const int to = word ? WordEnd(active_) : buffer_.Next(active_);
        if (to == active_) {
            return;
        }
        SetSelection(active_, to);
    }
    undo_.Seal();
    ReplaceSelection(std::wstring_view(), false, true, false);
}

// Skips blanks to the left first and then the word before them: in "foo bar  " position 9 goes to
// 7 over the blanks and on to 4, the start of "bar". A run of punctuation is crossed one character
// at a time.
int TextServices::WordStart(int pos) const {
    const std::wstring& text = buffer_.Text();
    while (pos > 0 && IsBlank(text[pos - 1])) {
        --pos;
    }
    // A line break ends the search, so one step to the left crosses just the break and not the
    // last word of the line above.
    if (pos > 0 && (text[pos - 1] == L'\n')) {
        return buffer_.Previous(pos);
    }
    if (pos > 0 && IsWordChar(text[pos - 1])) {
        while (pos > 0 && IsWordChar(text[pos - 1])) {
            --pos;
        }
    } else if (pos > 0) {
        --pos;
    }
    return pos;
}

// Passes the word and then the blanks behind it, so the caret lands where the next word starts: in
// "foo  bar" position 0 goes to 3 and then to 5. Starting on a line break, it moves past that
// break and no further.
int TextServices::WordEnd(int pos) const {
    const std::wstring& text = buffer_.Text();
    const int length = buffer_.Length();
    if (pos < length && text[pos] == L'\r') {
        return buffer_.Next(pos);
    }
    if (pos < length && IsWordChar(text[pos])) {
        while (pos < length && IsWordChar(text[pos])) {
            ++pos;
        }
    } else if (pos < length && !IsBlank(text[pos])) {
        ++pos;
    }
    while (pos < length && IsBlank(text[pos])) {
        ++pos;
    }
    return pos;
}

int TextServices::Move(KeyCommand command, int pos) {
    const RECT view = ViewRect();
    // Whole lines that fit the view, but at least one, so that the page keys still move in a view
    // lower than a line.
    const int pageLines =
        std::max(1, static_cast<int>(view.bottom - view.top) / layout_.LineHeight());
    // Moves by lines while keeping the column. targetX_ is set on the first vertical move and
    // reused by the following ones, so passing through a short line does not pull the caret to the
    // left for good. It includes the alignment offset of the line, which is why LineX of the
    // target line is subtracted again before looking up the position.
    auto vertical = [&](int lines) {
        const int line = layout_.LineOf(buffer_, pos);
        const LineRef current = layout_.Line(buffer_, line);
        if (targetX_ < 0) {
            targetX_ = layout_.XOf(buffer_, current, pos) + LineX(current);
        }
        const int to = std::clamp(line + lines, 0, layout_.LineCount() - 1);
        // On the first or last line the position is returned unchanged; the caret does not jump to
        // the line's start or end.
        if (to == line) {
            return pos;
        }
        const LineRef next = layout_.Line(buffer_, to);
        return layout_.PosAtX(buffer_, next, targetX_ - LineX(next));
    };
    switch (command) {
    case KeyCommand::Left:
        return buffer_.Previous(pos);
    case KeyCommand::Right:
        return buffer_.Next(pos);
    case KeyCommand::WordLeft:
        return WordStart(pos);
    case KeyCommand::WordRight:
        return WordEnd(pos);
    case KeyCommand::Up:
        return vertical(-1);
    case KeyCommand::Down:
        return vertical(1);
    case KeyCommand::PageUp:
        return vertical(-pageLines);
    case KeyCommand::PageDown:
        return vertical(pageLines);
    case KeyCommand::LineHome:
        return layout_.Line(buffer_, layout_.LineOf(buffer_, pos)).start;
    case KeyCommand::LineEnd: {
        const LineRef line = layout_.Line(buffer_, layout_.LineOf(buffer_, pos));
        return line.start + line.length;
    }
    case KeyCommand::TextHome:
        return 0;
    case KeyCommand::TextEnd:
        return buffer_.Length();
    default:
        return pos;
    }
}

void TextServices::RunCommand(KeyCommand command, bool shift) {
    if (IsMovement(command)) {
        const bool vertical = command == KeyCommand::Up || command == KeyCommand::Down ||
                              command == KeyCommand::PageUp || command == KeyCommand::PageDown;
        // A horizontal move or a jump gives up the remembered column; the next Up or Down will
        // take a new one from where the caret then is.
        if (!vertical) {
            targetX_ = -1;
        }
        int from = active_;
        if (!shift && anchor_ != active_ &&
            (command == KeyCommand::Left || command == KeyCommand::Right)) {
            // An arrow collapses a selection to its side.
            const int to = command == KeyCommand::Left ? SelMin() : SelMax();
            SetSelection(to, to);
            wantCaretVisible_ = true;
            return;
        }
        const int to = buffer_.Snap(Move(command, from));
        // With shift held, the anchor stays and the selection grows or shrinks; without it, both
        // ends go to the new position.
        SetSelection(shift ? anchor_ : to, to);
        // Moving the caret seals the undo history, so typing before and after the move is kept
        // apart.
        undo_.Seal();
        wantCaretVisible_ = true;
        return;
    }
    // These commands call the message handlers directly. This already runs inside the bracket of
    // the key message, so going through TxSendMessage again is not needed for Finish to run.
    switch (command) {
    case KeyCommand::Delete:
        DeleteForward(false);
        break;
    case KeyCommand::DeleteWordRight:
        DeleteForward(true);
        break;
    case KeyCommand::Cut:
        OnCut(0, 0);
        break;
    case KeyCommand::Copy:
        OnCopy(0, 0);
        break;
    case KeyCommand::Paste:
        OnPaste(0, 0);
        break;
    case KeyCommand::Undo:
        OnUndo(0, 0);
        break;
    case KeyCommand::Redo:
        OnRedo(0, 0);
        break;
    case KeyCommand::SelectAll:
        SetSelection(0, buffer_.Length());
        break;
    default:
        break;
    }
}

// The engine tracks Shift and Control from the key messages it receives instead of asking the
// system. OnKillFocus clears both, because a key released after the focus has gone sends no
// WM_KEYUP here. A return value of 1 tells the caller that the key has no command.
LRESULT TextServices::OnKeyDown(WPARAM key, LPARAM) {
    if (key == VK_SHIFT) {
        shift_ = true;
        return 0;
    }
    if (key == VK_CONTROL) {
        ctrl_ = true;
        return 0;
    }
    const KeyCommand command = CommandForKey(static_cast<UINT>(key), ctrl_, shift_);
    if (command == KeyCommand::None) {
        return 1;
    }
    RunCommand(command, shift_);
    return 0;
}

LRESULT TextServices::OnKeyUp(WPARAM key, LPARAM) {
    if (key == VK_SHIFT) {
        shift_ = false;
    } else if (key == VK_CONTROL) {
        ctrl_ = false;
    }
    return 0;
}

// Receives translated characters: 0x08 is what Backspace produces and 0x7F is Control with
// Backspace, which deletes a word. Remaining control characters are dropped further down.
LRESULT TextServices::OnChar(WPARAM wparam, LPARAM) {
    const auto ch = static_cast<wchar_t>(wparam);
    switch (ch) {
    case 0x08:
        DeleteBackward(false);
        return 0;
    case 0x7F:
        DeleteBackward(true);
        return 0;
    case L'\r':
    case L'\n':
        // The break is inserted as a pair, with the history sealed first so that it forms an undo
        // step of its own. A single-line text ignores the key.
        if (Multiline() && !ReadOnly()) {
            undo_.Seal();
            ReplaceSelection(L"\r\n", false, true, true);
        }
        return 0;
    case L'\t':
        if (Multiline()) {
            Type(ch);
        }
        return 0;
    default:
        break;
    }
    if (ch < 0x20 || (static_cast<uint32_t>(ch) >= 0xD800 && static_cast<uint32_t>(ch) <= 0xDFFF) ||
        static_cast<uint32_t>(ch) > 0x10FFFF) {
        return 0;
    }
    Type(ch);
    return 0;
}

// Horizontal offset of a line from its alignment. In a view 200 wide, a line of 150 leaves 50
// free: right alignment returns 50, centring 25. A line that fills or exceeds the view starts at
// 0, as do alignments other than right and centre.
int TextServices::LineX(const LineRef& line) const {
    const int align = paraFormat_.wAlignment;
    if (align != PFA_RIGHT && align != PFA_CENTER) {
        return 0;
    }
    const RECT view = ViewRect();
    const int free =
        (view.right - view.left) - layout_.XOf(buffer_, line, line.start + line.length);
    if (free <= 0) {
        return 0;
    }
    return align == PFA_RIGHT ? free : free / 2;
}

// Turns client coordinates into a text position, undoing what CaretPoint adds: view origin, scroll
// offset and line alignment. Points above the first line or below the last are clamped to those
// lines, so a drag outside the view still gives a usable position.
int TextServices::HitTest(int x, int y) {
    Relayout();
    const RECT view = ViewRect();
    const int lineHeight = layout_.LineHeight();
    const int offset = y - view.top + yScroll_;
    const int line = std::clamp(offset < 0 ? -1 : offset / lineHeight, 0, layout_.LineCount() - 1);
    const LineRef ref = layout_.Line(buffer_, line);
    return layout_.PosAtX(buffer_, ref, x - view.left + xScroll_ - LineX(ref));
}

LRESULT TextServices::OnButtonDown(WPARAM keys, LPARAM lparam) {
    // Focus is requested before the hit test. If the host answers at once with WM_SETFOCUS, that
    // message runs nested and the outer one still does the finishing work.
    if (!focused_) {
        host_->TxSetFocus();
    }
    const int pos = HitTest(SignedLow(lparam), SignedHigh(lparam));
    const bool shift = (keys & MK_SHIFT) != 0;
    SetSelection(shift ? anchor_ : pos, pos);
    targetX_ = -1;
    undo_.Seal();
    // From here until the button goes up, OnMouseMove moves the active end while the anchor stays
    // where the press put it. Asking the host for capture keeps the moves coming when the pointer
    // leaves the view.
    captured_ = true;
    host_->TxSetCapture(TRUE);
    wantCaretVisible_ = true;
    return 0;
}

LRESULT TextServices::OnMouseMove(WPARAM, LPARAM lparam) {
    if (!captured_) {
        return 0;
    }
    const int pos = HitTest(SignedLow(lparam), SignedHigh(lparam));
    SetSelection(anchor_, pos);
    wantCaretVisible_ = true;
    return 0;
}

LRESULT TextServices::OnButtonUp(WPARAM, LPARAM) {
    if (captured_) {
        // The flag is cleared before the host is called, so anything it sends back already sees
        // the drag as over.
        captured_ = false;
        host_->TxSetCapture(FALSE);
    }
    return 0;
}

LRESULT TextServices::OnDoubleClick(WPARAM, LPARAM lparam) {
    const int pos = HitTest(SignedLow(lparam), SignedHigh(lparam));
    const std::wstring& text = buffer_.Text();
    const int length = buffer_.Length();
    int start = pos;
    int end = pos;
    // Two characters belong together if both are word characters or both are blanks. Punctuation
    // matches neither, so double-clicking it selects that one character.
    auto same = [&](wchar_t a, wchar_t b) {
        return (IsWordChar(a) && IsWordChar(b)) || (IsBlank(a) && IsBlank(b));
    };
    // Grows the range both ways from the clicked character. In "foo bar" a click on the first "o"
    // at 1 gives end 3 and start 0, and the trailing blank moves end to 4. A click on a line break
    // is left to the branch below.
    if (pos < length && text[pos] != L'\r') {
        const wchar_t kind = text[pos];
        end = pos + 1;
        while (end < length && same(kind, text[end])) {
            ++end;
        }
        while (start > 0 && same(kind, text[start - 1])) {
            --start;
        }
        if (IsWordChar(kind)) {
            while (end < length && IsBlank(text[end])) {
                ++end; // a word takes its trailing blanks, as in the edit controls
            }
        }
    } else if (pos > 0 && IsWordChar(text[pos - 1])) {
        // The click was past the end of a line or of the text, directly behind a word: take that
        // word, so that clicking just right of it still selects it.
        while (start > 0 && IsWordChar(text[start - 1])) {
            --start;
        }
    }
    SetSelection(start, end);
    targetX_ = -1;
    // The button is still down after the second click, so a drag that follows extends the
    // selection from start, as after a single press.
    captured_ = true;
    host_->TxSetCapture(TRUE);
    wantCaretVisible_ = true;
    return 0;
}

LRESULT TextServices::OnSetFocus(WPARAM, LPARAM) {
    focused_ = true;
    host_->TxCreateCaret(nullptr, 1, layout_.LineHeight());
    // A position that no real caret has. It makes SyncCaret see a difference and send the position
    // to the newly created caret, even if that is the same place as before.
    sentCaret_ = {-100000, -100000};
    caretShown_ = false;
    if ((props_ & TXTBIT_HIDESELECTION) != 0) {
        host_->TxInvalidateRect(nullptr, FALSE);
    }
    return 0;
}

LRESULT TextServices::OnKillFocus(WPARAM, LPARAM) {
    // Cleared before the composition is cancelled: CancelComposition calls SyncCaret, which then
    // returns without moving or showing a caret.
    focused_ = false;
    shift_ = false;
    ctrl_ = false;
    if (composing_) {
        CancelComposition();
    }
    if (caretShown_) {
        host_->TxShowCaret(FALSE);
        caretShown_ = false;
    }
    if (captured_) {
        captured_ = false;
        host_->TxSetCapture(FALSE);
    }
    // The selection is drawn differently with and without focus when this bit is set, so the view
    // has to be painted again.
    if ((props_ & TXTBIT_HIDESELECTION) != 0) {
        host_->TxInvalidateRect(nullptr, FALSE);
    }
    return 0;
}

LRESULT TextServices::OnTimer(WPARAM, LPARAM) {
    return 0;
}

LRESULT TextServices::OnVScroll(WPARAM wparam, LPARAM) {
    const RECT view = ViewRect();
    // At least 1, so that a page command still changes the offset in a view of no height.
    const int page = std::max<int>(1, view.bottom - view.top);
    const int line = layout_.LineHeight();
    int y = yScroll_;
    switch (LOWORD(wparam)) {
    case SB_LINEUP:
        y -= line;
        break;
    case SB_LINEDOWN:
        y += line;
        break;
    case SB_PAGEUP:
        y -= page;
        break;
    case SB_PAGEDOWN:
        y += page;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        y = HIWORD(wparam);
        break;
    case SB_TOP:
        y = 0;
        break;
    case SB_BOTTOM:
        // Deliberately beyond the last valid offset; ScrollTo clamps it, as it does for the other
        // commands.
        y = layout_.LineCount() * line;
        break;
    default:
        return 0;
    }
    ScrollTo(xScroll_, y);
    return 0;
}

// Horizontal codes share their values with the vertical ones, so SB_LINEUP here is a step to the
// left and SB_BOTTOM the far right end.
LRESULT TextServices::OnHScroll(WPARAM wparam, LPARAM) {
    const RECT view = ViewRect();
    const int page = std::max<int>(1, view.right - view.left);
    const int step = layout_.AverageCharWidth();
    int x = xScroll_;
    switch (LOWORD(wparam)) {
    case SB_LINEUP:
        x -= step;
        break;
    case SB_LINEDOWN:
        x += step;
        break;
    case SB_PAGEUP:
        x -= page;
        break;
    case SB_PAGEDOWN:
        x += page;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        x = HIWORD(wparam);
        break;
    case SB_TOP:
        x = 0;
        break;
    case SB_BOTTOM:
        x = layout_.WidestLine();
        break;
    default:
        return 0;
    }
    ScrollTo(x, yScroll_);
    return 0;
}

LRESULT TextServices::OnMouseWheel(WPARAM wparam, LPARAM) {
    const int delta = static_cast<SHORT>(HIWORD(wparam));
    // One wheel notch is 120 and scrolls three lines, with a positive delta going up. Multiplying
    // before dividing keeps part notches: a delta of 40 with lines of 16 pixels gives 40 * 3 * 16
    // / 120 = 16 pixels.
    ScrollTo(xScroll_, yScroll_ - delta * 3 * layout_.LineHeight() / 120);
    return 0;
}

LRESULT TextServices::OnSetText(WPARAM, LPARAM lparam) {
    SetAllText(reinterpret_cast<LPCWSTR>(lparam));
    return TRUE;
}

// The size counts the terminator. For a text of 7 characters and a size of 5, 4 are copied, a zero
// follows, and 4 is returned.
LRESULT TextServices::OnGetText(WPARAM size, LPARAM lparam) {
    auto* out = reinterpret_cast<wchar_t*>(lparam);
    if (out == nullptr || size == 0) {
        return 0;
    }
    const size_t count = std::min<size_t>(static_cast<size_t>(size) - 1, buffer_.Text().size());
    std::wmemcpy(out, buffer_.Text().data(), count);
    out[count] = 0;
    return static_cast<LRESULT>(count);
}

LRESULT TextServices::OnGetTextLength(WPARAM, LPARAM) {
    return buffer_.Length();
}

// Returns whether the text reached the clipboard. OnCut relies on this: on false it deletes
// nothing, so text is not lost when the clipboard cannot be opened, and a password field cannot be
// cut.
bool TextServices::CopySelection() {
    if (Password() || anchor_ == active_) {
        return false; // a password is never copied
    }
    const std::wstring text = buffer_.Text().substr(static_cast<size_t>(SelMin()),
                                                    static_cast<size_t>(SelMax() - SelMin()));
    if (!OpenClipboard(nullptr)) {
        return false;
    }
    EmptyClipboard();
    // The clipboard needs a movable block, with one more character for the terminating zero.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    bool done = false;
    if (block != nullptr) {
        auto* target = static_cast<wchar_t*>(GlobalLock(block));
        std::wmemcpy(target, text.c_str(), text.size() + 1);
        GlobalUnlock(block);
        done = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
        // After a successful SetClipboardData the system owns the block and it must not be freed
        // here; on failure it is still ours.
        if (!done) {
            GlobalFree(block);
        }
    }
    CloseClipboard();
    return done;
}

bool TextServices::PasteClipboard() {
    if (ReadOnly() || !OpenClipboard(nullptr)) {
        return false;
    }
    std::wstring text;
    if (HANDLE block = GetClipboardData(CF_UNICODETEXT); block != nullptr) {
        const auto* source = static_cast<const wchar_t*>(GlobalLock(block));
        const size_t capacity = GlobalSize(block) / sizeof(wchar_t);
        if (source != nullptr) {
            // The search for the terminator is bounded by the size of the block, so data that
            // carries none is read to the block's end and no further.
            text.assign(source, wcsnlen(source, capacity));
        }
        GlobalUnlock(block);
    }
    // Closed before the text is inserted, because ReplaceSelection can notify the host and the
    // clipboard should not be held open during that call.
    CloseClipboard();
    undo_.Seal();
    return ReplaceSelection(text, false, true, true);
}

LRESULT TextServices::OnCut(WPARAM, LPARAM) {
    if (ReadOnly() || !CopySelection()) {
        return 0;
    }
    undo_.Seal();
    ReplaceSelection(std::wstring_view(), false, true, false);
    return 0;
}

LRESULT TextServices::OnCopy(WPARAM, LPARAM) {
    CopySelection();
    return 0;
}

LRESULT TextServices::OnPaste(WPARAM, LPARAM) {
    PasteClipboard();
    return 0;
}

LRESULT TextServices::OnClear(WPARAM, LPARAM) {
    if (!ReadOnly() && anchor_ != active_) {
        undo_.Seal();
        ReplaceSelection(std::wstring_view(), false, true, false);
    }
    return 0;
}

LRESULT TextServices::OnUndo(WPARAM, LPARAM) {
    // A composition is not in the history. It has to be taken out of the buffer first, or the
    // positions in the recorded steps would not match the text.
    DiscardComposition();
    if (!undo_.CanUndo()) {
        return FALSE;
    }
    ApplyStep(undo_.TakeUndo(), true);
    return TRUE;
}

LRESULT TextServices::OnRedo(WPARAM, LPARAM) {
    DiscardComposition();
    if (!undo_.CanRedo()) {
        return FALSE;
    }
    ApplyStep(undo_.TakeRedo(), false);
    return TRUE;
}

LRESULT TextServices::OnCanUndo(WPARAM, LPARAM) {
    return undo_.CanUndo() ? TRUE : FALSE;
}
LRESULT TextServices::OnCanRedo(WPARAM, LPARAM) {
    return undo_.CanRedo() ? TRUE : FALSE;
}

LRESULT TextServices::OnEmptyUndo(WPARAM, LPARAM) {
    undo_.Clear();
    return 0;
}

// Delivers the ordered range both ways: through the pointers, either of which may be null, in full
// 32 bits, and packed in the return value with the start in the low half. An end above 0xFFFF does
// not fit the packed form, so -1 is returned while the pointers are still filled.
LRESULT TextServices::OnGetSel(WPARAM wparam, LPARAM lparam) {
    if (auto* start = reinterpret_cast<DWORD*>(wparam); start != nullptr) {
        *start = static_cast<DWORD>(SelMin());
    }
    if (auto* end = reinterpret_cast<DWORD*>(lparam); end != nullptr) {
        *end = static_cast<DWORD>(SelMax());
    }
    if (SelMax() > 0xFFFF) {
        return -1;
    }
    return static_cast<LRESULT>(static_cast<DWORD>(SelMin()) |
                                (static_cast<DWORD>(SelMax()) << 16));
}

LRESULT TextServices::OnSetSel(WPARAM wparam, LPARAM lparam) {
    // WPARAM is unsigned, so the value is first turned into a signed type of the same width; only
    // then can it be compared with -1.
    const auto start = static_cast<int>(static_cast<intptr_t>(wparam));
    const auto end = static_cast<int>(lparam);
    DiscardComposition();
    if (start == -1) {
        SetSelection(active_, active_); // removes the selection, the caret stays
    } else if (start == 0 && end == -1) {
        SetSelection(0, buffer_.Length());
    } else {
        // The first value becomes the anchor and the second the caret end, so 5 and 2 select the
        // range 2 to 5 with the caret at 2. A negative end means the end of the text.
        SetSelection(start, end < 0 ? buffer_.Length() : end);
    }
    targetX_ = -1;
    undo_.Seal();
    return SelMax();
}

LRESULT TextServices::OnExGetSel(WPARAM, LPARAM lparam) {
    if (auto* range = reinterpret_cast<CHARRANGE*>(lparam); range != nullptr) {
        range->cpMin = SelMin();
        range->cpMax = SelMax();
    }
    return 0;
}

LRESULT TextServices::OnExSetSel(WPARAM, LPARAM lparam) {
    const auto* range = reinterpret_cast<const CHARRANGE*>(lparam);
    if (range == nullptr) {
        return SelMax();
    }
    // Shares the special cases of EM_SETSEL, so a range of 0 and -1 selects everything here too.
    return OnSetSel(static_cast<WPARAM>(static_cast<intptr_t>(range->cpMin)), range->cpMax);
}

// Works through ReplaceSelection with the length limit applied. If canUndo is zero the edit is not
// recorded, and the whole history is cleared with it.
LRESULT TextServices::OnReplaceSel(WPARAM canUndo, LPARAM lparam) {
    const auto* text = reinterpret_cast<LPCWSTR>(lparam);
    undo_.Seal();
    ReplaceSelection(text == nullptr ? std::wstring_view() : std::wstring_view(text), false,
                     canUndo != 0, true);
    return 0;
}

LRESULT TextServices::OnLimitText(WPARAM limit, LPARAM) {
    // Zero selects the default limit, and larger values are capped to a number that fits the int
    // positions used throughout. Text already longer than the new limit is not cut; it just leaves
    // no room for more.
    maxLength_ =
        limit == 0 ? kDefaultLimit : static_cast<DWORD>(std::min<WPARAM>(limit, 0x7FFFFFFE));
    return 0;
}

LRESULT TextServices::OnExLimitText(WPARAM, LPARAM limit) {
    // This message carries the limit in the other parameter and as a signed value; a negative one
    // is treated like 0 and gives the default.
    return OnLimitText(static_cast<WPARAM>(limit < 0 ? 0 : limit), 0);
}

LRESULT TextServices::OnGetLimitText(WPARAM, LPARAM) {
    return maxLength_;
}

LRESULT TextServices::OnSetReadOnly(WPARAM readOnly, LPARAM) {
    props_ = readOnly != 0 ? (props_ | TXTBIT_READONLY) : (props_ & ~TXTBIT_READONLY);
    return TRUE;
}

LRESULT TextServices::OnSetPasswordChar(WPARAM ch, LPARAM) {
    passwordChar_ = static_cast<wchar_t>(ch);
    // The property bit follows the character: setting 0 ends masking, and any other value starts
    // it. layout_ must be told as well, since masked text is measured with the mask character.
    props_ = passwordChar_ != 0 ? (props_ | TXTBIT_USEPASSWORD) : (props_ & ~TXTBIT_USEPASSWORD);
    layout_.SetPasswordChar(passwordChar_);
    host_->TxInvalidateRect(nullptr, FALSE);
    return 0;
}

LRESULT TextServices::OnGetPasswordChar(WPARAM, LPARAM) {
    return passwordChar_;
}

LRESULT TextServices::OnSetEventMask(WPARAM, LPARAM mask) {
    // Returns the previous mask, so that a caller can switch notifications off for a while and
    // then restore them.
    const DWORD old = eventMask_;
    eventMask_ = static_cast<DWORD>(mask);
    return old;
}

LRESULT TextServices::OnGetEventMask(WPARAM, LPARAM) {
    return eventMask_;
}

LRESULT TextServices::OnGetLineCount(WPARAM, LPARAM) {
    // The line queries lay the text out first, because the host's client size may have changed
    // since the last message was finished.
    Relayout();
    return layout_.LineCount();
}

LRESULT TextServices::OnLineIndex(WPARAM wparam, LPARAM) {
    Relayout();
    const auto line = static_cast<int>(static_cast<intptr_t>(wparam));
    // -1 asks for the line that holds the caret. A number outside the existing lines returns -1
    // instead of a position.
    if (line == -1) {
        return layout_.Line(buffer_, layout_.LineOf(buffer_, active_)).start;
    }
    if (line < 0 || line >= layout_.LineCount()) {
        return -1;
    }
    return layout_.Line(buffer_, line).start;
}

LRESULT TextServices::OnLineLength(WPARAM wparam, LPARAM) {
    Relayout();
    const auto pos = static_cast<int>(static_cast<intptr_t>(wparam));
    if (pos == -1) {
        // The characters of the selected lines that are not selected.
        const LineRef first = layout_.Line(buffer_, layout_.LineOf(buffer_, SelMin()));
        const LineRef last = layout_.Line(buffer_, layout_.LineOf(buffer_, SelMax()));
        if (anchor_ == active_) {
            return first.length;
        }
        // Adds what precedes the selection on its first line to what follows it on its last. With
        // a first line starting at 10, a selection from 13 to 25 and a last line of 8 characters
        // starting at 20, that is 3 + (28 - 25) = 6. The max covers a selection that ends beyond
        // the last line's text.
        return (SelMin() - first.start) + std::max(0, last.start + last.length - SelMax());
    }
    if (pos < 0 || pos > buffer_.Length()) {
        return 0;
    }
    return layout_.Line(buffer_, layout_.LineOf(buffer_, buffer_.Snap(pos))).length;
}

LRESULT TextServices::OnLineFromChar(WPARAM wparam, LPARAM) {
    Relayout();
    const auto pos = static_cast<int>(static_cast<intptr_t>(wparam));
    // A negative position asks for the line where the selection starts, which need not be the
    // caret's line.
    return layout_.LineOf(buffer_, pos < 0 ? SelMin() : buffer_.Snap(pos));
}

LRESULT TextServices::OnExLineFromChar(WPARAM, LPARAM lparam) {
    return OnLineFromChar(static_cast<WPARAM>(lparam), 0);
}

LRESULT TextServices::OnFirstVisibleLine(WPARAM, LPARAM) {
    return yScroll_ / layout_.LineHeight();
}

LRESULT TextServices::OnScrollCaret(WPARAM, LPARAM) {
    // Only sets the flag. Finish does the scrolling once the layout is current, so this works
    // together with other changes made in the same bracket.
    wantCaretVisible_ = true;
    return 0;
}

LRESULT TextServices::OnSetCharFormat(WPARAM, LPARAM lparam) {
    const auto* format = reinterpret_cast<const CHARFORMAT2W*>(lparam);
    if (format == nullptr ||
        (format->cbSize != sizeof(CHARFORMAT2W) && format->cbSize != kCharFormatSize)) {
        return 0;
    }
    // Plain text has one format: whatever range is named, the whole text takes it.
    const DWORD mask = format->dwMask;
    const DWORD effects = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_PROTECTED;
    // Merges the effects named in the caller's mask and leaves the rest alone. Colour is handled
    // apart from them, because its mask bit corresponds to CFE_AUTOCOLOR, which must change
    // together with crTextColor.
    charFormat_.dwEffects =
        (charFormat_.dwEffects & ~(mask & effects)) | (format->dwEffects & mask & effects);
    if ((mask & CFM_COLOR) != 0) {
        charFormat_.dwEffects =
            (charFormat_.dwEffects & ~CFE_AUTOCOLOR) | (format->dwEffects & CFE_AUTOCOLOR);
        charFormat_.crTextColor = format->crTextColor;
    }
    // A height of zero or less is ignored even if the mask names it, which keeps a usable font
    // size in charFormat_.
    if ((mask & CFM_SIZE) != 0 && format->yHeight > 0) {
        charFormat_.yHeight = format->yHeight;
    }
    if ((mask & CFM_OFFSET) != 0) {
        charFormat_.yOffset = format->yOffset;
    }
    if ((mask & CFM_CHARSET) != 0) {
        charFormat_.bCharSet = format->bCharSet;
    }
    if ((mask & CFM_FACE) != 0) {
        std::wmemcpy(charFormat_.szFaceName, format->szFaceName, LF_FACESIZE);
        charFormat_.szFaceName[LF_FACESIZE - 1] = 0;
        charFormat_.bPitchAndFamily = format->bPitchAndFamily;
    }
    if (format->cbSize == sizeof(CHARFORMAT2W)) {
        // The rest of the larger record is kept as given.
        const DWORD known = charFormat_.dwMask;
        std::memcpy(&charFormat_.wWeight, &format->wWeight, sizeof(CHARFORMAT2W) - kCharFormatSize);
        charFormat_.dwMask = known;
    }
    // The mask grows with each call and records which fields have been given so far; ApplyFont
    // reads CFM_WEIGHT from it.
    charFormat_.dwMask |= mask;
    ApplyFont();
    host_->TxInvalidateRect(nullptr, FALSE);
    return TRUE;
}

LRESULT TextServices::OnGetCharFormat(WPARAM, LPARAM lparam) {
    auto* format = reinterpret_cast<CHARFORMAT2W*>(lparam);
    if (format == nullptr ||
        (format->cbSize != sizeof(CHARFORMAT2W) && format->cbSize != kCharFormatSize)) {
        return 0;
    }
    // The caller's size is kept aside because the copy overwrites it with the size of our full
    // record. Copying just that many bytes stays within a short record.
    const UINT size = format->cbSize;
    std::memcpy(format, &charFormat_, size);
    format->cbSize = size;
    // The full mask reports each attribute as uniform, which holds because the whole text shares
    // one format.
    format->dwMask = 0xFFFFFFFFu;
    return format->dwMask;
}

LRESULT TextServices::OnSetParaFormat(WPARAM, LPARAM lparam) {
    const auto* format = reinterpret_cast<const PARAFORMAT2*>(lparam);
    if (format == nullptr ||
        (format->cbSize != sizeof(PARAFORMAT2) && format->cbSize != kParaFormatSize)) {
        return FALSE;
    }
    const DWORD mask = format->dwMask;
    if ((mask & PFM_ALIGNMENT) != 0) {
        paraFormat_.wAlignment = format->wAlignment;
    }
    if ((mask & PFM_STARTINDENT) != 0) {
        paraFormat_.dxStartIndent = format->dxStartIndent;
    }
    if ((mask & PFM_RIGHTINDENT) != 0) {
        paraFormat_.dxRightIndent = format->dxRightIndent;
    }
    if ((mask & PFM_OFFSET) != 0) {
        paraFormat_.dxOffset = format->dxOffset;
    }
    // Alignment takes effect through LineX, which reads it at each use, so a repaint is enough and
    // the lines need not be rebuilt.
    paraFormat_.dwMask |= mask;
    host_->TxInvalidateRect(nullptr, FALSE);
    return TRUE;
}

LRESULT TextServices::OnGetParaFormat(WPARAM, LPARAM lparam) {
    auto* format = reinterpret_cast<PARAFORMAT2*>(lparam);
    if (format == nullptr ||
        (format->cbSize != sizeof(PARAFORMAT2) && format->cbSize != kParaFormatSize)) {
        return 0;
    }
    const UINT size = format->cbSize;
    std::memcpy(format, &paraFormat_, size);
    format->cbSize = size;
    return paraFormat_.dwMask;
}

LRESULT TextServices::OnSetLangOptions(WPARAM, LPARAM options) {
    langOptions_ = static_cast<DWORD>(options);
    return TRUE;
}

LRESULT TextServices::OnGetLangOptions(WPARAM, LPARAM) {
    return langOptions_;
}

LRESULT TextServices::OnCanPaste(WPARAM, LPARAM) {
    return !ReadOnly() && IsClipboardFormatAvailable(CF_UNICODETEXT) ? TRUE : FALSE;
}

// ---- View ----

POINT TextServices::CaretPoint() {
    const RECT view = ViewRect();
    const LineRef line = layout_.Line(buffer_, layout_.LineOf(buffer_, active_));
    const int lineIndex = layout_.LineOf(buffer_, active_);
    return {view.left - xScroll_ + LineX(line) + layout_.XOf(buffer_, line, active_),
            view.top - yScroll_ + lineIndex * layout_.LineHeight()};
}

void TextServices::ScrollToCaret() {
    const RECT view = ViewRect();
    const int width = view.right - view.left;
    const int height = view.bottom - view.top;
    const int lineHeight = layout_.LineHeight();
    const int line = layout_.LineOf(buffer_, active_);
    const LineRef ref = layout_.Line(buffer_, line);
    const int x = LineX(ref) + layout_.XOf(buffer_, ref, active_);
    const int y = line * lineHeight;
    int newX = xScroll_;
    int newY = yScroll_;
    // Vertically it scrolls by the least that brings the line into view: up until its top shows,
    // or down until its bottom does.
    if (y < newY) {
        newY = y;
    } else if (y + lineHeight > newY + height) {
        newY = y + lineHeight - height;
    }
    // Horizontally it moves a third of the view further than needed, so that typing at the edge
    // does not scroll with each character. In a view 300 wide at offset 0, a caret at 450 gives
    // 450 - 300 + 100 = 250 and then stands 200 from the left edge.
    if (x < newX) {
        newX = std::max(0, x - width / 3);
    } else if (x >= newX + width) {
        newX = x - width + width / 3;
    }
    ScrollTo(newX, newY);
}

// The common way to change the offsets, with clamping so that callers can pass values outside the
// range. A request that ends at the present offset does nothing, so it causes neither a repaint
// nor a notification.
void TextServices::ScrollTo(int x, int y) {
    const RECT view = ViewRect();
    const int maxY = std::max(0, layout_.LineCount() * layout_.LineHeight() -
                                     static_cast<int>(view.bottom - view.top));
    const int maxX =
        std::max(0, layout_.WidestLine() + 1 - static_cast<int>(view.right - view.left));
    x = std::clamp(x, 0, maxX);
    y = std::clamp(y, 0, maxY);
    if (x == xScroll_ && y == yScroll_) {
        return;
    }
    // Has to be worked out before yScroll_ is overwritten. If both offsets change, just the
    // vertical notification is sent.
    const bool vertical = y != yScroll_;
    xScroll_ = x;
    yScroll_ = y;
    host_->TxInvalidateRect(nullptr, FALSE);
    if ((eventMask_ & ENM_SCROLL) != 0) {
        Notify(vertical ? EN_VSCROLL : EN_HSCROLL, nullptr);
    }
}

// Sends the host what differs from what it was last told, so it can be called after each message
// without making the bars flicker.
void TextServices::SyncScrollBars() {
    const RECT view = ViewRect();
    // Describes one bar, so that both go through the same loop. The pointers lead to the members
    // that remember what the host was last sent; -1 in those members, as set by
    // OnTxPropertyBitsChange, forces everything to be sent again.
    struct Bar {
        int bar;
        DWORD style;
        int max;
        int view;
        int pos;
        int* sentMax;
        int* sentPos;
        int* shown;
    };
    const int vMax = std::max(0, layout_.LineCount() * layout_.LineHeight() -
                                     static_cast<int>(view.bottom - view.top));
    // Wrapped text is broken to the width of the view, so it has nothing to scroll sideways
    // whatever the widest line measures.
    const int hMax =
        Multiline() && (props_ & TXTBIT_WORDWRAP) != 0
            ? 0
            : std::max(0, layout_.WidestLine() + 1 - static_cast<int>(view.right - view.left));
    const std::array bars = {
        Bar{SB_VERT, WS_VSCROLL, vMax, static_cast<int>(view.bottom - view.top), yScroll_,
            &sentVMax_, &sentVPos_, &shownV_},
        Bar{SB_HORZ, WS_HSCROLL, hMax, static_cast<int>(view.right - view.left), xScroll_,
            &sentHMax_, &sentHPos_, &shownH_},
    };
    for (const Bar& bar : bars) {
        if ((scrollBars_ & bar.style) == 0) {
            continue;
        }
        // With ES_DISABLENOSCROLL a bar that has nothing to scroll stays visible and is disabled;
        // without it, the bar is hidden.
        const bool keep = (scrollBars_ & ES_DISABLENOSCROLL) != 0;
        const int show = (keep || bar.max > 0) ? 1 : 0;
        if (show != *bar.shown) {
            // Recorded first: showing a bar changes the client rectangle, and the host tells
            // the engine so from inside the call.
            *bar.shown = show;
            host_->TxShowScrollBar(bar.bar, show);
            if (keep) {
                host_->TxEnableScrollBar(bar.bar, bar.max > 0 ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH);
            }
        }
        // The range is the content's extent, as a bar whose page is the view reads it: the
        // last position is then the content less one view.
        const int range = bar.max > 0 ? bar.max + std::max(bar.view, 0) - 1 : 0;
        if (range != *bar.sentMax) {
            if (keep && (*bar.sentMax > 0) != (range > 0)) {
                host_->TxEnableScrollBar(bar.bar, range > 0 ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH);
            }
            host_->TxSetScrollRange(bar.bar, 0, range, TRUE);
            *bar.sentMax = range;
        }
        if (bar.pos != *bar.sentPos) {
            host_->TxSetScrollPos(bar.bar, bar.pos, TRUE);
            *bar.sentPos = bar.pos;
        }
    }
}

void TextServices::SyncCaret() {
    if (!focused_) {
        return;
    }
    // The caret shows only while nothing is selected. Its position is sent before it is made
    // visible, so it does not appear at the old place first; while hidden it is not moved at all.
    const bool show = anchor_ == active_;
    if (show) {
        const POINT caret = CaretPoint();
        if (caret.x != sentCaret_.x || caret.y != sentCaret_.y) {
            host_->TxSetCaretPos(caret.x, caret.y);
            sentCaret_ = caret;
        }
    }
    if (show != caretShown_) {
        host_->TxShowCaret(show ? TRUE : FALSE);
        caretShown_ = show;
    }
}

// Paints the content into the given device context. It works in two clipping stages: the
// background covers the client area within the update rectangle, and the text is then limited
// further to the area inside the insets.
HRESULT TextServices::TxDraw(DWORD aspect, LONG, void*, void*, HDC draw, HDC, LPCRECT bounds,
                             LPCRECT, LPRECT update, BOOL (*)(DWORD), DWORD, LONG view) {
    if (aspect != DVASPECT_CONTENT || draw == nullptr) {
        return E_INVALIDARG;
    }
    Relayout();
    RECT client{};
    if (bounds != nullptr) {
        client = *bounds;
    } else {
        host_->TxGetClientRect(&client);
    }
    RECT inset{};
    host_->TxGetViewInset(&inset);
    RECT area{client.left + MulDiv(inset.left, 96, 2540), client.top + MulDiv(inset.top, 96, 2540),
              client.right - MulDiv(inset.right, 96, 2540),
              client.bottom - MulDiv(inset.bottom, 96, 2540)};
    // Font, colours, background mode and clipping are all changed below. The matching RestoreDC
    // puts them back, which also takes the layout's font out of the device context again.
    const int saved = SaveDC(draw);
    RECT clip = client;
    if (update != nullptr) {
        IntersectRect(&clip, &client, update);
    }
    IntersectClipRect(draw, clip.left, clip.top, clip.right, clip.bottom);
    TXTBACKSTYLE back = TXTBACK_OPAQUE;
    host_->TxGetBackStyle(&back);
    if (back == TXTBACK_OPAQUE) {
        HBRUSH brush = CreateSolidBrush(host_->TxGetSysColor(COLOR_WINDOW));
        FillRect(draw, &clip, brush);
        DeleteObject(brush);
    }
    IntersectClipRect(draw, area.left, area.top, area.right, area.bottom);
    SelectObject(draw, layout_.Font());
    SetBkMode(draw, TRANSPARENT);
    const COLORREF textColor = (charFormat_.dwEffects & CFE_AUTOCOLOR) != 0
                                   ? host_->TxGetSysColor(COLOR_WINDOWTEXT)
                                   : charFormat_.crTextColor;
    const COLORREF selText = host_->TxGetSysColor(COLOR_HIGHLIGHTTEXT);
    // A selection is drawn only in the active view, and without focus only if the host has not
    // asked for it to be hidden. The brush exists just in this case, so it may be used only behind
    // this flag.
    const bool showSelection = anchor_ != active_ &&
                               (focused_ || (props_ & TXTBIT_HIDESELECTION) == 0) &&
                               view == TXTVIEW_ACTIVE;
    HBRUSH selBrush =
        showSelection ? CreateSolidBrush(host_->TxGetSysColor(COLOR_HIGHLIGHT)) : nullptr;
    const int lineHeight = layout_.LineHeight();
    const int first = std::max(0, (yScroll_ + (clip.top - area.top)) / lineHeight);
    const int last =
        std::min(layout_.LineCount() - 1, (yScroll_ + (clip.bottom - area.top)) / lineHeight);
    const std::wstring& text = buffer_.Text();
    std::wstring shown;
    for (int index = first; index <= last; ++index) {
        const LineRef line = layout_.Line(buffer_, index);
        const int top = area.top + index * lineHeight - yScroll_;
        const int left = area.left - xScroll_ + LineX(line);
        // Runs of characters without tabs, split at the selection's ends.
        int x = 0;
        int runStart = line.start;
        const int end = line.start + line.length;
        // Draws the characters from runStart to runEnd. The width is taken from the running x, so
        // it must be called before x advances past the run. Since runs are split at the
        // selection's ends, a run is either wholly selected or not at all.
        auto flush = [&](int runEnd, int runX) {
            if (runEnd <= runStart) {
                return;
            }
            const bool selected = showSelection && runStart >= SelMin() && runEnd <= SelMax();
            int width = x - runX;
            if (selected) {
                RECT box{left + runX, top, left + runX + width, top + lineHeight};
                FillRect(draw, &box, selBrush);
            }
            SetTextColor(draw, selected ? selText : textColor);
            // A tab has no glyph to draw; its run is there to fill the selection colour over its
            // width.
            if (text[runStart] != L'\t') {
                if (Password()) {
                    shown.assign(static_cast<size_t>(runEnd - runStart), passwordChar_);
                    ExtTextOutW(draw, left + runX, top, 0, nullptr, shown.data(),
                                static_cast<UINT>(shown.size()), nullptr);
                } else {
                    ExtTextOutW(draw, left + runX, top, 0, nullptr, text.data() + runStart,
                                static_cast<UINT>(runEnd - runStart), nullptr);
                }
            }
        };
        int runX = 0;
        for (int i = line.start; i < end; ++i) {
            // A tab starts a run and so does the character after it, which puts each tab in a run
            // of its own. Masked text skips this, because a tab there is drawn as the mask
            // character like the rest.
            const bool boundary =
                (showSelection && (i == SelMin() || i == SelMax())) ||
                (!Password() && (text[i] == L'\t' || (i > runStart && text[i - 1] == L'\t')));
            if (boundary && i > runStart) {
                flush(i, runX);
                runStart = i;
                runX = x;
            }
            // The running x is passed along with the character, so the advance can take account of
            // where on the line it falls.
            x += layout_.Advance(text[i], x);
        }
        flush(end, runX);
        // A selected line break shows as a space-wide box.
        if (showSelection && end < buffer_.Length() && end >= SelMin() && end < SelMax()) {
            RECT box{left + x, top, left + x + layout_.AverageCharWidth(), top + lineHeight};
            FillRect(draw, &box, selBrush);
        }
    }
    if (selBrush != nullptr) {
        DeleteObject(selBrush);
    }
    RestoreDC(draw, saved);
    return S_OK;
}

// Reports the full extent as the maximum and the view as the page, so the last reachable position
// is the maximum less one page. Any of the pointers may be null if the caller does not want that
// value.
HRESULT TextServices::TxGetHScroll(LONG* minPos, LONG* maxPos, LONG* pos, LONG* page,
                                   BOOL* enabled) {
    Relayout();
    const RECT view = ViewRect();
    const int width = view.right - view.left;
    const int content = layout_.WidestLine() + 1;
    if (minPos != nullptr)
        *minPos = 0;
    if (maxPos != nullptr)
        *maxPos = content;
    if (pos != nullptr)
        *pos = xScroll_;
    if (page != nullptr)
        *page = width;
    if (enabled != nullptr)
        *enabled = content > width ? TRUE : FALSE;
    return S_OK;
}

HRESULT TextServices::TxGetVScroll(LONG* minPos, LONG* maxPos, LONG* pos, LONG* page,
                                   BOOL* enabled) {
    Relayout();
    const RECT view = ViewRect();
    const int height = view.bottom - view.top;
    const int content = layout_.LineCount() * layout_.LineHeight();
    if (minPos != nullptr)
        *minPos = 0;
    if (maxPos != nullptr)
        *maxPos = content;
    if (pos != nullptr)
        *pos = yScroll_;
    if (page != nullptr)
        *page = height;
    if (enabled != nullptr)
        *enabled = content > height ? TRUE : FALSE;
    return S_OK;
}

HRESULT TextServices::OnTxSetCursor(DWORD, LONG, void*, void*, HDC, HDC, LPCRECT, INT, INT) {
    host_->TxSetCursor(nullptr, TRUE); // the text cursor
    return S_OK;
}

// Tests the rectangle alone, whether or not there is text under the point. PtInRect counts the
// left and top edges as inside and the right and bottom edges as outside.
HRESULT TextServices::TxQueryHitPoint(DWORD, LONG, void*, void*, HDC, HDC, LPCRECT client, INT x,
                                      INT y, DWORD* hit) {
    if (hit == nullptr) {
        return E_POINTER;
    }
    RECT rect{};
    if (client != nullptr) {
        rect = *client;
    } else {
        host_->TxGetClientRect(&rect);
    }
    *hit = PtInRect(&rect, POINT{x, y}) ? TXTHITRESULT_HIT : TXTHITRESULT_NOHIT;
    return S_OK;
}

HRESULT TextServices::OnTxInPlaceActivate(LPCRECT) {
    Relayout();
    SyncScrollBars();
    return S_OK;
}

HRESULT TextServices::OnTxInPlaceDeactivate() {
    return S_OK;
}
HRESULT TextServices::OnTxUIActivate() {
    return S_OK;
}
HRESULT TextServices::OnTxUIDeactivate() {
    return S_OK;
}

HRESULT TextServices::TxGetText(std::wstring* text) {
    if (text == nullptr) {
        return E_POINTER;
    }
    *text = buffer_.Text();
    return S_OK;
}

HRESULT TextServices::TxSetText(LPCWSTR text) {
    LRESULT ignored = 0;
    // Goes through the message path instead of calling SetAllText directly, so that the layout,
    // scroll bars, caret and EN_CHANGE are handled by Finish.
    return TxSendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text), &ignored) == S_OK ? S_OK
                                                                                          : E_FAIL;
}

HRESULT TextServices::TxGetCurTargetX(LONG* x) {
    if (x == nullptr) {
        return E_POINTER;
    }
    *x = targetX_ >= 0 ? targetX_ : CaretPoint().x;
    return S_OK;
}

HRESULT TextServices::TxGetBaseLinePos(LONG* pos) {
    if (pos == nullptr) {
        return E_POINTER;
    }
    *pos = layout_.Ascent();
    return S_OK;
}

// The size at which the present content fits without scrolling: the reverse of ViewRect, adding
// the insets to the text's extent. The wrapping in force is kept, and the extent offered by the
// caller is not used.
HRESULT TextServices::TxGetNaturalSize(DWORD, HDC, HDC, void*, DWORD, const SIZE*, LONG* width,
                                       LONG* height) {
    if (width == nullptr || height == nullptr) {
        return E_INVALIDARG;
    }
    Relayout();
    RECT inset{};
    host_->TxGetViewInset(&inset);
    const int horizontal = MulDiv(inset.left, 96, 2540) + MulDiv(inset.right, 96, 2540);
    const int vertical = MulDiv(inset.top, 96, 2540) + MulDiv(inset.bottom, 96, 2540);
    *width = layout_.WidestLine() + 1 + horizontal;
    *height = layout_.LineCount() * layout_.LineHeight() + vertical;
    return S_OK;
}

HRESULT TextServices::TxGetDropTarget(void** target) {
    // The pointer is cleared even though the call fails, so a caller that looks at it regardless
    // finds null.
    if (target != nullptr) {
        *target = nullptr;
    }
    return E_NOTIMPL;
}

HRESULT TextServices::OnTxPropertyBitsChange(DWORD mask, DWORD bits) {
    DiscardComposition();
    // Here the new values come from the caller, so the host is not asked for them. The later
    // LoadProperties call gets just two change bits, neither of them in kStateBits, and therefore
    // leaves props_ as set here.
    props_ = (props_ & ~(mask & kStateBits)) | (bits & mask & kStateBits);
    if ((mask & TXTBIT_USEPASSWORD) != 0) {
        WCHAR ch = 0;
        passwordChar_ =
            ((props_ & TXTBIT_USEPASSWORD) != 0 && host_->TxGetPasswordChar(&ch) == S_OK) ? ch : 0;
        layout_.SetPasswordChar(passwordChar_);
    }
    LoadProperties(mask & (TXTBIT_MAXLENGTHCHANGE | TXTBIT_SCROLLBARCHANGE));
    if ((mask & TXTBIT_CHARFORMATCHANGE) != 0) {
        LoadCharFormat();
    }
    if ((mask & TXTBIT_PARAFORMATCHANGE) != 0) {
        const PARAFORMAT2* para = nullptr;
        if (host_->TxGetParaFormat(&para) == S_OK && para != nullptr &&
            para->cbSize >= kParaFormatSize) {
            std::memcpy(&paraFormat_, para, std::min<size_t>(para->cbSize, sizeof(PARAFORMAT2)));
            paraFormat_.cbSize = sizeof(PARAFORMAT2);
        }
    }
    if ((mask & TXTBIT_MULTILINE) != 0 && !Multiline() && buffer_.ParagraphCount() > 1) {
        // A single-line text keeps its first line.
        const int cut = buffer_.ParagraphLength(0);
        // The recorded steps refer to text that has just been cut off, so the history goes as
        // well. Setting the selection again runs both ends through Snap against the shortened
        // text.
        ReplaceRaw(cut, buffer_.Length() - cut, std::wstring_view());
        undo_.Clear();
        SetSelection(anchor_, active_);
    }
    if ((mask & (TXTBIT_SCROLLBARCHANGE)) != 0) {
        // -1 matches no real state, so SyncScrollBars below sends visibility, range and position
        // again to bars the host may have replaced.
        shownV_ = shownH_ = -1;
        sentVMax_ = sentHMax_ = sentVPos_ = sentHPos_ = -1;
    }
    layout_.Invalidate();
    Relayout();
    // Passing the current offsets looks idle but is not: the limits may have shrunk with the new
    // layout, and ScrollTo clamps to them.
    ScrollTo(xScroll_, yScroll_);
    SyncScrollBars();
    SyncCaret();
    host_->TxInvalidateRect(nullptr, FALSE);
    return S_OK;
}

HRESULT TextServices::TxGetCachedSize(DWORD* width, DWORD* height) {
    RECT client{};
    host_->TxGetClientRect(&client);
    if (width != nullptr)
        *width = static_cast<DWORD>(client.right - client.left);
    if (height != nullptr)
        *height = static_cast<DWORD>(client.bottom - client.top);
    return S_OK;
}

void TextServices::TxSetNumbersOnly(BOOL numbersOnly) {
    numbersOnly_ = numbersOnly != 0;
}

// ---- Input method ----

void TextServices::DiscardComposition() {
    if (!composing_) {
        return;
    }
    // Put back what the composition covered, without notifications or undo.
    ReplaceRaw(compStart_, compLength_, compReplaced_);
    composing_ = false;
    const int end = compStart_ + static_cast<int>(compReplaced_.size());
    SetSelection(compStart_, end);
}

HRESULT TextServices::SetComposition(LPCWSTR text, LONG cursor) {
    if (ReadOnly()) {
        return S_FALSE;
    }
    const std::wstring composition = TextBuffer::Normalize(text == nullptr ? L"" : text, false);
    AddRef();
    ++depth_;
    // The covered text is saved just once, when a composition begins. Later calls replace the
    // previous composition string: with "bc" selected in "abcd", "x" replaces 2 characters and
    // gives "axd", then "xyz" replaces 1 and gives "axyzd".
    if (!composing_) {
        compStart_ = SelMin();
        compReplaced_ = buffer_.Text().substr(static_cast<size_t>(SelMin()),
                                              static_cast<size_t>(SelMax() - SelMin()));
        compLength_ = SelMax() - SelMin();
        composing_ = true;
    }
    // Shown only: not an edit until it is committed.
    layout_.Apply(buffer_.Replace(compStart_, compLength_, composition));
    compLength_ = static_cast<int>(composition.size());
    const int caret = compStart_ + std::clamp<int>(cursor, 0, compLength_);
    anchor_ = active_ = caret;
    // The new caret is marked as already reported, so a later Finish does not send EN_SELCHANGE
    // for moves inside the composition.
    notifiedAnchor_ = anchor_;
    notifiedActive_ = active_;
    wantCaretVisible_ = true;
    --depth_;
    Relayout();
    ScrollToCaret();
    SyncScrollBars();
    SyncCaret();
    host_->TxInvalidateRect(nullptr, FALSE);
    wantCaretVisible_ = false;
    Release();
    return S_OK;
}

// Ends a composition by putting the covered text back and then inserting the result as an ordinary
// edit. The undo step therefore holds the original text and not some intermediate string, and one
// undo reverses the whole input.
HRESULT TextServices::CommitComposition(LPCWSTR text) {
    AddRef();
    if (depth_++ == 0) {
        textChanged_ = false;
        notifiedAnchor_ = anchor_;
        notifiedActive_ = active_;
    }
    if (composing_) {
        DiscardComposition();
        // Putting the text back set this flag, but the host was never told of the composition.
        // Cleared here, it is set again only if the committed text really changes something.
        textChanged_ = false;
    }
    if (!ReadOnly() && text != nullptr && *text != 0) {
        undo_.Seal();
        ReplaceSelection(text, false, true, true);
    }
    if (--depth_ == 0) {
        Finish();
    }
    Release();
    return S_OK;
}

HRESULT TextServices::CancelComposition() {
    if (!composing_) {
        return S_FALSE;
    }
    DiscardComposition();
    textChanged_ = false;
    // This can be called outside a message, when no Finish follows, so the layout, bars, caret and
    // repaint are done here.
    Relayout();
    SyncScrollBars();
    SyncCaret();
    host_->TxInvalidateRect(nullptr, FALSE);
    return S_OK;
}

HRESULT TextServices::GetCaretRect(LPRECT rect) {
    if (rect == nullptr) {
        return E_POINTER;
    }
    Relayout();
    const POINT caret = CaretPoint();
    *rect = {caret.x, caret.y, caret.x + 1, caret.y + layout_.LineHeight()};
    return S_OK;
}

} // namespace plat::text

HRESULT CreateTextServices(ITextUnknown* outer, ITextHost* host, ITextUnknown** result) {
    if (result == nullptr) {
        return E_POINTER;
    }
    *result = nullptr;
    if (outer != nullptr) {
        return E_INVALIDARG; // no aggregation
    }
    if (host == nullptr) {
        return E_INVALIDARG;
    }
    *result = static_cast<ITextServices*>(new plat::text::TextServices(host));
    return S_OK;
}
