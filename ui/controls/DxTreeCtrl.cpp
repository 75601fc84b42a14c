/*
 * Draws a scrolling tree of text rows with optional toggle, check box and icon skins, and turns
 * mouse input into expansion, checking, selection and notifications. Each node of m_tree carries a
 * tagTVITEM record, and an HTREEITEM is the node's address. The records' visible flags,
 * m_visibleRows and m_contentWidth are kept in step by insertion, deletion and expansion, and from
 * them comes the view size that drives scrolling. Painting and hit testing both divide by
 * m_itemHeight to get a row number, then walk the visible nodes to it. Widths depend on the part
 * layout, so UpdatePartRects has to run before MeasureItem.
 */
#include <ui/controls/DxTreeCtrl.h>

#include <ui/core/DxValues.h>
#include <ui/core/resources/DxAlpha.h>
#include <ui/core/resources/DxFontManager.h>
#include <ui/core/resources/DxSkinManager.h>

#include <platform/text.h>
#include <platform/user_display.h>

#include <algorithm>
#include <vector>

namespace ZeDiruvu {

namespace {

// Stands for "no colour": a background with this value is not filled, and a text colour with this
// value leaves the DC's own colour in place.
constexpr COLORREF kNone = static_cast<COLORREF>(-1);

// Results of PartAt. The icon and the text have no value of their own, so a press there selects
// the row and does nothing more.
enum : int { kPartNone = 0, kPartToggle = 1, kPartCheck = 2 };

// A state outside the skin's range draws nothing, so an image index of -1 or a skin with fewer
// states needs no check at the call.
void DrawSkinState(CDxSkinBase* skin, HDC dc, const RECT& rect, int state) {
    if (skin && state >= 0 && state < skin->GetStateCount())
        skin->Draw(dc, rect, static_cast<UINT>(state), 255);
}

} // namespace

CDxTreeCtrl::CDxTreeCtrl() {
    SetBkColor(0xFFFFFF);
}

CDxTreeCtrl::~CDxTreeCtrl() {
    m_tree.DeleteAll();
    ReleaseMeasureDC();
}

// Colours and the popup menu give 1, while sizes, flags and skins give 0; the same value goes to
// OnAttributeChanged and back to the caller. Names not handled here fall through to the scroll
// view.
int CDxTreeCtrl::SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) {
    LPCSTR v = value.GetString();
    int result = 0;
    if (name == "indent") {
        m_indent = std::max(DxParseInt(v), 0);
    } else if (name == "itemheight") {
        int height = DxParseInt(v);
        if (height < 1)
            return E_FAIL; // rows are found by dividing by it
        m_itemHeight = height;
    } else if (name == "itemmargin") {
        m_margin = std::max(DxParseInt(v), 0);
    } else if (name == "checkbox") {
        m_checkBoxes = DxParseInt(v) != 0;
    } else if (name == "rightclicksel") {
        m_rightClickSelects = DxParseInt(v) != 0;
    } else if (name == "itembgskin") {
        m_itemBgSkin = DxGetSkin(v);
    } else if (name == "itemselskin") {
        m_selSkin = DxGetSkin(v);
    } else if (name == "toggleskin") {
        m_toggleSkin = DxGetSkin(v);
    } else if (name == "iconskin") {
        m_iconSkin = DxGetSkin(v);
    } else if (name == "checkskin") {
        m_checkSkin = DxGetSkin(v);
    } else if (name == "critembg") {
        m_crItemBg = ParseHexColor(v);
        result = 1;
    } else if (name == "critemselbg") {
        m_crSelBg = ParseHexColor(v);
        result = 1;
    } else if (name == "critemtext") {
        m_crText = ParseHexColor(v);
        result = 1;
    } else if (name == "critemseltext") {
        m_crSelText = ParseHexColor(v);
        result = 1;
    } else if (name == "popmenu") {
        m_popMenu = DxParseInt(v);
        result = 1;
    } else {
        return CDxScrollView::SetAttribute(name, value, loading);
    }
    OnAttributeChanged(name, loading, result);
    return result;
}

// ---- Loading

BOOL CDxTreeCtrl::CreateChildren(pugi::xml_node first) {
    // An element without children leaves the present items alone; otherwise the markup replaces
    // them all.
    if (!first)
        return TRUE;
    DeleteAllItems();
    UpdatePartRects();
    LoadItems(nullptr, first);
    return TRUE;
}

// Recurses once per nesting level and skips nodes that are not "item" elements, together with
// whatever they contain. A parent is inserted before its children because their level and
// visibility are derived from it. Items are inserted expanded here, so a loaded tree starts with
// every row showing.
void CDxTreeCtrl::LoadItems(Node* parent, pugi::xml_node first) {
    for (pugi::xml_node element = first; element; element = element.next_sibling()) {
        if (element.type() != pugi::node_element || std::string_view(element.name()) != "item")
            continue;
        auto* item = new tagTVITEM;
        LoadItemAttributes(element, item);
        Node* node = InsertNode(item, parent ? Handle(parent) : TVI_ROOT, TVI_LAST, true);
        if (node && element.first_child())
            LoadItems(node, element.first_child());
    }
}

