// Marks of the same moments in a recording's voice and pictures, and where a playback showed and
// sounded them: channel 1's bright box moves 8 pixels right a picture and is back at the left edge
// every kMarkEvery pictures (1.6 s, CIF), where the voice's 40 ms frame is 880 Hz instead of
// 440 Hz. A picture is dated when the pane's video target gets it; a mark's sound from its place
// in the recording of the sink's monitor, the file's growth giving its first sample's moment.
#pragma once

#include "platform/media/sound_server.h"
#include "support/TonePower.h"

#include <RecordingWriter.h>
#include <platform/media/video_target.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace soundmarks {

using Clock = std::chrono::steady_clock;

constexpr int kRate = 8000;
constexpr int kWidth = 352;
constexpr int kMarkEvery = (kWidth - 32) / 8; // pictures from one return of the box to the next
constexpr double kMarkHz = 880, kToneHz = 440;

// A CIF recording of `seconds` whose voice and pictures carry the marks.
inline recwriter::RecordingSpec MarkedSpec(int seconds) {
    recwriter::RecordingSpec spec;
    spec.file.width = kWidth;
    spec.file.height = 288;
    spec.seconds = seconds;
    spec.voiceMarkEvery = kMarkEvery;
    spec.voiceMarkHz = kMarkHz;
    return spec;
}

// Milliseconds since the object was made, for pictures and sound alike.
class Moments {
public:
    double Now() const { return Ms(Clock::now()); }
    double Ms(Clock::time_point t) const {
        return std::chrono::duration<double, std::milli>(t - m_start).count();
    }

private:
    const Clock::time_point m_start = Clock::now();
};

// The moments pane `pane` got the pictures of the marks: its box back at the left edge.
class ShownMarks {
public:
    ShownMarks(HWND pane, const Moments& moments)
        : m_target(plat::VideoTargetFor(pane)), m_moments(moments) {
        m_target->SetListener([this](plat::VideoTarget& t) { OnPresent(t); });
    }
    ~ShownMarks() { m_target->SetListener(nullptr); }
    // From now on each picture takes `ms` longer to present: a channel that decodes slower than
    // the pictures come, as on a loaded machine.
    void SlowDown(int ms) { m_slowMs = ms; }
    std::vector<double> Take() {
        std::lock_guard lock(m_lock);
        return m_shown;
    }

private:
    void OnPresent(plat::VideoTarget& target) {
        const double at = m_moments.Now();
        plat::BgraPicture picture;
        if (!target.GetPicture(picture) || picture.Width <= 0)
            return;
        long sum = 0, count = 0;
        for (int y = 0; y < picture.Height; y += 2)
            for (int x = 0; x < picture.Width; x += 2) {
                const uint8_t* px =
                    &picture.Pixels[(size_t(y) * size_t(picture.Width) + size_t(x)) * 4];
                if (px[0] + px[1] + px[2] > 630) {
                    sum += x;
                    ++count;
                }
            }
        if (count < 32)
            return;
        const double place = double(sum) / double(count) / picture.Width;
        std::lock_guard lock(m_lock);
        if (m_last > 0.8 && place < 0.2)
            m_shown.push_back(at);
        m_last = place;
        if (const int slow = m_slowMs.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(slow));
    }

    std::shared_ptr<plat::VideoTarget> m_target;
    const Moments& m_moments;
    std::atomic<int> m_slowMs{0};
    std::mutex m_lock;
    double m_last = 0;
    std::vector<double> m_shown;
};

// Watches a monitor recording's file grow while it lives: the recording's first sample was
// rendered no later than the growth seen at any moment allows.
class RecordingStart {
public:
    RecordingStart(const std::filesystem::path& path, const Moments& moments)
        : m_thread([this, path, &moments] {
              uintmax_t last = 0;
              while (m_watching) {
                  std::error_code ec;
                  const uintmax_t bytes = std::filesystem::file_size(path, ec);
                  const double now = moments.Now();
                  if (!ec && bytes > last) {
                      last = bytes;
                      const double first = now - double(bytes / 2) * 1000 / kRate;
                      double seen = m_firstMs.load();
                      while (first < seen && !m_firstMs.compare_exchange_weak(seen, first)) {
                      }
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          }) {}
    ~RecordingStart() { Stop(); }
    // Stops watching; the first sample's moment in milliseconds of the Moments.
    double Stop() {
        m_watching = false;
        if (m_thread.joinable())
            m_thread.join();
        return m_firstMs.load();
    }

private:
    std::atomic<bool> m_watching{true};
    std::atomic<double> m_firstMs{std::numeric_limits<double>::infinity()};
    std::thread m_thread;
};

// The moments the 880 Hz marks began in the monitor's recording: Goertzel power of both tones
// over 10 ms windows a millisecond apart.
inline std::vector<double> HeardMarks(const std::vector<int16_t>& pcm, double firstSampleMs) {
    constexpr size_t kWindow = 80, kStep = 8;
    constexpr double kLoudPower = 1e9; // a tone of amplitude 800: (800 x 80 / 2)^2
    const auto power = [&](size_t at, double hz) {
        return tonetest::TonePower(&pcm[at], kWindow, hz, kRate);
    };
    std::vector<double> marks;
    bool inMark = false;
    for (size_t at = 0; at + kWindow <= pcm.size(); at += kStep) {
        const double markPower = power(at, kMarkHz);
        const bool mark = markPower > kLoudPower && markPower > power(at, kToneHz);
        if (mark && !inMark)
            marks.push_back(firstSampleMs + double(at + kWindow / 2) * 1000 / kRate);
        inMark = mark;
    }
    return marks;
}

// The heard mark nearest to a mark shown at `shownMs`: heard minus shown, in milliseconds
// (infinity when none was heard).
inline double MarkOffset(const std::vector<double>& heard, double shownMs) {
    double offset = std::numeric_limits<double>::infinity();
    for (const double h : heard)
        if (std::abs(h - shownMs) < std::abs(offset))
            offset = h - shownMs;
    return offset;
}

} // namespace soundmarks
