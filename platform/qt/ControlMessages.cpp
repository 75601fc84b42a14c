// The control messages: one table from message to handler. Each handler unpacks the message's
// parameters once and calls the adapter's typed operation; Win32's answers for a wrong index or
// a missing buffer are given here, once, for every control.

#include "ControlAdapter.h"

#include <algorithm>
#include <cwchar>
#include <unordered_map>

namespace plat::qt {
namespace {

using Handler = LRESULT (*)(ControlAdapter&, WPARAM, LPARAM);

// A null lParam becomes an empty string, since building a std::wstring from a null pointer is
// undefined. The text is copied, so the adapter is never handed the sender's pointer itself.
std::wstring TextParam(LPARAM lParam) {
    const auto* text = reinterpret_cast<LPCWSTR>(lParam);
    return text ? std::wstring(text) : std::wstring();
}

// Copies `text` into a caller's buffer of `size` characters (terminated, cut when short).
LRESULT CopyOut(const std::wstring& text, LPWSTR buffer, size_t size) {
    // This must come before the subtraction below: with `size` 0, `size - 1` would wrap to the
    // largest size_t and the whole text would be copied.
    if (!buffer || size == 0)
        return 0;
    // One character is kept back for the terminator. "Hello" into a buffer of 4 gives n = min(5,
    // 3) = 3: the caller gets "Hel" with its terminator and the answer 3.
    const size_t n = std::min(text.size(), size - 1);
    std::wmemcpy(buffer, text.data(), n);
    buffer[n] = L'\0';
    return static_cast<LRESULT>(n);
}

// WPARAM is unsigned, so a sender's -1 arrives with all its bits set; going through the signed
// INT_PTR makes it -1 again. SetItemState compares against that -1, and other handlers pass it on.
int Index(WPARAM wParam) {
    return static_cast<int>(static_cast<INT_PTR>(wParam));
}

// ---- Text ----
LRESULT SetText(ControlAdapter& c, WPARAM, LPARAM l) {
    c.SetText(TextParam(l));
    // Called directly rather than by sending WM_SETTEXT again, which would come back to this
    // handler through the table.
    DefWindowProcW(c.Hwnd(), WM_SETTEXT, 0, l); // the window's title follows
    return TRUE;
}
LRESULT GetText(ControlAdapter& c, WPARAM w, LPARAM l) {
    // An adapter that gives no text leaves the answer to the window's title, which SetText keeps
    // up to date. An empty text is still an answer and does not fall through.
    if (auto text = c.Text())
        return CopyOut(*text, reinterpret_cast<LPWSTR>(l), w);
    return DefWindowProcW(c.Hwnd(), WM_GETTEXT, w, l);
}
LRESULT GetTextLength(ControlAdapter& c, WPARAM w, LPARAM l) {
    // Makes the same choice as GetText, so that the length a caller sizes its buffer by belongs to
    // the text it then receives. The terminator is not counted.
    if (auto text = c.Text())
        return static_cast<LRESULT>(text->size());
    return DefWindowProcW(c.Hwnd(), WM_GETTEXTLENGTH, w, l);
}

// ---- Edits ----
LRESULT SetReadOnly(ControlAdapter& c, WPARAM w, LPARAM) {
    // The adapter is asked first: when it refuses, the style bit stays as it was and still agrees
    // with the control.
    if (!c.SetReadOnly(w != 0))
        return FALSE;
    // The style says what the edit is, as Win32's does.
    const LONG_PTR style = GetWindowLongPtrW(c.Hwnd(), GWL_STYLE);
    SetWindowLongPtrW(c.Hwnd(), GWL_STYLE, w ? (style | ES_READONLY) : (style & ~ES_READONLY));
    return TRUE;
}

// ---- Buttons ----
LRESULT GetCheck(ControlAdapter& c, WPARAM, LPARAM) {
    return c.Check();
}
LRESULT SetCheck(ControlAdapter& c, WPARAM w, LPARAM) {
    c.SetCheck(static_cast<int>(w));
    return 0;
}
LRESULT Click(ControlAdapter& c, WPARAM, LPARAM) {
    c.Click();
    return 0;
}

// ---- Drop-down lists ----
LRESULT AddString(ControlAdapter& c, WPARAM, LPARAM l) {
    // The index -1 asks for the end of the list, so adding shares one operation with
    // CB_INSERTSTRING, where a sender may pass -1 itself.
    return c.InsertString(-1, TextParam(l));
}
LRESULT InsertString(ControlAdapter& c, WPARAM w, LPARAM l) {
    return c.InsertString(Index(w), TextParam(l));
}
LRESULT DeleteString(ControlAdapter& c, WPARAM w, LPARAM) {
    return c.DeleteString(Index(w));
}
LRESULT ResetContent(ControlAdapter& c, WPARAM, LPARAM) {
    c.ResetContent();
    return 0;
}
LRESULT GetCount(ControlAdapter& c, WPARAM, LPARAM) {
    return c.Count();
}
LRESULT GetCurSel(ControlAdapter& c, WPARAM, LPARAM) {
    return c.CurSel();
}
LRESULT SetCurSel(ControlAdapter& c, WPARAM w, LPARAM) {
    // Win32 callers clear the selection with -1, so the sign has to survive the conversion in
    // Index.
    return c.SetCurSel(Index(w));
}
LRESULT GetItemData(ControlAdapter& c, WPARAM w, LPARAM) {
    // CB_ERR is -1, so an item whose stored data is -1 reads the same as a wrong index.
    return c.ItemData(Index(w)).value_or(CB_ERR);
}
LRESULT SetItemData(ControlAdapter& c, WPARAM w, LPARAM l) {
    return c.SetItemData(Index(w), l) ? 0 : CB_ERR;
}
LRESULT GetLbText(ControlAdapter& c, WPARAM w, LPARAM l) {
    // The index is checked before the buffer: a wrong one answers CB_ERR, while a null buffer for
    // an existing item answers 0 from CopyOut.
    auto text = c.ItemText(Index(w));
    if (!text)
        return CB_ERR;
    // The caller's buffer holds the whole text (CB_GETLBTEXTLEN + 1), as Win32 assumes.
    return CopyOut(*text, reinterpret_cast<LPWSTR>(l), text->size() + 1);
}
LRESULT GetLbTextLen(ControlAdapter& c, WPARAM w, LPARAM) {
    auto text = c.ItemText(Index(w));
    return text ? static_cast<LRESULT>(text->size()) : CB_ERR;
}

// ---- List views ----
LRESULT InsertColumn(ControlAdapter& c, WPARAM w, LPARAM l) {
    const auto* column = reinterpret_cast<const LVCOLUMNW*>(l);
    if (!column)
        return -1;
    // Fields whose mask bit is clear may hold garbage, so each is read only after its bit is
    // tested. A missing text becomes an empty heading, and a missing width is passed on as -1.
    const std::wstring text = (column->mask & LVCF_TEXT) && column->pszText ? column->pszText : L"";
    return c.InsertColumn(Index(w), text, (column->mask & LVCF_WIDTH) ? column->cx : -1);
}
// LVITEMW's fields, applied to an item that exists (iSubItem > 0: its text only).
bool ApplyItem(ControlAdapter& c, const LVITEMW& item) {
    bool ok = true;
    if ((item.mask & LVIF_TEXT) && item.pszText)
        ok = c.SetItemText(item.iItem, item.iSubItem, item.pszText) && ok;
    if (item.iSubItem == 0 && (item.mask & LVIF_PARAM))
        ok = c.SetItemParam(item.iItem, item.lParam) && ok;
    if (item.iSubItem == 0 && (item.mask & LVIF_STATE))
        ok = c.SetItemState(item.iItem, item.state, item.stateMask) && ok;
    return ok;
}
// Only whole items can be inserted, so a subitem is refused with -1. Text and param go in with the
// insertion itself; ApplyItem is not used here because it needs an item that exists.
LRESULT InsertItem(ControlAdapter& c, WPARAM, LPARAM l) {
    const auto* item = reinterpret_cast<const LVITEMW*>(l);
    if (!item || item->iSubItem != 0)
        return -1;
    const std::wstring text = (item->mask & LVIF_TEXT) && item->pszText ? item->pszText : L"";
    const int index = c.InsertItem(item->iItem, text, (item->mask & LVIF_PARAM) ? item->lParam : 0);
    // The state goes to the index the adapter returned, not to the one the caller asked for. Its
    // result does not change the answer: the item is in the list by then.
    if (index >= 0 && (item->mask & LVIF_STATE))
        c.SetItemState(index, item->state, item->stateMask);
    return index;
}
LRESULT SetItem(ControlAdapter& c, WPARAM, LPARAM l) {
    const auto* item = reinterpret_cast<const LVITEMW*>(l);
    return item && ApplyItem(c, *item) ? TRUE : FALSE;
}
LRESULT GetItem(ControlAdapter& c, WPARAM, LPARAM l) {
    auto* item = reinterpret_cast<LVITEMW*>(l);
    // Asking for the param also tells whether the item exists, whatever the mask wants. The
    // dereference under LVIF_PARAM below relies on this check.
    if (!item || !c.ItemParam(item->iItem))
        return FALSE;
    if (item->mask & LVIF_TEXT) {
        auto text = c.SubItemText(item->iItem, item->iSubItem);
        if (!text)
            return FALSE;
        // A negative cchTextMax is raised to 0 first, as the cast to size_t would turn it into a
        // huge size. With 0, or a null pszText, CopyOut writes nothing.
        CopyOut(*text, item->pszText, static_cast<size_t>(std::max(item->cchTextMax, 0)));
    }
    if (item->mask & LVIF_PARAM)
        item->lParam = *c.ItemParam(item->iItem);
    if (item->mask & LVIF_STATE)
        item->state = c.ItemState(item->iItem, item->stateMask);
    return TRUE;
}
// The item comes from wParam, and neither iItem nor the mask is read. A null pszText empties the
// cell here, whereas in ApplyItem it leaves the text as it is.
LRESULT SetItemText(ControlAdapter& c, WPARAM w, LPARAM l) {
    const auto* item = reinterpret_cast<const LVITEMW*>(l);
    return item && c.SetItemText(Index(w), item->iSubItem, item->pszText ? item->pszText : L"");
}
LRESULT GetItemText(ControlAdapter& c, WPARAM w, LPARAM l) {
    auto* item = reinterpret_cast<LVITEMW*>(l);
    if (!item)
        return 0;
    auto text = c.SubItemText(Index(w), item->iSubItem);
    // An item or subitem without text leaves an empty string in the buffer and answers 0, so the
    // caller does not read old contents.
    return CopyOut(text.value_or(L""), item->pszText,
                   static_cast<size_t>(std::max(item->cchTextMax, 0)));
}
LRESULT SetItemState(ControlAdapter& c, WPARAM w, LPARAM l) {
    const auto* item = reinterpret_cast<const LVITEMW*>(l);
    if (!item)
        return FALSE;
    const int index = Index(w);
    if (index == -1) { // every item
        bool ok = true;
        // A refusal does not stop the loop: the remaining items still get the state, and the
        // answer is then FALSE. An empty list answers TRUE.
        for (int i = 0; i < c.ItemCount(); ++i)
            ok = c.SetItemState(i, item->state, item->stateMask) && ok;
        return ok;
    }
    return c.SetItemState(index, item->state, item->stateMask);
}
LRESULT GetItemState(ControlAdapter& c, WPARAM w, LPARAM l) {
    return c.ItemState(Index(w), static_cast<UINT>(l));
}
LRESULT GetItemCount(ControlAdapter& c, WPARAM, LPARAM) {
    return c.ItemCount();
}
LRESULT DeleteItem(ControlAdapter& c, WPARAM w, LPARAM) {
    return c.DeleteItem(Index(w));
}
LRESULT DeleteAllItems(ControlAdapter& c, WPARAM, LPARAM) {
    return c.DeleteAllItems();
}
LRESULT GetNextItem(ControlAdapter& c, WPARAM w, LPARAM l) {
    // In Win32 a start of -1 begins the search before the first item, so this index too must
    // arrive signed.
    return c.NextItem(Index(w), static_cast<UINT>(l));
}
LRESULT SetExtendedStyle(ControlAdapter& c, WPARAM w, LPARAM l) {
    // wParam: the bits to change (0: all), lParam: their values.
    return c.SetExtendedStyle(w ? static_cast<DWORD>(w) : 0xFFFFFFFFu, static_cast<DWORD>(l));
}
LRESULT GetExtendedStyle(ControlAdapter& c, WPARAM, LPARAM) {
    return c.ExtendedStyle();
}

// ---- Progress bars ----
LRESULT PackedRange(ControlAdapter& c) {
    const auto [lo, hi] = c.Range();
    return MAKELONG(static_cast<WORD>(lo), static_cast<WORD>(hi));
}
LRESULT SetRange16(ControlAdapter& c, WPARAM, LPARAM l) {
    // Read before SetRange overwrites it, since the message answers with the previous range. The
    // setters for position and step keep the same order.
    const LRESULT old = PackedRange(c);
    // Both limits share lParam and are taken as unsigned words, 0 to 65535: 0x00640000 means 0 to
    // 100.
    c.SetRange(LOWORD(static_cast<DWORD_PTR>(l)), HIWORD(static_cast<DWORD_PTR>(l)));
    return old;
}
LRESULT SetRange32(ControlAdapter& c, WPARAM w, LPARAM l) {
    const LRESULT old = PackedRange(c);
    c.SetRange(static_cast<int>(w), static_cast<int>(l));
    return old;
}
LRESULT GetRange(ControlAdapter& c, WPARAM w, LPARAM) {
    const auto [lo, hi] = c.Range();
    return w ? lo : hi; // wParam TRUE asks for the low limit
}
LRESULT SetPos(ControlAdapter& c, WPARAM w, LPARAM) {
    const int old = c.Pos();
    c.SetPos(static_cast<int>(w));
    return old;
}
LRESULT DeltaPos(ControlAdapter& c, WPARAM w, LPARAM) {
    const int old = c.Pos();
    // The delta is signed: -5 at position 50 gives 45. The sum is not held to the range here; 95
    // plus 10 is handed to the adapter as 105.
    c.SetPos(old + static_cast<int>(static_cast<INT_PTR>(w)));
    return old;
}
LRESULT GetPos(ControlAdapter& c, WPARAM, LPARAM) {
    return c.Pos();
}
LRESULT SetStep(ControlAdapter& c, WPARAM w, LPARAM) {
    const int old = c.Step();
    c.SetStep(static_cast<int>(static_cast<INT_PTR>(w)));
    return old;
}
LRESULT StepIt(ControlAdapter& c, WPARAM, LPARAM) {
    const int old = c.Pos();
    const auto [lo, hi] = c.Range();
    int next = old + c.Step();
    // Only a step past the high limit wraps, and the excess is carried over: in 0 to 100 with a
    // step of 10, position 95 gives 105 and then 5, while 90 gives 100 and stays there.
    if (next > hi) // wraps, as Win32's does
        next = lo + (next - hi);
    c.SetPos(next);
    return old;
}

// ---- Date and time pickers ----
LRESULT GetSystemTime(ControlAdapter& c, WPARAM, LPARAM l) {
    auto* out = reinterpret_cast<SYSTEMTIME*>(l);
    // For the date and time picker this is more than a read: Time() first settles the digits being
    // typed, which can change the value and send DTN_DATETIMECHANGE before the answer is returned.
    // It happens even when `out` is null.
    auto time = c.Time();
    if (!out || !time)
        return GDT_ERROR;
    *out = *time;
    return GDT_VALID;
}
LRESULT SetSystemTime(ControlAdapter& c, WPARAM w, LPARAM l) {
    const auto* in = reinterpret_cast<const SYSTEMTIME*>(l);
    // Flags other than GDT_VALID answer 0 without touching the control. The picker's SetTime also
    // refuses an invalid date or time, or a date outside its years, and sends no change
    // notification for a value set this way.
    return static_cast<INT_PTR>(w) == GDT_VALID && in && c.SetTime(*in);
}

// Built on the first call and shared by all controls; the kind of control is not checked here, so
// a message goes to whichever adapter it was sent to. Each message may appear once: of two entries
// with the same key the map would keep one and silently drop the other.
const std::unordered_map<UINT, Handler>& Table() {
    static const std::unordered_map<UINT, Handler> table = {
        {WM_SETTEXT, SetText},
        {WM_GETTEXT, GetText},
        {WM_GETTEXTLENGTH, GetTextLength},
        {EM_SETREADONLY, SetReadOnly},
        {BM_GETCHECK, GetCheck},
        {BM_SETCHECK, SetCheck},
        {BM_CLICK, Click},
        {CB_ADDSTRING, AddString},
        {CB_INSERTSTRING, InsertString},
        {CB_DELETESTRING, DeleteString},
        {CB_RESETCONTENT, ResetContent},
        {CB_GETCOUNT, GetCount},
        {CB_GETCURSEL, GetCurSel},
        {CB_SETCURSEL, SetCurSel},
        {CB_GETITEMDATA, GetItemData},
        {CB_SETITEMDATA, SetItemData},
        {CB_GETLBTEXT, GetLbText},
        {CB_GETLBTEXTLEN, GetLbTextLen},
        {LVM_INSERTCOLUMNW, InsertColumn},
        {LVM_INSERTITEMW, InsertItem},
        {LVM_SETITEMW, SetItem},
        {LVM_GETITEMW, GetItem},
        {LVM_SETITEMTEXTW, SetItemText},
        {LVM_GETITEMTEXTW, GetItemText},
        {LVM_SETITEMSTATE, SetItemState},
        {LVM_GETITEMSTATE, GetItemState},
        {LVM_GETITEMCOUNT, GetItemCount},
        {LVM_DELETEITEM, DeleteItem},
        {LVM_DELETEALLITEMS, DeleteAllItems},
        {LVM_GETNEXTITEM, GetNextItem},
        {LVM_SETEXTENDEDLISTVIEWSTYLE, SetExtendedStyle},
        {LVM_GETEXTENDEDLISTVIEWSTYLE, GetExtendedStyle},
        {PBM_SETRANGE, SetRange16},
        {PBM_SETRANGE32, SetRange32},
        {PBM_GETRANGE, GetRange},
        {PBM_SETPOS, SetPos},
        {PBM_DELTAPOS, DeltaPos},
        {PBM_GETPOS, GetPos},
        {PBM_SETSTEP, SetStep},
        {PBM_STEPIT, StepIt},
        {DTM_GETSYSTEMTIME, GetSystemTime},
        {DTM_SETSYSTEMTIME, SetSystemTime},
    };
    return table;
}

} // namespace

// False means the message is not in the table, and `*result` is then left untouched. True means it
// was dispatched, even when the answer in `*result` is an error such as CB_ERR. `result` must not
// be null for a message in the table.
bool HandleControlMessage(ControlAdapter& control, UINT message, WPARAM wParam, LPARAM lParam,
                          LRESULT* result) {
    const auto& table = Table();
    auto it = table.find(message);
    if (it == table.end())
        return false;
    *result = it->second(control, wParam, lParam);
    return true;
}

} // namespace plat::qt
