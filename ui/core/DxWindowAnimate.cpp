// Show and hide effects: slide, grow from the centre, blend. Blocking, one frame per 10 ms.
#include <ui/core/DxWindow.h>

#include <platform/clock.h>

namespace ZeDiruvu {

namespace {

// A 32-bpp image of a rectangle in a memory DC whose drawing uses the rectangle's coordinates.
class CFrameImage {
public:
    CFrameImage(HDC like, const RECT& rect) : m_rect(rect) {
        int width = rect.right - rect.left;
        int height = rect.bottom - rect.top;
        m_dc = CreateCompatibleDC(like);
        m_bitmap = DxCreateDib32(m_dc, width, height, nullptr, 255);
        m_old = SelectObject(m_dc, m_bitmap);
        SetViewportOrgEx(m_dc, -rect.left, -rect.top, nullptr);
    }
    ~CFrameImage() {
        SelectObject(m_dc, m_old);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }
    CFrameImage(const CFrameImage&) = delete;
    CFrameImage& operator=(const CFrameImage&) = delete;

    HDC dc() const { return m_dc; }
    // Copies the part `part` (container coordinates) of the image to the same place in `dest`.
    void CopyTo(HDC dest, const RECT& part) const {
        if (part.right <= part.left || part.bottom <= part.top)
            return;
        BitBlt(dest, part.left, part.top, part.right - part.left, part.bottom - part.top, m_dc,
               part.left - m_rect.left, part.top - m_rect.top, SRCCOPY);
    }
    // Copies the image shifted so that its point `from` lands on `part`'s top-left corner.
    void CopyShifted(HDC dest, const RECT& part, POINT from) const {
        if (part.right <= part.left || part.bottom <= part.top)
            return;
        BitBlt(dest, part.left, part.top, part.right - part.left, part.bottom - part.top, m_dc,
               from.x - m_rect.left, from.y - m_rect.top, SRCCOPY);
    }
    void BlendTo(HDC dest, BYTE opacity) const {
        BLENDFUNCTION blend{AC_SRC_OVER, 0, opacity, 0};
        AlphaBlend(dest, m_rect.left, m_rect.top, m_rect.right - m_rect.left,
                   m_rect.bottom - m_rect.top, m_dc, 0, 0, m_rect.right - m_rect.left,
                   m_rect.bottom - m_rect.top, blend);
    }

private:
    RECT m_rect;
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
};

} // namespace

BOOL CDxWindow::AnimateWindow(DWORD duration, DWORD flags) {
    bool hide = (flags & AW_HIDE) != 0;
    if (hide ? !IsVisible(TRUE) : (IsVisible(TRUE) || !m_parent || !m_parent->IsVisible(TRUE)))
        return FALSE;
    if (!(flags & (AW_SLIDE | AW_CENTER | AW_BLEND))) {
        // No effect: the visibility is switched all the same, no frame is drawn.
        ShowWindow(!hide, TRUE);
        return FALSE;
    }
    const RECT rect = m_rect;
    int width = rect.right - rect.left;
    int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0 || !m_container) {
        ShowWindow(!hide, FALSE);
        return TRUE;
    }

    HDC dc = GetDC(&rect, DXDC_NOCLIP, FALSE);
    if (!dc) {
        ShowWindow(!hide, FALSE);
        return TRUE;
    }
    HRGN region = CreateRectRgnIndirect(&rect);
    CFrameImage before(dc, rect);
    DrawParentBackground(before.dc(), &rect);
    Paint(before.dc(), region);
    ShowWindow(!hide, FALSE);
    CFrameImage after(dc, rect);
    DrawParentBackground(after.dc(), &rect);
    Paint(after.dc(), region);
    DeleteObject(region);
    ReleaseDC(dc);

    // Under 10 ms there is no step to take: the final frame is shown at once.
    int steps = static_cast<int>(duration / 10);
    const CFrameImage& shown = hide ? before : after; // the moving image
    const CFrameImage& backdrop = hide ? after : before;
    for (int step = 0; step < steps; ++step) {
        HDC frame = GetDC(&rect, DXDC_WINDOW, FALSE);
        if (!frame)
            break;
        backdrop.CopyTo(frame, rect);
        if (flags & AW_SLIDE) {
            // Extent shown at this step: grows when showing, shrinks when hiding.
            int doneX = width * step / steps;
            int doneY = height * step / steps;
            int extentX = hide ? width - doneX : doneX;
            int extentY = hide ? height - doneY : doneY;
            RECT part = rect;
            POINT from{rect.left, rect.top};
            if (flags & AW_HOR_POSITIVE) {
                // Entering from the left edge (showing) or leaving to the right (hiding).
                if (hide)
                    part.left = rect.right - extentX;
                else
                    part.right = rect.left + extentX, from.x = rect.right - extentX;
            } else if (flags & AW_HOR_NEGATIVE) {
                if (hide)
                    part.right = rect.left + extentX, from.x = rect.right - extentX;
                else
                    part.left = rect.right - extentX;
            }
            if (flags & AW_VER_POSITIVE) {
                if (hide)
                    part.top = rect.bottom - extentY;
                else
                    part.bottom = rect.top + extentY, from.y = rect.bottom - extentY;
            } else if (flags & AW_VER_NEGATIVE) {
                if (hide)
                    part.bottom = rect.top + extentY, from.y = rect.bottom - extentY;
                else
                    part.top = rect.bottom - extentY;
            }
            if (hide &&
                !(flags & (AW_HOR_POSITIVE | AW_HOR_NEGATIVE | AW_VER_POSITIVE | AW_VER_NEGATIVE)))
                part = rect;
            shown.CopyShifted(frame, part, from);
        } else if (flags & AW_CENTER) {
            int dx = width * step / (2 * steps);
            int dy = height * step / (2 * steps);
            int cx = rect.left + width / 2;
            int cy = rect.top + height / 2;
            RECT part = hide
                            ? RECT{rect.left + dx, rect.top + dy, rect.right - dx, rect.bottom - dy}
                            : RECT{cx - dx, cy - dy, cx + dx, cy + dy};
            shown.CopyTo(frame, part);
        } else {
            int opacity = 255 * step / steps;
            if (hide)
                opacity = 255 - opacity;
            if (opacity >= 255)
                shown.CopyTo(frame, rect);
            else if (opacity > 0)
                shown.BlendTo(frame, static_cast<BYTE>(opacity));
        }
        DrawOverlappingWindows(frame, &rect);
        ReleaseDC(frame);
        Sleep(10);
    }
    HDC last = GetDC(&rect, DXDC_WINDOW, FALSE);
    if (last) {
        after.CopyTo(last, rect);
        DrawOverlappingWindows(last, &rect);
        ReleaseDC(last);
    }
    return TRUE;
}

} // namespace ZeDiruvu
