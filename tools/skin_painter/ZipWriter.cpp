/*
 * Collects archive entries in memory and writes them out as one zip file. Add computes the
 * checksum and compresses straight away, so Write only has to lay out finished entries: a local
 * header and data for each, then the central directory, then the end record. Entries keep the
 * order in which they were added, and Write leaves them unchanged.
 */
#include "ZipWriter.h"

#include <cstdio>
#include <memory>
#include <zlib.h>

namespace skin_painter {
namespace {

constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflate = 8;
constexpr uint16_t kFlagUtf8 = 0x0800;
constexpr uint16_t kDosTime = 0;      // 00:00:00
// The year counts from 1980 in the top bits, then month and day: 45 << 9 | 1 << 5 | 1 = 0x5A21.
constexpr uint16_t kDosDate = 0x5A21; // 2025-01-01

// Zip fields are little-endian, so the low byte goes first whatever the host's byte order; Put32
// builds on this.
void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, static_cast<uint16_t>(v));
    Put16(out, static_cast<uint16_t>(v >> 16));
}

// Window bits of -15 give a raw deflate stream without zlib's header and trailer, which is the
// form zip entries hold. The buffer has deflateBound's size, so a single Z_FINISH call can
// complete the stream. An empty result means failure, and Add then stores the data as it is.
std::vector<uint8_t> DeflateRaw(const std::vector<uint8_t>& data) {
    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    std::vector<uint8_t> out(deflateBound(&stream, static_cast<uLong>(data.size())));
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return result == Z_STREAM_END ? out : std::vector<uint8_t>{};
}

} // namespace

void ZipWriter::Add(const std::string& name, const std::vector<uint8_t>& data) {
    Entry entry;
    entry.name = name;
    entry.size = static_cast<uint32_t>(data.size());
    // The checksum and `size` describe the uncompressed data, whichever method is chosen below.
    entry.crc = static_cast<uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), data.data(), static_cast<uInt>(data.size())));
    std::vector<uint8_t> deflated = DeflateRaw(data);
    // Deflate must win by at least one byte; on a tie, a failure or empty data the entry is stored
    // plain.
    if (!data.empty() && !deflated.empty() && deflated.size() < data.size()) {
        entry.method = kMethodDeflate;
        entry.stored = std::move(deflated);
    } else {
        entry.method = kMethodStored;
        entry.stored = data;
    }
    m_entries.push_back(std::move(entry));
}

bool ZipWriter::Write(const std::string& path, std::string& error) const {
    std::vector<uint8_t> out;
    std::vector<uint8_t> directory;
    for (const Entry& entry : m_entries) {
        // Taken before the local header is appended, because the directory record must point at
        // that header. With a first entry "a.txt" of 10 stored bytes, the second offset is 30 + 5
        // + 10 = 45.
        uint32_t offset = static_cast<uint32_t>(out.size());
        // One lambda writes both header kinds, so the fields they share cannot differ. The central
        // form adds the "made by" version and the fields from comment length to offset: 46 bytes
        // before the name instead of 30.
        auto header = [&](std::vector<uint8_t>& to, bool central) {
            Put32(to, central ? 0x02014B50 : 0x04034B50);
            if (central)
                Put16(to, 20); // made by
            Put16(to, 20);     // needed to extract
            Put16(to, kFlagUtf8);
            Put16(to, entry.method);
            Put16(to, kDosTime);
            Put16(to, kDosDate);
            Put32(to, entry.crc);
            Put32(to, static_cast<uint32_t>(entry.stored.size()));
            Put32(to, entry.size);
            Put16(to, static_cast<uint16_t>(entry.name.size()));
            Put16(to, 0); // extra
            if (central) {
                Put16(to, 0); // comment
                Put16(to, 0); // disk
                Put16(to, 0); // internal attributes
                Put32(to, 0); // external attributes
                Put32(to, offset);
            }
            to.insert(to.end(), entry.name.begin(), entry.name.end());
        };
        header(out, false);
        out.insert(out.end(), entry.stored.begin(), entry.stored.end());
        header(directory, true);
    }
    // Must be read before the directory is appended, as the end record gives the place where the
    // directory starts.
    uint32_t directoryOffset = static_cast<uint32_t>(out.size());
    out.insert(out.end(), directory.begin(), directory.end());
    Put32(out, 0x06054B50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<uint16_t>(m_entries.size()));
    Put16(out, static_cast<uint16_t>(m_entries.size()));
    Put32(out, static_cast<uint32_t>(directory.size()));
    Put32(out, directoryOffset);
    Put16(out, 0);

    // The archive is built under a temporary name, and `path` is touched only by the final rename,
    // so a failed write leaves no partial archive there.
    std::string temp = path + ".part";
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(temp.c_str(), "wb"), std::fclose);
    if (!file) {
        error = "cannot create " + temp;
        return false;
    }
    // fwrite may only fill the stdio buffer, so the flush is needed to bring out a write error
    // such as a full disk.
    if (std::fwrite(out.data(), 1, out.size(), file.get()) != out.size() ||
        std::fflush(file.get()) != 0) {
        error = "cannot write " + temp;
        return false;
    }
    // Closed before the rename, since Windows does not rename a file that is open this way.
    file.reset();
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        error = "cannot rename " + temp + " to " + path;
        return false;
    }
    return true;
}

} // namespace skin_painter
