/*
 * Drives one popup through a wait timer and a display timer. A relayed mouse move inside the tool
 * rectangle places the hidden popup and restarts the wait; when that expires, the text is
 * measured, the popup shown and the display timer started. Expiry, a button message or a move
 * outside the rectangle all end in the same hide path, which also forgets the rectangle and text.
 * SetToolInfo must therefore supply them again before another tip can appear.
 */
#include <ui/host/DxTipCtrl.h>

#include <platform/user_display.h>

#include <cwchar>

namespace ZeDiruvu {

namespace {

constexpr int kBelowCursor = 24;
constexpr int kWrapWidth = 500;
constexpr int kMeasureHeight = 1000;
constexpr int kPadding = 5;

} // namespace

CDxTipCtrl::~CDxTipCtrl() {
    if (m_font)
        DeleteObject(m_font);
}

BOOL CDxTipCtrl::Create(HWND host) {
    RECT empty{0, 0, 0, 0};
    if (!CDxSimpleWnd::Create(nullptr, WS_POPUP,
                              WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, empty, host,
                              nullptr))
        return FALSE;
    LOGFONTW description{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof description, &description);
    // A negative height asks for a character height of 12 units, not a cell height.
    description.lfHeight = -12;
    std::wcsncpy(description.lfFaceName, L"宋体", LF_FACESIZE - 1);
    m_font = CreateFontIndirectW(&description);
    return TRUE;
}

void CDxTipCtrl::RelayEvent(const MSG* msg) {
    if (!msg || !m_hWnd)
        return;
    switch (msg->message) {
    case WM_MOUSEMOVE: {
        // The casts keep the sign: a captured mouse can report negative client coordinates.
        POINT point{static_cast<SHORT>(LOWORD(msg->lParam)),
                    static_cast<SHORT>(HIWORD(msg->lParam))};
        // The rectangle is in client coordinates of the message's window, so test before
        // ClientToScreen. PtInRect excludes the right and bottom edges, and the zeroed rectangle
        // left by a hide contains no point.
        if (!PtInRect(&m_toolRect, point)) {
            OnTimer(TIMER_SHOW);
            return;
        }
        if (IsShown() || m_text.IsEmpty())
            return;
        // Each move restarts the delay, so it counts from the last one.
        KillTimer(m_hWnd, TIMER_WAIT);
        ClientToScreen(msg->hwnd, &point);
        ::SetWindowPos(m_hWnd, nullptr, point.x, point.y + kBelowCursor, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        SetTimer(m_hWnd, TIMER_WAIT, m_initialDelay, nullptr);
        return;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        OnTimer(TIMER_SHOW);
        return;
    default:
        return; // double-clicks and everything else leave the tip alone
    }
}

// Starts no timer: a hidden tip waits for the next relayed move, while a visible one is resized
// and repainted at once.
void CDxTipCtrl::SetToolInfo(int left, int top, int right, int bottom, const CStringW& text, BOOL) {
    m_toolRect = RECT{left, top, right, bottom};
    m_text = text;
    if (IsShown())
        Show(TRUE);
}

void CDxTipCtrl::Show(BOOL show) {
    if (!m_hWnd)
        return;
    if (!show) {
        m_tool = 0;
        ::ShowWindow(m_hWnd, SW_HIDE);
        m_toolRect = RECT{0, 0, 0, 0};
        m_text.Empty();
        return;
    }
    if (m_text.IsEmpty())
        return;
    RECT measure{0, 0, kWrapWidth, kMeasureHeight};
    HDC screen = GetDC(nullptr);
    HGDIOBJ old = SelectObject(screen, m_font);
    // DT_CALCRECT draws nothing and fits the rectangle to the wrapped text. A result of 120 by 12
    // gives a popup of 130 by 22 with padding on both sides.
    DrawTextW(screen, m_text.GetString(), m_text.GetLength(), &measure, DT_CALCRECT | DT_WORDBREAK);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, measure.right - measure.left + 2 * kPadding,
                   measure.bottom - measure.top + 2 * kPadding,
                   SWP_NOMOVE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    InvalidateRect(m_hWnd, nullptr, FALSE);
}

// RelayEvent also calls this directly with TIMER_SHOW to dismiss the tip and cancel a pending
// wait.
void CDxTipCtrl::OnTimer(UINT_PTR id) {
    if (!m_hWnd)
        return;
    if (id == TIMER_WAIT) {
        // Windows timers repeat until killed.
        KillTimer(m_hWnd, TIMER_WAIT);
        Show(TRUE);
        SetTimer(m_hWnd, TIMER_SHOW, m_displayTime, nullptr);
    } else if (id == TIMER_SHOW) {
        KillTimer(m_hWnd, TIMER_WAIT);
        Show(FALSE);
        KillTimer(m_hWnd, TIMER_SHOW);
    }
}

void CDxTipCtrl::OnPaint() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(m_hWnd, &paint);
    RECT client;
    GetClientRect(m_hWnd, &client);
    HGDIOBJ oldBrush = SelectObject(dc, GetSysColorBrush(COLOR_INFOBK));
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    Rectangle(dc, client.left, client.top, client.right, client.bottom);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    // Must match the padding added in Show, or the text would wrap differently than measured.
    InflateRect(&client, -kPadding, -kPadding);
    HGDIOBJ oldFont = SelectObject(dc, m_font);
    int oldMode = SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, m_text.GetString(), m_text.GetLength(), &client, DT_WORDBREAK);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
    EndPaint(m_hWnd, &paint);
}

BOOL CDxTipCtrl::ProcessWindowMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam,
                                      LRESULT& result) {
    switch (message) {
    case WM_PAINT:
        OnPaint();
        result = 0;
        return TRUE;
    case WM_TIMER:
        OnTimer(wParam);
        result = 0;
        return TRUE;
    default:
        return DxReflectCustomDraw(message, lParam, result);
    }
}

} // namespace ZeDiruvu
