/*
 * Turns network packets into whole frames and queues them for the playback threads. InputData
 * checks each packet, joins fragments in m_pending and hands complete frames to Enqueue, which
 * drops old frames when the queue passes its bounds. PopFrame, called by the playback threads,
 * moves the oldest frame into a pool unit. One input lock guards the assembly, the queue and its
 * counts, and it is not held while the threads are joined or notified.
 */
#include "decoder/qeldecoder/CxNetStream.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

MediaFrameHeader HeaderOf(const std::vector<uint8_t>& frame) {
    return LoadRecord<MediaFrameHeader>(frame.data());
}

// What a queued frame takes of memory.
size_t Cost(const std::vector<uint8_t>& frame) {
    // Uses the capacity, so a frame's buffer must not change between being counted in Enqueue and
    // taken off in Forget.
    return frame.capacity() + CxNetStream::kFrameOverhead;
}

void SetPayloadLength(std::vector<uint8_t>& frame, uint32_t length) {
    // The field has 16 bits; InputData refuses an assembled frame above 65535 bytes before it gets
    // here.
    const uint16_t value = static_cast<uint16_t>(length);
    std::memcpy(frame.data() + offsetof(MediaFrameHeader, PayloadLength), &value, sizeof value);
}

} // namespace

CxNetStream::~CxNetStream() {
    CxNetStream::Stop();
}

BOOL CxNetStream::Open(const NetStreamInfo* info, int32_t infoLength) {
    if (!info || infoLength < int32_t(sizeof(NetStreamInfo)))
        return FALSE;
    std::memcpy(&m_info, info, sizeof m_info);
    if (m_info.FramesPerSecond == 0)
        return FALSE; // no interval to pace by
    // Set before Play starts the threads, which read this plain bool without a lock.
    m_live = true;
    m_soundOn = m_info.HasAudio != 0;
    // 30 pictures a second give 1000 / 30 = 33 ms; the floor of 1 keeps a very high rate from
    // giving 0.
    m_baseInterval = std::max<uint32_t>(1000u / m_info.FramesPerSecond, 1);
    m_frameInterval = m_baseInterval;
    if (!m_channel.Open(m_info.FramesPerSecond, m_info.Width, m_info.Height, m_window, &m_margins))
        return FALSE;
    if (!Play()) {
        // Also closes the channel opened above.
        Stop();
        return FALSE;
    }
    return TRUE;
}

void CxNetStream::Stop() {
    // Joined before the input lock is taken, because a thread may be waiting for that lock in
    // PopFrame.
    CxMediaStream::Stop();
    m_channel.Close();
    CScopedSectionLock lock(&m_inputLock);
    DropPending();
    ClearQueue();
}

CxNetStream::Frame CxNetStream::NewFrame(const NetPacketHeader& header, uint32_t payloadBytes) {
    MediaFrameHeader h{};
    h.Magic1 = kFrameMagic1;
    h.Magic2 = kFrameMagic2;
    h.Type = static_cast<uint8_t>(header.Type & 0xF0);
    h.KeyFrame = header.KeyFrame;
    // Written by SetPayloadLength once the whole length is known.
    h.PayloadLength = 0;
    h.TimestampLow = header.TimestampLow;
    h.TimestampHigh = header.TimestampHigh;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&h);
    Frame frame;
    frame.reserve(sizeof h + payloadBytes);
    frame.assign(bytes, bytes + sizeof h);
    return frame;
}

void CxNetStream::DropPending() {
    // Swapping with an empty vector gives the memory back, which clear() would not.
    Frame().swap(m_pending);
    m_assembling = false;
    m_expectedCount = 0;
    m_nextNumber = 0;
}

void CxNetStream::ClearQueue() {
    m_input.clear();
    m_keyPictures.clear();
    // Numbering can restart because the key picture numbers, which refer to it, were cleared too.
    m_oldest = 0;
    m_queuedFrames = 0;
    m_queuedBytes = 0;
    m_queuedPictures = 0;
    m_kindMs.fill(0);
    m_seen.fill(false); // the stream's time starts again with the next frame of each kind
}

// Needs the input lock held. Ten pictures at 40 ms with equal timestamps add no steps but still
// count as 400 ms.
uint32_t CxNetStream::QueuedMsLocked() const {
    uint64_t ms = uint64_t(m_queuedPictures) * std::max<uint32_t>(m_frameInterval.load(), 1);
    for (uint64_t kindMs : m_kindMs)
        ms = std::max(ms, kindMs);
    return uint32_t(std::min<uint64_t>(ms, UINT32_MAX));
}

