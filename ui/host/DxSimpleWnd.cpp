#include <ui/host/DxSimpleWnd.h>

#include <platform/user_display.h>

#ifndef WM_NOTIFY
#define WM_NOTIFY 0x004E
#endif

namespace ZeDiruvu {

namespace {

// The object whose window is being created on this thread: it receives the messages that
// arrive before the handle is bound (WM_NCCREATE and its predecessors).
thread_local CDxSimpleWnd* t_creating = nullptr;

// The header of a common-control notification.
struct NotifyHeader {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};

constexpr UINT kCustomDraw = static_cast<UINT>(0U - 12U); // NM_CUSTOMDRAW
constexpr UINT kReflectBase = WM_USER + 0x1C00;           // OCM__BASE

} // namespace

LPCWSTR CDxSimpleWnd::ClassName() {
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = &CDxSimpleWnd::WindowProc;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = L"DxSimpleWnd";
        return RegisterClassW(&wc) != 0;
    }();
    (void)registered;
    return L"DxSimpleWnd";
}

CDxSimpleWnd::~CDxSimpleWnd() {
    if (m_hWnd && ::IsWindow(m_hWnd)) {
        HWND hwnd = m_hWnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        m_hWnd = nullptr;
        DestroyWindow(hwnd);
    }
}

HWND CDxSimpleWnd::Create(LPCWSTR name, DWORD style, DWORD exStyle, const RECT& rect, HWND parent,
                          LPVOID param) {
    return CreateChild(name, style, exStyle, rect, parent, 0, param);
}

HWND CDxSimpleWnd::CreateChild(LPCWSTR name, DWORD style, DWORD exStyle, const RECT& rect,
                               HWND parent, UINT id, LPVOID param) {
    LPCWSTR className = ClassName();
    CDxSimpleWnd* outer = t_creating;
    t_creating = this;
    HWND hwnd = CreateWindowExW(exStyle, className, name ? name : L"", style, rect.left, rect.top,
                                rect.right - rect.left, rect.bottom - rect.top, parent,
                                reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                                GetModuleHandleW(nullptr), param);
    t_creating = outer;
    if (!hwnd)
        m_hWnd = nullptr;
    return hwnd;
}

BOOL CDxSimpleWnd::ProcessWindowMessage(HWND, UINT, WPARAM, LPARAM, LRESULT&) {
    return FALSE;
}

void CDxSimpleWnd::OnFinalMessage(HWND) {}

LRESULT CDxSimpleWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(m_hWnd, message, wParam, lParam);
}

LRESULT CALLBACK CDxSimpleWnd::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<CDxSimpleWnd*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self && t_creating) {
        self = t_creating;
        t_creating = nullptr;
        self->m_hWnd = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    if (!self)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    // Nested dispatch keeps the outer message's flag.
    BOOL savedHandled = self->m_msgHandled;
    LRESULT result = 0;
    ++self->m_dispatchDepth;
    BOOL handled = self->ProcessWindowMessage(hwnd, message, wParam, lParam, result);
    self->m_msgHandled = savedHandled;
    if (!handled)
        result = DefWindowProcW(hwnd, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        if (self->m_hWnd == hwnd) {
            self->m_hWnd = nullptr;
            self->m_finalPending = TRUE;
        }
    }
    // The final message waits until the outermost message of this window has returned, so an
    // object that deletes itself there is not used after a nested destroy (a WM_CLOSE handler
    // that destroys its window).
    if (--self->m_dispatchDepth == 0 && self->m_finalPending) {
        self->m_finalPending = FALSE;
        self->OnFinalMessage(hwnd);
    }
    return result;
}

BOOL DxReflectCustomDraw(UINT message, LPARAM lParam, LRESULT& result) {
    if (message != WM_NOTIFY || !lParam)
        return FALSE;
    const auto* header = reinterpret_cast<const NotifyHeader*>(lParam);
    if (header->code != kCustomDraw || !header->hwndFrom || !::IsWindow(header->hwndFrom))
        return FALSE;
    result = SendMessageW(header->hwndFrom, kReflectBase + message, 0, lParam);
    return TRUE;
}

} // namespace ZeDiruvu
