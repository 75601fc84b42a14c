// The reference-counted image that skins draw through. Two kinds exist: CDxImageX (any format the
// image decoders read, PNG with alpha included; what the skin archive produces) and CDxBitmap (a
// BMP file with an optional transparent "mask" colour).
//
// An image that could not be decoded is null: IsNull is true, its size is 0 x 0 and every draw
// returns false without drawing.
#pragma once

#include "ui/core/DxRef.h"

#include <platform/gdi.h>
#include <platform/types.h>

#include <pugixml.hpp>

namespace ZeDiruvu {

class CDxImgBase : public CDxRef {
public:
    void DeleteThis() override { delete this; }

    // Modules carry no resources here: always false.
    virtual BOOL LoadFromResource(HINSTANCE module, LPCWSTR type, WORD id);
    virtual BOOL LoadFromFile(LPCWSTR path);
    virtual BOOL LoadFromMemory(const void* data, DWORD size) = 0;
    // False (nothing written) when the image is null.
    virtual BOOL GetSize(SIZE& size);
    virtual int GetWidth() { return 0; }
    virtual int GetHeight() { return 0; }
    virtual BOOL IsNull() { return TRUE; }
    // An unscaled copy of the source area of the destination's size.
    virtual BOOL Draw(HDC dc, int x, int y, int width, int height, int srcX, int srcY,
                      BYTE opacity) = 0;
    // A scaled copy.
    virtual BOOL StretchDraw(HDC dc, int x, int y, int width, int height, int srcX, int srcY,
                             int srcWidth, int srcHeight, BYTE opacity) = 0;
    // The source area repeated over the destination, rows from the top and columns from the left;
    // what the last row and column show depends on the kind.
    virtual BOOL TileDraw(HDC dc, int x, int y, int width, int height, int srcX, int srcY,
                          int srcWidth, int srcHeight, BYTE opacity) = 0;
    // Image parameters of a skin's "imgparam" element.
    virtual void LoadAttributes(pugi::xml_node node);

protected:
    ~CDxImgBase() override = default;

    // Walks the tiles of a destination: full source-sized tiles, the last row and column of the
    // remainder's size. `tile(x, y, width, height)` draws one.
    template <typename Tile>
    static void ForEachTile(int x, int y, int width, int height, int srcWidth, int srcHeight,
                            Tile tile) {
        if (srcWidth <= 0 || srcHeight <= 0)
            return;
        for (int ty = 0; ty < height; ty += srcHeight) {
            int th = height - ty < srcHeight ? height - ty : srcHeight;
            for (int tx = 0; tx < width; tx += srcWidth) {
                int tw = width - tx < srcWidth ? width - tx : srcWidth;
                tile(x + tx, y + ty, tw, th);
            }
        }
    }
};

} // namespace ZeDiruvu
