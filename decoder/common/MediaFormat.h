// The recording container: file header, frame header, trailer, key-frame index entries, and the
// records handed across the decoder libraries' interfaces (file information, GPS, margins, speed).
//
// Every record keeps its exact byte layout (little-endian, packed). Read them from raw bytes with
// memcpy (LoadRecord) rather than by casting a byte pointer.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little,
              "the container records are read in place as little-endian data");

// Magics and versions.
constexpr uint32_t kMediaFileMagic = 0x5AFACADA;
constexpr uint32_t kMediaVersion101 = 0x101;
constexpr uint32_t kMediaVersion102 = 0x102;
constexpr uint32_t kMediaVersion200 = 0x200;
constexpr uint32_t kMediaVersion300 = 0x300;

constexpr uint32_t kFrameMagic1 = 0x55667788;
constexpr uint32_t kFrameMagic2 = 0x11223344;
constexpr uint32_t kTrailerMagic1 = 0x44332211;
constexpr uint32_t kTrailerMagic2 = 0x88776655;

// Frame kinds (high nibble of a normalised Type; low nibble = channel 1 to 4).
constexpr uint8_t kFrameKindVideo = 1;
constexpr uint8_t kFrameKindAudio = 2;
constexpr uint8_t kFrameKindGps = 4;
constexpr uint8_t kFrameKindDiscard = 5; // dropped by the network input

constexpr uint32_t kMediaFileHeaderSize = 100;
constexpr uint32_t kMediaFrameHeaderSize = 20;
constexpr uint32_t kMediaFileTrailerSize = 20;
constexpr uint32_t kMediaIndexEntrySize = 8;
constexpr uint32_t kGpsPayloadSize = 40;
constexpr uint32_t kMaxChannels = 4;

// Side file of a version 0x300 recording without trailer: the recording's path + this suffix.
constexpr wchar_t kIndexSideFileSuffix[] = L".idx";
// At most this many bytes of a side file are loaded as the index.
constexpr uint32_t kSideIndexLoadLimit = 100000;

#pragma pack(push, 1)

// One channel of a version 0x300 file (TOSKDecoder reads these).
struct ChannelRecord {
    uint16_t Present; // non-zero: channel recorded
    uint16_t AudioFlag;
    uint16_t Width;
    uint16_t Height;
};

// Header bytes 38..99 of versions 0x101, 0x102 and 0x200.
struct MediaFileHeaderV1 {
    uint16_t Width;
    uint16_t Height;
    uint8_t HeaderByte;
    uint8_t HasAudio;
    uint32_t IndexOffset; // 0x101/0x102: file offset of the key-frame index, 0 = none
    uint32_t IndexSize;   // 0x101/0x102: index length in bytes, 0 = none
    uint8_t Reserved1[4];
    uint8_t ChannelEnabled[4]; // 0x200 only: element n-1 non-zero = channel n recorded
    uint8_t Reserved2[40];
};

// Header bytes 38..99 of version 0x300.
struct MediaFileHeaderV3 {
    uint8_t HeaderByte;
    uint8_t HasAudio;
    uint16_t Width;
    uint16_t Height;
    uint8_t Reserved1[4];
    ChannelRecord Channels[4];
    uint8_t Reserved2[20];
};

// At file offset 0.
struct MediaFileHeader {
    uint32_t Magic;
    uint32_t Version;
    char Name[20];       // NUL-terminated inside the 20 bytes when the recorder wrote it properly
    uint32_t Duration;   // whole seconds, 0 = unknown
    uint32_t HeaderWord; // carried into MediaFileInfo unchanged
    uint8_t Reserved;
    uint8_t FramesPerSecond;
    union {
        MediaFileHeaderV1 v1; // versions 0x101, 0x102, 0x200
        MediaFileHeaderV3 v3; // version 0x300
    };
};

// Precedes every frame's payload.
struct MediaFrameHeader {
    uint32_t Magic1;
    uint32_t Magic2;
    uint8_t Type; // kind << 4 | channel (0x200/0x300); kind alone in 0x101/0x102 files
    uint8_t KeyFrame;
    uint16_t PayloadLength;
    uint32_t TimestampLow; // capture time in ms
    uint32_t TimestampHigh;
};

