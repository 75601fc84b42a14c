/*
 * Shows a tree of item panels as rows of equal height inside a scroll view. Row positions are not
 * stored: they come from walking the shown nodes in display order, while m_shownCount gives the
 * content height and bounds hit tests. That count must match the number of items marked m_shown,
 * so insertion, deletion and expansion change both together and then update the view size. Mouse
 * input goes to the capturing item if there is one, otherwise to the hot row, in coordinates
 * relative to that row. Handlers may change the tree during notifications, so node pointers are
 * read again or references held around them.
 */
#include <ui/controls/DxTreeBox.h>

#include <ui/controls/DxListNotify.h>
#include <ui/controls/DxToggle.h>
#include <ui/core/DxValues.h>
#include <ui/core/DxWindowFactory.h>
#include <ui/core/resources/DxSkinManager.h>

#include <platform/text.h>
#include <platform/user_display.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace ZeDiruvu {

namespace {

// Layout "item" nesting deeper than this is not built (our layouts nest a few levels).
constexpr int kMaxLayoutDepth = 64;

// Each coordinate is cut to 16 bits, and negative values survive when the reader casts back to
// SHORT: (-1, 2) packs as 0x0002FFFF.
LPARAM Point(int x, int y) {
    return static_cast<LPARAM>(static_cast<DWORD>(static_cast<WORD>(x)) |
                               (static_cast<DWORD>(static_cast<WORD>(y)) << 16));
}

bool IsElement(pugi::xml_node node, const char* name) {
    return node.type() == pugi::node_element && std::strcmp(node.name(), name) == 0;
}

} // namespace

CDxTreeItem::CDxTreeItem(CDxTreeBox* box, pugi::xml_node templateNode)
    : CDxItemPanel(box, templateNode, box) {}

// ---- Construction and attributes

CDxTreeBox::CDxTreeBox() {
    AddEvent(DXN_ITEM_CHILD_NOTIFY);
    AddEvent(DXN_ITEM_MESSAGE);
    AddEvent(DXN_TREEBOX_DRAWITEM);
    AddEvent(DXN_TREE_SELCHANGING);
    AddEvent(DXN_TREE_SELCHANGED);
}

CDxTreeBox::~CDxTreeBox() {
    // No messages from here: the items go without touching the view.
    DeleteAll();
}

int CDxTreeBox::SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) {
    LPCSTR v = value.GetString();
    // A result of 0 means the row geometry may have changed, so the sizes are recomputed below
    // once loading is over. The two colours set 1 and skip that work.
    int result = 0;
    if (name == "itemheight") {
        // Rows of no height would divide by zero: values below 1 are refused.
        const int height = DxParseInt(v);
        if (height >= 1)
            m_itemHeight = height;
    } else if (name == "indent") {
        // A negative indent is raised to 0, so deeper rows never start left of their parents.
        m_indent = std::max(0, DxParseInt(v));
    } else if (name == "itemredrawdelay") {
        m_redrawDelay = DxParseInt(v) != 0;
    } else if (name == "critembg") {
        m_crItem = ParseHexColor(v);
        result = 1;
    } else if (name == "critemselbg") {
        m_crSelected = ParseHexColor(v);
        result = 1;
    } else if (name == "itemskin") {
        m_itemSkin = DxGetSkin(v);
    } else {
        return CDxScrollView::SetAttribute(name, value, loading);
    }
    if (result == 0 && !loading) {
        UpdateViewSize();
        ResizePanels();
        Invalidate();
    }
    OnAttributeChanged(name, loading, result);
    return result;
}

BOOL CDxTreeBox::CreateChildren(pugi::xml_node first) {
    if (!first)
        return TRUE;
    // Only the parent of the first child is used; the children are then read again from it by
    // name.
    pugi::xml_node element = first.parent();
    // The switch is copied into a document owned by the tree, because it is needed whenever an
    // item gains its first child. This must happen before the items are inserted, as InsertItem
    // looks at the template.
    if (pugi::xml_node toggle = element.child("switch")) {
        m_toggleTemplate.reset();
        m_toggleTemplate.append_copy(toggle);
    }
    DeleteAllItems();
    InsertXmlItems(element, nullptr, 0);
    return TRUE;
}

