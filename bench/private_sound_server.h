// A private sound server for the benchmarks that play sound as a user's desktop does: pulseaudio
// on a socket in a folder the caller gives, with one null sink. Programs reach it through
// PULSE_SERVER (Env()). Stopped with the object.
#pragma once

#include "xvfb_screen.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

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
    std::string Address() const { return "unix:" + m_socket; }
    pid_t Process() const { return m_pid; }

private:
    std::string m_socket;
    pid_t m_pid = -1;
};

} // namespace xvfb_screen
