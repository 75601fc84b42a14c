/*
 * Divides a window into panes along one axis, with separators between them that can be dragged.
 * The layout elements fill m_panes, whose order is the order on screen, and Relayout turns each
 * pane's ideal size, minimum and priority into rectangles. A drag moves the two panes beside a
 * separator directly and stores one new ideal size, so that a later Relayout starts from the
 * dragged state. m_panes holds a reference to each pane it lists, released on WM_DESTROY.
 * m_singlePane, when it is a valid index, overrides the division.
 */
#include <ui/host/DxSplitWnd.h>

#include <ui/core/DxValues.h>
#include <ui/core/resources/DxSkinBase.h>
#include <ui/core/resources/DxSkinManager.h>

#include <platform/user_display.h>

#include <algorithm>
#include <cstring>

namespace ZeDiruvu {

int CDxSplitWnd::SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) {
    if (name == "skinsep")
        m_sepSkin = DxGetSkin(value.GetString());
    else if (name == "sepsize")
        m_sepSize = DxParseInt(value.GetString());
    else if (name == "adjustable")
        m_adjustable = DxParseInt(value.GetString());
    else if (name == "colmode")
        m_colMode = DxParseInt(value.GetString());
    else
        return CDxWindow::SetAttribute(name, value, loading);
    OnAttributeChanged(name, loading, 0);
    return 0;
}

BOOL CDxSplitWnd::OnSetCursor() {
    // FALSE tells the caller that no cursor was set here. In column mode the separators move
    // sideways, hence the west-east arrows.
    if (!m_adjustable)
        return FALSE;
    ::SetCursor(LoadCursorW(nullptr, m_colMode ? IDC_SIZEWE : IDC_SIZENS));
    return TRUE;
}

BOOL CDxSplitWnd::CreateChildren(pugi::xml_node first) {
    // Layouts name the panes "splitpane" (their tag) or "pane"; both are taken.
    for (pugi::xml_node element = first; element; element = element.next_sibling()) {
        if (element.type() != pugi::node_element)
            continue;
        if (std::strcmp(element.name(), "pane") != 0 &&
            std::strcmp(element.name(), CDxSplitPane::GetTagName()) != 0)
            continue;
        auto* pane = new CDxSplitPane;
        InsertChild(pane, nullptr);
        // The list takes its own reference, given back in WM_DESTROY or when SetPane replaces the
        // pane. A pane that fails to load gets no place in the list.
        if (pane->LoadFromXml(element)) {
            pane->AddRef();
            m_panes.push_back(pane);
        }
    }
    return TRUE;
}

// Answers null for an index out of range, which the pane calls below use as their range check.
CDxSplitPane* CDxSplitWnd::GetPane(int index) const {
    return index >= 0 && index < GetPaneCount() ? m_panes[index] : nullptr;
}

int CDxSplitWnd::GetVisiblePaneCount() const {
    return static_cast<int>(std::count_if(m_panes.begin(), m_panes.end(),
                                          [](CDxSplitPane* p) { return p->IsVisible(FALSE); }));
}

// The search starts after the given index, so -1 finds the first visible pane; the result is -1
// when none follows.
int CDxSplitWnd::GetNextVisiblePane(int index) const {
    for (int i = index + 1; i < GetPaneCount(); ++i) {
        if (m_panes[i]->IsVisible(FALSE))
            return i;
    }
    return -1;
}

