// "itembox": equal-sized cells (panels built from "item" elements) in a grid that fills the box
// from left to right and top to bottom, centred, scrolling vertically. The box places its cells
// itself; the columns are counted again for the narrower width when the vertical bar is needed.
#pragma once

#include <ui/core/DxScrollView.h>

namespace ZeDiruvu {

class CDxItemBox : public CDxScrollView {
public:
    static LPCSTR GetTagName() { return "itembox"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    LPCSTR GetBaseClassName() const override { return CDxScrollView::GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override {
        return DxTagEquals(GetTagName(), tag) || CDxScrollView::IsKindOf(tag);
    }
    int SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) override;
    BOOL CreateChildren(pugi::xml_node first) override;
    void LayoutChildren() override {}
    BOOL ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL OnScroll(BOOL vertical, int code, int position) override;
    int GetScrollLineSize(BOOL vertical) override {
        return vertical ? m_itemHeight + m_sepHeight : m_itemWidth + m_sepWidth;
    }

    // `xml` is the cell element itself (its attributes and child windows), like a layout "item".
    // Index 0 first, -1 or past the end last. NULL when the text does not parse.
    CDxWindow* InsertItem(LPCWSTR xml, int index = -1, BOOL ensureVisible = FALSE);
    BOOL DeleteItem(int index);
    BOOL DeleteItem(CDxWindow* cell);
    void DeleteAllItems();
    BOOL MoveItem(CDxWindow* cell, int index, BOOL ensureVisible = FALSE);
    int GetItemIndex(CDxWindow* cell) const;
    int GetItemCount() const { return GetChildCount(); }
    void PageUp();
    void PageDown();
    void EnsureVisible(CDxWindow* cell);
    // The cell rectangle of a position, relative to the grid's origin.
    void GetItemRect(RECT* rect, int index);
    int GetColumnCount();

protected:
    struct Grid {
        long long width;
        long long height;
        long long columns;
        bool barNeeded;
        long long contentHeight;
    };
    Grid Metrics();
    void UpdateLayout();
    void PositionItems();
    void Changed();
    CDxWindow* CellAt(int index) const;
    CDxWindow* NewCell(pugi::xml_node element, CDxWindow* after);

    int m_itemWidth = 100;
    int m_itemHeight = 100;
    int m_sepWidth = 5;
    int m_sepHeight = 5;
};

} // namespace ZeDiruvu
