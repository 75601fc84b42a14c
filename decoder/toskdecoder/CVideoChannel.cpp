/*
 * Turns queued frame units into pictures for one window, with a worker thread for the open
 * channel. A unit goes from Push into the queue, is taken by ThreadMain, decoded in DecodeUnit and
 * handed to Show, which either draws it at once or keeps its planes until a redraw, snapshot or
 * copy needs them. The queue, the device and the picture have separate locks, and code that needs
 * both of the last two takes the device lock first. Open builds everything before the thread
 * starts, and Close joins the thread before taking anything apart.
 */
#include "decoder/toskdecoder/CVideoChannel.h"

#include "decoder/common/CxDrawDib.h"
#include "decoder/common/YuvToRgb.h"

#include <platform/media/bgr_scale.h>
#include <platform/sync.h>

#include <algorithm>
#include <cstring>

namespace tosk {

namespace {

// Holds a CxSyncObject locked for a scope (the object's own lock, without a time limit).
class Hold {
public:
    explicit Hold(CxSyncObject& object) : m_lock(&object, TRUE) {}

private:
    CxSingleLock m_lock;
};

} // namespace

CVideoChannel::~CVideoChannel() {
    Close();
}

Hi264DecParams CVideoChannel::DecoderParamsFor(int32_t width, uint8_t framesPerSecond) {
    // Only the width picks the set: 352 takes 23 and 18, while 702 takes 45 and 36.
    const bool large = width >= 360;
    return Hi264DecParams{0,       0, large ? 45u : 23u, large ? 36u : 18u, framesPerSecond, 16,
                          nullptr, 0};
}

BOOL CVideoChannel::Open(uint8_t framesPerSecond, int32_t width, int32_t height, HWND window,
                         const VideoMargins* margins) {
    if (!margins || !window || width <= 0 || height <= 0 || width > kMaxPictureSide ||
        height > kMaxPictureSide)
        return FALSE;
    // The arguments are checked first, so a call refused for them leaves an already open channel
    // as it was. From here on the old state is gone, and units pushed earlier are released.
    Close();
    m_wakeEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!m_wakeEvent)
        return FALSE;
    m_window = window;
    m_margins = *margins;
    m_framesPerSecond = framesPerSecond;
    m_width = width;
    m_height = height;