void CDxTreeCtrl::LoadItemAttributes(pugi::xml_node element, tagTVITEM* item) {
    // A missing text attribute gives an empty string, while a missing img, selimg or data
    // attribute leaves the record's default value.
    item->text = CStringW(plat::Utf8ToWide(element.attribute("text").value()).c_str());
    if (pugi::xml_attribute a = element.attribute("img"))
        item->image = DxParseInt(a.value());
    if (pugi::xml_attribute a = element.attribute("selimg"))
        item->selectedImage = DxParseInt(a.value());
    // The cast to DWORD prevents sign extension: a parsed -1 is stored as 0xFFFFFFFF even where
    // DWORD_PTR has 64 bits.
    if (pugi::xml_attribute a = element.attribute("data"))
        item->data = static_cast<DWORD>(DxParseInt(a.value()));
}

// ---- Handles

CDxTreeCtrl::Node* CDxTreeCtrl::ToNode(HTREEITEM item) {
    // The TVI_ constants are markers, not addresses, so they must never be dereferenced; like null
    // they become "no node". Any other value is cast as it is, so a handle must not be used once
    // its item has been deleted.
    if (!item || item == TVI_ROOT || item == TVI_FIRST || item == TVI_LAST)
        return nullptr;
    return reinterpret_cast<Node*>(item);
}

// A node counts as inside itself, which lets DeleteItem use one test for the deleted item and its
// descendants.
bool CDxTreeCtrl::IsInside(Node* node, Node* ancestor) const {
    for (Node* n = node; n; n = n->parent) {
        if (n == ancestor)
            return true;
    }
    return false;
}

// Pre-order step over the rows on display, where a collapsed node's children are passed over. The
// starting node must itself be visible for the result to be the row below it.
CDxTreeCtrl::Node* CDxTreeCtrl::NextVisible(Node* node) const {
    if (!node)
        return nullptr;
    if (node->firstChild && !node->value->collapsed)
        return node->firstChild;
    // Climbs until some ancestor has a next sibling. If A holds B and is followed by C, the step
    // from B climbs to A and returns C; from C it climbs past the top and returns null, which ends
    // the walk.
    while (node && !node->nextSibling)
        node = node->parent;
    return node ? node->nextSibling : nullptr;
}

// Counts forward from the first root, so the cost grows with the index. GetVisibleIndex is the
// inverse walk.
CDxTreeCtrl::Node* CDxTreeCtrl::VisibleAt(int index) const {
    if (index < 0 || index >= m_visibleRows)
        return nullptr;
    Node* node = m_tree.GetFirst();
    for (int i = 0; node && i < index; ++i)
        node = NextVisible(node);
    return node;
}

int CDxTreeCtrl::GetVisibleIndex(HTREEITEM item) const {
    Node* target = ToNode(item);
    // Items under a collapsed ancestor have no row and give -1 without a walk.
    if (!target || !target->value->visible)
        return -1;
    int index = 0;
    for (Node* node = m_tree.GetFirst(); node; node = NextVisible(node), ++index) {
        if (node == target)
            return index;
    }
    return -1;
}

// ---- Parts and widths

void CDxTreeCtrl::UpdatePartRects() {
    // Lays the present parts out from left to right, relative to the left edge of the row after
    // its indent, and centres each vertically. With a row height of 20, a 16 by 16 toggle gets {0,
    // 2, 16, 18} and a 14 by 14 check box after it gets {16, 3, 30, 17}, so m_partsWidth becomes
    // 30. A part without a skin takes no space and its bit in m_partsPresent stays clear.
    m_toggleRect = m_checkRect = m_iconRect = RECT{0, 0, 0, 0};
    m_partsPresent = 0;
    int x = 0;
    struct Part {
        CDxSkinBase* skin;
        int bit;
        RECT* rect;
    };
    const Part parts[] = {{m_toggleSkin, 1, &m_toggleRect},
                          {m_checkBoxes ? m_checkSkin : nullptr, 2, &m_checkRect},
                          {m_iconSkin, 4, &m_iconRect}};
    for (const Part& p : parts) {
        if (!p.skin)
            continue;
        m_partsPresent |= p.bit;
        SIZE size = p.skin->GetSize();
        int top = (m_itemHeight - size.cy) / 2;
        *p.rect = RECT{x, top, x + size.cx, m_itemHeight - top};
        x += size.cx;
    }
    m_partsWidth = x;
}

// The DC and the area that limits the text are set up together on first use and kept until
// ReleaseMeasureDC. The area is the work area of the host's monitor, else the host rectangle, else
// a square of 32767 when there is no container.
HDC CDxTreeCtrl::MeasureDC() {
    if (m_measureDC)
        return m_measureDC;
    m_measureDC = CreateCompatibleDC(nullptr);
    m_measureArea = RECT{0, 0, 32767, 32767};
    HWND hwnd = m_container ? m_container->GetHwnd() : nullptr;
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (hwnd && GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &info))
        m_measureArea = info.rcWork;
    else if (m_container)
        m_container->GetHostRect(&m_measureArea);
    return m_measureDC;
}

void CDxTreeCtrl::ReleaseMeasureDC() {
    if (m_measureDC)
        DeleteDC(m_measureDC);
    m_measureDC = nullptr;
}

