// A stream fed with network packets (InputData): whole frames and fragmented ones are assembled
// into frame units and queued for the stream's threads. Every length in a packet is checked
// against the packet and the unit; an inconsistent packet is refused and drops the frame being
// assembled.
#pragma once

#include "decoder/qeldecoder/CxMediaStream.h"
#include "decoder/qeldecoder/NetStreamFormat.h"

#include <deque>

class CxNetStream : public CxMediaStream {
public:
    // Whole frames waiting beyond this many: the oldest ones up to the next key frame go.
    static constexpr size_t kMaxQueuedFrames = 128;
    // A frame's payload: 16-bit PayloadLength and the unit's capacity.
    static constexpr uint32_t kMaxPayload = 0xFFFF;

    using CxMediaStream::CxMediaStream;
    ~CxNetStream() override;

    // Opens the channel from the 8-byte description and starts playing. FALSE for a short
    // description, a frame rate of 0 or a channel that cannot be opened.
    BOOL Open(const NetStreamInfo* info, int32_t infoLength);

    // 1 when the packet was taken (or is a kind that is dropped on purpose); 0 for a malformed or
    // out-of-order packet or when no unit can be had.
    int32_t InputData(const uint8_t* packet, int32_t length) override;
    void Stop() override;
    CxMemUnit* PopFrame() override;

    size_t QueuedFrames();
    bool IsAssembling();

private:
    CxMemUnit* NewUnit(const NetPacketHeader& header);
    void DropPending();
    void Enqueue(CxMemUnit* unit);

    NetStreamInfo m_info{};
    CLockSection m_inputLock;
    CxMemUnit* m_pending = nullptr;
    uint32_t m_assembled = 0;
    uint8_t m_expectedCount = 0;
    uint8_t m_nextNumber = 0;
    std::deque<CxMemUnit*> m_input;
};