void CDxSplitWnd::Relayout() {
    int n = GetPaneCount();
    if (n == 0)
        return;
    RECT client;
    GetClientRect(&client);
    // In single-pane mode the chosen pane gets the whole client area, and the other panes keep
    // their rectangles.
    if (m_singlePane >= 0 && m_singlePane < n) {
        m_panes[m_singlePane]->MoveWindow(client);
        return;
    }
    const int length = Length(client);
    const int seps = (n - 1) * m_sepSize;
    int idealSum = 0, minSum = 0;
    for (CDxSplitPane* p : m_panes) {
        idealSum += p->m_idealSize;
        minSum += p->m_minSize;
    }
    std::vector<int> sizes(n, 0);
    std::vector<int> visible;
    for (int i = 0; i < n; ++i) {
        if (m_panes[i]->IsVisible(FALSE))
            visible.push_back(i);
    }
    // Too little room even for the minimum sizes: panes are not shrunk below them, so the last
    // ones may run past the edge of the client area.
    if (length < minSum + seps) {
        for (int i : visible)
            sizes[i] = m_panes[i]->m_minSize;
    } else if (idealSum + seps < length) {
        // Spare room goes to one pane, the visible one with the highest priority; on a tie the
        // earlier pane wins. Negative priorities opt out, and if that rules out all of them, pane
        // 0 is used. With a length of 300, a separator of 4 and ideal sizes 100 and 120, the
        // chosen pane gets 300 - 220 - 4 = 76 more.
        int flexible = -1;
        for (int i : visible) {
            int priority = m_panes[i]->m_priority;
            if (priority >= 0 && (flexible < 0 || priority > m_panes[flexible]->m_priority))
                flexible = i;
        }
        for (int i : visible)
            sizes[i] = m_panes[i]->m_idealSize;
        if (flexible < 0)
            flexible = 0;
        if (m_panes[flexible]->IsVisible(FALSE))
            sizes[flexible] += length - idealSum - seps;
    } else {
        // Between the two limits, panes are served from the lowest priority up, so the highest
        // priority gives way first. The stable sort keeps equal priorities in pane order, which
        // makes the later of them give way.
        std::vector<int> order = visible;
        std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
            return m_panes[a]->m_priority < m_panes[b]->m_priority;
        });
        int remainder = length - seps;
        bool squeezed = false;
        for (size_t k = 0; k < order.size(); ++k) {
            CDxSplitPane* pane = m_panes[order[k]];
            int size;
            if (squeezed) {
                size = pane->m_minSize;
            } else {
                int laterMin = 0;
                for (size_t j = k + 1; j < order.size(); ++j)
                    laterMin += m_panes[order[j]]->m_minSize;
                // A pane gets its ideal size only if more than the minimums of the panes still to
                // come is left over. Otherwise it takes the remainder less those minimums, and the
                // rest get exactly their minimum. With length 200, separator 4, A (ideal 150,
                // minimum 50, priority 0) and B (ideal 100, minimum 30, priority 1), 196 is
                // shared: A passes since 30 < 46 and gets 150, and B is squeezed to 46.
                if (laterMin < remainder - pane->m_idealSize) {
                    size = pane->m_idealSize;
                } else {
                    size = remainder - laterMin;
                    squeezed = true;
                }
            }
            sizes[order[k]] = size;
            remainder -= size;
        }
    }
    int position = m_colMode ? client.left : client.top;
    for (int i : visible) {
        RECT r = client;
        if (m_colMode) {
            r.left = position;
            r.right = position + sizes[i];
        } else {
            r.top = position;
            r.bottom = position + sizes[i];
        }
        m_panes[i]->MoveWindow(r);
        position += sizes[i] + m_sepSize;
    }
}

// Index 0 or 1 shows that pane and hides its partner; -1 leaves the mode and shows the hidden
// partner again. Only the first two panes are switched.
void CDxSplitWnd::ShowSinglePane(int index) {
    if ((index == 0 || index == 1) && GetPaneCount() >= 2) {
        if (!m_panes[index]->IsVisible(FALSE))
            m_panes[index]->ShowWindow(TRUE);
        m_panes[1 - index]->ShowWindow(FALSE);
    } else if (index == -1 && (m_singlePane == 0 || m_singlePane == 1) && GetPaneCount() >= 2) {
        m_panes[1 - m_singlePane]->ShowWindow(TRUE);
    }
    // Stored after the switching, because the -1 case above needs the previous index to find the
    // pane it had hidden.
    m_singlePane = index;
    Relayout();
    Invalidate();
}

