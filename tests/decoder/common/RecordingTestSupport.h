// Helpers shared by the recording tests: a temporary folder and byte-file writing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <platform/files.h>

namespace rectest {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        static int counter = 0;
        // The process id keeps apart test programs running at the same time, and the counter keeps
        // apart the folders made within one process.
        m_path = std::filesystem::temp_directory_path() /
                 ("qel_rec_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
        // Process ids are reused, so anything an earlier run left under this name is cleared
        // first.
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~TempDir() {
        // With an error_code a failed removal doesn't throw, which would end the program from a
        // destructor; the folder is then left behind.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    std::string File(const std::string& name) const { return (m_path / name).string(); }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

inline std::wstring Wide(const std::string& text) {
    return plat::WidePathFromUtf8(text);
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    // A file that can't be opened reads as an empty vector, just as an empty file does.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// Appends v with its lowest byte first: 0x01020304 goes in as 04 03 02 01.
inline void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

} // namespace rectest
