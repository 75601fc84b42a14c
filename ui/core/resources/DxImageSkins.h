// The skins cut out of an image: a strip of state cells ("imagelist"), nine-grid frames
// ("imageframe"), scroll-bar sheets ("scrollbar") and menu borders ("menuborder").
#pragma once

#include "ui/core/resources/DxSkinBase.h"

namespace ZeDiruvu {

// Cells side by side; state s draws cell s stretched (or tiled) over the destination.
// "subwidth" the cell width, "states" the cell count (either derives the other from the image
// width), "tile".
class CDxImageList : public CDxSkinBase {
public:
    static LPCSTR GetTagName() { return "imagelist"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override;
    int SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) override;
    void OnLoaded(pugi::xml_node node) override;

    void Draw(HDC dc, const RECT& rect, UINT state, BYTE opacity) override;
    SIZE GetSize() override;
    BOOL IsSingleState() override { return m_cellCount == 1; }
    // Sets the cell width and, while the cell count is 0, derives it (1 for a width of 0 or
    // without an image).
    void SetSubWidth(int width) override;
    int GetStateCount() override { return m_cellCount; }
    void SetStateCount(int count) { m_cellCount = count; }

protected:
    // The source cell of a state; false when the state has none.
    bool CellOf(UINT state, RECT& cell);

    int m_cellWidth = 0;
    int m_cellCount = 0;
    int m_tile = 0;
};

// A nine-grid frame: margins "left", "top", "right", "bottom" (right and bottom default to left
// and top when they fit), a fill colour "crbg" over the centre, and "part" (all, top, middle,
// bottom, left, center, right) choosing the kept rows and columns.
class CDxSkinImgFrame : public CDxImageList {
public:
    static LPCSTR GetTagName() { return "imageframe"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    LPCSTR GetBaseClassName() const override { return CDxImageList::GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override;
    int SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) override;
    void OnLoaded(pugi::xml_node node) override;
    void Draw(HDC dc, const RECT& rect, UINT state, BYTE opacity) override;

    RECT GetMargins() const { return m_margins; }
    UINT GetParts() const { return m_parts; }

protected:
    RECT m_margins = {0, 0, -1, -1};
    COLORREF m_fill = static_cast<COLORREF>(-1);
    UINT m_parts = DXPART_ALL;
};

// A sheet 9 square cells wide, one row per state. The state packs the part code (bits 0-15),
// the row (bits 16-23) and a vertical flag (bits 24-31). "margin" applies along the bar.
class CDxScrollbarSkin : public CDxSkinImgFrame {
public:
    static LPCSTR GetTagName() { return "scrollbar"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    LPCSTR GetBaseClassName() const override { return CDxSkinImgFrame::GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override;
    int SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) override;
    void Draw(HDC dc, const RECT& rect, UINT state, BYTE opacity) override;

private:
    int m_margin = 0;
};

// A frame with a "border" of four widths ("%d,%d,%d,%d", default 1,1,1,1) for menus.
class CDxSkinMenuBorder : public CDxSkinImgFrame {
public:
    static LPCSTR GetTagName() { return "menuborder"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    LPCSTR GetBaseClassName() const override { return CDxSkinImgFrame::GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override;
    int SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) override;
    RECT GetBorder() const { return m_border; }

private:
    RECT m_border = {1, 1, 1, 1};
};

// Scroll-bar state packing.
constexpr UINT DxScrollbarState(UINT part, UINT row, bool vertical) {
    return (part & 0xFFFF) | ((row & 0xFF) << 16) | (vertical ? 0x01000000u : 0u);
}

} // namespace ZeDiruvu
