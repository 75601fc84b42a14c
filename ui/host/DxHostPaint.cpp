// The host's back buffer, update region, rendering and presenting, drawing outside a paint, the
// emulated caret, the translucent variant's companion window and the layered animation.
#include <ui/host/DxHostWindow.h>

#include <ui/core/DxWindowManager.h>
#include <ui/core/resources/DxAlpha.h>
#include <ui/core/resources/DxFontManager.h>

#include <platform/clock.h>
#include <platform/layered_window.h>
#include <platform/user_display.h>

#include <algorithm>

namespace ZeDiruvu {

namespace {} // namespace

// The companion window has no picture of its own. A translucent host sends its paint requests
// here, and WM_PAINT only serves as the signal to render the host.
BOOL CDxTranslucentHostWnd::ProcessWindowMessage(HWND hwnd, UINT message, WPARAM, LPARAM,
                                                 LRESULT& result) {
    if (message != WM_PAINT)
        return FALSE;
    PAINTSTRUCT paint;
    BeginPaint(hwnd, &paint);
    // Forced, so that Render does not return early when nothing is dirty and the layered picture
    // is pushed again. BeginPaint and EndPaint are still needed around it: they validate the
    // companion, and without them WM_PAINT would keep coming.
    m_host->Render(nullptr, TRUE);
    EndPaint(hwnd, &paint);
    result = 0;
    return TRUE;
}

// Replaces the buffer without copying the old pixels, so callers must ask for a full repaint
// afterwards, as OnSize and EnsureBackBuffer do. Without a memory DC (before WM_CREATE or after
// WM_DESTROY) it does nothing.
void CDxHostWindow::CreateBackBuffer(int width, int height) {
    if (!m_memDC)
        return;
    if (m_backBuffer) {
        // GDI does not delete a bitmap that is still selected into a DC, so it is taken out first.
        m_memDC->SelectBitmap(nullptr);
        DeleteObject(m_backBuffer);
        m_backBuffer = nullptr;
    }
    HDC screen = ::GetDC(nullptr);
    m_backBuffer = DxCreateDib32(screen, width, height, nullptr, 0);
    ::ReleaseDC(nullptr, screen);
    if (m_backBuffer)
        m_memDC->SelectBitmap(m_backBuffer);
}

LRESULT CDxHostWindow::OnSize(UINT type, int width, int height) {
    // Marked unhandled so that the default processing sees the size change too.
    CDxSimpleWnd::SetMsgHandled(FALSE);
    // A minimized or empty window keeps its old buffer and layout.
    if (type == SIZE_MINIMIZED || width == 0 || height == 0)
        return 0;
    CreateBackBuffer(width, height);
    // The tree is laid out before InvalidateAll, which then replaces whatever partial region the
    // layout gathered with one full repaint.
    CDxWindow::MoveWindow(RECT{0, 0, width, height});
    InvalidateAll();
    return 0;
}

LRESULT CDxHostWindow::OnPaint() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(m_hWnd, &paint);
    // A translucent host passes no target because its picture leaves through UpdateLayered. It is
    // not forced either, so with nothing dirty its own WM_PAINT just validates the window.
    Render(m_translucent ? nullptr : dc, FALSE);
    EndPaint(m_hWnd, &paint);
    return 0;
}

LRESULT CDxHostWindow::OnPrint(HDC dc, LPARAM flags) {
    Render(dc, static_cast<BOOL>(flags != 0));
    return 0;
}

void CDxHostWindow::InvalidateAll() {
    m_fullRepaint = TRUE;
    m_dirty = TRUE;
    // A full repaint covers any partial region, so the collected one is dropped here rather than
    // clipping the next Render.
    if (m_updateRegion) {
        DeleteObject(m_updateRegion);
        m_updateRegion = nullptr;
    }
    if (m_translucent) {
        if (m_companion.IsWindow())
            ::InvalidateRect(m_companion.m_hWnd, nullptr, FALSE);
    } else if (CDxSimpleWnd::IsWindow()) {
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
    }
}

