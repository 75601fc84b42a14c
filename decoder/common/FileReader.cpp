/*
 * The common ground of the recording readers: checking and opening a file, walking from frame to
 * frame, finding the next frame after damaged bytes, estimating the duration and seeking by
 * second. The methods work on one shared file position, so each one's effect on that position is
 * part of its contract. FinishOpen has to run before ReadUnit and Seek, because it records the
 * file length they check against. The base Open and ReadFrame only refuse; OpenReader picks the
 * derived reader that accepts the file.
 */
#include "decoder/common/FileReader.h"

#include "decoder/common/FileReaderV120.h"
#include "decoder/common/FileReaderV300.h"

#include <platform/files.h>

#include <algorithm>
#include <cstring>
#include <sys/stat.h>
#include <vector>

CxFileReader::~CxFileReader() {
    m_file.Close();
    m_index.Clear();
}

BOOL CxFileReader::Open(const wchar_t* path, BOOL infoOnly) {
    (void)path;
    (void)infoOnly;
    return FALSE;
}

void CxFileReader::Close() {
    m_hold.Release();
    m_file.Close();
}

void CxFileReader::GetInfo(MediaFileInfo* out) {
    (void)out;
}

BOOL CxFileReader::ReadFrame(BOOL keyFramesOnly, CxMemUnit** out) {
    (void)keyFramesOnly;
    (void)out;
    return FALSE;
}

