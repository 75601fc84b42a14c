#include "decoder/toskdecoder/FileInfoEx.h"

#include "decoder/toskdecoder/CMultiChannelFile.h"
#include "decoder/toskdecoder/CRecordingHold.h"

#include "decoder/common/WinFile.h"

#include <platform/files.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tosk {

namespace {

// How far back from the end the estimate searches.
constexpr uint64_t kEstimateWindow = 0x500000;
// Frame headers looked at for the first video frame.
constexpr int kFramesForVideo = 100;

// A read-only descriptor of the recording.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const std::string& path)
        : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~ReadOnlyFile() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    bool Length(uint64_t* length) const {
        struct stat st {};
        if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        *length = uint64_t(st.st_size);
        return true;
    }
    // Exactly `count` bytes at `offset`, or false.
    bool ReadAt(uint64_t offset, void* buffer, size_t count) const {
        auto* out = static_cast<uint8_t*>(buffer);
        size_t done = 0;
        while (done < count) {
            const ssize_t got = ::pread(m_fd, out + done, count - done, off_t(offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            done += size_t(got);
        }
        return true;
    }

private:
    int m_fd;
};

struct FileFacts {
    uint64_t length = 0;
    bool hasTrailer = false;
    MediaFileTrailer trailer{};
};

// The first video frame among the first 100 frame headers from offset 100 (payloads skipped by
// their length; the magics are not required). False when a header cannot be read whole.
bool FindFirstVideo(const ReadOnlyFile& file, bool* found, uint64_t* timestamp) {
    *found = false;
    uint64_t at = kMediaFileHeaderSize;
    for (int i = 0; i < kFramesForVideo; ++i) {
        uint8_t bytes[kMediaFrameHeaderSize];
        if (!file.ReadAt(at, bytes, sizeof bytes))
            return false;
        const MediaFrameHeader header = LoadRecord<MediaFrameHeader>(bytes);
        if (FrameKind(header.Type) == kFrameKindVideo) {
            *found = true;
            *timestamp = FrameTimestamp(header);
            return true;
        }
        at += kMediaFrameHeaderSize + header.PayloadLength;
    }
    return true;
}

// Seconds between the first video frame and one near the end, as the estimate finds it: the last
// 50 video frames are passed over, then each candidate is compared, and after a comparison that
// fails one more candidate is passed over. The result of the last comparison made (0 for none).
uint32_t EstimateDuration(const ReadOnlyFile& file, uint64_t length, uint64_t first) {
    const uint64_t window = std::min<uint64_t>(length, kEstimateWindow);
    if (window <= kMediaFrameHeaderSize)
        return 0;
    std::vector<uint8_t> tail(window);
    if (!file.ReadAt(length - window, tail.data(), tail.size()))
        return 0;
    int skip = kEstimateSkippedFrames;
    uint32_t seconds = 0;
    for (uint64_t j = kMediaFrameHeaderSize; j < window; ++j) {
        const MediaFrameHeader header = LoadRecord<MediaFrameHeader>(tail.data() + (window - j));
        if (!IsFrameHeader(header) || FrameKind(header.Type) != kFrameKindVideo)
            continue;
        if (skip > 0) {
            --skip;
            continue;
        }
        const uint64_t candidate = FrameTimestamp(header);
        const uint32_t difference = candidate > first ? uint32_t(candidate - first) : 0;
        seconds = difference / 1000;
        if (candidate > first && seconds < kPlausibleDuration)
            return seconds;
        skip = 1;
    }
    return seconds;
}

// Writes `duration` into the recording when nobody holds it and it has not changed since it was
// read. The file is left as it was when any step fails.
void StoreDuration(const wchar_t* path, const std::string& utf8Path, const FileFacts& facts,
                   uint32_t duration) {
    // Refused while this process has the file open without sharing writes (a player of either
    // decoder library), and for files that cannot be written.
    CWinFile file;
    if (!file.Open(path, kWinFileReadWrite))
        return;
    // Refused while any process holds the recording.
    CRecordingHold hold;
    if (!hold.HoldExclusive(utf8Path))
        return;
    if (file.GetLength() != facts.length)
        return;
    uint8_t last[kMediaFileTrailerSize];
    if (facts.length >= kMediaFileTrailerSize) {
        if (file.Seek(int64_t(facts.length - kMediaFileTrailerSize), FILE_BEGIN) !=
                facts.length - kMediaFileTrailerSize ||
            file.Read(last, sizeof last) != sizeof last)
            return;
        const MediaFileTrailer now = LoadRecord<MediaFileTrailer>(last);
        if (IsFileTrailer(now) != facts.hasTrailer ||
            (facts.hasTrailer && std::memcmp(&now, &facts.trailer, sizeof now) != 0))
            return;
    }
    if (facts.hasTrailer) {
        // In place: the index fields stay as they are.
        const uint64_t at =
            facts.length - kMediaFileTrailerSize + offsetof(MediaFileTrailer, Duration);
        if (file.Seek(int64_t(at), FILE_BEGIN) != at)
            return;
        if (file.Write(&duration, sizeof duration) != sizeof duration) {
            // Put the old value back if part of it went in.
            file.Seek(int64_t(at), FILE_BEGIN);
            file.Write(&facts.trailer.Duration, sizeof duration);
        }
    } else {
        const MediaFileTrailer trailer{kTrailerMagic1, kTrailerMagic2, duration, 0, 0};
        if (file.Seek(0, FILE_END) != facts.length)
            return;
        if (file.Write(&trailer, sizeof trailer) != sizeof trailer)
            file.SetLength(facts.length);
    }
    file.Flush();
}

} // namespace

BOOL GetFileInfoEx(const wchar_t* path, MediaFileInfoEx* out) {
    if (!path || !*path || !out)
        return FALSE;
    const std::string utf8Path = plat::Utf8Path(path);
    ReadOnlyFile file(utf8Path);
    FileFacts facts;
    if (!file.IsOpen() || !file.Length(&facts.length))
        return FALSE;

    uint8_t bytes[kMediaFileHeaderSize];
    if (!file.ReadAt(0, bytes, sizeof bytes))
        return FALSE;
    const MediaFileHeader header = LoadRecord<MediaFileHeader>(bytes);
    if (header.Magic != kMediaFileMagic || !CMultiChannelFile::IsSupportedVersion(header.Version))
        return FALSE;

    if (facts.length >= kMediaFileHeaderSize + kMediaFileTrailerSize) {
        uint8_t last[kMediaFileTrailerSize];
        if (file.ReadAt(facts.length - kMediaFileTrailerSize, last, sizeof last)) {
            facts.trailer = LoadRecord<MediaFileTrailer>(last);
            facts.hasTrailer = IsFileTrailer(facts.trailer);
        }
    }
    if (facts.hasTrailer) {
        out->Duration = facts.trailer.Duration;
        out->IndexOffset = facts.trailer.IndexOffset;
        out->IndexSize = facts.trailer.IndexSize;
    }

    uint32_t channels = 0;
    if (header.Version == kMediaVersion200) {
        CopyRecordName(header.Name, sizeof header.Name, out->Name, sizeof out->Name);
        out->HeaderWord = header.HeaderWord;
        out->FramesPerSecond = header.FramesPerSecond;
        out->Width = header.v1.Width;
        out->Height = header.v1.Height;
        out->HeaderByte = header.v1.HeaderByte;
        for (uint8_t enabled : header.v1.ChannelEnabled)
            channels += enabled ? 1 : 0;
    } else {
        // As the player reports a version 0x300 file: its channel records count.
        CopyRecordName(header.Name, sizeof header.Name, out->Name, sizeof out->Name);
        out->HeaderWord = header.HeaderWord;
        out->FramesPerSecond = header.FramesPerSecond;
        out->HeaderByte = header.v3.HeaderByte;
        for (const ChannelRecord& record : header.v3.Channels)
            channels += record.Present ? 1 : 0;
    }
    out->VideoFound = 0;
    out->ChannelCount = channels;

    bool found = false;
    uint64_t first = 0;
    if (!FindFirstVideo(file, &found, &first))
        return FALSE;
    if (!found)
        return FALSE;
    out->VideoFound = 1;

    if (out->Duration == 0 || out->Duration >= kPlausibleDuration) {
        out->Duration = EstimateDuration(file, facts.length, first);
        if (out->Duration > 0 && out->Duration < kPlausibleDuration)
            StoreDuration(path, utf8Path, facts, out->Duration);
    }
    return TRUE;
}

} // namespace tosk
