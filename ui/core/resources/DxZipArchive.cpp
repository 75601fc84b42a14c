/*
 * Reads ZIP entries from a file or a borrowed memory block. Open and OpenFromMemory set the
 * source, then ReadDirectory turns the central directory into m_entries, on which lookups and
 * extraction rely. Extraction goes back to the source for the local header, compares its sizes
 * with the directory, reads the packed bytes, inflates them if needed and checks the CRC before
 * handing them over. ReadAt is the one way to the source's bytes and checks each range against
 * m_sourceSize. Error exits set the last error through Fail or keep the one a system call left.
 */
#include "ui/core/resources/DxZipArchive.h"

#include <platform/files.h>
#include <platform/text.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace ZeDiruvu {

namespace {

constexpr DWORD kEndSignature = 0x06054B50;
constexpr DWORD kCentralSignature = 0x02014B50;
constexpr DWORD kLocalSignature = 0x04034B50;
constexpr DWORD kEndSize = 22;
constexpr DWORD kCentralSize = 46;
constexpr DWORD kLocalSize = 30;
constexpr WORD kFlagEncrypted = 0x0001;
constexpr WORD kFlagUtf8Name = 0x0800;
constexpr WORD kMethodStored = 0;
constexpr WORD kMethodDeflate = 8;
constexpr int kMaxNameLength = 260;

// Assembles the value byte by byte, so fields need no alignment and the machine's byte order does
// not matter: the bytes 50 4B read as 0x4B50.
WORD Le16(const BYTE* p) {
    return static_cast<WORD>(p[0] | (p[1] << 8));
}
DWORD Le32(const BYTE* p) {
    // The casts come before the shifts because p[3] << 24 as an int could run into the sign bit.
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) |
           (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[3]) << 24);
}

// Returns false so that an error exit fits in one statement; in the BOOL methods the result
// converts to FALSE.
bool Fail(DWORD error) {
    SetLastError(error);
    return false;
}

void SlashesToBackslashes(std::wstring& name) {
    std::replace(name.begin(), name.end(), L'/', L'\\');
}

std::wstring DecodeName(std::string_view raw, WORD flags) {
    std::wstring name;
    if (flags & kFlagUtf8Name) {
        name = plat::Utf8ToWide(raw);
    } else if (!raw.empty()) {
        int length = static_cast<int>(raw.size());
        // The first call only measures and the second fills the string. A name that cannot be
        // converted stays empty, and FindEntry never matches an empty name.
        int n = MultiByteToWideChar(CP_OEMCP, 0, raw.data(), length, nullptr, 0);
        if (n > 0) {
            name.resize(static_cast<size_t>(n));
            MultiByteToWideChar(CP_OEMCP, 0, raw.data(), length, name.data(), n);
        }
    }
    SlashesToBackslashes(name);
    return name;
}

// Tools that store UTF-8 names without setting flag bit 11 (Info-ZIP on Linux does): such a name
// is also found by its UTF-8 reading. Empty when the name is ASCII, flagged, or not UTF-8.
std::wstring DecodeUnflaggedUtf8Name(std::string_view raw, WORD flags) {
    std::wstring name;
    if ((flags & kFlagUtf8Name) ||
        std::all_of(raw.begin(), raw.end(), [](char c) { return (c & 0x80) == 0; }) ||
        !plat::Utf8ToWideStrict(raw, name))
        return std::wstring();
    SlashesToBackslashes(name);
    return name;
}

