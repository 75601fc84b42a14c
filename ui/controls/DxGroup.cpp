/*
 * Draws a group box: two one-pixel rounded outlines, offset by one pixel to look etched, with a
 * gap for the title. OnPaint measures the title, asks GetTitleRect where it goes, draws the
 * outlines with that area clipped out and then writes the text; other messages and unknown
 * attributes go to CDxPanel.
 */
#include <ui/controls/DxGroup.h>

#include <ui/core/DxValues.h>
#include <ui/core/resources/DxAlpha.h>

#include <algorithm>

namespace ZeDiruvu {

namespace {

constexpr int kTitleIndent = 20;
constexpr int kTitleGap = 5;

void FrameRounded(HDC dc, const RECT& rect, COLORREF color, int round) {
    HPEN pen = CreatePen(PS_SOLID, 1, color);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // The null brush leaves the inside unpainted. The old pen must be back in the DC before
    // DeleteObject, as GDI does not delete a selected pen.
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    DxRoundRect(dc, rect, round, round);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
}

} // namespace

int CDxGroup::SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) {
    LPCSTR v = value.GetString();
    if (name == "crline1")
        m_crLine1 = ParseHexColor(v);
    else if (name == "crline2")
        m_crLine2 = ParseHexColor(v);
    else if (name == "round")
        m_round = std::max(DxParseInt(v), 0);
    else
        return CDxPanel::SetAttribute(name, value, loading);
    OnAttributeChanged(name, loading, 1);
    return 1;
}

BOOL CDxGroup::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_PAINT) {
        m_msgHandled = TRUE;
        *result = OnPaint(reinterpret_cast<HDC>(wParam));
        return TRUE;
    }
    return CDxPanel::ProcessMessage(message, wParam, lParam, result);
}

RECT CDxGroup::GetTitleRect(SIZE extent) const {
    RECT title{m_rect.left + kTitleIndent, m_rect.top, m_rect.right - kTitleIndent,
               m_rect.top + extent.cy + 2};
    UINT format = static_cast<UINT>(m_style.textMode);
    // For a panel from 0 to 200 and a title 60 wide, the room is 20 to 180: centred gives 70 to
    // 130, right 120 to 180, left 20 to 80.
    if (format & DT_CENTER) {
        title.left += (title.right - title.left - extent.cx) / 2;
        title.right = title.left + extent.cx;
    } else if (format & DT_RIGHT) {
        title.left = title.right - extent.cx;
    } else {
        title.right = m_rect.left + kTitleIndent + extent.cx;
    }
    return title;
}

LRESULT CDxGroup::OnPaint(HDC dc) {
    CDxDCState state;
    SetupDC(dc, &state);
    SIZE extent{0, 0};
    bool hasText = !m_text.IsEmpty();
    if (hasText)
        GetTextExtentPoint32W(dc, m_text.GetString(), m_text.GetLength(), &extent);
    RECT title = GetTitleRect(extent);

    int saved = SaveDC(dc);
    if (hasText)
        ExcludeClipRect(dc, title.left - kTitleGap, title.top - kTitleGap, title.right + kTitleGap,
                        title.bottom + kTitleGap);
    RECT frame = m_rect;
    if (hasText)
        frame.top += extent.cy / 2;
    frame.left += 1;
    frame.top += 1;
    frame.right -= 1;
    // With m_rect 0,0,100,50 and a text height of 16, this outline is 1,9,99,50 and the next one
    // 0,8,100,49.
    FrameRounded(dc, frame, m_crLine1, m_round);
    frame.left -= 1;
    frame.top -= 1;
    frame.right += 1;
    frame.bottom -= 1;
    FrameRounded(dc, frame, m_crLine2, m_round);
    // Lifts the clipping before the title is drawn, since the excluded area covers the title
    // itself.
    RestoreDC(dc, saved);

    if (hasText)
        DxDrawText(dc, m_text.GetString(), m_text.GetLength(), &title, DT_SINGLELINE | DT_VCENTER);
    RestoreDCState(dc, state);
    return 0;
}

} // namespace ZeDiruvu
