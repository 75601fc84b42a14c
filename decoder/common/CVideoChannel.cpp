/*
 * Runs one worker thread that turns queued frame units into pictures on a draw device. Push adds a
 * unit under the queue lock and signals an auto-reset event; ThreadMain takes one unit per wake,
 * passes it through DecodeUnit and Draw, returns it, then signals itself again if more wait. Three
 * locks divide the shared state: queue, device and picture buffer. Where device and picture are
 * both needed, the device lock comes first. Open builds event, decoder, device, buffer and thread
 * in that order, and Close ends the thread before it releases what the thread uses.
 */
#include "decoder/common/CVideoChannel.h"

#include "decoder/common/CxDirectDraw.h"
#include "decoder/common/CxDrawDib.h"
#include "decoder/common/YuvToRgb.h"

#include <platform/sync.h>

#include <cstring>

namespace {

// Shared by all channels and read only when Open picks a device, so a change leaves channels
// already open as they are.
std::atomic<int32_t> g_preferredDevice{CxDrawDevice::kDeviceRgb};

// Any value other than kDeviceYv12 gives the RGB device, so an unknown type still yields a usable
// object.
std::unique_ptr<CxDrawDevice> MakeDevice(int32_t type) {
    if (type == CxDrawDevice::kDeviceYv12)
        return std::make_unique<CxDirectDraw>();
    return std::make_unique<CxDrawDib>();
}

} // namespace

CVideoChannel::CVideoChannel() = default;

CVideoChannel::~CVideoChannel() {
    Close();
}

void CVideoChannel::SetPreferredDeviceType(int32_t type) {
    g_preferredDevice.store(type);
}

// Only the width picks the set: 702 gives 44 and 36, 352 gives 22 and 18. Height is not consulted.
Hi264DecParams CVideoChannel::DecoderParamsFor(int32_t width) {
    const bool large = width >= 360;
    return Hi264DecParams{0, 0, large ? 44u : 22u, large ? 36u : 18u, 2, 16, nullptr, 0};
}

// Bad arguments are refused before anything is touched, so a channel already open keeps running.
// Once past that check the old state is gone, even if a later step fails.
BOOL CVideoChannel::Open(uint8_t framesPerSecond, int32_t width, int32_t height, HWND window,
                         const VideoMargins* margins) {
    if (!margins || width <= 0 || height <= 0 || width > kMaxPictureSide ||
        height > kMaxPictureSide)
        return FALSE;
    // Also empties the queue: units pushed before Open are released here, not decoded.
    Close();
    m_doneCount = 0;
    m_wakeCount = 0;
    m_pictureCount = 0;
    m_wakeEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!m_wakeEvent)
        return FALSE;
    m_window = window;
    m_margins = *margins;
    m_framesPerSecond = framesPerSecond;
    m_width = width;
    m_height = height;

    const Hi264DecParams params = DecoderParamsFor(width);
    m_decoder = Hi264DecCreate(&params);
    if (!m_decoder || !ChooseDevice()) {
        Close();
        return FALSE;
    }
    {
        CScopedSectionLock lock(&m_pictureLock);
        m_rgb.assign(size_t(width) * size_t(height) * 3, 0);
        m_rgbInTarget = false;
    }
    // StopThread leaves this flag set, so it must be cleared before the thread is created, or a
    // reopened channel's loop would end at once.
    m_stopRequested = false;
    m_flushDecoder = false;
    m_thread = CreateThread(
        nullptr, 0,
        [](LPVOID self) -> DWORD {
            static_cast<CVideoChannel*>(self)->ThreadMain();
            return 0;
        },
        this, 0, nullptr);
    if (!m_thread) {
        Close();
        return FALSE;
    }
    return TRUE;
}

// Creates the preferred device and falls back to RGB if that fails. A failed RGB device is not
// tried twice. Without a window there is nothing to draw to, so Open fails.
bool CVideoChannel::ChooseDevice() {
    if (!m_window)
        return false;
    auto device = MakeDevice(g_preferredDevice.load());
    if (!device->Create(m_window, &m_margins, m_width, m_height)) {
        device->Release();
        if (device->DeviceType() == CxDrawDevice::kDeviceRgb)
            return false;
        // As when the planar device cannot be made: fall back to the RGB device.
        device = std::make_unique<CxDrawDib>();
        if (!device->Create(m_window, &m_margins, m_width, m_height))
            return false;
    }
    // The device is published only once Create has succeeded, so callers under this lock see
    // either no device or a ready one.
    CScopedSectionLock lock(&m_deviceLock);
    m_device = std::move(device);
    return true;
}