// The last timestamp is stored even when the step counts nothing, so a break costs one step: 5000,
// 5040, 9000, 9040 give 0, 40, 0, 40.
uint32_t CxNetStream::StepOf(uint8_t kind, uint64_t ts) {
    const bool seen = m_seen[kind];
    const uint64_t last = m_lastTs[kind];
    m_seen[kind] = true;
    m_lastTs[kind] = ts;
    if (!seen || ts < last || ts - last > kMaxStepMs)
        return 0;
    return uint32_t(ts - last);
}

void CxNetStream::Forget(const Queued& frame) {
    m_queuedBytes -= Cost(frame.bytes);
    m_queuedPictures -= frame.kind == kFrameKindVideo ? 1 : 0;
    m_kindMs[frame.kind] -= frame.ms;
    --m_queuedFrames;
}

void CxNetStream::PopOldest() {
    Forget(m_input.front());
    if (!m_keyPictures.empty() && m_keyPictures.front() == m_oldest)
        m_keyPictures.pop_front();
    m_input.pop_front();
    ++m_oldest;
    // A size above m_queuedFrames means dropped entries are still in place. The test also ends the
    // loop on an empty deque before front() is read.
    while (m_input.size() > m_queuedFrames && m_input.front().dropped) {
        m_input.pop_front();
        ++m_oldest;
    }
}

void CxNetStream::DropOldest() {
    const Queued& oldest = m_input.front();
    // Voice, positions, or a picture that no key picture follows: the oldest alone.
    const size_t next = !m_keyPictures.empty() && m_keyPictures.front() == m_oldest ? 1 : 0;
    if (oldest.kind != kFrameKindVideo || next >= m_keyPictures.size()) {
        PopOldest();
        return;
    }
    // A picture: those after it up to the next key picture would not decode without it and go
    // too; what else is queued between them stays. Every frame passed over here is older than
    // that key picture, which stays, so no frame is passed over twice.
    const uint64_t end = m_keyPictures[next];
    // If the oldest is key picture 7 and the next key picture is 32, next is 1, end is 32 and
    // pictures 8 to 31 go; number 8 is m_input[1].
    for (uint64_t number = m_oldest + 1; number < end; ++number) {
        Queued& frame = m_input[size_t(number - m_oldest)];
        if (frame.kind == kFrameKindVideo && !frame.dropped) {
            // Forget reads the capacity, so it comes before the swap that frees the buffer. The
            // entry itself stays, since erasing it would shift the numbers by which m_input is
            // indexed.
            Forget(frame);
            Frame().swap(frame.bytes);
            frame.dropped = true;
        }
    }
    PopOldest();
}

void CxNetStream::Enqueue(Frame frame) {
    const MediaFrameHeader header = HeaderOf(frame);
    const uint8_t kind = FrameKind(header.Type);
    const uint32_t ms = StepOf(kind, FrameTimestamp(header));
    // Taken before the move below, which leaves the frame empty.
    const size_t cost = Cost(frame);
    m_input.push_back({std::move(frame), kind, false, ms});
    ++m_queuedFrames;
    m_queuedBytes += cost;
    m_queuedPictures += kind == kFrameKindVideo ? 1 : 0;
    m_kindMs[kind] += ms;
    // The new frame's number follows from its place: with the oldest at 7 and five entries,
    // dropped ones included, it is 11.
    if (kind == kFrameKindVideo && header.KeyFrame != 0)
        m_keyPictures.push_back(m_oldest + m_input.size() - 1);
    // Each pass takes at least one frame off the counts, so the loop ends. A single frame stays
    // even if it exceeds a bound alone.
    while (m_queuedFrames > 1 &&
           (m_queuedBytes > kMaxQueuedBytes || QueuedMsLocked() > kMaxQueuedMs))
        DropOldest();
}

