/*
 * Turns attributes, emulated window messages and drops into calls on the text services that m_host
 * holds, and keeps the formats, style bits, flags, limit and insets beside them. Before WM_CREATE
 * an attribute can only change fields; OnEditCreate then builds the formats, the host and the
 * services, in that order, and hands over the text. Later setters change their field first and
 * then raise PropertyBitsChange. ProcessMessage answers the messages that need special care and
 * leaves the rest to the base class, while DefProcessMessage offers a message to the services
 * before the base. After WM_DESTROY the services are gone and the forwarding helpers do nothing.
 */
#include <ui/controls/DxRichEdit.h>

#include <ui/core/DxValues.h>
#include <ui/core/DxWindowManager.h>
#include <ui/core/resources/DxAlpha.h>

#include <platform/dragdrop.h>
#include <platform/gdi.h>
#include <platform/stream.h>
#include <platform/text.h>
#include <platform/user_display.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <optional>
#include <vector>

namespace ZeDiruvu {

namespace {

#ifndef WM_SETFONT
#define WM_SETFONT 0x0030
#endif
#ifndef IDOK
constexpr WPARAM IDOK = 1;
#endif
#ifndef PFM_TABSTOPS
// One test covers all four: a platform header that has PFM_TABSTOPS as a macro is taken to supply
// the other three as well.
constexpr DWORD PFM_TABSTOPS = 0x00000010;
constexpr DWORD PFM_NUMBERING = 0x00000020;
constexpr DWORD PFM_RTLPARA = 0x00010000;
constexpr DWORD PFM_OFFSETINDENT = 0x80000000;
#endif

// The property flags set by attributes, with their names.
struct FlagAttribute {
    const char* name;
    DWORD flag;
};
constexpr FlagAttribute kFlagAttributes[] = {
    {"transparent", DXRE_TRANSPARENT}, {"rich", DXRE_RICHTEXT},
    {"vertical", DXRE_VERTICAL},       {"wordwrap", DXRE_WORDWRAP},
    {"allowbeep", DXRE_ALLOWBEEP},     {"autowordsel", DXRE_AUTOWORDSEL},
    {"vcenter", DXRE_VCENTER},
};

// Style attributes taken when no base class knows the name: the style bit and the property
// bits the text services are told about at run time.
struct StyleAttribute {
    const char* name;
    DWORD style;
    // Zero for "wantreturn" and "number": no property bit is reported for them, because OnKeyDown,
    // OnChar and InsertDroppedText apply these two styles themselves.
    DWORD mask;
    DWORD bits; // reported when the style bit is set
};
constexpr StyleAttribute kStyleAttributes[] = {
    {"hscrollbar", WS_HSCROLL, TXTBIT_SCROLLBARCHANGE, TXTBIT_SCROLLBARCHANGE},
    {"vscrollbar", WS_VSCROLL, TXTBIT_SCROLLBARCHANGE, TXTBIT_SCROLLBARCHANGE},
    {"autohscroll", ES_AUTOHSCROLL, TXTBIT_SCROLLBARCHANGE, TXTBIT_SCROLLBARCHANGE},
    {"autovscroll", ES_AUTOVSCROLL, TXTBIT_SCROLLBARCHANGE, TXTBIT_SCROLLBARCHANGE},
    {"multilines", ES_MULTILINE, TXTBIT_MULTILINE, TXTBIT_MULTILINE},
    {"readonly", ES_READONLY, TXTBIT_READONLY, TXTBIT_READONLY},
    {"wantreturn", ES_WANTRETURN, 0, 0},
    {"password", ES_PASSWORD, TXTBIT_USEPASSWORD, TXTBIT_USEPASSWORD},
    {"number", ES_NUMBER, 0, 0},
};

// The property flags reported as TXTBIT_ bits.
struct FlagBit {
    DWORD flag;
    DWORD bit;
};
// DXRE_VCENTER, DXRE_TRANSPARENT and DXRE_SCROLLSYNC have no entry, so BuildPropertyBits leaves
// them out. Vertical centring is done with the view inset in OnEditNcCalcSize instead.
constexpr FlagBit kFlagBits[] = {
    {DXRE_RICHTEXT, TXTBIT_RICHTEXT},   {DXRE_AUTOWORDSEL, TXTBIT_AUTOWORDSEL},
    {DXRE_VERTICAL, TXTBIT_VERTICAL},   {DXRE_WORDWRAP, TXTBIT_WORDWRAP},
    {DXRE_ALLOWBEEP, TXTBIT_ALLOWBEEP}, {DXRE_SAVESELECTION, TXTBIT_SAVESELECTION},
};

// Judges one character without its neighbours, so "1-2,,3" passes as a whole: a filter for typing
// and drops, not a check that the text is a number.
bool IsNumberChar(WCHAR ch) {
    return (ch >= L'0' && ch <= L'9') || ch == L',' || ch == L'-' || ch == L'.';
}

} // namespace

CDxRichEdit::CDxRichEdit() {
    m_tabStop = TRUE;
    AddEvent(DXN_EDIT);
}

CDxRichEdit::~CDxRichEdit() {
    // Normally gone at WM_DESTROY; a window deleted without it still lets its services go.
    if (m_dropRegistered && m_container)
        m_container->RevokeDropTarget(m_handle);
    if (m_host) {
        // The services are reached through the host, so they are deactivated while the edit's
        // reference still holds it.
        if (ITextServices* services = m_host->GetTextServices())
            services->OnTxInPlaceDeactivate();
        m_host->Release();
        m_host = nullptr;
    }
}

// ---- Attributes

int CDxRichEdit::SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) {
    int result = DX_ATTR_TAKEN;
    if (name == "style") {
        // Replaces the whole style word, the ES_AUTOHSCROLL default included. Order matters: a
        // "style" that comes after "multilines" drops that bit unless its own number contains it.
        m_editStyle = static_cast<DWORD>(DxParseInt(value));
    } else if (name == "maxbuf") {
        m_limit = static_cast<UINT>(DxParseInt(value));
    } else if (name == "inset") {
        // Parsed into a copy, because sscanf fills fields as it goes: "4,4" yields two numbers,
        // fails the test for four and leaves m_inset as it was.
        RECT inset = m_inset;
        if (std::sscanf(value.GetString(), "%d,%d,%d,%d", &inset.left, &inset.top, &inset.right,
                        &inset.bottom) == 4) {
            // Negative margins would put the text outside the edit.
            inset.left = std::max<LONG>(inset.left, 0);
            inset.top = std::max<LONG>(inset.top, 0);
            inset.right = std::max<LONG>(inset.right, 0);
            inset.bottom = std::max<LONG>(inset.bottom, 0);
            m_inset = inset;
        }
    } else if (name == "align") {
        // The window's text alignment takes the name too; the edit keeps its paragraph bits.
        SetAlignStyle(value);
        return CDxPanelEx::SetAttribute(name, value, loading);
    } else if (name == "crtext") {
        COLORREF color = ParseHexColor(value);
        m_style.crText = color;
        // InitCharFormat fills m_charFormat afresh at WM_CREATE, so a colour put there before
        // creation would not last; m_style keeps it meanwhile.
        if (!loading)
            SetTextColor(color);
        result = DX_ATTR_REFRESH;
    } else {
        const FlagAttribute* flag = nullptr;
        for (const FlagAttribute& entry : kFlagAttributes)
            if (name == entry.name)
                flag = &entry;
        if (!flag)
            return CDxPanelEx::SetAttribute(name, value, loading);
        // Only the lowest bit counts: "1" and "3" set the flag, "0" and "2" clear it.
        if (DxParseInt(value) & 1)
            m_flags |= flag->flag;
        else
            m_flags &= ~flag->flag;
    }
    // Reached only by names handled above; "align" and the names passed to the base class have
    // already returned with the base's answer.
    OnAttributeChanged(name, loading, result);
    return result;
}

