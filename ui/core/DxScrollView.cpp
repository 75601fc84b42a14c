/*
 * Shows a content area through a movable origin. Creation fills in a missing content size from the
 * client area, and each WM_SIZE runs SetViewSize, which picks the bars and their ranges. A bar
 * movement reaches OnScroll, which hands the new position to SetOrigin; that lays the children out
 * again over the rectangle GetLayoutRect derives from the origin.
 */
#include <ui/core/DxScrollView.h>

#include <ui/core/DxValues.h>

#include <algorithm>

namespace ZeDiruvu {

CDxScrollView::CDxScrollView() {
    m_clipClient = TRUE;
}

int CDxScrollView::SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) {
    LPCSTR v = value.GetString();
    if (name == "viewwidth")
        m_viewWidth = DxParseInt(v);
    else if (name == "viewheight")
        m_viewHeight = DxParseInt(v);
    else if (name == "origin-x")
        m_origin.x = DxParseInt(v);
    else if (name == "origin-y")
        m_origin.y = DxParseInt(v);
    else
        return CDxPanelEx::SetAttribute(name, value, loading);
    // Result 1 asks for no repaint; the fields are written directly, without going through
    // SetOrigin or SetViewSize.
    OnAttributeChanged(name, loading, 1);
    return 1;
}

void CDxScrollView::GetLayoutRect(RECT* rect) {
    RECT client;
    GetClientRect(&client);
    // With client.left 10, origin x 30 and a view width of 400 the area runs from -20 to 380.
    int left = client.left - m_origin.x;
    int top = client.top - m_origin.y;
    *rect = RECT{left, top, left + m_viewWidth, top + m_viewHeight};
}

BOOL CDxScrollView::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
    case WM_CREATE:
        CDxPanelEx::ProcessMessage(message, wParam, lParam, result);
        // A nonzero result refuses the window, so only an accepted one takes defaults; -1 stands
        // for a size not given.
        if (*result == 0) {
            RECT client;
            GetClientRect(&client);
            if (m_viewWidth == -1)
                m_viewWidth = client.right - client.left;
            if (m_viewHeight == -1)
                m_viewHeight = client.bottom - client.top;
        }
        m_msgHandled = TRUE;
        return TRUE;
    case WM_SIZE:
        m_msgHandled = TRUE;
        SetViewSize(m_viewWidth, m_viewHeight);
        *result = 0;
        return TRUE;
    default:
        return CDxPanelEx::ProcessMessage(message, wParam, lParam, result);
    }
}

void CDxScrollView::SetViewSize(int width, int height) {
    // The client size without any bar: the bars are decided afresh, so the answer does not
    // depend on the bars shown before.
    RECT client;
    CDxWindow::GetClientRect(&client);
    int W = client.right - client.left;
    int H = client.bottom - client.top;
    int B = std::max(m_barWidth, 0);
    m_viewWidth = width;
    m_viewHeight = height;
    m_shownBars = 0;

    bool horizontalDecided = false;
    // Content that fits in height still needs the vertical bar when a horizontal bar would take B
    // from it: H 100, height 90, B 16, W 80, width 100 ends with both bars.
    if (H < height || (H < height + B && W < width)) {
        m_shownBars |= DXSB_VERT;
        m_vert.nMin = 0;
        m_vert.nMax = height - 1;
        m_vert.nPage = static_cast<UINT>(std::max(H, 0));
        // The vertical bar takes B from the width: with W 100, width 90 and B 16, 100 < 106 adds
        // the horizontal bar, and both pages shrink by B.
        if (W < width + B) {
            m_shownBars |= DXSB_HORZ;
            m_vert.nPage = static_cast<UINT>(std::max(H - B, 0));
            m_horz.nMin = 0;
            m_horz.nMax = width - 1;
            m_horz.nPage = static_cast<UINT>(std::max(W - B, 0));
            horizontalDecided = true;
        }
    } else {
        // Without a bar the page covers the whole range and the origin returns to 0, or content
        // would stay shifted with no bar to bring it back.
        m_vert.nMin = 0;
        m_vert.nMax = H - 1;
        m_vert.nPage = static_cast<UINT>(std::max(H, 0));
        m_vert.nPos = 0;
        if (m_origin.y != 0)
            SetOrigin(m_origin.x, 0);
        if (W < width) {
            m_shownBars |= DXSB_HORZ;
            m_horz.nMin = 0;
            m_horz.nMax = width - 1;
            m_horz.nPage = static_cast<UINT>(std::max(W, 0));
            horizontalDecided = true;
        }
    }
    if (!horizontalDecided) {
        m_horz.nMin = 0;
        m_horz.nMax = W - 1;
        m_horz.nPage = static_cast<UINT>(std::max(W, 0));
        m_horz.nPos = 0;
        if (m_origin.x != 0)
            SetOrigin(0, m_origin.y);
    }
    SendMessage(WM_NCCALCSIZE, 0, 0);
    SetScrollPos(TRUE, m_vert.nPos, TRUE);
    SetScrollPos(FALSE, m_horz.nPos, TRUE);
    Invalidate();
}

BOOL CDxScrollView::OnScroll(BOOL vertical, int code, int position) {
    // The base call comes first because the position is read back from the bar below.
    CDxPanelEx::OnScroll(vertical, code, position);
    int pos = GetScrollPos(vertical);
    if (vertical && pos != m_origin.y)
        SetOrigin(m_origin.x, pos);
    else if (!vertical && pos != m_origin.x)
        SetOrigin(pos, m_origin.y);
    if (code == SB_THUMBTRACK)
        ThrottledUpdateWindow();
    return TRUE;
}

void CDxScrollView::OnOriginChanged(int, int, int, int) {}

void CDxScrollView::SetOrigin(int x, int y) {
    if (x == m_origin.x && y == m_origin.y)
        return;
    // Runs before m_origin is written, so GetOrigin still gives the old point inside the hook.
    OnOriginChanged(m_origin.x, m_origin.y, x, y);
    m_origin = POINT{x, y};
    LayoutChildren();
    RECT client;
    GetClientRect(&client);
    InvalidateRect(&client);
}

} // namespace ZeDiruvu
