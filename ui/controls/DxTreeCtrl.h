// "treectrl": a windowless tree of text items in a scroll view. Each item has a text, two image
// indexes, a pointer-sized user value, a collapsed flag and an optional three-state check box.
// Rows have one fixed height; only the rows in view are drawn, and the visible-row count and the
// content width are kept up to date on every insertion, deletion and expansion.
//
// Item handles are the tree's node pointers; TVI_ROOT, TVI_FIRST and TVI_LAST keep the
// common-control values. Every operation checks its handle for null and the special values.
#pragma once

#include <ui/controls/DxListNotify.h>
#include <ui/controls/STree.h>

#include <ui/core/DxScrollView.h>

#include <platform/commctrl.h>

namespace ZeDiruvu {

struct tagTVITEM {
    CStringW text;
    int image = -1;
    int selectedImage = -1;
    DWORD_PTR data = 0;
    int reserved = 0;
    CSTreeNode<tagTVITEM*>* node = nullptr;
    int collapsed = 1;
    int visible = 0;
    int hasChildren = 0;
    int level = 0;
    int checkState = 0; // 0 clear, 1 ticked, 2 indeterminate
    int width = 0;
    int togglePart = 0; // bit 0 hover, bit 1 pressed
    int checkPart = 0;
};

// DXN_TREE_SELCHANGED (new, old) and DXN_TREE_HOVER (item).
struct DXNMTREEITEM : DXNMHDR {
    HTREEITEM item;
    HTREEITEM oldItem;
};

class CDxTreeCtrl : public CDxScrollView {
public:
    using Node = CSTreeNode<tagTVITEM*>;

    CDxTreeCtrl();
    ~CDxTreeCtrl() override;

