/*
 * Draws control parts from cells cut out of one skin image. Attributes are parsed first, and
 * OnLoaded then works out the cell sizes, counts and margins that were left open, since these
 * depend on the image. At draw time a state number is turned into a source cell, which is
 * stretched, tiled or drawn as a nine-grid. Each class handles its own attributes and tag and
 * passes the rest to its base, so the frame, scroll-bar and menu skins also accept the image
 * list's attributes.
 */
#include "ui/core/resources/DxImageSkins.h"

#include "ui/core/DxValues.h"
#include "ui/core/resources/DxImgBase.h"
#include "ui/core/resources/DxStyle.h"

#include <cstdio>

namespace ZeDiruvu {

namespace {

struct PartWord {
    const char* word;
    UINT parts;
};
// The "part" words with the masks that are stored in m_parts and passed to DxDrawNineGrid.
constexpr PartWord kParts[] = {{"all", 0x2F},  {"top", 0x2B},    {"middle", 0x2A}, {"bottom", 0x2E},
                               {"left", 0x0F}, {"center", 0x07}, {"right", 0x27}};

} // namespace

// ---- Image list ---------------------------------------------------------------------------

BOOL CDxImageList::IsKindOf(LPCSTR tag) const {
    return DxTagEquals(GetTagName(), tag) || CDxSkinBase::IsKindOf(tag);
}

int CDxImageList::SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) {
    // Picks the target field by name so the three integer attributes share one parse and one
    // notification. Other names go to the base class.
    int* field = name == "subwidth" ? &m_cellWidth
                 : name == "states" ? &m_cellCount
                 : name == "tile"   ? &m_tile
                                    : nullptr;
    if (!field)
        return CDxSkinBase::SetAttribute(name, value, loading);
    *field = DxParseInt(value.GetString());
    OnAttributeChanged(name, loading, 0);
    return 0;
}

void CDxImageList::OnLoaded(pugi::xml_node node) {
    CDxSkinBase::OnLoaded(node);
    if (!m_image || m_image->IsNull())
        return;
    const int width = m_image->GetWidth();
    // A count or width that is not positive counts as not given.
    const bool hasWidth = m_cellWidth > 0, hasCount = m_cellCount > 0;
    // For an image 96 wide, 4 states give cells of 24, a width of 24 gives 4 states, and with
    // neither the whole image is one cell. Division rounds down, so 100 / 3 gives 33 and leaves
    // one column unused. When both are given they are kept as they are.
    if (!hasWidth && !hasCount) {
        m_cellCount = 1;
        m_cellWidth = width;
    } else if (!hasWidth) {
        m_cellWidth = width / m_cellCount;
    } else if (!hasCount) {
        m_cellCount = width / m_cellWidth;
    }
}

SIZE CDxImageList::GetSize() {
    if (!m_image)
        return SIZE{0, 0};
    // A cell width of 0 stands for the whole image width, which is what applies before OnLoaded
    // has derived one.
    return SIZE{m_cellWidth ? m_cellWidth : m_image->GetWidth(), m_image->GetHeight()};
}

void CDxImageList::SetSubWidth(int width) {
    m_cellWidth = width;
    // A count that is already set wins; only 0 is replaced. The width test also keeps the division
    // from having a zero divisor.
    if (m_cellCount == 0)
        m_cellCount = (m_image && width > 0) ? m_image->GetWidth() / width : 1;
}

bool CDxImageList::CellOf(UINT state, RECT& cell) {
    if (!m_image || m_image->IsNull())
        return false;
    SIZE size = GetSize();
    // Controls pass state indexes unchecked: a state beyond the cells has nothing to draw.
    if (size.cx <= 0 || size.cy <= 0 ||
        state >= static_cast<UINT>(m_cellCount > 0 ? m_cellCount : 1))
        return false;
    // State 2 with cells of 24 x 18 gives the source rectangle 48, 0, 72, 18.
    const int x = static_cast<int>(state) * size.cx;
    cell = RECT{x, 0, x + size.cx, size.cy};
    return true;
}

void CDxImageList::Draw(HDC dc, const RECT& rect, UINT state, BYTE) {
    RECT cell;
    if (CellOf(state, cell))
        DxStretchOrTile(m_image, dc, rect, cell, m_tile);
}

// ---- Image frame --------------------------------------------------------------------------

BOOL CDxSkinImgFrame::IsKindOf(LPCSTR tag) const {
    return DxTagEquals(GetTagName(), tag) || CDxImageList::IsKindOf(tag);
}

int CDxSkinImgFrame::SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) {
    LONG* margin = name == "left"     ? &m_margins.left
                   : name == "top"    ? &m_margins.top
                   : name == "right"  ? &m_margins.right
                   : name == "bottom" ? &m_margins.bottom
                                      : nullptr;
    if (margin) {
        *margin = DxParseInt(value.GetString());
    } else if (name == "crbg") {
        m_fill = ParseHexColor(value.GetString());
    } else if (name == "part") {
        // An unknown word returns before m_parts changes and before the change is notified, so the
        // previous choice stays in force.
        const PartWord* found = nullptr;
        for (const PartWord& p : kParts)
            if (value == p.word)
                found = &p;
        if (!found)
            return E_FAIL;
        m_parts = found->parts;
    } else {
        return CDxImageList::SetAttribute(name, value, loading);
    }
    OnAttributeChanged(name, loading, 0);
    return 0;
}