void CDxTreeBox::InsertXmlItems(pugi::xml_node element, Node* parent, int depth) {
    if (depth >= kMaxLayoutDepth)
        return;
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        // Other elements, such as the switch, are passed over.
        if (!IsElement(child, "item"))
            continue;
        // Going through DWORD prevents sign extension: an itemdata of -1 is stored as 0xFFFFFFFF
        // even where pointers have 64 bits.
        const DWORD_PTR data = static_cast<DWORD_PTR>(
            static_cast<DWORD>(DxParseInt(child.attribute("itemdata").value())));
        HTREEITEM item = InsertItem(child, data, parent ? Handle(parent) : TVI_ROOT, TVI_LAST);
        if (item)
            InsertXmlItems(child, NodeOf(item), depth + 1);
    }
}

// ---- Handles and the display order

CDxTreeBox::Node* CDxTreeBox::NodeOf(HTREEITEM item) {
    // The TVI_ values are markers, not addresses, so they must be filtered out before the cast.
    // Callers can therefore treat a null node as "no such item".
    if (!item || item == TVI_ROOT || item == TVI_FIRST || item == TVI_LAST)
        return nullptr;
    return reinterpret_cast<Node*>(item);
}

CDxTreeBox::Node* CDxTreeBox::NextShown(Node* node) const {
    if (!node)
        return nullptr;
    // Display order is parent first, then its children. The walk enters a subtree only when the
    // node is expanded, and it expects to start from a shown node.
    if (node->firstChild && !node->value->m_collapsed)
        return node->firstChild;
    // With no children to enter, it climbs until a node on the path has a next sibling; running
    // out of parents means the last row was reached.
    while (node) {
        if (node->nextSibling)
            return node->nextSibling;
        node = node->parent;
    }
    return nullptr;
}

CDxTreeBox::Node* CDxTreeBox::ShownAt(int index) const {
    if (index < 0 || index >= m_shownCount)
        return nullptr;
    // The cost grows with the index, because rows can only be found by walking from the top.
    Node* node = GetFirst();
    for (int i = 0; node && i < index; ++i)
        node = NextShown(node);
    return node;
}

int CDxTreeBox::GetShownIndex(HTREEITEM item) const {
    Node* target = NodeOf(item);
    // An item under a collapsed ancestor has no row, which is reported as -1.
    if (!target || !target->value->m_shown)
        return -1;
    int index = 0;
    for (Node* node = GetFirst(); node; node = NextShown(node), ++index) {
        if (node == target)
            return index;
    }
    return -1;
}

BOOL CDxTreeBox::GetRowRect(HTREEITEM item, RECT* rect) {
    *rect = RECT{0, 0, 0, 0};
    const int index = GetShownIndex(item);
    if (index < 0)
        return FALSE;
    RECT client;
    GetClientRect(&client);
    // Computed in 64 bits and clamped to half the int range, so adding the row height cannot
    // overflow. With a client top of 0, row 3 of height 20 and a scroll offset of 15, top is 45
    // and bottom is 65.
    const long long top = std::clamp<long long>(
        client.top + static_cast<long long>(index) * m_itemHeight - m_origin.y, INT_MIN / 2,
        INT_MAX / 2);
    const int level = NodeOf(item)->value->m_level;
    // Only the left edge moves with the level: level 2 with an indent of 16 starts 32 to the
    // right, while the right edge stays at the client edge.
    const long long left = client.left - m_origin.x + static_cast<long long>(level) * m_indent;
    *rect = RECT{static_cast<LONG>(std::min<long long>(left, INT_MAX / 2)), static_cast<LONG>(top),
                 client.right, static_cast<LONG>(top + m_itemHeight)};
    return TRUE;
}

int CDxTreeBox::RowWidth(int level) {
    RECT client;
    GetClientRect(&client);
    long long width = client.right - client.left;
    // Room for the vertical bar is taken off only when the rows do not fit. With a client of 200
    // by 100, six rows of 20 and a bar of 17, a level 1 row with indent 16 is 200 - 17 - 16 = 167
    // wide.
    if (static_cast<long long>(m_shownCount) * m_itemHeight > client.bottom - client.top)
        width -= BarWidth();
    width -= static_cast<long long>(level) * m_indent;
    return static_cast<int>(std::clamp<long long>(width, 0, INT_MAX));
}