// While loading, a name taken here only changes fields. At run time the mask says which property
// bits changed and bits gives their new state: "readonly" as "1" sends TXTBIT_READONLY in both, as
// "0" the same mask with bits 0.
int CDxRichEdit::OnUnknownAttribute(const CStringA& name, const CStringA& value, BOOL loading) {
    DWORD mask = 0;
    DWORD bits = 0;
    bool known = true;
    const StyleAttribute* style = nullptr;
    for (const StyleAttribute& entry : kStyleAttributes)
        if (name == entry.name)
            style = &entry;
    if (style) {
        // Unlike the flag attributes, anything but the exact text "0" sets the style, so an empty
        // value or "false" does too.
        bool set = value != "0";
        m_editStyle = set ? (m_editStyle | style->style) : (m_editStyle & ~style->style);
        mask = style->mask;
        bits = set ? style->bits : 0;
    } else if (name == "passwordchar") {
        // Only the first wide character is used: "#x" masks with "#". An empty value keeps the
        // present mask character.
        std::wstring wide = plat::Utf8ToWide(value.GetString());
        if (!wide.empty())
            m_passwordChar = wide[0];
    } else if (name == "align") {
        // When the base class passes the name on to here, SetAttribute has already set the bit; a
        // second time does no harm because the bits are only ORed in.
        SetAlignStyle(value);
    } else {
        known = false;
    }
    if (!known)
        return CDxPanelEx::OnUnknownAttribute(name, value, loading);
    if (!loading)
        PropertyBitsChange(mask, bits);
    return DX_ATTR_TAKEN;
}

void CDxRichEdit::SetAlignStyle(const CStringA& value) {
    if (value == "center")
        m_editStyle |= ES_CENTER;
    else if (value == "right")
        m_editStyle |= ES_RIGHT;
}

// Worked out anew from the fields at each call, so it follows every setter. With the field
// defaults the result is TXTBIT_RICHTEXT, TXTBIT_AUTOWORDSEL, TXTBIT_SAVESELECTION and
// TXTBIT_HIDESELECTION.
DWORD CDxRichEdit::BuildPropertyBits() const {
    DWORD bits = 0;
    for (const FlagBit& entry : kFlagBits)
        if (m_flags & entry.flag)
            bits |= entry.bit;
    if (m_editStyle & ES_MULTILINE)
        bits |= TXTBIT_MULTILINE;
    if (m_editStyle & ES_READONLY)
        bits |= TXTBIT_READONLY;
    if (m_editStyle & ES_PASSWORD)
        bits |= TXTBIT_USEPASSWORD;
    // The sense is reversed here: the selection is hidden without focus unless the style bit asks
    // to keep it.
    if (!(m_editStyle & ES_NOHIDESEL))
        bits |= TXTBIT_HIDESELECTION;
    return bits;
}

// ---- Talking to the text services

