// Dialog boxes: windows of the dialog class made from a template, their modal loop on our queue,
// the keyboard interface (Esc, Enter, Tab) and the calls that reach their controls by id.

#include "WindowTable.h"

#include <platform/dialogs.h>
#include <platform/gdi.h>
#include <platform/text.h>

#include <algorithm>
#include <cwchar>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace plat::user {
namespace {

constexpr wchar_t kDialogClass[] = L"#32770";
// WS_VISIBLE is left out, so the controls are created and WM_INITDIALOG is handled before anything
// appears. RunModal shows the dialog; a modeless one has to be shown by its creator.
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;

struct DialogState {
    DLGPROC proc = nullptr;
    bool ended = false;
    INT_PTR result = 0;
    int defaultId = 0; // DM_SETDEFID; 0: the BS_DEFPUSHBUTTON control
};

std::mutex g_lock;
// An entry lives from WM_NCCREATE to WM_NCDESTROY. The pointer is shared so that RunModal can
// still read the result after the window and its entry are gone.
std::map<HWND, std::shared_ptr<DialogState>> g_dialogs;

std::shared_ptr<DialogState> StateOf(HWND hwnd) {
    std::lock_guard lock(g_lock);
    auto it = g_dialogs.find(hwnd);
    return it == g_dialogs.end() ? nullptr : it->second;
}

// Returns a copy, so callers can send messages while they walk it without holding the window lock.
std::vector<HWND> ChildrenOf(HWND hwnd) {
    std::shared_lock lock(WindowLock());
    const Window* w = FindWindowLocked(hwnd);
    return w ? w->children : std::vector<HWND>{};
}

// Climbs only through child windows. For a popup GetParent gives the owner, and following that
// would count a popup owned by the dialog as part of it.
bool IsWithin(HWND dialog, HWND hwnd) {
    for (; hwnd;
         hwnd = (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD) ? GetParent(hwnd) : nullptr) {
        if (hwnd == dialog)
            return true;
    }
    return false;
}

bool ClassNameIs(HWND hwnd, const wchar_t* name) {
    auto w = FindWindowByHandle(hwnd);
    return w && w->cls && CompareNoCase(w->cls->name, name) == 0;
}

bool IsClass(HWND hwnd, const wchar_t* name, DWORD typeMaskValue, DWORD typeMask) {
    return ClassNameIs(hwnd, name) &&
           (static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)) & typeMask) == typeMaskValue;
}

int DefaultButtonId(HWND dialog) {
    // An id set by DM_SETDEFID takes precedence over the button styles; otherwise the first
    // default button in child order counts.
    if (auto state = StateOf(dialog); state && state->defaultId)
        return state->defaultId;
    for (HWND child : ChildrenOf(dialog)) {
        if (IsClass(child, L"Button", BS_DEFPUSHBUTTON, BS_TYPEMASK))
            return GetDlgCtrlID(child);
    }
    return 0;
}

bool IsTabStop(HWND hwnd) {
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
    return (style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

// WM_COMMAND as a click of button `id` (when it exists, it must be enabled).
void PressButton(HWND dialog, int id) {
    HWND button = GetDlgItem(dialog, id);
    if (button && !IsWindowEnabled(button))
        return;
    // With no such control the command is still sent, with a null lParam, so Esc and WM_CLOSE
    // reach a dialog that has no Cancel button.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

LRESULT CALLBACK DialogProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        // lpCreateParams points at a local variable of CreateDialogFromTemplate, valid only while
        // CreateWindowExW runs, so the shared pointer is copied into the map here.
        auto* state = static_cast<std::shared_ptr<DialogState>*>(cs->lpCreateParams);
        std::lock_guard lock(g_lock);
        g_dialogs[hwnd] = *state;
    }
    // Fetched before the entry is erased, so the dialog's procedure still receives WM_NCDESTROY.
    // g_lock is free again by the time the procedure runs, as it may call EndDialog, which takes
    // the same non-recursive mutex.
    auto state = StateOf(hwnd);
    if (message == WM_NCDESTROY) {
        std::lock_guard lock(g_lock);
        g_dialogs.erase(hwnd);
    }
    if (state && state->proc) {
        // Cleared first, so a procedure that returns TRUE without setting a result answers 0 and
        // not a value left from an earlier message.
        SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, 0);
        if (const INT_PTR handled = state->proc(hwnd, message, wParam, lParam))
            return message == WM_INITDIALOG ? handled : GetWindowLongPtrW(hwnd, DWLP_MSGRESULT);
    }
    return DefDlgProcW(hwnd, message, wParam, lParam);
}