    const Hi264DecParams params = DecoderParamsFor(width, framesPerSecond);
    m_decoder = Hi264DecCreate(&params);
    auto device = std::make_unique<CxDrawDib>();
    if (!m_decoder || !device->Create(window, &m_margins, width, height)) {
        // The device still belongs to this function, so Close cannot reach it.
        device->Release();
        Close();
        return FALSE;
    }
    {
        std::lock_guard lock(m_deviceLock);
        m_device = std::move(device);
    }
    {
        Hold hold(m_pictureLock);
        // The black buffer gives CopyRgb a size to report, but CopyRgb returns FALSE until Show
        // sets m_hasPicture.
        m_rgb = BlackPicture(width, height);
        m_rgbBehind = false;
        m_deviceBehind = false;
        m_hasPicture = false;
    }
    // StopThread leaves this set; without the reset a reopened channel's thread would end at once.
    m_stopRequested = false;
    m_flushDecoder = false;
    // Started last, because ThreadMain relies on the wake event and decoder without checking them.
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

void CVideoChannel::Close() {
    // The thread has to be gone first: it uses the decoder without a lock and waits on the wake
    // event, and both are destroyed below.
    StopThread();
    {
        std::lock_guard lock(m_deviceLock);
        if (m_device)
            m_device->Release();
        m_device.reset();
    }
    if (m_decoder) {
        Hi264DecDestroy(m_decoder);
        m_decoder = nullptr;
    }
    Flush();
    // Flush has just set this again, but the decoder it was meant for no longer exists.
    m_flushDecoder = false;
    {
        Hold hold(m_pictureLock);
        m_rgb.reset();
        m_kept.clear();
        m_kept.shrink_to_fit();
        m_rgbBehind = false;
        m_deviceBehind = false;
        m_hasPicture = false;
    }
    if (m_wakeEvent) {
        CloseHandle(m_wakeEvent);
        m_wakeEvent = nullptr;
    }
    m_window = nullptr;
}

void CVideoChannel::ReleaseUnit(CxMemUnit* unit) {
    if (CMemUnitPool* pool = CMemUnitPool::Get())
        pool->Release(&unit);
    else
        delete unit;
}

void CVideoChannel::Push(CxMemUnit* unit) {
    if (!unit)
        return;
    {
        Hold hold(m_queueLock);
        m_queue.push_back(unit);
    }
    // The unit is queued before the signal, so the woken thread can find it. Without an open
    // channel there is no event and the unit just stays in the queue.
    if (m_wakeEvent)
        SetEvent(m_wakeEvent);
}

uint32_t CVideoChannel::QueueCount() {
    // A unit being decoded has already left the queue and is not counted; Busy covers it.
    Hold hold(m_queueLock);
    return static_cast<uint32_t>(m_queue.size());
}

bool CVideoChannel::Busy() {
    Hold hold(m_queueLock);
    return m_working || !m_queue.empty();
}

void CVideoChannel::Flush() {
    std::deque<CxMemUnit*> units;
    {
        Hold hold(m_queueLock);
        // The swap keeps the lock short: the units are released after it is dropped. A unit the
        // thread has already taken is not in the queue and is still finished.
        units.swap(m_queue);
        m_flushDecoder = true;
    }
    for (CxMemUnit* u : units)
        ReleaseUnit(u);
    // This can be set while the thread is still finishing a unit, so a waiter that needs the
    // thread at rest has to ask Busy as well.
    if (HANDLE idle = m_idleEvent.load())
        SetEvent(idle);
}

// Waits for the unit in work to finish; units behind it stay queued until Flush or Close. The
// channel's own thread must not call this, as it would wait for itself.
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

void CVideoChannel::ThreadMain() {
    // Push and StopThread set the event: the thread sleeps until there is work, with no
    // time-out.
    while (!m_stopRequested) {
        // The event resets itself and holds one signal however many were set: three quick pushes
        // may wake the thread once. Therefore one unit is taken per pass and the event is set
        // again below while units remain, which also checks m_stopRequested between units.
        WaitForSingleObject(m_wakeEvent, INFINITE);
        CxMemUnit* unit = nullptr;
        {
            Hold hold(m_queueLock);
            if (!m_queue.empty()) {
                unit = m_queue.front();
                m_queue.pop_front();
                // Set under the same lock as the removal, so Busy cannot see an empty queue before
                // the unit counts as in work.
                m_working = true;
            }
        }
        // StopThread signals without adding a unit, and Flush may have emptied the queue after a
        // push signalled.
        if (!unit)
            continue;
        DecodeUnit(unit);
        ReleaseUnit(unit);
        bool more = false;
        {
            Hold hold(m_queueLock);
            m_working = false;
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
    if (unit->GetLength() < int32_t(sizeof header))
        return;
    std::memcpy(&header, unit->GetData(), sizeof header);
    if (header.PayloadLength == 0)
        return;
    // A header that claims more payload than the unit holds is not read past the unit.
    if (size_t(header.PayloadLength) + sizeof header > size_t(unit->GetLength()))
        return;
    // Reading and clearing in one step gives the flush to a single unit. It comes after the length
    // checks, so a malformed unit does not use it up.
    const UINT flags = m_flushDecoder.exchange(false) ? HI264DEC_FLAG_FLUSH : 0;
    Hi264DecPicture picture{};
    if (Hi264DecAU(m_decoder, unit->GetData() + sizeof header, header.PayloadLength,
                   header.TimestampLow, header.TimestampHigh, &picture, flags) != HI264DEC_OK)
        return; // no picture yet, or a unit the decoder rejects: dropped
    // Tested only after decoding, since later pictures may be predicted from this one.
    if (unit->GetTag() != CxMemUnit::kTagShow)
        return; // the picture only advanced the decoder
    Show(picture, FrameTimestamp(header));
}

// Called with the device and picture locks held. The device is remade first, so if that fails the
// channel keeps its old size and buffer, and Show drops the picture.
bool CVideoChannel::AdoptPictureSize(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide)
        return false;
    if (width == m_width && height == m_height)
        return true;
    if (m_device && !m_device->Create(m_window, &m_margins, width, height))
        return false;
    m_rgb = BlackPicture(width, height);
    m_width = width;
    m_height = height;
    return true;
}

std::shared_ptr<plat::BgrPicture> CVideoChannel::BlackPicture(int32_t width, int32_t height) {
    auto picture = std::make_shared<plat::BgrPicture>();
    picture->Width = width;
    picture->Height = height;
    picture->Pixels.assign(size_t(width) * size_t(height) * 3, 0);
    return picture;
}

uint8_t* CVideoChannel::RgbToWrite() {
    // A use count above 1 means that someone besides the channel holds the buffer. The new pixels
    // need no particular content, because the caller overwrites the whole picture.
    if (!m_rgb || m_rgb.use_count() > 1 || m_rgb->Width != m_width || m_rgb->Height != m_height) {
        // A picture a reader keeps stays as the reader got it: the next one goes elsewhere.
        auto picture = std::make_shared<plat::BgrPicture>();
        picture->Width = m_width;
        picture->Height = m_height;
        picture->Pixels.resize(size_t(m_width) * size_t(m_height) * 3);
        m_rgb = std::move(picture);
    }
    return m_rgb->Pixels.data();
}

void CVideoChannel::Show(const Hi264DecPicture& picture, uint64_t timestampMs) {
    // Same order as Redraw, DrawToDC and SaveSnapshot; the reverse order here could deadlock with
    // them.
    std::lock_guard deviceLock(m_deviceLock);
    Hold hold(m_pictureLock);
    if (!AdoptPictureSize(int32_t(picture.Width), int32_t(picture.Height)))
        return;
    if (m_device && m_device->PresentsOnDemand()) {
        // Nobody shows the window: the picture is converted only if it is asked for, or taken by
        // a reader of every picture.
        KeepPlanes(picture);
        m_hasPicture = true;
        if (m_device->ReadsEveryPicture()) {
            ConvertKept();
            m_device->ReadPicture(timestampMs, m_rgb);
        }
        ++m_shown; // counted once handled, as a shown window's
        return;
    }
    // Hidden windows are drawn too: the picture is always current for copying out.
    ConvertYuvToBgrBottomUp(picture.Y, picture.U, picture.V, int(picture.StrideY),
                            int(picture.StrideUV), m_width, m_height, RgbToWrite());
    ++m_conversions;
    // Planes kept from an earlier on-demand picture are now out of date; if the flag stayed set,
    // ConvertKept would overwrite this newer picture with them.
    m_rgbBehind = false;
    m_deviceBehind = false;
    m_hasPicture = true;
    if (m_device) {
        m_device->DrawRgb(m_rgb->Pixels.data());
        m_device->ReadPicture(timestampMs, m_rgb);
    }
    ++m_shown;
}

void CVideoChannel::KeepPlanes(const Hi264DecPicture& picture) {
    const size_t width = size_t(m_width);
    const size_t height = size_t(m_height);
    // Chroma has half the luma size, rounded up so that an odd last column or row keeps its
    // sample. For 702 x 576 that is 351 x 288: 404352 luma bytes and twice 101088 chroma bytes,
    // 606592 with the 64 spare.
    const size_t chromaWidth = (width + 1) / 2;
    const size_t chromaHeight = (height + 1) / 2;
    const size_t luma = width * height;
    const size_t chroma = chromaWidth * chromaHeight;
    // The conversion's vector steps may load a little past a row's last pixel.
    m_kept.resize(luma + 2 * chroma + 64);
    uint8_t* y = m_kept.data();
    uint8_t* u = y + luma;
    uint8_t* v = u + chroma;
    for (size_t row = 0; row < height; ++row)
        std::memcpy(y + row * width, picture.Y + row * picture.StrideY, width);
    for (size_t row = 0; row < chromaHeight; ++row) {
        std::memcpy(u + row * chromaWidth, picture.U + row * picture.StrideUV, chromaWidth);
        std::memcpy(v + row * chromaWidth, picture.V + row * picture.StrideUV, chromaWidth);
    }
    m_rgbBehind = true;
    m_deviceBehind = true;
}

void CVideoChannel::ConvertKept() {
    if (!m_rgbBehind)
        return;
    // These offsets must match the layout KeepPlanes writes. The size cannot have changed since,
    // because Show adopts a size and replaces the picture under one hold of the lock.
    const size_t luma = size_t(m_width) * size_t(m_height);
    const int chromaWidth = (m_width + 1) / 2;
    const size_t chroma = size_t(chromaWidth) * size_t((m_height + 1) / 2);
    const uint8_t* y = m_kept.data();
    ConvertYuvToBgrBottomUp(y, y + luma, y + luma + chroma, m_width, chromaWidth, m_width, m_height,
                            RgbToWrite());
    ++m_conversions;
    m_rgbBehind = false;
}

// The two flags are separate because CopyRgb or a reader may already have had the picture
// converted; then only the drawing is left to do here.
void CVideoChannel::PresentKept() {
    if (!m_deviceBehind)
        return;
    ConvertKept();
    if (m_device)
        m_device->DrawRgb(m_rgb->Pixels.data());
    m_deviceBehind = false;
}

BOOL CVideoChannel::Redraw() {
    std::lock_guard lock(m_deviceLock);
    if (m_window && m_device) {
        {
            // The picture lock covers only the hand-over, so CopyRgb need not wait while the
            // device redraws; the device lock is kept throughout.
            Hold hold(m_pictureLock);
            PresentKept();
        }
        m_device->Redraw();
    }
    return TRUE;
}

BOOL CVideoChannel::DrawToDC(HDC dc, const POINT* at) {
    if (!dc || !at)
        return FALSE;
    std::lock_guard lock(m_deviceLock);
    if (!m_device)
        return FALSE;
    {
        Hold hold(m_pictureLock);
        PresentKept();
    }
    return m_device->DrawToDC(dc, at);
}

BOOL CVideoChannel::SaveSnapshot(const wchar_t* path) {
    std::lock_guard lock(m_deviceLock);
    if (!m_device)
        return FALSE;
    {
        Hold hold(m_pictureLock);
        PresentKept();
    }
    return m_device->SaveSnapshot(path);
}

BOOL CVideoChannel::CopyRgb(void* destination, int32_t* length) {
    if (!destination || !length)
        return FALSE;
    Hold hold(m_pictureLock);
    ConvertKept();
    // The largest picture, 4096 x 4096 x 3 = 50331648 bytes, fits in an int32_t.
    const int32_t size = m_rgb ? static_cast<int32_t>(m_rgb->Pixels.size()) : 0;
    // Read before *length is overwritten with the size, which the caller gets even when its buffer
    // is too small.
    const int32_t capacity = *length;
    *length = size;
    if (!m_hasPicture || capacity < size)
        return FALSE;
    std::memcpy(destination, m_rgb->Pixels.data(), size_t(size));
    return TRUE;
}

bool CVideoChannel::CopyScaledRgb(uint8_t* destination, int32_t width, int32_t height) {
    if (!destination || width <= 0 || height <= 0)
        return false;
    Hold hold(m_pictureLock);
    if (!m_hasPicture || !m_rgb || m_rgb->Pixels.empty())
        return false;
    // Brings m_rgb up to date first; m_width and m_height then describe it, as a running channel
    // changes them only under this lock.
    ConvertKept();
    plat::ScaleBgr(m_rgb->Pixels.data(), m_width, m_height, destination, width, height);
    return true;
}

} // namespace tosk
