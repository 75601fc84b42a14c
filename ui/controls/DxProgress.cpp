/*
 * Draws a progress bar as a background skin with a second skin over the part reached. Attributes,
 * SetPos and SetRange set the limits and position; ClampedPos bounds the position, and
 * ScaleToLength turns it into either a pixel length or a percentage. Painting takes the filled
 * rectangle and the optional text from these two, so both follow the same rounding.
 */
#include <ui/controls/DxProgress.h>

#include <ui/controls/DxControlDraw.h>
#include <ui/core/DxValues.h>
#include <ui/core/resources/DxAlpha.h>
#include <ui/core/resources/DxSkinManager.h>

#include <algorithm>
#include <cstdio>

namespace ZeDiruvu {

int CDxProgress::SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) {
    LPCSTR v = value.GetString();
    int result = DX_ATTR_TAKEN;
    if (name == "bgskin") {
        pBgSkin = DxGetSkin(v);
        result = DX_ATTR_REFRESH;
    } else if (name == "posskin") {
        pPosSkin = DxGetSkin(v);
        result = DX_ATTR_REFRESH;
    } else if (name == "min") {
        // Limits and value are stored unchecked, so they may arrive in any order; ClampedPos
        // bounds the position when it is used.
        nMin = DxParseInt(v);
    } else if (name == "max") {
        nMax = DxParseInt(v);
    } else if (name == "value") {
        nPos = DxParseInt(v);
    } else if (name == "vertical") {
        bVertical = DxParseInt(v) != 0;
    } else if (name == "showpercent") {
        bShowPercent = DxParseInt(v) != 0;
    } else {
        return CDxWindow::SetAttribute(name, value, loading);
    }
    OnAttributeChanged(name, loading, result);
    return result;
}

void CDxProgress::CalcContentSize(SIZE* size, const RECT*) {
    const SIZE skin = DxSkinImageSize(pBgSkin);
    const int xm = 2 * m_style.xMargin;
    const int ym = 2 * m_style.yMargin;
    if (!bVertical) {
        // A fixed size replaces the skin's size only along the bar; the thickness comes from the
        // skin plus both margins.
        size->cx = (m_layoutFlags & DXLF_WIDTH_FIXED) ? m_fixedWidth : skin.cx + xm;
        size->cy = skin.cy + ym;
    } else {
        size->cx = skin.cx + xm;
        size->cy = (m_layoutFlags & DXLF_HEIGHT_FIXED) ? m_fixedHeight : skin.cy + ym;
    }
}

BOOL CDxProgress::SetPos(int pos) {
    // An outside position is refused, not clamped, and the old one stays.
    if (pos < nMin || pos > nMax)
        return FALSE;
    if (pos == nPos)
        return TRUE; // nothing shown changes
    nPos = pos;
    Invalidate();
    return TRUE;
}

void CDxProgress::SetRange(int min, int max) {
    nMin = min;
    nMax = max;
    // The minimum is tested last and wins if the limits are reversed: range 10 to 5 turns position
    // 7 into 5, then 10.
    if (nPos > max)
        nPos = max;
    if (nPos < min)
        nPos = min;
    Invalidate();
}

void CDxProgress::GetRange(int* min, int* max) const {
    if (min)
        *min = nMin;
    if (max)
        *max = nMax;
}

int64_t CDxProgress::ClampedPos() const {
    // std::clamp needs an upper bound no smaller than the lower one, which std::max guarantees.
    return std::clamp<int64_t>(nPos, nMin, std::max(nMin, nMax));
}

int CDxProgress::ScaleToLength(int64_t length) const {
    if (!HasRange() || length <= 0)
        return 0;
    // Widened before subtracting, as the distance between two ints can overflow an int. Position
    // 50 in 0 to 200 over 300 pixels gives 75; fractions are cut off.
    const int64_t range = static_cast<int64_t>(nMax) - nMin;
    return static_cast<int>((ClampedPos() - nMin) * length / range);
}

RECT CDxProgress::GetFilledRect(const RECT& r) const {
    RECT f = r;
    if (!HasRange()) {
        f.right = f.left;
        f.bottom = f.top;
    } else if (!bVertical) {
        f.right = r.left + ScaleToLength(static_cast<int64_t>(r.right) - r.left);
    } else {
        f.bottom = r.top + ScaleToLength(static_cast<int64_t>(r.bottom) - r.top);
    }
    return f;
}

int CDxProgress::GetPercent() const {
    // -1 tells a missing range from a real 0 percent.
    return HasRange() ? ScaleToLength(100) : -1;
}

BOOL CDxProgress::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_PAINT) {
        OnPaintBar(reinterpret_cast<HDC>(wParam));
        *result = 0;
        m_msgHandled = TRUE;
        return TRUE;
    }
    return CDxWindow::ProcessMessage(message, wParam, lParam, result);
}

void CDxProgress::OnPaintBar(HDC dc) {
    CDxDCState state;
    SetupDC(dc, &state);
    const RECT& r = state.clientRect;
    DxDrawSkinImage(pBgSkin, dc, r, 0);
    // At the minimum the filled part would be empty, so its skin is not drawn.
    if (HasRange() && nMin < ClampedPos())
        DxDrawSkinImage(pPosSkin, dc, GetFilledRect(r), 0);
    if (bShowPercent && !bVertical && HasRange()) {
        wchar_t text[16];
        std::swprintf(text, std::size(text), L"%d%%", GetPercent());
        RECT w = m_rect;
        DxDrawText(dc, text, -1, &w, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    RestoreDCState(dc, state);
}

} // namespace ZeDiruvu
