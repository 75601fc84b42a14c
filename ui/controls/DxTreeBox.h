// "treebox": a scrolling tree whose rows are item panels built from templates, indented by their
// level, with an expand toggle (id 65530) made from a shared "switch" template on every item that
// has children. The display order is a pre-order walk that skips collapsed subtrees; only the
// rows in view are drawn, and the mouse goes to the row under it. Item handles are the tree's
// node pointers (TVI_ROOT, TVI_FIRST and TVI_LAST as 64-bit Windows defines them).
#pragma once

#include <ui/controls/DxItemPanel.h>
#include <ui/controls/STree.h>

#include <ui/core/DxScrollView.h>

#include <platform/commctrl.h>

#include <pugixml.hpp>

namespace ZeDiruvu {

class CDxTreeBox;

class CDxTreeItem : public CDxItemPanel {
public:
    CDxTreeItem(CDxTreeBox* box, pugi::xml_node templateNode);

    int m_collapsed = 0;
    int m_shown = 1;
    int m_level = 0;
    CSTreeNode<CDxTreeItem*>* m_node = nullptr;
};

// DXN_TREEBOX_DRAWITEM: row `item` is about to be drawn.
struct DXNMTREEBOXDRAWITEM : DXNMHDR {
    HTREEITEM item;
    BOOL hot;
    BOOL selected;
    CDxTreeItem* panel;
    CDxTreeBox* tree;
};

// DXN_TREE_SELCHANGING (a handler sets `cancel` to refuse) and DXN_TREE_SELCHANGED.
struct DXNMTREEBOXSEL : DXNMHDR {
    HTREEITEM item;
    HTREEITEM oldItem;
    BOOL cancel;
};

class CDxTreeBox : public CDxScrollView, public CDxItemContainer, protected CSTree<CDxTreeItem*> {
public:
    static constexpr UINT kToggleId = 65530;
    using Node = CSTreeNode<CDxTreeItem*>;

    CDxTreeBox();
    ~CDxTreeBox() override;

    static LPCSTR GetTagName() { return "treebox"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    LPCSTR GetBaseClassName() const override { return CDxScrollView::GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override {
        return DxTagEquals(GetTagName(), tag) || CDxScrollView::IsKindOf(tag);
    }
    int SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) override;
    BOOL OnSetCursor() override;
    BOOL CreateChildren(pugi::xml_node first) override;
    LRESULT SendNotify(DXNMHDR* notify) override;
    BOOL ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    int GetScrollLineSize(BOOL) override { return m_itemHeight; }

    // ---- Items
    // NULL for a missing template element.
    HTREEITEM InsertItem(pugi::xml_node element, DWORD_PTR data, HTREEITEM parent = TVI_ROOT,
                         HTREEITEM after = TVI_LAST, BOOL ensureVisible = FALSE);
    // NULL when the text does not parse.
    CDxTreeItem* InsertItemXml(LPCWSTR xml, DWORD_PTR data, HTREEITEM parent = TVI_ROOT,
                               HTREEITEM after = TVI_LAST, BOOL ensureVisible = FALSE);
    BOOL DeleteItem(HTREEITEM item);
    void DeleteAllItems();
    HTREEITEM GetRootItem() const;
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
    HTREEITEM GetPrevSiblingItem(HTREEITEM item) const;
    HTREEITEM GetChildItem(HTREEITEM item, BOOL first = TRUE) const;
    HTREEITEM GetParentItem(HTREEITEM item) const;
    CDxTreeItem* GetItem(HTREEITEM item) const;
    // code: TVE_COLLAPSE, TVE_EXPAND or TVE_TOGGLE; TRUE when the state changed.
    BOOL Expand(HTREEITEM item, UINT code);
    BOOL EnsureVisible(HTREEITEM item);
    // The row under a point in host coordinates (made row-relative on a hit); NULL above, left
    // of or below the rows.
    HTREEITEM HitTest(POINT* pt);
    int GetShownIndex(HTREEITEM item) const;
    void RedrawItem(HTREEITEM item);
    void ScrollPageUp();
    void ScrollPageDown();

    int GetShownCount() const { return m_shownCount; }
    HTREEITEM GetSelectedItem() const { return Handle(m_selected); }
    HTREEITEM GetHotItem() const { return Handle(m_hot); }
    int GetItemHeight() const { return m_itemHeight; }
    int GetIndent() const { return m_indent; }
    // The row rectangle of a shown item in host coordinates; FALSE (empty) when not shown.
    BOOL GetRowRect(HTREEITEM item, RECT* rect);

    // ---- CDxItemContainer
    void SetItemCapture(CDxItemPanel* item, BOOL capture) override;
    BOOL GetItemRect(CDxItemPanel* item, RECT* rect) override;
    BOOL IsItemRedrawDelayed() override { return m_redrawDelay; }

protected:
    void FreeValue(CDxTreeItem* item) override;

private:
    static HTREEITEM Handle(Node* node) { return reinterpret_cast<HTREEITEM>(node); }
    static Node* NodeOf(HTREEITEM item);
    Node* NextShown(Node* node) const;
    Node* ShownAt(int index) const;
    int RowWidth(int level);
    void UpdateViewSize();
    void ResizePanels();
    // Shows or hides the descendants that an expanded path reaches; the shown count follows.
    void ShowSubtree(Node* node, BOOL show);
    static BOOL IsInside(Node* node, Node* subtree);
    void InsertXmlItems(pugi::xml_node element, Node* parent, int depth);
    void SetHot(Node* node, WPARAM keys, int x, int y);
    LPARAM RowPoint(Node* node, int x, int y);
    void ChangeSelection(Node* node);
    void DrawRow(HDC dc, Node* node, const RECT& rect);
    LRESULT OnPaintRows(HDC dc);
    LRESULT OnMouse(UINT message, WPARAM wParam, LPARAM lParam);

    Node* m_selected = nullptr;
    Node* m_hot = nullptr;
    int m_shownCount = 0;
    CDxTreeItem* m_capturing = nullptr;
    int m_itemHeight = 20;
    int m_indent = 10;
    COLORREF m_crItem = static_cast<COLORREF>(-1);
    COLORREF m_crSelected = 0x800000;
    CDxSkinBase* m_itemSkin = nullptr;
    BOOL m_redrawDelay = TRUE;
    pugi::xml_document m_toggleTemplate;
};

} // namespace ZeDiruvu
