/*
 * Draws static text, on one line or wrapped, and handles a link that reacts over its text instead
 * of its whole rectangle. The text class either turns its alignment into format flags for the base
 * class or places the characters itself in DrawMultiLines. The link's DrawText records in rcText
 * where the text lands, and the cursor check relies on that, so it follows the last real drawing.
 */
#include <ui/controls/DxStatic.h>

#include <ui/core/DxValues.h>
#include <ui/core/resources/DxAlpha.h>

#include <platform/dialogs.h>
#include <platform/user_display.h>

#include <cwchar>

namespace ZeDiruvu {

// ---- Static text

CDxStatic::CDxStatic() {
    m_msgTransparent = TRUE;
}

int CDxStatic::SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) {
    LPCSTR v = value.GetString();
    if (name == "multilines") {
        bMultiLines = DxParseInt(v) != 0;
    } else if (name == "interheight") {
        nInterHeight = DxParseInt(v);
    } else if (name == "align") {
        static const struct {
            const char* word;
            int align;
        } kWords[] = {{"left", 1}, {"center", 2}, {"right", 4}};
        int align = 0;
        for (const auto& w : kWords) {
            if (value == w.word)
                align = w.align;
        }
        // An unknown word fails and leaves the previous alignment in place.
        if (align == 0)
            return E_FAIL;
        nAlign = align;
    } else {
        return CDxWindow::SetAttribute(name, value, loading);
    }
    OnAttributeChanged(name, loading, DX_ATTR_TAKEN);
    return DX_ATTR_TAKEN;
}

int CDxStatic::DrawText(HDC dc, LPCWSTR text, int length, RECT* rect, UINT format) {
    if (bMultiLines)
        return DrawMultiLines(dc, text, length, rect, format);
    // Vertical centring and bottom alignment work only together with DT_SINGLELINE. Left needs no
    // flag, as DT_LEFT is zero.
    format |= DT_SINGLELINE;
    if (nAlign == 2)
        format |= DT_CENTER;
    else if (nAlign == 4)
        format |= DT_RIGHT;
    return CDxWindow::DrawText(dc, text, length, rect, format);
}

// Breaks between any two characters, not at words, and starts each line at the left edge whatever
// nAlign says. The result is just the DT_CALCRECT bit, not a height; a measuring caller reads the
// size from rect.
int CDxStatic::DrawMultiLines(HDC dc, LPCWSTR text, int length, RECT* rect, UINT format) {
    const bool measuring = (format & DT_CALCRECT) != 0;
    if (!text || !rect)
        return static_cast<int>(format & DT_CALCRECT);
    if (length < 0)
        length = static_cast<int>(std::wcslen(text));
    SIZE letter{0, 0};
    GetTextExtentPoint32W(dc, L"A", 1, &letter);
    const int h = letter.cy;
    // The wrap limit has to be saved before measuring collapses rect->right, which then grows to
    // the widest line.
    const int limit = rect->right;
    int x = rect->left;
    int y = rect->top;
    if (measuring)
        rect->right = rect->left;
    auto newLine = [&] {
        y += h + nInterHeight;
        x = rect->left;
    };
    for (int i = 0; i < length;) {
        // A line break is the two characters backslash and n in the text, not a newline character.
        if (text[i] == L'\\' && i + 1 < length && text[i + 1] == L'n') {
            newLine();
            i += 2;
            continue;
        }
        SIZE cx{0, 0};
        GetTextExtentPoint32W(dc, text + i, 1, &cx);
        // A character wider than the whole line stands alone on its line instead of moving
        // down for ever.
        if (x + cx.cx > limit && x > rect->left) {
            // i stays where it is, so the same character is tried again at the line start. With
            // characters 8 wide and a line of 20, the third would end at 24 and moves down.
            newLine();
            continue;
        }
        if (!measuring)
            DxTextOut(dc, x, y, text + i, 1);
        x += cx.cx;
        if (measuring && x > rect->right)
            rect->right = x;
        ++i;
    }
    // The gap is added between lines only: two lines of height 16 with nInterHeight 4 measure 36.
    // Empty text still measures one line high.
    if (measuring)
        rect->bottom = y + h;
    return static_cast<int>(format & DT_CALCRECT);
}