// Inflates a raw deflate stream into exactly `size` bytes. The output grows with what the stream
// really produces, so a size declared by the file costs memory only when the data is there.
bool InflateRaw(const BYTE* input, DWORD inputSize, DWORD size, std::vector<BYTE>& output) {
    z_stream stream{};
    // Negative window bits select raw deflate without a zlib header, which is the form ZIP uses;
    // 15 allows the full 32 KB window.
    if (inflateInit2(&stream, -15) != Z_OK)
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    stream.next_in = const_cast<Bytef*>(input);
    stream.avail_in = inputSize;
    BYTE spare = 0;
    int result = Z_OK;
    try {
        // Starts with at most four times the larger of the input size and 64 KB. For 1000 input
        // bytes and a declared size of 1000000 the buffer starts at 262144, then grows to 524288
        // and at last to 1000000, each time only after it has been filled.
        output.resize(std::min<DWORD>(size, std::max<DWORD>(inputSize, 1u << 16) * 4));
        for (;;) {
            size_t done = stream.total_out;
            if (done == output.size() && output.size() < size)
                output.resize(std::min<size_t>(size, output.size() * 2));
            // With the output full, a byte of spare room shows whether the stream goes on.
            stream.next_out = done < output.size() ? output.data() + done : &spare;
            stream.avail_out = done < output.size() ? static_cast<uInt>(output.size() - done) : 1;
            result = inflate(&stream, Z_NO_FLUSH);
            // A total above `size` means the spare byte was written, so the stream holds more than
            // the entry declares. Any result but Z_OK ends the loop, the normal end of the stream
            // included.
            if (result != Z_OK || stream.total_out > size)
                break;
            if (stream.avail_in == 0 && stream.avail_out > 0)
                break; // input used up without reaching the end of the stream
        }
    } catch (const std::bad_alloc&) {
        // Unwinding does not release zlib's own state, so it is freed on this path as well.
        inflateEnd(&stream);
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    // Both tests are needed: a stream can end with fewer bytes than declared, or fill the output
    // without ever reaching its end mark.
    bool good = result == Z_STREAM_END && stream.total_out == size;
    inflateEnd(&stream);
    if (!good)
        return Fail(ERROR_INVALID_DATA);
    output.resize(size);
    return true;
}

} // namespace

CDxZipArchive::CDxZipArchive() : m_file(INVALID_HANDLE_VALUE) {}

CDxZipArchive::~CDxZipArchive() {
    Close();
}

BOOL CDxZipArchive::Open(LPCWSTR path) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return FALSE;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) {
        DWORD error = GetLastError();
        CloseHandle(file);
        return Fail(error);
    }
    // The old archive is given up only once the new file is open and its size is known. From here
    // on a failure leaves the object closed.
    Close();
    m_file = file;
    m_sourceSize = static_cast<ULONGLONG>(size.QuadPart);
    if (!ReadDirectory()) {
        // Taken before Close, whose own system calls may overwrite the last error.
        DWORD error = GetLastError();
        Close();
        return Fail(error);
    }
    return TRUE;
}

BOOL CDxZipArchive::OpenFromMemory(const void* data, DWORD size) {
    // Rejected before Close, so bad arguments leave the current archive open.
    if (!data || size == 0)
        return Fail(ERROR_INVALID_PARAMETER);
    Close();
    m_memory.Attach(static_cast<const BYTE*>(data), size);
    m_sourceSize = size;
    if (!ReadDirectory()) {
        DWORD error = GetLastError();
        Close();
        return Fail(error);
    }
    return TRUE;
}

BOOL CDxZipArchive::IsOpen() const {
    return m_file != INVALID_HANDLE_VALUE || m_memory.IsValid();
}

// Runs before each new source is set, after a failed directory read and in the destructor.
// Resetting m_file keeps a second call from closing the same handle twice.
void CDxZipArchive::Close() {
    m_entries.clear();
    m_directory.clear();
    std::memset(m_endRecord, 0, sizeof(m_endRecord));
    m_memory.Clear();
    m_sourceSize = 0;
    if (m_file != INVALID_HANDLE_VALUE) {
        CloseHandle(m_file);
        m_file = INVALID_HANDLE_VALUE;
    }
}

int CDxZipArchive::GetEntryCount() const {
    return static_cast<int>(m_entries.size());
}

