/*
 * Planar pictures take one of two paths from the decoder to the window's target. A picture with
 * all three planes is presented straight from the caller's memory and only marks the device's own
 * surface as out of date. A picture lacking a plane is merged into that surface, which is first
 * brought up to date from the target, and the surface is then presented. Create has to succeed
 * before drawing, since it sizes the surface and binds the target. Drawing, repainting, copying
 * out and Release take the same lock.
 */
#include "decoder/common/CxDirectDraw.h"

#include <cstring>
#include <vector>

namespace {

void CopyRows(BYTE* dst, int dstPitch, const BYTE* src, int srcStride, int bytes, int rows) {
    for (int r = 0; r < rows; ++r)
        std::memcpy(dst + size_t(r) * dstPitch, src + ptrdiff_t(r) * srcStride, size_t(bytes));
}

} // namespace

// Release comes first, so when Bind fails the device is left with no target and an empty surface,
// and DrawYuv refuses pictures. The margins are replaced even then.
BOOL CxDirectDraw::Create(HWND window, const VideoMargins* margins, int32_t width, int32_t height) {
    Release();
    CxDrawDevice::Create(window, margins, width, height);
    if (!Bind(window, width, height))
        return FALSE;
    const size_t luma = size_t(width) * size_t(height);
    // Chroma dimensions round up, so odd sizes keep their last column and row. A 5 x 3 picture has
    // 15 luma bytes and 3 x 2 = 6 bytes per chroma plane, 27 in all.
    const size_t chroma = size_t((width + 1) / 2) * size_t((height + 1) / 2);
    m_surface.assign(luma + 2 * chroma, 0);
    // 128 is the neutral chroma value. With zero chroma, a first picture that brings only Y would
    // show a strong colour cast.
    std::memset(m_surface.data() + luma, 128, 2 * chroma);
    m_surfaceBehind = false;
    return TRUE;
}

void CxDirectDraw::Release() {
    CScopedSectionLock lock(&m_lastLock);
    Unbind();
    m_surface.clear();
}

BOOL CxDirectDraw::IsCreated() const {
    return Target() != nullptr;
}

void CxDirectDraw::Redraw() {
    CScopedSectionLock lock(&m_lastLock);
    if (Target())
        Target()->Redraw(CurrentDestination());
}

BOOL CxDirectDraw::DrawYuv(const YuvPicture* picture) {
    CScopedSectionLock lock(&m_lastLock);
    const int w = Width();
    const int h = Height();
    if (!picture || !Target() || w == 0 || h == 0 || m_surface.empty())
        return FALSE;
    const int cw = (w + 1) / 2;
    const int ch = (h + 1) / 2;
    // A stride is checked only for a plane that is given. The test also turns away negative
    // strides, so CopyRows never steps backwards here.
    if ((picture->Y && picture->StrideY < w) || (picture->U && picture->StrideU < cw) ||
        (picture->V && picture->StrideV < cw))
        return FALSE;
    const size_t luma = size_t(w) * size_t(h);
    const size_t chroma = size_t(cw) * size_t(ch);
    if (picture->Y && picture->U && picture->V) {
        // A whole picture goes to the target as it is: one copy on the way to the display.
        m_surfaceBehind = true;
        const plat::YuvPlanes planes{picture->Y,       picture->U,       picture->V,
                                     picture->StrideY, picture->StrideU, picture->StrideV};
        return Target()->PresentYuv(planes, w, h, CurrentDestination()) ? TRUE : FALSE;
    }
    BYTE* y = m_surface.data();
    // V lies before U in the surface, while YuvPlanes and GetYuvPicture use Y, U, V. The pointers
    // carry that difference, so the copies below must go by name and not by position.
    BYTE* v = y + luma;
    BYTE* u = v + chroma;
    if (m_surfaceBehind) {
        // The planes a partial picture does not give are those of the last whole picture,
        // which the target holds (Y, U, V).
        std::vector<uint8_t> last;
        int lw = 0, lh = 0;
        // A stored picture of another size is not copied, because the offsets below hold for w x h
        // only. The surface then keeps its earlier contents as the fallback.
        if (Target()->GetYuvPicture(last, lw, lh) && lw == w && lh == h) {
            std::memcpy(y, last.data(), luma);
            std::memcpy(u, last.data() + luma, chroma);
            std::memcpy(v, last.data() + luma + chroma, chroma);
        }
        // Cleared whether or not the copy worked: from here on the surface takes the new planes
        // and is the newest state until the next whole picture.
        m_surfaceBehind = false;
    }
    // The rows are copied with the picture's own strides.
    if (picture->Y)
        CopyRows(y, w, picture->Y, picture->StrideY, w, h);
    if (picture->V)
        CopyRows(v, cw, picture->V, picture->StrideV, cw, ch);
    if (picture->U)
        CopyRows(u, cw, picture->U, picture->StrideU, cw, ch);
    const plat::YuvPlanes planes{y, u, v, w, cw, cw};
    return Target()->PresentYuv(planes, w, h, CurrentDestination()) ? TRUE : FALSE;
}

BOOL CxDirectDraw::DrawToDC(HDC dc, const POINT* at) {
    CScopedSectionLock lock(&m_lastLock);
    return CopyLastToDC(dc, at) ? TRUE : FALSE;
}

BOOL CxDirectDraw::SaveSnapshot(const wchar_t* path) {
    CScopedSectionLock lock(&m_lastLock);
    return SaveLast(path) ? TRUE : FALSE;
}