void CDxTreeCtrl::MeasureItem(tagTVITEM* item) {
    HDC dc = MeasureDC();
    int textWidth = 0;
    if (dc && !item->text.IsEmpty()) {
        // The DC is reused for later items, so the font and settings selected for this text have
        // to be undone afterwards.
        int saved = SaveDC(dc);
        // The rows are drawn in DCs of the host, which start with the framework's default font;
        // the control's or an ancestor's font replaces it as in a paint.
        SelectObject(dc, DxDefaultFont());
        SetupDCChain(dc);
        RECT rc = m_measureArea;
        UINT format =
            GetTextFormat() & ~static_cast<UINT>(DT_CENTER | DT_RIGHT | DT_VCENTER | DT_BOTTOM);
        // Item texts are data: an '&' is a character, not a shortcut mark.
        DrawText(dc, item->text.GetString(), item->text.GetLength(), &rc,
                 format | DT_NOPREFIX | DT_CALCRECT);
        RestoreDC(dc, saved);
        textWidth = std::max<LONG>(rc.right - rc.left, 0);
    }
    // The width leaves out the indent, and DrawItem relies on the same sum. With text 50, parts 32
    // and margin 4 it is 50 + 32 + 8 + 4 = 94: the text background runs from 36 to 94 and the text
    // from 40 to 90.
    item->width = textWidth + m_partsWidth + 2 * m_margin + (m_partsWidth > 0 ? m_margin : 0);
}

// Finds the furthest right edge, indent included, among the rows this subtree shows, or 0 if the
// node itself is hidden. An explicit stack is used, so deep trees do not use up the call stack.
int CDxTreeCtrl::GetSubtreeWidth(Node* node) {
    if (!node || !node->value->visible)
        return 0;
    long long widest = 0;
    std::vector<Node*> stack{node};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        const tagTVITEM& item = *n->value;
        // At level 2 with an indent of 10, an item 94 wide reaches 114.
        widest = std::max(widest, static_cast<long long>(item.level) * m_indent + item.width);
        if (!item.collapsed) {
            for (Node* c = n->firstChild; c; c = c->nextSibling)
                stack.push_back(c);
        }
    }
    return static_cast<int>(std::min<long long>(widest, INT32_MAX));
}

// A full scan of the visible rows, needed when the widest row may have gone or shrunk. Growth
// needs no scan, since a maximum with the new width is enough.
void CDxTreeCtrl::UpdateContentWidth() {
    int widest = 0;
    for (Node* node = m_tree.GetFirst(); node; node = node->nextSibling)
        widest = std::max(widest, GetSubtreeWidth(node));
    m_contentWidth = widest;
}

// The product is taken in 64 bits and capped, because many tall rows could overflow an int.
void CDxTreeCtrl::UpdateContentSize() {
    long long height = static_cast<long long>(m_visibleRows) * m_itemHeight;
    SetViewSize(m_contentWidth, static_cast<int>(std::min<long long>(height, INT32_MAX)));
}

// ---- Insertion and deletion

HTREEITEM CDxTreeCtrl::InsertItem(LPCWSTR text, HTREEITEM parent, HTREEITEM after) {
    return InsertItem(text, -1, -1, parent, after);
}

HTREEITEM CDxTreeCtrl::InsertItem(LPCWSTR text, int image, int selectedImage, HTREEITEM parent,
                                  HTREEITEM after) {
    auto* item = new tagTVITEM;
    item->text = text ? text : L"";
    item->image = image;
    item->selectedImage = selectedImage;
    // Items added in code start collapsed, so children added to them later stay hidden until the
    // item is expanded.
    return Handle(InsertNode(item, parent, after, false));
}

// Takes ownership of the record: it is deleted when the insertion is refused and belongs to the
// tree otherwise, so the caller must not use it after a null result.
CDxTreeCtrl::Node* CDxTreeCtrl::InsertNode(tagTVITEM* item, HTREEITEM parent, HTREEITEM after,
                                           bool expanded) {
    // Everything is checked before anything changes: a refused insertion leaves the parent as
    // it was.
    Node* parentNode = nullptr;
    // Null and TVI_ROOT both mean top level. TVI_FIRST and TVI_LAST name no parent, so ToNode
    // turns them into null and the insertion is refused.
    if (parent && parent != TVI_ROOT) {
        parentNode = ToNode(parent);
        if (!parentNode) {
            delete item;
            return nullptr;
        }
    }
    Node* lastChild = parentNode ? parentNode->lastChild : m_tree.GetLast();
    Node* afterNode = nullptr;
    if (after == TVI_FIRST) {
        afterNode = nullptr;
    } else if (!after || after == TVI_LAST || after == TVI_ROOT) {
        afterNode = lastChild;
    } else {
        afterNode = ToNode(after);
        // The item to insert after must be a child of the same parent, or the sibling links would
        // join two different lists.
        if (afterNode->parent != parentNode) {
            delete item;
            return nullptr;
        }
    }

    // MeasureItem adds m_partsWidth, so the layout must be current before the parent or the new
    // item is measured.
    UpdatePartRects();
    item->collapsed = expanded ? 0 : 1;
    item->level = parentNode ? parentNode->value->level + 1 : 0;
    item->visible = 1;
    if (parentNode) {
        tagTVITEM* p = parentNode->value;
        // A row shows when its parent shows and is expanded. As the parent's flag already covers
        // everything above it, looking one level up is enough.
        item->visible = (!p->collapsed && p->visible) ? 1 : 0;
        if (!p->hasChildren) {
            p->hasChildren = 1;
            MeasureItem(p);
        }
    }
    MeasureItem(item);
    Node* node = m_tree.Insert(parentNode, afterNode, item);
    item->node = node;
    // A hidden item changes neither the row count nor the content size; ShowChildren counts it
    // when an expansion reveals it.
    if (item->visible) {
        ++m_visibleRows;
        long long width = static_cast<long long>(item->level) * m_indent + item->width;
        m_contentWidth = static_cast<int>(std::max<long long>(m_contentWidth, width));
        UpdateContentSize();
        Invalidate();
    }
    UpdatePartRects();
    return node;
}

