/*
 * Turns emulated non-client messages into scroll positions and paints the bars from a skin.
 * ProcessMessage hands mouse messages to handlers that find the part under the pointer, keep it in
 * m_activePart and call OnScroll, which clamps and stores the position. Each bar has its own
 * SCROLLINFO, whose nTrackPos overrides nPos in the thumb geometry during a drag and is -1
 * otherwise. The space left for content depends on which bars are shown, so it has to be
 * recomputed whenever that changes.
 */
#include <ui/core/DxPanelEx.h>

#include <ui/core/DxValues.h>

#include <platform/clock.h>

#include <algorithm>

namespace ZeDiruvu {

namespace {

// Smallest thumb length in pixels. A track shorter than this gets no thumb.
constexpr int kMinThumb = 18;
// The parts in order along the bar: first arrow, track before the thumb, thumb, track after it,
// last arrow. Codes 0 to 3 equal SB_LINEUP, SB_LINEDOWN, SB_PAGEUP and SB_PAGEDOWN, so a pressed
// part can be given to OnScroll as it is.
constexpr UINT kScrollParts[] = {0, 2, DXSB_PART_THUMB, 3, 1};

// Looks at the low half alone, because HitTestBars can return "none" together with the vertical
// bit.
bool IsNone(DWORD part) {
    return (part & 0xFFFF) == DXSB_PART_NONE;
}
BOOL IsVertical(DWORD part) {
    return (part & DXSB_VERTICAL) ? TRUE : FALSE;
}
UINT PartCode(DWORD part) {
    return part & 0xFFFF;
}

} // namespace

CDxPanelEx::CDxPanelEx() {
    m_vert.nTrackPos = -1;
    m_horz.nTrackPos = -1;
    m_sbSkin = DxGetSkin("ScrollBar");
}

int CDxPanelEx::SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) {
    LPCSTR v = value.GetString();
    if (name == "sbskin")
        m_sbSkin = DxGetSkin(v);
    else if (name == "sbarrowsize")
        m_arrowSize = DxParseInt(v);
    else if (name == "sbwidth")
        m_barWidth = DxParseInt(v);
    else if (name == "sbenable")
        m_enabledBars = static_cast<DWORD>(DxParseInt(v));
    else
        return CDxPanel::SetAttribute(name, value, loading);
    OnAttributeChanged(name, loading, 1);
    return 1;
}

void CDxPanelEx::CreateBars() {
    // Without a scroll-bar skin the bars keep a default thickness and draw nothing.
    int fromSkin = DXSB_DEFAULT_WIDTH;
    if (m_sbSkin)
        fromSkin = m_sbSkin->GetSize().cx / 9;
    // -1 means that no attribute set the size, so sbarrowsize and sbwidth win over the skin. A
    // skin 153 pixels wide gives 17.
    if (m_arrowSize == -1)
        m_arrowSize = fromSkin;
    if (m_barWidth == -1)
        m_barWidth = fromSkin;
    OnNcCalcSize();
}

// During a drag all points count as non-client, so the moves keep reaching the scroll bar while
// the pointer is over the content.
BOOL CDxPanelEx::IsNonClientPoint(POINT pt) {
    return m_dragging || !PtInRect(&m_clientRect, pt);
}

