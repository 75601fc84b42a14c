/*
 * Draws the volume as a row of bars and lets the mouse change it. Pressing the button starts a
 * drag, and TrackPoint turns each pointer position into a volume through VolumeAt and asks for a
 * repaint. The owner is notified only on release, while m_volume already follows the pointer
 * during the drag. Painting reads the same m_volume through FilledBars.
 */
#include "player/volume/VolumeWnd.h"

#include <ui/core/DxValues.h>
#include <ui/core/resources/DxAlpha.h>

#include <algorithm>

using namespace ZeDiruvu;

int CVolumeWnd::SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) {
    LPCSTR v = value.GetString();
    if (name == "crbgfill")
        m_bgColor = ParseHexColor(v);
    else if (name == "crvolfill")
        m_volColor = ParseHexColor(v);
    else if (name == "volume")
        m_volume = DxParseInt(v);
    else
        return CDxWindow::SetAttribute(name, value, loading);
    OnAttributeChanged(name, loading, DX_ATTR_TAKEN);
    return DX_ATTR_TAKEN;
}

// A width of 100 has 33 bars, and volume 50 gives 16.5, so 16 are filled. The clamp keeps the
// count within the row for volumes outside 0 to 100.
int CVolumeWnd::FilledBars(int width, int volume) {
    // Truncated towards zero in floating point, as the bars are counted.
    const int filled = static_cast<int>(volume / 100.0 * BarCount(width));
    return std::clamp(filled, 0, BarCount(width));
}

int CVolumeWnd::VolumeAt(int x, int left, int width) {
    if (width <= 0)
        return 0;
    // With left 10 and width 200, x = 60 gives 25. The last pixel inside, x = 209, gives 99.5 and
    // so 99; full volume needs a pointer at or beyond the right edge.
    const double v = static_cast<double>(x - left) / width * 100.0;
    return std::clamp(static_cast<int>(v), 0, 100);
}

void CVolumeWnd::SetVolume(int volume) {
    m_volume = std::clamp(volume, 0, 100);
    Invalidate();
}

BOOL CVolumeWnd::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const int x = GET_X_LPARAM(lParam);
    *result = 0;
    switch (message) {
    case WM_PAINT:
        OnPaintBars(reinterpret_cast<HDC>(wParam));
        break;
    case WM_LBUTTONDOWN:
        SetCapture();
        m_dragging = 1;
        TrackPoint(x);
        break;
    case WM_MOUSEMOVE:
        // Moves without a drag belong to the base class, as does a release that ends no drag.
        if (!m_dragging)
            return CDxWindow::ProcessMessage(message, wParam, lParam, result);
        TrackPoint(x);
        break;
    case WM_LBUTTONUP:
        ReleaseCapture();
        if (!m_dragging)
            return CDxWindow::ProcessMessage(message, wParam, lParam, result);
        m_dragging = 0;
        // Sent once per drag, even when the volume ended where it began.
        SendVolumeChanged();
        break;
    default:
        return CDxWindow::ProcessMessage(message, wParam, lParam, result);
    }
    m_msgHandled = TRUE;
    return TRUE;
}

void CVolumeWnd::TrackPoint(int x) {
    const int volume = VolumeAt(x, m_rect.left, m_rect.right - m_rect.left);
    // Several pixels can share one volume, so moves that change nothing cause no repaint.
    if (volume == m_volume)
        return;
    m_volume = volume;
    Invalidate();
}

void CVolumeWnd::SendVolumeChanged() {
    // Lives on the stack, so the pointer handed on is good only until this function returns.
    DXNMVOLUME notify{};
    notify.hwndFrom = nullptr;
    notify.idFrom = m_id;
    notify.code = DXN_VOLUME_CHANGED;
    notify.nReserved = 0;
    notify.nVolume = m_volume;
    notify.pSender = this;
    SendNotify(&notify);
}

void CVolumeWnd::OnPaintBars(HDC dc) {
    const RECT& r = m_rect;
    if (IsRectEmpty(&r))
        return;
    const int width = r.right - r.left;
    const int bars = BarCount(width);
    const int filled = FilledBars(width, m_volume);
    for (int i = 0; i < bars; ++i) {
        // Bars start every 3 pixels and the right edge is exclusive: bar 1 covers offsets 3 and 4,
        // and offset 5 stays unpainted.
        const RECT bar{r.left + 3 * i, r.top, r.left + 3 * i + 2, r.bottom};
        DxFillSolidRect(dc, bar, i < filled ? m_volColor : m_bgColor);
    }
}
