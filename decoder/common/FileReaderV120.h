// Reader of one-channel recordings of versions 0x101 and 0x102. Frames are handed on with the
// kind moved into the high nibble of Type.
#pragma once

#include "decoder/common/FileReader.h"

class CFileReaderV120 : public CxFileReader {
public:
    BOOL Open(const wchar_t* path, BOOL infoOnly) override;
    void GetInfo(MediaFileInfo* out) override;
    uint32_t GetDuration() override { return m_header.Duration; }
    BOOL HasAudio() override { return m_header.v1.HasAudio; }
    uint32_t GetFrameInterval() override { return 1000 / EffectiveFramesPerSecond(); }
    uint32_t GetFramesPerSecond() override { return EffectiveFramesPerSecond(); }
    uint32_t GetWidth() override { return m_header.v1.Width; }
    uint32_t GetHeight() override { return m_header.v1.Height; }
    BOOL ReadFrame(BOOL keyFramesOnly, CxMemUnit** out) override;

protected:
    bool IsVideoType(uint8_t rawType) const override { return rawType == kFrameKindVideo; }
};
