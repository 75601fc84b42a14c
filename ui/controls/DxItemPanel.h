// One row of a list or tree whose rows are small window trees. The panel is a frame of its own:
// its children are hit-tested, hovered, focused and painted in row coordinates (the panel sits at
// 0, 0), while the device context, capture, caret and host window belong to the owner. It reports
// what happens inside it to the owner as DXN_ITEM_CHILD_NOTIFY and DXN_ITEM_MESSAGE.
#pragma once

#include <ui/controls/DxItemContainer.h>
#include <ui/controls/DxListNotify.h>

#include <ui/host/DxFrame.h>

namespace ZeDiruvu {

class CDxItemPanel : public CDxFrame {
public:
    // `container` NULL: the owner's own item-container part, when it has one.
    CDxItemPanel(CDxWindow* owner, pugi::xml_node templateNode,
                 CDxItemContainer* container = nullptr);

    // The last release sends WM_DESTROY first, so that the children are torn down before.
    void DeleteThis() override;

    BOOL GetToolTipInfo(int lastHandle, int* handle, RECT* rect, CStringW* text) override;
    BOOL HasStateVisuals() override { return TRUE; }
    int WindowFromPoint(int x, int y, UINT flags) override;
    LRESULT RouteMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    virtual void SetItemState(DWORD add, DWORD remove);
    // Paints the panel with its origin at `offset` in `dc`.
    virtual void DrawItem(HDC dc, POINT offset);
    virtual void SetItemSkin(CDxSkinBase* skin);
    virtual void SetItemColors(COLORREF normal, COLORREF selected);

    void SetItemData(DWORD_PTR data) { m_itemData = data; }
    DWORD_PTR GetItemData() const { return m_itemData; }
    void SetIndex(int index) { m_index = index; }
    int GetIndex() const { return m_index; }
    // The panel's rectangle in host coordinates; empty when the container answers nothing.
    void GetItemRect(RECT* rect);
    CDxWindow* GetItemOwner() const { return m_itemOwner; }
    COLORREF GetNormalColor() const { return m_normalColor; }
    COLORREF GetSelectedColor() const { return m_selectedColor; }

    // ---- CDxContainer
    LRESULT SendNotify(DXNMHDR* notify) override;
    HWND GetHwnd() override;
    BOOL IsLayered() override;
    void GetHostRect(RECT* rect) override { *rect = m_rect; }
    HDC GetDC(const RECT* rect, DWORD flags) override;
    void ReleaseDC(HDC dc, const RECT* rect, DWORD flags) override;
    void InvalidateRect(const RECT* rect) override;
    BOOL ReleaseCapture() override;
    int SetCapture(int windowId) override;
    void CreateCaret(HBITMAP bitmap, int width, int height) override;
    void ShowCaret(BOOL show) override;
    void SetCaretPos(int x, int y) override;
    void UpdateWindow() override;

    using CDxWindow::GetDC;
    using CDxWindow::InvalidateRect;
    using CDxWindow::ReleaseCapture;
    using CDxWindow::ReleaseDC;
    using CDxWindow::SetCapture;

private:
    CDxContainer* OwnerContainer() const {
        return m_itemOwner ? m_itemOwner->GetContainer() : nullptr;
    }
    POINT ItemOrigin();
    // The owner's DC handed out by GetDC, with the viewport shift applied to it.
    POINT m_dcShift{0, 0};

    CDxWindow* m_itemOwner;
    CDxItemContainer* m_itemContainer;
    COLORREF m_normalColor = static_cast<COLORREF>(-1);
    COLORREF m_selectedColor = 0xF0A08C;
    DWORD_PTR m_itemData = 0;
    int m_index = -1;
};

} // namespace ZeDiruvu