bool CDxZipArchive::ReadAt(ULONGLONG offset, void* destination, DWORD count) {
    // Written as a subtraction so that offset + count is never formed and cannot wrap. With 100
    // source bytes, offset 90 and count 20 fail because 20 > 10, while offset 100 with count 0
    // passes.
    if (offset > m_sourceSize || count > m_sourceSize - offset)
        return Fail(ERROR_INVALID_DATA);
    if (count == 0)
        return true;
    if (m_memory.IsValid()) {
        std::memcpy(destination, m_memory.GetData() + offset, count);
        return true;
    }
    LARGE_INTEGER position{static_cast<LONGLONG>(offset)};
    // Each read sets the position first, so it does not depend on where the last one ended. The
    // position belongs to the handle, so two threads must not read from one archive at the same
    // time.
    if (!SetFilePointerEx(m_file, position, nullptr, FILE_BEGIN))
        return false;
    DWORD read = 0;
    if (!ReadFile(m_file, destination, count, &read, nullptr))
        return false;
    // ReadFile reports success with fewer bytes at the end of a file, so a short read has to be
    // turned into an error here.
    return read == count || Fail(ERROR_HANDLE_EOF);
}

bool CDxZipArchive::ReadDirectory() {
    // The size test comes first because the subtraction would wrap for a source under 22 bytes.
    if (m_sourceSize < kEndSize || !ReadAt(m_sourceSize - kEndSize, m_endRecord, kEndSize))
        return Fail(ERROR_BAD_FORMAT);
    if (Le32(m_endRecord) != kEndSignature)
        return Fail(ERROR_BAD_FORMAT);
    WORD count = Le16(m_endRecord + 8);
    DWORD directorySize = Le32(m_endRecord + 12);
    // The directory ends where the end record begins.
    if (directorySize > m_sourceSize - kEndSize)
        return Fail(ERROR_BAD_FORMAT);
    // Both sizes are bounded by now: the directory fits in the source, and a 16-bit count cannot
    // exceed 65535.
    try {
        m_directory.resize(directorySize);
        m_entries.reserve(count);
    } catch (const std::bad_alloc&) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    // The directory's place is worked out backwards from the end record: in a 1000-byte source
    // with a 200-byte directory it starts at 1000 - 22 - 200 = 778.
    if (!ReadAt(m_sourceSize - kEndSize - directorySize, m_directory.data(), directorySize))
        return false;

    size_t at = 0;
    for (WORD i = 0; i < count; ++i) {
        // `at` never passes directorySize, because `next` is checked below before it is taken
        // over, so this subtraction cannot wrap.
        if (directorySize - at < kCentralSize)
            return Fail(ERROR_BAD_FORMAT);
        const BYTE* header = m_directory.data() + at;
        if (Le32(header) != kCentralSignature)
            return Fail(ERROR_BAD_FORMAT);
        WORD nameLength = Le16(header + 28);
        // Name, extra field and comment follow the fixed 46 bytes. A record at 0 with a 10-byte
        // name and nothing else puts the next one at 56.
        size_t next = at + kCentralSize + nameLength + Le16(header + 30) + Le16(header + 32);
        if (next > directorySize)
            return Fail(ERROR_BAD_FORMAT);
        Entry entry;
        entry.flags = Le16(header + 8);
        entry.method = Le16(header + 10);
        entry.crc = Le32(header + 16);
        entry.compressedSize = Le32(header + 20);
        entry.size = Le32(header + 24);
        entry.localOffset = Le32(header + 42);
        // The name in the directory has no terminator, so its length has to travel with the
        // pointer.
        std::string_view raw(reinterpret_cast<const char*>(header + kCentralSize), nameLength);
        entry.name = DecodeName(raw, entry.flags);
        entry.utf8Name = DecodeUnflaggedUtf8Name(raw, entry.flags);
        m_entries.push_back(std::move(entry));
        at = next;
    }
    return true;
}

// Scans in directory order, so the first of two entries with the same name wins. The caller's name
// is compared as given, and stored names have had '/' replaced, so it must be spelled with '\'.
int CDxZipArchive::FindEntry(LPCWSTR name) const {
    if (!name || !*name || std::wcslen(name) >= static_cast<size_t>(kMaxNameLength))
        return -1;
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (plat::CompareNoCase(m_entries[i].name, name) == 0 ||
            (!m_entries[i].utf8Name.empty() &&
             plat::CompareNoCase(m_entries[i].utf8Name, name) == 0))
            return static_cast<int>(i);
    return -1;
}

DWORD CDxZipArchive::GetEntrySize(LPCWSTR name) const {
    int index = FindEntry(name);
    return index < 0 ? 0 : m_entries[static_cast<size_t>(index)].size;
}