BOOL CDxPanelEx::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    int x = GET_X_LPARAM(lParam);
    int y = GET_Y_LPARAM(lParam);
    switch (message) {
    case WM_CREATE:
        CDxPanel::ProcessMessage(message, wParam, lParam, result);
        // The base class creates first. The bars are set up just when it reports 0.
        if (*result == 0)
            CreateBars();
        m_msgHandled = TRUE;
        return TRUE;
    case WM_NCPAINT:
        // The base paints first, so the bars end up on top. wParam is taken as a device context
        // here, whereas Win32 passes a region handle.
        CDxPanel::ProcessMessage(message, wParam, lParam, result);
        *result = OnNcPaintBars(reinterpret_cast<HDC>(wParam));
        m_msgHandled = TRUE;
        return TRUE;
    case WM_NCCALCSIZE:
        m_msgHandled = TRUE;
        *result = OnNcCalcSize();
        return TRUE;
    case WM_NCLBUTTONDOWN:
        m_msgHandled = TRUE;
        *result = OnNcLButtonDown(x, y);
        return TRUE;
    case WM_NCLBUTTONUP:
        m_msgHandled = TRUE;
        *result = OnNcLButtonUp(x, y);
        return TRUE;
    case WM_NCMOUSEMOVE:
        m_msgHandled = TRUE;
        *result = OnNcMouseMove(x, y);
        return TRUE;
    case WM_NCMOUSELEAVE:
        m_msgHandled = TRUE;
        // A point far outside makes the hover code return the hot part to its resting look. A drag
        // goes on after the pointer leaves, so it is left alone.
        if (!m_dragging)
            OnNcMouseMove(-32768, -32768);
        *result = 0;
        return TRUE;
    case WM_MOUSEWHEEL:
        m_msgHandled = TRUE;
        *result = OnPanelMouseWheel(wParam, lParam);
        return TRUE;
    case WM_TIMER:
        m_msgHandled = TRUE;
        OnScrollTimer(static_cast<UINT>(wParam & 0xFF));
        *result = 0;
        return TRUE;
    case WM_SHOWWINDOW:
        // Hiding the panel in the middle of a drag ends it like a release, which gives the mouse
        // capture back. The message still goes on to the base.
        if (!wParam && m_dragging)
            OnNcLButtonUp(0, 0);
        break;
    default:
        break;
    }
    return CDxPanel::ProcessMessage(message, wParam, lParam, result);
}

// ---- Geometry

LRESULT CDxPanelEx::OnNcCalcSize() {
    RECT rc;
    // Asks CDxWindow directly, since this class's GetClientRect returns the very rectangle
    // computed here and would shrink it again at each call. With both bars 17 thick, 200 by 100
    // becomes 183 by 83.
    CDxWindow::GetClientRect(&rc);
    int width = BarWidth();
    if (m_shownBars & DXSB_VERT)
        rc.right -= width;
    if (m_shownBars & DXSB_HORZ)
        rc.bottom -= width;
    m_clientRect = rc;
    return 0;
}

RECT CDxPanelEx::GetBarRect(BOOL vertical) {
    RECT bar{0, 0, 0, 0};
    if (!HasScrollBar(vertical))
        return bar;
    RECT rc;
    CDxWindow::GetClientRect(&rc);
    int width = BarWidth();
    // When both bars are shown, each stops short by the other's thickness, which leaves the corner
    // square to neither.
    if (vertical)
        bar =
            RECT{rc.right - width, rc.top, rc.right, rc.bottom - (HasScrollBar(FALSE) ? width : 0)};
    else
        bar = RECT{rc.left, rc.bottom - width, rc.right - (HasScrollBar(TRUE) ? width : 0),
                   rc.bottom};
    return bar;
}

int CDxPanelEx::ThumbLength(const SCROLLINFO& bar, int track, bool allowFill) const {
    if (track < kMinThumb)
        return 0;
    // The range is stretched to hold at least one page, so the thumb cannot outgrow the track. For
    // 0 to 99, page 20 and a track of 200, the range is 100 and the thumb 20 * 200 / 100 = 40. A
    // page of 5 in a range of 1000 would give 1, which is raised to kMinThumb.
    long long maxp =
        std::max<long long>(bar.nMax, static_cast<long long>(bar.nMin) + bar.nPage - 1);
    long long range = maxp - bar.nMin + 1;
    long long thumb = range > 0 ? static_cast<long long>(bar.nPage) * track / range : track;
    if (allowFill && static_cast<long long>(bar.nMin) + bar.nPage == maxp + 1)
        thumb = track;
    if (thumb < kMinThumb)
        thumb = kMinThumb;
    return static_cast<int>(std::min<long long>(thumb, track));
}

