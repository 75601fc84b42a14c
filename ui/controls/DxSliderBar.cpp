#include <ui/controls/DxSliderBar.h>

#include <ui/controls/DxControlDraw.h>
#include <ui/core/resources/DxAlpha.h>
#include <ui/core/resources/DxSkinManager.h>

#include <algorithm>
#include <climits>

namespace ZeDiruvu {

namespace {

// A rectangle from along/across coordinates, offset by the client's top-left corner.
RECT MapRect(bool vertical, const RECT& client, int along1, int across1, int along2, int across2) {
    RECT r =
        vertical ? RECT{across1, along1, across2, along2} : RECT{along1, across1, along2, across2};
    OffsetRect(&r, client.left, client.top);
    return r;
}

int ToInt(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

} // namespace

CDxSliderBar::CDxSliderBar() {
    AddEvent(DXN_SLIDER);
}

int CDxSliderBar::SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) {
    if (name == "thumbskin") {
        pThumbSkin = DxGetSkin(value.GetString());
        OnAttributeChanged(name, loading, DX_ATTR_TAKEN);
        return DX_ATTR_TAKEN;
    }
    return CDxProgress::SetAttribute(name, value, loading);
}

void CDxSliderBar::CalcContentSize(SIZE* size, const RECT*) {
    const SIZE thumb = DxSkinImageSize(pThumbSkin);
    const SIZE bg = DxSkinImageSize(pBgSkin);
    if (!bVertical)
        *size = SIZE{100, std::max(thumb.cy, bg.cy)};
    else
        *size = SIZE{std::max(thumb.cx, bg.cx), 100};
}

RECT CDxSliderBar::GetPartRect(int part) const {
    RECT c;
    const_cast<CDxSliderBar*>(this)->GetClientRect(&c);
    const bool vertical = bVertical != FALSE;
    const int w = c.right - c.left;
    const int h = c.bottom - c.top;
    const int length = vertical ? h : w;
    const int thickness = vertical ? w : h;
    const SIZE thumb = DxSkinImageSize(pThumbSkin);
    const int travel = length - (vertical ? thumb.cy : thumb.cx);
    const int groove = std::min<int>(
        vertical ? DxSkinImageSize(pBgSkin).cx : DxSkinImageSize(pBgSkin).cy, thickness);
    const int offset = ScaleToLength(travel);
    const int across1 = (thickness - groove) / 2;
    const int across2 = thickness - (thickness - groove) / 2;
    switch (part) {
    case PART_GROOVE:
        return MapRect(vertical, c, thumb.cx / 2, across1, length - thumb.cx / 2, across2);
    case PART_FILLED:
        return MapRect(vertical, c, thumb.cx / 2, across1, thumb.cx / 2 + offset, across2);
    case PART_THUMB: {
        const int along = vertical ? thumb.cy : thumb.cx;
        const int across = vertical ? thumb.cx : thumb.cy;
        int a1 = (thickness - across) / 2;
        int a2 = a1 + across;
        if (a1 < 1) {
            a1 = 0;
            a2 = thickness;
        }
        return MapRect(vertical, c, offset, a1, offset + along, a2);
    }
    default:
        return RECT{0, 0, 0, 0};
    }
}

int CDxSliderBar::HitTest(int x, int y) const {
    POINT pt{x, y};
    for (int part : {PART_THUMB, PART_FILLED, PART_GROOVE}) {
        RECT r = GetPartRect(part);
        if (PtInRect(&r, pt))
            return part;
    }
    return PART_NONE;
}

int CDxSliderBar::GrooveLength() const {
    RECT g = GetPartRect(PART_GROOVE);
    return bVertical ? g.bottom - g.top : g.right - g.left;
}

BOOL CDxSliderBar::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const int x = GET_X_LPARAM(lParam);
    const int y = GET_Y_LPARAM(lParam);
    *result = 0;
    switch (message) {
    case WM_PAINT:
        OnPaintSlider(reinterpret_cast<HDC>(wParam));
        break;
    case WM_LBUTTONDOWN:
        OnLButtonDownAt(x, y);
        break;
    case WM_MOUSEMOVE:
        OnMouseMoveAt(x, y);
        break;
    case WM_LBUTTONUP:
        OnLButtonUpAt(x, y);
        break;
    case WM_MOUSELEAVE:
        OnMouseLeaveSlider();
        break;
    case WM_ENABLE:
        // A disabled slider gets no input, also not the rest of a drag begun before.
        if (!wParam)
            EndDrag();
        return CDxProgress::ProcessMessage(message, wParam, lParam, result);
    default:
        return CDxProgress::ProcessMessage(message, wParam, lParam, result);
    }
    m_msgHandled = TRUE;
    return TRUE;
}

