#include "decoder/qeldecoder/CxNetStream.h"

#include <algorithm>
#include <cstring>

CxNetStream::~CxNetStream() {
    CxNetStream::Stop();
}

BOOL CxNetStream::Open(const NetStreamInfo* info, int32_t infoLength) {
    if (!info || infoLength < int32_t(sizeof(NetStreamInfo)))
        return FALSE;
    std::memcpy(&m_info, info, sizeof m_info);
    if (m_info.FramesPerSecond == 0)
        return FALSE; // no interval to pace by
    m_live = true;
    m_soundOn = m_info.HasAudio != 0;
    m_baseInterval = std::max<uint32_t>(1000u / m_info.FramesPerSecond, 1);
    m_frameInterval = m_baseInterval;
    if (!m_channel.Open(m_info.FramesPerSecond, m_info.Width, m_info.Height, m_window, &m_margins))
        return FALSE;
    if (!Play()) {
        Stop();
        return FALSE;
    }
    return TRUE;
}

void CxNetStream::Stop() {
    CxMediaStream::Stop();
    m_channel.Close();
    CScopedSectionLock lock(&m_inputLock);
    DropPending();
    for (CxMemUnit* u : m_input)
        ReleaseUnit(u);
    m_input.clear();
}

CxMemUnit* CxNetStream::NewUnit(const NetPacketHeader& header) {
    CMemUnitPool* pool = CMemUnitPool::Get();
    CxMemUnit* unit = pool ? pool->Alloc() : nullptr;
    if (!unit)
        return nullptr;
    MediaFrameHeader frame{};
    frame.Magic1 = kFrameMagic1;
    frame.Magic2 = kFrameMagic2;
    frame.Type = static_cast<uint8_t>(header.Type & 0xF0);
    frame.KeyFrame = header.KeyFrame;
    frame.PayloadLength = 0;
    frame.TimestampLow = header.TimestampLow;
    frame.TimestampHigh = header.TimestampHigh;
    unit->Append(&frame, sizeof frame, 0);
    return unit;
}

void CxNetStream::DropPending() {
    ReleaseUnit(m_pending);
    m_pending = nullptr;
    m_assembled = 0;
    m_expectedCount = 0;
    m_nextNumber = 0;
}

namespace {

bool IsKeyVideo(const CxMemUnit* unit) {
    const MediaFrameHeader h = LoadRecord<MediaFrameHeader>(unit->GetData());
    return FrameKind(h.Type) == kFrameKindVideo && h.KeyFrame != 0;
}

void SetPayloadLength(CxMemUnit* unit, uint32_t length) {
    const uint16_t value = static_cast<uint16_t>(length);
    std::memcpy(unit->GetData() + offsetof(MediaFrameHeader, PayloadLength), &value, sizeof value);
}

} // namespace

void CxNetStream::Enqueue(CxMemUnit* unit) {
    if (m_input.size() >= kMaxQueuedFrames) {
        // Playback fell behind: drop the oldest frames up to the next key frame, so that what
        // stays still decodes; without a later key frame only the oldest goes.
        auto nextKey = m_input.end();
        for (auto it = m_input.begin() + 1; it != m_input.end(); ++it)
            if (IsKeyVideo(*it)) {
                nextKey = it;
                break;
            }
        if (nextKey == m_input.end())
            nextKey = m_input.begin() + 1;
        for (auto it = m_input.begin(); it != nextKey; ++it)
            ReleaseUnit(*it);
        m_input.erase(m_input.begin(), nextKey);
    }
    m_input.push_back(unit);
}

int32_t CxNetStream::InputData(const uint8_t* packet, int32_t length) {
    if (!packet || length < int32_t(sizeof(NetPacketHeader)))
        return 0;
    const NetPacketHeader header = LoadRecord<NetPacketHeader>(packet);
    if (FrameKind(header.Type) == kFrameKindDiscard)
        return 1;
    const uint8_t* payload = packet + sizeof header;
    const uint32_t available = uint32_t(length) - sizeof header;
    CScopedSectionLock lock(&m_inputLock);
    if (header.FragmentCount == 0 || header.FragmentNumber == 0 ||
        header.FragmentNumber > header.FragmentCount || header.FragmentLength > available) {
        if (header.FragmentCount > 1 || m_pending)
            DropPending();
        return 0;
    }
    if (header.FragmentCount == 1) {
        CxMemUnit* unit = NewUnit(header);
        if (!unit)
            return 0;
        SetPayloadLength(unit, header.FragmentLength);
        unit->Append(payload, header.FragmentLength, sizeof(MediaFrameHeader));
        Enqueue(unit);
    } else {
        if (header.FragmentNumber == 1) {
            DropPending(); // an unfinished frame before this one is lost
            m_pending = NewUnit(header);
            if (!m_pending)
                return 0;
            m_expectedCount = header.FragmentCount;
            m_nextNumber = 1;
        }
        if (!m_pending || header.FragmentNumber != m_nextNumber ||
            header.FragmentCount != m_expectedCount ||
            m_assembled + header.FragmentLength > kMaxPayload) {
            DropPending();
            return 0;
        }
        m_pending->Append(payload, header.FragmentLength,
                          int32_t(sizeof(MediaFrameHeader) + m_assembled));
        m_assembled += header.FragmentLength;
        ++m_nextNumber;
        if (header.FragmentNumber == header.FragmentCount) {
            SetPayloadLength(m_pending, m_assembled);
            // A frame of no bytes still ends at the header.
            if (m_assembled == 0)
                m_pending->Append(nullptr, 0, sizeof(MediaFrameHeader));
            Enqueue(m_pending);
            m_pending = nullptr;
            m_assembled = 0;
            m_expectedCount = 0;
            m_nextNumber = 0;
        }
    }
    lock.Unlock();
    NotifyInput();
    return 1;
}

CxMemUnit* CxNetStream::PopFrame() {
    CScopedSectionLock lock(&m_inputLock);
    if (m_input.empty())
        return nullptr;
    CxMemUnit* unit = m_input.front();
    m_input.pop_front();
    return unit;
}

size_t CxNetStream::QueuedFrames() {
    CScopedSectionLock lock(&m_inputLock);
    return m_input.size();
}

bool CxNetStream::IsAssembling() {
    CScopedSectionLock lock(&m_inputLock);
    return m_pending != nullptr;
}
