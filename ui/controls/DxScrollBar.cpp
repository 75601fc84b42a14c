/*
 * Lays out, draws and runs a scroll bar from a range, a page size and a position. Measure turns
 * these into lengths and GetPartRect into rectangles, which painting, hit testing and redraws
 * share, so what is drawn and what is hit agree. ProcessMessage passes messages to the handlers,
 * and the mouse handlers report to the owner through Notify. During a drag nTrackPos, not nPos,
 * places the thumb, until the release copies it into nPos. Code that moves the thumb has to take
 * its old rectangle before it changes the position.
 */
#include <ui/controls/DxScrollBar.h>

#include <ui/controls/DxControlDraw.h>
#include <ui/core/DxValues.h>
#include <ui/core/resources/DxSkinManager.h>

#include <platform/user_display.h>

#include <algorithm>
#include <climits>

namespace ZeDiruvu {

namespace {

constexpr int kMinThumb = 18;

// Saturates instead of wrapping, so a 64-bit result outside int ends at INT_MIN or INT_MAX.
int ToInt(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

} // namespace

CDxScrollBar::CDxScrollBar() {
    AddEvent(DXN_SCROLL);
}

// Numbers are stored as parsed, so GetPos can return a value outside the range until SetPos or
// SBM_SETSCROLLINFO clamps it. GetPartRect clamps its own copy for drawing.
int CDxScrollBar::SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) {
    LPCSTR v = value.GetString();
    if (name == "skin")
        pSkin = DxGetSkin(v);
    else if (name == "arrowsize")
        nArrowSize = DxParseInt(v);
    else if (name == "min")
        nMin = DxParseInt(v);
    else if (name == "max")
        nMax = DxParseInt(v);
    else if (name == "page")
        nPage = DxParseInt(v);
    else if (name == "value")
        nPos = DxParseInt(v);
    else if (name == "vertical")
        bVertical = DxParseInt(v) != 0;
    else
        return CDxWindow::SetAttribute(name, value, loading);
    return DX_ATTR_TAKEN;
}

void CDxScrollBar::OnLoaded(pugi::xml_node node) {
    CDxWindow::OnLoaded(node);
    // -1 means that no arrow size was given. A ninth of the skin image's width is then used: 16
    // for an image 144 wide.
    if (nArrowSize == -1)
        nArrowSize = pSkin ? DxSkinImageSize(pSkin).cx / 9 : 0;
}

// ---- Geometry

int CDxScrollBar::Length() const {
    return bVertical ? m_rect.bottom - m_rect.top : m_rect.right - m_rect.left;
}

// With max 99 and page 25 the last position is 75, where the page shows 75 to 99. A page larger
// than the range puts upper below nMin, and the result is nMin.
int64_t CDxScrollBar::Clamp(int64_t pos) const {
    // Upper bound first, then the lower one wins.
    const int64_t upper = static_cast<int64_t>(nMax) - nPage + 1;
    return std::max<int64_t>(std::min(pos, upper), nMin);
}

// With a length of 200, arrows of 16, page 25 and rangeForThumb 100, avail is 168 and the thumb 25
// * 168 / 100 = 42. The product is taken in 64 bits, so a large page does not overflow it.
CDxScrollBar::Track CDxScrollBar::Measure(int64_t rangeForThumb) const {
    const int length = std::max(Length(), 0);
    const int arrow = std::max(nArrowSize, 0);
    Track t{};
    t.avail = std::max(length - 2 * arrow, 0);
    // rangeForThumb <= 0: no room to measure the page against; the thumb fills the track.
    if (rangeForThumb <= 0)
        t.thumb = t.avail;
    else
        t.thumb = ToInt(std::min<int64_t>(int64_t{nPage} * t.avail / rangeForThumb, t.avail));
    // The minimum comes after the cap at avail, so on a track shorter than kMinThumb the thumb
    // would stick out; the test below drops it there.
    t.thumb = std::max(t.thumb, kMinThumb);
    if (t.avail < kMinThumb)
        t.thumb = 0;
    // With no track left the arrows share the bar and cannot overlap: a length of 20 with arrows
    // of 16 gives each 10.
    t.arrow = t.avail == 0 ? length / 2 : arrow;
    return t;
}

RECT CDxScrollBar::GetPartRect(int part) const {
    // The last value of the range, or of the first page if that reaches further. For 0 to 9 with
    // page 20 it is 19, and the test below then finds that the page covers everything.
    const int64_t top = std::max<int64_t>(nMax, int64_t{nMin} + nPage - 1);
    Track t = Measure(top - nMin + 1);
    if (int64_t{nMin} + nPage == top + 1)
        t.thumb = t.avail >= kMinThumb ? t.avail : 0; // the page covers the range
    const int length = std::max(Length(), 0);
    const int freeLength = t.avail - t.thumb;
    const int64_t room = int64_t{nMax} - nMin - nPage + 1;
    int start;
    if (room > 0) {
        // In the example at Measure, with range 0 to 99, room is 75 and freeLength 126, so
        // position 30 starts the thumb at 16 + 126 * 30 / 75 = 66.
        const int64_t p = std::clamp<int64_t>(bDragging ? nTrackPos : nPos, nMin, nMin + room);
        start = t.arrow + ToInt(freeLength * (p - nMin) / room);
    } else if (room == 0) {
        // freeLength is above zero here only when the track is too short for a thumb; the two
        // track parts then split it.
        start = t.arrow + freeLength / 2;
    } else {
        start = t.arrow;
    }
    int a1 = 0, a2 = 0;
    switch (part) {
    case PART_ARROW1:
        a1 = 0, a2 = t.arrow;
        break;
    case PART_TRACK1:
        a1 = t.arrow, a2 = start;
        break;
    case PART_THUMB:
        a1 = start, a2 = start + t.thumb;
        break;
    case PART_TRACK2:
        a1 = start + t.thumb, a2 = length - t.arrow;
        break;
    case PART_ARROW2:
        a1 = length - t.arrow, a2 = length;
        break;
    default:
        return RECT{0, 0, 0, 0};
    }
    const RECT& w = m_rect;
    return bVertical ? RECT{w.left, w.top + a1, w.right, w.top + a2}
                     : RECT{w.left + a1, w.top, w.left + a2, w.bottom};
}

int CDxScrollBar::HitTest(int x, int y) const {
    POINT pt{x, y};
    for (int part : {PART_ARROW1, PART_ARROW2, PART_THUMB, PART_TRACK1, PART_TRACK2}) {
        RECT r = GetPartRect(part);
        // PtInRect leaves out the right and bottom edges, so a point on a shared border belongs to
        // the later part, and an empty part is never hit.
        if (PtInRect(&r, pt))
            return part;
    }
    return PART_NONE;
}

// ---- Messages

BOOL CDxScrollBar::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const int x = GET_X_LPARAM(lParam);
    const int y = GET_Y_LPARAM(lParam);
    *result = 0;
    switch (message) {
    case SBM_SETSCROLLINFO:
        *result =
            OnSetScrollInfo(static_cast<BOOL>(wParam), reinterpret_cast<const SCROLLINFO*>(lParam));
        break;
    case SBM_GETSCROLLINFO:
        *result = OnGetScrollInfo(reinterpret_cast<SCROLLINFO*>(lParam));
        break;
    case WM_PAINT:
        OnPaintBar(reinterpret_cast<HDC>(wParam));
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
        if (!bDragging && nHotPart != PART_NONE)
            TrackHover(-1, -1);
        break;
    case WM_TIMER:
        OnTimer(static_cast<UINT>(wParam));
        break;
    default:
        return CDxWindow::ProcessMessage(message, wParam, lParam, result);
    }
    m_msgHandled = TRUE;
    return TRUE;
}

