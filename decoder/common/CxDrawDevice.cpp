/*
 * What the draw devices have in common: the binding to a window's video target, the picture size,
 * the margins and the access to the last picture. A derived device calls Bind when it is created
 * and Unbind when it is released, and in between it presents to the target within
 * CurrentDestination. The virtual drawing methods here are defaults for picture kinds a device
 * does not handle.
 */
#include "decoder/common/CxDrawDevice.h"

#include <platform/fs_path.h>

BOOL CxDrawDevice::Create(HWND, const VideoMargins* margins, int32_t, int32_t) {
    if (margins)
        m_margins = *margins;
    return TRUE;
}

BOOL CxDrawDevice::DrawYuv(const YuvPicture*) {
    return TRUE;
}
BOOL CxDrawDevice::DrawRgb(const void*) {
    return TRUE;
}
// Unlike the other defaults this one reports FALSE, so the caller learns that `fill` did not run
// and can deliver the picture another way.
BOOL CxDrawDevice::DrawRgbFilled(const std::function<void(BYTE*)>&) {
    return FALSE;
}
BOOL CxDrawDevice::DrawToDC(HDC, const POINT*) {
    return TRUE;
}
BOOL CxDrawDevice::SaveSnapshot(const wchar_t*) {
    return TRUE;
}

// With margins of 10 on each side, a window rectangle of (0, 0, 640, 480) becomes (10, 10, 630,
// 470).
RECT CxDrawDevice::Destination(const RECT& window) const {
    return RECT{window.left + m_margins.Left, window.top + m_margins.Top,
                window.right - m_margins.Right, window.bottom - m_margins.Bottom};
}

// Members change only after every check has passed, so a failed call leaves an existing binding as
// it was.
bool CxDrawDevice::Bind(HWND window, int32_t width, int32_t height) {
    if (!window || width <= 0 || height <= 0)
        return false;
    auto target = plat::VideoTargetFor(window);
    if (!target)
        return false;
    m_target = std::move(target);
    m_window = window;
    m_width = width;
    m_height = height;
    return true;
}

void CxDrawDevice::Unbind() {
    m_target.reset();
    m_window = nullptr;
    m_width = 0;
    m_height = 0;
}

RECT CxDrawDevice::CurrentDestination() const {
    return m_target ? Destination(m_target->ClientRect()) : RECT{};
}

bool CxDrawDevice::CopyLastToDC(HDC dc, const POINT* at) const {
    plat::BgraPicture picture;
    // The order of the tests matters: the target is asked for its picture only once it is known to
    // exist.
    if (!dc || !at || !m_target || !m_target->GetPicture(picture))
        return false;
    return plat::DrawPictureToDC(dc, at->x, at->y, picture);
}

bool CxDrawDevice::SaveLast(const wchar_t* path) const {
    if (!path || !*path || !m_target)
        return false;
    // A bitmap whatever the extension says.
    return m_target->SaveBmp(plat::PathFromWide(path));
}
