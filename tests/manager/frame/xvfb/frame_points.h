// Points of the client's main window that the real-pointer tests aim at, in client coordinates.
#pragma once

#include <ui/controls/DxTreeCtrl.h>
#include <ui/core/DxWindow.h>

namespace frametest {

// The middle of a window of the tree.
inline POINT Centre(ZeDiruvu::CDxWindow* window) {
    RECT rc;
    window->GetWindowRect(&rc);
    return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
}

// An item's row of a tree, 60 pixels in.
inline POINT Row(ZeDiruvu::CDxTreeCtrl* tree, HTREEITEM item) {
    RECT rc;
    tree->GetWindowRect(&rc);
    return POINT{rc.left + 60, rc.top + tree->GetVisibleIndex(item) * tree->GetItemHeight() +
                                   tree->GetItemHeight() / 2};
}

} // namespace frametest