// ---- Link

void CDxLink::OnLoaded(pugi::xml_node node) {
    CDxWindow::OnLoaded(node);
    if (m_tip.IsEmpty())
        m_tip = m_href;
}

BOOL CDxLink::OnSetCursor() {
    if (!m_container)
        return FALSE;
    POINT point{0, 0};
    if (!GetCursorPos(&point) || !ScreenToClient(m_container->GetHwnd(), &point))
        return FALSE;
    return OnSetCursorAt(point);
}

// FALSE tells the caller that the point is off the text and no cursor was set.
BOOL CDxLink::OnSetCursorAt(POINT point) {
    if (!PtInRect(&rcText, point))
        return FALSE;
    ::SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(m_style.cursor)));
    return TRUE;
}

int CDxLink::DrawText(HDC dc, LPCWSTR text, int length, RECT* rect, UINT format) {
    // Measuring calls leave rcText alone. A real drawing first measures on a copy, as DT_CALCRECT
    // changes the rectangle it is given.
    if (!(format & DT_CALCRECT) && rect) {
        RECT measured = *rect;
        CDxWindow::DrawText(dc, text, length, &measured, format | DT_CALCRECT);
        const LONG w = measured.right - measured.left;
        const LONG h = measured.bottom - measured.top;
        const UINT place = GetTextFormat();
        RECT r;
        // Text 60 wide, centred in a rectangle from 0 to 200, gets a left edge of 70 and a right
        // edge of 130.
        if (place & DT_CENTER)
            r.left = rect->left + (rect->right - rect->left - w) / 2;
        else if (place & DT_RIGHT)
            r.left = rect->right - w;
        else
            r.left = rect->left;
        if (place & DT_VCENTER)
            r.top = rect->top + (rect->bottom - rect->top - h) / 2;
        else if (place & DT_BOTTOM)
            r.top = rect->bottom - h;
        else
            r.top = rect->top;
        r.right = r.left + w;
        r.bottom = r.top + h;
        rcText = r;
    }
    return CDxWindow::DrawText(dc, text, length, rect, format);
}

BOOL CDxLink::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const int x = GET_X_LPARAM(lParam);
    const int y = GET_Y_LPARAM(lParam);
    *result = 0;
    switch (message) {
    case WM_LBUTTONDOWN:
        if (OnText(x, y))
            OnLButtonDown(wParam, x, y);
        break;
    case WM_LBUTTONUP:
        // A release off the text only gives up the capture, so OnLButtonUp does not run for it.
        if (OnText(x, y))
            OnLButtonUp(wParam, x, y);
        else
            ReleaseCapture();
        break;
    case WM_MOUSEMOVE: {
        // Hover is switched when the pointer crosses the text's edge, so moves that stay on one
        // side call neither handler.
        const bool hovered = (m_state & DXSTATE_HOVER) != 0;
        if (OnText(x, y) && !hovered)
            OnMouseHover();
        else if (!OnText(x, y) && hovered)
            OnMouseLeave();
        break;
    }
    case WM_MOUSEHOVER: {
        // The position is asked for afresh instead of taken from lParam, and without a container
        // nothing happens.
        POINT point{0, 0};
        if (m_container && GetCursorPos(&point) && ScreenToClient(m_container->GetHwnd(), &point) &&
            OnText(point.x, point.y))
            OnMouseHover();
        break;
    }
    default:
        return CDxWindow::ProcessMessage(message, wParam, lParam, result);
    }
    m_msgHandled = TRUE;
    return TRUE;
}

} // namespace ZeDiruvu