// The thread has to end first: it uses the decoder without a lock. The device lock must not be
// held during that wait, because Draw needs it to finish its unit. Calling Close again is
// harmless, since each step checks for or tolerates what is already gone.
void CVideoChannel::Close() {
    // An owner that forgot StopThread must not leave the thread running on freed state.
    StopThread();
    {
        CScopedSectionLock lock(&m_deviceLock);
        if (m_device)
            m_device->Release();
        m_device.reset();
    }
    if (m_decoder) {
        Hi264DecDestroy(m_decoder);
        m_decoder = nullptr;
    }
    Flush();
    // Flush has just set this request, and the decoder it was meant for no longer exists.
    m_flushDecoder = false;
    {
        CScopedSectionLock lock(&m_pictureLock);
        m_rgb.clear();
        m_rgb.shrink_to_fit();
        m_rgbInTarget = false;
    }
    if (m_wakeEvent) {
        CloseHandle(m_wakeEvent);
        m_wakeEvent = nullptr;
    }
}

void CVideoChannel::ReleaseUnit(CxMemUnit* unit) {
    if (CMemUnitPool* pool = CMemUnitPool::Get())
        pool->Release(&unit);
    else
        delete unit;
}

// Null is ignored. The event is set after the queue lock is let go, so the woken thread does not
// run straight into it.
void CVideoChannel::Push(CxMemUnit* unit) {
    if (!unit)
        return;
    {
        CScopedSectionLock lock(&m_queueLock);
        m_queue.push_back(unit);
    }
    if (m_wakeEvent)
        SetEvent(m_wakeEvent);
}

uint32_t CVideoChannel::QueueCount() {
    CScopedSectionLock lock(&m_queueLock);
    return static_cast<uint32_t>(m_queue.size());
}

// The queue is swapped out under the lock and the units are released outside it, which keeps the
// lock short. A unit the thread has already taken is not recalled.
void CVideoChannel::Flush() {
    std::deque<CxMemUnit*> units;
    {
        CScopedSectionLock lock(&m_queueLock);
        units.swap(m_queue);
        m_flushDecoder = true;
    }
    for (CxMemUnit* u : units)
        ReleaseUnit(u);
    if (HANDLE idle = m_idleEvent.load())
        SetEvent(idle);
}

bool CVideoChannel::Busy() {
    CScopedSectionLock lock(&m_queueLock);
    return m_working || !m_queue.empty();
}

// The flag is set before the event, so the woken thread finds it. The wait has no time limit and
// lasts until the unit in hand is finished; calling this from the channel's own thread would wait
// for itself forever. Units still queued stay there until Flush or Close.
void CVideoChannel::StopThread() {
    if (!m_thread)
        return;
    m_stopRequested = true;
    if (m_wakeEvent)
        SetEvent(m_wakeEvent);
    WaitForSingleObject(m_thread, INFINITE);
    CloseHandle(m_thread);
    m_thread = nullptr;
}

void CVideoChannel::Wake() {
    if (m_wakeEvent)
        SetEvent(m_wakeEvent);
}

void CVideoChannel::ThreadMain() {
    // Push, Wake and StopThread set the event: the thread sleeps until there is work, with no
    // time-out.
    while (!m_stopRequested) {
        WaitForSingleObject(m_wakeEvent, INFINITE);
        m_wakeCount.fetch_add(1);
        CxMemUnit* unit = nullptr;
        {
            CScopedSectionLock lock(&m_queueLock);
            if (!m_queue.empty()) {
                unit = m_queue.front();
                m_queue.pop_front();
                // Set under the same lock as the pop, so Busy cannot see an empty queue and an
                // idle thread while this unit is in hand.
                m_working = true;
            }
        }
        // Wake and StopThread can signal with nothing queued; the loop condition is then checked
        // again.
        if (!unit)
            continue;
        DecodeUnit(unit);
        ReleaseUnit(unit);
        m_doneCount.fetch_add(1);
        bool more = false;
        {
            CScopedSectionLock lock(&m_queueLock);
            m_working = false;
            // An auto-reset event keeps one signal however many pushes set it. After three quick
            // pushes there may be one wake, so the remaining two units need the thread to signal
            // itself.
            more = !m_queue.empty();
        }
        // More units may be waiting: go round without waiting for the next signal.
        if (more)
            SetEvent(m_wakeEvent);
        else if (HANDLE idle = m_idleEvent.load())
            SetEvent(idle);
    }
}

void CVideoChannel::DecodeUnit(CxMemUnit* unit) {
    MediaFrameHeader header;
    // The signed comparison also rejects a negative length, which makes the later conversion to
    // size_t sound.
    if (unit->GetLength() < int32_t(sizeof header))
        return;
    std::memcpy(&header, unit->GetData(), sizeof header);
    if (header.PayloadLength == 0)
        return;
    // A header that claims more payload than the unit holds is not read past the unit.
    if (size_t(header.PayloadLength) + sizeof header > size_t(unit->GetLength()))
        return;

    // The request is taken only after the header checks, so a malformed unit does not use it up
    // and the next good unit still carries the flush.
    const UINT flags = m_flushDecoder.exchange(false) ? HI264DEC_FLAG_FLUSH : 0;
    Hi264DecPicture picture{};
    const int rc = Hi264DecAU(m_decoder, unit->GetData() + sizeof header, header.PayloadLength,
                              header.TimestampLow, header.TimestampHigh, &picture, flags);
    if (rc != HI264DEC_OK)
        return; // no picture, or a unit the decoder rejects: dropped
    // Decode-only units are counted and decoded too, because later H.264 pictures may be predicted
    // from them; only the drawing is skipped.
    m_pictureCount.fetch_add(1);
    if (unit->GetTag() != CxMemUnit::kTagShow)
        return;
    Draw(picture);
}

