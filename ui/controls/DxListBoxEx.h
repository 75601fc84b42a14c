// "listboxex": a list whose rows are item panels (small window trees built from XML), laid out
// one below the other at a common height in a scroll view, with one selected row and a hot row
// that receives the mouse. Panel mode keeps one panel per row; virtual mode draws one shared
// panel for every visible row after DXN_LISTBOXEX_DRAWITEM let the application fill it.
#pragma once

#include <ui/controls/DxItemPanel.h>

#include <ui/core/DxScrollView.h>

#include <vector>

namespace ZeDiruvu {

class CDxListBoxEx : public CDxScrollView, public CDxItemContainer {
public:
    CDxListBoxEx();
    ~CDxListBoxEx() override;

    static LPCSTR GetTagName() { return "listboxex"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    LPCSTR GetBaseClassName() const override { return CDxScrollView::GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override {
        return DxTagEquals(GetTagName(), tag) || CDxScrollView::IsKindOf(tag);
    }
    int SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) override;
    BOOL OnSetCursor() override;
    BOOL GetToolTipInfo(int lastHandle, int* handle, RECT* rect, CStringW* text) override;
    BOOL CreateChildren(pugi::xml_node first) override;
    UINT GetDlgCode() override { return 0xFFFF; }
    BOOL ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    int GetScrollLineSize(BOOL) override { return m_scrollLine > 0 ? m_scrollLine : m_itemHeight; }
    virtual void DrawItem(HDC dc, const RECT& rect, int index);

    // ---- CDxItemContainer
    void SetItemCapture(CDxItemPanel* item, BOOL capture) override;
    BOOL GetItemRect(CDxItemPanel* item, RECT* rect) override;
    BOOL IsItemRedrawDelayed() override { return m_redrawDelay; }

    // Panel mode only (virtual mode answers -1). Index -1 or past the end appends.
    int InsertItem(int index, pugi::xml_node element, DWORD_PTR data = 0);
    // NULL text: the template's first element. A text that does not parse answers -1.
    int InsertItem(int index, LPCWSTR xml, DWORD_PTR data = 0);
    // 0 when panel-mode rows exist or the template text does not parse. In panel mode a
    // template text is added to the template document, so it changes nothing when a template
    // exists already (the first element is the one used).
    BOOL SetItemCount(int count, LPCWSTR templateXml = nullptr);
    void DeleteItem(int index);
    void ResetContent(BOOL redraw = TRUE);
    int GetCount() const;
    int GetCurSel() const { return m_curSel; }
    void SetCurSel(int index);
    void EnsureVisible(int index);
    CDxItemPanel* GetItem(int index) const;
    int GetItemIndex(CDxWindow* window) const;
    void SetItemColors(int index, COLORREF normal, COLORREF selected);
    void SetItemData(int index, DWORD_PTR data);
    DWORD_PTR GetItemData(int index) const;
    int GetItemHeight() const { return m_itemHeight; }
    void GetItemRect(RECT* rect, int index);
    // The row under a point in host coordinates, or -1 (above, left of or below the rows); on a
    // hit the point becomes row-relative.
    int HitTest(POINT* pt);
    BOOL IsVirtual() const { return m_virtual; }
    int GetHotRow() const { return m_hot; }

protected:
    bool IsValid(int index) const { return index >= 0 && index < GetCount(); }
    CDxItemPanel* PanelOf(int row) const;
    CDxItemPanel* NewPanel(pugi::xml_node element);
    LRESULT ChangeSelection(int oldIndex, int newIndex, UINT mouseMessage);
    void RedrawItem(int index);
    void UpdateViewSize();
    void ResizePanels();
    void Renumber(int from);
    void ForgetCapture();
    LPARAM RowPoint(int row, int x, int y);
    LRESULT OnPaintRows(HDC dc);
    LRESULT OnMouse(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnKeyDown(UINT key, LPARAM lParam);
    LRESULT OnListMouseLeave();

    std::vector<CDxItemPanel*> m_panels;
    int m_curSel = -1;
    int m_hot = -1;
    int m_scrollLine = -1;
    CDxItemPanel* m_shared = nullptr;
    int m_virtualCount = 0;
    pugi::xml_document m_template;
    CDxItemPanel* m_captured = nullptr;
    CDxSkinBase* m_itemSkin = nullptr;
    COLORREF m_crItemBg = static_cast<COLORREF>(-1);
    COLORREF m_crItemSelBg = 0x800000;
    int m_itemHeight = 20;
    BOOL m_virtual = FALSE;
    BOOL m_redrawDelay = TRUE;
};

} // namespace ZeDiruvu