bool RegisterDialogClass() {
    // Runs once, and a failure is remembered as well: later calls return false without trying
    // again.
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DialogProcedure;
        // Room for the three DWLP_ slots; DialogProcedure itself uses DWLP_MSGRESULT.
        wc.cbWndExtra = static_cast<int>(3 * sizeof(LONG_PTR));
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kDialogClass;
        return RegisterClassW(&wc) != 0;
    }();
    return registered;
}

int TemplateId(LPCWSTR name) {
    const auto value = reinterpret_cast<ULONG_PTR>(name);
    // Small values are ids packed into the pointer by MAKEINTRESOURCE and must not be
    // dereferenced. A real string is read as decimal, L"101" giving 101, and one without leading
    // digits gives 0.
    if (value <= 0xFFFF)
        return static_cast<int>(value);
    return static_cast<int>(std::wcstol(name, nullptr, 10));
}

// Runs a dialog just made modally on our loop, the owner disabled meanwhile; destroys it.
INT_PTR RunModal(HWND dialog, HWND owner) {
    if (!dialog)
        return -1;
    auto state = StateOf(dialog);
    // An owner that was already disabled, for instance by an outer modal dialog, is not enabled
    // again at the end.
    const bool disableOwner = owner && IsWindowEnabled(owner);
    if (disableOwner)
        EnableWindow(owner, FALSE);
    bool quit = false;
    WPARAM quitCode = 0;
    // EndDialog may have been called already during WM_INITDIALOG; then the dialog is never shown
    // and the loop does not run.
    if (!state->ended)
        ShowWindow(dialog, SW_SHOW);
    MSG msg;
    while (!state->ended) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        // WM_QUIT has been taken from the queue here, so it is posted again after the cleanup;
        // otherwise the outer message loop would never see it.
        if (got == 0) {
            quit = true;
            quitCode = msg.wParam;
            break;
        }
        if (got == -1)
            break;
        // Messages for windows outside the dialog come back unhandled and are dispatched normally,
        // so the rest of the program keeps painting and running timers.
        if (!IsDialogMessageW(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    if (disableOwner)
        EnableWindow(owner, TRUE);
    DestroyWindow(dialog);
    if (quit)
        PostQuitMessage(static_cast<int>(quitCode));
    // Leaving the loop without EndDialog, by WM_QUIT or an error, gives -1, the same as a dialog
    // that could not be made.
    return state->ended ? state->result : -1;
}

} // namespace
} // namespace plat::user

using namespace plat::user;

HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR name, HWND owner, DLGPROC proc, LPARAM param) {
    plat::DialogTemplate t;
    std::string error;
    if (!plat::LoadDialogTemplate(TemplateId(name), &t, &error)) {
        // Stands for a malformed template as well as a missing one; the detailed text in error is
        // dropped.
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return plat::CreateDialogFromTemplate(instance, t, owner, proc, param);
}

INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR name, HWND owner, DLGPROC proc, LPARAM param) {
    return RunModal(CreateDialogParamW(instance, name, owner, proc, param), owner);
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
    auto state = StateOf(dialog);
    if (!state) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Only marks the end and hides the window. RunModal destroys it after its loop, while a
    // modeless dialog stays alive, hidden, until somebody destroys it.
    state->ended = true;
    state->result = result;
    ShowWindow(dialog, SW_HIDE);
    PostMessageW(dialog, WM_NULL, 0, 0); // wakes the modal loop
    return TRUE;
}

