// The context menus of the client's trees: shown by the right button at the pointer, and by the
// keyboard (Shift+F10, the menu key) at the selected item; and the keyboard focus a press gives.

#include "manager/trees/CIndexTree.h"

#include "manager/trees/ClientMenus.h"

#include <ui/core/DxContainer.h>

#include <algorithm>

using namespace ZeDiruvu;

namespace {

// lParam of WM_CONTEXTMENU from the keyboard: both coordinates -1.
bool FromKeyboard(LPARAM lParam) {
    return static_cast<DWORD>(lParam) == 0xFFFFFFFFu;
}

} // namespace

bool CIndexTree::GetItemMenu(const ItemDescriptor&, UINT*, UINT*) const {
    return false;
}

BOOL CIndexTree::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
    case WM_LBUTTONDOWN:
        SetFocus();
        break;
    case WM_CONTEXTMENU:
        if (FromKeyboard(lParam)) {
            CDxRefHolder<CIndexTree> hold(this);
            m_msgHandled = TRUE;
            *result = 0;
            ShowSelectedItemMenu();
            return TRUE;
        }
        break;
    default:
        break;
    }
    return CDxTreeCtrl::ProcessMessage(message, wParam, lParam, result);
}

LRESULT CIndexTree::OnItemRButtonDown(int x, int y) {
    SetFocus();
    POINT hit{x, y};
    HTREEITEM item = HitTest(&hit);
    if (!item)
        return 0;
    SelectItem(item);
    const ItemDescriptor* descriptor = GetItemDescriptor(item);
    UINT menu = 0;
    UINT remove = 0;
    if (!descriptor || !GetItemMenu(*descriptor, &menu, &remove) || !GetContainer())
        return 0;
    HWND host = GetContainer()->GetHwnd();
    POINT screen{x, y};
    ClientToScreen(host, &screen);
    TrackClientMenu(menu, remove, screen, host);
    return 0;
}

void CIndexTree::ShowSelectedItemMenu() {
    HTREEITEM item = GetSelectedItem();
    const ItemDescriptor* descriptor = GetItemDescriptor(item);
    UINT menu = 0;
    UINT remove = 0;
    if (!descriptor || !GetItemMenu(*descriptor, &menu, &remove) || !GetContainer())
        return;
    TrackClientMenu(menu, remove, KeyboardMenuPoint(item), GetContainer()->GetHwnd());
}

POINT CIndexTree::KeyboardMenuPoint(HTREEITEM item) {
    EnsureVisible(item);
    RECT client;
    GetClientRect(&client);
    const Node* node = ToNode(item);
    const long long row = GetVisibleIndex(item);
    long long x = static_cast<long long>(client.left) - GetOrigin().x +
                  static_cast<long long>(node->value->level) * m_indent + m_partsWidth + m_margin;
    long long y = static_cast<long long>(client.top) - GetOrigin().y + (row + 1) * m_itemHeight;
    // A row wider or lower than the view still opens its menu inside the tree.
    x = std::clamp<long long>(x, client.left, std::max(client.left, client.right - 1));
    y = std::clamp<long long>(y, client.top, std::max(client.top, client.bottom - 1));
    POINT point{static_cast<LONG>(x), static_cast<LONG>(y)};
    if (GetContainer())
        ClientToScreen(GetContainer()->GetHwnd(), &point);
    return point;
}