// Adds the rectangle to the region that the next Render repaints. Nothing is drawn here; the
// window system is only asked for a WM_PAINT.
void CDxHostWindow::InvalidateRect(const RECT* rect) {
    if (!CDxSimpleWnd::IsWindow() || !rect)
        return;
    if (!m_updateRegion) {
        m_updateRegion = CreateRectRgnIndirect(rect);
    } else {
        HRGN added = CreateRectRgnIndirect(rect);
        // The union keeps separate areas separate: 0,0,10,10 and 50,50,60,60 repaint those two
        // squares, not the space between them. CombineRgn copies, so the added region is freed at
        // once.
        CombineRgn(m_updateRegion, m_updateRegion, added, RGN_OR);
        DeleteObject(added);
    }
    m_dirty = TRUE;
    // The companion is invalidated as a whole, whatever the rectangle, since its paint is a mere
    // trigger and m_updateRegion already holds what to redraw.
    if (m_translucent) {
        if (m_companion.IsWindow())
            ::InvalidateRect(m_companion.m_hWnd, nullptr, FALSE);
    } else {
        ::InvalidateRect(m_hWnd, rect, FALSE);
    }
}

void CDxHostWindow::EnsureBackBuffer() {
    if (m_backBuffer || !m_memDC)
        return;
    // A window created at its final size may be shown before any WM_SIZE reached it.
    RECT client = GetClientRectOrEmpty(m_hWnd);
    if (IsRectEmpty(&client))
        return;
    CreateBackBuffer(client.right, client.bottom);
    // The new bitmap has no content yet, so a partial repaint would leave the rest of it undrawn.
    m_fullRepaint = TRUE;
    m_dirty = TRUE;
}

// Works in two stages: the tree is painted into the back buffer if something is dirty, then the
// buffer is presented. An opaque host presents even when nothing is dirty, because a newly exposed
// window needs its pixels again.
void CDxHostWindow::Render(HDC target, BOOL force) {
    EnsureBackBuffer();
    if (!m_memDC || !m_backBuffer)
        return;
    if (m_translucent && !force && !m_fullRepaint && !m_dirty)
        return;
    // A full repaint is expressed as "no region": with m_updateRegion null, the clip below is
    // removed and the whole tree is painted.
    if (m_fullRepaint) {
        if (m_updateRegion) {
            DeleteObject(m_updateRegion);
            m_updateRegion = nullptr;
        }
        m_fullRepaint = FALSE;
        m_dirty = TRUE;
    }
    HDC dc = m_memDC->GetDC();
    if (m_dirty) {
        // Pairs with DxUnlockPaint at the end of this block, so no early return may be added in
        // between.
        DxLockPaint();
        HGDIOBJ oldFont = SelectObject(dc, DxDefaultFont());
        int oldMode = SetBkMode(dc, TRANSPARENT);
        COLORREF oldColor = SetTextColor(dc, RGB(0, 0, 0));
        RECT clip = CDxWindow::GetRect();
        if (m_updateRegion) {
            SelectClipRgn(dc, m_updateRegion);
            // The box is only the area handed to FillRect. The selected clip region still limits
            // the fill to the invalid parts inside that box.
            GetRgnBox(m_updateRegion, &clip);
        } else {
            SelectClipRgn(dc, nullptr);
        }
        HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        FillRect(dc, &clip, black);
        // The region is detached from the member before painting, so an InvalidateRect made by a
        // window while it paints starts a new region instead of changing the one in use.
        HRGN region = m_updateRegion;
        m_updateRegion = nullptr;
        // Two passes, each followed by the caret inversion: a caret inside the region is
        // repainted and inverted once, one outside is inverted twice and stays as it was.
        for (int pass = 0; pass < 2; ++pass) {
            CDxWindow::Paint(dc, region);
            if (m_caretDrawn)
                InvertCaret();
        }
        // The memory DC is shared with GetDC, the caret and the animation, so the clip and the
        // saved text state must not outlast this paint.
        SelectClipRgn(dc, nullptr);
        SetTextColor(dc, oldColor);
        SetBkMode(dc, oldMode);
        SelectObject(dc, oldFont);
        if (region)
            DeleteObject(region);
        m_dirty = FALSE;
        DxUnlockPaint();
    }
    RECT client = GetClientRectOrEmpty(m_hWnd);
    Present(target, &client);
}

