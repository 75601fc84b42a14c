/*
 * Holds the image that a skin draws from and paints pieces of such an image as a nine-grid. The
 * "file" attribute looks the image up in the image manager and stores it with a counted reference,
 * which lasts until another image replaces it or the skin is destroyed. An "imgparam" child is
 * then passed on to that image, so it has an effect just when an image is set. The drawing
 * functions keep no state: the nine-grid places corners itself and sends its edges and centre
 * through the stretch-or-tile helper.
 */
#include "ui/core/resources/DxSkinBase.h"

#include "ui/core/resources/DxAlpha.h"
#include "ui/core/resources/DxImageManager.h"
#include "ui/core/resources/DxStyle.h"

namespace ZeDiruvu {

CDxSkinBase::~CDxSkinBase() {
    if (m_image)
        m_image->Release();
}

int CDxSkinBase::SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) {
    if (name != "file")
        return OnUnknownAttribute(name, value, loading);
    CDxImageManager* images = CDxSingleton<CDxImageManager>::GetInstance();
    CDxImgBase* image = images ? images->GetImage(value) : nullptr;
    // A failed lookup also gets here, as NULL, and so drops the image the skin had before.
    SetImage(image);
    if (image)
        image->Release(); // SetImage took its own reference
    OnAttributeChanged(name, loading, 0);
    return 0;
}

void CDxSkinBase::OnLoaded(pugi::xml_node node) {
    pugi::xml_node parameters = node.child("imgparam");
    if (parameters && m_image)
        m_image->LoadAttributes(parameters);
}

void CDxSkinBase::SetImage(CDxImgBase* image) {
    // The new image gains its reference before the old one loses its own, so setting the same
    // image again cannot drop its last reference in between.
    if (image)
        image->AddRef();
    if (m_image)
        m_image->Release();
    m_image = image;
}

void DxStretchOrTile(CDxImgBase* image, HDC dc, const RECT& dest, const RECT& src, BOOL tile) {
    const int w = dest.right - dest.left, h = dest.bottom - dest.top;
    const int sw = src.right - src.left, sh = src.bottom - src.top;
    // Nine-grid pieces that shrink to nothing or turn inside out end here, so callers need not
    // check their rectangles.
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0)
        return;
    if (tile)
        image->TileDraw(dc, dest.left, dest.top, w, h, src.left, src.top, sw, sh, 255);
    else
        image->StretchDraw(dc, dest.left, dest.top, w, h, src.left, src.top, sw, sh, 255);
}

void DxDrawNineGrid(HDC dc, CDxImgBase* image, const RECT& c, const RECT& d, const RECT& m,
                    COLORREF fill, UINT parts, BOOL tile) {
    const bool top = parts & DXPART_TOP, bottom = parts & DXPART_BOTTOM;
    const bool left = parts & DXPART_LEFT, right = parts & DXPART_RIGHT;
    // A side that is not kept adds no margin, so the edges and centre reach the border there. With
    // dest 0,0,100,40, margins 4,3,4,3 and all parts, inner is 4,3,96,37; without DXPART_LEFT it
    // starts at x 0.
    const RECT inner = {d.left + (left ? m.left : 0), d.top + (top ? m.top : 0),
                        d.right - (right ? m.right : 0), d.bottom - (bottom ? m.bottom : 0)};
    auto corner = [&](bool keep, int x, int y, int w, int h, int sx, int sy) {
        if (keep && w > 0 && h > 0)
            image->Draw(dc, x, y, w, h, sx, sy, 255);
    };
    // A corner needs both of its sides. The source offsets count back from the cell's far edges,
    // so a cell 0 to 20 wide with a right margin of 4 takes its right corners from x 16.
    corner(top && left, d.left, d.top, m.left, m.top, c.left, c.top);
    corner(top && right, inner.right, d.top, m.right, m.top, c.right - m.right, c.top);
    corner(bottom && left, d.left, inner.bottom, m.left, m.bottom, c.left, c.bottom - m.bottom);
    corner(bottom && right, inner.right, inner.bottom, m.right, m.bottom, c.right - m.right,
           c.bottom - m.bottom);
    if (top)
        DxStretchOrTile(image, dc, RECT{inner.left, d.top, inner.right, d.top + m.top},
                        RECT{c.left + m.left, c.top, c.right - m.right, c.top + m.top}, tile);
    if (left)
        DxStretchOrTile(image, dc, RECT{d.left, inner.top, d.left + m.left, inner.bottom},
                        RECT{c.left, c.top + m.top, c.left + m.left, c.bottom - m.bottom}, tile);
    if (bottom)
        DxStretchOrTile(image, dc, RECT{inner.left, inner.bottom, inner.right, d.bottom},
                        RECT{c.left + m.left, c.bottom - m.bottom, c.right - m.right, c.bottom},
                        tile);
    if (right)
        DxStretchOrTile(image, dc, RECT{inner.right, inner.top, d.right, inner.bottom},
                        RECT{c.right - m.right, c.top + m.top, c.right, c.bottom - m.bottom}, tile);
    DxStretchOrTile(image, dc, inner,
                    RECT{c.left + m.left, c.top + m.top, c.right - m.right, c.bottom - m.bottom},
                    tile);
    // The fill goes last because it covers the centre piece just drawn; edges and corners stay
    // visible.
    if (fill != DX_COLOR_NONE && inner.right > inner.left && inner.bottom > inner.top)
        DxFillSolidRect(dc, inner, fill);
}

} // namespace ZeDiruvu