void CDxRichEdit::PropertyBitsChange(DWORD mask, DWORD bits) {
    // Without services (before WM_CREATE, after WM_DESTROY) the notice is dropped and the changed
    // field alone carries the setting.
    if (ITextServices* services = GetTextServices())
        services->OnTxPropertyBitsChange(mask, bits);
}

// A result of 0 can mean that there are no services, that they did not handle the message, or that
// they answered 0. DefProcessMessage tests the HRESULT instead because it must tell these apart.
LRESULT CDxRichEdit::Forward(UINT message, WPARAM wParam, LPARAM lParam) {
    ITextServices* services = GetTextServices();
    LRESULT result = 0;
    if (services)
        services->TxSendMessage(message, wParam, lParam, &result);
    return result;
}

// Takes the parameters from the message being dispatched, since handlers such as OnKeyDown receive
// only part of them. Outside a dispatch there is no current message and nothing is sent.
void CDxRichEdit::ForwardCurrent() {
    if (const DXMSG* msg = GetCurrentMessage())
        Forward(msg->message, msg->wParam, msg->lParam);
}

LRESULT CDxRichEdit::OnTxNotify(DWORD code, void* data) {
    DXNMEDIT notify{};
    // The edit has no window handle of its own to report, so a receiver tells edits apart by
    // idFrom. The record lies on the stack: its address must not be kept after the call.
    notify.hwndFrom = nullptr;
    notify.idFrom = GetID();
    notify.code = DXN_EDIT;
    notify.notifyCode = code;
    notify.data = data;
    return SendNotify(&notify);
}

bool CDxRichEdit::CtrlDown() {
    return (GetKeyState(VK_CONTROL) & 0x8000) != 0;
}

// ---- Formats

int CDxRichEdit::InitCharFormat(CHARFORMAT2W* format, HFONT font) {
    // Describes the font as the DC sees it and also refreshes m_textMetrics, which the centring in
    // OnEditNcCalcSize relies on. Without a DC it returns -1 and touches neither the format nor
    // the metrics.
    HDC dc = GetDC(nullptr, DXDC_NOCLIP, TRUE);
    if (!dc)
        return -1;
    SetupDCChain(dc);
    // Stays null when no font is passed: the font already in the DC is described then, and there
    // is nothing to put back.
    HGDIOBJ previous = nullptr;
    if (font)
        previous = SelectObject(dc, font);
    LOGFONTW logFont{};
    GetObjectW(GetCurrentObject(dc, OBJ_FONT), sizeof logFont, &logFont);
    GetTextMetricsW(dc, &m_textMetrics);
    SIZE size{0, 0};
    GetTextExtentPoint32W(dc, L"A", 1, &size);
    int dpiY = GetDeviceCaps(dc, LOGPIXELSY);
    // Keeps the division below from running with zero or a negative resolution.
    if (dpiY <= 0)
        dpiY = 96;

    *format = CHARFORMAT2W{};
    format->cbSize = sizeof(CHARFORMAT2W);
    format->dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_CHARSET | CFM_FACE | CFM_OFFSET |
                     CFM_COLOR | CFM_SIZE;
    format->crTextColor = GetTextColor(dc);
    // Pixels to twips (1440 to the inch): a height of 16 at 96 dpi gives 16 * 1440 / 96 = 240,
    // which is 12 points. The product is formed in 64 bits so that it cannot overflow.
    format->yHeight = static_cast<LONG>(static_cast<long long>(size.cy) * 1440 / dpiY);
    format->yOffset = 0;
    if (logFont.lfWeight >= FW_BOLD)
        format->dwEffects |= CFE_BOLD;
    if (logFont.lfItalic)
        format->dwEffects |= CFE_ITALIC;
    if (logFont.lfUnderline)
        format->dwEffects |= CFE_UNDERLINE;
    format->bCharSet = logFont.lfCharSet;
    format->bPitchAndFamily = logFont.lfPitchAndFamily;
    // wcsncpy writes no terminator when the name fills the space, so one element is held back and
    // set to zero on the next line.
    std::wcsncpy(format->szFaceName, logFont.lfFaceName, LF_FACESIZE - 1);
    format->szFaceName[LF_FACESIZE - 1] = 0;

    // The caller's font must not stay selected in a DC that is given back, or the caller could not
    // delete it.
    if (previous)
        SelectObject(dc, previous);
    ReleaseDC(dc);
    return 0;
}

void CDxRichEdit::InitParaFormat(PARAFORMAT2* format) {
    *format = PARAFORMAT2{};
    format->cbSize = sizeof(PARAFORMAT2);
    // Fields named here count as set even where they stay zero: the indents and the offset are
    // zero on purpose, not left undecided.
    format->dwMask = PFM_STARTINDENT | PFM_RIGHTINDENT | PFM_OFFSET | PFM_ALIGNMENT | PFM_TABSTOPS |
                     PFM_NUMBERING | PFM_RTLPARA | PFM_OFFSETINDENT;
    // The centre bit is tested first, so it wins when both alignment bits are set.
    if (m_editStyle & ES_CENTER)
        format->wAlignment = PFA_CENTER;
    else if (m_editStyle & ES_RIGHT)
        format->wAlignment = PFA_RIGHT;
    else
        format->wAlignment = PFA_LEFT;
    format->cTabCount = 1;
    // In twips: 720 is half an inch, or 48 pixels at 96 dpi.
    format->rgxTabs[0] = 720;
}