RECT CDxPanelEx::GetPartRect(BOOL vertical, UINT part) {
    RECT bar = GetBarRect(vertical);
    if (IsRectEmpty(&bar))
        return RECT{0, 0, 0, 0};
    const SCROLLINFO& info = GetScrollInfo(vertical);
    int length = vertical ? bar.bottom - bar.top : bar.right - bar.left;
    int arrowSize = ArrowSize();
    int track = std::max(length - 2 * arrowSize, 0);
    int thumb = ThumbLength(info, track, true);
    // A bar too short for both arrows has no track, and the arrows share its length: at length 20
    // each gets 10.
    int arrow = track == 0 ? length / 2 : arrowSize;
    int p = info.nTrackPos != -1 ? info.nTrackPos : info.nPos;
    // Number of steps the position can take. With 0 to 99 and page 20 it is 80. On a bar of 234
    // with arrows of 17, the track is 200 and the thumb 40, so position 40 puts the thumb at 17 +
    // 160 * 40 / 80 = 97. Zero or less means there is nothing to scroll.
    long long divisor = static_cast<long long>(info.nMax) - info.nMin - info.nPage + 1;
    int start;
    if (divisor <= 0)
        start = arrow + (track - thumb) / 2;
    else
        start =
            arrow + static_cast<int>(static_cast<long long>(track - thumb) *
                                     std::clamp<long long>(p - info.nMin, 0, divisor) / divisor);
    int from = 0, to = 0;
    switch (part) {
    case 0:
        from = 0, to = arrow;
        break;
    case 2:
        from = arrow, to = start;
        break;
    case DXSB_PART_THUMB:
        from = start, to = start + thumb;
        break;
    case 3:
        from = start + thumb, to = length - arrow;
        break;
    case 1:
        from = length - arrow, to = length;
        break;
    default:
        return RECT{0, 0, 0, 0};
    }
    if (to < from)
        to = from;
    if (vertical)
        return RECT{bar.left, bar.top + from, bar.right, bar.top + to};
    return RECT{bar.left + from, bar.top, bar.left + to, bar.bottom};
}

DWORD CDxPanelEx::HitTestBars(POINT pt) {
    BOOL vertical;
    RECT horz = GetBarRect(FALSE);
    RECT vert = GetBarRect(TRUE);
    if (PtInRect(&horz, pt))
        vertical = FALSE;
    else if (PtInRect(&vert, pt))
        vertical = TRUE;
    else
        return DXSB_PART_NONE;
    DWORD flag = vertical ? DXSB_VERTICAL : 0;
    static const UINT order[] = {0, 1, DXSB_PART_THUMB, 2, 3};
    for (UINT part : order) {
        RECT r = GetPartRect(vertical, part);
        if (PtInRect(&r, pt))
            return flag | part;
    }
    return flag | DXSB_PART_NONE;
}

// ---- Bars state

BOOL CDxPanelEx::ShowScrollBar(DWORD bars, BOOL show) {
    if (show)
        m_shownBars |= bars;
    else
        m_shownBars &= ~bars;
    // The client rectangle depends on the shown bars, so it is recomputed before the repaint.
    SendMessage(WM_NCCALCSIZE, 0, 0);
    Invalidate();
    return TRUE;
}

BOOL CDxPanelEx::EnableScrollBar(DWORD bars, BOOL enable) {
    // Disabling changes the look and the response to the mouse. The bar keeps its space and its
    // position.
    if (enable)
        m_enabledBars |= bars;
    else
        m_enabledBars &= ~bars;
    if (bars & DXSB_HORZ) {
        RECT r = GetBarRect(FALSE);
        InvalidateRect(&r);
    }
    if (bars & DXSB_VERT) {
        RECT r = GetBarRect(TRUE);
        InvalidateRect(&r);
    }
    return TRUE;
}

