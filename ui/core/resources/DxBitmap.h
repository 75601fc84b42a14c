// An image held as a GDI bitmap, read from a BMP file, with an optional transparent colour (the
// "mask" image parameter: pixels of that colour leave the destination unchanged). Opacity is not
// used.
#pragma once

#include "ui/core/resources/DxImgBase.h"

namespace ZeDiruvu {

class CDxBitmap : public CDxImgBase {
public:
    CDxBitmap() = default;
    // Adopts a bitmap (deleted with the image).
    explicit CDxBitmap(HBITMAP bitmap) : m_bitmap(bitmap) {}

    // A BMP file image: "BM", a declared file size within the data, and a header, colour table
    // and pixel rows that lie within the data (1, 8, 24 or 32 bits per pixel, uncompressed).
    BOOL LoadFromMemory(const void* data, DWORD size) override;
    int GetWidth() override;
    int GetHeight() override;
    BOOL IsNull() override { return m_bitmap == nullptr; }
    BOOL Draw(HDC dc, int x, int y, int width, int height, int srcX, int srcY,
              BYTE opacity) override;
    BOOL StretchDraw(HDC dc, int x, int y, int width, int height, int srcX, int srcY, int srcWidth,
                     int srcHeight, BYTE opacity) override;
    // Each tile copies the part of the source that fits: the last row and column are cropped.
    BOOL TileDraw(HDC dc, int x, int y, int width, int height, int srcX, int srcY, int srcWidth,
                  int srcHeight, BYTE opacity) override;
    // "mask": rrggbb (red first; missing components 0) becomes the transparent colour.
    void LoadAttributes(pugi::xml_node node) override;
    void Free();

    HBITMAP GetBitmap() const { return m_bitmap; }
    COLORREF GetMaskColor() const { return m_mask; }
    void SetMaskColor(COLORREF mask) { m_mask = mask; }

protected:
    ~CDxBitmap() override;

private:
    HBITMAP m_bitmap = nullptr;
    COLORREF m_mask = CLR_INVALID;
};

// Copies the source rectangle to the destination rectangle (stretching when the sizes differ),
// leaving the destination unchanged where the source has the key colour.
void DxTransparentBlt(HDC dest, const RECT& destRect, HDC src, const RECT& srcRect, COLORREF key);

} // namespace ZeDiruvu