// ---- Public operations

void CDxRichEdit::SetWindowText(LPCWSTR text) {
    // Sent as a message so that OnSetText handles it and can raise the limit for a long text.
    SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

CStringW CDxRichEdit::GetWindowText() {
    // The length first, so that no text is ever cut.
    LRESULT length = SendMessage(WM_GETTEXTLENGTH);
    if (length <= 0)
        return CStringW();
    // One element more than the length, for the terminator: a length of 5 gives six elements, with
    // the terminator at index 5 at the latest.
    std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1, 0);
    LRESULT copied =
        SendMessage(WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
    // The count is used as an index next, so an answer outside 0 to length would write outside the
    // buffer.
    copied = std::clamp<LRESULT>(copied, 0, length);
    buffer[static_cast<size_t>(copied)] = 0;
    return CStringW(buffer.data());
}

BOOL CDxRichEdit::SetReadOnly(BOOL readOnly) {
    return SendMessage(EM_SETREADONLY, readOnly ? 1 : 0) != 0;
}

void CDxRichEdit::SetLimitText(UINT limit) {
    SendMessage(EM_EXLIMITTEXT, limit);
}

void CDxRichEdit::SetWordWrap(BOOL on) {
    // The field changes before the notice goes out, because the services may ask the host for the
    // property bits during the call and must get the new state.
    m_flags = on ? (m_flags | DXRE_WORDWRAP) : (m_flags & ~DXRE_WORDWRAP);
    PropertyBitsChange(TXTBIT_WORDWRAP, on ? TXTBIT_WORDWRAP : 0);
}

void CDxRichEdit::SetRichText(BOOL on) {
    m_flags = on ? (m_flags | DXRE_RICHTEXT) : (m_flags & ~DXRE_RICHTEXT);
    PropertyBitsChange(TXTBIT_RICHTEXT, on ? TXTBIT_RICHTEXT : 0);
}

BOOL CDxRichEdit::SetSaveSelection(BOOL on) {
    m_flags = on ? (m_flags | DXRE_SAVESELECTION) : (m_flags & ~DXRE_SAVESELECTION);
    PropertyBitsChange(TXTBIT_SAVESELECTION, on ? TXTBIT_SAVESELECTION : 0);
    return on;
}

void CDxRichEdit::SetParaAlignment(WORD alignment) {
    m_paraFormat.wAlignment = alignment;
    PropertyBitsChange(TXTBIT_PARAFORMATCHANGE, 0);
}

void CDxRichEdit::SetParaOffset(LONG offset) {
    m_paraFormat.dxOffset = offset;
    PropertyBitsChange(TXTBIT_PARAFORMATCHANGE, 0);
}

COLORREF CDxRichEdit::SetTextColor(COLORREF color) {
    COLORREF previous = m_charFormat.crTextColor;
    m_charFormat.crTextColor = color;
    PropertyBitsChange(TXTBIT_CHARFORMATCHANGE, TXTBIT_CHARFORMATCHANGE);
    return previous;
}

void CDxRichEdit::GetSel(int* start, int* end) {
    DWORD s = 0;
    DWORD e = 0;
    // The positions come back through the two pointers, since the message's packed result has only
    // 16 bits for each.
    SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    if (start)
        *start = static_cast<int>(s);
    if (end)
        *end = static_cast<int>(e);
}

void CDxRichEdit::SetSel(DWORD selection, BOOL noScroll) {
    // 0x00050002 selects from 2 to 5. Each half is passed on unsigned, so positions end at 65535
    // and neither half can stand for -1.
    SendMessage(EM_SETSEL, LOWORD(selection), HIWORD(selection));
    if (!noScroll)
        SendMessage(EM_SCROLLCARET);
}

// A null text is replaced by an empty one, which deletes the selection.
void CDxRichEdit::ReplaceSel(LPCWSTR text, BOOL canUndo) {
    SendMessage(EM_REPLACESEL, canUndo ? 1 : 0, reinterpret_cast<LPARAM>(text ? text : L""));
}

// ---- Virtual operations

BOOL CDxRichEdit::OnSetCursor() {
    if (!GetTextServices() || !m_container)
        return FALSE;
    HWND hwnd = m_container->GetHwnd();
    POINT pt{0, 0};
    GetCursorPos(&pt);
    if (hwnd)
        ScreenToClient(hwnd, &pt);
    // The rectangle and the converted cursor position are compared in the client coordinates of
    // the container's window.
    RECT client;
    GetClientRect(&client);
    if (!PtInRect(&client, pt))
        return FALSE;
    HDC dc = hwnd ? ::GetDC(hwnd) : nullptr;
    GetTextServices()->OnTxSetCursor(DVASPECT_CONTENT, -1, nullptr, nullptr, dc, nullptr, &client,
                                     pt.x, pt.y);
    if (dc)
        ::ReleaseDC(hwnd, dc);
    return TRUE;
}

UINT CDxRichEdit::GetDlgCode() {
    return (m_editStyle & ES_WANTRETURN) ? DXDLGC_EDIT_WANTRETURN : DXDLGC_EDIT;
}

void CDxRichEdit::OnScrollTimer(UINT id) {
    if (id == kScrollRepaintTimer) {
        // One repaint for each time the timer is set: it is stopped at its first tick.
        Invalidate();
        KillTimer(kScrollRepaintTimer);
        return;
    }
    CDxPanelEx::OnScrollTimer(id);
}

BOOL CDxRichEdit::OnScroll(BOOL vertical, int code, int position) {
    // A call that comes in while the services are scrolling returns at once, so that a scroll
    // cannot set off another one.
    if (m_flags & DXRE_SCROLLSYNC)
        return FALSE;
    m_flags |= DXRE_SCROLLSYNC;
    // Starts as a failure, so the method returns FALSE when there are no services to scroll the
    // text.
    LRESULT result = -1;
    if (ITextServices* services = GetTextServices())
        services->TxSendMessage(vertical ? WM_VSCROLL : WM_HSCROLL,
                                MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(position)), 0,
                                &result);
    m_flags &= ~DXRE_SCROLLSYNC;
    // The bar goes where the text went: the engine's line and page steps are its own.
    LONG minPos = 0, maxPos = 0, pos = 0, page = 0;
    BOOL enabled = FALSE;
    ITextServices* services = GetTextServices();
    // With S_OK the bar is set as if its thumb had been dragged to the reported position: if a
    // line step took the text to 48, the bar goes to 48. Without services E_FAIL leads to the base
    // class, which handles the original code itself.
    HRESULT hr = !services  ? E_FAIL
                 : vertical ? services->TxGetVScroll(&minPos, &maxPos, &pos, &page, &enabled)
                            : services->TxGetHScroll(&minPos, &maxPos, &pos, &page, &enabled);
    if (hr == S_OK)
        CDxPanelEx::OnScroll(vertical, SB_THUMBPOSITION, static_cast<int>(pos));
    else
        CDxPanelEx::OnScroll(vertical, code, position);
    return result == 0;
}