LRESULT CDxScrollBar::OnSetScrollInfo(BOOL redraw, const SCROLLINFO* info) {
    if (!info)
        return 0;
    if (info->fMask & SIF_PAGE)
        nPage = static_cast<int>(info->nPage);
    if (info->fMask & SIF_POS)
        nPos = info->nPos;
    if (info->fMask & SIF_RANGE) {
        nMin = info->nMin;
        nMax = info->nMax;
    }
    // Clamped after all masked fields are stored, so the position is judged by the new page and
    // range even when they come in the same call.
    nPos = ToInt(Clamp(nPos));
    if (redraw)
        Invalidate();
    return 1;
}

LRESULT CDxScrollBar::OnGetScrollInfo(SCROLLINFO* info) const {
    if (!info)
        return 0;
    if (info->fMask & SIF_PAGE)
        info->nPage = static_cast<UINT>(nPage);
    if (info->fMask & SIF_POS)
        info->nPos = nPos;
    if (info->fMask & SIF_TRACKPOS)
        info->nTrackPos = bDragging ? nTrackPos : -1;
    if (info->fMask & SIF_RANGE) {
        info->nMin = nMin;
        info->nMax = nMax;
    }
    return 1;
}

int CDxScrollBar::SetPos(int pos) {
    pos = ToInt(Clamp(pos));
    // During a drag GetPartRect ignores nPos, so there is nothing to redraw; the release then
    // overwrites the position set here.
    if (pos != nPos && !bDragging) {
        RECT oldThumb = GetPartRect(PART_THUMB);
        nPos = pos;
        RECT newThumb = GetPartRect(PART_THUMB);
        RECT both;
        UnionRect(&both, &oldThumb, &newThumb);
        RedrawRect(both, PART_TRACK2, LOOK_NORMAL, &newThumb, LOOK_NORMAL);
    }
    nPos = pos;
    return nPos;
}

