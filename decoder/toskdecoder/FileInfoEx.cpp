#include "decoder/toskdecoder/FileInfoEx.h"

#include "decoder/common/RecordingHold.h"
#include "decoder/toskdecoder/CMultiChannelFile.h"

#include <platform/files.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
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

// A read-only descriptor of the recording. Opened without blocking, so that a FIFO or a device
// named as a recording cannot hang the call; only regular files have a length.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const std::string& path)
        : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {}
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
    // A version 0x300 recording without a trailer whose index is in its ".idx" side file.
    bool hasSideFile = false;
};

// The span of a side file's index (first to last entry) in whole seconds; 0 when the side file
// holds fewer than two entries or they do not move forward. The readers take the same.
uint32_t SideFileDuration(const ReadOnlyFile& side) {
    uint64_t length = 0;
    if (!side.IsOpen() || !side.Length(&length))
        return 0;
    const uint64_t entries = length / kMediaIndexEntrySize;
    if (entries < 2)
        return 0;
    uint8_t bytes[kMediaIndexEntrySize];
    if (!side.ReadAt(0, bytes, sizeof bytes))
        return 0;
    const MediaIndexEntry first = LoadRecord<MediaIndexEntry>(bytes);
    if (!side.ReadAt((entries - 1) * kMediaIndexEntrySize, bytes, sizeof bytes))
        return 0;
    const MediaIndexEntry last = LoadRecord<MediaIndexEntry>(bytes);
    return last.Timestamp > first.Timestamp ? (last.Timestamp - first.Timestamp) / 1000 : 0;
}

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
// *lastSpan: the seconds to the very last video frame, which the readers take as the duration of
// a recording without one.
uint32_t EstimateDuration(const ReadOnlyFile& file, uint64_t length, uint64_t first,
                          uint32_t* lastSpan) {
    *lastSpan = 0;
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
        if (skip == kEstimateSkippedFrames && FrameTimestamp(header) > first)
            *lastSpan = uint32_t(FrameTimestamp(header) - first) / 1000;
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

// The recording opened for the repair: for writing, without blocking, closed at the end.
class RepairFile {
public:
    explicit RepairFile(const std::string& path)
        : m_fd(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK)) {}
    ~RepairFile() {
        if (m_leased)
            ::fcntl(m_fd, F_SETLEASE, F_UNLCK);
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RepairFile(const RepairFile&) = delete;
    RepairFile& operator=(const RepairFile&) = delete;

    // The file may be changed: it is still the regular file of `length` bytes that was read, it
    // does not carry the read-only attribute (its owner may not write it: honoured also for
    // root), no reader of either library holds it, and no other open descriptor of it exists
    // anywhere (a copy, a recorder still writing, a player of another program): a write lease
    // is granted only then.
    bool MayChange(uint64_t length) {
        struct stat st {};
        if (m_fd < 0 || ::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) ||
            !(st.st_mode & S_IWUSR) || uint64_t(st.st_size) != length)
            return false;
        if (!CRecordingHold::TryExclusive(m_fd))
            return false;
        // Someone opening the file while the lease is held would break it with a signal; the
        // one chosen is ignored by default, and the lease is held only for the few calls below.
        ::fcntl(m_fd, F_SETSIG, SIGURG);
        m_leased = ::fcntl(m_fd, F_SETLEASE, F_WRLCK) == 0;
        return m_leased;
    }
    bool ReadAt(uint64_t offset, void* buffer, size_t count) const {
        return ::pread(m_fd, buffer, count, off_t(offset)) == ssize_t(count);
    }
    bool WriteAt(uint64_t offset, const void* buffer, size_t count) const {
        return ::pwrite(m_fd, buffer, count, off_t(offset)) == ssize_t(count);
    }
    void Truncate(uint64_t length) const { (void)::ftruncate(m_fd, off_t(length)); }
    void Flush() const { ::fdatasync(m_fd); }

private:
    int m_fd;
    bool m_leased = false;
};

