// Arbitrary bytes read as a BMP file by the GDI bitmap image kind. A bitmap that loads must have
// a sane size and draw, stretched and tiled, into a small 32-bpp target.
#include "ui/core/resources/DxAlpha.h"
#include "ui/core/resources/DxBitmap.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using ZeDiruvu::CDxBitmap;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x7FFFFFFF)
        return 0;
    CDxBitmap* bitmap = new CDxBitmap;
    if (bitmap->LoadFromMemory(data, static_cast<DWORD>(size))) {
        const int w = bitmap->GetWidth(), h = bitmap->GetHeight();
        if (w <= 0 || h <= 0 || w > 16384 || h > 16384)
            std::abort();
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP target = ZeDiruvu::DxCreateDib32(dc, 16, 16, nullptr, 0xFF);
        HGDIOBJ old = SelectObject(dc, target);
        bitmap->Draw(dc, 0, 0, 16, 16, 0, 0, 255);
        bitmap->StretchDraw(dc, 0, 0, 16, 16, 0, 0, w, h, 255);
        bitmap->SetMaskColor(RGB(255, 0, 255));
        bitmap->TileDraw(dc, 0, 0, 16, 16, 0, 0, w < 5 ? w : 5, h < 5 ? h : 5, 255);
        SelectObject(dc, old);
        DeleteObject(target);
        DeleteDC(dc);
    }
    bitmap->Release();
    return 0;
}
