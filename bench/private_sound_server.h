// A private sound server for the benchmarks that play sound as a user's desktop does: pulseaudio
// on a socket in a folder the caller gives, with one null sink. Programs reach it through
// PULSE_SERVER (Env()). Stopped with the object. SinkRecorder records what the sink plays and
// tells how much of it was heard.
#pragma once

#include "xvfb_screen.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace xvfb_screen {

class SoundServer {
public:
    explicit SoundServer(const std::string& folder) : m_socket(folder + "/pulse.sock") {
        m_pid = Spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                       "--use-pid-file=no", "--disable-shm=yes", "-L",
                       "module-native-protocol-unix socket=" + m_socket + " auth-anonymous=1", "-L",
                       "module-null-sink sink_name=bench"},
                      {"XDG_RUNTIME_DIR=" + folder, "HOME=" + folder});
        for (int i = 0; i < 500 && m_pid > 0 && !std::filesystem::exists(m_socket); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~SoundServer() { End(m_pid); }
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    bool Ready() const { return m_pid > 0 && std::filesystem::exists(m_socket); }
    const std::string& Socket() const { return m_socket; }
    std::string Address() const { return "unix:" + m_socket; }
    pid_t Process() const { return m_pid; }

private:
    std::string m_socket;
    pid_t m_pid = -1;
};

// Records the sink's monitor (16-bit mono at 8000 Hz) into a file beside the server's socket while
// it lives. Started while a stream plays, its short latency does not change the sink's pace.
class SinkRecorder {
public:
    explicit SinkRecorder(const SoundServer& server)
        : m_file(std::filesystem::path(server.Socket()).parent_path() / "sink.raw") {
        std::filesystem::remove(m_file);
        m_pid = Spawn({"parec", "-d", "bench.monitor", "--raw", "--format=s16le", "--rate=8000",
                       "--channels=1", "--latency-msec=20", m_file.string()},
                      {"PULSE_SERVER=" + server.Address()});
    }
    ~SinkRecorder() { Stop(); }
    SinkRecorder(const SinkRecorder&) = delete;
    SinkRecorder& operator=(const SinkRecorder&) = delete;

    pid_t Process() const { return m_pid; }

    // Stops recording and returns the share (0..1) of the recorded 20 ms stretches, the first and
    // the last left out, in which a sample is louder than `threshold`; 0 when nothing was recorded.
    double HeardShare(int threshold = 300) {
        Stop();
        std::ifstream in(m_file, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
        std::filesystem::remove(m_file);
        constexpr size_t kStretch = 160 * 2; // 20 ms of 16-bit samples at 8000 Hz
        const size_t stretches = bytes.size() / kStretch;
        if (stretches < 3)
            return 0;
        size_t loud = 0;
        for (size_t i = 1; i + 1 < stretches; ++i) {
            for (size_t b = i * kStretch; b < (i + 1) * kStretch; b += 2) {
                const int16_t sample = int16_t(uint8_t(bytes[b]) | (uint8_t(bytes[b + 1]) << 8));
                if (std::abs(int(sample)) > threshold) {
                    ++loud;
                    break;
                }
            }
        }
        return double(loud) / double(stretches - 2);
    }

private:
    void Stop() { End(m_pid); }

    std::filesystem::path m_file;
    pid_t m_pid = -1;
};

} // namespace xvfb_screen
