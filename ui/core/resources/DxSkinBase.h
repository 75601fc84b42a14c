// A skin: a named drawing recipe from the archive entry "skin.xml", drawn by windows as their
// background, their non-client area or parts of controls, by state index.
#pragma once

#include "ui/core/DxObject.h"
#include "ui/core/DxRef.h"

#include <platform/cstring.h>
#include <platform/gdi.h>
#include <platform/types.h>

#include <pugixml.hpp>

namespace ZeDiruvu {

class CDxImgBase;

class CDxSkinBase : public CDxObject, public CDxRef {
public:
    void DeleteThis() override { delete this; }

    // "file": the image of that archive entry, shared through the image cache.
    int SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) override;
    // Hands an "imgparam" child to the image.
    void OnLoaded(pugi::xml_node node) override;

    // Takes a reference on the new image and releases the old one.
    virtual void SetImage(CDxImgBase* image);
    // Draws state `state` (its meaning depends on the kind) over `rect`. A state outside the
    // skin's states draws nothing.
    virtual void Draw(HDC dc, const RECT& rect, UINT state, BYTE opacity) = 0;
    // The size of one cell.
    virtual SIZE GetSize() { return SIZE{0, 0}; }
    virtual BOOL IsSingleState() { return TRUE; }
    virtual void SetSubWidth(int) {}
    virtual int GetStateCount() { return 1; }

    CDxImgBase* GetImage() const { return m_image; }
    void SetOwner(const CStringA& owner) { m_owner = owner; }
    const CStringA& GetOwner() const { return m_owner; }

protected:
    ~CDxSkinBase() override;

    CDxImgBase* m_image = nullptr;
    CStringA m_owner;
};

// Edge bits of a nine-grid: which rows and columns are kept.
enum : UINT {
    DXPART_TOP = 0x01,
    DXPART_ALWAYS = 0x02,
    DXPART_BOTTOM = 0x04,
    DXPART_LEFT = 0x08,
    DXPART_RIGHT = 0x20,
    DXPART_ALL = 0x2F,
};

// Draws `cell` of the image over `dest` as a nine-grid: corners unscaled, edges and centre
// stretched (or tiled), then `fill` (unless DX_COLOR_NONE) over the inner rectangle. Pieces whose
// source size would be empty or negative are left out.
void DxDrawNineGrid(HDC dc, CDxImgBase* image, const RECT& cell, const RECT& dest,
                    const RECT& margins, COLORREF fill, UINT parts, BOOL tile);
// TileDraw when `tile`, otherwise StretchDraw, always opaque.
void DxStretchOrTile(CDxImgBase* image, HDC dc, const RECT& dest, const RECT& src, BOOL tile);

} // namespace ZeDiruvu