void CDxHostWindow::Present(HDC target, const RECT* rect) {
    if (!m_memDC || !rect)
        return;
    // The layered update sends the whole window, so both the target and the rectangle are ignored
    // here.
    if (m_translucent) {
        UpdateLayered(m_memDC->GetDC(), 255);
        return;
    }
    if (!target)
        return;
    // Buffer and client area share one coordinate system, so the same rectangle serves as source
    // and destination.
    BitBlt(target, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
           m_memDC->GetDC(), rect->left, rect->top, SRCCOPY);
}

void CDxHostWindow::UpdateLayered(HDC source, BYTE alpha) {
    if (!CDxSimpleWnd::IsWindow() || !source)
        return;
    RECT window;
    ::GetWindowRect(m_hWnd, &window);
    POINT position{window.left, window.top};
    SIZE size{window.right - window.left, window.bottom - window.top};
    POINT origin{0, 0};
    // The constant alpha multiplies the per-pixel alpha of the source: 255 leaves the pixels as
    // they are, and smaller values fade the whole window. AC_SRC_ALPHA expects colours already
    // multiplied by their alpha.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, alpha, AC_SRC_ALPHA};
    HDC screen = ::GetDC(nullptr);
    ::UpdateLayeredWindow(m_hWnd, screen, &position, &size, source, &origin, 0, &blend, ULW_ALPHA);
    ::ReleaseDC(nullptr, screen);
}

// ---- Drawing outside a paint

HDC CDxHostWindow::GetDC(const RECT* rect, DWORD flags) {
    // Hands out the back buffer's own DC, not one of the real window. Each call needs a ReleaseDC
    // with the same rectangle and flags, which removes the clip and brings the result to the
    // screen.
    if (!m_memDC)
        return nullptr;
    HDC dc = m_memDC->GetDC();
    SelectObject(dc, DxDefaultFont());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    if (!(flags & DXDC_NOCLIP)) {
        // Takes the caret out of the buffer so that the caller draws over the real content.
        // ReleaseDC inverts it back, which works only if the caret's position, size and drawn flag
        // are the same at both ends.
        if (m_caretDrawn)
            InvertCaret();
        if (rect)
            IntersectClipRect(dc, rect->left, rect->top, rect->right, rect->bottom);
    }
    return dc;
}

void CDxHostWindow::ReleaseDC(HDC dc, const RECT* rect, DWORD flags) {
    if (!dc)
        return;
    // The clip goes first, otherwise the caret inversion below would be cut off at the caller's
    // rectangle.
    SelectClipRgn(dc, nullptr);
    // GetDC left the caret alone for this flag, so inverting it here would unbalance it. Nothing
    // is presented either.
    if (flags & DXDC_NOCLIP)
        return;
    if (m_caretDrawn)
        InvertCaret();
    if (!CDxSimpleWnd::IsWindow() || !rect)
        return;
    HDC windowDC = ::GetDC(m_hWnd);
    Present(windowDC, rect);
    ::ReleaseDC(m_hWnd, windowDC);
}

void CDxHostWindow::UpdateWindow() {
    if (m_translucent) {
        if (m_companion.IsWindow())
            ::UpdateWindow(m_companion.m_hWnd);
    } else if (CDxSimpleWnd::IsWindow()) {
        ::UpdateWindow(m_hWnd);
    }
}

// ---- The caret

void CDxHostWindow::InvertCaret() {
    // Inversion undoes itself, so the same call draws the caret and removes it. Keeping
    // m_caretDrawn in step is left to the callers.
    if (!m_memDC || m_caretSize.cx <= 0 || m_caretSize.cy <= 0)
        return;
    HDC dc = m_memDC->GetDC();
    RECT rect{m_caretPos.x, m_caretPos.y, m_caretPos.x + m_caretSize.cx,
              m_caretPos.y + m_caretSize.cy};
    // The guard is set up before the blit and lives past it, because a GDI raster operation does
    // not treat the fourth byte of a pixel as alpha.
    CDxAlphaGuard alpha(dc, rect);
    BitBlt(dc, rect.left, rect.top, m_caretSize.cx, m_caretSize.cy, nullptr, 0, 0, DSTINVERT);
}

