// "combobox": a field that shows one item of a list, a button at its right end and a drop-down
// list in a popup of its own (CDxDropDownList). List-only by default; with "dropdown" 0 an edit
// part (CComboEdit, a line edit with control id -100) fills the field.
//
// The selection stays on its item when items are inserted or deleted before it; deleting the
// selected item clears the selection and the field. A combo box that goes away while its list is
// open detaches and closes the popup at once.
#pragma once

#include <ui/controls/DxDropDownList.h>
#include <ui/controls/DxLineEdit.h>

#include <ui/core/DxWindow.h>

#include <pugixml.hpp>

#include <vector>

namespace ZeDiruvu {

class CDxSkinBase;
class CDxComboBox;

// The edit part of an editable combo box. Its notifications pass through the combo box (its
// owner) with the combo box's id; Down and Esc open and close the list, and the pointer over it
// counts as over the combo box. Text the combo box sets itself (the edit muted) is reported to
// nobody.
class CComboEdit : public CDxLineEdit {
public:
    explicit CComboEdit(CDxComboBox* combo);
    LRESULT SendNotify(DXNMHDR* notify) override;
    BOOL ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

struct DXCOMBOITEM {
    CStringW strText;
    int nIcon = 0;
    int nData = 0;
};

class CDxComboBox : public CDxWindow, public CDxDropDownListOwner {
public:
    static constexpr UINT kEditId = static_cast<UINT>(-100);

    CDxComboBox();
    ~CDxComboBox() override;

    static LPCSTR GetTagName() { return "combobox"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    LPCSTR GetBaseClassName() const override { return CDxWindow::GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override {
        return DxTagEquals(GetTagName(), tag) || CDxWindow::IsKindOf(tag);
    }
    int SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) override;
    BOOL CreateChildren(pugi::xml_node first) override;
    LRESULT SendNotify(DXNMHDR* notify) override;
    UINT GetDlgCode() override { return 0xFFFF; }
    BOOL IsFocusRectShown() override { return m_listOnly && m_tabStop; }
    void GetFocusRect(RECT* rect) override;
    // The text shown is an item's: an '&' in it is a character, not a shortcut mark.
    int DrawText(HDC dc, LPCWSTR text, int length, RECT* rect, UINT format) override {
        return CDxWindow::DrawText(dc, text, length, rect, format | DT_NOPREFIX);
    }
    BOOL ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    // ---- Items and selection
    int GetCount() const { return static_cast<int>(m_items.size()); }
    int AddString(LPCWSTR text, int icon = 0, int data = 0);
    int InsertString(int index, LPCWSTR text, int icon = 0, int data = 0);
    BOOL DeleteString(int index);
    BOOL ResetContent();
    int GetCurSel() override { return m_curSel; }
    // The new selection, or -1 for an index outside -1..count-1 (nothing changes then). No
    // notification.
    int SetCurSel(int index);
    void SelectString(LPCWSTR text);
    BOOL GetItem(int index, DXCOMBOITEM* item) const;
    int GetItemData(int index) const;
    int SetItemData(int index, int data);
    CStringW GetWindowText();
    int SetWindowText(LPCWSTR text);
    void ShowDropDown();
    void CloseDropDown();

    // ---- State
    BOOL IsListOnly() const { return m_listOnly; }
    BOOL IsDropped() const { return m_dropDown != nullptr; }
    CDxDropDownListBase* GetDropDown() const { return m_dropDown; }
    int GetButtonState() const { return m_btnState; }
    CComboEdit* GetEdit() const { return m_edit; }
    RECT GetButtonRect();

    // ---- CDxDropDownListOwner
    HWND GetHostHwnd() override;
    CDxWindow* GetOwnerWindow() override { return this; }
    int GetItemCount() override { return GetCount(); }
    LPCWSTR GetItemText(int index) override;
    int GetItemImage(int index) override;
    int GetAnimationTime() override { return m_animTime; }
    void OnDropDownClosed() override;

private:
    int ButtonWidth();
    void ShowText(LPCWSTR text);
    void SetEditText(LPCWSTR text, BOOL mute);
    // Detaches and destroys the popup (open or closing) at once.
    void DropPopup();
    LRESULT OnPaint(HDC dc);
    LRESULT OnMouseMove(WPARAM keys, int x, int y, LRESULT* result);
    LRESULT OnMouseLeave(LRESULT* result);

    CComboEdit* m_edit = nullptr;
    CDxDropDownListBase* m_dropDown = nullptr;
    // A popup asked to close whose OnDropDownClosed has not come yet.
    CDxDropDownListBase* m_closing = nullptr;
    pugi::xml_document m_listStyle;
    CDxSkinBase* m_btnSkin = nullptr;
    int m_btnState = 0;
    BOOL m_listOnly = TRUE;
    BOOL m_itemPanel = FALSE;
    int m_dropHeight = 200;
    int m_curSel = -1;
    int m_animTime = 200;
    COLORREF m_crBgEdit = RGB(255, 255, 255);
    int m_textMargin = 2;
    std::vector<DXCOMBOITEM> m_items;
};

} // namespace ZeDiruvu
