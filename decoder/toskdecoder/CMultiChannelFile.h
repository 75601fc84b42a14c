// The reader of the recordings that hold up to four channels in one file: version 0x200 (channels
// named by ChannelEnabled) and version 0x300 (channel records). Frames keep their Type byte as
// stored: kind in the high nibble, channel number 1 to 4 in the low nibble.
//
// Duration and key-frame index come from the trailer; a version 0x300 file without one takes them
// from its ".idx" side file; without either the duration is estimated from the first and the last
// video frames, so that seeking works on recordings that cannot be repaired (read-only media).
// Files with any other version, or without a frame rate, are refused.
#pragma once

#include "decoder/common/FileReader.h"

namespace tosk {

class CMultiChannelFile : public CxFileReader {
public:
    CMultiChannelFile() = default;
    ~CMultiChannelFile() override { Close(); }

    // infoOnly is ignored: the index is always loaded.
    BOOL Open(const wchar_t* path, BOOL infoOnly) override;
    void Close() override;
    // The next frame of any channel; keyFramesOnly is ignored.
    BOOL ReadFrame(BOOL keyFramesOnly, CxMemUnit** out) override;

    uint32_t GetDuration() override { return m_header.Duration; }
    BOOL HasAudio() override;
    uint32_t GetFrameInterval() override { return 1000 / GetFramesPerSecond(); }
    uint32_t GetFramesPerSecond() override { return m_header.FramesPerSecond; }
    uint32_t GetWidth() override;
    uint32_t GetHeight() override;

    uint32_t Version() const { return m_header.Version; }
    // The trailer's fields, when the file has one.
    bool HasTrailer() const { return m_hasTrailer; }
    const MediaFileTrailer& Trailer() const { return m_trailer; }
    // The channel records of slots 0 to 3 (a version 0x200 file gets one per enabled channel).
    ChannelRecord Channel(int slot) const;

    static bool IsSupportedVersion(uint32_t version) {
        return version == kMediaVersion200 || version == kMediaVersion300;
    }

protected:
    bool IsVideoType(uint8_t rawType) const override {
        return FrameKind(rawType) == kFrameKindVideo;
    }

private:
    bool DurationFromSideFile();

    bool m_hasTrailer = false;
    MediaFileTrailer m_trailer{};
};

} // namespace tosk
