// Helpers for the AVI tests: what ffprobe and the independent RIFF walker (avi_riff_walk.py) say
// about a file, as "key=value" maps, and pictures and sound decoded by ffmpeg.
#pragma once

#include "platform/media/media_tools.h"

#include <map>
#include <sstream>

namespace qeltest {

using Fields = std::map<std::string, std::string>;

inline Fields ParseFields(const std::string& text, const std::string& prefix = {}) {
    Fields out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            out[prefix + line.substr(0, eq)] = line.substr(eq + 1);
    }
    return out;
}

// ffprobe's stream fields with the frames counted: "v.codec_name", "a.sample_rate", ...
inline Fields ProbeAvi(const std::filesystem::path& file) {
    Fields out;
    for (const char* kind : {"v", "a"}) {
        const auto text =
            RunTool(std::string("ffprobe -v error -count_frames -select_streams ") + kind +
                    " -show_streams -of default=noprint_wrappers=1 '" + file.string() + "'");
        for (auto& [k, v] : ParseFields(text, std::string(kind) + "."))
            out[k] = v;
    }
    return out;
}

// The RIFF walker's fields: "streams.0.strh.rate", "idx1.00.entries", ...
inline Fields WalkAvi(const std::filesystem::path& file) {
    return ParseFields(RunTool("python3 '" QEL_SOURCE_DIR
                               "/tests/platform/media/avi_riff_walk.py' --flat '" +
                               file.string() + "' 2>&1"));
}

// What `ffmpeg -v error -i file -f null -` prints (nothing for a clean file).
inline std::string DecodeErrors(const std::filesystem::path& file) {
    return RunTool("ffmpeg -nostdin -v error -i '" + file.string() + "' -f null - 2>&1");
}

// Video frame `index` decoded by ffmpeg as rgb24 rows from the top.
inline std::vector<uint8_t> DecodeFrameRgb(const std::filesystem::path& file, int index,
                                           const std::filesystem::path& scratch) {
    bool ok = false;
    RunTool("ffmpeg -nostdin -v error -y -i '" + file.string() + "' -vf 'select=eq(n\\," +
                std::to_string(index) + ")' -frames:v 1 -f rawvideo -pix_fmt rgb24 '" +
                scratch.string() + "'",
            &ok);
    return ok ? ReadFile(scratch) : std::vector<uint8_t>{};
}

// The audio track decoded by ffmpeg as 16-bit samples.
inline std::vector<int16_t> DecodeAudio(const std::filesystem::path& file,
                                        const std::filesystem::path& scratch) {
    bool ok = false;
    RunTool("ffmpeg -nostdin -v error -y -i '" + file.string() + "' -map 0:a -f s16le '" +
                scratch.string() + "'",
            &ok);
    return ok ? ReadPcm(scratch) : std::vector<int16_t>{};
}

// The mean colour of a rectangle of an rgb24 picture.
struct Rgb {
    int r, g, b;
};
inline Rgb MeanColour(const std::vector<uint8_t>& rgb, int width, int x0, int y0, int w, int h) {
    long sum[3] = {0, 0, 0};
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            for (int c = 0; c < 3; ++c)
                sum[c] += rgb[(size_t(y) * size_t(width) + size_t(x)) * 3 + size_t(c)];
    const long n = long(w) * h;
    return {int(sum[0] / n), int(sum[1] / n), int(sum[2] / n)};
}

inline bool Near(const Rgb& a, const Rgb& b, int tolerance = 24) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

} // namespace qeltest