BOOL IsDialogMessageW(HWND dialog, LPMSG msg) {
    // TRUE from this function means that the message has been dealt with, dispatching included, so
    // the caller must not dispatch it again.
    if (!msg || !IsWindow(dialog) || !IsWithin(dialog, msg->hwnd))
        return FALSE;
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) {
        PressButton(dialog, IDCANCEL);
        return TRUE;
    }
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        // The control the key was typed in (keys reach the control that has the focus).
        HWND focus = msg->hwnd;
        const bool multiline = focus && ClassNameIs(focus, L"Edit") &&
                               (GetWindowLongPtrW(focus, GWL_STYLE) & ES_MULTILINE);
        // In a multiline edit Enter falls through to normal dispatch and can insert a line.
        // Elsewhere it presses the focused push button, failing that the default button, failing
        // that IDOK.
        if (!multiline) {
            int id = 0;
            if (focus && IsWithin(dialog, focus) &&
                IsClass(focus, L"Button", BS_PUSHBUTTON, BS_TYPEMASK | 0x0E))
                id = GetDlgCtrlID(focus);
            if (!id)
                id = DefaultButtonId(dialog);
            PressButton(dialog, id ? id : IDOK);
            return TRUE;
        }
    }
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_TAB &&
        !(GetKeyState(VK_CONTROL) & 0x8000)) {
        HWND focus = GetFocus();
        if (!IsWithin(dialog, focus))
            focus = msg->hwnd;
        // Tab is consumed even when there is no other tab stop; Ctrl+Tab does not get here and
        // goes to the control.
        if (HWND next = GetNextDlgTabItem(dialog, focus, GetKeyState(VK_SHIFT) & 0x8000))
            SetFocus(next);
        return TRUE;
    }
    TranslateMessage(msg);
    DispatchMessageW(msg);
    return TRUE;
}

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
    std::vector<HWND> order = ChildrenOf(dialog);
    if (previous)
        std::reverse(order.begin(), order.end());
    // From the control's place in the order (it need not be a tab stop itself), round once.
    const auto at = std::find(order.begin(), order.end(), control);
    // With children A, B, C and control B the start is 2 and the order tried is C, A, B, so B
    // itself comes back only if nothing else is a tab stop. An unknown or null control starts at
    // 0.
    const size_t start = at == order.end() ? 0 : static_cast<size_t>(at - order.begin()) + 1;
    for (size_t i = 0; i < order.size(); ++i) {
        HWND child = order[(start + i) % order.size()];
        if (IsTabStop(child))
            return child;
    }
    return nullptr;
}

LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CLOSE:
        // Closing does not destroy the dialog; it sends IDCANCEL, and the dialog's procedure
        // decides whether to end.
        PressButton(dialog, IDCANCEL);
        return 0;
    case DM_GETDEFID: {
        const int id = DefaultButtonId(dialog);
        // The high word marks that an id is present; the plain 0 means that there is no default
        // button.
        return id ? static_cast<LRESULT>(MAKELONG(id, DC_HASDEFID)) : 0;
    }
    case DM_SETDEFID:
        if (auto state = StateOf(dialog))
            state->defaultId = static_cast<int>(wParam);
        return TRUE;
    case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(dialog, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, GetSysColorBrush(COLOR_3DFACE));
        return TRUE;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(dialog, &ps);
        FillRect(dc, &ps.rcPaint, GetSysColorBrush(COLOR_3DFACE));
        EndPaint(dialog, &ps);
        return 0;
    }
    default:
        return DefWindowProcW(dialog, message, wParam, lParam);
    }
}

HWND GetDlgItem(HWND dialog, int id) {
    // Looks at direct children only, and the first match wins when an id is used twice.
    for (HWND child : ChildrenOf(dialog)) {
        if (GetDlgCtrlID(child) == id)
            return child;
    }
    return nullptr;
}

