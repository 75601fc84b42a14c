// A draw device puts the decoded pictures of one video channel into one window: the window's
// video target (platform/media), which keeps the last picture for repainting, copying into a
// device context and snapshots. CxDirectDraw takes planar 4:2:0 pictures, CxDrawDib 24-bit
// bottom-up BGR pictures.
#pragma once

#include "decoder/common/MediaFormat.h"

#include <platform/media/video_target.h>
#include <platform/types.h>

#include <functional>
#include <memory>

// A 4:2:0 picture handed to DrawYuv: plane pointers and the distance in bytes between the
// starts of two rows of each plane.
struct YuvPicture {
    const BYTE* Y;
    const BYTE* U;
    const BYTE* V;
    int32_t StrideY;
    int32_t StrideU;
    int32_t StrideV;
};

class CxDrawDevice {
public:
    enum : int32_t { kDeviceYv12 = 1, kDeviceRgb = 2 };

    CxDrawDevice() = default;
    virtual ~CxDrawDevice() = default;
    CxDrawDevice(const CxDrawDevice&) = delete;
    CxDrawDevice& operator=(const CxDrawDevice&) = delete;

    // Copies the margins; derived devices also bind to the window and keep the picture size.
    virtual BOOL Create(HWND window, const VideoMargins* margins, int32_t width, int32_t height);
    virtual void Release() {}
    virtual BOOL IsCreated() const { return FALSE; }
    virtual void Redraw() = 0;
    // `picture` holds at least Width x Height pixels.
    virtual BOOL DrawYuv(const YuvPicture* picture);
    // Width x Height x 3 bytes, rows from the bottom of the picture up, blue-green-red.
    virtual BOOL DrawRgb(const void* bgrPixels);
    // The same picture, written by `fill` straight into the buffer the window's target keeps, so
    // that presenting copies nothing. FALSE (and `fill` not called) where the device does not
    // take 24-bit pictures.
    virtual BOOL DrawRgbFilled(const std::function<void(BYTE* bgrPixels)>& fill);
    virtual BOOL DrawToDC(HDC dc, const POINT* at);
    virtual BOOL SaveSnapshot(const wchar_t* path);

    HWND Window() const { return m_window; }
    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    int32_t DeviceType() const { return m_deviceType; }
    const VideoMargins& Margins() const { return m_margins; }
    // The window's target is shown by no display: pictures are presented only when asked for
    // (plat::VideoTarget::PresentOnDemand).
    bool PresentsOnDemand() const { return m_target && m_target->PresentOnDemand(); }
    // A reader takes every picture of the window (plat::VideoTarget::SetPictureReader).
    bool ReadsEveryPicture() const { return m_target && m_target->HasPictureReader(); }
    // Hands the reader the picture just shown, drawn or kept back, of moment `timestampMs`; the
    // reader may keep it, so the caller never writes it again.
    void ReadPicture(uint64_t timestampMs, const std::shared_ptr<const plat::BgrPicture>& picture) {
        if (m_target)
            m_target->ReadPicture(timestampMs, picture);
    }

    // `window` with the margins taken off: left and top added, right and bottom subtracted.
    RECT Destination(const RECT& window) const;

protected:
    // Binds to the window's video target; false for a null window or an empty size.
    bool Bind(HWND window, int32_t width, int32_t height);
    void Unbind();
    // The target while created (null after Release).
    const std::shared_ptr<plat::VideoTarget>& Target() const { return m_target; }
    // The client rectangle of the window minus the margins.
    RECT CurrentDestination() const;
    // The last picture into a DC, and as a BMP file; false without a picture.
    bool CopyLastToDC(HDC dc, const POINT* at) const;
    bool SaveLast(const wchar_t* path) const;

    int32_t m_deviceType = 0;

private:
    HWND m_window = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
    VideoMargins m_margins{};
    std::shared_ptr<plat::VideoTarget> m_target;
};