BOOL CDxRichEdit::DefProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (ITextServices* services = GetTextServices()) {
        LRESULT answer = 0;
        // Any answer but S_OK, such as S_FALSE for a message the services did not process, leaves
        // *result untouched and passes the message to the base class.
        if (services->TxSendMessage(message, wParam, lParam, &answer) == S_OK) {
            *result = answer;
            return TRUE;
        }
    }
    return CDxPanelEx::DefProcessMessage(message, wParam, lParam, result);
}

// ---- The message map

BOOL CDxRichEdit::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // Empty means the message was not taken here and goes to the base class. A value, 0 included,
    // ends the handling, so a case that forgets to set it lets the base class run as well.
    std::optional<LRESULT> answer;
    switch (message) {
    case WM_CREATE:
        answer = OnEditCreate();
        break;
    case WM_DESTROY:
        answer = OnEditDestroy();
        break;
    case WM_PAINT:
        answer = OnEditPaint(reinterpret_cast<HDC>(wParam));
        break;
    case WM_NCCALCSIZE:
        answer = OnEditNcCalcSize();
        break;
    case WM_SETFOCUS:
        answer = OnEditSetFocus();
        break;
    case WM_KILLFOCUS:
        answer = OnEditKillFocus();
        break;
    case WM_TIMER:
        // The timer id is the low byte of wParam: 0x106 gives 6, which is kScrollRepaintTimer.
        OnScrollTimer(static_cast<UINT>(wParam & 0xFF));
        answer = 0;
        break;
    case WM_DXTIMER:
        // Timers for the services arrive under a message of their own and are renamed to the
        // WM_TIMER they understand; this keeps them apart from the scroll timers above.
        answer = Forward(WM_TIMER, wParam, 0);
        break;
    case WM_LBUTTONDOWN:
        // Focus is taken before the click is forwarded, so that the services are already active
        // when they place the caret.
        if (m_container && m_container->GetFocus() != m_handle)
            SetFocus();
        ForwardCurrent();
        answer = 0;
        break;
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK: // the text services' double click (a word), not a press of the window
    case WM_MOUSEMOVE:
        ForwardCurrent();
        answer = 0;
        break;
    case WM_KEYDOWN:
        answer = OnKeyDown(static_cast<UINT>(wParam));
        break;
    case WM_CHAR:
        answer = OnChar(static_cast<WCHAR>(wParam));
        break;
    case WM_SETFONT:
        // A failed measurement has left the old format in place, so there is no change to
        // announce.
        if (InitCharFormat(&m_charFormat, reinterpret_cast<HFONT>(wParam)) == 0)
            PropertyBitsChange(TXTBIT_CHARFORMATCHANGE, TXTBIT_CHARFORMATCHANGE);
        answer = 0;
        break;
    case WM_SETTEXT:
        answer = OnSetText(reinterpret_cast<LPCWSTR>(lParam));
        break;
    case EM_SETPARAFORMAT: {
        auto* format = reinterpret_cast<const PARAFORMAT2*>(lParam);
        // The size field tells the structure versions apart; only the full PARAFORMAT2 is let
        // through, and a shorter or unset one is answered with 0.
        if (!format || format->cbSize != sizeof(PARAFORMAT2)) {
            answer = 0;
            break;
        }
        ForwardCurrent();
        answer = 1;
        break;
    }
    case EM_SETCHARFORMAT: {
        auto* format = reinterpret_cast<const CHARFORMAT2W*>(lParam);
        if (!format || format->cbSize != sizeof(CHARFORMAT2W)) {
            answer = 0;
            break;
        }
        if (wParam & (SCF_SELECTION | SCF_WORD)) {
            // The text has one format: a format for a part of it is refused rather than
            // spread over the whole text.
            if (!SelectionCoversText()) {
                answer = 0;
                break;
            }
            ForwardCurrent();
        } else {
            // Taken over whole and not merged by dwMask, so a field the caller left at zero
            // replaces the earlier value.
            m_charFormat = *format;
            PropertyBitsChange(TXTBIT_CHARFORMATCHANGE, TXTBIT_CHARFORMATCHANGE);
        }
        answer = 1;
        break;
    }
    case EM_SETREADONLY:
        // The drop registration is not touched: the drop target asks IsReadOnly at each step, so
        // an edit made read-only during a drag still refuses the drop.
        m_editStyle = wParam ? (m_editStyle | ES_READONLY) : (m_editStyle & ~ES_READONLY);
        PropertyBitsChange(TXTBIT_READONLY, wParam ? TXTBIT_READONLY : 0);
        answer = 1;
        break;
    case EM_EXLIMITTEXT:
        // Zero asks for the default, 0x7FFF or 32767 characters.
        m_limit = wParam ? static_cast<UINT>(wParam) : kDefaultLimit;
        PropertyBitsChange(TXTBIT_MAXLENGTHCHANGE, TXTBIT_MAXLENGTHCHANGE);
        answer = 1;
        break;
    default:
        break;
    }
    if (answer) {
        m_msgHandled = TRUE;
        *result = *answer;
        return TRUE;
    }
    return CDxPanelEx::ProcessMessage(message, wParam, lParam, result);
}

