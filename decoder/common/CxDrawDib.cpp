/*
 * Passes 24-bit pictures to the window's target, either from a finished buffer or through a
 * callback that writes the pixels. No picture is kept here, so DrawToDC and SaveSnapshot read back
 * what the target holds. Every method that uses the target does so under one lock, apart from
 * Create's binding and IsCreated.
 */
#include "decoder/common/CxDrawDib.h"

BOOL CxDrawDib::Create(HWND window, const VideoMargins* margins, int32_t width, int32_t height) {
    // Dropping the old target first means that a failed Bind leaves the device not created,
    // instead of still drawing to the former window.
    Release();
    CxDrawDevice::Create(window, margins, width, height);
    return Bind(window, width, height) ? TRUE : FALSE;
}

void CxDrawDib::Release() {
    CScopedSectionLock lock(&m_lastLock);
    Unbind();
}

BOOL CxDrawDib::IsCreated() const {
    return Target() != nullptr;
}

BOOL CxDrawDib::DrawRgb(const void* bgrPixels) {
    CScopedSectionLock lock(&m_lastLock);
    if (!bgrPixels || !Target())
        return FALSE;
    return Target()->PresentBgr(static_cast<const uint8_t*>(bgrPixels), Width(), Height(),
                                CurrentDestination())
               ? TRUE
               : FALSE;
}

BOOL CxDrawDib::DrawRgbFilled(const std::function<void(BYTE*)>& fill) {
    CScopedSectionLock lock(&m_lastLock);
    if (!fill || !Target())
        return FALSE;
    // The lock is held until the target returns, so a Release, DrawToDC or SaveSnapshot on another
    // thread waits for the picture to be finished.
    return Target()->PresentBgrFilled(Width(), Height(), CurrentDestination(), fill) ? TRUE : FALSE;
}

BOOL CxDrawDib::DrawToDC(HDC dc, const POINT* at) {
    CScopedSectionLock lock(&m_lastLock);
    return CopyLastToDC(dc, at) ? TRUE : FALSE;
}

BOOL CxDrawDib::SaveSnapshot(const wchar_t* path) {
    CScopedSectionLock lock(&m_lastLock);
    return SaveLast(path) ? TRUE : FALSE;
}