    static LPCSTR GetTagName() { return "treectrl"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    LPCSTR GetBaseClassName() const override { return CDxScrollView::GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override {
        return DxTagEquals(GetTagName(), tag) || CDxScrollView::IsKindOf(tag);
    }
    int SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) override;
    BOOL CreateChildren(pugi::xml_node first) override;
    BOOL ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    int GetScrollLineSize(BOOL) override { return m_itemHeight; }

    // ---- Items
    HTREEITEM InsertItem(LPCWSTR text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
    HTREEITEM InsertItem(LPCWSTR text, int image, int selectedImage, HTREEITEM parent = TVI_ROOT,
                         HTREEITEM after = TVI_LAST);
    BOOL DeleteItem(HTREEITEM item);
    void DeleteAllItems();
    HTREEITEM GetRootItem() const;
    HTREEITEM GetChildItem(HTREEITEM item, BOOL first = TRUE) const;
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
    HTREEITEM GetPrevSiblingItem(HTREEITEM item) const;
    HTREEITEM GetParentItem(HTREEITEM item) const;
    BOOL ItemHasChildren(HTREEITEM item) const;
    HTREEITEM GetSelectedItem() const { return Handle(m_selected); }
    void SelectItem(HTREEITEM item);
    BOOL GetItemText(HTREEITEM item, CStringW& text) const;
    // Measures the item again: its row follows the new text.
    BOOL SetItemText(HTREEITEM item, LPCWSTR text);
    BOOL GetItemImage(HTREEITEM item, int& image, int& selectedImage) const;
    BOOL SetItemImage(HTREEITEM item, int image, int selectedImage);
    DWORD_PTR GetItemData(HTREEITEM item) const;
    BOOL SetItemData(HTREEITEM item, DWORD_PTR data);
    BOOL GetCheck(HTREEITEM item) const;
    int GetCheckState(HTREEITEM item) const;
    BOOL SetCheck(HTREEITEM item, BOOL check = TRUE);
    BOOL Expand(HTREEITEM item, UINT code);
    BOOL IsExpanded(HTREEITEM item) const;
    BOOL EnsureVisible(HTREEITEM item);
    // The item whose row holds the point (host coordinates, as mouse messages carry them); the
    // point becomes relative to the row's left edge (level x indent) and top. NULL above, left of
    // or below the rows.
    HTREEITEM HitTest(POINT* pt);
    void PageUp();
    void PageDown();

    int GetVisibleCount() const { return m_visibleRows; }
    int GetContentWidth() const { return m_contentWidth; }
    int GetItemHeight() const { return m_itemHeight; }
    int GetIndent() const { return m_indent; }
    int GetItemWidth(HTREEITEM item) const;
    // The row index of a visible item among the visible items, -1 when not shown.
    int GetVisibleIndex(HTREEITEM item) const;

protected:
    virtual void LoadItems(Node* parent, pugi::xml_node first);
    virtual void LoadItemAttributes(pugi::xml_node element, tagTVITEM* item);
    virtual void UpdatePartRects();
    virtual void MeasureItem(tagTVITEM* item);
    virtual int GetSubtreeWidth(Node* node);
    virtual void UpdateContentWidth();
    virtual void DrawItem(HDC dc, const RECT& rect, Node* node);
    virtual void FreeItem(tagTVITEM* item) { delete item; }

    static Node* ToNode(HTREEITEM item);
    static HTREEITEM Handle(Node* node) { return reinterpret_cast<HTREEITEM>(node); }
    // Shared insertion; `expanded` for layout items.
    // Takes `item` (deleted when the insertion is refused).
    Node* InsertNode(tagTVITEM* item, HTREEITEM parent, HTREEITEM after, bool expanded);
    void ShowChildren(Node* node, int visible);
    void UpdateContentSize();
    bool IsInside(Node* node, Node* ancestor) const;
    Node* NextVisible(Node* node) const;
    Node* VisibleAt(int index) const;
    void RedrawNode(Node* node);
    void ChangeSelection(Node* node);
    int PartAt(Node* node, POINT rowPoint) const;
    void SetHot(Node* node, int part);
    void PressPart(Node* node, int part);
    void ReleaseMeasureDC();
    HDC MeasureDC();

    LRESULT OnPaintRows(HDC dc);
    LRESULT OnLButtonDownTree(int x, int y);
    LRESULT OnMouseMoveTree(WPARAM keys, int x, int y);
    LRESULT OnLButtonUpTree(int x, int y);
    LRESULT OnLButtonDblClkTree(WPARAM wParam, LPARAM lParam);
    LRESULT OnRButtonDownTree(int x, int y);
    LRESULT OnMouseLeaveTree();

    class ItemTree : public CSTree<tagTVITEM*> {
    public:
        explicit ItemTree(CDxTreeCtrl* owner) : m_owner(owner) {}
        ~ItemTree() override { DeleteAll(); }

    protected:
        void FreeValue(tagTVITEM* item) override { m_owner->FreeItem(item); }

    private:
        CDxTreeCtrl* m_owner;
    };

    ItemTree m_tree{this};
    Node* m_selected = nullptr;
    Node* m_hot = nullptr;
    Node* m_pressed = nullptr;
    int m_visibleRows = 0;
    int m_contentWidth = 0;
    int m_partsPresent = 0;
    int m_partsWidth = 0;
    RECT m_toggleRect{0, 0, 0, 0};
    RECT m_checkRect{0, 0, 0, 0};
    RECT m_iconRect{0, 0, 0, 0};
    int m_hotPart = 0;
    int m_pressedPart = 0;
    int m_dragging = 0;
    int m_itemHeight = 21;
    int m_indent = 16;
    int m_margin = 4;
    int m_checkBoxes = 0;
    int m_rightClickSelects = 1;
    CDxSkinBase* m_itemBgSkin = nullptr;
    CDxSkinBase* m_selSkin = nullptr;
    CDxSkinBase* m_iconSkin = nullptr;
    CDxSkinBase* m_toggleSkin = nullptr;
    CDxSkinBase* m_checkSkin = nullptr;
    COLORREF m_crItemBg = 0xFFFFFF;
    COLORREF m_crSelBg = 0x880000;
    COLORREF m_crText = 0;
    COLORREF m_crSelText = 0xFFFFFF;
    int m_popMenu = 0;

private:
    HDC m_measureDC = nullptr;
    RECT m_measureArea{0, 0, 0, 0};
};

} // namespace ZeDiruvu