void CDxSkinImgFrame::OnLoaded(pugi::xml_node node) {
    CDxImageList::OnLoaded(node);
    if (!m_image)
        return;
    // Runs after the image list's OnLoaded because the cell width may only be derived there. A
    // margin of -1 means not given, and it copies the opposite one only if both leave some centre:
    // left 10 fits a cell of 24 (20 < 24) but not one of 20, where right becomes 0. The bottom
    // margin follows the same rule with the image height.
    const SIZE cell = GetSize();
    if (m_margins.right == -1)
        m_margins.right = 2 * m_margins.left < cell.cx ? m_margins.left : 0;
    if (m_margins.bottom == -1)
        m_margins.bottom = 2 * m_margins.top < m_image->GetHeight() ? m_margins.top : 0;
}

void CDxSkinImgFrame::Draw(HDC dc, const RECT& rect, UINT state, BYTE) {
    RECT cell;
    if (CellOf(state, cell))
        DxDrawNineGrid(dc, m_image, cell, rect, m_margins, m_fill, m_parts, m_tile);
}

// ---- Scroll bar ---------------------------------------------------------------------------

BOOL CDxScrollbarSkin::IsKindOf(LPCSTR tag) const {
    return DxTagEquals(GetTagName(), tag) || CDxSkinImgFrame::IsKindOf(tag);
}

int CDxScrollbarSkin::SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) {
    if (name != "margin")
        return CDxSkinImgFrame::SetAttribute(name, value, loading);
    m_margin = DxParseInt(value.GetString());
    OnAttributeChanged(name, loading, 1);
    return 1;
}

void CDxScrollbarSkin::Draw(HDC dc, const RECT& rect, UINT state, BYTE) {
    if (!m_image || m_image->IsNull())
        return;
    // One cell spans the whole sheet, and a ninth of it is the side of each square piece: a sheet
    // 144 wide has pieces of 16. An image under 9 pixels wide gives 0 and draws nothing.
    const int cw = (m_cellWidth ? m_cellWidth : m_image->GetWidth()) / 9;
    const int ch = cw;
    const UINT part = state & 0xFFFF;
    const int row = static_cast<int>((state >> 16) & 0xFF);
    const bool vertical = (state >> 24) != 0;
    if (cw <= 0)
        return;
    auto cellAt = [&](int column, int r) {
        return RECT{column * cw, r * ch, (column + 1) * cw, (r + 1) * ch};
    };
    // Rows are optional: a sheet 48 high with pieces of 16 has rows 0 to 2, and pieces from later
    // rows are skipped.
    auto inSheet = [&](int r) { return (r + 1) * ch <= m_image->GetHeight(); };
    // Part 10 has a single picture, in column 8 of row 0, so row and direction are ignored for it.
    if (part == 10) {
        if (inSheet(0))
            DxDrawNineGrid(dc, m_image, cellAt(8, 0), rect, RECT{0, 0, 0, 0}, DX_COLOR_NONE,
                           m_parts, m_tile);
        return;
    }
    int column;
    // State 0x01010005 is part 5, row 1, vertical: column 2, source 32, 16, 48, 32 with pieces of
    // 16. Codes not listed draw nothing.
    switch (part) {
    case 0:
        column = 0;
        break;
    case 1:
        column = 1;
        break;
    case 2:
    case 3:
        column = 3;
        break;
    case 5:
        column = 2;
        break;
    default:
        return;
    }
    // Columns 0-3 serve vertical bars and 4-7 the same parts for horizontal ones.
    if (!vertical)
        column += 4;
    if (!inSheet(row))
        return;
    const RECT margins = vertical ? RECT{0, m_margin, 0, m_margin} : RECT{m_margin, 0, m_margin, 0};
    DxDrawNineGrid(dc, m_image, cellAt(column, row), rect, margins, DX_COLOR_NONE, m_parts, m_tile);
    // Part 5 gets a second picture on top, from column 8: row 1 for vertical bars, row 2 for
    // horizontal. It is drawn last so that it covers the body.
    const int gripRow = vertical ? 1 : 2;
    if (part != 5 || !inSheet(gripRow))
        return;
    RECT grip;
    if (vertical) {
        // Centred along the bar at its unscaled length: a part from 0 to 100 with pieces of 16
        // puts it at 42 to 58.
        const int top = rect.top + (rect.bottom - rect.top - ch) / 2;
        grip = RECT{rect.left, top, rect.left + cw, top + ch};
    } else {
        const int left = rect.left + (rect.right - rect.left - cw) / 2;
        grip = RECT{left, rect.top, left + cw, rect.top + ch};
    }
    DxDrawNineGrid(dc, m_image, cellAt(8, gripRow), grip, margins, DX_COLOR_NONE, m_parts, m_tile);
}

// ---- Menu border --------------------------------------------------------------------------

BOOL CDxSkinMenuBorder::IsKindOf(LPCSTR tag) const {
    return DxTagEquals(GetTagName(), tag) || CDxSkinImgFrame::IsKindOf(tag);
}

int CDxSkinMenuBorder::SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) {
    if (name != "border")
        return CDxSkinImgFrame::SetAttribute(name, value, loading);
    // sscanf("%d,%d,%d,%d"): the values read before the first mismatch are taken.
    int v[4] = {m_border.left, m_border.top, m_border.right, m_border.bottom};
    std::sscanf(value.GetString(), "%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3]);
    m_border = RECT{v[0], v[1], v[2], v[3]};
    OnAttributeChanged(name, loading, 1);
    return 1;
}

} // namespace ZeDiruvu
