// A stream fed with network packets (InputData): whole frames and fragmented ones are assembled
// and queued for the stream's threads. Every length in a packet is checked against the packet;
// an inconsistent packet is refused and drops the frame being assembled.
//
// The queue keeps each frame in its own bytes (header and payload), not in a 100 KB frame unit:
// a frame becomes a unit only when the threads take it. It is bounded by what it holds, so that a
// burst of seconds of stream (a vehicle's network back after a stall) plays whole while the sound
// drains it at real time: at most kMaxQueuedMs of the stream's time and at most kMaxQueuedBytes.
// The stream's time counts every kind of frame alike (pictures, voice, positions): for each kind,
// the steps between the timestamps of its frames; the queue's time is the longest of the kinds',
// and never less than its pictures at the stream's frame rate. A frame that takes the queue past
// either bound makes the oldest frames go, one at a time, until the queue is within its bounds;
// the new frame is always taken. When the oldest is a picture, the pictures after it up to the
// next key picture go with it (they would not decode without it; only the oldest one when no key
// picture follows it), while the voice and positions queued between them stay: a key picture
// arriving behind a backlog of voice does not cut that voice. Each packet costs the same whatever
// the queue holds (each frame is counted once in, once out, and passed over once when the
// pictures before a key picture go).
#pragma once

#include "decoder/qeldecoder/CxMediaStream.h"
#include "decoder/qeldecoder/NetStreamFormat.h"

#include <array>
#include <deque>
#include <vector>

class CxNetStream : public CxMediaStream {
public:
    // The stream's time queued: 250 pictures at 25 a second, or 500 voice frames of 20 ms.
    static constexpr uint32_t kMaxQueuedMs = 10000;
    // A longer step between two frames of a kind, or one back in time, is a break in the
    // timestamps, not time that queues: it counts nothing.
    static constexpr uint64_t kMaxStepMs = 1000;
    // Bytes queued, each frame counted with kFrameOverhead for its bookkeeping.
    static constexpr size_t kMaxQueuedBytes = size_t(8) << 20;
    static constexpr size_t kFrameOverhead = 64;
    // A frame's payload: 16-bit PayloadLength and the unit's capacity.
    static constexpr uint32_t kMaxPayload = 0xFFFF;

    using CxMediaStream::CxMediaStream;
    ~CxNetStream() override;

    // Opens the channel from the 8-byte description and starts playing. FALSE for a short
    // description, a frame rate of 0 or a channel that cannot be opened.
    BOOL Open(const NetStreamInfo* info, int32_t infoLength);

    // 1 when the packet was taken, is a kind that is dropped on purpose, or is a fragment that
    // does not continue the frame being assembled (none is, or it comes out of order): that
    // fragment and the unfinished frame are dropped. 0 for a malformed packet (lengths that do
    // not fit it, fragment numbers out of range, a frame past kMaxPayload) or when no memory can
    // be had.
    int32_t InputData(const uint8_t* packet, int32_t length) override;
    void Stop() override;
    // The oldest queued frame in a unit of the library's pool; NULL when none is queued or no
    // unit can be had (the frame then stays queued).
    CxMemUnit* PopFrame() override;

    size_t QueuedFrames();
    // What the queue counts against its bounds.
    size_t QueuedBytes();
    uint32_t QueuedMs();
    bool IsAssembling();

private:
    using Frame = std::vector<uint8_t>; // MediaFrameHeader and payload
    struct Queued {
        Frame bytes;
        uint8_t kind;
        bool dropped; // a picture gone with the one before it; left in place until it is oldest
        uint32_t ms;  // the stream's time it adds: the step from the frame of its kind before it
    };

    // The frame's header, with room for `payloadBytes` more.
    static Frame NewFrame(const NetPacketHeader& header, uint32_t payloadBytes);
    void DropPending();
    void Enqueue(Frame frame);
    // The step of the stream's time that a new frame of `kind` at `ts` adds.
    uint32_t StepOf(uint8_t kind, uint64_t ts);
    void DropOldest();
    // Takes the oldest frame off the queue's counts and the queue, and the dropped ones behind it.
    void PopOldest();
    // Takes a queued frame off the queue's counts.
    void Forget(const Queued& frame);
    void ClearQueue();
    uint32_t QueuedMsLocked() const;

    NetStreamInfo m_info{};
    CLockSection m_inputLock;
    Frame m_pending;
    bool m_assembling = false;
    uint8_t m_expectedCount = 0;
    uint8_t m_nextNumber = 0;
    std::deque<Queued> m_input;
    // Frames are numbered as they are queued: the oldest one's number, and the numbers of the key
    // pictures queued, oldest first. The oldest is never a dropped one.
    uint64_t m_oldest = 0;
    std::deque<uint64_t> m_keyPictures;
    size_t m_queuedFrames = 0; // not counting the dropped ones still in place
    size_t m_queuedBytes = 0;
    size_t m_queuedPictures = 0;
    // Per kind of frame: the time its queued frames add, and the timestamp of the last one fed.
    std::array<uint64_t, 16> m_kindMs{};
    std::array<uint64_t, 16> m_lastTs{};
    std::array<bool, 16> m_seen{};
};