// Changes the descendants of the node but not the node itself. Children of a collapsed descendant
// are not reached, as they stay hidden either way: if the node has children A and B, and A is
// collapsed over three items, expanding adds 2 rows, not 5. Counting only real changes of the flag
// keeps m_visibleRows exact.
void CDxTreeCtrl::ShowChildren(Node* node, int visible) {
    std::vector<Node*> stack;
    for (Node* c = node->firstChild; c; c = c->nextSibling)
        stack.push_back(c);
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        if (n->value->visible != visible) {
            n->value->visible = visible;
            m_visibleRows += visible ? 1 : -1;
        }
        if (!n->value->collapsed) {
            for (Node* c = n->firstChild; c; c = c->nextSibling)
                stack.push_back(c);
        }
    }
}

BOOL CDxTreeCtrl::DeleteItem(HTREEITEM handle) {
    Node* node = ToNode(handle);
    if (!node)
        return FALSE;
    Node* parent = node->parent;
    tagTVITEM* item = node->value;
    bool wasVisible = item->visible != 0;
    // Has to be measured before ShowChildren hides the descendants and before the node is freed,
    // because afterwards the rows that made up the width are no longer there to count.
    int subtreeWidth = GetSubtreeWidth(node);
    if (wasVisible && !item->collapsed && item->hasChildren)
        ShowChildren(node, 0);
    // These pointers are cleared while the nodes still exist, since IsInside follows their parent
    // links. No selection notification is sent for a selected item that disappears this way.
    if (m_selected && IsInside(m_selected, node))
        m_selected = nullptr;
    if (m_hot && IsInside(m_hot, node))
        m_hot = nullptr;
    if (m_pressed && IsInside(m_pressed, node))
        m_pressed = nullptr;
    m_tree.DeleteNode(node);
    if (parent) {
        if (!parent->firstChild) {
            // With its last child gone the parent is reset to expanded, so a child added later
            // shows at once if the parent is visible.
            parent->value->hasChildren = 0;
            parent->value->collapsed = 0;
            MeasureItem(parent->value);
        } else if (m_checkBoxes) {
            // The parent's state follows its remaining children, and its ancestors follow.
            for (Node* a = parent; a; a = a->parent) {
                // State 2 means mixed: children with states 1 and 0 give 2, and so does any child
                // that is itself mixed among others that are not.
                int state = a->firstChild->value->checkState;
                for (Node* c = a->firstChild->nextSibling; c; c = c->nextSibling) {
                    if (c->value->checkState != state)
                        state = 2;
                }
                a->value->checkState = state;
            }
        }
    }
    UpdatePartRects();
    if (wasVisible) {
        // Accounts for the deleted node's own row; ShowChildren has already taken off its
        // descendants. An expanded item with three visible leaves thus removes 3 + 1 rows.
        --m_visibleRows;
        // A narrower subtree cannot have set the content width, so the full scan is skipped for
        // it.
        if (subtreeWidth >= m_contentWidth)
            UpdateContentWidth();
        UpdateContentSize();
        Invalidate();
    }
    return TRUE;
}

void CDxTreeCtrl::DeleteAllItems() {
    m_tree.DeleteAll();
    m_selected = m_hot = m_pressed = nullptr;
    m_visibleRows = 0;
    m_contentWidth = 0;
    SetViewSize(0, 0);
    SetOrigin(0, 0);
}

// ---- Navigation and item data

HTREEITEM CDxTreeCtrl::GetRootItem() const {
    return Handle(m_tree.GetFirst());
}

HTREEITEM CDxTreeCtrl::GetChildItem(HTREEITEM item, BOOL first) const {
    // TVI_ROOT asks for the top-level items, while null finds nothing. This differs from
    // insertion, where null also means the top level.
    if (item == TVI_ROOT)
        return Handle(first ? m_tree.GetFirst() : m_tree.GetLast());
    Node* node = ToNode(item);
    if (!node)
        return nullptr;
    return Handle(first ? node->firstChild : node->lastChild);
}

HTREEITEM CDxTreeCtrl::GetNextSiblingItem(HTREEITEM item) const {
    Node* node = ToNode(item);
    return node ? Handle(node->nextSibling) : nullptr;
}

HTREEITEM CDxTreeCtrl::GetPrevSiblingItem(HTREEITEM item) const {
    Node* node = ToNode(item);
    return node ? Handle(node->prevSibling) : nullptr;
}

HTREEITEM CDxTreeCtrl::GetParentItem(HTREEITEM item) const {
    Node* node = ToNode(item);
    // A top-level item has no parent node, so the result is null and not TVI_ROOT.
    return node ? Handle(node->parent) : nullptr;
}

BOOL CDxTreeCtrl::ItemHasChildren(HTREEITEM item) const {
    Node* node = ToNode(item);
    return node && node->firstChild;
}

// Null or a TVI_ constant clears the selection. Unlike ChangeSelection, this sends no
// notification, and it does not scroll to the item.
void CDxTreeCtrl::SelectItem(HTREEITEM item) {
    m_selected = ToNode(item);
    Invalidate();
}

BOOL CDxTreeCtrl::GetItemText(HTREEITEM item, CStringW& text) const {
    Node* node = ToNode(item);
    if (!node)
        return FALSE;
    text = node->value->text;
    return TRUE;
}

