// A private X server for the benchmarks that look at the screen: Xvfb with its screen as a file
// (-fbdir), openbox and a session bus, as a desktop has them, and what is on that screen read
// straight from the file (no X client in the way, so reading costs the X server nothing).
//
// Programs are started with the bus (Environment()): without one, the first D-Bus client in a
// program (Qt's accessibility bridge in any Qt program) forks a bus launcher, and after that fork
// every page the program had is copied on its next write, which no desktop start pays.
//
// ScreenChanges counts picture changes in regions of the screen: a thread reads each region
// every `pollMs` (every fourth row, whole rows) and counts a change when what it read differs
// from the last picture counted and reads the same again at the next poll. A read that caught
// the X server half way through drawing a picture never reads the same twice, so a picture is
// counted once however the reads fall. A picture shown for less than two polls is not counted.
#pragma once

#include "../tests/support/XvfbServer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace xvfb_screen {

struct Rect {
    int left, top, right, bottom;
};

// Starts argv[0] (found on PATH) with this environment plus `env`, its output to /dev/null. -1
// when it cannot be started.
inline pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    std::vector<std::string> vars;
    for (char** e = environ; *e; ++e)
        vars.emplace_back(*e);
    vars.insert(vars.end(), env.begin(), env.end());
    std::vector<char*> args, envp;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& v : vars)
        envp.push_back(const_cast<char*>(v.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Ends a program started by Spawn: SIGTERM, and SIGKILL when it has not ended 5 s later (said on
// stderr, so that a program that hangs on its way out is seen and does not hang the benchmark).
inline void End(pid_t& pid) {
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 500; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    fprintf(stderr, "process %d did not end 5 s after SIGTERM: killed\n", int(pid));
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    pid = -1;
}

// A private X server whose screen is a file, with openbox. `size` is "WxHxDepth" (depth 24).
class Screen {
public:
    explicit Screen(const std::string& size = "1280x800x24") {
        std::string dir = (std::filesystem::temp_directory_path() / "qel-screen-XXXXXX").string();
        if (!mkdtemp(dir.data()))
            return;
        m_dir = dir;
        const testsupport::XvfbServer server = testsupport::StartXvfb(
            {"-screen", "0", size, "-nolisten", "tcp", "-noreset", "-fbdir", m_dir}, true);
        if (server.pid < 0)
            return;
        m_xvfb = server.pid;
        m_display = server.display;
        m_wm = Spawn({"openbox", "--sm-disable"}, {"DISPLAY=" + m_display});
        const std::string bus = m_dir + "/bus";
        m_bus = Spawn(
            {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + bus},
            {});
        std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the window manager settles
        const std::string file = m_dir + "/Xvfb_screen0";
        struct stat st {};
        for (int i = 0; i < 1000 && (m_fd < 0 || st.st_size == 0); ++i) { // the file appears
            if (m_fd < 0)
                m_fd = open(file.c_str(), O_RDONLY);
            if (m_fd >= 0)
                fstat(m_fd, &st);
            if (m_fd < 0 || st.st_size == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (m_fd < 0 || st.st_size == 0)
            return;
        for (int i = 0; i < 200 && m_bus > 0 && !std::filesystem::exists(bus); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (m_bus > 0 && std::filesystem::exists(bus))
            m_busAddress = "unix:path=" + bus;
        m_size = size_t(st.st_size);
        void* p = mmap(nullptr, m_size, PROT_READ, MAP_SHARED, m_fd, 0);
        if (p == MAP_FAILED)
            return;
        m_map = static_cast<const uint8_t*>(p);
        auto word = [&](int i) {
            uint32_t v;
            std::memcpy(&v, m_map + 4 * i, 4);
            return __builtin_bswap32(v); // XWD headers are big-endian
        };
        m_bytesPerLine = word(12);
        m_width = int(word(4));
        m_height = int(word(5));
        m_pixels = m_map + word(0) + size_t(word(19)) * 12;
    }
    ~Screen() {
        if (m_map)
            munmap(const_cast<uint8_t*>(m_map), m_size);
        if (m_fd >= 0)
            close(m_fd);
        End(m_bus);
        End(m_wm);
        End(m_xvfb);
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir);
    }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    bool Ready() const { return m_map != nullptr; }
    const std::string& Display() const { return m_display; }
    // What a program started on this screen is given: the display and the session bus.
    std::vector<std::string> Environment() const {
        std::vector<std::string> env{"DISPLAY=" + m_display};
        if (!m_busAddress.empty())
            env.push_back("DBUS_SESSION_BUS_ADDRESS=" + m_busAddress);
        return env;
    }
    const std::string& Dir() const { return m_dir; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // The X server's, the window manager's and the bus's processes.
    std::vector<pid_t> Processes() const { return {m_xvfb, m_wm, m_bus}; }

    // The 32-bit pixel at (x, y), 0 outside the screen.
    uint32_t Pixel(int x, int y) const {
        if (x < 0 || y < 0 || x >= m_width || y >= m_height)
            return 0;
        uint32_t px;
        std::memcpy(&px, m_pixels + size_t(y) * m_bytesPerLine + size_t(x) * 4, 4);
        return px & 0xFFFFFFu;
    }

    // True when 12 x 12 samples of `r` hold more than 8 colours (a picture, not a plain pane).
    bool Shows(const Rect& r) const {
        std::set<uint32_t> colours;
        for (int i = 0; i < 12; ++i)
            for (int j = 0; j < 12; ++j)
                colours.insert(Pixel(r.left + (r.right - r.left) * j / 12,
                                     r.top + (r.bottom - r.top) * i / 12));
        return colours.size() > 8;
    }

    // A hash of every fourth row of `r` (clipped to the screen).
    uint64_t Hash(const Rect& r) const {
        const int left = std::max(r.left, 0), right = std::min(r.right, m_width);
        const int top = std::max(r.top, 0), bottom = std::min(r.bottom, m_height);
        uint64_t h = 1469598103934665603ull;
        for (int y = top; y < bottom; y += 4) {
            const uint8_t* row = m_pixels + size_t(y) * m_bytesPerLine;
            for (int x = left; x + 2 <= right; x += 2) {
                uint64_t two;
                std::memcpy(&two, row + size_t(x) * 4, 8);
                h = (h ^ two) * 1099511628211ull;
            }
        }
        return h;
    }

private:
    std::string m_dir, m_display, m_busAddress;
    pid_t m_xvfb = -1, m_wm = -1, m_bus = -1;
    int m_fd = -1;
    size_t m_size = 0;
    const uint8_t* m_map = nullptr;
    const uint8_t* m_pixels = nullptr;
    uint32_t m_bytesPerLine = 0;
    int m_width = 0, m_height = 0;
};

// Starts a private screen in `started`; one whose X server could not take its display number
// (another starting beside it) is started again, up to three times. Returns the screen, to be
// checked with Ready().
inline Screen& StartScreen(std::optional<Screen>& started,
                           const std::string& size = "1280x800x24") {
    for (int attempt = 0; attempt < 3 && !(started && started->Ready()); ++attempt)
        started.emplace(size);
    return *started;
}

// Counts picture changes in each region from construction to Stop().
class ScreenChanges {
public:
    ScreenChanges(const Screen& screen, std::vector<Rect> regions, int pollMs = 2)
        : m_screen(screen), m_regions(std::move(regions)), m_counts(m_regions.size(), 0) {
        m_start = std::chrono::steady_clock::now();
        m_thread = std::thread([this, pollMs] { Run(pollMs); });
    }
    ~ScreenChanges() { Stop(); }
    ScreenChanges(const ScreenChanges&) = delete;
    ScreenChanges& operator=(const ScreenChanges&) = delete;

    // Ends the counting; returns the changes per second of each region.
    std::vector<double> Stop() {
        if (m_thread.joinable()) {
            m_stop = true;
            m_thread.join();
            m_seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        }
        std::vector<double> perSecond;
        for (uint64_t n : m_counts)
            perSecond.push_back(m_seconds > 0 ? double(n) / m_seconds : 0);
        return perSecond;
    }

private:
    void Run(int pollMs) {
        const size_t n = m_regions.size();
        std::vector<uint64_t> counted(n), last(n);
        for (size_t i = 0; i < n; ++i)
            counted[i] = last[i] = m_screen.Hash(m_regions[i]);
        auto next = std::chrono::steady_clock::now();
        while (!m_stop) {
            next += std::chrono::milliseconds(pollMs);
            std::this_thread::sleep_until(next);
            for (size_t i = 0; i < n; ++i) {
                const uint64_t h = m_screen.Hash(m_regions[i]);
                if (h == last[i] && h != counted[i]) {
                    counted[i] = h;
                    ++m_counts[i];
                }
                last[i] = h;
            }
        }
    }

    const Screen& m_screen;
    const std::vector<Rect> m_regions;
    std::vector<uint64_t> m_counts;
    std::atomic<bool> m_stop{false};
    std::chrono::steady_clock::time_point m_start;
    double m_seconds = 0;
    std::thread m_thread;
};

} // namespace xvfb_screen
