// This library's video channel: decodes the H.264 video of one recorded channel and shows it in one
// window. The player pushes frame units into the channel's queue; the channel's thread decodes
// them in order and draws every picture not tagged decode-only through the 24-bit device, also
// when the window is hidden. The last drawn picture stays in RgbBuffer (blue-green-red, rows from
// the bottom up) for copying out.
//
// A window whose target no display shows (plat::VideoTarget::PresentOnDemand, an export's) gets
// no picture as it is decoded: the channel keeps the picture's planes and converts them only when
// the picture is asked for (copied out, drawn into a DC, saved, redrawn), once per picture, or
// taken by a reader of every picture (plat::VideoTarget::SetPictureReader, the AVI export's). The
// reader is handed the converted picture itself, which it may keep: the next picture is converted
// into another buffer, so a reader that keeps every picture copies none.
//
// A picture whose size differs from the size the channel was opened with is never copied into
// buffers of the old size: the channel takes the decoded size (buffer and device are remade).
#pragma once

#include "decoder/toskdecoder/CxSyncObject.h"

#include "decoder/common/CxDrawDevice.h"
#include "decoder/common/MediaFormat.h"
#include "decoder/common/MemUnit.h"

#include <platform/media/h264dec.h>
#include <platform/types.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace tosk {

class CVideoChannel {
public:
    // Largest picture side the channel accepts from a stream.
    static constexpr int32_t kMaxPictureSide = 4096;

    CVideoChannel() = default;
    ~CVideoChannel();
    CVideoChannel(const CVideoChannel&) = delete;
    CVideoChannel& operator=(const CVideoChannel&) = delete;

    // `margins` must not be NULL; a window is required. FALSE (nothing left created) on failure.
    BOOL Open(uint8_t framesPerSecond, int32_t width, int32_t height, HWND window,
              const VideoMargins* margins);
    // Stops the thread if it still runs, then releases everything Open created.
    void Close();
    bool IsOpen() const { return m_thread != nullptr || m_decoder != nullptr; }

    // The channel owns the unit from here on.
    void Push(CxMemUnit* unit);
    uint32_t QueueCount();
    // True while a unit waits in the queue or is being decoded and drawn.
    bool Busy();
    // Returns every queued unit to the pool; the decoder forgets its reference pictures before
    // the next unit (a seek follows).
    void Flush();
    void StopThread();
    // `event` (may be NULL) is set whenever the queue runs empty: the thread finished its last
    // unit, or Flush emptied it.
    void SetIdleEvent(HANDLE event) { m_idleEvent = event; }

    BOOL Redraw();
    BOOL DrawToDC(HDC dc, const POINT* at);
    BOOL SaveSnapshot(const wchar_t* path);
    // On entry *length is the capacity of `destination`; on return the picture's size in bytes
    // (Width x Height x 3). FALSE, nothing copied, for a capacity too small or no picture yet.
    BOOL CopyRgb(void* destination, int32_t* length);
    // The last picture scaled to width x height (blue-green-red, rows from the bottom up,
    // width x 3 bytes per row). FALSE when there is no picture yet.
    bool CopyScaledRgb(uint8_t* destination, int32_t width, int32_t height);
    bool HasPicture() const { return m_hasPicture.load(); }
    // Pictures shown (decoded and not tagged decode-only), and pictures converted to 24 bits,
    // since the channel was made.
    uint64_t ShownCount() const { return m_shown.load(); }
    uint64_t ConversionCount() const { return m_conversions.load(); }

    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    HWND Window() const { return m_window; }

    // The decoder's creation block for a channel of `width` pixels at `framesPerSecond`.
    static Hi264DecParams DecoderParamsFor(int32_t width, uint8_t framesPerSecond);

private:
    void ThreadMain();
    void DecodeUnit(CxMemUnit* unit);
    bool AdoptPictureSize(int32_t width, int32_t height);
    // Shows the picture of the unit of timestamp `timestampMs` (ms), and hands it with that
    // moment to a reader of the window's every picture.
    void Show(const Hi264DecPicture& picture, uint64_t timestampMs);
    // A black picture of width x height.
    static std::shared_ptr<plat::BgrPicture> BlackPicture(int32_t width, int32_t height);
    // RgbBuffer, of the channel's size, to be written whole: one a reader still keeps is left to
    // it and another is taken (from the picture memory). Under the picture lock.
    uint8_t* RgbToWrite();
    // Keeps the picture's planes back for a later conversion. Under the picture lock.
    void KeepPlanes(const Hi264DecPicture& picture);
    // The kept picture into RgbBuffer, when it is still waiting. Under the picture lock.
    void ConvertKept();
    // The kept picture to the device, when it is still waiting. Under the device lock and then
    // the picture lock.
    void PresentKept();
    static void ReleaseUnit(CxMemUnit* unit);

    HWND m_window = nullptr;
    int32_t m_width = 702;
    int32_t m_height = 576;
    uint8_t m_framesPerSecond = 25;
    HI264DEC m_decoder = nullptr;
    std::unique_ptr<CxDrawDevice> m_device;
    VideoMargins m_margins{};
    std::deque<CxMemUnit*> m_queue;
    CxCriticalSection m_queueLock;
    HANDLE m_thread = nullptr;
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_flushDecoder{false};
    // RgbBuffer, Width x Height x 3; the picture a reader of every picture was handed is never
    // written again (RgbToWrite).
    std::shared_ptr<plat::BgrPicture> m_rgb;
    CxMutex m_pictureLock;
    std::atomic<bool> m_hasPicture{false};
    // The last picture's planes (Y, then U, then V, rows without padding) while it waits for its
    // conversion; under the picture lock, like the two flags.
    std::vector<uint8_t> m_kept;
    bool m_rgbBehind = false;    // RgbBuffer does not hold the last picture yet
    bool m_deviceBehind = false; // the device has not been given the last picture yet
    std::atomic<uint64_t> m_shown{0};
    std::atomic<uint64_t> m_conversions{0};
    // Guards the device against being remade while a caller redraws or saves through it.
    std::recursive_mutex m_deviceLock;
    HANDLE m_wakeEvent = nullptr;
    std::atomic<HANDLE> m_idleEvent{nullptr};
    bool m_working = false; // a unit taken off the queue is not finished yet; under m_queueLock
};

} // namespace tosk
