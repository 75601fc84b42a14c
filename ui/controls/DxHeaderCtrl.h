// "header": the column strip of the list control. A row of items (text, width, alignment, sort
// mark, order), resizable at the dividers, with hot and pressed looks, click notifications and
// items that can be dragged to another position. The dragged item's picture follows the pointer
// in the host's back buffer.
#pragma once

#include <ui/core/DxWindow.h>

#include <memory>
#include <vector>

namespace ZeDiruvu {

// Request bits of DXHDITEM::mask.
enum : UINT {
    DXHDI_WIDTH = 0x01,
    DXHDI_TEXT = 0x02,
    DXHDI_SORTFLAG = 0x04,
    DXHDI_DATA = 0x08,
    DXHDI_ORDER = 0x10,
};

// Item alignments.
enum : int {
    DXHDF_LEFT = 1,
    DXHDF_RIGHT = 2,
    DXHDF_CENTER = 4,
};

// Item states.
enum : int {
    DXHDS_NORMAL = 0,
    DXHDS_HOT = 1,
    DXHDS_PRESSED = 2,
};

// An item as asked for with GetItem: `text` is the caller's buffer of `textMax` characters.
struct DXHDITEM {
    UINT mask = 0;
    int width = 0;
    LPWSTR text = nullptr;
    int textMax = 0;
    int sortFlag = 0;
    LONG_PTR data = 0;
    int state = 0;
    int order = 0;
    int format = 0;
};

// A hit-test answer: the item left of the point in the low half, the item right of it in the
// high half (equal inside an item, 0xFFFF when no item lies to the right); DXHHT_NONE beyond the
// last item.
constexpr DWORD DXHHT_NONE = 0xFFFFFFFF;
constexpr WORD DXHHT_NOITEM = 0xFFFF;

// The header's notification record (codes 31 to 34). `first` is the item index (the old index for
// DXN_HEADER_ORDERCHANGED), `second` the width or the new index; unused for a click.
struct DXNMHEADER : DXNMHDR {
    class CDxHeaderCtrl* header;
    int first;
    int second;
};

class CDxHeaderCtrl : public CDxWindow {
public:
    CDxHeaderCtrl();
    ~CDxHeaderCtrl() override;

    static LPCSTR GetTagName() { return "header"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    LPCSTR GetBaseClassName() const override { return CDxWindow::GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override {
        return DxTagEquals(GetTagName(), tag) || CDxWindow::IsKindOf(tag);
    }
    int SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) override;
    BOOL OnSetCursor() override;
    BOOL CreateChildren(pugi::xml_node first) override;
    BOOL ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    virtual void DrawItem(HDC dc, const RECT& rect, int index);

    // ---- Items
    int InsertItem(int index, LPCWSTR text, int width, int sortFlag, int format);
    BOOL DeleteItem(int index);
    void DeleteAllItems();
    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    void SetItemText(int index, LPCWSTR text);
    BOOL GetItem(int index, DXHDITEM* item) const;
    int GetItemWidth(int index) const;
    // Sets a width (negative values become 0) and repaints; FALSE for an index outside.
    BOOL SetItemWidth(int index, int width);
    int GetItemFormat(int index) const;
    int GetItemOrder(int index) const;
    int GetItemState(int index) const;
    int GetTotalWidth() const;
    RECT GetItemRect(int index);
    DWORD HitTest(int x, int y);

    BOOL IsDragging() const { return m_dragging; }
    // The drop target during an item drag, -1 otherwise.
    int GetDropTarget() const { return m_dragImage ? m_dropTarget : -1; }
    // Where the drag image is drawn, empty when no item is being dragged.
    RECT GetDragImageRect() const;

protected:
    struct Item {
        int width = 0;
        CStringW text;
        int sortFlag = 0;
        LONG_PTR data = 0;
        int state = DXHDS_NORMAL;
        int order = 0;
        int format = 0;
    };
    // The picture of the dragged item: a 32-bpp bitmap in a memory DC, freed once, with the DC.
    class DragImage {
    public:
        DragImage(HDC like, int width, int height);
        ~DragImage();
        DragImage(const DragImage&) = delete;
        DragImage& operator=(const DragImage&) = delete;
        HDC dc() const { return m_dc; }
        bool ok() const { return m_bitmap != nullptr; }
        int width() const { return m_width; }
        int height() const { return m_height; }

    private:
        HDC m_dc = nullptr;
        HBITMAP m_bitmap = nullptr;
        HGDIOBJ m_old = nullptr;
        int m_width;
        int m_height;
    };

    LRESULT OnPaint(HDC dc);
    LRESULT OnLButtonDown(int x, int y);
    LRESULT OnMouseMove(WPARAM keys, int x, int y);
    LRESULT OnLButtonUp(int x, int y);
    LRESULT OnMouseLeave();

    bool IsItem(int index) const { return index >= 0 && index < GetItemCount(); }
    void RepaintItem(int index);
    void RepaintStrip();
    void SetItemState(int index, int state);
    void StartItemDrag();
    void EndItemDrag();
    void Notify(UINT code, int first, int second);
    // The strip in display order, with the gap of an item drag.
    void PaintItems(HDC dc);

    CDxSkinBase* m_itemSkin = nullptr;
    CDxSkinBase* m_sortSkin = nullptr;
    int m_sortHeader = 0;
    int m_fixWidth = 0;
    int m_itemSwap = 0;
    COLORREF m_crTextNormal = 0;
    COLORREF m_crTextHover = 0;
    BOOL m_dragging = FALSE;
    std::unique_ptr<DragImage> m_dragImage;
    POINT m_pressPoint{0, 0};
    DWORD m_hit = DXHHT_NONE;      // last hit-test result
    DWORD m_pressHit = DXHHT_NONE; // what the button went down on
    BOOL m_pressed = FALSE;
    int m_dropTarget = -1;
    int m_widthAtPress = 0;
    POINT m_hotSpot{0, 0};
    int m_dragX = 0;
    std::vector<Item> m_items;
};

} // namespace ZeDiruvu
