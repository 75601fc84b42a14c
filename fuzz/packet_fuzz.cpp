// Input: one byte that picks the read size, then the received stream.
#include "sdk/client/BodyCompression.h"
#include "sdk/client/CPacketManager.h"
#include "sdk/client/CPacketReassembler.h"
#include "sdk/client/bsp/Bsp.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Walks one message body as the client would: a few typed reads at the top level, then a nested
// struct and an array. The values go into volatile variables, which keeps the compiler from
// dropping the reads.
void UseBody(const char* body, uint32_t length) {
    bsp::BStruct s;
    if (!s.InitRead(body, static_cast<int>(length)))
        return;
    volatile uint32_t sink = static_cast<uint32_t>(s["ErrCode"].GetInt32());
    volatile size_t textLength = s["UserName"].GetString().size();
    bsp::BStruct inner = s["Item"].GetStruct();
    sink = sink + static_cast<uint32_t>(inner["DevID"].GetInt32());
    bsp::BArray list = s["List"].GetArray();
    (void)list;
    (void)textLength;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Kept across inputs to avoid reallocating it. InflateBody is told no capacity, so the buffer
    // has to hold the largest body.
    static std::vector<char> inflated(MAX_PACKET_BODY);
    if (size < 1)
        return 0;
    if (!CPacketManager::GetInstance())
        CPacketManager::CreateInstance();
    // The 1 + keeps the step from being zero, which would stall the loop; a first byte of 65 gives
    // 2.
    size_t chunk = 1 + data[0] % 64;
    const char* stream = reinterpret_cast<const char*>(data + 1);
    size_t length = size - 1;
    CPacketReassembler reassembler;
    for (size_t pos = 0; pos < length; pos += chunk) {
        size_t n = length - pos < chunk ? length - pos : chunk;
        if (reassembler.Feed(stream + pos, n) != CPacketReassembler::Result::Ok)
            break;
        // One piece can complete several packets, so the queue is drained after each Feed.
        while (CPacket* p = reassembler.Pop()) {
            const char* body = p->GetBody();
            uint32_t bodyLength = p->GetBodyLength();
            if (body && p->IsCompressed()) {
                int out = 0;
                if (InflateBody(inflated.data(), &out, body, static_cast<int>(bodyLength)))
                    UseBody(inflated.data(), static_cast<uint32_t>(out));
            } else if (body) {
                UseBody(body, bodyLength);
            }
            // Freed only after the last use of body.
            CPacketManager::GetInstance()->Free(p);
        }
    }
    return 0;
}