BOOL CDxTreeCtrl::SetItemText(HTREEITEM item, LPCWSTR text) {
    Node* node = ToNode(item);
    if (!node)
        return FALSE;
    tagTVITEM* record = node->value;
    // The old right edge must be taken before MeasureItem overwrites the width; it tells whether
    // this row may have been the widest.
    int oldWidth = static_cast<int>(std::min<long long>(
        static_cast<long long>(record->level) * m_indent + record->width, INT32_MAX));
    record->text = text ? text : L"";
    MeasureItem(record);
    if (record->visible) {
        long long width = static_cast<long long>(record->level) * m_indent + record->width;
        // With a content width of 200, a row growing to 230 simply raises it, a row shrinking from
        // 200 to 150 forces a scan for the next widest, and one going from 120 to 150 changes
        // nothing.
        if (width > m_contentWidth)
            m_contentWidth = static_cast<int>(std::min<long long>(width, INT32_MAX));
        else if (oldWidth >= m_contentWidth)
            UpdateContentWidth();
        UpdateContentSize();
    }
    Invalidate();
    return TRUE;
}

BOOL CDxTreeCtrl::GetItemImage(HTREEITEM item, int& image, int& selectedImage) const {
    Node* node = ToNode(item);
    if (!node)
        return FALSE;
    image = node->value->image;
    selectedImage = node->value->selectedImage;
    return TRUE;
}

BOOL CDxTreeCtrl::SetItemImage(HTREEITEM item, int image, int selectedImage) {
    Node* node = ToNode(item);
    if (!node)
        return FALSE;
    node->value->image = image;
    node->value->selectedImage = selectedImage;
    Invalidate();
    return TRUE;
}

DWORD_PTR CDxTreeCtrl::GetItemData(HTREEITEM item) const {
    Node* node = ToNode(item);
    // An unknown item gives 0, the same as an item whose data is 0.
    return node ? node->value->data : 0;
}

BOOL CDxTreeCtrl::SetItemData(HTREEITEM item, DWORD_PTR data) {
    Node* node = ToNode(item);
    if (!node)
        return FALSE;
    node->value->data = data;
    return TRUE;
}

int CDxTreeCtrl::GetItemWidth(HTREEITEM item) const {
    Node* node = ToNode(item);
    return node ? node->value->width : 0;
}

BOOL CDxTreeCtrl::GetCheck(HTREEITEM item) const {
    Node* node = ToNode(item);
    // A mixed item counts as unchecked here, and so does everything while check boxes are off.
    // GetCheckState returns the stored state in either case.
    return m_checkBoxes && node && node->value->checkState == 1;
}

int CDxTreeCtrl::GetCheckState(HTREEITEM item) const {
    Node* node = ToNode(item);
    return node ? node->value->checkState : 0;
}

BOOL CDxTreeCtrl::SetCheck(HTREEITEM item, BOOL check) {
    Node* node = ToNode(item);
    if (!m_checkBoxes || !node)
        return FALSE;
    int state = check ? 1 : 0;
    node->value->checkState = state;
    // The new state goes to the whole subtree, collapsed parts included, so an item and its
    // descendants agree after the call.
    std::vector<Node*> stack;
    for (Node* c = node->firstChild; c; c = c->nextSibling)
        stack.push_back(c);
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        n->value->checkState = state;
        for (Node* c = n->firstChild; c; c = c->nextSibling)
            stack.push_back(c);
    }
    // An ancestor takes the state when all its children share it and becomes 2 otherwise. Once a
    // level is mixed all levels above are too, so their children need no look. With B checked and
    // C unchecked under A, checking C sets A to 1; unchecking C again sets A and its ancestors to
    // 2.
    for (Node* a = node->parent; a; a = a->parent) {
        if (state != 2) {
            for (Node* c = a->firstChild; c; c = c->nextSibling) {
                if (c->value->checkState != state) {
                    state = 2;
                    break;
                }
            }
        }
        a->value->checkState = state;
    }
    Invalidate();
    return TRUE;
}

// ---- Expansion and scrolling

BOOL CDxTreeCtrl::IsExpanded(HTREEITEM item) const {
    Node* node = ToNode(item);
    return node && !node->value->collapsed;
}

BOOL CDxTreeCtrl::Expand(HTREEITEM item, UINT code) {
    Node* node = ToNode(item);
    // An item without children cannot change state, and TRUE is returned only for a real change.
    if (!node || !node->firstChild)
        return FALSE;
    tagTVITEM* record = node->value;
    int collapse;
    if (code == TVE_COLLAPSE)
        collapse = 1;
    else if (code == TVE_EXPAND)
        collapse = 0;
    else if (code == TVE_TOGGLE)
        collapse = record->collapsed ? 0 : 1;
    else
        return FALSE;
    if (record->collapsed == collapse)
        return FALSE;
    record->collapsed = collapse;
    // Under a hidden item only the flag changes. Its children keep no rows until an ancestor is
    // expanded, when ShowChildren reads this flag.
    if (record->visible)
        ShowChildren(node, collapse ? 0 : 1);
    UpdateContentWidth();
    UpdateContentSize();
    Invalidate();
    return TRUE;
}