// On success the file stays open just behind its header and m_header is filled. Every failure
// after the open closes the file again and leaves m_header as it was, so another attempt can start
// afresh.
bool CxFileReader::OpenHeader(const wchar_t* path, bool (*acceptVersion)(uint32_t)) {
    // Only regular files are recordings: a FIFO or a device would block or never end.
    struct stat st {};
    if (::stat(plat::Utf8Path(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (!m_file.Open(path, kWinFileRead))
        return false;
    uint8_t bytes[kMediaFileHeaderSize];
    if (m_file.Read(bytes, sizeof(bytes)) != sizeof(bytes)) {
        m_file.Close();
        return false;
    }
    MediaFileHeader header = LoadRecord<MediaFileHeader>(bytes);
    if (header.Magic != kMediaFileMagic || !acceptVersion(header.Version)) {
        m_file.Close();
        return false;
    }
    m_header = header;
    return true;
}

// Moves the file position to the end of the file, so frames can be read only after another seek,
// such as the one in FinishOpen. `trailer` is overwritten even when its contents turn out not to
// be a trailer.
bool CxFileReader::ReadTrailer(MediaFileTrailer* trailer) {
    const uint64_t length = m_file.GetLength();
    if (length < kMediaFileTrailerSize)
        return false;
    uint8_t bytes[kMediaFileTrailerSize];
    if (m_file.Seek(static_cast<int64_t>(length - kMediaFileTrailerSize), FILE_BEGIN) !=
            length - kMediaFileTrailerSize ||
        m_file.Read(bytes, sizeof(bytes)) != sizeof(bytes))
        return false;
    *trailer = LoadRecord<MediaFileTrailer>(bytes);
    return IsFileTrailer(*trailer);
}

void CxFileReader::FinishOpen(const wchar_t* path) {
    // The length is taken once, here. ReadUnit treats it as the end, so it does not deliver frames
    // appended to the file later.
    m_fileLength = m_file.GetLength();
    m_file.Seek(kMediaFileHeaderSize, FILE_BEGIN);
    m_path = path;
    m_hold.HoldShared(plat::Utf8Path(path));
}

// Searches forward from the current position for the next frame magic. On success the position is
// just behind the header found, the same as after an undamaged read. Only the eight magic bytes
// have been matched; the other header fields are as stored.
bool CxFileReader::Resync(MediaFrameHeader* header) {
    static constexpr uint8_t kMagic[8] = {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11};
    static_assert(kFrameMagic1 == 0x55667788 && kFrameMagic2 == 0x11223344);
    std::vector<uint8_t> chunk(64 * 1024);
    uint64_t at = m_file.GetPosition();
    for (;;) {
        // Each read moves the file by a whole chunk, but `at` advances by 7 bytes less (65,536 - 7
        // = 65,529), so the position has to be set again for every round.
        if (m_file.Seek(static_cast<int64_t>(at), FILE_BEGIN) != at)
            return false;
        const uint32_t got = m_file.Read(chunk.data(), static_cast<uint32_t>(chunk.size()));
        if (got < sizeof(kMagic))
            return false;
        const uint8_t* begin = chunk.data();
        const uint8_t* end = begin + got;
        const uint8_t* found = std::search(begin, end, kMagic, kMagic + sizeof(kMagic));
        if (found != end) {
            const uint64_t start = at + static_cast<uint64_t>(found - begin);
            // The header is read from the file again because the chunk may end inside it: a magic
            // 10 bytes before the chunk's end leaves half of the 20 header bytes outside.
            uint8_t bytes[kMediaFrameHeaderSize];
            if (m_file.Seek(static_cast<int64_t>(start), FILE_BEGIN) != start ||
                m_file.Read(bytes, sizeof(bytes)) != sizeof(bytes))
                return false;
            *header = LoadRecord<MediaFrameHeader>(bytes);
            return true;
        }
        if (got < chunk.size())
            return false; // searched up to the end of the file
        // The last 7 bytes may begin a magic that continues in the next chunk.
        at += got - (sizeof(kMagic) - 1);
    }
}

// Leaves the position just behind the header returned. After damage that header can lie well
// beyond the starting point, so callers work out a frame's start from the new position and not
// from the one they began with.
bool CxFileReader::ReadFrameHeader(MediaFrameHeader* header) {
    const uint64_t start = m_file.GetPosition();
    uint8_t bytes[kMediaFrameHeaderSize];
    if (m_file.Read(bytes, sizeof(bytes)) != sizeof(bytes))
        return false;
    *header = LoadRecord<MediaFrameHeader>(bytes);
    if (IsFrameHeader(*header))
        return true;
    // The search begins again at the first byte read, because the real magic may start within the
    // bytes just consumed.
    if (m_file.Seek(static_cast<int64_t>(start), FILE_BEGIN) != start)
        return false;
    return Resync(header);
}

// Delivers the next whole frame, header and payload, as one pool unit. `out` is set only on
// success, and a unit that cannot be filled goes back to the pool. `rawHeader` is written earlier,
// so it may have changed even when the result is false.
bool CxFileReader::ReadUnit(bool normaliseType, CxMemUnit** out, MediaFrameHeader* rawHeader,
                            bool share) {
    CMemUnitPool* pool = CMemUnitPool::Get();
    if (!pool)
        return false;
    // Sharing is a request only: where the file cannot lend its bytes, the frame is copied into
    // the unit instead.
    share = share && m_file.CanLend();
    for (;;) {
        if (IsAtEnd())
            return false;
        // The header, with the position left at its start.
        MediaFrameHeader header;
        const BYTE* at = share ? m_file.Peek(kMediaFrameHeaderSize) : nullptr;
        if (share && !at)
            return false; // fewer than 20 bytes left
        // The header is loaded inside the condition, so an intact shared frame needs no further
        // read. A missing peek or a wrong magic goes through ReadFrameHeader, which can
        // resynchronise.
        if (!at || !IsFrameHeader(header = LoadRecord<MediaFrameHeader>(at))) {
            if (!ReadFrameHeader(&header))
                return false;
            // ReadFrameHeader stops behind the header. Going back by its size brings both ways to
            // the frame's start, which the length check and both branches below rely on.
            m_file.Seek(-static_cast<int64_t>(kMediaFrameHeaderSize), FILE_CURRENT);
        }
        const uint32_t length = header.PayloadLength;
        // With a file length of 1,000, a frame at 900 with a 90-byte payload would end at 900 + 20
        // + 90 = 1,010 and is therefore not delivered.
        const uint32_t frameLength = kMediaFrameHeaderSize + length;
        // A frame that ends past the end of the file is not whole.
        if (m_file.GetPosition() + frameLength > m_fileLength)
            return false;
        if (frameLength > CxMemUnit::kCapacity) {
            // Cannot happen with a 16-bit length, but a unit is never written past its end.
            m_file.Seek(frameLength, FILE_CURRENT);
            continue;
        }
        CxMemUnit* unit = pool->Alloc();
        if (!unit)
            return false;
        *rawHeader = header;
        // `rawHeader` already holds the type as stored in the file; from here only the unit's
        // header changes.
        if (normaliseType)
            header.Type = NormaliseV1Type(header.Type);
        if (share) {
            // The frame stays where the read-ahead block holds it; the unit shares the block.
            CReadBlock* block = nullptr;
            BYTE* frame = m_file.Lend(frameLength, &block);
            if (!frame) {
                pool->Release(&unit);
                return false;
            }
            // The lent bytes start with the header as checked (Lend moves unlent bytes, it never
            // reads them again); they are the unit's own, so an old Type is normalised in place.
            if (normaliseType)
                frame[offsetof(MediaFrameHeader, Type)] = header.Type;
            unit->ShareFrame(block, frame, frameLength);
            // The next header (if the block holds it: the slack past a fill is part of the
            // block) is asked for now, so that fetching it overlaps the caller's work.
            __builtin_prefetch(frame + frameLength);
            __builtin_prefetch(frame + frameLength + kMediaFrameHeaderSize - 1);
        } else {
            // The header bytes in the file are skipped because the unit gets the local copy, whose
            // type may have been normalised.
            m_file.Seek(kMediaFrameHeaderSize, FILE_CURRENT);
            unit->Append(&header, kMediaFrameHeaderSize, 0);
            uint8_t* payload = unit->GetData() + kMediaFrameHeaderSize;
            if (length != 0 && m_file.Read(payload, length) != length) {
                pool->Release(&unit);
                return false;
            }
            // The payload is already in place: this only sets the unit's length.
            unit->Append(payload, length, kMediaFrameHeaderSize);
        }
        *out = unit;
        return true;
    }
}

// Sets m_header.Duration from the timestamps of the first and a late video frame, and leaves it
// alone when no plausible pair is found. The file position is not restored, so the caller has to
// seek before reading frames.
void CxFileReader::EstimateDuration(bool skipCandidates) {
    // 1. The first video frame among the first 100 frames (magics not checked).
    if (m_file.Seek(kMediaFileHeaderSize, FILE_BEGIN) != kMediaFileHeaderSize)
        return;
    bool found = false;
    uint64_t first = 0;
    for (int i = 0; i < 100 && !found; ++i) {
        uint8_t bytes[kMediaFrameHeaderSize];
        if (m_file.Read(bytes, sizeof(bytes)) != sizeof(bytes))
            break;
        MediaFrameHeader header = LoadRecord<MediaFrameHeader>(bytes);
        if (IsVideoType(header.Type)) {
            first = FrameTimestamp(header);
            found = true;
        } else {
            m_file.Seek(header.PayloadLength, FILE_CURRENT);
        }
    }
    if (!found)
        return;

    // 2. Backwards from the end, byte by byte, over at most kEstimateWindow bytes.
    const uint64_t length = m_file.GetLength();
    const uint64_t window = std::min<uint64_t>(length, kEstimateWindow);
    if (window < kMediaFrameHeaderSize)
        return;
    std::vector<uint8_t> tail(window);
    if (m_file.Seek(static_cast<int64_t>(length - window), FILE_BEGIN) != length - window ||
        m_file.Read(tail.data(), static_cast<uint32_t>(window)) != window)
        return;
    // In this mode the two video headers nearest the end are passed over before one is considered.
    int skip = skipCandidates ? 2 : 0;
    // `j` is the distance from the end of the file. It starts at the header size so that a
    // complete header always fits in the buffer.
    for (uint64_t j = kMediaFrameHeaderSize; j < window; ++j) {
        MediaFrameHeader header = LoadRecord<MediaFrameHeader>(tail.data() + (window - j));
        if (!IsFrameHeader(header) || !IsVideoType(header.Type))
            continue;
        if (skip > 0) {
            --skip;
            continue;
        }
        const uint64_t last = FrameTimestamp(header);
        const uint32_t difference = last > first ? static_cast<uint32_t>(last - first) : 0;
        // The last frame must be later than the first and give less than 4,000 seconds; otherwise
        // the search goes on towards the front. Timestamps 10,000 and 75,400 differ by 65,400 ms,
        // which is 65 seconds, or 66 when skipCandidates rounds up.
        if (last > first && difference / 1000 < 4000) {
            uint32_t seconds = difference / 1000;
            if (skipCandidates && difference % 1000)
                ++seconds;
            m_header.Duration = seconds;
            return;
        }
        // After a rejected candidate, the next video header is passed over as well.
        if (skipCandidates)
            skip = 1;
    }
}

// Channel 0 accepts video of any channel. The result is 0 when the file is closed or none of the
// first 100 frames matches.
uint64_t CxFileReader::FirstVideoTimestamp(uint8_t channel) {
    if (!m_file.IsOpen())
        return 0;
    // Saved and restored around the search, so a caller in the middle of reading carries on where
    // it was.
    const uint64_t position = m_file.GetPosition();
    uint64_t first = 0;
    if (m_file.Seek(kMediaFileHeaderSize, FILE_BEGIN) == kMediaFileHeaderSize) {
        for (int i = 0; i < 100; ++i) {
            MediaFrameHeader header;
            if (!ReadFrameHeader(&header))
                break;
            if (IsVideoType(header.Type) &&
                (channel == 0 || FrameChannel(header.Type) == channel)) {
                first = FrameTimestamp(header);
                break;
            }
            if (m_file.Seek(header.PayloadLength, FILE_CURRENT) > m_fileLength)
                break;
        }
    }
    m_file.Seek(static_cast<int64_t>(position), FILE_BEGIN);
    return first;
}

// Moves to the first video frame at or after the place found for `second` and returns its
// timestamp, with the position at the start of its header, ready for ReadUnit. A result of 0
// covers every failure.
uint64_t CxFileReader::Seek(uint32_t second) {
    if (!m_file.IsOpen() || m_header.Duration == 0)
        return 0;
    uint64_t offset = m_index.Lookup(second);
    if (offset == 0 || offset >= m_fileLength) {
        // When the index has entries but gives no usable offset for this second, the position goes
        // to the end of the file; the estimate below serves only files without an index.
        if (m_index.HasEntries()) {
            m_file.Seek(0, FILE_END);
            return 0;
        }
        // Proportional estimate, dividing first.
        const uint64_t step = (m_fileLength - kMediaFileHeaderSize) / m_header.Duration;
        // Tested by division beforehand, since the product itself could wrap round to a small,
        // plausible offset. The test for zero protects that division.
        if (second != 0 && step > UINT64_MAX / second) {
            m_file.Seek(0, FILE_END);
            return 0;
        }
        // If the part after the file header has 1,000,050 bytes and Duration is 100, step is
        // 10,000 and second 30 gives offset 300,000. That usually falls inside a frame, and
        // ReadFrameHeader then searches for the next magic.
        offset = step * second;
        if (offset >= m_fileLength) {
            m_file.Seek(0, FILE_END);
            return 0;
        }
    }
    if (m_file.Seek(static_cast<int64_t>(offset), FILE_BEGIN) != offset)
        return 0;
    for (;;) {
        MediaFrameHeader header;
        if (!ReadFrameHeader(&header))
            return 0;
        // Taken from the position after the read, because the header may have been found further
        // on than where the read began.
        const uint64_t start = m_file.GetPosition() - kMediaFrameHeaderSize;
        if (IsVideoType(header.Type)) {
            m_file.Seek(static_cast<int64_t>(start), FILE_BEGIN);
            return FrameTimestamp(header);
        }
        // Go on from the byte after this header.
    }
}

// Tries the V300 reader first and then the V120 one. A reader that refuses the file is destroyed,
// and null means that neither accepted it.
std::unique_ptr<CxFileReader> OpenReader(const wchar_t* path, BOOL infoOnly) {
    std::unique_ptr<CxFileReader> reader = std::make_unique<CFileReaderV300>();
    if (reader->Open(path, infoOnly))
        return reader;
    reader = std::make_unique<CFileReaderV120>();
    if (reader->Open(path, infoOnly))
        return reader;
    return nullptr;
}
