#include "ui/core/resources/DxImageX.h"

#include "ui/core/resources/DxAlpha.h"
#include "ui/core/resources/DxZipArchive.h"

#include <QImage>

#include <cstring>

namespace ZeDiruvu {

CDxImageX::~CDxImageX() {
    Free();
}

void CDxImageX::Free() {
    if (m_bitmap)
        DeleteObject(m_bitmap);
    m_bitmap = nullptr;
    m_width = m_height = 0;
}

BOOL CDxImageX::LoadFromMemory(const void* data, DWORD size) {
    Free();
    if (!data || size == 0 || size > 0x7FFFFFFF)
        return FALSE;
    QImage decoded;
    if (!decoded.loadFromData(static_cast<const uchar*>(data), static_cast<int>(size)))
        return FALSE;
    QImage image = decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return FALSE;
    void* bits = nullptr;
    // Top-down, so that the rows come over in their order (BGRA bytes on little-endian).
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = image.width();
    info.bmiHeader.biHeight = -image.height();
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits) {
        if (bitmap)
            DeleteObject(bitmap);
        return FALSE;
    }
    const size_t rowBytes = static_cast<size_t>(image.width()) * 4;
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(static_cast<BYTE*>(bits) + rowBytes * static_cast<size_t>(y),
                    image.constScanLine(y), rowBytes);
    m_bitmap = bitmap;
    m_width = image.width();
    m_height = image.height();
    return TRUE;
}

BOOL CDxImageX::Draw(HDC dc, int x, int y, int width, int height, int srcX, int srcY,
                     BYTE opacity) {
    return StretchDraw(dc, x, y, width, height, srcX, srcY, width, height, opacity);
}

BOOL CDxImageX::StretchDraw(HDC dc, int x, int y, int width, int height, int srcX, int srcY,
                            int srcWidth, int srcHeight, BYTE opacity) {
    if (IsNull())
        return FALSE;
    if (width <= 0 || height <= 0 || srcWidth <= 0 || srcHeight <= 0)
        return TRUE;
    // A source area reaching out of the image is cut to it, the destination in proportion.
    RECT src = {srcX, srcY, srcX + srcWidth, srcY + srcHeight};
    RECT bounds = {0, 0, m_width, m_height};
    RECT cut;
    if (!IntersectRect(&cut, &src, &bounds))
        return TRUE;
    auto scaleX = [&](int v) {
        return x + static_cast<int>((static_cast<long long>(v - srcX) * width) / srcWidth);
    };
    auto scaleY = [&](int v) {
        return y + static_cast<int>((static_cast<long long>(v - srcY) * height) / srcHeight);
    };
    RECT dst = {scaleX(cut.left), scaleY(cut.top), scaleX(cut.right), scaleY(cut.bottom)};
    if (dst.right <= dst.left || dst.bottom <= dst.top)
        return TRUE;
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, m_bitmap);
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, opacity, AC_SRC_ALPHA};
    BOOL result =
        AlphaBlend(dc, dst.left, dst.top, dst.right - dst.left, dst.bottom - dst.top, memory,
                   cut.left, cut.top, cut.right - cut.left, cut.bottom - cut.top, blend);
    SelectObject(memory, old);
    DeleteDC(memory);
    return result;
}

BOOL CDxImageX::TileDraw(HDC dc, int x, int y, int width, int height, int srcX, int srcY,
                         int srcWidth, int srcHeight, BYTE opacity) {
    if (width == srcWidth && height == srcHeight)
        return Draw(dc, x, y, width, height, srcX, srcY, opacity);
    if (IsNull())
        return FALSE;
    ForEachTile(x, y, width, height, srcWidth, srcHeight, [&](int tx, int ty, int tw, int th) {
        StretchDraw(dc, tx, ty, tw, th, srcX, srcY, srcWidth, srcHeight, opacity);
    });
    return TRUE;
}

CDxImgBase* CDxZipArchive::LoadImageFromEntry(LPCWSTR name) {
    CDxMemBuffer entry;
    if (!ExtractEntry(name, entry))
        return nullptr;
    CDxImageX* image = new CDxImageX;
    image->LoadFromMemory(entry.GetData(), entry.GetSize());
    return image;
}

} // namespace ZeDiruvu