BOOL CDxPanelEx::IsScrollBarEnabled(BOOL vertical) const {
    return (m_enabledBars & (vertical ? DXSB_VERT : DXSB_HORZ)) != 0;
}

BOOL CDxPanelEx::HasScrollBar(BOOL vertical) const {
    return (m_shownBars & (vertical ? DXSB_VERT : DXSB_HORZ)) != 0;
}

int CDxPanelEx::ClampPos(const SCROLLINFO& bar, int position) const {
    if (bar.nPage == 0)
        return bar.nMin;
    long long high = static_cast<long long>(bar.nMax) - bar.nPage + 1;
    // The lower limit is applied last, so nMin wins when the page is longer than the range: 0 to
    // 99 with page 150 gives a high of -50 and a result of 0.
    long long pos = std::min<long long>(position, high);
    return static_cast<int>(std::max<long long>(pos, bar.nMin));
}

void CDxPanelEx::SetScrollInfo(const SCROLLINFO& info, BOOL vertical) {
    SCROLLINFO& bar = Bar(vertical);
    if (info.fMask & SIF_RANGE) {
        bar.nMin = info.nMin;
        bar.nMax = info.nMax;
    }
    if (info.fMask & SIF_PAGE)
        bar.nPage = info.nPage;
    if (info.fMask & SIF_POS)
        bar.nPos = info.nPos;
    if (info.fMask & SIF_TRACKPOS)
        bar.nTrackPos = info.nTrackPos;
    // Clamped after all masked fields are in, because a new range or page in the same call moves
    // the limits. Nothing is redrawn and OnScroll is not called.
    bar.nPos = ClampPos(bar, bar.nPos);
}

BOOL CDxPanelEx::SetScrollPos(BOOL vertical, int position, BOOL redraw) {
    SCROLLINFO& bar = Bar(vertical);
    bar.nPos = ClampPos(bar, position);
    if (redraw) {
        RECT r = GetBarRect(vertical);
        InvalidateRect(&r);
    }
    // The position is already stored, so the base OnScroll finds no change and returns. The call
    // lets a derived class move its content.
    OnScroll(vertical, SB_THUMBPOSITION, bar.nPos);
    return TRUE;
}

BOOL CDxPanelEx::SetScrollRange(BOOL vertical, int minimum, int maximum, BOOL redraw) {
    SCROLLINFO& bar = Bar(vertical);
    bar.nMin = minimum;
    bar.nMax = maximum;
    // A smaller range can strand the old position: with page 20, position 80 falls to 30 when the
    // maximum drops from 99 to 49.
    bar.nPos = ClampPos(bar, bar.nPos);
    if (redraw) {
        RECT r = GetBarRect(vertical);
        InvalidateRect(&r);
    }
    return TRUE;
}

void CDxPanelEx::GetScrollRange(BOOL vertical, int* minimum, int* maximum) const {
    const SCROLLINFO& bar = GetScrollInfo(vertical);
    if (minimum)
        *minimum = bar.nMin;
    if (maximum)
        *maximum = bar.nMax;
}

void CDxPanelEx::ThrottledUpdateWindow() {
    DWORD now = GetTickCount();
    // The unsigned difference stays right when the tick count wraps. 0 means no update yet. A call
    // that comes too soon is dropped, not postponed.
    if (m_lastUpdate != 0 && now - m_lastUpdate < static_cast<DWORD>(m_updateInterval))
        return;
    m_lastUpdate = now;
    if (m_container)
        m_container->UpdateWindow();
}

// ---- Painting

UINT CDxPanelEx::PartStateBase(BOOL vertical) const {
    // State 3 is the disabled look; the mouse code uses 0 for resting, 1 for hot and 2 for
    // pressed.
    return (IsDisabled(TRUE) || !IsScrollBarEnabled(vertical)) ? 3 : 0;
}