void CDxTreeBox::UpdateViewSize() {
    // The product is formed in 64 bits and capped at INT_MAX, as a large tree could overflow an
    // int.
    const long long content = static_cast<long long>(m_shownCount) * m_itemHeight;
    SetViewSize(RowWidth(0), static_cast<int>(std::min<long long>(content, INT_MAX)));
}

void CDxTreeBox::ResizePanels() {
    for (Node* node = GetFirst(); node;) {
        CDxTreeItem* item = node->value;
        // Panels all sit at the origin and only their size matters here; the row position is
        // supplied when they are drawn.
        item->MoveWindow(RECT{0, 0, RowWidth(item->m_level), m_itemHeight});
        // Every node, collapsed subtrees included.
        if (node->firstChild) {
            node = node->firstChild;
            continue;
        }
        // Climbs to the nearest node with a next sibling. After the last subtree node becomes
        // null, which ends the outer loop.
        while (node && !node->nextSibling)
            node = node->parent;
        node = node ? node->nextSibling : nullptr;
    }
}

// ---- Insertion and deletion

HTREEITEM CDxTreeBox::InsertItem(pugi::xml_node element, DWORD_PTR data, HTREEITEM parent,
                                 HTREEITEM after, BOOL ensureVisible) {
    if (!element)
        return nullptr;
    Node* parentNode = parent == TVI_ROOT ? nullptr : NodeOf(parent);
    // The parent has to be TVI_ROOT or a real item; null and the other markers are refused.
    if (parent != TVI_ROOT && !parentNode)
        return nullptr;
    Node* afterNode = nullptr; // TVI_FIRST
    // A null `after` counts as TVI_LAST. From here on, a null afterNode means the first place
    // among the siblings.
    if (after == TVI_LAST || (after != TVI_FIRST && !NodeOf(after)))
        afterNode = parentNode ? parentNode->lastChild : GetLast();
    else if (after != TVI_FIRST)
        afterNode = NodeOf(after);
    // Only a child of the same parent can be the place to insert after.
    if (afterNode && afterNode->parent != parentNode)
        afterNode = parentNode ? parentNode->lastChild : GetLast();

    auto* item = new CDxTreeItem(this, element);
    if (parentNode) {
        CDxTreeItem* parentItem = parentNode->value;
        item->m_level = parentItem->m_level + 1;
        // A row under a collapsed or hidden parent starts hidden and is not added to m_shownCount
        // below.
        if (parentItem->m_collapsed || !parentItem->m_shown)
            item->m_shown = 0;
        // A parent receives its switch together with its first child, provided the layout supplied
        // a template.
        if (!parentNode->firstChild && m_toggleTemplate.first_child()) {
            auto* toggle = new CDxToggle;
            parentItem->InsertChild(toggle);
            toggle->LoadFromXml(m_toggleTemplate.first_child());
            toggle->SetToggled(FALSE, FALSE);
            // Set after loading, so an id in the template cannot replace the one that SendNotify
            // and Expand look for.
            toggle->SetID(kToggleId);
        }
    }
    item->SetItemData(data);
    // Colours and skin are handed over at insertion, so a later attribute change here does not
    // reach items that already exist.
    item->SetItemColors(m_crItem, m_crSelected);
    if (m_itemSkin)
        item->SetItemSkin(m_itemSkin);
    item->MoveWindow(RECT{0, 0, RowWidth(item->m_level), m_itemHeight});
    Node* node = Insert(parentNode, afterNode, item);
    // The link back to the node lets calls that arrive with only a panel, such as GetItemRect or a
    // click on the switch, find their place in the tree.
    item->m_node = node;
    if (item->m_shown) {
        ++m_shownCount;
        UpdateViewSize();
        Invalidate();
    }
    if (ensureVisible)
        EnsureVisible(Handle(node));
    return Handle(node);
}

