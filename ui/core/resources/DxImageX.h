// An image of any format the image decoders read (PNG with alpha, JPEG, GIF, BMP), kept as a
// premultiplied 32-bpp bitmap and drawn with its alpha and a constant opacity (AlphaBlend).
#pragma once

#include "ui/core/resources/DxImgBase.h"

namespace ZeDiruvu {

class CDxImageX : public CDxImgBase {
public:
    CDxImageX() = default;

    // True when the bytes decoded; otherwise the image is null.
    BOOL LoadFromMemory(const void* data, DWORD size) override;
    int GetWidth() override { return m_width; }
    int GetHeight() override { return m_height; }
    BOOL IsNull() override { return m_bitmap == nullptr; }
    BOOL Draw(HDC dc, int x, int y, int width, int height, int srcX, int srcY,
              BYTE opacity) override;
    BOOL StretchDraw(HDC dc, int x, int y, int width, int height, int srcX, int srcY, int srcWidth,
                     int srcHeight, BYTE opacity) override;
    // Each tile shows the whole source area, squeezed into the last row and column.
    BOOL TileDraw(HDC dc, int x, int y, int width, int height, int srcX, int srcY, int srcWidth,
                  int srcHeight, BYTE opacity) override;
    void Free();

protected:
    ~CDxImageX() override;

private:
    HBITMAP m_bitmap = nullptr;
    int m_width = 0;
    int m_height = 0;
};

} // namespace ZeDiruvu
