// Decodes the H.264 video of one channel and shows it in one window. Producers push frame units
// into the channel's queue; the channel's own thread takes them one by one, decodes each payload
// (one access unit) and draws the picture through its draw device, unless the unit is tagged
// decode-only or the window is hidden. With the RGB device the picture is converted straight into
// the window's target, and CopyRgb reads it from there; without a device the channel keeps the
// 24-bit picture (RgbBuffer) itself.
//
// A picture whose size differs from the size the channel was opened with is not drawn into
// buffers of the old size: the channel takes the decoded size (buffers and device are remade)
// before anything is copied.
#pragma once

#include "decoder/common/CxDrawDevice.h"
#include "decoder/common/MediaFormat.h"
#include "decoder/common/MemUnit.h"

#include "foundations/LockSection.h"

#include <platform/media/h264dec.h>
#include <platform/types.h>

#include <atomic>
#include <deque>
#include <memory>
#include <vector>

class CVideoChannel {
public:
    // Largest picture side the channel accepts from a stream.
    static constexpr int32_t kMaxPictureSide = 4096;

    CVideoChannel();
    ~CVideoChannel();
    CVideoChannel(const CVideoChannel&) = delete;
    CVideoChannel& operator=(const CVideoChannel&) = delete;

    // `margins` must not be NULL. FALSE (and nothing left created) on failure.
    BOOL Open(uint8_t framesPerSecond, int32_t width, int32_t height, HWND window,
              const VideoMargins* margins);
    // Stops the thread if it still runs, then releases everything Open created.
    void Close();

    // The channel owns the unit from here on.
    void Push(CxMemUnit* unit);
    uint32_t QueueCount();
    // Units taken off the queue and finished (decoded, drawn or dropped) since Open.
    uint64_t DoneCount() const { return m_doneCount.load(); }
    // Pictures the decoder gave back since Open, drawn or not.
    uint64_t PictureCount() const { return m_pictureCount.load(); }
    // Times the thread came out of its wait since Open: once per unit, Wake or stop, never for
    // the passing of time.
    uint64_t WakeCount() const { return m_wakeCount.load(); }
    // Returns every queued unit to the pool; the decoder forgets its pictures before the next
    // unit (a seek follows).
    void Flush();
    void StopThread();
    void Wake();
    // True while a unit waits in the queue or is being decoded and drawn.
    bool Busy();
    // An event (not owned) the channel sets each time it has finished its queue, and on Flush;
    // nullptr for none. Set before units are pushed.
    void SetIdleEvent(HANDLE event) { m_idleEvent.store(event); }

    BOOL Redraw();
    BOOL DrawToDC(HDC dc, const POINT* at);
    BOOL SaveSnapshot(const wchar_t* path);
    // On entry *length is the capacity of `destination`; on return the size of the picture
    // (Width x Height x 3). FALSE, and nothing copied, when the capacity is too small.
    BOOL CopyRgb(void* destination, int32_t* length);

    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    HWND Window() const { return m_window; }
    CxDrawDevice* Device() const { return m_device.get(); }

    // The decoder's creation block for a channel of `width` pixels.
    static Hi264DecParams DecoderParamsFor(int32_t width);

    // Which device new channels draw through: CxDrawDevice::kDeviceRgb (the default) or
    // kDeviceYv12.
    static void SetPreferredDeviceType(int32_t type);

private:
    bool ChooseDevice();
    void ThreadMain();
    void DecodeUnit(CxMemUnit* unit);
    bool AdoptPictureSize(int32_t width, int32_t height);
    void Draw(const Hi264DecPicture& picture);
    static void ReleaseUnit(CxMemUnit* unit);

    HWND m_window = nullptr;
    int32_t m_width = 702;
    int32_t m_height = 576;
    uint8_t m_framesPerSecond = 25;
    HI264DEC m_decoder = nullptr;
    std::unique_ptr<CxDrawDevice> m_device;
    VideoMargins m_margins{};
    std::deque<CxMemUnit*> m_queue;
    CLockSection m_queueLock;
    HANDLE m_thread = nullptr;
    std::atomic<bool> m_stopRequested{false};
    std::atomic<uint64_t> m_doneCount{0};
    std::atomic<uint64_t> m_pictureCount{0};
    std::atomic<uint64_t> m_wakeCount{0};
    std::atomic<bool> m_flushDecoder{false};
    std::vector<BYTE> m_rgb;    // RgbBuffer, Width x Height x 3
    bool m_rgbInTarget = false; // the last picture went to the target instead (the RGB device)
    CLockSection m_pictureLock;
    // Guards the device against being remade while a caller redraws or saves through it.
    CLockSection m_deviceLock;
    HANDLE m_wakeEvent = nullptr;
    bool m_working = false; // a unit taken off the queue is not finished yet; under m_queueLock
    std::atomic<HANDLE> m_idleEvent{nullptr};
};