void CDxPanelEx::DrawPart(HDC dc, BOOL vertical, UINT part, UINT state, const RECT* at) {
    if (!dc || !m_sbSkin)
        return;
    RECT r = at ? *at : GetPartRect(vertical, part);
    if (IsRectEmpty(&r))
        return;
    // Part, state and direction share one number: a pressed vertical thumb is 5, 2 << 16 and bit
    // 24, or 0x01020005.
    m_sbSkin->Draw(dc, r, part | (state << 16) | (vertical ? DXSB_VERTICAL : 0), 255);
}

LRESULT CDxPanelEx::OnNcPaintBars(HDC dc) {
    if (!m_sbSkin || !m_shownBars)
        return 0;
    // A context passed in stays the caller's; one obtained here is released at the end.
    bool own = dc == nullptr;
    if (own && !(dc = GetDC(&m_rect, DXDC_WINDOW, FALSE)))
        return 0;
    for (BOOL vertical : {TRUE, FALSE}) {
        if (!HasScrollBar(vertical))
            continue;
        UINT state = PartStateBase(vertical);
        for (UINT part : kScrollParts)
            DrawPart(dc, vertical, part, state);
    }
    if (HasScrollBar(TRUE) && HasScrollBar(FALSE)) {
        RECT rc;
        CDxWindow::GetClientRect(&rc);
        RECT corner{rc.right - BarWidth(), rc.bottom - BarWidth(), rc.right, rc.bottom};
        m_sbSkin->Draw(dc, corner, DXSB_PART_CORNER, 255);
    }
    if (own)
        ReleaseDC(dc);
    return 0;
}

void CDxPanelEx::RedrawTrack(BOOL vertical) {
    // Cleared first, so that the thumb below is placed by nPos and no longer by the drag.
    Bar(vertical).nTrackPos = -1;
    RECT track = GetBarRect(vertical);
    int arrow = ArrowSize();
    if (vertical)
        InflateRect(&track, 0, -arrow);
    else
        InflateRect(&track, -arrow, 0);
    if (IsRectEmpty(&track) || !m_sbSkin)
        return;
    HDC dc = GetDC(&track, DXDC_OVERLAP, FALSE);
    if (!dc)
        return;
    DrawPart(dc, vertical, 3, 0, &track);
    DrawPart(dc, vertical, DXSB_PART_THUMB, 0);
    ReleaseDC(dc);
}

// ---- Mouse

LRESULT CDxPanelEx::OnNcLButtonDown(int x, int y) {
    m_activePart = HitTestBars(POINT{x, y});
    if (IsNone(m_activePart))
        return 0;
    BOOL vertical = IsVertical(m_activePart);
    if (!IsScrollBarEnabled(vertical) || IsDisabled(TRUE))
        return 0;
    UINT part = PartCode(m_activePart);
    RECT partRect = GetPartRect(vertical, part);
    if (part == DXSB_PART_THUMB) {
        // Capture keeps the moves and the release coming when the pointer leaves the panel.
        SetCapture();
        m_dragging = TRUE;
        m_dragStart = POINT{x, y};
        m_dragStartPos = Bar(vertical).nPos;
        // Until the pointer moves, the thumb tracks where it is: a release without a move
        // leaves the position as it was.
        Bar(vertical).nTrackPos = m_dragStartPos;
        if (HDC dc = GetDC(&partRect, DXDC_OVERLAP, FALSE)) {
            DrawPart(dc, vertical, part, 2);
            ReleaseDC(dc);
        }
        return 0;
    }
    if (part == 0 || part == 1) {
        if (HDC dc = GetDC(&partRect, DXDC_OVERLAP, FALSE)) {
            DrawPart(dc, vertical, part, 2);
            ReleaseDC(dc);
        }
    }
    // One step happens at once. Timer 1 then waits 500 ms before the repeats begin.
    OnScroll(vertical, static_cast<int>(part), 0);
    SetTimer(1, 500);
    return 0;
}

