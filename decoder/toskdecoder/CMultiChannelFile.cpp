/*
 * Opens a multi-channel recording and settles its duration and index before any frame is read.
 * Open checks the header, then tries the trailer, the side file and the estimate in that order,
 * and the size, audio and channel queries answer from the header it loaded. Those queries choose
 * between the two header layouts by version, so they mean something only after a successful Open.
 */
#include "decoder/toskdecoder/CMultiChannelFile.h"

#include <platform/files.h>

namespace tosk {

namespace {
bool AcceptMultiChannel(uint32_t version) {
    return CMultiChannelFile::IsSupportedVersion(version);
}
} // namespace

BOOL CMultiChannelFile::Open(const wchar_t* path, BOOL) {
    Close();
    m_index.Clear();
    m_hasTrailer = false;
    m_trailer = {};
    if (!path || !OpenHeader(path, AcceptMultiChannel))
        return FALSE;
    // GetFrameInterval divides 1000 by this value, so zero cannot be let through.
    if (m_header.FramesPerSecond == 0) { // no frame interval to pace by
        m_file.Close();
        return FALSE;
    }
    m_path = path; // the side file is named after it
    // The header's own Duration is not used: the trailer, the side file or the estimate decide.
    m_header.Duration = 0;
    m_hasTrailer = ReadTrailer(&m_trailer);
    if (m_hasTrailer) {
        m_header.Duration = m_trailer.Duration;
        // A zero offset or size means no index to load; the trailer's duration still counts.
        if (m_trailer.IndexOffset != 0 && m_trailer.IndexSize != 0)
            m_index.Load(&m_file, m_trailer.IndexOffset, m_trailer.IndexSize);
    } else if (m_header.Version == kMediaVersion300) {
        DurationFromSideFile();
        CWinFile side;
        if (side.Open((m_path + kIndexSideFileSuffix).c_str(), kWinFileRead))
            m_index.Load(&side, 0, kSideIndexLoadLimit);
    }
    if (!m_hasTrailer && m_header.Duration == 0)
        EstimateDuration(false);
    FinishOpen(path);
    return TRUE;
}

void CMultiChannelFile::Close() {
    CxFileReader::Close();
}

// On false the duration stays 0, which makes Open fall back to the estimate.
bool CMultiChannelFile::DurationFromSideFile() {
    CWinFile side;
    if (!side.Open((m_path + kIndexSideFileSuffix).c_str(), kWinFileRead))
        return false;
    // The division drops an incomplete entry at the end, and a time span needs two whole ones.
    const uint64_t entries = side.GetLength() / kMediaIndexEntrySize;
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
    // The stamps are unsigned, so a last one before the first would wrap to a huge duration.
    // Milliseconds become whole seconds: 1000 and 61500 give 60.
    if (last.Timestamp <= first.Timestamp)
        return false;
    m_header.Duration = (last.Timestamp - first.Timestamp) / 1000;
    return true;
}

BOOL CMultiChannelFile::ReadFrame(BOOL, CxMemUnit** out) {
    if (!out)
        return FALSE;
    MediaFrameHeader raw;
    return ReadUnit(false, out, &raw) ? TRUE : FALSE;
}

BOOL CMultiChannelFile::HasAudio() {
    return (m_header.Version == kMediaVersion300 ? m_header.v3.HasAudio : m_header.v1.HasAudio) !=
           0;
}

uint32_t CMultiChannelFile::GetWidth() {
    return m_header.Version == kMediaVersion300 ? m_header.v3.Width : m_header.v1.Width;
}

uint32_t CMultiChannelFile::GetHeight() {
    return m_header.Version == kMediaVersion300 ? m_header.v3.Height : m_header.v1.Height;
}

ChannelRecord CMultiChannelFile::Channel(int slot) const {
    if (slot < 0 || slot >= int(kMaxChannels))
        return {};
    if (m_header.Version == kMediaVersion300)
        return m_header.v3.Channels[slot];
    // Version 0x200 has one size and one audio flag for all channels, so a record is built from
    // them: 640 by 480 with audio gives {1, 1, 640, 480}. A disabled slot gets a zeroed record.
    if (m_header.v1.ChannelEnabled[slot] == 0)
        return {};
    return ChannelRecord{1, uint16_t(m_header.v1.HasAudio ? 1 : 0), m_header.v1.Width,
                         m_header.v1.Height};
}

} // namespace tosk
