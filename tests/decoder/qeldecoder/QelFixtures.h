// Channel files of one recording for the sync group tests, and a way to tell which frame a
// pane shows: every picture the reference decode (ffmpeg) gives is turned into the pane's
// 24-bit form with the library's own conversion and hashed.
#pragma once

#include "decoder/common/YuvToRgb.h"

#include "platform/media/media_tools.h"

#include <RecordingWriter.h>

#include <platform/files.h>
#include <platform/media/video_target.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qeltest {

constexpr uint64_t kStartMs = 1700000000000ull;

struct ChannelSpec {
    int seconds = 4;
    int fps = 25;
    int gop = 25; // a key frame (and an index entry) every second at 25 fps
    int width = 176;
    int height = 144;
    int pattern = 0;
    bool audio = false;
    bool gps = false;
    int64_t offsetMs = 0; // added to every timestamp
};

struct GpsWritten {
    uint64_t timestampMs;
    double longitude;
    double latitude;
};

struct ChannelFile {
    std::string path;
    recwriter::Layout layout;
    std::vector<uint64_t> hashes; // per video frame, in file order
    std::vector<bool> key;
    std::vector<uint64_t> timestamps;
    std::vector<GpsWritten> gps;
    int width = 0;
    int height = 0;
    std::wstring WidePath() const { return plat::WidePathFromUtf8(path); }
};

// FNV-1a over the picture's bytes in the pane's 24-bit bottom-up order.
inline uint64_t HashBgrBottomUp(const uint8_t* bgr, size_t bytes) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < bytes; ++i)
        h = (h ^ bgr[i]) * 1099511628211ull;
    return h;
}

// The same hash from a target's BGRA picture (rows from the top).
inline uint64_t HashBgra(const plat::BgraPicture& p) {
    uint64_t h = 1469598103934665603ull;
    for (int row = p.Height - 1; row >= 0; --row) {
        const uint8_t* src = p.Pixels.data() + size_t(row) * size_t(p.Width) * 4;
        for (int x = 0; x < p.Width; ++x)
            for (int c = 0; c < 3; ++c)
                h = (h ^ src[4 * x + c]) * 1099511628211ull;
    }
    return h;
}

// A version 0x300 file with its index in the trailer: video every 1000/fps ms, voice every 40 ms
// when asked, one GPS frame per second whose position moves.
inline ChannelFile MakeChannelFile(const std::filesystem::path& path, const ChannelSpec& spec) {
    using namespace recwriter;
    FileOptions options;
    options.version = kVersion300;
    options.framesPerSecond = uint8_t(spec.fps);
    options.width = uint16_t(spec.width);
    options.height = uint16_t(spec.height);
    options.hasAudio = spec.audio;
    options.index = IndexPlace::Trailer;
    RecordingWriter writer(options);
    const int frames = spec.seconds * spec.fps;
    const auto video =
        EncodeH264({spec.width, spec.height, spec.fps, spec.gop, frames, spec.pattern});
    std::vector<std::vector<uint8_t>> voice;
    if (spec.audio)
        voice = EncodeVoiceFrames(spec.seconds * 25);
    ChannelFile file;
    file.path = path.string();
    file.width = spec.width;
    file.height = spec.height;
    const uint64_t start = uint64_t(int64_t(kStartMs) + spec.offsetMs);
    size_t nextVideo = 0, nextVoice = 0;
    int nextGps = 0;
    for (uint64_t t = 0; t < uint64_t(spec.seconds) * 1000; ++t) {
        if (spec.gps && t == uint64_t(nextGps) * 1000) {
            GpsFix fix;
            fix.longitude += nextGps * 0.0125;
            fix.latitude += nextGps * 0.01;
            writer.Add({kKindGps, 1, false, start + t, MakeGpsPayload(fix)});
            file.gps.push_back({start + t, fix.longitude, fix.latitude});
            ++nextGps;
        }
        if (nextVideo < size_t(frames) && t == nextVideo * 1000 / uint64_t(spec.fps)) {
            writer.Add({kKindVideo, 1, video[nextVideo].key, start + t, video[nextVideo].data});
            file.key.push_back(video[nextVideo].key);
            file.timestamps.push_back(start + t);
            ++nextVideo;
        }
        if (nextVoice < voice.size() && t == nextVoice * 40) {
            writer.Add({kKindAudio, 1, false, start + t, voice[nextVoice]});
            ++nextVoice;
        }
    }
    if (!writer.Write(file.path, &file.layout))
        throw std::runtime_error("cannot write " + file.path);

    // Reference pictures: ffmpeg's decode through the library's conversion.
    const auto es = ElementaryStream(file.layout, 1);
    const auto esPath = path.string() + ".h264";
    const auto yuvPath = path.string() + ".yuv";
    WriteFile(esPath, es);
    const auto yuv = FfmpegDecodeYuv(esPath, yuvPath);
    const size_t w = size_t(spec.width), h = size_t(spec.height);
    const size_t frameBytes = w * h * 3 / 2;
    std::vector<uint8_t> bgr(w * h * 3);
    for (size_t i = 0; i + frameBytes <= yuv.size(); i += frameBytes) {
        const uint8_t* y = yuv.data() + i;
        ConvertYuvToBgrBottomUp(y, y + w * h, y + w * h + w * h / 4, int(w), int(w / 2), int(w),
                                int(h), bgr.data());
        file.hashes.push_back(HashBgrBottomUp(bgr.data(), bgr.size()));
    }
    return file;
}

// Records the frames a pane shows (by their index in the file; -1 for an unknown picture).
class PaneRecorder {
public:
    PaneRecorder(HWND pane, const ChannelFile& file) : m_pane(pane) {
        for (size_t i = 0; i < file.hashes.size(); ++i)
            m_index.emplace(file.hashes[i], int(i));
        plat::RemoveVideoTarget(pane);
        m_target = plat::VideoTargetFor(pane);
        m_target->SetClientSize(400, 300);
        m_target->SetListener([this](plat::VideoTarget& t) {
            const uint64_t presents = t.PresentCount();
            plat::BgraPicture picture;
            if (!t.GetPicture(picture))
                return;
            std::lock_guard<std::mutex> lock(m_lock);
            if (presents == m_lastPresents) {
                ++m_redraws;
                return;
            }
            m_lastPresents = presents;
            auto it = m_index.find(HashBgra(picture));
            m_shown.push_back(it == m_index.end() ? -1 : it->second);
        });
    }
    ~PaneRecorder() {
        m_target->SetListener(nullptr);
        plat::RemoveVideoTarget(m_pane);
    }
    PaneRecorder(const PaneRecorder&) = delete;
    PaneRecorder& operator=(const PaneRecorder&) = delete;

    std::vector<int> Shown() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_shown;
    }
    size_t Count() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_shown.size();
    }
    int Last() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_shown.empty() ? -2 : m_shown.back();
    }
    size_t Redraws() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_redraws;
    }
    HWND Pane() const { return m_pane; }

private:
    HWND m_pane;
    std::shared_ptr<plat::VideoTarget> m_target;
    std::map<uint64_t, int> m_index;
    std::mutex m_lock;
    uint64_t m_lastPresents = 0;
    size_t m_redraws = 0;
    std::vector<int> m_shown;
};

inline HWND FakePane(uintptr_t n) {
    return reinterpret_cast<HWND>(0x51000 + n * 16);
}

// Waits (polling) for work of other threads; false after a generous limit. Never measures time.
inline bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 60000; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

} // namespace qeltest
