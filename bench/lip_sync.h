// Lip sync on the screen and the sink: how long after a picture reached the screen the sound of
// its moment was heard, for a recording whose pictures and voice carry marks of the same moments.
//
// The marks: channel 1's picture has a bright box that moves 8 pixels right a picture and jumps
// back to the left edge every `kMarkEvery` pictures (recwriter's test pattern, 704 pixels wide);
// the voice is a 440 Hz tone whose frames at those moments are 880 Hz (`voiceMarkEvery`). A thread
// looks at the screen every millisecond and dates each jump of the box (its bright pixels' centre
// from the right fifth of the pane to the left fifth), and notes when the sink's recorder file
// grew; afterwards each 880 Hz onset in the file is dated from its sample's place (the first
// sample at the earliest moment the file's growth allows) and paired with the nearest jump.
#pragma once

#include "tests/support/TonePower.h"
#include "xvfb_screen.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <thread>
#include <vector>

class LipSync {
public:
    using Clock = std::chrono::steady_clock;
    // Pictures from one jump of the box to the next: (704 - 32) / 8.
    static constexpr int kMarkEvery = 84;
    static constexpr double kMarkHz = 880, kToneHz = 440;

    LipSync(const xvfb_screen::Screen& screen, xvfb_screen::Rect pane, std::filesystem::path sound)
        : m_screen(screen), m_pane(pane), m_sound(std::move(sound)) {
        m_thread = std::thread([this] { Run(); });
    }
    ~LipSync() { Stop(); }
    LipSync(const LipSync&) = delete;
    LipSync& operator=(const LipSync&) = delete;

    // Ends the looking; returns, for each mark seen on the screen and heard (after `heardFromMs`
    // since the looking began), the sound's moment minus the picture's in milliseconds
    // (positive: the picture came first).
    std::vector<double> Stop(double heardFromMs = -std::numeric_limits<double>::infinity()) {
        if (!m_thread.joinable())
            return m_offsets;
        m_stop = true;
        m_thread.join();
        for (const double heard : HeardMarks()) {
            if (heard < heardFromMs)
                continue;
            double best = std::numeric_limits<double>::infinity();
            for (const double shown : m_shown)
                if (std::abs(heard - shown) < std::abs(best))
                    best = heard - shown;
            // Marks lie 3.36 s apart: one within 1.6 s is this mark.
            if (std::abs(best) < 1600)
                m_offsets.push_back(best);
        }
        return m_offsets;
    }

private:
    double Ms(Clock::time_point t) const {
        return std::chrono::duration<double, std::milli>(t - m_start).count();
    }

    // The centre of the box's bright pixels across the pane, 0 (left) to 1 (right); -1 without.
    // The pane's top 6% are left out: a window manager's title may lie there (the box's highest
    // place at a jump is 8% down).
    double BoxPlace() const {
        long sum = 0, count = 0;
        const int top = m_pane.top + (m_pane.bottom - m_pane.top) * 6 / 100;
        for (int y = top; y < m_pane.bottom; y += 2)
            for (int x = m_pane.left; x < m_pane.right; x += 3) {
                const uint32_t px = m_screen.Pixel(x, y);
                if ((px & 0xFF) + (px >> 8 & 0xFF) + (px >> 16 & 0xFF) > 630) {
                    sum += x - m_pane.left;
                    ++count;
                }
            }
        return count < 8 ? -1 : double(sum) / double(count) / double(m_pane.right - m_pane.left);
    }

    void Run() {
        double last = -1;
        auto next = m_start;
        while (!m_stop) {
            next += std::chrono::milliseconds(1);
            std::this_thread::sleep_until(next);
            const double place = BoxPlace();
            const auto now = Clock::now();
            if (place >= 0) {
                if (last > 0.8 && place < 0.2)
                    m_shown.push_back(Ms(now));
                last = place;
            }
            std::error_code ec;
            const auto bytes = std::filesystem::file_size(m_sound, ec);
            if (!ec && bytes > m_bytes) {
                m_bytes = bytes;
                // The file's first sample was recorded no later than this.
                m_firstSampleMs = std::min(m_firstSampleMs, Ms(now) - double(bytes / 2) / 8.0);
            }
        }
    }

    // The moments the 880 Hz marks began, from their places in the recorder's file.
    std::vector<double> HeardMarks() const {
        std::ifstream in(m_sound, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
        std::vector<double> pcm(bytes.size() / 2);
        for (size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = int16_t(uint8_t(bytes[2 * i]) | uint16_t(uint8_t(bytes[2 * i + 1]) << 8));
        // Goertzel power of each tone over 10 ms windows, a millisecond apart.
        constexpr size_t kWindow = 80, kStep = 8;
        // A tone of amplitude 800 (the voice's is 8000): (800 x 80 / 2)^2.
        constexpr double kLoudPower = 1e9;
        const auto power = [&](size_t at, double hz) {
            return tonetest::TonePower(&pcm[at], kWindow, hz, 8000);
        };
        std::vector<double> marks;
        bool inMark = false;
        for (size_t at = 0; at + kWindow <= pcm.size() && std::isfinite(m_firstSampleMs);
             at += kStep) {
            const double markPower = power(at, kMarkHz);
            const bool mark = markPower > kLoudPower && markPower > power(at, kToneHz);
            if (mark && !inMark)
                marks.push_back(m_firstSampleMs + double(at + kWindow / 2) / 8.0);
            inMark = mark;
        }
        return marks;
    }

    const xvfb_screen::Screen& m_screen;
    const xvfb_screen::Rect m_pane;
    const std::filesystem::path m_sound;
    const Clock::time_point m_start = Clock::now();
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::vector<double> m_shown; // ms after the start
    uintmax_t m_bytes = 0;
    double m_firstSampleMs = std::numeric_limits<double>::infinity();
    std::vector<double> m_offsets;
};
