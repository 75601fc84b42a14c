// The player's Xvfb session shared by the cases of the player_app_xvfb program: the screen and
// the recordings its environment (player_xvfb.cpp) makes, the program run as a process, the shell,
// screenshots and keys.
#pragma once

#include "platform/qt/xvfb_display.h"

#include <QImage>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace playersession {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline qttest::XvfbDisplay* g_x = nullptr;
inline bool g_started = false;
inline fs::path g_work;    // this run's folder
inline fs::path g_samples; // the recordings

inline std::string Sample(const std::string& title) {
    return (g_samples / (title + ".h264")).string();
}

inline bool Shell(const std::string& command) {
    return qttest::XvfbDisplay::Run(command);
}

inline void Wait(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

inline QImage Shot(const std::string& name = "") {
    const fs::path path = g_work / (name.empty() ? "shot.png" : name);
    if (!Shell("import -window root " + path.string() + " 2>/dev/null"))
        return {};
    QImage image(QString::fromStdString(path.string()));
    if (!name.empty()) // kept for looking at, beside the test's working folder
        fs::copy_file(path, fs::current_path() / name, fs::copy_options::overwrite_existing);
    return image;
}

class Process {
public:
    // `folder`: the working folder it starts in (this process's when empty).
    explicit Process(std::vector<std::string> args, const std::string& program = QEL_PLAYER,
                     const fs::path& folder = {}) {
        args.insert(args.begin(), program);
        m_err = g_work / ("stderr-" + std::to_string(++s_count) + ".txt");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        if (!folder.empty())
            posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Process() {
        if (m_pid > 0 && !m_ended) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    // The exit code, -1 when it has not ended within `ms`.
    int WaitExit(int ms) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (m_pid > 0 && !m_ended && Clock::now() < end) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_ended = true;
                m_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            Wait(50);
        }
        return m_ended ? m_code : -1;
    }
    std::string Stderr() const {
        std::ifstream in(m_err);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    static inline int s_count = 0;
    pid_t m_pid = -1;
    bool m_ended = false;
    int m_code = -1;
    fs::path m_err;
};

// A window titled "TOSKPlayer" is mapped (the main window or a message box of the program).
inline bool WindowShown() {
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < end) {
        if (Shell("xdotool search --name '^TOSKPlayer$' >/dev/null 2>&1"))
            return true;
        Wait(200);
    }
    return false;
}

inline void Key(const std::string& key) {
    Shell("xdotool key " + key);
    Wait(300);
}

} // namespace playersession