CDxTreeItem* CDxTreeBox::InsertItemXml(LPCWSTR xml, DWORD_PTR data, HTREEITEM parent,
                                       HTREEITEM after, BOOL ensureVisible) {
    if (!xml)
        return nullptr;
    pugi::xml_document document;
    const std::string text = plat::WideToUtf8(xml);
    if (!document.load_string(text.c_str()))
        return nullptr;
    pugi::xml_node element = document.first_child();
    // Skips comments and declarations ahead of the root element. If there is no element at all,
    // InsertItem refuses the null node.
    while (element && element.type() != pugi::node_element)
        element = element.next_sibling();
    HTREEITEM item = InsertItem(element, data, parent, after, ensureVisible);
    return item ? GetItem(item) : nullptr;
}

BOOL CDxTreeBox::IsInside(Node* node, Node* subtree) {
    // A node counts as inside its own subtree, and a null node is inside none, so callers may pass
    // m_hot or m_selected unchecked.
    for (; node; node = node->parent) {
        if (node == subtree)
            return TRUE;
    }
    return FALSE;
}

void CDxTreeBox::FreeValue(CDxTreeItem* item) {
    if (!item)
        return;
    // The capturing pointer must go before the reference does, or the next mouse message would be
    // routed to a released panel. The system capture is given up only if this window still holds
    // it.
    if (item == m_capturing) {
        m_capturing = nullptr;
        if (GetCapture() == m_handle)
            CDxWindow::ReleaseCapture();
    }
    item->Release();
}

BOOL CDxTreeBox::DeleteItem(HTREEITEM handle) {
    Node* node = NodeOf(handle);
    if (!node)
        return FALSE;
    CDxTreeItem* item = node->value;
    // Saved now because the item may be gone after DeleteNode.
    const BOOL wasShown = item->m_shown;
    // Takes the visible descendants out of the count while they can still be walked. For an
    // expanded node with three shown leaves this subtracts 3, and the node itself is subtracted
    // further down, 4 in all.
    if (wasShown && !item->m_collapsed && node->firstChild)
        ShowSubtree(node, FALSE);
    // The hot and selected pointers are cleared without notifications, since their nodes are about
    // to disappear.
    if (IsInside(m_hot, node))
        m_hot = nullptr;
    if (IsInside(m_selected, node))
        m_selected = nullptr;
    Node* parent = node->parent;
    DeleteNode(node);
    // A parent that lost its last child goes back to the expanded state and loses its switch, so
    // the next first child can add a fresh one.
    if (parent && !parent->firstChild && m_toggleTemplate.first_child()) {
        CDxTreeItem* parentItem = parent->value;
        parentItem->m_collapsed = 0;
        if (CDxWindow* toggle = parentItem->GetChildById(kToggleId))
            parentItem->DestroyChild(toggle);
        if (parentItem->m_shown)
            RedrawItem(Handle(parent));
    }
    if (wasShown) {
        --m_shownCount;
        UpdateViewSize();
        Invalidate();
    }
    return TRUE;
}

void CDxTreeBox::DeleteAllItems() {
    DeleteAll();
    // These pointers refer to nodes that no longer exist, so they are reset along with the count
    // before the view size is changed. No selection notification is sent from here.
    m_selected = nullptr;
    m_hot = nullptr;
    m_shownCount = 0;
    if (m_capturing) {
        m_capturing = nullptr;
        if (GetCapture() == m_handle)
            CDxWindow::ReleaseCapture();
    }
    SetViewSize(0, 0);
}

// ---- Navigation

HTREEITEM CDxTreeBox::GetRootItem() const {
    return Handle(GetFirst());
}
HTREEITEM CDxTreeBox::GetNextSiblingItem(HTREEITEM item) const {
    Node* node = NodeOf(item);
    return node ? Handle(node->nextSibling) : nullptr;
}
HTREEITEM CDxTreeBox::GetPrevSiblingItem(HTREEITEM item) const {
    Node* node = NodeOf(item);
    return node ? Handle(node->prevSibling) : nullptr;
}
HTREEITEM CDxTreeBox::GetChildItem(HTREEITEM item, BOOL first) const {
    // TVI_ROOT is accepted here and yields the first or last top-level item; the other markers
    // yield null.
    if (item == TVI_ROOT)
        return Handle(first ? GetFirst() : GetLast());
    Node* node = NodeOf(item);
    return node ? Handle(first ? node->firstChild : node->lastChild) : nullptr;
}
// A top-level item gives null, not TVI_ROOT.
HTREEITEM CDxTreeBox::GetParentItem(HTREEITEM item) const {
    Node* node = NodeOf(item);
    return node ? Handle(node->parent) : nullptr;
}
CDxTreeItem* CDxTreeBox::GetItem(HTREEITEM item) const {
    Node* node = NodeOf(item);
    return node ? node->value : nullptr;
}