// ---- Painting

void CDxScrollBar::OnPaintBar(HDC dc) {
    if (!pSkin)
        return;
    const int look = (m_state & DXSTATE_DISABLED) ? LOOK_DISABLED : LOOK_NORMAL;
    for (int part : {PART_ARROW1, PART_TRACK1, PART_THUMB, PART_TRACK2, PART_ARROW2}) {
        RECT r = GetPartRect(part);
        if (!IsRectEmpty(&r))
            pSkin->Draw(dc, r, StateWord(bVertical, look, part), 255);
    }
}

void CDxScrollBar::RedrawRect(const RECT& rect, int part, int look, const RECT* thumbOver,
                              int thumbLook) {
    if (!pSkin || IsRectEmpty(&rect))
        return;
    HDC dc = GetDC(&rect, DXDC_OVERLAP, FALSE);
    if (!dc)
        return;
    // The track image covers the old thumb, so it has to be drawn before the new one.
    pSkin->Draw(dc, rect, StateWord(bVertical, look, part), 255);
    if (thumbOver && !IsRectEmpty(thumbOver))
        pSkin->Draw(dc, *thumbOver, StateWord(bVertical, thumbLook, PART_THUMB), 255);
    ReleaseDC(dc);
}

void CDxScrollBar::RedrawPart(int part, int look) {
    if (part == PART_NONE)
        return;
    RedrawRect(GetPartRect(part), part, look, nullptr, 0);
}

// ---- Mouse

void CDxScrollBar::Notify(UINT code, int pos) {
    DXNMSCROLL notify{};
    notify.hwndFrom = nullptr;
    notify.idFrom = m_id;
    notify.code = DXN_SCROLL;
    notify.nSubCode = code;
    notify.nPos = pos;
    notify.bVertical = bVertical;
    notify.pSender = this;
    // The structure lives on this stack frame, so a receiver has to copy what it wants to keep
    // after the call.
    SendNotify(&notify);
}

