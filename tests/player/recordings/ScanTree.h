// Folder trees of recording files for the scan tests and the benchmark: names in the recorders'
// pattern, files of a chosen size, nested folders.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace scantree {

namespace fs = std::filesystem;

inline void WriteBytes(const fs::path& file, size_t bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    const std::string block(bytes, 'r');
    out << block;
}

// "QEL_20130107_HHMMSS_TT_0A.h264" for recording n (HHMMSS from n), channel token and alarm digit.
inline std::string RecordingName(int n, const char* channel, int alarm = 1,
                                 const char* prefix = "QEL") {
    char name[64];
    std::snprintf(name, sizeof name, "%s_20130107_%02d%02d%02d_%s_0%d.h264", prefix,
                  (n / 3600) % 24, (n / 60) % 60, n % 60, channel, alarm);
    return name;
}

// `folders` folders two levels deep ("dNN/fNNN"), `perFolder` files in each: in every folder
// alternately one per-channel recording of four files and four single-file recordings, so that
// the tree holds perFolder * folders files, all recordings, and a "notes.txt" beside them.
// Returns the number of recordings (groups) it holds.
inline int MakeRecordingTree(const fs::path& root, int folders, int perFolder) {
    int recording = 0;
    for (int f = 0; f < folders; ++f) {
        char sub[64];
        std::snprintf(sub, sizeof sub, "d%02d/f%03d", f % 25, f);
        const fs::path folder = root / sub;
        fs::create_directories(folder);
        WriteBytes(folder / "notes.txt", 200);
        for (int i = 0; i < perFolder; i += 4) {
            if ((i / 4) % 2 == 0) {
                static const char* channels[] = {"C1", "C2", "C3", "C4"};
                for (int c = 0; c < 4 && i + c < perFolder; ++c)
                    WriteBytes(folder / RecordingName(recording, channels[c]), 101);
                ++recording;
            } else {
                for (int c = 0; c < 4 && i + c < perFolder; ++c)
                    WriteBytes(folder / RecordingName(recording++, "N0"), 101);
            }
        }
    }
    return recording;
}

} // namespace scantree