LRESULT CDxRichEdit::OnEditCreate() {
    LRESULT created = 0;
    CDxPanelEx::ProcessMessage(WM_CREATE, 0, 0, &created);
    // Nothing has been acquired yet, so a refusal by the base class needs no clean-up here.
    if (created != 0)
        return 1;
    // Both formats must be filled before the host is initialised, since the services may ask for
    // them as they start.
    InitCharFormat(&m_charFormat, nullptr);
    InitParaFormat(&m_paraFormat);
    m_host = new CDxTextHost;
    // The edit's own reference. It is given back once: below when Init fails, otherwise in
    // OnEditDestroy or the destructor.
    m_host->AddRef();
    if (!m_host->Init(this)) {
        m_host->Release();
        m_host = nullptr;
        return -1;
    }
    ITextServices* services = m_host->GetTextServices();
    // The services are active in place from here on but start like an edit without focus;
    // OnEditSetFocus makes them UI-active later.
    services->OnTxInPlaceActivate(nullptr);
    m_host->SetActive(FALSE);
    services->OnTxUIDeactivate();
    Forward(WM_KILLFOCUS, 0, 0);

    LRESULT options = SendMessage(EM_GETLANGOPTIONS);
    // Only three options are changed and the others keep their state. With IMF_AUTOFONT off the
    // engine does not switch fonts by itself when the keyboard layout changes.
    options = (options | IMF_AUTOKEYBOARD | IMF_DUALFONT) & ~static_cast<LRESULT>(IMF_AUTOFONT);
    SendMessage(EM_SETLANGOPTIONS, 0, options);

    // Text given before creation could not reach any services, so it is handed over now. It goes
    // through OnSetText, where a text longer than "maxbuf" raises the limit.
    SetWindowText(GetText().GetString());

    if (!IsReadOnly() && m_container)
        m_dropRegistered = m_container->RegisterDropTarget(m_handle, &m_dropTarget);
    return 0;
}

LRESULT CDxRichEdit::OnEditDestroy() {
    // Revokes exactly what was registered, whatever the read-only flag says now.
    if (m_dropRegistered && m_container)
        m_container->RevokeDropTarget(m_handle);
    // Clearing this, and m_host below, leaves the destructor nothing to undo after a normal
    // WM_DESTROY.
    m_dropRegistered = FALSE;
    OnDestroy();
    if (m_host) {
        if (ITextServices* services = m_host->GetTextServices())
            services->OnTxInPlaceDeactivate();
        m_host->Release();
        m_host = nullptr;
    }
    return 0;
}

LRESULT CDxRichEdit::OnEditPaint(HDC dc) {
    ITextServices* services = GetTextServices();
    if (!dc || !services)
        return 0;
    int saved = SaveDC(dc);
    RECT client;
    GetClientRect(&client);
    std::optional<CDxAlphaGuard> alpha;
    if (m_container && m_container->IsLayered())
        alpha.emplace(dc, client);
    RECT update = client;
    services->TxDraw(DVASPECT_CONTENT, 0, nullptr, nullptr, dc, nullptr, &client, nullptr, &update,
                     nullptr, 0, TXTVIEW_ACTIVE);
    // Ended by hand before RestoreDC; left to the end of the scope, the guard would finish only
    // after the DC's state had been put back.
    alpha.reset();
    RestoreDC(dc, saved);
    return 0;
}