std::wstring CDxZipArchive::GetEntryName(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= m_entries.size())
        return std::wstring();
    return m_entries[static_cast<size_t>(index)].name;
}

BOOL CDxZipArchive::ExtractEntry(LPCWSTR name, CDxMemBuffer& out) {
    int index = FindEntry(name);
    // An unknown name returns before the other overload runs, so `out` is not cleared in this
    // case.
    if (index < 0)
        return Fail(ERROR_FILE_NOT_FOUND);
    return ExtractEntry(index, out);
}

BOOL CDxZipArchive::ExtractEntry(int index, CDxMemBuffer& out) {
    // Cleared first, so that a failure below does not leave the bytes of an earlier entry in the
    // buffer.
    out.Clear();
    if (!IsOpen() || index < 0 || static_cast<size_t>(index) >= m_entries.size())
        return Fail(ERROR_FILE_NOT_FOUND);
    const Entry& entry = m_entries[static_cast<size_t>(index)];

    BYTE local[kLocalSize];
    if (!ReadAt(entry.localOffset, local, kLocalSize))
        return FALSE;
    if (Le32(local) != kLocalSignature)
        return Fail(ERROR_BAD_FORMAT);
    // Flags and method are taken from the local header here, not from the directory's values in
    // `entry`.
    WORD flags = Le16(local + 6);
    WORD method = Le16(local + 8);
    DWORD compressedSize = Le32(local + 18);
    DWORD size = Le32(local + 22);
    if (flags & kFlagEncrypted)
        return Fail(ERROR_NOT_SUPPORTED);
    if (method != kMethodStored && method != kMethodDeflate)
        return Fail(ERROR_NOT_SUPPORTED);
    // The local header must carry the sizes the directory announces (an entry written with a
    // trailing data descriptor has zeros here), and stored data is its own size.
    if (size != entry.size || compressedSize != entry.compressedSize)
        return Fail(ERROR_BAD_FORMAT);
    if (method == kMethodStored && compressedSize != size)
        return Fail(ERROR_BAD_FORMAT);
    // The lengths come from the local header because its extra field may differ from the
    // directory's. A header at 100 with a 10-byte name and no extra field puts the data at 100 +
    // 30 + 10 = 140. The sum is 64-bit so that offsets near 4 GB do not wrap.
    ULONGLONG dataOffset =
        ULONGLONG{entry.localOffset} + kLocalSize + Le16(local + 26) + Le16(local + 28);
    // Checked before the allocation, so a false compressed size cannot ask for more memory than
    // the source has bytes.
    if (dataOffset > m_sourceSize || compressedSize > m_sourceSize - dataOffset)
        return Fail(ERROR_INVALID_DATA);

    std::vector<BYTE> data;
    try {
        data.resize(compressedSize);
    } catch (const std::bad_alloc&) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    if (!ReadAt(dataOffset, data.data(), compressedSize))
        return FALSE;
    if (method == kMethodDeflate) {
        std::vector<BYTE> inflated;
        if (!InflateRaw(data.data(), compressedSize, size, inflated))
            return FALSE;
        data = std::move(inflated);
    }
    uLong crc = crc32(0L, Z_NULL, 0);
    // An empty entry keeps the starting value 0, so the CRC in the directory must be 0 as well.
    if (!data.empty())
        crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
    if (crc != entry.crc)
        return Fail(ERROR_CRC);
    out.Adopt(std::move(data));
    return TRUE;
}

BOOL CDxZipArchive::ReadEntry(LPCWSTR name, void* buffer, DWORD capacity) {
    // Extraction goes to a private buffer, so `buffer` is written only when the whole entry is
    // good and fits. The capacity test therefore comes after the full work of extracting;
    // GetEntrySize tells the needed capacity beforehand.
    CDxMemBuffer entry;
    if (!ExtractEntry(name, entry))
        return FALSE;
    if (capacity < entry.GetSize())
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    if (entry.GetSize())
        std::memcpy(buffer, entry.GetData(), entry.GetSize());
    return TRUE;
}

} // namespace ZeDiruvu