int GetDlgCtrlID(HWND control) {
    return static_cast<int>(GetWindowLongPtrW(control, GWLP_ID));
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND item = GetDlgItem(dialog, id);
    // A missing control also gives 0, which cannot be told from a control that answers 0.
    return item ? SendMessageW(item, message, wParam, lParam) : 0;
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
    HWND item = GetDlgItem(dialog, id);
    return item ? SetWindowTextW(item, text) : FALSE;
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int size) {
    HWND item = GetDlgItem(dialog, id);
    if (!item) {
        // The buffer is emptied so that a caller who ignores the result does not read old
        // contents.
        if (buffer && size > 0)
            buffer[0] = L'\0';
        return 0;
    }
    return static_cast<UINT>(GetWindowTextW(item, buffer, size));
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND item = GetDlgItem(dialog, id);
    if (!item)
        return FALSE;
    SendMessageW(item, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    return static_cast<UINT>(SendDlgItemMessageW(dialog, id, BM_GETCHECK, 0, 0));
}

namespace plat {

HWND CreateDialogFromTemplate(HINSTANCE instance, const DialogTemplate& t, HWND owner, DLGPROC proc,
                              LPARAM param) {
    if (!RegisterDialogClass()) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    // The state must exist before the window does, because messages already arrive during
    // CreateWindowExW.
    auto state = std::make_shared<DialogState>();
    state->proc = proc;
    HWND dialog = CreateWindowExW(WS_EX_DLGMODALFRAME, kDialogClass, t.title.c_str(), kDialogStyle,
                                  0, 0, t.size.cx, t.size.cy, owner, nullptr, instance, &state);
    if (!dialog)
        return nullptr;
    for (const auto& item : t.items) {
        HWND control = CreateWindowExW(
            0, item.className.c_str(), item.text.c_str(), item.style, item.rect.left, item.rect.top,
            item.rect.right - item.rect.left, item.rect.bottom - item.rect.top, dialog,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(item.id)), instance, nullptr);
        // One control that cannot be made gives up the whole dialog. The error is set after
        // DestroyWindow, which may change the last error itself.
        if (!control) {
            DestroyWindow(dialog);
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        SendMessageW(control, WM_SETFONT, 0, FALSE); // the dialog's font (the system's here)
    }
    // The focus goes to the first tab stop as the initialisation left the controls (it may hide
    // or disable some).
    HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
    // TRUE asks for the default focus; FALSE means that the procedure has placed it. The window is
    // checked again because the initialisation may have destroyed it.
    if (SendMessageW(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param) &&
        IsWindow(dialog))
        if (HWND focus = GetNextDlgTabItem(dialog, nullptr, FALSE))
            SetFocus(focus);
    return IsWindow(dialog) ? dialog : nullptr;
}

INT_PTR DialogBoxFromTemplate(HINSTANCE instance, const DialogTemplate& t, HWND owner, DLGPROC proc,
                              LPARAM param) {
    return RunModal(CreateDialogFromTemplate(instance, t, owner, proc, param), owner);
}

BOOL CenterWindow(HWND hwnd, HWND over) {
    RECT self;
    if (!GetWindowRect(hwnd, &self))
        return FALSE;
    // Only for windows that are not children, where GetParent gives the owner.
    if (!over && !(GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD))
        over = GetParent(hwnd);
    MONITORINFO info{sizeof(MONITORINFO), {}, {}, 0};
    GetMonitorInfoW(MonitorFromWindow(over ? over : hwnd, MONITOR_DEFAULTTONEAREST), &info);
    const RECT work = info.rcWork;
    RECT area = work;
    // A hidden or absent owner leaves the work area as the area to centre in.
    if (over && IsWindowVisible(over))
        GetWindowRect(over, &area);
    const LONG w = self.right - self.left, h = self.bottom - self.top;
    // A window 400 wide over one at 100 that is 1000 wide goes to 100 + (1000 - 400) / 2 = 400.
    LONG x = area.left + (area.right - area.left - w) / 2;
    LONG y = area.top + (area.bottom - area.top - h) / 2;
    // Skipped when the work area is empty, as it stays if the monitor query fails. Taking the
    // minimum first and the maximum last keeps the left and top edges visible: 2000 wide in 0 to
    // 1920 gives -80, then 0.
    if (work.right > work.left) {
        x = std::max(work.left, std::min(x, work.right - w));
        y = std::max(work.top, std::min(y, work.bottom - h));
    }
    return SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace plat
