// Builds small stored ZIP archives in memory for the loaders' tests (the archive reader itself is
// checked against Info-ZIP and Python in zip_archive_itest.cpp).
#pragma once

#include <platform/types.h>

#include <zlib.h>

#include <string>
#include <utility>
#include <vector>

namespace testzip {

// Assembles a ZIP archive in a byte vector, with every integer written low byte first. One pass
// over the entries writes each local header, name and data to the output and collects the matching
// central record in a second buffer. That buffer goes in after the last entry, and the end record
// closes the archive. Nothing is compressed, so both size fields hold the data's length.
inline void Put16(std::vector<BYTE>& out, unsigned v) {
    out.push_back(static_cast<BYTE>(v));
    out.push_back(static_cast<BYTE>(v >> 8));
}
inline void Put32(std::vector<BYTE>& out, unsigned v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Entries as (name in UTF-8 with '/' separators, bytes); names are flagged as UTF-8.
inline std::vector<BYTE> Build(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::vector<BYTE> out, directory;
    for (const auto& [name, data] : entries) {
        unsigned crc =
            crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
        // Read before the header is written, because the central record must point at the header's
        // first byte. The first entry gets 0; after a 1-byte name and 3 bytes of data the next
        // gets 30 + 1 + 3 = 34.
        unsigned offset = static_cast<unsigned>(out.size());
        Put32(out, 0x04034B50);
        Put16(out, 20);
        Put16(out, 0x0800);
        Put16(out, 0);
        Put32(out, 0);
        Put32(out, crc);
        Put32(out, static_cast<unsigned>(data.size()));
        Put32(out, static_cast<unsigned>(data.size()));
        Put16(out, static_cast<unsigned>(name.size()));
        Put16(out, 0);
        out.insert(out.end(), name.begin(), name.end());
        out.insert(out.end(), data.begin(), data.end());
        Put32(directory, 0x02014B50);
        Put16(directory, 20);
        Put16(directory, 20);
        Put16(directory, 0x0800);
        Put16(directory, 0);
        Put32(directory, 0);
        Put32(directory, crc);
        Put32(directory, static_cast<unsigned>(data.size()));
        Put32(directory, static_cast<unsigned>(data.size()));
        Put16(directory, static_cast<unsigned>(name.size()));
        // These three zero words cover five fields: extra length, comment length, disk number and
        // internal attributes at two bytes each, then external attributes at four.
        Put32(directory, 0);
        Put32(directory, 0);
        Put32(directory, 0);
        Put32(directory, offset);
        directory.insert(directory.end(), name.begin(), name.end());
    }
    unsigned directoryOffset = static_cast<unsigned>(out.size());
    out.insert(out.end(), directory.begin(), directory.end());
    Put32(out, 0x06054B50);
    Put32(out, 0);
    Put16(out, static_cast<unsigned>(entries.size()));
    Put16(out, static_cast<unsigned>(entries.size()));
    Put32(out, static_cast<unsigned>(directory.size()));
    Put32(out, directoryOffset);
    Put16(out, 0);
    return out;
}

} // namespace testzip