// A value of -1 means "leave as it is", so this call cannot set a priority of -1 itself.
BOOL CDxSplitWnd::SetPaneInfo(int index, int ideal, int minimum, int priority) {
    CDxSplitPane* pane = GetPane(index);
    if (!pane)
        return FALSE;
    if (ideal != -1)
        pane->m_idealSize = ideal;
    if (minimum != -1)
        pane->m_minSize = minimum;
    if (priority != -1)
        pane->m_priority = priority;
    Relayout();
    return TRUE;
}

BOOL CDxSplitWnd::GetPaneInfo(int index, int* ideal, int* minimum, int* priority) const {
    CDxSplitPane* pane = GetPane(index);
    if (!pane)
        return FALSE;
    if (ideal)
        *ideal = pane->m_idealSize;
    if (minimum)
        *minimum = pane->m_minSize;
    if (priority)
        *priority = pane->m_priority;
    return TRUE;
}

BOOL CDxSplitWnd::ShowPane(int index) {
    CDxSplitPane* pane = GetPane(index);
    if (!pane)
        return FALSE;
    pane->ShowWindow(TRUE, TRUE);
    Relayout();
    Invalidate();
    return TRUE;
}

BOOL CDxSplitWnd::HidePane(int index) {
    CDxSplitPane* pane = GetPane(index);
    if (!pane)
        return FALSE;
    pane->ShowWindow(FALSE, TRUE);
    Relayout();
    Invalidate();
    return TRUE;
}

int CDxSplitWnd::SetPane(int index, CDxSplitPane* pane) {
    if (index < 0 || index >= GetPaneCount())
        return GetPaneCount();
    // The new reference is taken before the old one is released, so putting the same pane back
    // into its slot cannot destroy it.
    if (pane)
        pane->AddRef();
    CDxSplitPane* old = m_panes[index];
    m_panes[index] = pane;
    if (old)
        old->Release();
    Relayout();
    Invalidate();
    return index;
}

void CDxSplitWnd::SwapPanes() {
    // m_singlePane is an index, so a swap in that mode would make it stand for the other pane.
    if (m_singlePane >= 0 || GetPaneCount() < 2)
        return;
    std::swap(m_panes[0], m_panes[1]);
    Relayout();
}

void CDxSplitWnd::OnLButtonDownSplit(int x, int y) {
    if (m_adjustable) {
        RECT client;
        GetClientRect(&client);
        POINT point{x, y};
        // Looks for the separator strip behind each visible pane. A pane ending at 100 with a
        // separator of 4 is hit from 100 to 103, as PtInRect leaves out the far edge. A hit behind
        // the last visible pane moves nothing, because OnMouseMoveSplit finds no next pane.
        for (int i = 0; i < GetPaneCount(); ++i) {
            if (!m_panes[i]->IsVisible(FALSE))
                continue;
            RECT pane = m_panes[i]->GetRect();
            RECT strip = client;
            if (m_colMode) {
                strip.left = pane.right;
                strip.right = pane.right + m_sepSize;
            } else {
                strip.top = pane.bottom;
                strip.bottom = pane.bottom + m_sepSize;
            }
            if (PtInRect(&strip, point)) {
                m_dragged = i;
                break;
            }
        }
    }
    m_lastPoint = POINT{x, y};
}

