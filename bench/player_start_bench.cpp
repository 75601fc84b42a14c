// The player's start-up as a whole process: from the exec of TOSKPlayer with a four-channel D1
// recording on its command line to pictures in all four panes on the screen, read from a private
// Xvfb's frame buffer (-fbdir: the screen as a file, polled every millisecond, no X client in the
// way). The reference is ffplay (FFmpeg's player) from its exec to its first picture of one of
// the same D1 channels. Pairs alternate the order (player first in even pairs). Counters:
//   player_ms, reference_ms   medians of the start-ups (_min, _max)
//   ratio                      the median of the pairs' ratios, player over reference
// A pane shows a picture when 12 x 12 samples of it hold more than 8 colours (the panes are black
// or one colour before). The panes' places are the player's layout on a 1280 x 800 screen.
#include "RecordingWriter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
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

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPairs = 3;
constexpr int kTimeoutMs = 30000;

struct Rect {
    int left, top, right, bottom;
};
// The four panes of the player's maximised window on 1280 x 800.
constexpr Rect kPanes[4] = {
    {380, 30, 810, 340}, {830, 30, 1270, 340}, {380, 380, 810, 700}, {830, 380, 1270, 700}};
// ffplay full screen shows the 704 x 576 picture centred.
constexpr Rect kReference[1] = {{500, 300, 780, 500}};

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            int keepFd = -1) {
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
    if (keepFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, keepFd, 3);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void End(pid_t& pid) {
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
}

// A private X server whose screen is a file, with openbox.
class Screen {
public:
    Screen() {
        char dir[] = "/tmp/player-start-XXXXXX";
        if (!mkdtemp(dir))
            return;
        m_dir = dir;
        int fds[2];
        if (pipe(fds) != 0)
            return;
        m_xvfb = Spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten",
                        "tcp", "-noreset", "-fbdir", m_dir},
                       {}, fds[1]);
        close(fds[1]);
        char text[16] = {};
        const ssize_t n = read(fds[0], text, sizeof text - 1);
        close(fds[0]);
        if (n <= 0)
            return;
        m_display = ":" + std::string(text, size_t(n));
        m_display.erase(m_display.find_last_not_of(" \n") + 1);
        m_wm = Spawn({"openbox", "--sm-disable"}, {"DISPLAY=" + m_display});
        std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the window manager settles
        const std::string file = m_dir + "/Xvfb_screen0";
        struct stat st {};
        for (int i = 0; i < 200 && (m_fd < 0 || st.st_size == 0); ++i) { // the file appears
            if (m_fd < 0)
                m_fd = open(file.c_str(), O_RDONLY);
            if (m_fd >= 0)
                fstat(m_fd, &st);
            if (m_fd < 0 || st.st_size == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (m_fd < 0 || st.st_size == 0)
            return;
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
        m_pixels = m_map + word(0) + size_t(word(19)) * 12;
    }
    ~Screen() {
        if (m_map)
            munmap(const_cast<uint8_t*>(m_map), m_size);
        if (m_fd >= 0)
            close(m_fd);
        End(m_wm);
        End(m_xvfb);
        if (!m_dir.empty())
            fs::remove_all(m_dir);
    }
    bool Ready() const { return m_map != nullptr; }
    const std::string& Display() const { return m_display; }
    const std::string& Dir() const { return m_dir; }

    bool Shows(const Rect& r) const {
        std::set<uint32_t> colours;
        for (int i = 0; i < 12; ++i)
            for (int j = 0; j < 12; ++j) {
                const int x = r.left + (r.right - r.left) * j / 12;
                const int y = r.top + (r.bottom - r.top) * i / 12;
                uint32_t px;
                std::memcpy(&px, m_pixels + size_t(y) * m_bytesPerLine + size_t(x) * 4, 4);
                colours.insert(px & 0xFFFFFFu);
            }
        return colours.size() > 8;
    }

private:
    std::string m_dir, m_display;
    pid_t m_xvfb = -1, m_wm = -1;
    int m_fd = -1;
    size_t m_size = 0;
    const uint8_t* m_map = nullptr;
    const uint8_t* m_pixels = nullptr;
    uint32_t m_bytesPerLine = 0;
};

// Milliseconds from the exec of `argv` until every region shows a picture; -1 on a time-out.
template <size_t N>
double StartUp(const Screen& screen, const std::vector<std::string>& argv, const Rect (&regions)[N],
               const std::string& runtime) {
    fs::remove_all(runtime);
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    const auto start = Clock::now();
    pid_t pid = Spawn(argv, {"DISPLAY=" + screen.Display(), "QT_QPA_PLATFORM=xcb",
                             "XDG_RUNTIME_DIR=" + runtime, "XDG_CONFIG_HOME=" + runtime + "/cfg",
                             "QEL_SOUND_OUTPUT=null", "SDL_AUDIODRIVER=dummy"});
    double ms = -1;
    while (pid > 0 && Clock::now() - start < std::chrono::milliseconds(kTimeoutMs)) {
        if (std::all_of(std::begin(regions), std::end(regions),
                        [&](const Rect& r) { return screen.Shows(r); })) {
            ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    End(pid);
    // The screen goes back to the root window before the next start.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return ms;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_PlayerStartOverReference(benchmark::State& state) {
    Screen screen;
    if (!screen.Ready()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    const std::string recording = screen.Dir() + "/QEL_20240102_083000_N0_01.h264";
    const std::string stream = screen.Dir() + "/channel1.h264";
    recwriter::RecordingSpec spec;
    spec.file.version = recwriter::kVersion300;
    spec.file.width = 704;
    spec.file.height = 576;
    spec.channels = 4;
    spec.seconds = 10;
    spec.audio = spec.gps = true;
    const auto layout = recwriter::WriteRecording(recording, spec);
    const auto es = recwriter::ElementaryStream(layout, 1);
    std::ofstream(stream, std::ios::binary)
        .write(reinterpret_cast<const char*>(es.data()), std::streamsize(es.size()));
    const std::string runtime = screen.Dir() + "/runtime";
    std::vector<double> player, reference, ratios;
    for (auto _ : state) {
        for (int pair = 0; pair < kPairs; ++pair) {
            double p = 0, r = 0;
            for (int side = 0; side < 2; ++side) {
                if ((side == 0) == (pair % 2 == 0))
                    p = StartUp(screen, {QEL_PLAYER, recording}, kPanes, runtime);
                else
                    r = StartUp(
                        screen,
                        {"ffplay", "-loglevel", "quiet", "-fs", "-an", "-f", "h264", stream},
                        kReference, runtime);
            }
            if (p < 0 || r < 0) {
                state.SkipWithError(p < 0 ? "the player showed no pictures"
                                          : "the reference showed no picture");
                return;
            }
            player.push_back(p);
            reference.push_back(r);
            ratios.push_back(p / r);
        }
    }
    state.counters["player_ms"] = Median(player);
    state.counters["player_ms_min"] = *std::min_element(player.begin(), player.end());
    state.counters["player_ms_max"] = *std::max_element(player.begin(), player.end());
    state.counters["reference_ms"] = Median(reference);
    state.counters["reference_ms_min"] = *std::min_element(reference.begin(), reference.end());
    state.counters["reference_ms_max"] = *std::max_element(reference.begin(), reference.end());
    state.counters["ratio"] = Median(ratios);
}
BENCHMARK(BM_PlayerStartOverReference)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
