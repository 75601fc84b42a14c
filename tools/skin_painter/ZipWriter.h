// A minimal zip writer: deflated entries with their sizes in the local headers (no data
// descriptors), fixed timestamps so that the same inputs give the same archive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace skin_painter {

class ZipWriter {
public:
    // Adds an entry; `name` uses '/' between folders and is stored as UTF-8 (flag bit 11).
    void Add(const std::string& name, const std::vector<uint8_t>& data);
    // Writes the archive; false with `error` set when the file cannot be written.
    bool Write(const std::string& path, std::string& error) const;

private:
    struct Entry {
        std::string name;
        uint32_t crc = 0;
        uint32_t size = 0;
        uint16_t method = 0;
        std::vector<uint8_t> stored;
    };
    std::vector<Entry> m_entries;
};

} // namespace skin_painter
