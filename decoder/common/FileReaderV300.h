// Reader of one-channel recordings of version 0x300, whose key-frame index is named by the
// trailer or lies in the side file "<path>.idx".
#pragma once

#include "decoder/common/FileReader.h"

class CFileReaderV300 : public CxFileReader {
public:
    BOOL Open(const wchar_t* path, BOOL infoOnly) override;
    void GetInfo(MediaFileInfo* out) override;
    uint32_t GetDuration() override { return m_header.Duration; }
    BOOL HasAudio() override { return m_header.v3.HasAudio; }
    uint32_t GetFrameInterval() override { return 1000 / EffectiveFramesPerSecond(); }
    uint32_t GetFramesPerSecond() override { return EffectiveFramesPerSecond(); }
    uint32_t GetWidth() override { return m_header.v3.Width; }
    uint32_t GetHeight() override { return m_header.v3.Height; }
    // keyFramesOnly: the frame at the index entry after the cursor.
    BOOL ReadFrame(BOOL keyFramesOnly, CxMemUnit** out) override;

protected:
    bool IsVideoType(uint8_t rawType) const override {
        return FrameKind(rawType) == kFrameKindVideo;
    }

private:
    // Duration from the side file's first and last entries; false when it has no usable pair.
    bool DurationFromSideFile();
};