// ---- Expansion and scrolling

void CDxTreeBox::ShowSubtree(Node* node, BOOL show) {
    // Changes the descendants but not the node itself, using a list of pending nodes instead of
    // recursion. A collapsed child is switched, but its own children are left hidden. If a node
    // has children B, collapsed, and D, showing it adds 2 whatever B contains.
    std::vector<Node*> pending;
    for (Node* child = node->firstChild; child; child = child->nextSibling)
        pending.push_back(child);
    while (!pending.empty()) {
        Node* child = pending.back();
        pending.pop_back();
        CDxTreeItem* item = child->value;
        // Counting only real changes keeps m_shownCount exact. The comparison needs `show` to be
        // exactly TRUE or FALSE.
        if (item->m_shown != show) {
            item->m_shown = show;
            m_shownCount += show ? 1 : -1;
        }
        if (!item->m_collapsed) {
            for (Node* grandchild = child->firstChild; grandchild;
                 grandchild = grandchild->nextSibling)
                pending.push_back(grandchild);
        }
    }
}

BOOL CDxTreeBox::Expand(HTREEITEM handle, UINT code) {
    Node* node = NodeOf(handle);
    if (!node || !node->firstChild)
        return FALSE;
    CDxTreeItem* item = node->value;
    // An unknown code leaves this value unchanged, so the call ends below with FALSE. TRUE is
    // returned only when the state really changed.
    int collapsed = item->m_collapsed;
    if (code == TVE_COLLAPSE)
        collapsed = 1;
    else if (code == TVE_EXPAND)
        collapsed = 0;
    else if (code == TVE_TOGGLE)
        collapsed = !collapsed;
    if (collapsed == item->m_collapsed)
        return FALSE;
    item->m_collapsed = collapsed;
    // When the item is itself hidden only the flag is recorded; its children appear once the
    // ancestors above it are opened.
    if (item->m_shown)
        ShowSubtree(node, !collapsed);
    // The toggled images stand for collapsed. No redraw is asked for here because the whole view
    // is invalidated below.
    if (auto* toggle = dynamic_cast<CDxToggle*>(item->GetChildById(kToggleId)))
        toggle->SetToggled(collapsed, FALSE);
    UpdateViewSize();
    Invalidate();
    return TRUE;
}

BOOL CDxTreeBox::EnsureVisible(HTREEITEM handle) {
    Node* node = NodeOf(handle);
    if (!node)
        return TRUE;
    if (!node->value->m_shown) {
        std::vector<Node*> ancestors;
        for (Node* up = node->parent; up; up = up->parent)
            ancestors.push_back(up);
        // Opened from the outermost ancestor down, so each Expand acts on a row that is already
        // shown and uncovers the next level.
        for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
            if ((*it)->value->m_collapsed)
                Expand(Handle(*it), TVE_EXPAND);
        }
    }
    const int index = GetShownIndex(handle);
    if (index < 0)
        return TRUE;
    RECT client;
    GetClientRect(&client);
    const long long y = static_cast<long long>(index) * m_itemHeight;
    const long long view = client.bottom - client.top;
    // Scrolls by the least amount needed: a row below the view is aligned with its bottom, one
    // above it with its top. For row 10 of height 20 in a view of 100, the new position is 200 +
    // 20 - 100 = 120.
    if (y + m_itemHeight > m_origin.y + view)
        SetScrollPos(TRUE, static_cast<int>(std::min<long long>(y + m_itemHeight - view, INT_MAX)),
                     TRUE);
    else if (y < m_origin.y)
        SetScrollPos(TRUE, static_cast<int>(y), TRUE);
    return TRUE;
}

void CDxTreeBox::ScrollPageUp() {
    OnScroll(TRUE, SB_PAGEUP, 0);
}