int32_t CxNetStream::InputData(const uint8_t* packet, int32_t length) {
    if (!packet || length < int32_t(sizeof(NetPacketHeader)))
        return 0;
    const NetPacketHeader header = LoadRecord<NetPacketHeader>(packet);
    // Returns before the fragment checks, so a packet of this kind leaves a frame being assembled
    // as it is.
    if (FrameKind(header.Type) == kFrameKindDiscard)
        return 1;
    const uint8_t* payload = packet + sizeof header;
    const uint32_t available = uint32_t(length) - sizeof header;
    CScopedSectionLock lock(&m_inputLock);
    // Fragments count from 1. Bytes beyond FragmentLength are accepted but not copied.
    if (header.FragmentCount == 0 || header.FragmentNumber == 0 ||
        header.FragmentNumber > header.FragmentCount || header.FragmentLength > available) {
        if (header.FragmentCount > 1 || m_assembling)
            DropPending();
        return 0;
    }
    try {
        // A frame in one packet goes straight to the queue and does not disturb an assembly in
        // progress.
        if (header.FragmentCount == 1) {
            Frame frame = NewFrame(header, header.FragmentLength);
            SetPayloadLength(frame, header.FragmentLength);
            frame.insert(frame.end(), payload, payload + header.FragmentLength);
            Enqueue(std::move(frame));
        } else {
            if (header.FragmentNumber == 1) {
                DropPending(); // an unfinished frame before this one is lost
                // Room for fragments of this one's length; a longer last one may grow it.
                m_pending = NewFrame(header, std::min<uint32_t>(uint32_t(header.FragmentCount) *
                                                                    header.FragmentLength,
                                                                kMaxPayload));
                m_assembling = true;
                m_expectedCount = header.FragmentCount;
                m_nextNumber = 1;
            }
            // m_pending begins with the frame header, which is not payload. With nothing being
            // assembled it is empty, and the subtraction would wrap.
            const uint32_t assembled =
                m_assembling ? uint32_t(m_pending.size()) - uint32_t(sizeof(MediaFrameHeader)) : 0;
            // After fragments 1 and 2 the next must be 3: a 4 or a second 2 drops the frame, and
            // its later fragments then find nothing to continue.
            if (!m_assembling || header.FragmentNumber != m_nextNumber ||
                header.FragmentCount != m_expectedCount) {
                // Not the next part of the frame being assembled (none is, or one went missing):
                // that frame cannot be whole and is not played. The packet itself was sound.
                DropPending();
                return 1;
            }
            // Tested before the copy: 65000 bytes plus 1000 more would not fit the 16-bit length.
            if (assembled + header.FragmentLength > kMaxPayload) {
                DropPending();
                return 0;
            }
            m_pending.insert(m_pending.end(), payload, payload + header.FragmentLength);
            ++m_nextNumber;
            if (header.FragmentNumber == header.FragmentCount) {
                SetPayloadLength(m_pending, assembled + header.FragmentLength);
                Frame frame;
                // Takes the bytes out first, as DropPending empties m_pending.
                frame.swap(m_pending);
                DropPending();
                Enqueue(std::move(frame));
            }
        }
    } catch (const std::bad_alloc&) {
        DropPending();
        return 0;
    }
    // NotifyInput takes the control lock, which Stop holds while joining threads that may need the
    // input lock in PopFrame. Keeping the input lock here could leave all three waiting for each
    // other.
    lock.Unlock();
    NotifyInput();
    return 1;
}

CxMemUnit* CxNetStream::PopFrame() {
    CScopedSectionLock lock(&m_inputLock);
    if (m_input.empty())
        return nullptr;
    CMemUnitPool* pool = CMemUnitPool::Get();
    CxMemUnit* unit = pool ? pool->Alloc() : nullptr;
    if (!unit)
        return nullptr;
    // Refers to the front entry, which PopOldest destroys, so the unit is filled first.
    const Frame& frame = m_input.front().bytes;
    unit->Append(frame.data(), uint32_t(frame.size()), 0);
    PopOldest();
    return unit;
}

size_t CxNetStream::QueuedFrames() {
    CScopedSectionLock lock(&m_inputLock);
    return m_queuedFrames;
}

size_t CxNetStream::QueuedBytes() {
    CScopedSectionLock lock(&m_inputLock);
    return m_queuedBytes;
}

uint32_t CxNetStream::QueuedMs() {
    CScopedSectionLock lock(&m_inputLock);
    // Enqueue already holds the lock and calls the locked form directly.
    return QueuedMsLocked();
}

bool CxNetStream::IsAssembling() {
    CScopedSectionLock lock(&m_inputLock);
    return m_assembling;
}
