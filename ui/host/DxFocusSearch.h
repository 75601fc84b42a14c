// One Tab-order search through a window tree: forward and backward walks, a radio group skipped
// as a whole, the checked radio chosen, wrap to the other end.
#pragma once

#include <ui/core/DxWindow.h>

namespace ZeDiruvu {

class CDxFocusSearch {
public:
    CDxFocusSearch(CDxWindow* root, BOOL wrap) : m_root(root), m_wrap(wrap) {}
    virtual ~CDxFocusSearch() = default;

    // The next (previous) focusable window after `start` (from the tree's end when NULL).
    CDxWindow* Find(CDxWindow* start, BOOL backward, BOOL includeStart);

    // Exists, shows a focus rectangle, visible and enabled.
    static BOOL IsFocusable(CDxWindow* window);

private:
    BOOL IsAcceptable(CDxWindow* window) const;
    CDxWindow* Chosen(CDxWindow* window) const;
    CDxWindow* WalkForward(CDxWindow* window, BOOL include, BOOL climb, BOOL descend) const;
    CDxWindow* WalkBackward(CDxWindow* window, BOOL include, BOOL climb, BOOL descend) const;

    CDxWindow* m_root;
    BOOL m_wrap;
    CDxWindow* m_group = nullptr;
};

} // namespace ZeDiruvu