// Writes `duration` into the recording when nobody else has it open and it has not changed
// since it was read. The file is left as it was when any step fails.
void StoreDuration(const std::string& utf8Path, const FileFacts& facts, uint32_t duration) {
    RepairFile file(utf8Path);
    if (!file.MayChange(facts.length))
        return;
    if (facts.length >= kMediaFileTrailerSize) {
        uint8_t last[kMediaFileTrailerSize];
        if (!file.ReadAt(facts.length - kMediaFileTrailerSize, last, sizeof last))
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
        if (!file.WriteAt(at, &duration, sizeof duration)) {
            // Put the old value back if part of it went in.
            file.WriteAt(at, &facts.trailer.Duration, sizeof duration);
        }
    } else {
        const MediaFileTrailer trailer{kTrailerMagic1, kTrailerMagic2, duration, 0, 0};
        if (!file.WriteAt(facts.length, &trailer, sizeof trailer))
            file.Truncate(facts.length);
    }
    file.Flush();
}

// Fills `out` from the recording as GetFileInfoEx describes; *repair is the estimated duration
// to write back, 0 for none. False when the file gives no information.
bool ReadInfo(const std::string& utf8Path, MediaFileInfoEx* out, FileFacts* facts,
              uint32_t* repair) {
    *repair = 0;
    ReadOnlyFile file(utf8Path);
    if (!file.IsOpen() || !file.Length(&facts->length))
        return false;

    uint8_t bytes[kMediaFileHeaderSize];
    if (!file.ReadAt(0, bytes, sizeof bytes))
        return false;
    const MediaFileHeader header = LoadRecord<MediaFileHeader>(bytes);
    if (header.Magic != kMediaFileMagic || !CMultiChannelFile::IsSupportedVersion(header.Version))
        return false;

    if (facts->length >= kMediaFileHeaderSize + kMediaFileTrailerSize) {
        uint8_t last[kMediaFileTrailerSize];
        if (file.ReadAt(facts->length - kMediaFileTrailerSize, last, sizeof last)) {
            facts->trailer = LoadRecord<MediaFileTrailer>(last);
            facts->hasTrailer = IsFileTrailer(facts->trailer);
        }
    }
    if (facts->hasTrailer) {
        out->Duration = facts->trailer.Duration;
        out->IndexOffset = facts->trailer.IndexOffset;
        out->IndexSize = facts->trailer.IndexSize;
    } else if (header.Version == kMediaVersion300) {
        // The side file names no offsets in the recording; its span is the duration.
        const ReadOnlyFile side(utf8Path + plat::Utf8Path(kIndexSideFileSuffix));
        uint64_t sideLength = 0;
        facts->hasSideFile = side.IsOpen() && side.Length(&sideLength);
        if (facts->hasSideFile)
            out->Duration = SideFileDuration(side);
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
        return false;
    if (!found)
        return false;
    out->VideoFound = 1;

    if (out->Duration == 0 || out->Duration >= kPlausibleDuration) {
        uint32_t lastSpan = 0;
        out->Duration = EstimateDuration(file, facts->length, first, &lastSpan);
        // What is written never tells less than the readers already take from the file.
        if (out->Duration > 0 && out->Duration < kPlausibleDuration)
            *repair =
                lastSpan < kPlausibleDuration ? std::max(out->Duration, lastSpan) : out->Duration;
    }
    return true;
}

} // namespace

BOOL GetFileInfoEx(const wchar_t* path, MediaFileInfoEx* out) {
    if (!path || !*path || !out)
        return FALSE;
    const std::string utf8Path = plat::Utf8Path(path);
    FileFacts facts;
    uint32_t repair = 0;
    if (!ReadInfo(utf8Path, out, &facts, &repair))
        return FALSE;
    // A recording indexed by a side file is never repaired: a trailer would hide the side file's
    // index from the readers, which look for it only when there is no trailer.
    if (repair && !facts.hasSideFile)
        StoreDuration(utf8Path, facts, repair);
    return TRUE;
}

} // namespace tosk