BOOL CDxHostWindow::DrawCaret(int x, int y, BOOL present) {
    // InvertCaret reads the position from the member, so it is swapped for one call and restored.
    // The caller decides whether to store the new position and flip m_caretDrawn.
    POINT saved = m_caretPos;
    m_caretPos = POINT{x, y};
    InvertCaret();
    m_caretPos = saved;
    if (present && CDxSimpleWnd::IsWindow()) {
        if (m_translucent) {
            UpdateLayered(m_memDC ? m_memDC->GetDC() : nullptr, 255);
        } else {
            RECT rect{x, y, x + m_caretSize.cx, y + m_caretSize.cy};
            HDC windowDC = ::GetDC(m_hWnd);
            Present(windowDC, &rect);
            ::ReleaseDC(m_hWnd, windowDC);
        }
    }
    return TRUE;
}

void CDxHostWindow::CreateCaret(HBITMAP bitmap, int width, int height) {
    CreateCaretEx(bitmap, width, height);
}

BOOL CDxHostWindow::CreateCaretEx(HBITMAP bitmap, int width, int height) {
    ::CreateCaret(m_hWnd, bitmap, width, height);
    if (m_caretBitmap)
        DeleteObject(m_caretBitmap);
    HDC windowDC = ::GetDC(m_hWnd);
    // The bitmap is at least 1 by 1, while m_caretSize below keeps the size as given; a caret of
    // width 0 therefore has a bitmap but InvertCaret skips it.
    m_caretBitmap = CreateCompatibleBitmap(windowDC, std::max(width, 1), std::max(height, 1));
    HDC target = CreateCompatibleDC(windowDC);
    HGDIOBJ oldTarget = SelectObject(target, m_caretBitmap);
    RECT all{0, 0, width, height};
    if (bitmap) {
        BITMAP info{};
        GetObjectW(bitmap, sizeof info, &info);
        HDC source = CreateCompatibleDC(windowDC);
        HGDIOBJ oldSource = SelectObject(source, bitmap);
        StretchBlt(target, 0, 0, width, height, source, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
        SelectObject(source, oldSource);
        DeleteDC(source);
    } else {
        FillRect(target, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
    SelectObject(target, oldTarget);
    DeleteDC(target);
    ::ReleaseDC(m_hWnd, windowDC);
    m_caretSize = SIZE{width, height};
    return TRUE;
}

void CDxHostWindow::ShowCaret(BOOL show) {
    m_caretVisible = show;
    if (show) {
        CDxWindow::SetTimer(1, GetCaretBlinkTime());
        // Checked so that a second ShowCaret(TRUE) does not invert the caret away. Timer 1 is the
        // one OnTimer uses to blink it.
        if (!m_caretDrawn) {
            DrawCaret(m_caretPos.x, m_caretPos.y, TRUE);
            m_caretDrawn = TRUE;
        }
    } else {
        CDxWindow::KillTimer(1);
        if (m_caretDrawn) {
            DrawCaret(m_caretPos.x, m_caretPos.y, TRUE);
            m_caretDrawn = FALSE;
        }
    }
}

void CDxHostWindow::SetCaretPos(int x, int y) {
    SetCaretPosEx(x, y);
}

BOOL CDxHostWindow::SetCaretPosEx(int x, int y) {
    // The system caret moves first; if that fails, the emulated one stays where it was.
    if (!::SetCaretPos(x, y))
        return FALSE;
    if (m_caretVisible && m_caretDrawn) {
        // One inversion at the old place and one at the new leave m_caretDrawn true. In the hidden
        // phase of the blink only the position changes, and the next timer tick draws the caret
        // there.
        DrawCaret(m_caretPos.x, m_caretPos.y, FALSE);
        m_caretPos = POINT{x, y};
        DrawCaret(x, y, TRUE);
    } else {
        m_caretPos = POINT{x, y};
    }
    return TRUE;
}

// ---- Animation

void CDxHostWindow::PushFrame(HDC source, BYTE alpha) {
    if (m_translucent) {
        UpdateLayered(source, alpha);
        return;
    }
    // An opaque host shows the frame as it is (no constant alpha without a layered window).
    RECT client = GetClientRectOrEmpty(m_hWnd);
    HDC windowDC = ::GetDC(m_hWnd);
    BitBlt(windowDC, 0, 0, client.right, client.bottom, source, 0, 0, SRCCOPY);
    ::ReleaseDC(m_hWnd, windowDC);
}

BOOL CDxHostWindow::AnimateWindow(DWORD duration, DWORD flags) {
    if (!CDxSimpleWnd::IsWindow())
        return FALSE;
    if (!(flags & (AW_SLIDE | AW_CENTER | AW_BLEND)))
        return FALSE;
    BOOL hide = (flags & AW_HIDE) != 0;
    // The window must be visible before the first frame, or the steps of a show would run unseen.
    if (!hide) {
        if (!IsWindowVisible(m_hWnd))
            ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                           SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
        ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
    // The framework's own steps, for every host: n = duration / 10 frames, none under 10 ms.
    int steps = static_cast<int>(duration / 10);
    RECT client = GetClientRectOrEmpty(m_hWnd);
    int width = client.right, height = client.bottom;
    HDC source = m_memDC ? m_memDC->GetDC() : nullptr;
    // A duration under 10 gives no steps, so the code goes straight to the final state below.
    if (steps > 0 && source && width > 0 && height > 0) {
        HDC screen = ::GetDC(nullptr);
        HDC frameDC = CreateCompatibleDC(screen);
        HBITMAP frame = DxCreateDib32(screen, width, height, nullptr, 0);
        ::ReleaseDC(nullptr, screen);
        HGDIOBJ oldFrame = SelectObject(frameDC, frame);
        RECT all{0, 0, width, height};
        for (int i = 1; i <= steps; ++i) {
            // With a duration of 200 there are 20 steps: a show counts 1 to 20, a hide 19 down to
            // 0, so a hide is the show played backwards.
            int shown = hide ? steps - i : i; // steps of the frame shown
            BYTE alpha = 255;
            // Black is written as all zero bits, alpha included, so the uncovered part is
            // transparent on a translucent host and black on an opaque one.
            FillRect(frameDC, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            if (flags & AW_SLIDE) {
                // For a width of 200 at step 5 of 20, dx is 50. The positive direction copies
                // source columns 150 to 200 to the left edge, so the content moves in from the
                // left; the negative one copies columns 0 to 50 to the right edge. The vertical
                // flags work alike and can be combined for a diagonal.
                int dx = width * shown / steps, dy = height * shown / steps;
                RECT r = all;
                int sx = 0, sy = 0;
                if (flags & AW_HOR_POSITIVE) {
                    r.right = dx;
                    sx = width - dx;
                } else if (flags & AW_HOR_NEGATIVE) {
                    r.left = width - dx;
                    sx = -(width - dx);
                }
                if (flags & AW_VER_POSITIVE) {
                    r.bottom = dy;
                    sy = height - dy;
                } else if (flags & AW_VER_NEGATIVE) {
                    r.top = height - dy;
                    sy = -(height - dy);
                }
                BitBlt(frameDC, r.left, r.top, r.right - r.left, r.bottom - r.top, source,
                       r.left + sx, r.top + sy, SRCCOPY);
            } else if (flags & AW_CENTER) {
                // The content is uncovered in place, not scaled: for a width of 200 at step 5 of
                // 20, hx is 25 and columns 75 to 125 show.
                int hx = width * shown / (2 * steps), hy = height * shown / (2 * steps);
                RECT r{width / 2 - hx, height / 2 - hy, width / 2 + hx, height / 2 + hy};
                BitBlt(frameDC, r.left, r.top, r.right - r.left, r.bottom - r.top, source, r.left,
                       r.top, SRCCOPY);
            } else {
                BitBlt(frameDC, 0, 0, width, height, source, 0, 0, SRCCOPY);
                // Step 5 of 20 gives 63. PushFrame uses this value on a translucent host only; an
                // opaque one shows the full picture at each step.
                alpha = static_cast<BYTE>(255 * shown / steps);
            }
            PushFrame(frameDC, alpha);
            // The sleep blocks the thread, so no messages are handled until the animation ends.
            Sleep(10);
        }
        SelectObject(frameDC, oldFrame);
        DeleteObject(frame);
        DeleteDC(frameDC);
    }
    if (hide) {
        ::ShowWindow(m_hWnd, SW_HIDE);
    } else if (source) {
        // Pushes the complete buffer once more, which covers the run without steps and pixels lost
        // to integer division, such as the last column of an odd width in the centre effect.
        PushFrame(source, 255);
    }
    return TRUE;
}

} // namespace ZeDiruvu
