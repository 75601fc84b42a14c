#include <ui/host/DxFocusSearch.h>

namespace ZeDiruvu {

BOOL CDxFocusSearch::IsFocusable(CDxWindow* window) {
    return window && window->IsFocusRectShown() && window->IsVisible(TRUE) &&
           !window->IsDisabled(TRUE);
}

BOOL CDxFocusSearch::IsAcceptable(CDxWindow* window) const {
    if (!IsFocusable(window))
        return FALSE;
    return !(window->IsRadioGroupItem() && m_group && window->GetParent() == m_group);
}

CDxWindow* CDxFocusSearch::Chosen(CDxWindow* window) const {
    if (window->IsRadioGroupItem() && !window->IsChecked() && window->GetParent()) {
        for (CDxWindow* sibling = window->GetParent()->GetWindow(DXGW_FIRSTCHILD); sibling;
             sibling = sibling->GetWindow(DXGW_NEXT)) {
            if (sibling->IsRadioGroupItem() && sibling->IsChecked())
                return sibling;
        }
    }
    return window;
}

CDxWindow* CDxFocusSearch::WalkForward(CDxWindow* window, BOOL include, BOOL climb,
                                       BOOL descend) const {
    if (!window)
        return nullptr;
    if (include && IsAcceptable(window)) {
        CDxWindow* chosen = Chosen(window);
        if (IsFocusable(chosen))
            return chosen;
    }
    if (descend) {
        if (CDxWindow* found = WalkForward(window->GetWindow(DXGW_FIRSTCHILD), TRUE, FALSE, TRUE))
            return found;
    }
    // Siblings one after another (iterative, so that long sibling lists do not nest deeply).
    for (CDxWindow* sibling = window->GetWindow(DXGW_NEXT); sibling;
         sibling = sibling->GetWindow(DXGW_NEXT)) {
        if (IsAcceptable(sibling)) {
            CDxWindow* chosen = Chosen(sibling);
            if (IsFocusable(chosen))
                return chosen;
        }
        if (CDxWindow* found = WalkForward(sibling->GetWindow(DXGW_FIRSTCHILD), TRUE, FALSE, TRUE))
            return found;
    }
    if (climb) {
        for (CDxWindow* up = window->GetParent(); up && up != m_root; up = up->GetParent()) {
            if (CDxWindow* next = up->GetWindow(DXGW_NEXT))
                return WalkForward(next, TRUE, TRUE, TRUE);
        }
    }
    return nullptr;
}

CDxWindow* CDxFocusSearch::WalkBackward(CDxWindow* window, BOOL include, BOOL climb,
                                        BOOL descend) const {
    while (window && window != m_root) {
        if (descend) {
            if (CDxWindow* found =
                    WalkBackward(window->GetWindow(DXGW_LASTCHILD), TRUE, FALSE, TRUE))
                return found;
        }
        if (include && IsAcceptable(window)) {
            CDxWindow* chosen = Chosen(window);
            if (IsFocusable(chosen))
                return chosen;
        }
        if (CDxWindow* previous = window->GetWindow(DXGW_PREV)) {
            window = previous;
            include = TRUE;
            descend = TRUE;
        } else if (climb) {
            window = window->GetParent();
            include = TRUE;
            descend = FALSE;
        } else {
            return nullptr;
        }
    }
    return nullptr;
}

CDxWindow* CDxFocusSearch::Find(CDxWindow* start, BOOL backward, BOOL includeStart) {
    if (!m_root || m_root->GetChildCount() == 0)
        return nullptr;
    BOOL noStart = start == nullptr;
    if (noStart) {
        if (!backward) {
            start = m_root->GetWindow(DXGW_FIRSTCHILD);
        } else {
            start = m_root->GetWindow(DXGW_LASTCHILD);
            while (start->GetChildCount() > 0)
                start = start->GetWindow(DXGW_LASTCHILD);
        }
        includeStart = TRUE;
    }
    m_group = start->IsRadioGroupItem() ? start->GetParent() : nullptr;
    CDxWindow* found = backward ? WalkBackward(start, includeStart, TRUE, !IsFocusable(start))
                                : WalkForward(start, includeStart, TRUE, TRUE);
    if (found || !m_wrap || noStart)
        return found;
    m_wrap = FALSE;
    return Find(nullptr, backward, TRUE);
}

} // namespace ZeDiruvu