// The last 20 bytes of a file of version 0x102 or later, when present.
struct MediaFileTrailer {
    uint32_t Magic1;
    uint32_t Magic2;
    uint32_t Duration;
    uint32_t IndexOffset;
    uint32_t IndexSize;
};

// One key frame per second of recording.
struct MediaIndexEntry {
    uint32_t Timestamp;  // low 32 bits of the frame's ms timestamp
    uint32_t FileOffset; // offset of the key frame's MediaFrameHeader
};

// What the GPS callbacks deliver.
struct GpsRecord {
    uint8_t Mark1;
    double Longitude; // dddmm.mmmm
    uint8_t Mark2;
    double Latitude; // ddmm.mmmm
    uint8_t Mark3;
    uint8_t Speed[4]; // a float in knots, as the recorder wrote it
    uint8_t Raw1[4];
    uint8_t Raw2[8];
};

struct MediaFileInfo {
    char Name[20];
    uint32_t Duration;
    uint32_t HeaderWord;
    uint16_t FramesPerSecond;
    uint16_t Reserved1;
    uint16_t Width;
    uint16_t Height;
    uint32_t HeaderByte;
    uint8_t Reserved2[8];
};

struct MediaFileInfoEx {
    char Name[20];
    uint32_t Duration;
    uint32_t HeaderWord;
    uint16_t FramesPerSecond;
    uint16_t VideoFound;
    uint16_t Width;
    uint16_t Height;
    uint32_t HeaderByte;
    uint32_t ChannelCount;
    uint8_t ChannelEnabled[4];
    uint32_t IndexOffset;
    uint32_t IndexSize;
};

#pragma pack(pop)

// Pixels taken off a window rectangle before a picture is drawn.
struct VideoMargins {
    int32_t Left;
    int32_t Top;
    int32_t Right;
    int32_t Bottom;
};

// -4..4: 0 normal, n > 0 plays 2^n times faster, n < 0 2^-n times slower.
using PlaySpeedLevel = int32_t;
constexpr PlaySpeedLevel kPlaySpeedMin = -4;
constexpr PlaySpeedLevel kPlaySpeedMax = 4;

// The frame interval at a speed level: the base interval shifted by the level; a level outside
// -4..4 keeps `current`.
constexpr uint32_t FrameIntervalForSpeed(uint32_t base, PlaySpeedLevel level, uint32_t current) {
    if (level < kPlaySpeedMin || level > kPlaySpeedMax)
        return current;
    return level >= 0 ? base >> level : base << -level;
}

static_assert(sizeof(ChannelRecord) == 8);
static_assert(sizeof(MediaFileHeaderV1) == 62 && sizeof(MediaFileHeaderV3) == 62);
static_assert(sizeof(MediaFileHeader) == 100);
static_assert(offsetof(MediaFileHeader, Version) == 4);
static_assert(offsetof(MediaFileHeader, Name) == 8);
static_assert(offsetof(MediaFileHeader, Duration) == 28);
static_assert(offsetof(MediaFileHeader, HeaderWord) == 32);
static_assert(offsetof(MediaFileHeader, FramesPerSecond) == 37);
static_assert(offsetof(MediaFileHeader, v1) == 38 && offsetof(MediaFileHeader, v3) == 38);
static_assert(38 + offsetof(MediaFileHeaderV1, Height) == 40);
static_assert(38 + offsetof(MediaFileHeaderV1, HeaderByte) == 42);
static_assert(38 + offsetof(MediaFileHeaderV1, HasAudio) == 43);
static_assert(38 + offsetof(MediaFileHeaderV1, IndexOffset) == 44);
static_assert(38 + offsetof(MediaFileHeaderV1, IndexSize) == 48);
static_assert(38 + offsetof(MediaFileHeaderV1, ChannelEnabled) == 56);
static_assert(38 + offsetof(MediaFileHeaderV3, HasAudio) == 39);
static_assert(38 + offsetof(MediaFileHeaderV3, Width) == 40);
static_assert(38 + offsetof(MediaFileHeaderV3, Height) == 42);
static_assert(38 + offsetof(MediaFileHeaderV3, Channels) == 48);
static_assert(38 + offsetof(MediaFileHeaderV3, Reserved2) == 80);

