// Helpers for media tests: temporary folders, running the outside tools (ffmpeg, ffprobe),
// reading whole files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace qeltest {

inline std::filesystem::path MakeTempDir(const std::string& tag) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / ("qel-" + tag + "-XXXXXX")).string();
    char* made = mkdtemp(pattern.data());
    return made ? std::filesystem::path(made) : std::filesystem::path();
}

// Removes its folder when the test ends.
struct TempDir {
    explicit TempDir(const std::string& tag) : path(MakeTempDir(tag)) {}
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path operator/(const std::string& name) const { return path / name; }
    std::filesystem::path path;
};

// Runs a shell command and returns its standard output; `ok` tells whether it exited with 0.
inline std::string RunTool(const std::string& command, bool* ok = nullptr) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
        if (ok)
            *ok = false;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    const int rc = pclose(p);
    if (ok)
        *ok = rc == 0;
    return out;
}

inline bool HaveTool(const std::string& tool) {
    bool ok = false;
    RunTool("command -v " + tool + " >/dev/null 2>&1", &ok);
    return ok;
}

inline std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline bool WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    return bool(out);
}

inline std::vector<int16_t> ReadPcm(const std::filesystem::path& path) {
    const auto bytes = ReadFile(path);
    std::vector<int16_t> pcm(bytes.size() / 2);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return pcm;
}

// Encodes `frames` frames of ffmpeg's moving test picture as an H.264 Annex B stream with
// libx264 (GOP 25, no B-frames, an access unit delimiter before every picture). Returns false
// when ffmpeg fails.
inline bool MakeH264(const std::filesystem::path& out, int width, int height, int frames,
                     const std::string& extra = {}) {
    bool ok = false;
    RunTool("ffmpeg -v error -y -f lavfi -i testsrc2=size=" + std::to_string(width) + "x" +
                std::to_string(height) + ":rate=25 -frames:v " + std::to_string(frames) +
                " -c:v libx264 -preset veryfast -g 25 -bf 0 -pix_fmt yuv420p"
                " -x264-params aud=1 " +
                extra + " -f h264 " + out.string(),
            &ok);
    return ok;
}

// Splits an Annex B stream before every access unit delimiter (NAL type 9).
inline std::vector<std::vector<uint8_t>> SplitAccessUnits(const std::vector<uint8_t>& s) {
    std::vector<size_t> starts;
    for (size_t i = 0; i + 4 < s.size(); ++i) {
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1 && (s[i + 3] & 0x1F) == 9)
            starts.push_back(i > 0 && s[i - 1] == 0 ? i - 1 : i);
    }
    std::vector<std::vector<uint8_t>> units;
    for (size_t k = 0; k < starts.size(); ++k) {
        const size_t end = k + 1 < starts.size() ? starts[k + 1] : s.size();
        units.emplace_back(s.begin() + long(starts[k]), s.begin() + long(end));
    }
    return units;
}

// ffmpeg's own decode of an H.264 stream as raw 4:2:0 pictures, one after another.
inline std::vector<uint8_t> FfmpegDecodeYuv(const std::filesystem::path& stream,
                                            const std::filesystem::path& scratch) {
    bool ok = false;
    RunTool("ffmpeg -v error -y -f h264 -i " + stream.string() + " -f rawvideo -pix_fmt yuv420p " +
                scratch.string(),
            &ok);
    return ok ? ReadFile(scratch) : std::vector<uint8_t>{};
}

} // namespace qeltest
