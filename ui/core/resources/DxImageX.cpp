/*
 * Decodes image bytes through GDI+ and draws them with scaling, tiling and a constant opacity.
 * Loading replaces the held image, and IsNull is the test that the size and drawing methods rely
 * on. Draw and TileDraw both end in StretchDraw, the one place that calls GDI+ to paint. The
 * archive's image loader is defined here too, as it creates this image class.
 */
#include "ui/core/resources/DxImageX.h"

#include "ui/core/resources/DxZipArchive.h"

#include <platform/stream.h>

#include <cstring>

namespace ZeDiruvu {

CDxImageX::~CDxImageX() {
    Free();
}

void CDxImageX::Free() {
    m_image.reset();
}

BOOL CDxImageX::LoadFromMemory(const void* data, DWORD size) {
    // The old image goes first, so a failed load leaves a null image and not the previous picture.
    Free();
    if (!data || size == 0)
        return FALSE;
    // A fixed block with a stream over it that frees the block when released.
    HGLOBAL block = GlobalAlloc(GMEM_FIXED, size);
    if (!block)
        return FALSE;
    // The bytes are copied, so the caller may free its buffer as soon as this returns.
    std::memcpy(GlobalLock(block), data, size);
    GlobalUnlock(block);
    IStream* stream = nullptr;
    if (CreateStreamOnHGlobal(block, TRUE, &stream) != S_OK) {
        // Without a stream nothing else owns the block, so it is freed here.
        GlobalFree(block);
        return FALSE;
    }
    m_image.reset(Gdiplus::Image::FromStream(stream, FALSE));
    // Drops only the local reference; the GDI+ image holds its own on the stream it reads from.
    stream->Release();
    return !IsNull();
}

BOOL CDxImageX::IsNull() {
    return !m_image || m_image->GetLastStatus() != Gdiplus::Ok || m_image->GetWidth() == 0 ||
           m_image->GetHeight() == 0;
}

int CDxImageX::GetWidth() {
    return IsNull() ? 0 : static_cast<int>(m_image->GetWidth());
}

int CDxImageX::GetHeight() {
    return IsNull() ? 0 : static_cast<int>(m_image->GetHeight());
}

BOOL CDxImageX::Draw(HDC dc, int x, int y, int width, int height, int srcX, int srcY,
                     BYTE opacity) {
    return StretchDraw(dc, x, y, width, height, srcX, srcY, width, height, opacity);
}

BOOL CDxImageX::StretchDraw(HDC dc, int x, int y, int width, int height, int srcX, int srcY,
                            int srcWidth, int srcHeight, BYTE opacity) {
    if (IsNull())
        return FALSE;
    // An empty area counts as success with nothing to draw, whereas a null image is a failure.
    if (width <= 0 || height <= 0 || srcWidth <= 0 || srcHeight <= 0)
        return TRUE;
    Gdiplus::Graphics graphics(dc);
    Gdiplus::ImageAttributes attributes;
    if (opacity != 255) {
        // An identity matrix with the alpha factor scaled: opacity 128 multiplies each pixel's
        // alpha by about 0.5 and leaves the colours alone. At 255 no attributes are passed.
        Gdiplus::ColorMatrix matrix = {};
        for (int i = 0; i < 5; ++i)
            matrix.m[i][i] = 1.0f;
        matrix.m[3][3] = static_cast<Gdiplus::REAL>(opacity) / 255.0f;
        attributes.SetColorMatrix(&matrix);
    }
    return graphics.DrawImage(m_image.get(), Gdiplus::Rect(x, y, width, height), srcX, srcY,
                              srcWidth, srcHeight, Gdiplus::UnitPixel,
                              opacity != 255 ? &attributes : nullptr) == Gdiplus::Ok;
}

BOOL CDxImageX::TileDraw(HDC dc, int x, int y, int width, int height, int srcX, int srcY,
                         int srcWidth, int srcHeight, BYTE opacity) {
    // A destination of exactly one tile needs no walk. Otherwise a width of 50 with a source of 20
    // gives tiles of 20, 20 and 10, the last showing all 20 source columns squeezed.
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
    // The result is not checked: null is returned only for a failed extraction, and undecodable
    // data gives an image whose IsNull is true.
    image->LoadFromMemory(entry.GetData(), entry.GetSize());
    return image;
}

} // namespace ZeDiruvu