BOOL CDxTreeCtrl::EnsureVisible(HTREEITEM item) {
    Node* node = ToNode(item);
    if (!node)
        return FALSE;
    if (!node->value->visible) {
        std::vector<Node*> ancestors;
        for (Node* a = node->parent; a; a = a->parent)
            ancestors.push_back(a);
        // Goes from the outermost ancestor inwards, so each Expand works on an item that already
        // shows and reveals the next level.
        for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
            if ((*it)->value->collapsed)
                Expand(Handle(*it), TVE_EXPAND);
        }
    }
    int index = GetVisibleIndex(item);
    if (index < 0)
        return FALSE;
    RECT client;
    GetClientRect(&client);
    long long top = static_cast<long long>(index) * m_itemHeight;
    long long bottom = top + m_itemHeight;
    long long viewTop = m_origin.y;
    long long viewBottom = viewTop + (client.bottom - client.top);
    // Scrolls by the least that brings the row in, and not at all when it is fully in view. With
    // rows of 20 and a view 100 high, row 10 covers 200 to 220: from origin 0 the target is 120,
    // with the row at the bottom edge, and from origin 300 it is 200, with the row at the top.
    long long target = viewTop;
    if (bottom > viewBottom)
        target = bottom - (client.bottom - client.top);
    else if (top < viewTop)
        target = top;
    if (target != viewTop)
        OnScroll(TRUE, SB_THUMBPOSITION,
                 static_cast<int>(std::clamp<long long>(target, 0, INT32_MAX)));
    return TRUE;
}

// On a hit the point becomes relative to the row after its indent, as PartAt expects; on a miss it
// is left unchanged. With rows of 20, a vertical origin of 30 and the client at the top, y = 15
// becomes 45, which is row 2 with y = 5. The whole row counts, so x can be negative over the
// indent or lie beyond the text.
HTREEITEM CDxTreeCtrl::HitTest(POINT* pt) {
    RECT client;
    GetClientRect(&client);
    long long y = static_cast<long long>(pt->y) + m_origin.y - client.top;
    if (y < 0 || pt->x < client.left)
        return nullptr;
    long long row = y / m_itemHeight;
    if (row >= m_visibleRows)
        return nullptr;
    Node* node = VisibleAt(static_cast<int>(row));
    if (!node)
        return nullptr;
    long long left = static_cast<long long>(client.left) - m_origin.x +
                     static_cast<long long>(node->value->level) * m_indent;
    pt->x = static_cast<LONG>(std::clamp<long long>(pt->x - left, INT32_MIN, INT32_MAX));
    pt->y = static_cast<LONG>(y % m_itemHeight);
    return Handle(node);
}

void CDxTreeCtrl::PageUp() {
    OnScroll(TRUE, SB_PAGEUP, 0);
}

void CDxTreeCtrl::PageDown() {
    OnScroll(TRUE, SB_PAGEDOWN, 0);
}

// ---- Painting