void CDxSliderBar::OnPaintSlider(HDC dc) {
    CDxDCState state;
    SetupDC(dc, &state);
    // The fills keep the alpha below them, so the bar stays visible on a translucent host.
    // A disabled bar takes no input: it is drawn in greys, with the thumb's disabled image.
    const bool disabled = IsDisabled(TRUE) != FALSE;
    RECT groove = GetPartRect(PART_GROOVE);
    InflateRect(&groove, -nInset, -nInset);
    if (!IsRectEmpty(&groove))
        DxFillSolidRect(dc, groove, disabled ? kDisabledGroove : crGroove);
    if (HasRange() && ClampedPos() != nMin) {
        RECT filled = GetPartRect(PART_FILLED);
        InflateRect(&filled, -nInset, -nInset);
        if (!IsRectEmpty(&filled))
            DxFillSolidRect(dc, filled, disabled ? kDisabledFill : crFill);
    }
    DrawThumb(dc, GetPartRect(PART_THUMB), bDragging ? 1 : (nHotPart == PART_THUMB ? 2 : 0));
    RestoreDCState(dc, state);
}

void CDxSliderBar::DrawThumb(HDC dc, const RECT& thumb, int image) {
    if (!IsDisabled(TRUE)) {
        DxDrawSkinImage(pThumbSkin, dc, thumb, image);
        return;
    }
    // A thumb skin without a disabled image shows its normal one faded.
    if (!DxDrawSkinImage(pThumbSkin, dc, thumb, kThumbDisabledImage))
        DxDrawSkinImage(pThumbSkin, dc, thumb, 0, kFadedThumbAlpha);
}

void CDxSliderBar::RedrawThumb(int image) {
    RECT thumb = GetPartRect(PART_THUMB);
    if (IsRectEmpty(&thumb))
        return;
    HDC dc = GetDC(&thumb, DXDC_OVERLAP, FALSE);
    if (!dc)
        return;
    DrawThumb(dc, thumb, image);
    ReleaseDC(dc);
}

void CDxSliderBar::Notify() {
    DXNMSLIDER notify{};
    notify.hwndFrom = nullptr;
    notify.idFrom = m_id;
    notify.code = DXN_SLIDER;
    notify.nSubCode = 2;
    notify.nPos = nPos;
    notify.bVertical = bVertical;
    notify.pSender = this;
    SendNotify(&notify);
}

void CDxSliderBar::OnLButtonDownAt(int x, int y) {
    SetCapture();
    const int part = HitTest(x, y);
    if (part == PART_NONE)
        return;
    // No room to move in: clicks and drags change nothing and report nothing.
    const int length = GrooveLength();
    if (!HasRange() || length <= 0)
        return;
    if (part == PART_THUMB) {
        bDragging = TRUE;
        ptDragStart = POINT{x, y};
        nDragStartPos = nPos;
        return;
    }
    const RECT g = GetPartRect(PART_GROOVE);
    const int64_t offset = bVertical ? y - g.top : x - g.left;
    const int64_t values = static_cast<int64_t>(nMax) - nMin + 1;
    SetPos(ToInt(offset * values / length + nMin));
    // The thumb has come under the pointer: with the button held, it is dragged from here. A
    // thumb that moves on its own (a playing recording's position) is often gone from under the
    // pointer when the press comes; this way the press catches it all the same.
    bDragging = TRUE;
    ptDragStart = POINT{x, y};
    nDragStartPos = nPos;
    Notify();
}

BOOL CDxSliderBar::IsDragging() const {
    // A drag lasts while the slider holds the capture: one that lost it (its host deactivated,
    // another window took the capture) ends without a release.
    return bDragging && const_cast<CDxSliderBar*>(this)->GetCapture() == m_handle;
}

void CDxSliderBar::EndDrag() {
    if (!bDragging)
        return;
    bDragging = FALSE;
    // The capture stays until the release: the release of the button still held lands here and
    // does nothing, where a control under the pointer would take it for the end of its click.
    Invalidate();
}

void CDxSliderBar::OnMouseMoveAt(int x, int y) {
    if (bDragging && !IsDragging()) {
        bDragging = FALSE;
        Invalidate();
    }
    if (bDragging) {
        const int length = GrooveLength();
        if (!HasRange() || length <= 0)
            return;
        const int64_t d = bVertical ? y - ptDragStart.y : x - ptDragStart.x;
        const int64_t values = static_cast<int64_t>(nMax) - nMin + 1;
        const int v = ToInt(std::clamp<int64_t>(nDragStartPos + values * d / length, nMin, nMax));
        if (v == nPos)
            return;
        nPos = v;
        Invalidate();
        Notify();
        return;
    }
    const int part = HitTest(x, y);
    if (part == nHotPart || (part != PART_THUMB && nHotPart != PART_THUMB))
        return;
    RedrawThumb(part == PART_THUMB ? 1 : 0);
    nHotPart = part;
}

void CDxSliderBar::OnLButtonUpAt(int x, int y) {
    ReleaseCapture();
    if (bDragging) {
        bDragging = FALSE;
        RedrawThumb(1);
    }
    OnMouseMoveAt(x, y);
}

void CDxSliderBar::OnMouseLeaveSlider() {
    if (bDragging || nHotPart != PART_THUMB)
        return;
    RedrawThumb(0);
    nHotPart = PART_NONE;
}

} // namespace ZeDiruvu
