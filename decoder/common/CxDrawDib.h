// The device for 24-bit pictures: each picture (Width x Height, rows from the bottom up,
// blue-green-red) is presented to the window's target, stretched by the display into the client
// rectangle minus the margins. The target keeps it for copying into a device context and for
// snapshots.
#pragma once

#include "decoder/common/CxDrawDevice.h"

#include "foundations/LockSection.h"

class CxDrawDib : public CxDrawDevice {
public:
    CxDrawDib() { m_deviceType = kDeviceRgb; }
    ~CxDrawDib() override { Release(); }

    BOOL Create(HWND window, const VideoMargins* margins, int32_t width, int32_t height) override;
    void Release() override;
    BOOL IsCreated() const override;
    // The display repaints from the target by itself.
    void Redraw() override {}
    BOOL DrawRgb(const void* bgrPixels) override;
    BOOL DrawRgbFilled(const std::function<void(BYTE* bgrPixels)>& fill) override;
    BOOL DrawToDC(HDC dc, const POINT* at) override;
    BOOL SaveSnapshot(const wchar_t* path) override;

private:
    CLockSection m_lastLock;
};