LRESULT CDxRichEdit::OnEditNcCalcSize() {
    OnNcCalcSize();
    const RECT& client = m_clientRect;
    long long width =
        static_cast<long long>(client.right) - client.left - m_inset.left - m_inset.right;
    long long height =
        static_cast<long long>(client.bottom) - client.top - m_inset.top - m_inset.bottom;
    // Insets larger than the client area must not give a negative size: a width of 3 with insets
    // of 2 and 2 comes to -1 and is stored as 0.
    int textWidth = static_cast<int>(std::clamp<long long>(width, 0, INT32_MAX));
    int textHeight = static_cast<int>(std::clamp<long long>(height, 0, INT32_MAX));
    m_horz.nPage = static_cast<UINT>(textWidth);
    m_vert.nPage = static_cast<UINT>(textHeight);
    // The page sizes above are kept even before the host exists; the HIMETRIC values only matter
    // to the services.
    if (!m_host)
        return 0;
    HWND hwnd = m_container ? m_container->GetHwnd() : nullptr;
    HDC dc = ::GetDC(hwnd);
    // The services measure in HIMETRIC, hundredths of a millimetre: 96 pixels at 96 dpi are one
    // inch, or 2540 units.
    m_extent.cx = DxPixelToHimetricX(dc, textWidth);
    m_extent.cy = DxPixelToHimetricY(dc, textHeight);
    m_viewInset.left = DxPixelToHimetricX(dc, m_inset.left);
    m_viewInset.right = DxPixelToHimetricX(dc, m_inset.right);
    // Centring needs a plain, single-line edit. DXRE_RICHTEXT is among the default flags, so
    // "vcenter" has no effect until "rich" is turned off.
    if (!(m_flags & DXRE_RICHTEXT) && (m_flags & DXRE_VCENTER) && !(m_editStyle & ES_MULTILINE)) {
        // Half of the height the line leaves free goes above it and half below: 20 pixels with a
        // tmHeight of 16 leave 4, so about 2 on each side, halved after the conversion.
        int centred = DxPixelToHimetricY(dc, textHeight - m_textMetrics.tmHeight) / 2;
        m_viewInset.top = centred;
        m_viewInset.bottom = centred;
    } else {
        m_viewInset.top = DxPixelToHimetricY(dc, m_inset.top);
        m_viewInset.bottom = DxPixelToHimetricY(dc, m_inset.bottom);
    }
    if (dc)
        ::ReleaseDC(hwnd, dc);
    // Sent last, when the extent and all four insets are in place, because the services may read
    // them back during the call.
    PropertyBitsChange(TXTBIT_EXTENTCHANGE | TXTBIT_CLIENTRECTCHANGE,
                       TXTBIT_EXTENTCHANGE | TXTBIT_CLIENTRECTCHANGE);
    return 0;
}

LRESULT CDxRichEdit::OnEditSetFocus() {
    OnSetFocus();
    if (m_host) {
        // The host is marked active before the services are activated and get the message, so that
        // they find it active if they ask. OnEditKillFocus keeps the same order with the opposite
        // state.
        m_host->SetActive(TRUE);
        if (ITextServices* services = m_host->GetTextServices())
            services->OnTxUIActivate();
        ForwardCurrent();
    }
    return 0;
}

LRESULT CDxRichEdit::OnEditKillFocus() {
    OnKillFocus();
    if (m_host) {
        m_host->SetActive(FALSE);
        if (ITextServices* services = m_host->GetTextServices())
            services->OnTxUIDeactivate();
        ForwardCurrent();
        // Comes after the services have handled the loss of focus, so the caret ends up hidden
        // whatever they did with it.
        m_host->TxShowCaret(FALSE);
    }
    return 0;
}

LRESULT CDxRichEdit::OnKeyDown(UINT key) {
    // Plain Enter in an edit that does not want it goes to the host window as the OK command and
    // is kept from the services. Ctrl+Enter, or ES_WANTRETURN, lets it through as an ordinary key.
    if (key == VK_RETURN && !(m_editStyle & ES_WANTRETURN) && !CtrlDown()) {
        if (HWND hwnd = m_container ? m_container->GetHwnd() : nullptr)
            SendMessageW(hwnd, WM_COMMAND, IDOK, 0);
        return 0;
    }
    ForwardCurrent();
    return 0;
}

LRESULT CDxRichEdit::OnChar(WCHAR ch) {
    bool ctrl = CtrlDown();
    // The WM_CHAR that follows a key press is judged separately here: without the line-break test,
    // an Enter that OnKeyDown turned into OK would still reach the text as a character.
    bool pass = true;
    if (ch == L'\t')
        pass = ctrl;
    else if (ch == L'\n' || ch == L'\r')
        pass = ctrl || (m_editStyle & ES_WANTRETURN);
    else if ((m_editStyle & ES_NUMBER) && ch >= 0x20)
        pass = IsNumberChar(ch); // editing keys (backspace and the like) still work
    if (pass)
        ForwardCurrent();
    return 0;
}

LRESULT CDxRichEdit::OnSetText(LPCWSTR text) {
    ITextServices* services = GetTextServices();
    if (!services)
        return 0;
    const DXMSG* msg = GetCurrentMessage();
    LRESULT ignored = 0;
    HRESULT hr = services->TxSendMessage(WM_SETTEXT, msg ? msg->wParam : 0,
                                         reinterpret_cast<LPARAM>(text), &ignored);
    if (hr < 0)
        return 0;
    // Lone CR and LF are stored as CR LF: the stored length is the one the limit must hold.
    size_t length = text ? std::wcslen(text) : 0;
    LRESULT stored = 0;
    services->TxSendMessage(WM_GETTEXTLENGTH, 0, 0, &stored);
    // For "a\nb" wcslen gives 3 while the stored form has 4 characters, so 4 counts. A negative
    // answer is taken as 0 before the cast to an unsigned type.
    length = std::max(length, static_cast<size_t>(std::max<LRESULT>(stored, 0)));
    // The limit only rises here: a text of 4 lifts a limit of 2 to 4 and leaves a limit of 100
    // alone.
    if (length > m_limit)
        m_limit = static_cast<UINT>(std::min<size_t>(length, UINT32_MAX));
    return 1;
}

