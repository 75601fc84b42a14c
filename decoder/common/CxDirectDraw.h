// The device for planar pictures: each picture is presented to the window's target, which
// converts it for display and keeps it as the last picture. A whole picture goes to the target
// straight from the decoder's planes; a picture with a plane given as NULL is completed from the
// device's own YV12 surface, which keeps what the last pictures gave.
#pragma once

#include "decoder/common/CxDrawDevice.h"

#include "foundations/LockSection.h"

#include <vector>

class CxDirectDraw : public CxDrawDevice {
public:
    CxDirectDraw() { m_deviceType = kDeviceYv12; }
    ~CxDirectDraw() override { Release(); }

    BOOL Create(HWND window, const VideoMargins* margins, int32_t width, int32_t height) override;
    void Release() override;
    BOOL IsCreated() const override;
    void Redraw() override;
    BOOL DrawYuv(const YuvPicture* picture) override;
    BOOL DrawToDC(HDC dc, const POINT* at) override;
    BOOL SaveSnapshot(const wchar_t* path) override;

private:
    // Y, then V, then U, each plane without row padding.
    std::vector<BYTE> m_surface;
    bool m_surfaceBehind = false; // whole pictures went past the surface to the target
    CLockSection m_lastLock;
};