void CDxPanelEx::OnScrollTimer(UINT id) {
    if (id == 1) {
        KillTimer(1);
        // The first delay is over: timer 2 repeats at 50 ms, and this tick already counts as its
        // first. The part is read anew at each tick, so stepping pauses once a mouse move has
        // found the thumb or no part.
        SetTimer(2, 50);
        id = 2;
    }
    if (id == 2 && !IsNone(m_activePart) && PartCode(m_activePart) < 4)
        OnScroll(IsVertical(m_activePart), static_cast<int>(PartCode(m_activePart)), 0);
}

LRESULT CDxPanelEx::OnNcMouseMove(int x, int y) {
    if (m_dragging) {
        BOOL vertical = IsVertical(m_activePart);
        SCROLLINFO& bar = Bar(vertical);
        RECT track = GetBarRect(vertical);
        int arrow = ArrowSize();
        if (vertical)
            InflateRect(&track, 0, -arrow);
        else
            InflateRect(&track, -arrow, 0);
        int length = vertical ? track.bottom - track.top : track.right - track.left;
        length = std::max(length, 0);
        int thumb = ThumbLength(bar, length, false);
        int delta = vertical ? y - m_dragStart.y : x - m_dragStart.x;
        int low = bar.nMin;
        int high = std::max(ClampPos(bar, INT32_MAX), low);
        long long span = static_cast<long long>(high) - low;
        // Measured from the press point, not from the last move, so rounding does not add up. With
        // 80 steps, a track of 200 and a thumb of 40, dragging 20 pixels moves 80 * 20 / 160 = 10
        // positions.
        long long moved = length > thumb ? span * delta / (length - thumb) : 0;
        int position = static_cast<int>(std::clamp<long long>(moved + m_dragStartPos, low, high));

        // The thumb follows the pointer, kept inside the track.
        SCROLLINFO startInfo = bar;
        startInfo.nTrackPos = m_dragStartPos;
        // GetPartRect reads the member, so a copy holding the start position is swapped in for
        // this one call and swapped out again. The thumb is then shifted by pixels, which keeps it
        // smooth when there are few positions.
        std::swap(bar, startInfo);
        RECT thumbRect = GetPartRect(vertical, DXSB_PART_THUMB);
        std::swap(bar, startInfo);
        int shift = delta;
        if (vertical) {
            shift = std::clamp(shift, static_cast<int>(track.top - thumbRect.top),
                               static_cast<int>(track.bottom - thumbRect.bottom));
            OffsetRect(&thumbRect, 0, shift);
        } else {
            shift = std::clamp(shift, static_cast<int>(track.left - thumbRect.left),
                               static_cast<int>(track.right - thumbRect.right));
            OffsetRect(&thumbRect, shift, 0);
        }
        if (!IsRectEmpty(&track)) {
            if (HDC dc = GetDC(&track, DXDC_OVERLAP, FALSE)) {
                // Painting the whole track wipes the old thumb before the new one is drawn.
                DrawPart(dc, vertical, 2, 0, &track);
                DrawPart(dc, vertical, DXSB_PART_THUMB, 2, &thumbRect);
                ReleaseDC(dc);
            }
        }
        if (position != bar.nTrackPos) {
            bar.nTrackPos = position;
            OnScroll(vertical, SB_THUMBTRACK, position);
        }
        return 0;
    }
    DWORD hit = HitTestBars(POINT{x, y});
    if (hit == m_activePart)
        return 0;
    auto redraw = [this](DWORD part, UINT state) {
        if (IsNone(part) || !IsScrollBarEnabled(IsVertical(part)))
            return;
        RECT r = GetPartRect(IsVertical(part), PartCode(part));
        if (IsRectEmpty(&r))
            return;
        if (HDC dc = GetDC(&r, DXDC_OVERLAP, FALSE)) {
            DrawPart(dc, IsVertical(part), PartCode(part), state, &r);
            ReleaseDC(dc);
        }
    };
    // The old part goes back to rest and the new one turns hot, before m_activePart forgets the
    // old one.
    redraw(m_activePart, 0);
    redraw(hit, 1);
    m_activePart = hit;
    return 0;
}

