// Frame units and reference pictures for the decoding tests.
#pragma once

#include "decoder/common/MediaFormat.h"
#include "decoder/common/MemUnit.h"

#include "platform/media/media_tools.h"

#include <RecordingWriter.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

namespace qeltest {

// A frame unit holding a 20-byte header of `type` and the payload.
inline CxMemUnit* MakeUnit(uint8_t type, const std::vector<uint8_t>& payload, int32_t tag = 0,
                           uint32_t timestamp = 0) {
    CxMemUnit* unit = CMemUnitPool::Get()->Alloc();
    MediaFrameHeader h{};
    h.Magic1 = 0x55667788;
    h.Magic2 = 0x11223344;
    h.Type = type;
    h.PayloadLength = uint16_t(payload.size());
    h.TimestampLow = timestamp;
    unit->Append(&h, sizeof h, 0);
    unit->Append(payload.data(), uint32_t(payload.size()), sizeof h);
    unit->SetTag(tag);
    return unit;
}

// The access units of a libx264 stream and ffmpeg's decode of the same stream.
struct VideoFixture {
    std::vector<recwriter::AccessUnit> units;
    std::vector<uint8_t> reference; // raw 4:2:0 pictures, one after another
    int width = 0;
    int height = 0;
    size_t FrameBytes() const { return size_t(width) * height * 3 / 2; }
    const uint8_t* Frame(size_t i) const { return reference.data() + i * FrameBytes(); }
};

inline VideoFixture MakeVideoFixture(int width, int height, int frames, const TempDir& dir) {
    VideoFixture f;
    f.width = width;
    f.height = height;
    recwriter::VideoOptions o;
    o.width = width;
    o.height = height;
    o.frames = frames;
    f.units = recwriter::EncodeH264(o);
    std::vector<uint8_t> stream;
    for (const auto& u : f.units)
        stream.insert(stream.end(), u.data.begin(), u.data.end());
    WriteFile(dir / "s.h264", stream);
    f.reference = FfmpegDecodeYuv(dir / "s.h264", dir / "ref.yuv");
    return f;
}

// Waits (polling) until `done` holds; false after a generous limit. Only used to wait for
// work of another thread to finish, never to measure time.
inline bool WaitUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 30000; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

} // namespace qeltest