// Returns false for a size out of range or one the device cannot be remade for; Draw then drops
// the picture and the old width and height stay.
bool CVideoChannel::AdoptPictureSize(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide)
        return false;
    if (width == m_width && height == m_height)
        return true;
    // Draw already holds this lock when it calls here, so the section must let its owner enter
    // again.
    CScopedSectionLock deviceLock(&m_deviceLock);
    CScopedSectionLock pictureLock(&m_pictureLock);
    if (m_device && !m_device->Create(m_window, &m_margins, width, height))
        return false;
    m_rgb.assign(size_t(width) * size_t(height) * 3, 0);
    m_rgbInTarget = false;
    m_width = width;
    m_height = height;
    return true;
}

void CVideoChannel::Draw(const Hi264DecPicture& picture) {
    CScopedSectionLock deviceLock(&m_deviceLock);
    if (!m_device)
        return;
    // Checked before the size is adopted, so a hidden window costs neither a conversion nor a
    // remade device.
    auto target = plat::FindVideoTarget(m_window);
    if (target && !target->IsVisible())
        return;
    if (!AdoptPictureSize(int32_t(picture.Width), int32_t(picture.Height)))
        return;
    switch (m_device->DeviceType()) {
    case CxDrawDevice::kDeviceYv12: {
        const YuvPicture yuv{picture.Y,
                             picture.U,
                             picture.V,
                             int32_t(picture.StrideY),
                             int32_t(picture.StrideUV),
                             int32_t(picture.StrideUV)};
        m_device->DrawYuv(&yuv);
        break;
    }
    case CxDrawDevice::kDeviceRgb: {
        // Converted straight into the target's second buffer: no copy on the way to the
        // display. CopyRgb reads the picture back from the target.
        CScopedSectionLock lock(&m_pictureLock);
        const auto convert = [&](BYTE* bgr) {
            ConvertYuvToBgrBottomUp(picture.Y, picture.U, picture.V, int(picture.StrideY),
                                    int(picture.StrideUV), m_width, m_height, bgr);
        };
        // The picture lock is held through the conversion, so CopyRgb cannot read a half-written
        // picture or a flag that does not match it.
        m_rgbInTarget = m_device->DrawRgbFilled(convert) != FALSE;
        if (!m_rgbInTarget) // no target to take it: the channel keeps the picture itself
            convert(m_rgb.data());
        break;
    }
    default: {
        CScopedSectionLock lock(&m_pictureLock);
        ConvertYuvToBgrBottomUp(picture.Y, picture.U, picture.V, int(picture.StrideY),
                                int(picture.StrideUV), m_width, m_height, m_rgb.data());
        break;
    }
    }
}

BOOL CVideoChannel::Redraw() {
    CScopedSectionLock lock(&m_deviceLock);
    if (m_window && m_device)
        m_device->Redraw();
    return TRUE;
}

BOOL CVideoChannel::DrawToDC(HDC dc, const POINT* at) {
    if (!dc || !at)
        return FALSE;
    CScopedSectionLock lock(&m_deviceLock);
    if (m_device)
        m_device->DrawToDC(dc, at);
    return TRUE;
}

BOOL CVideoChannel::SaveSnapshot(const wchar_t* path) {
    CScopedSectionLock lock(&m_deviceLock);
    return m_device ? m_device->SaveSnapshot(path) : FALSE;
}

// The needed size is stored in *length even when the call fails, so a caller can ask with capacity
// 0 and try again. A 352 by 288 picture needs 304128 bytes.
BOOL CVideoChannel::CopyRgb(void* destination, int32_t* length) {
    if (!destination || !length)
        return FALSE;
    CScopedSectionLock lock(&m_pictureLock);
    // m_rgb keeps its full size even while the picture lives in the target, because this length is
    // taken from it. The largest picture, 4096 by 4096, is 50331648 bytes and fits the int32_t.
    const int32_t size = static_cast<int32_t>(m_rgb.size());
    const int32_t capacity = *length;
    *length = size;
    if (capacity < size)
        return FALSE;
    if (m_rgbInTarget) {
        auto target = plat::FindVideoTarget(m_window);
        // The target is used only if its picture has the channel's size; otherwise the copy comes
        // from the channel's own buffer.
        if (target && target->PictureWidth() == m_width && target->PictureHeight() == m_height &&
            target->CopyBgr(static_cast<uint8_t*>(destination), size_t(capacity)))
            return TRUE;
    }
    std::memcpy(destination, m_rgb.data(), size_t(size));
    return TRUE;
}