void CDxTreeBox::ScrollPageDown() {
    OnScroll(TRUE, SB_PAGEDOWN, 0);
}

// On a hit, the point is rewritten relative to the row; on a miss it is left alone. With indent
// 16, height 20 and no scrolling, (10, 45) over a level 1 row 2 becomes (-6, 5): the indent area
// belongs to the row, and x can be negative there.
HTREEITEM CDxTreeBox::HitTest(POINT* pt) {
    RECT client;
    GetClientRect(&client);
    const long long y = static_cast<long long>(pt->y) - client.top + m_origin.y;
    // Negative values must be rejected before the division, which rounds towards zero and would
    // place -5 in row 0.
    if (y < 0 || pt->x < client.left)
        return nullptr;
    const long long row = y / m_itemHeight;
    if (row >= m_shownCount)
        return nullptr;
    Node* node = ShownAt(static_cast<int>(row));
    if (!node)
        return nullptr;
    RECT rect;
    GetRowRect(Handle(node), &rect);
    pt->x -= rect.left;
    pt->y -= rect.top;
    return Handle(node);
}

// ---- Item container

void CDxTreeBox::SetItemCapture(CDxItemPanel* item, BOOL capture) {
    if (capture) {
        SetCapture();
        // From now on OnMouse sends all mouse input to this item, until it releases the capture or
        // is freed. A release by any other item is ignored.
        m_capturing = static_cast<CDxTreeItem*>(item);
    } else if (item == m_capturing) {
        m_capturing = nullptr;
        CDxWindow::ReleaseCapture();
    }
}

BOOL CDxTreeBox::GetItemRect(CDxItemPanel* item, RECT* rect) {
    auto* treeItem = static_cast<CDxTreeItem*>(item);
    if (!treeItem || !GetRowRect(Handle(treeItem->m_node), rect))
        return FALSE;
    RECT client, cut;
    GetClientRect(&client);
    // A partly visible row succeeds and keeps its full, uncut rectangle; only a row wholly outside
    // the client area is zeroed and refused.
    if (!IntersectRect(&cut, rect, &client)) {
        *rect = RECT{0, 0, 0, 0};
        return FALSE;
    }
    return TRUE;
}

// ---- Painting

void CDxTreeBox::DrawRow(HDC dc, Node* node, const RECT& rect) {
    CDxTreeItem* item = node->value;
    if (m_container) {
        DXNMTREEBOXDRAWITEM notify{};
        notify.hwndFrom = nullptr;
        notify.idFrom = GetID();
        notify.code = DXN_TREEBOX_DRAWITEM;
        notify.item = Handle(node);
        notify.hot = node == m_hot;
        notify.selected = node == m_selected;
        notify.panel = item;
        notify.tree = this;
        // The handler may adjust the panel just before it is drawn. RedrawItem returns early under
        // the lock, so such changes cannot start a nested draw of a row.
        LockRedraw();
        m_container->SendNotify(&notify);
        UnlockRedraw();
    }
    item->DrawItem(dc, POINT{rect.left, rect.top});
}

LRESULT CDxTreeBox::OnPaintRows(HDC dc) {
    if (IsRedrawLocked())
        return 0;
    CDxDCState state;
    SetupDC(dc, &state);
    RECT client;
    GetClientRect(&client);
    const int first = m_origin.y / m_itemHeight;
    // Rounds up and adds one for a partly scrolled first row. A view of 100 with rows of 20 gives
    // 5 + 1 = 6, which is what an offset of 10 needs.
    const long long rows = (client.bottom - client.top + m_itemHeight - 1) / m_itemHeight + 1;
    // Null when the tree is empty or the offset lies past the last row, and then nothing is drawn.
    Node* node = ShownAt(first);
    for (long long i = 0; node && i < rows; ++i, node = NextShown(node)) {
        RECT rect;
        GetRowRect(Handle(node), &rect);
        DrawRow(dc, node, rect);
    }
    RestoreDCState(dc, state);
    return 0;
}

