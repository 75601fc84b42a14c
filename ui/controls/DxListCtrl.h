// "listctrl": the framework's report list. Rows of text cells under a header child that gives
// the columns (widths, order, alignment); scrolls with the panel's own bars, draws alternating
// row backgrounds or an item skin and an optional icon per cell, selects rows with the mouse.
//
// The selection and the row under the last press follow their rows when rows are inserted or
// deleted before them; deleting the selected row leaves nothing selected.
#pragma once

#include <ui/controls/DxListNotify.h>
#include <ui/controls/DxOwnPress.h>

#include <ui/core/DxPanelEx.h>

#include <memory>
#include <vector>

namespace ZeDiruvu {

class CDxHeaderCtrl;

// One cell: owned text, icon state (-1 = no icon) and a caller's parameter.
struct DXLCCELL {
    int reserved = 0;
    CStringW text;
    int value = -1;
    int param = 0;
};

// One row: its cells (one per column, in data order), the caller's pointer-sized data and its
// text colour (-1 = the list's text colour).
struct DXLCROW {
    std::vector<DXLCCELL> cells;
    LONG_PTR data = 0;
    COLORREF color = 0;
};

// SetItem/GetItem request bits.
enum : UINT {
    DXLCIF_TEXT = 1,
    DXLCIF_VALUE = 2,
    DXLCIF_PARAM = 4,
};

struct DXLCITEM {
    UINT mask = 0;
    LPWSTR text = nullptr; // SetItem: the text; GetItem: the caller's buffer
    int textMax = 0;       // GetItem: the buffer's size in characters
    int value = -1;
    int param = 0;
};

// The selection records (DXN_SELCHANGING, DXN_DROPLIST_SELECT, DXN_LIST_DBLCLK) are
// DXNMLISTSEL, shared with the list boxes (childId is 0 here).

// Negative, zero or positive, as the first row sorts before, with or after the second.
using PFNDXLCCOMPARE = int (*)(const DXLCROW* first, const DXLCROW* second);

class CDxListCtrl : public CDxPanelEx {
public:
    CDxListCtrl();
    ~CDxListCtrl() override;

    static LPCSTR GetTagName() { return "listctrl"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    LPCSTR GetBaseClassName() const override { return CDxPanelEx::GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override {
        return DxTagEquals(GetTagName(), tag) || CDxPanelEx::IsKindOf(tag);
    }
    int SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) override;
    BOOL CreateChildren(pugi::xml_node first) override;
    void LayoutChildren() override;
    BOOL ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL OnScroll(BOOL vertical, int code, int position) override;
    virtual void DrawRow(HDC dc, const RECT& rect, int row);

    // ---- Columns
    int InsertColumn(int index, LPCWSTR text, int width, int format);
    BOOL DeleteColumn(int index);
    void SetColumnText(int column, LPCWSTR text);
    int GetColumnCount() const;
    CDxHeaderCtrl* GetHeader() const { return m_header; }

    // ---- Rows
    int InsertItem(int index, LPCWSTR text, int value, BOOL redraw = TRUE);
    BOOL SetItemCount(int count);
    void DeleteItem(int row);
    void DeleteAllItems();
    int GetItemCount() const;
    BOOL SetItemText(int row, int column, LPCWSTR text);
    CStringW GetItemText(int row, int column) const;
    BOOL SetItem(int row, int column, const DXLCITEM& item);
    BOOL GetItem(int row, int column, DXLCITEM* item) const;
    BOOL SetItemData(int row, LONG_PTR data);
    LONG_PTR GetItemData(int row) const;
    void SetRowColor(int row, COLORREF color);
    int GetCurSel() const { return m_selection; }
    void SetCurSel(int row);
    int GetHotRow() const { return m_hotRow; }
    int FindItem(int column, LPCWSTR text) const;
    BOOL SortItems(PFNDXLCCOMPARE compare);

    // ---- Geometry
    int GetTopIndex() const;
    int GetVisibleRows(BOOL partial);
    int HitTestRow(POINT point);
    RECT GetRowsArea();
    POINT GetScrollOffset() const { return m_offset; }
    int GetRowHeight() const { return m_rowHeight; }
    // Content size, scroll ranges, bars; repaints.
    void UpdateScrollBars();

protected:
    LRESULT OnPaint(HDC dc);
    LRESULT OnLButtonDown(int x, int y);
    LRESULT OnLButtonUp(int x, int y);
    LRESULT OnLButtonDblClk(int x, int y);
    LRESULT OnSize();

    bool IsRow(int row) const { return row >= 0 && row < static_cast<int>(m_rows.size()); }
    bool OnHeaderTrack(CDxWindow* sender, DXNMHDR* notify);
    bool OnHeaderOrderChanged(CDxWindow* sender, DXNMHDR* notify);
    void Unsubscribe();
    void PlaceHeader();
    void ChangeSelection(int oldRow, int newRow, UINT message);
    // Draws one row now, when it is on screen.
    void RepaintRow(int row);
    void RepaintCell(int row, int column);
    void InvalidateRows();
    std::unique_ptr<DXLCROW> MakeRow(COLORREF color) const;

    int m_headerHeight = 20;
    int m_rowHeight = 20;
    int m_selection = -1;
    int m_hotRow = -1;
    int m_hotTrack = 0;
    CDxOwnPress m_ownPress;
    POINT m_iconOffset{-1, -1};
    POINT m_textOffset{-1, -1};
    int m_textIndent = 4;
    COLORREF m_crRowBg1 = 0xFFFFFF;
    COLORREF m_crRowBg2 = 0xE2E2E2;
    COLORREF m_crSelBg = 0xF0A08C;
    COLORREF m_crText = 0;
    COLORREF m_crSelText = 0x00FFFF;
    CDxSkinBase* m_itemSkin = nullptr;
    CDxSkinBase* m_iconSkin = nullptr;
    CDxHeaderCtrl* m_header = nullptr;
    std::vector<std::unique_ptr<DXLCROW>> m_rows;
    POINT m_offset{0, 0};
};

} // namespace ZeDiruvu