// ---- Drops

void CDxRichEdit::CDropTarget::DragEnter(IDxDataObject* data, DWORD keys, POINT, DWORD* effect) {
    // Kept for DragOver, which receives no data object to ask.
    m_accepts = data && data->HasFormat(CF_UNICODETEXT) && !m_edit->IsReadOnly() &&
                m_edit->GetTextServices();
    if (effect)
        *effect = DxNarrowDropEffect(keys, *effect, m_accepts);
}

void CDxRichEdit::CDropTarget::DragOver(DWORD keys, POINT, DWORD* effect) {
    if (effect)
        *effect = DxNarrowDropEffect(keys, *effect, m_accepts && !m_edit->IsReadOnly());
}

void CDxRichEdit::CDropTarget::Drop(IDxDataObject* data, DWORD keys, POINT point, DWORD* effect) {
    const BOOL accepts = m_accepts && data && !m_edit->IsReadOnly() && m_edit->GetTextServices();
    // The drag ends here whatever comes of it, so its state is cleared first, after the local copy
    // has been taken.
    m_accepts = FALSE;
    // A caller that passes no effect is treated as offering a copy.
    DWORD chosen = DxNarrowDropEffect(keys, effect ? *effect : DROPEFFECT_COPY, accepts);
    // The text is read before the caret moves, so a failed read leaves the edit as it was and
    // reports no effect.
    CStringW text;
    if (chosen != DROPEFFECT_NONE && !ReadDroppedText(data, &text))
        chosen = DROPEFFECT_NONE;
    if (chosen != DROPEFFECT_NONE) {
        // Inserting text sends notifications, and a receiver may let go of the edit. The reference
        // keeps it alive until both calls are done; after the block only local values are used.
        CDxRefHolder<CDxWindow> hold(m_edit);
        HWND hwnd = m_edit->GetContainer() ? m_edit->GetContainer()->GetHwnd() : nullptr;
        POINT client = point;
        if (hwnd)
            ScreenToClient(hwnd, &client);
        m_edit->SetCaretAt(client);
        m_edit->InsertDroppedText(text);
    }
    if (effect)
        *effect = chosen;
}

BOOL CDxRichEdit::CDropTarget::ReadDroppedText(IDxDataObject* data, CStringW* text) {
    FORMATETC format{CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (data->GetData(&format, &medium) != S_OK)
        return FALSE;
    BOOL read = FALSE;
    if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
        if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(medium.hGlobal))) {
            // The block need not end in a zero, so the search for one stops at its size: a block
            // of 12 bytes holds at most 6 characters where wchar_t has 2 bytes.
            const size_t limit = GlobalSize(medium.hGlobal) / sizeof(wchar_t);
            *text = CStringW(std::wstring(chars, wcsnlen(chars, limit)).c_str());
            GlobalUnlock(medium.hGlobal);
            read = TRUE;
        }
    }
    // Runs for every medium GetData delivered, also one of another type or one that could not be
    // locked; otherwise its memory would leak.
    ReleaseStgMedium(&medium);
    return read;
}

BOOL CDxRichEdit::SelectionCoversText() {
    int start = 0, end = 0;
    GetSel(&start, &end);
    const LRESULT length = Forward(WM_GETTEXTLENGTH, 0, 0);
    // Works for either order of the two ends and for an end past the last character: with a length
    // of 5, 0 to 5 and 0 to 6 cover the text, 1 to 5 does not.
    return std::min(start, end) <= 0 && std::max(start, end) >= length;
}

void CDxRichEdit::SetCaretAt(POINT client) {
    // The text services place the caret where a click lands.
    const LPARAM at = MAKELPARAM(static_cast<WORD>(client.x), static_cast<WORD>(client.y));
    // Built by hand and sent straight to the services, as no mouse message is current during a
    // drop. The button-up must follow, or the services would go on treating mouse moves as
    // selecting.
    Forward(WM_LBUTTONDOWN, MK_LBUTTON, at);
    Forward(WM_LBUTTONUP, 0, at);
}

void CDxRichEdit::InsertDroppedText(const CStringW& text) {
    // The character filter of typing: no Tab, line breaks only where Enter reaches the text,
    // only the number characters in a number edit.
    std::wstring kept;
    for (int i = 0; i < text.GetLength(); ++i) {
        const WCHAR ch = text[i];
        // Tested before the control characters, because both line breaks lie below 0x20. In a
        // number edit without ES_WANTRETURN, "12\t3a\r\n" is reduced to "123".
        if (ch == L'\r' || ch == L'\n') {
            if (m_editStyle & ES_WANTRETURN)
                kept.push_back(ch);
        } else if (ch < 0x20 || ch == 0x7F) {
            continue;
        } else if (!(m_editStyle & ES_NUMBER) || IsNumberChar(ch)) {
            kept.push_back(ch);
        }
    }
    // When the filter leaves nothing, ReplaceSel is skipped, since an empty replacement would
    // delete selected text.
    if (!kept.empty())
        ReplaceSel(kept.c_str(), TRUE);
}

} // namespace ZeDiruvu