void CDxSplitWnd::OnMouseMoveSplit(int x, int y) {
    if (m_dragged < 0)
        return;
    int nextIndex = GetNextVisiblePane(m_dragged);
    if (nextIndex < 0)
        return;
    CDxSplitPane* nearPane = m_panes[m_dragged];
    CDxSplitPane* nextPane = m_panes[nextIndex];
    RECT nearRect = nearPane->GetRect();
    RECT nextRect = nextPane->GetRect();
    int delta = m_colMode ? x - m_lastPoint.x : y - m_lastPoint.y;
    // Limits the step so that the shrinking pane stops at its minimum: a near pane of 100 with
    // minimum 30 turns a step of -90 into -70.
    if (delta < 0)
        delta = std::max(delta, -(Length(nearRect) - nearPane->m_minSize));
    else
        delta = std::min(delta, Length(nextRect) - nextPane->m_minSize);
    if (m_colMode) {
        nearRect.right += delta;
        nextRect.left += delta;
    } else {
        nearRect.bottom += delta;
        nextRect.top += delta;
    }
    LockRedraw();
    nearPane->MoveWindow(nearRect);
    nextPane->MoveWindow(nextRect);
    UnlockRedraw();
    Invalidate();
    // Only the pane with the lower priority records its new size, the near one on a tie. Relayout
    // serves that pane first and lets the higher priority absorb the difference, so the separator
    // stays where it was dropped.
    if (nextPane->m_priority < nearPane->m_priority)
        nextPane->m_idealSize = Length(nextRect);
    else
        nearPane->m_idealSize = Length(nearRect);
    m_lastPoint = POINT{x, y};
}

void CDxSplitWnd::PaintSeparators(HDC dc) {
    if (!m_sepSkin)
        return;
    RECT client;
    GetClientRect(&client);
    // Finds the last visible pane first, since no separator is drawn behind it.
    int last = -1;
    for (int i = 0; i < GetPaneCount(); ++i) {
        if (m_panes[i]->IsVisible(FALSE))
            last = i;
    }
    int position = m_colMode ? client.left : client.top;
    for (int i = 0; i < GetPaneCount(); ++i) {
        if (!m_panes[i]->IsVisible(FALSE))
            continue;
        // The strips follow from the panes' current lengths, so they match a drag that has moved
        // panes without a Relayout.
        position += Length(m_panes[i]->GetRect());
        if (i == last)
            break;
        RECT strip = client;
        if (m_colMode) {
            strip.left = position;
            strip.right = position + m_sepSize;
        } else {
            strip.top = position;
            strip.bottom = position + m_sepSize;
        }
        m_sepSkin->Draw(dc, strip, 0, 255);
        position += m_sepSize;
    }
}

BOOL CDxSplitWnd::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // The cast to SHORT keeps the sign: a pointer 5 pixels left of the origin gives -5 rather than
    // 65531.
    int x = static_cast<SHORT>(LOWORD(lParam));
    int y = static_cast<SHORT>(HIWORD(lParam));
    switch (message) {
    case WM_WINDOWPOSCHANGED:
        // The base class goes first, so that Relayout measures the new client area.
        CDxWindow::ProcessMessage(message, wParam, lParam, result);
        Relayout();
        return TRUE;
    case WM_PAINT:
        // Separators are drawn after the base painting so that it does not cover them; wParam
        // carries the device context.
        CDxWindow::ProcessMessage(message, wParam, lParam, result);
        PaintSeparators(reinterpret_cast<HDC>(wParam));
        return TRUE;
    case WM_LBUTTONDOWN:
        CDxWindow::ProcessMessage(message, wParam, lParam, result);
        OnLButtonDownSplit(x, y);
        return TRUE;
    case WM_MOUSEMOVE:
        CDxWindow::ProcessMessage(message, wParam, lParam, result);
        OnMouseMoveSplit(x, y);
        return TRUE;
    case WM_LBUTTONUP:
        // Ends the drag before the base class sees the release, so mouse moves caused by its
        // handling no longer shift panes.
        m_dragged = -1;
        return CDxWindow::ProcessMessage(message, wParam, lParam, result);
    case WM_DESTROY: {
        CDxWindow::ProcessMessage(message, wParam, lParam, result);
        std::vector<CDxSplitPane*> panes;
        // The member list is emptied before any release, so code that runs while a pane goes away
        // does not find pointers to released panes in it.
        panes.swap(m_panes);
        for (CDxSplitPane* pane : panes) {
            if (pane)
                pane->Release();
        }
        return TRUE;
    }
    default:
        return CDxWindow::ProcessMessage(message, wParam, lParam, result);
    }
}

} // namespace ZeDiruvu
