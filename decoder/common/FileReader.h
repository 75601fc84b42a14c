// CxFileReader: the base of the one-channel recording readers. A reader opens a recording, keeps
// its MediaFileHeader, finds the duration and the key-frame index, hands out frames one by one as
// frame units, and positions the file at a given second.
//
// A recording is outside input: every length and offset in it is checked, reading never leaves
// the file or a frame unit, and every search ends. Failures are reported by return values only.
#pragma once

#include "decoder/common/FrameIndex.h"
#include "decoder/common/MediaFormat.h"
#include "decoder/common/MemUnit.h"
#include "decoder/common/RecordingHold.h"
#include "decoder/common/WinFile.h"

#include <platform/types.h>

#include <cstdint>
#include <memory>
#include <string>

class CxFileReader {
public:
    CxFileReader() = default;
    // Closes the file and clears the index.
    virtual ~CxFileReader();
    CxFileReader(const CxFileReader&) = delete;
    CxFileReader& operator=(const CxFileReader&) = delete;

    // Opens a recording of the reader's versions. infoOnly: no index is loaded, and a missing
    // duration is estimated. A failed open leaves the reader closed.
    virtual BOOL Open(const wchar_t* path, BOOL infoOnly);
    virtual void Close();
    // Fills `out` (nothing for null); offsets 30 and 40..47 are left alone.
    virtual void GetInfo(MediaFileInfo* out);
    // Positions the file at the key frame of `second` and returns that frame's timestamp in ms;
    // 0 on failure (no file, unknown duration, no frame there).
    virtual uint64_t Seek(uint32_t second);
    virtual uint32_t GetDuration() = 0;
    virtual BOOL HasAudio() = 0;
    // 1000 / FramesPerSecond in ms; a header without a frame rate plays at 25 frames per second.
    virtual uint32_t GetFrameInterval() = 0;
    virtual uint32_t GetFramesPerSecond() = 0;
    virtual uint32_t GetWidth() = 0;
    virtual uint32_t GetHeight() = 0;
    // The next frame as a unit of the library's pool (*out); FALSE at the end of the recording or
    // when the frame cannot be read whole.
    virtual BOOL ReadFrame(BOOL keyFramesOnly, CxMemUnit** out);

    // The timestamp of the first video frame (of `channel` 1 to 4, where the frames name theirs;
    // 0: of any) among the first 100 frames, in ms; 0 when there is none. The file's position is
    // kept. The moment the recording's positions count from, also where a seek comes before
    // anything was read.
    uint64_t FirstVideoTimestamp(uint8_t channel = 0);
    // No file open, or its position is at its end.
    bool IsAtEnd() const { return !m_file.IsOpen() || m_file.IsAtEnd(); }
    const MediaFileHeader& GetHeader() const { return m_header; }
    CFrameIndex& GetIndex() { return m_index; }
    const std::wstring& GetPath() const { return m_path; }
    uint64_t GetFileLength() const { return m_fileLength; }

protected:
    // The frame rate used when the header gives none.
    static constexpr uint32_t kDefaultFramesPerSecond = 25;
    // How far back from the end the duration estimate searches.
    static constexpr uint32_t kEstimateWindow = 0x500000;

    // Whether a raw (as stored) Type byte names a video frame in this reader's versions.
    virtual bool IsVideoType(uint8_t rawType) const = 0;

    // Opens the file (read-only, not shared) and reads and checks the header: magic, and a version
    // accepted by `acceptVersion`. Closes the file on failure.
    bool OpenHeader(const wchar_t* path, bool (*acceptVersion)(uint32_t));
    // The last 20 bytes when they are a trailer.
    bool ReadTrailer(MediaFileTrailer* trailer);
    // Finishes a successful open: file length, position at the first frame, path.
    void FinishOpen(const wchar_t* path);

    // Searches forward from the current position for the two frame magics and reads the header
    // there. FALSE at the end of the file.
    bool Resync(MediaFrameHeader* header);
    // Reads the header at the current position, resynchronising when it is not one.
    bool ReadFrameHeader(MediaFrameHeader* header);
    // Reads the frame at the current position (header and payload) into a pooled unit.
    // `normaliseType` moves an old Type byte's kind into the high nibble. `share`: the unit may
    // share the file's read-ahead block instead of holding a copy (reading on: the block fills up
    // with the frames that follow); otherwise the frame is copied into the unit.
    bool ReadUnit(bool normaliseType, CxMemUnit** out, MediaFrameHeader* rawHeader,
                  bool share = true);

    // Duration from the first video frame and one of the last ones. `skipCandidates`: pass over
    // the two last video frames and one more after every failed comparison, and round up.
    void EstimateDuration(bool skipCandidates);

    uint32_t EffectiveFramesPerSecond() const {
        return m_header.FramesPerSecond ? m_header.FramesPerSecond : kDefaultFramesPerSecond;
    }

    CWinFile m_file;
    // Held shared while the file is open, so that the duration repair leaves it alone.
    CRecordingHold m_hold;
    std::wstring m_path;
    uint64_t m_fileLength = 0;
    CFrameIndex m_index;
    MediaFileHeader m_header{};
};

// Opens `path` with the reader that accepts it (version 0x300 first, then 0x101/0x102);
// nullptr when none does.
std::unique_ptr<CxFileReader> OpenReader(const wchar_t* path, BOOL infoOnly);
