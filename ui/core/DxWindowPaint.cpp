// The paint pass, default painting of a window, DC set-up, invalidation and drawing outside the
// paint pass.
#include <ui/core/DxWindow.h>

#include <vector>

namespace ZeDiruvu {

namespace {

// Right and bottom edges are exclusive: {0,0,10,10} and {10,0,20,10} only touch, so they do not
// overlap.
bool Overlaps(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// May return DX_COLOR_NONE, which the callers take as "do not fill".
COLORREF BackgroundColor(const CDxStyle& style, DWORD state) {
    if ((state & DXSTATE_HOVER) && style.crBgHover != DX_COLOR_NONE)
        return style.crBgHover;
    return style.crBg;
}

} // namespace

// Picks the skin image by priority: disabled (3), then checked or pushed (2), then hover (1), then
// normal (0). A skin without that image falls back to 0, so a disabled window with a three-state
// skin draws image 0, not 2.
UINT CDxWindow::GetSkinStateIndex(CDxSkinBase* skin) const {
    UINT index = 0;
    if (m_state & DXSTATE_DISABLED)
        index = 3;
    else if (m_state & (DXSTATE_CHECKED | DXSTATE_PUSHED))
        index = 2;
    else if (m_state & DXSTATE_HOVER)
        index = 1;
    if (skin && static_cast<int>(index) >= skin->GetStateCount())
        index = 0;
    return index;
}

BOOL CDxWindow::HasStateVisuals() {
    return (m_skin && !m_skin->IsSingleState()) || m_style.crHover != DX_COLOR_NONE ||
           m_style.hoverFont != nullptr || m_style.crBgHover != DX_COLOR_NONE;
}

// OnPaint also lays out the text in this rectangle, so changing it moves the text as well as the
// focus frame.
void CDxWindow::GetFocusRect(RECT* rect) {
    GetClientRect(rect);
}

int CDxWindow::DrawText(HDC dc, LPCWSTR text, int length, RECT* rect, UINT format) {
    return DxDrawText(dc, text, length, rect, format);
}

void CDxWindow::DrawFocus(HDC dc) {
    if (!IsFocusRectShown())
        return;
    RECT rect;
    GetFocusRect(&rect);
    DrawFocusRect(dc, rect);
}

void CDxWindow::DrawFocusRect(HDC dc, const RECT& rect) {
    RECT r = rect;
    InflateRect(&r, -2, -2);
    // Plain drawing writes alpha 0: a translucent host keeps the alpha under the rectangle.
    CDxAlphaBackup alpha;
    bool layered = m_container && m_container->IsLayered();
    if (layered)
        DxSaveAlpha(dc, r, alpha);
    HPEN pen = CreatePen(PS_DOT, 1, RGB(88, 88, 88));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // The null brush keeps Rectangle from filling the interior, so only the dotted outline is
    // drawn over the content.
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
    SelectObject(dc, oldBrush);
    // The pen has to be out of the DC before it is deleted, since GDI objects must not be deleted
    // while selected.
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    if (layered)
        DxRestoreAlpha(dc, alpha);
}

// ---- The paint pass

BOOL CDxWindow::Paint(HDC dc, HRGN region) {
    // Paints this window and then its children into dc; a null region means no culling. FALSE
    // means that nothing was drawn because the window is hidden or lies outside the region.
    if (m_state & DXSTATE_HIDDEN)
        return FALSE;
    if (region && !RectInRegion(region, &m_rect))
        return FALSE;
    RECT client;
    GetClientRect(&client);
    // When only the margin needs repainting, the client area and all children are skipped and just
    // WM_NCPAINT is sent.
    if (!region || RectInRegion(region, &client)) {
        int saved = 0;
        if (IsClipClient()) {
            saved = SaveDC(dc);
            IntersectClipRect(dc, client.left, client.top, client.right, client.bottom);
        }
        SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        SendMessage(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
        CDxDCState state;
        // The attributes are set again for the children, because OnPaint restores its own set-up
        // before returning. A child with no font or text colour of its own thus draws with its
        // parent's.
        SetupDC(dc, &state);
        // Sibling order is the stacking order: later siblings are painted over earlier ones. The
        // two overlap functions below rely on this.
        for (CDxWindow* c = m_firstChild; c; c = c->m_nextSibling) {
            if (c->IsVisible(TRUE))
                c->Paint(dc, region);
        }
        RestoreDCState(dc, state);
        // SaveDC returns a non-zero level on success, so 0 doubles as "no clip was set".
        if (saved)
            RestoreDC(dc, saved);
    }
    // Comes after the client clip is removed, because the margin lies outside the client
    // rectangle.
    SendMessage(WM_NCPAINT, reinterpret_cast<WPARAM>(dc), 0);
    return TRUE;
}

void CDxWindow::PaintSubtree(HDC dc) {
    Paint(dc, nullptr);
}

LRESULT CDxWindow::OnEraseBkgnd(HDC dc) {
    RECT client;
    GetClientRect(&client);
    if (m_skin) {
        m_skin->Draw(dc, client, GetSkinStateIndex(m_skin), 255);
    } else {
        // The colour matters only without a skin; with neither, the parent's pixels remain
        // visible.
        COLORREF color = BackgroundColor(m_style, m_state);
        if (color != DX_COLOR_NONE)
            DxFillSolidRect(dc, client, color);
    }
    return 1;
}

LRESULT CDxWindow::OnPaint(HDC dc) {
    CDxDCState state;
    SetupDC(dc, &state);
    RECT rect;
    GetFocusRect(&rect);
    if (!m_text.IsEmpty())
        DrawText(dc, m_text.GetString(), m_text.GetLength(), &rect, GetTextFormat());
    if (m_container && m_container->GetFocus() == m_handle)
        DrawFocus(dc);
    // The border is drawn last, so it covers text or a focus frame that reaches the edge.
    if (m_style.crBorder != DX_COLOR_NONE) {
        // The outermost pixel ring of the client rectangle, each edge exactly once.
        const RECT& c = state.clientRect;
        DxFillSolidRect(dc, RECT{c.left, c.top, c.right, c.top + 1}, m_style.crBorder);
        // The right edge is exclusive: for a client area 0 to 100 the strip is 99 to 100, one
        // pixel wide.
        DxFillSolidRect(dc, RECT{c.right - 1, c.top, c.right, c.bottom}, m_style.crBorder);
        DxFillSolidRect(dc, RECT{c.left, c.bottom - 1, c.right, c.bottom}, m_style.crBorder);
        DxFillSolidRect(dc, RECT{c.left, c.top, c.left + 1, c.bottom}, m_style.crBorder);
    }
    RestoreDCState(dc, state);
    return 0;
}

LRESULT CDxWindow::OnNcPaint(HDC dc) {
    if (m_style.xMargin == 0 && m_style.yMargin == 0)
        return 0;
    // A null dc means the call comes from outside the paint pass. The method then gets its own DC
    // and must itself redraw what lies under and over the margin.
    bool own = dc == nullptr;
    if (own) {
        dc = GetDC(&m_rect, DXDC_WINDOW, FALSE);
        if (!dc)
            return 0;
    }
    int saved = SaveDC(dc);
    RECT client;
    GetClientRect(&client);
    // With the client area cut out of the clip, the skin or colour can be drawn over the whole
    // m_rect and still change only the margin.
    ExcludeClipRect(dc, client.left, client.top, client.right, client.bottom);
    if (own)
        DrawParentBackground(dc, &m_rect);
    if (m_ncSkin) {
        UINT index = (m_state & DXSTATE_HOVER) ? 1 : 0;
        if (static_cast<int>(index) >= m_ncSkin->GetStateCount())
            index = 0;
        m_ncSkin->Draw(dc, m_rect, index, 255);
    } else {
        COLORREF color = BackgroundColor(m_style, m_state);
        if (color != DX_COLOR_NONE)
            DxFillSolidRect(dc, m_rect, color);
    }
    // Done before RestoreDC so that the client area is still excluded from the repaint.
    if (own)
        DrawOverlappingWindows(dc, &m_rect);
    // Must come before ReleaseDC, which may restore an older level saved by GetDC; saved levels
    // are undone innermost first.
    RestoreDC(dc, saved);
    if (own)
        ReleaseDC(dc);
    return 0;
}

// ---- DC attributes

void CDxWindow::SetupDC(HDC dc, CDxDCState* state) {
    // Applies the window's style to the DC and records only what it changed. Unset values leave
    // the DC alone, which is how a child inherits them from its parent.
    GetClientRect(&state->clientRect);
    if (m_skin) {
        // Keeps text from painting a background box over the skin.
        state->prevBkMode = SetBkMode(dc, TRANSPARENT);
        state->bkModeChanged = TRUE;
    }
    if (m_style.crBg != DX_COLOR_NONE) {
        state->prevBkColor = ::SetBkColor(dc, m_style.crBg);
        state->bkColorChanged = TRUE;
    }
    HFONT font = m_style.font;
    COLORREF color = m_style.crText;
    // Disabled wins over hover: a disabled window under the mouse keeps its normal font and takes
    // no hover colour.
    if (m_state & DXSTATE_DISABLED) {
        if (m_style.crDisabled != DX_COLOR_NONE)
            color = m_style.crDisabled;
    } else if (m_state & DXSTATE_HOVER) {
        if (m_style.hoverFont)
            font = m_style.hoverFont;
        if (m_style.crHover != DX_COLOR_NONE)
            color = m_style.crHover;
    }
    if (font) {
        state->prevFont = SelectObject(dc, font);
        state->fontChanged = TRUE;
    }
    if (color != DX_COLOR_NONE) {
        state->prevTextColor = SetTextColor(dc, color);
        state->textColorChanged = TRUE;
    }
}

// Needs the state filled by the matching SetupDC. Nested pairs must be undone innermost first, or
// an outer value is overwritten by an inner one.
void CDxWindow::RestoreDCState(HDC dc, const CDxDCState& state) {
    if (state.fontChanged)
        SelectObject(dc, state.prevFont);
    if (state.textColorChanged)
        SetTextColor(dc, state.prevTextColor);
    if (state.bkModeChanged)
        SetBkMode(dc, state.prevBkMode);
    if (state.bkColorChanged)
        ::SetBkColor(dc, state.prevBkColor);
}

void CDxWindow::SetupDCChain(HDC dc) {
    std::vector<CDxWindow*> chain;
    for (CDxWindow* w = this; w; w = w->m_parent)
        chain.push_back(w);
    // The list runs from this window up to the root, so walking it backwards applies the root
    // first and lets nearer windows override it. No restore follows: the DC keeps the combined
    // result.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        CDxDCState throwaway;
        (*it)->SetupDC(dc, &throwaway);
    }
}

// ---- Invalidation

void CDxWindow::Invalidate() {
    InvalidateRect(&m_rect);
}

// A redraw lock on this window or any ancestor drops the request. It is not remembered, so whoever
// unlocks has to invalidate again. A null rectangle is ignored and does not mean the whole window.
void CDxWindow::InvalidateRect(const RECT* rect) {
    if (!rect || !m_container)
        return;
    for (CDxWindow* w = this; w; w = w->m_parent) {
        if (w->m_redrawLock)
            return;
    }
    m_container->InvalidateRect(rect);
}

// ---- Drawing outside the paint pass

HDC CDxWindow::GetDC(const RECT* clip, DWORD flags, BOOL client) {
    // The DC's flags, rectangle and save level are kept in members, so a window can have one DC
    // out at a time, and each successful call needs a ReleaseDC. Flags of -1 mean that none is
    // out.
    RECT rect = m_rect;
    if (client)
        GetClientRect(&rect);
    m_dcFlags = flags;
    bool selfClip = false;
    if (clip) {
        RECT cut;
        if (!IntersectRect(&cut, &rect, clip))
            cut = RECT{0, 0, 0, 0};
        // True when the window cuts the requested area. For a window {0,0,100,100} and a clip
        // {50,50,150,150}, the cut is {50,50,100,100}, and drawing must be held to it. A clip
        // fully inside the window needs nothing more.
        selfClip = !EqualRect(&cut, clip);
        rect = cut;
    }
    m_dcRect = rect;
    if (!m_container) {
        m_dcFlags = static_cast<DWORD>(-1);
        return nullptr;
    }
    HDC dc = m_container->GetDC(&m_dcRect, flags);
    if (!dc) {
        m_dcFlags = static_cast<DWORD>(-1);
        return nullptr;
    }
    if (selfClip) {
        m_dcSaved = SaveDC(dc);
        // Clip regions are in device coordinates, so the viewport origin is added: a left edge of
        // 50 with an origin of -20 gives 30.
        POINT origin{0, 0};
        GetViewportOrgEx(dc, &origin);
        HRGN region = CreateRectRgn(m_dcRect.left + origin.x, m_dcRect.top + origin.y,
                                    m_dcRect.right + origin.x, m_dcRect.bottom + origin.y);
        SelectClipRgn(dc, region);
        // SelectClipRgn works with a copy, so the region can be deleted at once.
        DeleteObject(region);
    }
    if (flags & DXDC_OVERLAP)
        DrawParentBackground(dc, &m_dcRect);
    return dc;
}

void CDxWindow::ReleaseDC(HDC dc) {
    if (m_dcFlags == static_cast<DWORD>(-1))
        return; // no DC out
    // The windows on top are redrawn while the clip from GetDC still applies; only then is the DC
    // restored and handed back to the container.
    if (m_dcFlags & DXDC_OVERLAP)
        DrawOverlappingWindows(dc, &m_dcRect);
    if (m_dcSaved)
        RestoreDC(dc, m_dcSaved);
    if (m_container)
        m_container->ReleaseDC(dc, &m_dcRect, m_dcFlags);
    m_dcSaved = 0;
    m_dcFlags = static_cast<DWORD>(-1);
}

// Walks the tree in paint order and paints the nodes from `from` up to, but not including,
// `until`. The `painting` flag is shared by the whole recursion, so once switched on it stays on.
// A false result means `until` was reached and unwinds every level.
bool CDxWindow::PaintTreeRange(CDxWindow* node, HDC dc, const RECT& rect, CDxWindow* from,
                               CDxWindow* until, bool& painting) {
    if (node == until)
        return false;
    if (node == from)
        painting = true;
    // Skips the whole subtree but lets the walk go on. The range tests come first, so a hidden
    // `from` still switches painting on.
    if (!node->IsVisible(TRUE) || !Overlaps(node->m_rect, rect))
        return true;
    bool paintSelf = painting;
    if (paintSelf) {
        node->SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        node->SendMessage(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
    }
    CDxDCState state;
    // Needed even for a node that is not painted itself, since its children inherit these
    // attributes.
    node->SetupDC(dc, &state);
    bool go = true;
    for (CDxWindow* c = node->m_firstChild; c && go; c = c->m_nextSibling)
        go = PaintTreeRange(c, dc, rect, from, until, painting);
    node->RestoreDCState(dc, state);
    // The margin is painted after the children. An ancestor of `until` therefore skips it, while
    // an ancestor of `from` sends it even though its own client area was not painted.
    if (go && painting)
        node->SendMessage(WM_NCPAINT, reinterpret_cast<WPARAM>(dc), 0);
    return go;
}

// Redraws what lies beneath this window within the limit. The search only decides whether there is
// anything to draw; the painting itself starts at the root and stops on reaching this window.
void CDxWindow::DrawParentBackground(HDC dc, const RECT* limit) {
    RECT rect = m_rect;
    if (limit && !IntersectRect(&rect, &rect, limit))
        return;
    CDxWindow* below = nullptr;
    for (CDxWindow* w = this; w && !below; w = w->m_parent) {
        for (CDxWindow* s = w->m_prevSibling; s; s = s->m_prevSibling) {
            if (s->IsVisible(TRUE) && Overlaps(s->m_rect, rect)) {
                below = s;
                break;
            }
        }
        CDxWindow* p = w->m_parent;
        if (!below && p && p->IsVisible(TRUE) && Overlaps(p->m_rect, rect))
            below = p;
    }
    if (!below)
        return;
    int saved = SaveDC(dc);
    IntersectClipRect(dc, rect.left, rect.top, rect.right, rect.bottom);
    // Gives the area a defined black base for places that no window below paints.
    DxFillSolidRect(dc, limit ? *limit : rect, RGB(0, 0, 0));
    bool painting = true;
    PaintTreeRange(GetRoot(), dc, rect, nullptr, this, painting);
    RestoreDC(dc, saved);
}

// Redraws whatever covers this window. Later siblings are tried first, then those of each
// ancestor, so the first hit is also the first in paint order and a valid start for the walk. The
// window's own children do not count as covering it.
void CDxWindow::DrawOverlappingWindows(HDC dc, const RECT* limit) {
    RECT rect = m_rect;
    if (limit && !IntersectRect(&rect, &rect, limit))
        return;
    CDxWindow* above = nullptr;
    for (CDxWindow* w = this; w && !above; w = w->m_parent) {
        for (CDxWindow* s = w->m_nextSibling; s; s = s->m_nextSibling) {
            if (s->IsVisible(TRUE) && Overlaps(s->m_rect, rect)) {
                above = s;
                break;
            }
        }
    }
    if (!above)
        return;
    int saved = SaveDC(dc);
    IntersectClipRect(dc, rect.left, rect.top, rect.right, rect.bottom);
    bool painting = false;
    PaintTreeRange(GetRoot(), dc, rect, above, nullptr, painting);
    RestoreDC(dc, saved);
}

} // namespace ZeDiruvu
