// "listbox": one column of owner-drawn rows of equal height, each an optional icon and one line of
// text, with a single selection. The scroll view's content is count x item height. With hot
// tracking (the combo box's drop-down) the selection follows the pointer and the release
// confirms it.
#pragma once

#include <ui/controls/DxListNotify.h>
#include <ui/controls/DxOwnPress.h>

#include <ui/core/DxScrollView.h>

#include <memory>
#include <vector>

namespace ZeDiruvu {

#ifndef LB_ERR
#define LB_ERR (-1)
#endif

struct CDxListBoxItem {
    CStringW text;
    int image = -1;
    DWORD_PTR data = 0;
};

class CDxListBox : public CDxScrollView {
public:
    CDxListBox();

    static LPCSTR GetTagName() { return "listbox"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    LPCSTR GetBaseClassName() const override { return CDxScrollView::GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override {
        return DxTagEquals(GetTagName(), tag) || CDxScrollView::IsKindOf(tag);
    }
    int SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) override;
    BOOL CreateChildren(pugi::xml_node first) override;
    UINT GetDlgCode() override { return 0xFFFF; }
    BOOL ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    int GetScrollLineSize(BOOL) override { return m_scrollLine > 0 ? m_scrollLine : m_itemHeight; }

    int AddString(LPCWSTR text, int image = -1, DWORD_PTR data = 0);
    int InsertString(int index, LPCWSTR text, int image = -1, DWORD_PTR data = 0);
    BOOL DeleteString(int index);
    void ResetContent();
    int GetCount() const { return static_cast<int>(m_items.size()); }
    int GetCurSel() const { return m_curSel; }
    // -1 clears; other values outside the rows are refused (0). No notification.
    BOOL SetCurSel(int index);
    // Copies at most size - 1 characters and a terminator; the number copied, or LB_ERR for an
    // invalid index or buffer.
    int GetText(int index, WCHAR* buffer, int size) const;
    int GetText(int index, CStringW& out) const;
    int GetTextLen(int index) const;
    DWORD_PTR GetItemData(int index) const;
    BOOL SetItemData(int index, DWORD_PTR data);
    int GetItemHeight(int = 0) const { return m_itemHeight; }
    // Refused (0) for a height below 1 or an index that is not a row.
    BOOL SetItemHeight(int index, int height);
    BOOL SetTopIndex(int index);
    int GetTopIndex() const { return m_origin.y / m_itemHeight; }
    void EnsureVisible(int index);
    // The row under a point in host coordinates, or -1 (above, left of or below the rows); on a
    // hit the point becomes row-relative.
    int HitTest(POINT* pt);
    BOOL IsHotTrack() const { return m_hotTrack; }
    void SetHotTrack(BOOL on) { m_hotTrack = on; }

protected:
    virtual void DrawItem(HDC dc, const RECT& rect, int index);
    LRESULT ChangeSelection(int oldIndex, int newIndex, UINT mouseMessage);
    void RedrawItem(int index);
    void UpdateViewSize();
    RECT RowRect(int index);
    bool IsValid(int index) const { return index >= 0 && index < GetCount(); }

    LRESULT OnPaintRows(HDC dc);
    LRESULT OnMouse(UINT message, int x, int y);
    LRESULT OnKeyDown(UINT key, LPARAM lParam);

    std::vector<std::unique_ptr<CDxListBoxItem>> m_items;
    int m_itemHeight = 20;
    int m_curSel = -1;
    int m_scrollLine = -1;
    BOOL m_hotTrack = FALSE;
    CDxOwnPress m_ownPress;
    POINT m_iconOffset{-1, -1};
    POINT m_textOffset{-1, -1};
    COLORREF m_crEven = static_cast<COLORREF>(-1);
    COLORREF m_crOdd = static_cast<COLORREF>(-1);
    COLORREF m_crSelBg = static_cast<COLORREF>(-1);
    COLORREF m_crText = static_cast<COLORREF>(-1);
    COLORREF m_crSelText = static_cast<COLORREF>(-1);
    CDxSkinBase* m_itemSkin = nullptr;
    CDxSkinBase* m_iconSkin = nullptr;
};

} // namespace ZeDiruvu