void CDxTreeCtrl::DrawItem(HDC dc, const RECT& rect, Node* node) {
    const tagTVITEM& item = *node->value;
    bool selected = node == m_selected;
    // The space of all present parts is reserved even if this item draws no toggle or icon, so
    // texts of one level line up.
    RECT textRect{rect.left + m_partsWidth + m_margin, rect.top, rect.left + item.width,
                  rect.bottom};
    COLORREF textColor;
    if (selected) {
        if (m_selSkin)
            DrawSkinState(m_selSkin, dc, textRect, 0);
        else if (m_crSelBg != kNone)
            DxFillSolidRect(dc, textRect, m_crSelBg);
        textColor = m_crSelText;
    } else {
        if (m_crItemBg != kNone)
            DxFillSolidRect(dc, textRect, m_crItemBg);
        textColor = m_crText;
    }
    // Bit 1 means hot and bit 2 pressed, with pressed winning, which gives skin states 0, 1 and 2.
    // An expanded toggle or a checked box adds 3 and a mixed box adds 6: a hot, checked box draws
    // state 4.
    auto partState = [](int bits) { return (bits & 2) ? 2 : (bits & 1) ? 1 : 0; };
    if (item.hasChildren && m_toggleSkin) {
        RECT r = m_toggleRect;
        OffsetRect(&r, rect.left, rect.top);
        DrawSkinState(m_toggleSkin, dc, r, partState(item.togglePart) + (item.collapsed ? 0 : 3));
    }
    if (m_partsPresent & 2) {
        RECT r = m_checkRect;
        OffsetRect(&r, rect.left, rect.top);
        int extra = item.checkState == 1 ? 3 : item.checkState == 2 ? 6 : 0;
        DrawSkinState(m_checkSkin, dc, r, partState(item.checkPart) + extra);
    }
    if ((m_partsPresent & 4) && (item.image != -1 || item.selectedImage != -1)) {
        RECT r = m_iconRect;
        OffsetRect(&r, rect.left, rect.top);
        // A selected item without a selected image falls back to its normal one.
        int image = selected && item.selectedImage != -1 ? item.selectedImage : item.image;
        DrawSkinState(m_iconSkin, dc, r, image);
    }
    COLORREF previous = kNone;
    if (textColor != kNone)
        previous = SetTextColor(dc, textColor);
    RECT t = textRect;
    t.left += m_margin;
    DrawText(dc, item.text.GetString(), item.text.GetLength(), &t,
             DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (textColor != kNone)
        SetTextColor(dc, previous);
}

LRESULT CDxTreeCtrl::OnPaintRows(HDC dc) {
    CDxDCState state;
    SetupDC(dc, &state);
    RECT client;
    GetClientRect(&client);
    int first = m_origin.y / m_itemHeight;
    // Rounds up and adds one, because a scrolled view can cut a row at both edges. A height of 100
    // with rows of 20 gives 6, and the loop covers rows first to first + 6; VisibleAt and
    // NextVisible end it sooner when the rows run out.
    int count = (client.bottom - client.top + m_itemHeight - 1) / m_itemHeight + 1;
    Node* node = VisibleAt(first);
    for (int row = first; node && row <= first + count; ++row, node = NextVisible(node)) {
        long long left = static_cast<long long>(client.left) - m_origin.x +
                         static_cast<long long>(node->value->level) * m_indent;
        long long top = client.top + static_cast<long long>(row) * m_itemHeight - m_origin.y;
        // A row indented past the right edge is skipped, but the walk goes on because later rows
        // may lie further left.
        if (left > client.right)
            continue;
        RECT rect{static_cast<LONG>(left), static_cast<LONG>(top),
                  static_cast<LONG>(left + node->value->width),
                  static_cast<LONG>(top + m_itemHeight)};
        DrawItem(dc, rect, node);
    }
    RestoreDCState(dc, state);
    return 0;
}

// Repaints one row at once instead of invalidating the control. Hidden items and rows outside the
// range that OnPaintRows covers are ignored.
void CDxTreeCtrl::RedrawNode(Node* node) {
    if (!node || !IsVisible(TRUE) || !node->value->visible)
        return;
    int first = m_origin.y / m_itemHeight;
    RECT client;
    GetClientRect(&client);
    int count = (client.bottom - client.top + m_itemHeight - 1) / m_itemHeight + 1;
    int row = GetVisibleIndex(Handle(node));
    if (row < first || row > first + count)
        return;
    long long top = client.top + static_cast<long long>(row) * m_itemHeight - m_origin.y;
    RECT band{client.left, static_cast<LONG>(top), client.right,
              static_cast<LONG>(top + m_itemHeight)};
    RECT cut;
    if (!IntersectRect(&cut, &band, &client))
        return;
    HDC dc = GetDC(&cut, DXDC_OVERLAP, TRUE);
    if (!dc)
        return;
    // The DC as a paint would have it: the ancestors' fonts and colours, then the control's.
    int saved = SaveDC(dc);
    SetupDCChain(dc);
    // DrawItem fills the text area at most, so the old toggle, check box and text would show
    // through without erasing first.
    SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    long long left = static_cast<long long>(client.left) - m_origin.x +
                     static_cast<long long>(node->value->level) * m_indent;
    RECT rect{static_cast<LONG>(left), band.top, static_cast<LONG>(left + node->value->width),
              band.bottom};
    DrawItem(dc, rect, node);
    RestoreDC(dc, saved);
    ReleaseDC(dc);
}

// ---- Mouse

int CDxTreeCtrl::PartAt(Node* node, POINT rowPoint) const {
    if (!node)
        return kPartNone;
    if ((m_partsPresent & 1) && node->value->hasChildren && PtInRect(&m_toggleRect, rowPoint))
        return kPartToggle;
    if ((m_partsPresent & 2) && PtInRect(&m_checkRect, rowPoint))
        return kPartCheck;
    return kPartNone;
}

void CDxTreeCtrl::ChangeSelection(Node* node) {
    Node* old = m_selected;
    // Set before the redraws, since DrawItem compares each node with m_selected to choose its
    // look. The notification comes last, and its handler may delete items, so callers must read
    // their node pointers again afterwards. A null node clears the selection and is reported too.
    m_selected = node;
    RedrawNode(old);
    RedrawNode(node);
    DXNMTREEITEM notify{};
    notify.hwndFrom = nullptr;
    notify.idFrom = GetID();
    notify.code = DXN_TREE_SELCHANGED;
    notify.item = Handle(node);
    notify.oldItem = Handle(old);
    SendNotify(&notify);
}

void CDxTreeCtrl::SetHot(Node* node, int part) {
    if (node != m_hot) {
        if (Node* old = m_hot) {
            // Only the hot bit is dropped; a pressed part stays pressed until the button is
            // released.
            old->value->togglePart &= ~1;
            old->value->checkPart &= ~1;
            RedrawNode(old);
        }
        m_hot = node;
    }
    m_hotPart = part;
    if (!node)
        return;
    tagTVITEM* item = node->value;
    int toggle = (item->togglePart & ~1) | (part == kPartToggle ? 1 : 0);
    int check = (item->checkPart & ~1) | (part == kPartCheck ? 1 : 0);
    // Redraws on a change only, so moving the mouse within one part causes no painting.
    if (toggle != item->togglePart || check != item->checkPart) {
        item->togglePart = toggle;
        item->checkPart = check;
        RedrawNode(node);
    }
}

void CDxTreeCtrl::PressPart(Node* node, int part) {
    m_pressedPart = part;
    if (part == kPartToggle) {
        // The pressed bit is set first so that the repaint requested by Expand already shows it.
        // The toggle acts on the press, not on the release.
        node->value->togglePart |= 2;
        Expand(Handle(node), TVE_TOGGLE);
    } else if (part == kPartCheck) {
        node->value->checkPart |= 2;
        // A mixed item becomes checked, just like an unchecked one; only state 1 is turned off.
        SetCheck(Handle(node), node->value->checkState != 1);
    }
}

LRESULT CDxTreeCtrl::OnLButtonDownTree(int x, int y) {
    // Capture keeps the moves and the release coming here when the pointer leaves the control
    // during a drag.
    SetCapture();
    POINT pt{x, y};
    m_hot = ToNode(HitTest(&pt));
    m_dragging = 1;
    if (m_hot != m_selected)
        ChangeSelection(m_hot);
    // The handler may have deleted items; m_hot is cleared then.
    if (Node* hot = m_hot) {
        // Remembered so that the release can reset this item's pressed look even when the pointer
        // is over another row by then.
        m_pressed = hot;
        PressPart(hot, PartAt(hot, pt));
    }
    return 0;
}

LRESULT CDxTreeCtrl::OnMouseMoveTree(WPARAM keys, int x, int y) {
    // A move without the left button ends a drag whose release did not arrive here.
    if (!(keys & MK_LBUTTON)) {
        if (m_dragging)
            CDxWindow::ReleaseCapture();
        m_dragging = 0;
    }
    // During a drag the hot item stays the one that was pressed, and each move reports that item,
    // not the row now under the pointer.
    if (m_dragging && m_hot) {
        DXNMTREEITEM notify{};
        notify.hwndFrom = nullptr;
        notify.idFrom = GetID();
        notify.code = DXN_TREE_HOVER;
        notify.item = Handle(m_hot);
        SendNotify(&notify);
        return 0;
    }
    POINT pt{x, y};
    Node* node = ToNode(HitTest(&pt));
    SetHot(node, PartAt(node, pt));
    return 0;
}

LRESULT CDxTreeCtrl::OnLButtonUpTree(int x, int y) {
    if (m_dragging)
        CDxWindow::ReleaseCapture();
    m_dragging = 0;
    POINT pt{x, y};
    m_hot = ToNode(HitTest(&pt));
    Node* target = m_pressed ? m_pressed : m_hot;
    // The press is copied and cleared before any notification goes out, so a handler finds it
    // already finished.
    int part = m_pressedPart;
    m_pressedPart = 0;
    m_pressed = nullptr;
    if (!target)
        return 0;
    if (part == kPartToggle) {
        target->value->togglePart &= ~2;
        RedrawNode(target);
    } else if (part == kPartCheck) {
        target->value->checkPart &= ~2;
        RedrawNode(target);
        // A click is reported for the check box only, after SetCheck has changed the state on the
        // press. The release position is not compared with the box, so letting go elsewhere still
        // reports it.
        DXNMCOMMON notify{};
        notify.hwndFrom = nullptr;
        notify.idFrom = GetID();
        notify.code = DXN_CLICK;
        notify.id = GetID();
        notify.param = reinterpret_cast<LONG_PTR>(Handle(target));
        SendNotify(&notify);
    }
    return 0;
}

LRESULT CDxTreeCtrl::OnLButtonDblClkTree(WPARAM wParam, LPARAM lParam) {
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    m_hot = ToNode(HitTest(&pt));
    if (Node* hot = m_hot) {
        // Windows sends this message in place of the second button press, so a double click
        // anywhere on a row toggles it. On the check box the press is repeated as well, so that
        // quick clicks each flip the state and the following release finds a pressed part.
        Expand(Handle(hot), TVE_TOGGLE);
        if (PartAt(hot, pt) == kPartCheck) {
            m_pressed = hot;
            PressPart(hot, kPartCheck);
        }
    } else {
        // Below or beside the rows there is no item to act on, so the raw message is passed on
        // with a null item.
        DXNMITEMMESSAGE notify{};
        notify.hwndFrom = nullptr;
        notify.idFrom = GetID();
        notify.code = DXN_ITEM_MESSAGE;
        notify.item = nullptr;
        notify.message = WM_LBUTTONDBLCLK;
        notify.wParam = wParam;
        notify.lParam = lParam;
        SendNotify(&notify);
    }
    SetFocus();
    return 0;
}

LRESULT CDxTreeCtrl::OnRButtonDownTree(int x, int y) {
    if (!m_rightClickSelects)
        return 0;
    POINT pt{x, y};
    m_hot = ToNode(HitTest(&pt));
    // Selecting again is avoided when the row is already selected, so no repeated notification is
    // sent.
    if (m_hot != m_selected)
        ChangeSelection(m_hot);
    return 0;
}

LRESULT CDxTreeCtrl::OnMouseLeaveTree() {
    if (Node* hot = m_hot) {
        hot->value->togglePart &= ~1;
        hot->value->checkPart &= ~1;
        RedrawNode(hot);
    }
    m_hot = nullptr;
    m_hotPart = 0;
    return 0;
}

BOOL CDxTreeCtrl::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    int x = GET_X_LPARAM(lParam);
    int y = GET_Y_LPARAM(lParam);
    m_msgHandled = TRUE;
    *result = 0;
    // Holds a reference for the whole dispatch, because a notification handler may release the
    // control while its code is still running.
    CDxRefHolder<CDxTreeCtrl> hold(this);
    switch (message) {
    case WM_PAINT:
        *result = OnPaintRows(reinterpret_cast<HDC>(wParam));
        return TRUE;
    case WM_LBUTTONDOWN:
        *result = OnLButtonDownTree(x, y);
        return TRUE;
    case WM_MOUSEMOVE:
        *result = OnMouseMoveTree(wParam, x, y);
        return TRUE;
    case WM_LBUTTONUP:
        *result = OnLButtonUpTree(x, y);
        return TRUE;
    case WM_LBUTTONDBLCLK:
        *result = OnLButtonDblClkTree(wParam, lParam);
        return TRUE;
    case WM_RBUTTONDOWN:
        *result = OnRButtonDownTree(x, y);
        return TRUE;
    // Consumed without action, so the release does not reach the scroll view.
    case WM_RBUTTONUP:
        return TRUE;
    case WM_MOUSELEAVE:
        *result = OnMouseLeaveTree();
        return TRUE;
    case WM_DESTROY:
        // The items go first, while the control is still intact, and OnDestroy then ends its life
        // as a window.
        DeleteAllItems();
        *result = OnDestroy();
        return TRUE;
    default:
        // The flag was set to handled above, so it has to be taken back before the base class
        // decides for itself.
        m_msgHandled = FALSE;
        return CDxScrollView::ProcessMessage(message, wParam, lParam, result);
    }
}

} // namespace ZeDiruvu
