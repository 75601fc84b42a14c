// The player as a user runs it, for the tests of the player_app_xvfb program: the private Xvfb
// with openbox that the program's environment starts, the player's process, keys and clicks
// through xdotool, the screen read with ImageMagick's import.
#pragma once

#include "platform/qt/xvfb_display.h"

#include <QImage>
#include <QPoint>
#include <QString>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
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

// The main window's close button.
inline const QPoint kCloseButton(21, 19);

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

inline void Click(QPoint p, int count = 1) {
    Shell("xdotool mousemove " + std::to_string(p.x()) + " " + std::to_string(p.y()) +
          " click --repeat " + std::to_string(count) + " --delay 80 1");
    Wait(300);
}

// What a shell command printed, its last line break taken off. What it says on stderr is left out,
// of every command of a pipeline or loop (a look-up over the windows that one of them goes away
// during is made again, and its X error would stand in the test's output as if it mattered).
inline std::string Output(const std::string& command) {
    const fs::path out = g_work / "output.txt";
    Shell("{ " + command + "; } > " + out.string() + " 2>/dev/null");
    std::ifstream in(out);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// The windows the window manager has taken on, from the root window's list of them
// (_NET_CLIENT_LIST): one property read, not a walk over the window tree, which a window going away
// meanwhile breaks off.
inline std::vector<unsigned long> ManagedWindows() {
    const std::string list = Output("xprop -root _NET_CLIENT_LIST");
    std::vector<unsigned long> ids;
    for (size_t at = list.find("0x"); at != std::string::npos; at = list.find("0x", at + 2))
        ids.push_back(std::stoul(list.substr(at), nullptr, 16));
    return ids;
}

inline unsigned long ActiveWindow() {
    const std::string id = Output("xdotool getactivewindow");
    return id.empty() ? 0 : std::stoul(id);
}

template <typename F> bool Until(F done, int ms = 10000) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        if (done())
            return true;
        Wait(100);
    }
    return done();
}

// The player's main window: its window on the screen that covers the screen (1280 x 800); 0 while
// there is none. A player before this one may leave its window active as it goes: the active
// window alone does not tell the main window.
inline unsigned long MainWindow() {
    const std::string id =
        Output("for w in $(xdotool search --onlyvisible --classname '^TOSKPlayer$'); do "
               "xdotool getwindowgeometry $w | grep -q 'Geometry: 1280x800' && echo $w; done | "
               "head -1");
    return id.empty() ? 0 : std::stoul(id);
}

// A click at `x`, `y` of a window's client area (where xwininfo says it is on the screen).
inline void ClickIn(unsigned long window, int x, int y) {
    const std::string info = Output("xwininfo -id " + std::to_string(window));
    auto value = [&](const char* name) {
        const size_t at = info.find(name);
        return at == std::string::npos ? 0 : std::stoi(info.substr(at + std::strlen(name)));
    };
    Click(QPoint(value("Absolute upper-left X:") + x, value("Absolute upper-left Y:") + y));
}

} // namespace playersession