void CDxTreeBox::RedrawItem(HTREEITEM handle) {
    Node* node = NodeOf(handle);
    // Draws the row at once instead of waiting for the next paint, so it must check visibility and
    // the redraw lock itself.
    if (!node || !IsVisible(TRUE) || IsRedrawLocked())
        return;
    RECT rect, client, cut;
    if (!GetRowRect(handle, &rect))
        return;
    GetClientRect(&client);
    if (!IntersectRect(&cut, &rect, &client))
        return;
    // The DC is requested only for the part of the row inside the client area.
    HDC dc = GetDC(&cut, DXDC_OVERLAP, TRUE);
    if (!dc)
        return;
    CDxDCState state;
    SetupDC(dc, &state);
    // The background has to be erased first, since the row is drawn over it.
    SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    DrawRow(dc, node, rect);
    RestoreDCState(dc, state);
    ReleaseDC(dc);
}

// ---- Input

LPARAM CDxTreeBox::RowPoint(Node* node, int x, int y) {
    // For a hidden row the rectangle is all zeros, so the point then stays unshifted.
    RECT rect;
    GetRowRect(Handle(node), &rect);
    return Point(x - rect.left, y - rect.top);
}

void CDxTreeBox::SetHot(Node* node, WPARAM keys, int x, int y) {
    if (node == m_hot)
        return;
    Node* old = m_hot;
    // Updated before the old row hears of the leave, so code run by that message already sees the
    // new hot row.
    m_hot = node;
    if (old) {
        CDxRefHolder<CDxItemPanel> keep(old->value);
        old->value->RouteMessage(WM_MOUSELEAVE, 0, 0);
    }
    // The leave handler may have deleted the new row or moved the hot state. The node is touched
    // only if it is still the hot one, as DeleteItem clears m_hot for removed nodes.
    if (node && node == m_hot) {
        CDxRefHolder<CDxItemPanel> keep(node->value);
        node->value->RouteMessage(WM_MOUSEHOVER, keys, RowPoint(node, x, y));
    }
}

void CDxTreeBox::ChangeSelection(Node* node) {
    DXNMTREEBOXSEL notify{};
    notify.hwndFrom = nullptr;
    notify.idFrom = GetID();
    notify.code = DXN_TREE_SELCHANGING;
    notify.item = Handle(node);
    notify.oldItem = Handle(m_selected);
    notify.cancel = FALSE;
    SendNotify(&notify);
    // A handler can veto the change, and nothing has been modified up to this point.
    if (notify.cancel)
        return;
    // Read again after the handler, which may have deleted the formerly selected item.
    Node* old = m_selected;
    if (old) {
        old->value->GetFocusManager()->SetFocus(0);
        old->value->ModifyState(0, DXSTATE_CHECKED, FALSE);
    }
    m_selected = node;
    node->value->ModifyState(DXSTATE_CHECKED, 0, FALSE);
    // Both rows are redrawn only after m_selected has moved, because DrawRow reports the selected
    // state from it.
    if (old)
        RedrawItem(Handle(old));
    RedrawItem(Handle(node));
    DXNMTREEBOXSEL changed{};
    changed.hwndFrom = nullptr;
    changed.idFrom = GetID();
    changed.code = DXN_TREE_SELCHANGED;
    changed.item = Handle(node);
    changed.oldItem = Handle(old);
    SendNotify(&changed);
}

