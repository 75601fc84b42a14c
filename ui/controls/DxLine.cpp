/*
 * Draws a straight line across the window rectangle, with an optional second line beside it as a
 * shadow. Attributes are checked as they are set, so painting can use the stored pen values
 * directly. WM_PAINT is handled entirely here; other messages go to the base window.
 */
#include <ui/controls/DxLine.h>

#include <ui/core/DxValues.h>
#include <ui/core/resources/DxAlpha.h>

namespace ZeDiruvu {

int CDxLine::SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) {
    LPCSTR v = value.GetString();
    if (name == "size") {
        // A pen needs at least one pixel.
        int width = DxParseInt(v);
        if (width < 1)
            return E_FAIL;
        nLineWidth = width;
    } else if (name == "shadow") {
        bShadow = DxParseInt(v) != 0;
    } else if (name == "crshadow") {
        crShadow = ParseHexColor(v);
    } else if (name == "style") {
        static const char* const kStyles[] = {"solid", "dash", "dot", "dashdot", "dashdotdot"};
        int style = -1;
        for (int i = 0; i < 5; ++i) {
            if (value == kStyles[i])
                style = i;
        }
        if (style < 0)
            return E_FAIL;
        // The position in the table is the pen style itself, PS_SOLID being 0 and PS_DASHDOTDOT 4,
        // so the order of the names matters.
        nPenStyle = style;
    } else {
        return CDxWindow::SetAttribute(name, value, loading);
    }
    OnAttributeChanged(name, loading, DX_ATTR_TAKEN);
    return DX_ATTR_TAKEN;
}

BOOL CDxLine::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_PAINT) {
        OnPaintLine(reinterpret_cast<HDC>(wParam));
        *result = 0;
        m_msgHandled = TRUE;
        return TRUE;
    }
    return CDxWindow::ProcessMessage(message, wParam, lParam, result);
}

void CDxLine::OnPaintLine(HDC dc) {
    const RECT& w = m_rect;
    DXLINE line{
        dc,        w.left, w.top, w.right, w.bottom, m_style.crBg, static_cast<DWORD>(nPenStyle),
        nLineWidth};
    if (line.color != DX_COLOR_NONE)
        DxDrawLine(line);
    // The shadow does not depend on the main line: it is drawn even when that has no colour.
    if (!bShadow)
        return;
    line.color = crShadow;
    // Tells a vertical line by its width: left and right both 10 with a pen of 1 gives 11 == 11,
    // so the shadow runs at x = 11. Any other shape gets a horizontal shadow one pixel below the
    // bottom.
    if (w.left + nLineWidth == w.right + 1) {
        line.x1 = line.x2 = w.right + 1;
        line.y1 = w.top;
        line.y2 = w.bottom;
    } else {
        line.x1 = w.left;
        line.x2 = w.right;
        line.y1 = line.y2 = w.bottom + 1;
    }
    DxDrawLine(line);
}

} // namespace ZeDiruvu