void CDxScrollBar::OnLButtonDownAt(int x, int y) {
    SetCapture();
    const int part = HitTest(x, y);
    // A press on the thumb sends nothing by itself; the first report comes with a move that
    // changes the position, or with the release.
    if (part == PART_THUMB) {
        bDragging = TRUE;
        ptDragStart = POINT{x, y};
        nTrackPos = nDragStartPos = nPos;
        return;
    }
    nPressedPart = part;
    if (part == PART_ARROW1 || part == PART_ARROW2)
        RedrawPart(part, LOOK_PRESSED);
    if (part != PART_NONE)
        Notify(static_cast<UINT>(part), nPos);
}

void CDxScrollBar::OnMouseMoveAt(int x, int y) {
    if (!bDragging) {
        TrackHover(x, y);
        return;
    }
    // The drag measures the thumb against max - min + 1, as the move it follows.
    const Track t = Measure(int64_t{nMax} - nMin + 1);
    const int freeLength = t.avail - t.thumb;
    const int64_t d = bVertical ? y - ptDragStart.y : x - ptDragStart.x;
    const int64_t room = int64_t{nMax} - nMin - nPage + 1;
    // The reverse of the mapping in GetPartRect: with room 75 and freeLength 126, 42 pixels give
    // 75 * 42 / 126 = 25. Measuring from the press, not from the last move, keeps rounding errors
    // from adding up.
    const int64_t step = freeLength > 0 ? room * d / freeLength : 0;
    const int v = ToInt(Clamp(nDragStartPos + step));
    if (v == nTrackPos)
        return;
    RECT oldThumb = GetPartRect(PART_THUMB);
    nTrackPos = v;
    RECT newThumb = GetPartRect(PART_THUMB);
    RECT both;
    UnionRect(&both, &oldThumb, &newThumb);
    RedrawRect(both, PART_TRACK1, LOOK_NORMAL, &newThumb, LOOK_HOT);
    Notify(SB_THUMBTRACK, nTrackPos);
}

void CDxScrollBar::OnLButtonUpAt(int x, int y) {
    ReleaseCapture();
    if (bDragging) {
        // The drag is closed and nPos set before the report, so an owner that calls GetPos or
        // IsDragging from its handler sees the final state. A press without a move also reports,
        // with the position unchanged.
        bDragging = FALSE;
        nPos = nTrackPos;
        nTrackPos = -1;
        nHotPart = PART_NONE;
        TrackHover(x, y);
        Notify(SB_THUMBPOSITION, nPos);
        return;
    }
    if (nPressedPart != PART_NONE) {
        if (nPressedPart == PART_ARROW1 || nPressedPart == PART_ARROW2)
            RedrawPart(nPressedPart, LOOK_NORMAL);
        nPressedPart = PART_NONE;
    }
}

void CDxScrollBar::TrackHover(int x, int y) {
    const int part = HitTest(x, y);
    if (part == nHotPart)
        return;
    RedrawPart(nHotPart, LOOK_NORMAL);
    RedrawPart(part, LOOK_HOT);
    nHotPart = part;
}

void CDxScrollBar::OnTimer(UINT id) {
    if (id != 1)
        return;
    bool stop = false;
    if (nPressedPart == PART_ARROW1)
        stop = nPos == nMin;
    else if (nPressedPart == PART_ARROW2)
        stop = nPos == nMax;
    else if ((nPressedPart == PART_TRACK1 || nPressedPart == PART_TRACK2) && m_container) {
        // The cursor position comes in screen coordinates, so it is converted to the container's
        // client area before it is compared with the thumb.
        POINT pt{0, 0};
        RECT thumb = GetPartRect(PART_THUMB);
        stop = GetCursorPos(&pt) && ScreenToClient(m_container->GetHwnd(), &pt) &&
               PtInRect(&thumb, pt);
    }
    if (stop)
        KillTimer(1);
}

} // namespace ZeDiruvu
