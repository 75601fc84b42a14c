// Points of the client's main window that the real-pointer tests aim at, in client coordinates,
// and the wait for what a release of the real pointer did.
#pragma once

#include "platform/qt/qt_test_support.h"

#include <ui/controls/DxTreeCtrl.h>
#include <ui/core/DxWindow.h>

#include <string>
#include <vector>

namespace frametest {

inline void Settle(DWORD ms = 400) {
    qttest::PumpUntil([] { return false; }, ms);
}

// The left button is up again for the program and what its release posted is handled.
inline void ReleaseHandled() {
    qttest::PumpUntil([] { return !(GetKeyState(VK_LBUTTON) & 0x8000); }, 10000);
    Settle(300);
}

// A point of the window's client area on the screen, as xdotool takes it.
inline std::string Xy(HWND hwnd, POINT p) {
    ClientToScreen(hwnd, &p);
    return std::to_string(p.x) + " " + std::to_string(p.y);
}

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

// In a tree, below its items.
inline POINT BelowTheItems(ZeDiruvu::CDxTreeCtrl* tree) {
    RECT rc;
    tree->GetWindowRect(&rc);
    return POINT{rc.left + 60, rc.bottom - 20};
}

// The items a tree shows, top down: those whose parents are all expanded.
inline std::vector<HTREEITEM> ShownItems(ZeDiruvu::CDxTreeCtrl* tree, HTREEITEM parent = TVI_ROOT) {
    std::vector<HTREEITEM> items;
    for (HTREEITEM item = tree->GetChildItem(parent); item; item = tree->GetNextSiblingItem(item)) {
        items.push_back(item);
        if (tree->IsExpanded(item)) {
            const std::vector<HTREEITEM> below = ShownItems(tree, item);
            items.insert(items.end(), below.begin(), below.end());
        }
    }
    return items;
}

} // namespace frametest