LRESULT CDxTreeBox::OnMouse(UINT message, WPARAM wParam, LPARAM lParam) {
    // Keeps the tree alive until the method ends, even if a handler drops the last other
    // reference.
    CDxRefHolder<CDxTreeBox> hold(this);
    const int x = static_cast<SHORT>(LOWORD(lParam));
    const int y = static_cast<SHORT>(HIWORD(lParam));
    // During capture the item gets every message, even with the pointer outside its row, and hot
    // tracking and selection stand still.
    if (m_capturing) {
        CDxTreeItem* item = m_capturing;
        CDxRefHolder<CDxItemPanel> keep(item);
        RECT rect;
        GetRowRect(Handle(item->m_node), &rect);
        return item->RouteMessage(message, wParam, Point(x - rect.left, y - rect.top));
    }
    if (message == WM_MOUSELEAVE) {
        SetHot(nullptr, 0, 0, 0);
        return 0;
    }
    POINT pt{x, y};
    Node* under = NodeOf(HitTest(&pt));
    // The hot row and the selection are brought up to date first, so an item receives a press only
    // after both have changed.
    SetHot(under, wParam, x, y);
    if (message == WM_LBUTTONDOWN && under && under != m_selected)
        ChangeSelection(under);
    if (message == WM_LBUTTONDBLCLK) {
        // A double click on a row toggles it and is still passed to the item below. On empty space
        // the owner is notified with a null item, and handling stops.
        if (under) {
            Expand(Handle(under), TVE_TOGGLE);
        } else {
            DXNMITEMMESSAGE notify{};
            notify.hwndFrom = nullptr;
            notify.idFrom = GetID();
            notify.code = DXN_ITEM_MESSAGE;
            notify.item = nullptr;
            notify.message = WM_LBUTTONDBLCLK;
            notify.wParam = wParam;
            notify.lParam = lParam;
            SendNotify(&notify);
            return 0;
        }
    }
    // Taken from m_hot again rather than from `under`, because the handlers above may have removed
    // that row.
    if (Node* hot = m_hot) {
        CDxRefHolder<CDxItemPanel> keep(hot->value);
        hot->value->RouteMessage(message, wParam, RowPoint(hot, x, y));
    }
    return 0;
}

BOOL CDxTreeBox::OnSetCursor() {
    // The capturing item decides the cursor first, then the hot row; if neither handles the
    // message, the scroll view does.
    CDxTreeItem* item = m_capturing ? m_capturing : (m_hot ? m_hot->value : nullptr);
    if (item && m_container) {
        POINT pt{0, 0};
        GetCursorPos(&pt);
        ScreenToClient(m_container->GetHwnd(), &pt);
        CDxRefHolder<CDxItemPanel> keep(item);
        if (item->RouteMessage(WM_SETCURSOR, 0, RowPoint(item->m_node, pt.x, pt.y)))
            return TRUE;
    }
    return CDxScrollView::OnSetCursor();
}

LRESULT CDxTreeBox::SendNotify(DXNMHDR* notify) {
    // A click on an item's switch arrives as a wrapped child notification. It is turned into an
    // expand or collapse and goes no further; other notifications pass to the base class.
    if (notify && notify->code == DXN_ITEM_CHILD_NOTIFY) {
        auto* wrapped = reinterpret_cast<DXNMITEMCHILD*>(notify);
        if (wrapped->child && wrapped->child->idFrom == kToggleId && wrapped->item) {
            auto* item = static_cast<CDxTreeItem*>(wrapped->item);
            Expand(Handle(item->m_node), TVE_TOGGLE);
            return 0;
        }
    }
    return CDxScrollView::SendNotify(notify);
}

BOOL CDxTreeBox::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
    case WM_DESTROY:
        // The items are removed before the base class handles the destruction.
        DeleteAllItems();
        return CDxScrollView::ProcessMessage(message, wParam, lParam, result);
    case WM_PAINT:
        *result = OnPaintRows(reinterpret_cast<HDC>(wParam));
        return TRUE;
    case WM_SIZE: {
        BOOL handled = CDxScrollView::ProcessMessage(message, wParam, lParam, result);
        // Measured after the base class has processed the new size. The width of each row depends
        // on its level and on whether the bar is needed, so the panels follow the view.
        UpdateViewSize();
        ResizePanels();
        return handled;
    }
    case WM_NCCALCSIZE: {
        // The view size sends this message itself: panels only.
        BOOL handled = CDxScrollView::ProcessMessage(message, wParam, lParam, result);
        // Calling UpdateViewSize here would send this message again and recurse.
        ResizePanels();
        Invalidate();
        return handled;
    }
    case WM_MOUSEMOVE:
    case WM_MOUSELEAVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
        // A leave with no hot row and no capture has nobody to tell, but the base class still
        // receives it below. The other mouse messages end here.
        if (message != WM_MOUSELEAVE || m_hot || m_capturing)
            *result = OnMouse(message, wParam, lParam);
        if (message == WM_MOUSELEAVE)
            CDxScrollView::ProcessMessage(message, wParam, lParam, result);
        return TRUE;
    default:
        return CDxScrollView::ProcessMessage(message, wParam, lParam, result);
    }
}

} // namespace ZeDiruvu