LRESULT CDxPanelEx::OnNcLButtonUp(int x, int y) {
    if (m_dragging) {
        BOOL vertical = IsVertical(m_activePart);
        ReleaseCapture();
        m_dragging = FALSE;
        // Tracking has usually stored this position already, in which case the base OnScroll
        // returns without painting. RedrawTrack is therefore called separately to draw the thumb
        // released.
        OnScroll(vertical, SB_THUMBPOSITION, Bar(vertical).nTrackPos);
        RedrawTrack(vertical);
        Bar(vertical).nTrackPos = -1;
    } else if (!IsNone(m_activePart) && IsScrollBarEnabled(IsVertical(m_activePart))) {
        UINT part = PartCode(m_activePart);
        if (part == 0 || part == 1) {
            RECT r = GetPartRect(IsVertical(m_activePart), part);
            if (HDC dc = GetDC(&r, DXDC_OVERLAP, FALSE)) {
                DrawPart(dc, IsVertical(m_activePart), part, 0, &r);
                ReleaseDC(dc);
            }
        }
        // The release may come during the first delay or during the repeats, so both timers are
        // stopped.
        KillTimer(1);
        KillTimer(2);
    }
    // With the active part reset, the move that follows sees a change and paints the part under
    // the pointer as hot.
    m_activePart = DXSB_PART_NONE;
    OnNcMouseMove(x, y);
    return 0;
}

LRESULT CDxPanelEx::OnPanelMouseWheel(WPARAM wParam, LPARAM lParam) {
    // The delta is signed: 120 gives one line up and -240 two lines down, so at most one of the
    // loops runs.
    int lines = static_cast<SHORT>(HIWORD(wParam)) / WHEEL_DELTA;
    for (int i = 0; i < lines; ++i)
        OnScroll(TRUE, SB_LINEUP, 0);
    for (int i = 0; i < -lines; ++i)
        OnScroll(TRUE, SB_LINEDOWN, 0);
    if (m_container) {
        // The content may have moved under a resting pointer, so a move and a cursor message are
        // sent to bring hover and cursor up to date.
        if (HWND hwnd = m_container->GetHwnd()) {
            ::SendMessageW(hwnd, WM_MOUSEMOVE, LOWORD(wParam), lParam);
            ::SendMessageW(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd),
                           MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        }
    }
    return 0;
}

BOOL CDxPanelEx::OnScroll(BOOL vertical, int code, int position) {
    SCROLLINFO& bar = Bar(vertical);
    // Wide arithmetic keeps a step near the integer limits from overflowing before it is clamped.
    long long pos = bar.nPos;
    switch (code) {
    case SB_LINEUP:
        pos -= GetScrollLineSize(vertical);
        break;
    case SB_LINEDOWN:
        pos += GetScrollLineSize(vertical);
        break;
    case SB_PAGEUP:
        pos -= bar.nPage;
        break;
    case SB_PAGEDOWN:
        pos += bar.nPage;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        pos = position;
        break;
    case SB_TOP:
        pos = bar.nMin;
        break;
    default:
        break;
    }
    int clamped = ClampPos(bar, static_cast<int>(std::clamp<long long>(pos, INT32_MIN, INT32_MAX)));
    if (clamped == bar.nPos)
        return TRUE;
    bar.nPos = clamped;
    // Skipped while tracking, because RedrawTrack resets nTrackPos and the thumb would leave the
    // pointer.
    if (code != SB_THUMBTRACK)
        RedrawTrack(vertical);
    return TRUE;
}

} // namespace ZeDiruvu