static_assert(sizeof(MediaFrameHeader) == 20);
static_assert(offsetof(MediaFrameHeader, Type) == 8);
static_assert(offsetof(MediaFrameHeader, KeyFrame) == 9);
static_assert(offsetof(MediaFrameHeader, PayloadLength) == 10);
static_assert(offsetof(MediaFrameHeader, TimestampLow) == 12);
static_assert(offsetof(MediaFrameHeader, TimestampHigh) == 16);

static_assert(sizeof(MediaFileTrailer) == 20);
static_assert(offsetof(MediaFileTrailer, Duration) == 8);
static_assert(offsetof(MediaFileTrailer, IndexOffset) == 12);
static_assert(offsetof(MediaFileTrailer, IndexSize) == 16);

static_assert(sizeof(MediaIndexEntry) == 8);

static_assert(sizeof(GpsRecord) == 35);
static_assert(offsetof(GpsRecord, Longitude) == 1);
static_assert(offsetof(GpsRecord, Mark2) == 9);
static_assert(offsetof(GpsRecord, Latitude) == 10);
static_assert(offsetof(GpsRecord, Mark3) == 18);
static_assert(offsetof(GpsRecord, Speed) == 19);
static_assert(offsetof(GpsRecord, Raw1) == 23);
static_assert(offsetof(GpsRecord, Raw2) == 27);

static_assert(sizeof(MediaFileInfo) == 48);
static_assert(offsetof(MediaFileInfo, Duration) == 20);
static_assert(offsetof(MediaFileInfo, HeaderWord) == 24);
static_assert(offsetof(MediaFileInfo, FramesPerSecond) == 28);
static_assert(offsetof(MediaFileInfo, Width) == 32);
static_assert(offsetof(MediaFileInfo, Height) == 34);
static_assert(offsetof(MediaFileInfo, HeaderByte) == 36);

static_assert(sizeof(MediaFileInfoEx) == 56);
static_assert(offsetof(MediaFileInfoEx, VideoFound) == 30);
static_assert(offsetof(MediaFileInfoEx, Width) == 32);
static_assert(offsetof(MediaFileInfoEx, HeaderByte) == 36);
static_assert(offsetof(MediaFileInfoEx, ChannelCount) == 40);
static_assert(offsetof(MediaFileInfoEx, ChannelEnabled) == 44);
static_assert(offsetof(MediaFileInfoEx, IndexOffset) == 48);
static_assert(offsetof(MediaFileInfoEx, IndexSize) == 52);

static_assert(sizeof(VideoMargins) == 16);

// Copies a record out of raw bytes (the bytes need not be aligned).
template <typename T> T LoadRecord(const void* bytes) {
    T record;
    std::memcpy(&record, bytes, sizeof(T));
    return record;
}

// Both frame magics match.
inline bool IsFrameHeader(const MediaFrameHeader& h) {
    return h.Magic1 == kFrameMagic1 && h.Magic2 == kFrameMagic2;
}
// Both trailer magics match.
inline bool IsFileTrailer(const MediaFileTrailer& t) {
    return t.Magic1 == kTrailerMagic1 && t.Magic2 == kTrailerMagic2;
}
inline uint64_t FrameTimestamp(const MediaFrameHeader& h) {
    return (static_cast<uint64_t>(h.TimestampHigh) << 32) | h.TimestampLow;
}
// Kind and channel of a normalised Type (kind in the high nibble).
constexpr uint8_t FrameKind(uint8_t type) {
    return type >> 4;
}
constexpr uint8_t FrameChannel(uint8_t type) {
    return type & 0x0F;
}
// Versions 0x101/0x102 store the kind alone; everything after the reader sees it in the high
// nibble.
constexpr uint8_t NormaliseV1Type(uint8_t type) {
    return static_cast<uint8_t>((type & 0x0F) << 4);
}

// Copies a fixed-size name field (`nameSize` bytes, NUL-terminated only when it is shorter) into
// `out`: cut at the first NUL, at most outSize - 1 characters, the rest of `out` zeroed.
void CopyRecordName(const char* name, size_t nameSize, char* out, size_t outSize);

// Parses a number the way the C run-time's text-to-double conversion does, independent of the
// process locale: leading white space skipped, conversion stops at the first character that cannot
// continue the number, no digits give 0.0.
double ParseGpsNumber(const char* text, size_t length);

// Turns a GPS frame payload into a GpsRecord. Bytes past `length` (a short payload) read as zero.
void ParseGpsPayload(const uint8_t* payload, size_t length, GpsRecord* out);
