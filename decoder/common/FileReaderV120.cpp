/*
 * Reads one-channel recordings of versions 0x101 and 0x102. Open takes duration and index position
 * from the header unless a trailer overrules them. ReadFrame then hands out units built by the
 * base class and moves the index cursor at key frames.
 */
#include "decoder/common/FileReaderV120.h"

namespace {
bool AcceptV120(uint32_t version) {
    return version == kMediaVersion101 || version == kMediaVersion102;
}
} // namespace

BOOL CFileReaderV120::Open(const wchar_t* path, BOOL infoOnly) {
    Close();
    m_index.Clear();
    if (!OpenHeader(path, AcceptV120))
        return FALSE;
    uint32_t indexOffset = m_header.v1.IndexOffset;
    uint32_t indexSize = m_header.v1.IndexSize;
    MediaFileTrailer trailer;
    if (m_header.Version >= kMediaVersion102 && ReadTrailer(&trailer)) {
        m_header.Duration = trailer.Duration;
        indexOffset = trailer.IndexOffset;
        indexSize = trailer.IndexSize;
    }
    // Runs before FinishOpen, which puts the file back at the first frame after the trailer,
    // estimate or index reads have moved it.
    if (infoOnly && m_header.Duration == 0)
        EstimateDuration(true);
    if (!infoOnly && indexOffset != 0 && indexSize != 0)
        m_index.Load(&m_file, indexOffset, indexSize);
    FinishOpen(path);
    return TRUE;
}

void CFileReaderV120::GetInfo(MediaFileInfo* out) {
    if (!out)
        return;
    CopyRecordName(m_header.Name, sizeof(m_header.Name), out->Name, sizeof(out->Name));
    out->Duration = m_header.Duration;
    out->HeaderWord = m_header.HeaderWord;
    out->FramesPerSecond = m_header.FramesPerSecond;
    out->Width = m_header.v1.Width;
    out->Height = m_header.v1.Height;
    out->HeaderByte = m_header.v1.HeaderByte;
}

BOOL CFileReaderV120::ReadFrame(BOOL keyFramesOnly, CxMemUnit** out) {
    if (!out)
        return FALSE;
    MediaFrameHeader raw;
    if (!ReadUnit(true, out, &raw))
        return FALSE;
    // The raw header keeps the stored Type, where video is plain 1; FrameKind would turn that into
    // 0.
    if (!keyFramesOnly && raw.Type == kFrameKindVideo && raw.KeyFrame == 1)
        m_index.Next();
    return TRUE;
}
