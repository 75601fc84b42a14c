// An image of any format the GDI+ image class reads (PNG with alpha, JPEG, GIF, BMP), drawn
// composited by its alpha with a constant opacity.
#pragma once

#include "ui/core/resources/DxImgBase.h"

#include <platform/gdiplus.h>

#include <memory>

namespace ZeDiruvu {

class CDxImageX : public CDxImgBase {
public:
    CDxImageX() = default;

    // True when the bytes decoded; otherwise the image is null.
    BOOL LoadFromMemory(const void* data, DWORD size) override;
    int GetWidth() override;
    int GetHeight() override;
    // True also for data that could not be decoded.
    BOOL IsNull() override;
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
    std::unique_ptr<Gdiplus::Image> m_image;
};

} // namespace ZeDiruvu
