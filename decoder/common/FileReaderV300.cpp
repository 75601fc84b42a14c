/*
 * Reads one-channel recordings of version 0x300. Open tries the trailer first for duration and
 * index, then the side file, and estimates the duration when neither gives one. ReadFrame either
 * reads on through the file or jumps from index entry to index entry, and both ways move the same
 * index cursor.
 */
#include "decoder/common/FileReaderV300.h"

namespace {
bool AcceptV300(uint32_t version) {
    return version == kMediaVersion300;
}
} // namespace

bool CFileReaderV300::DurationFromSideFile() {
    CWinFile side;
    if (!side.Open((m_path + kIndexSideFileSuffix).c_str(), kWinFileRead))
        return false;
    // Only the first and the last whole entry are needed, whatever the side file's size.
    const uint64_t entries = side.GetLength() / kMediaIndexEntrySize;
    // The division drops a partly written last entry: 8004 bytes give 1000 entries, the last at
    // offset 7992.
    if (entries < 2)
        return false;
    uint8_t bytes[kMediaIndexEntrySize];
    if (side.Read(bytes, sizeof(bytes)) != sizeof(bytes))
        return false;
    const MediaIndexEntry first = LoadRecord<MediaIndexEntry>(bytes);
    const uint64_t lastAt = (entries - 1) * kMediaIndexEntrySize;
    if (side.Seek(static_cast<int64_t>(lastAt), FILE_BEGIN) != lastAt ||
        side.Read(bytes, sizeof(bytes)) != sizeof(bytes))
        return false;
    const MediaIndexEntry last = LoadRecord<MediaIndexEntry>(bytes);
    // Timestamps hold only the low 32 bits, so a wrap between the two entries can end here, and
    // Open then estimates instead.
    if (last.Timestamp <= first.Timestamp)
        return false;
    // Milliseconds to whole seconds, rounded down: 5000 and 65900 give 60.
    m_header.Duration = (last.Timestamp - first.Timestamp) / 1000;
    return true;
}

BOOL CFileReaderV300::Open(const wchar_t* path, BOOL infoOnly) {
    Close();
    m_index.Clear();
    if (!OpenHeader(path, AcceptV300))
        return FALSE;
    m_path = path; // the side file is named after it
    uint32_t indexOffset = 0;
    uint32_t indexSize = 0;
    MediaFileTrailer trailer;
    const bool hasTrailer = ReadTrailer(&trailer);
    if (hasTrailer) {
        m_header.Duration = trailer.Duration;
        indexOffset = trailer.IndexOffset;
        indexSize = trailer.IndexSize;
    } else if (!DurationFromSideFile()) {
        EstimateDuration(false);
    }
    if (!infoOnly) {
        // A trailer that names no index also leads to the side file; its duration still stands.
        if (hasTrailer && indexOffset != 0 && indexSize != 0) {
            m_index.Load(&m_file, indexOffset, indexSize);
        } else {
            CWinFile side;
            if (side.Open((m_path + kIndexSideFileSuffix).c_str(), kWinFileRead))
                m_index.Load(&side, 0, kSideIndexLoadLimit);
        }
    }
    FinishOpen(path);
    return TRUE;
}

void CFileReaderV300::GetInfo(MediaFileInfo* out) {
    if (!out)
        return;
    CopyRecordName(m_header.Name, sizeof(m_header.Name), out->Name, sizeof(out->Name));
    out->Duration = m_header.Duration;
    out->HeaderWord = m_header.HeaderWord;
    out->FramesPerSecond = m_header.FramesPerSecond;
    out->Width = m_header.v3.Width;
    out->Height = m_header.v3.Height;
    out->HeaderByte = m_header.v3.HeaderByte;
}

BOOL CFileReaderV300::ReadFrame(BOOL keyFramesOnly, CxMemUnit** out) {
    if (!out || IsAtEnd())
        return FALSE;
    if (keyFramesOnly) {
        const uint32_t offset = m_index.Next();
        // 0 means the cursor has run past the last entry, as the file header lies at offset 0 and
        // no frame can. Moving to the end of the file makes IsAtEnd true, so later calls stop at
        // the first check.
        if (offset == 0) {
            m_file.Seek(0, FILE_END);
            return FALSE;
        }
        m_file.Seek(offset, FILE_BEGIN);
    }
    MediaFrameHeader raw;
    // Key frames lie a second apart: each would hold a block of its own, so it is copied.
    if (!ReadUnit(false, out, &raw, !keyFramesOnly))
        return FALSE;
    // Only the cursor's step matters here, so the returned offset is dropped. In key-frames-only
    // play the cursor has already moved above.
    if (!keyFramesOnly && FrameKind(raw.Type) == kFrameKindVideo && raw.KeyFrame == 1)
        m_index.Next();
    return TRUE;
}
