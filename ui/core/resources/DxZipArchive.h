// The skin archive: a read-only reader for the ZIP files that hold every resource of the
// framework (string table, skins, styles, layouts, images).
//
// The subset read: one disk, no archive comment (the end record must be the last 22 bytes),
// stored (0) or raw-deflated (8) entries, no encryption, sizes in the local header (no trailing
// data descriptor). Entry names are UTF-8 when the entry's flag bit 11 says so and in the OEM code
// page otherwise (an unflagged name that is valid UTF-8 is found by that reading too); '/' in
// them reads as '\', and lookups ignore case ("layout\mainframe.xml").
//
// A skin file is outside input (a user may replace it): every offset and length is checked
// against what was read, sizes come only from the file within the bounds the file itself allows,
// a short or overlong deflate stream is an error and the CRC-32 of every entry is verified. A
// damaged archive fails to open or its damaged entries fail to read, with the last error set.
#pragma once

#include "ui/core/resources/DxMemBuffer.h"

#include <platform/types.h>

#include <string>
#include <vector>

#ifndef ERROR_BAD_FORMAT
#define ERROR_BAD_FORMAT 11L
#endif
#ifndef ERROR_INVALID_DATA
#define ERROR_INVALID_DATA 13L
#endif
#ifndef ERROR_CRC
#define ERROR_CRC 23L
#endif
#ifndef ERROR_NOT_SUPPORTED
#define ERROR_NOT_SUPPORTED 50L
#endif

namespace ZeDiruvu {

class CDxImgBase;

class CDxZipArchive {
public:
    CDxZipArchive();
    ~CDxZipArchive();
    CDxZipArchive(const CDxZipArchive&) = delete;
    CDxZipArchive& operator=(const CDxZipArchive&) = delete;

    // Opens a file and reads its central directory. When the file cannot be opened, an archive
    // that was open stays open; when its directory is unreadable the archive is left closed.
    BOOL Open(LPCWSTR path);
    // Reads an archive held in memory (borrowed: the bytes must outlive the archive or the next
    // Open). Stands in for archives kept in a module's resources.
    BOOL OpenFromMemory(const void* data, DWORD size);
    BOOL IsOpen() const;
    void Close();

    int GetEntryCount() const;
    // Uncompressed size from the central directory; 0 when there is no such entry.
    DWORD GetEntrySize(LPCWSTR name) const;
    // Extracts the entry and copies it to `buffer`. False when missing or damaged, and with
    // ERROR_INSUFFICIENT_BUFFER when `capacity` is smaller than the entry.
    BOOL ReadEntry(LPCWSTR name, void* buffer, DWORD capacity);
    // Extracts the entry into `out` (which then owns the bytes).
    BOOL ExtractEntry(LPCWSTR name, CDxMemBuffer& out);
    // A new image (one reference for the caller) decoded from the entry, or NULL when the entry
    // is missing or damaged. Undecodable data gives a null image (IsNull), not NULL.
    CDxImgBase* LoadImageFromEntry(LPCWSTR name);

    // The name of entry i as looked up (separators as '\'); empty when out of range.
    std::wstring GetEntryName(int index) const;
    BOOL ExtractEntry(int index, CDxMemBuffer& out);

private:
    struct Entry {
        std::wstring name;
        std::wstring utf8Name; // second reading of an unflagged non-ASCII name, or empty
        WORD flags;
        WORD method;
        DWORD crc;
        DWORD compressedSize;
        DWORD size;
        DWORD localOffset;
    };

    bool ReadDirectory();
    bool ReadAt(ULONGLONG offset, void* destination, DWORD count);
    int FindEntry(LPCWSTR name) const;

    HANDLE m_file;
    CDxMemBuffer m_memory;
    ULONGLONG m_sourceSize = 0;
    BYTE m_endRecord[22] = {};
    std::vector<BYTE> m_directory;
    std::vector<Entry> m_entries;
};

} // namespace ZeDiruvu
