// The player: start-up (application Init, the main frame, the scan of the recording's folder)
// until each of the four panes has shown its first picture, and the CPU the program uses while a
// four-channel D1 recording with voice (704x576, 25 pictures a second each) plays at normal
// speed, against the decoders alone playing the same file into four hidden windows. The
// program's CPU is its process's and its children's (the web engine runs in processes of its
// own). Both sides run the program's own message loop (it sleeps until something is due), so the
// benchmark adds no polling of its own to either.
//
// Everything runs on a private X server whose screen is a file (bench/xvfb_screen.h), so what
// reaches the screen can be read without disturbing the X server, and the voice plays to a
// private sound server (bench/private_sound_server.h); without Xvfb it runs offscreen and reports
// nothing shown. After the measured seconds each run counts, for a few seconds more,
// the pictures that reach the screen: a thread of this process reads each pane's picture area
// from the screen file every 3 ms and counts the changes ("shown per second", the slowest pane's).
// The counting thread runs only then, never while CPU is measured. The decoders' four windows
// (children of one frameless window, 2 x 2) are shown for the counting only. The goal is 25
// pictures per pane per second, the recording's rate.
//
// The voice must reach the sound server: while CPU is measured the server's sink is recorded, and
// each run reports the share of the measured seconds in which the voice was heard
// ("heard_percent"). The program exits with 1 when a run heard less than kHeardPercentMin (or no
// sound server could be started).
//
// BM_PlayerOverDecoders takes the two side by side: pairs of one player run and one decoders
// run, the order swapped each pair, and reports the ratio of their CPU pair by pair ("ratio",
// median with _min/_max), each side's CPU ("player_cpu_percent", "decoders_cpu_percent", of one
// core), the GUI thread's and the web engine's share, each side's pictures shown per pane per
// second ("player_shown_per_s", "decoders_shown_per_s") and the pictures handed to the panes
// ("pictures_per_s", the slower side's slowest pane) and each side's "heard_percent". The single
// runs report "startup_ms",
// "cpu_percent", "shown_per_s" and the sound sink's thread: "sound_thread_percent" (of one core)
// and "sound_wakeups_per_s" (its voluntary context switches).
//
// BM_PlayerBesideMpv measures what a user pays, with the programs as a user starts them: the
// TOSKPlayer beside this benchmark on the sample recording, and mpv showing the recording's four
// streams as a 2 x 2 mosaic of panes the player's size with channel 1's voice (MpvCommand), both
// playing to the private sound server's sink while a recorder at 20 ms records its monitor. In
// alternated pairs (5, QEL_USER_PAIRS sets how many; QEL_BENCH_PAIRS prints each pair) it reports
// for each side, as median with _min/_max: "<side>_offset_s" (first sound on the sink minus first
// picture on the screen), "<side>_window_to_picture_ms" (the window on the screen to its first
// picture), "<side>_shown_per_s" (pictures per pane per second, the slowest pane's, recorder on),
// "<side>_cpu_percent" (the program and its children plus the sound server, of one core; the
// server's share alone "<side>_server_percent") and "<side>_sink_latency_usec" (the sink's
// configured latency while it plays, `pactl list sinks`), "<side>_voice_gaps" (silent stretches of
// 8 ms or more inside the voice, from its first sound to the end of the measured seconds, on the
// recorder's file) with "<side>_longest_gap_ms", and "<side>_lip_sync_ms" (for every mark from
// the settle to the end of the measured seconds, the sound minus the picture on the screen:
// positive when the picture comes first; bench/lip_sync.h); "cpu_ratio" is the player's over
// mpv's, pair by pair. QEL_PLAYER_PROGRAM runs another build of the player instead.
// QEL_BENCH_STALL_MS ("300", or "50,100,300,1000") stops the sound server that long after the
// settle, 1.5 s apart, so that "<side>_lip_sync_ms" tells whether voice and pictures are together
// again after each stall; QEL_BENCH_RECORDER_MS gives the recorder another latency (2000 leaves
// the sink at the program's own pace, as on a desktop with nothing else playing);
// QEL_BENCH_PER_CHANNEL plays the recording as four files of one channel each instead.
// QEL_BENCH_SEEK_S ("10.3": a moment just before a mark) seeks each side there after the settle
// (the player by a click on its position bar, mpv through its control socket):
// "<side>_seek_lip_sync_ms" is the first mark after the seek, the sound minus the picture.
#include "player/app/TOSKPlayerApp.h"
#include "player/frame/MainFrame.h"
#include "player/panes/PlaybackDecoders.h"
#include "player/panes/VideoWnd.h"

#include "RecordingWriter.h"
#include "d1_recording.h"
#include "decode_reference.h"
#include "first_sound.h"
#include "lip_sync.h"
#include "private_sound_server.h"
#include "voice_gaps.h"
#include "xvfb_screen.h"

#include <platform/atl_loop.h>
#include <platform/media/video_target.h>
#include <platform/qt_display.h>
#include <platform/text.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

CTOSKPlayerApp _Module;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using decode_reference::ProcessCpuSeconds;
using decode_reference::ThreadCpuSeconds;

constexpr int kMeasureSeconds = 8;
// Playing before the measured seconds. The web engine starts just after the first pictures and
// does a last piece of its start-up work (~0.1 s of CPU) about 8 s later: a settle of 2 s charges
// it to playback, one of 10 s measures playback alone. The recording lasts 30 s.
constexpr int kSettleMs = 2000;
constexpr int kPairs = 5;
// Counting pictures on the screen after the measured seconds (settle + measure + count stays
// within the recording's 30 s for both settles the benchmark uses).
constexpr int kCountSeconds = 5;
constexpr int kPollMs = 3;
// The least share of the measured seconds in which the voice must be heard.
constexpr double kHeardPercentMin = 90;

// The private servers the benchmark started (X server, window manager, sound server): their
// CPU is not the program's.
std::vector<pid_t> g_servers;

struct Proc {
    pid_t parent;
    double seconds; // user + system
};

// Every process's parent and CPU seconds.
std::map<pid_t, Proc> ReadProcs() {
    std::map<pid_t, Proc> procs;
    const double tick = double(sysconf(_SC_CLK_TCK));
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in(entry.path() / "stat");
        std::string line;
        if (!std::getline(in, line))
            continue;
        const size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(line.substr(close + 2));
        std::string state;
        long long parent = 0, skip = 0, user = 0, system = 0;
        fields >> state >> parent;
        for (int i = 0; i < 9; ++i)
            fields >> skip;
        fields >> user >> system;
        if (fields)
            procs[pid_t(std::stoll(name))] = {pid_t(parent), double(user + system) / tick};
    }
    return procs;
}

// CPU seconds (user + system) of `root`'s children and their children (not of `root` itself, nor
// of the private servers). A child that ends while measured takes its share with it (none do
// while playing).
double DescendantsCpuSeconds(pid_t root, const std::map<pid_t, Proc>& procs) {
    double total = 0;
    for (const auto& [pid, proc] : procs) {
        for (pid_t up = pid; up > 1;) {
            if (std::find(g_servers.begin(), g_servers.end(), up) != g_servers.end())
                break;
            auto it = procs.find(up);
            up = it == procs.end() ? 0 : it->second.parent;
            if (up == root) {
                total += proc.seconds;
                break;
            }
        }
    }
    return total;
}

// This process's children: the web engine's processes.
double ChildrenCpuSeconds() {
    return DescendantsCpuSeconds(getpid(), ReadProcs());
}

int g_argc = 1;
char g_arg0[] = "player_bench";
char* g_argv[] = {g_arg0, nullptr};

// Runs the thread's message loop as the program does (sleeping until something is due) for
// `ms`, or until `done` holds when one is given (then checked every 5 ms: start-up only, never
// while CPU is measured).
void RunLoopFor(int ms, bool (*done)(void*) = nullptr, void* context = nullptr) {
    static bool expired;
    expired = false;
    const UINT_PTR timer =
        SetTimer(nullptr, 0, UINT(ms), [](HWND, UINT, UINT_PTR, DWORD) { expired = true; });
    const UINT_PTR poll = done ? SetTimer(nullptr, 0, 5, [](HWND, UINT, UINT_PTR, DWORD) {}) : 0;
    CMessageLoop* loop = plat::ThreadMessageLoop();
    MSG msg;
    while (!expired && !(done && done(context)) && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (loop && loop->PreTranslateMessage(&msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    KillTimer(nullptr, timer);
    if (poll)
        KillTimer(nullptr, poll);
}

// The folder of the benchmark's recording, this process's own; removed when the program ends.
fs::path SampleFolder() {
    return fs::temp_directory_path() / ("qel-player-bench-" + std::to_string(getpid()));
}

// The mpv side's control socket, for a seek.
fs::path MpvSocket() {
    return SampleFolder() / "mpv.sock";
}

// The sample recording's length.
constexpr double kSampleSeconds = 30;

// Four D1 channels in one single-file recording, long enough for the measurement; beside it, for
// mpv, each channel's H.264 stream ("channel1.h264" ...) and the voice of channel 1, the one the
// player plays, decoded to "voice.wav".
const std::string& SampleFile() {
    static std::string path;
    if (path.empty()) {
        const fs::path dir = SampleFolder();
        fs::create_directories(dir);
        path = (dir / "QEL_20240102_083000_N0_01.h264").string();
        recwriter::RecordingSpec spec = D1RecordingSpec(int(kSampleSeconds));
        // Marks in the voice where channel 1's box jumps back to the left (LipSync).
        spec.voiceMarkEvery = LipSync::kMarkEvery;
        const recwriter::Layout layout = recwriter::WriteRecording(path, spec);
        for (uint8_t c = 1; c <= 4; ++c) {
            const auto es = recwriter::ElementaryStream(layout, c);
            std::ofstream(dir / ("channel" + std::to_string(c) + ".h264"), std::ios::binary)
                .write(reinterpret_cast<const char*>(es.data()), std::streamsize(es.size()));
        }
        const fs::path g726 = dir / "voice.g726";
        {
            std::ofstream voice(g726, std::ios::binary);
            for (const auto& frame : layout.frames)
                if (frame.kind == recwriter::kKindAudio && frame.channel == 1 &&
                    frame.payload.size() > 4)
                    voice.write(reinterpret_cast<const char*>(frame.payload.data()) + 4,
                                std::streamsize(frame.payload.size() - 4));
        }
        const std::string decode = "ffmpeg -nostdin -loglevel error -y -f g726le -code_size 2 "
                                   "-sample_rate 8000 -i '" +
                                   g726.string() + "' '" + (dir / "voice.wav").string() + "'";
        if (std::system(decode.c_str()) != 0)
            std::fprintf(stderr, "player_bench: the voice could not be decoded for mpv\n");
    }
    return path;
}

// The recording the player plays: SampleFile, or with QEL_BENCH_PER_CHANNEL the same as four
// files of one channel each beside it (the other library's layout).
std::string PlayerSampleFile() {
    if (!std::getenv("QEL_BENCH_PER_CHANNEL"))
        return SampleFile();
    static std::string first;
    if (first.empty()) {
        recwriter::RecordingSpec spec = D1RecordingSpec(int(kSampleSeconds));
        spec.channels = 1;
        spec.voiceMarkEvery = LipSync::kMarkEvery;
        for (int c = 4; c >= 1; --c) {
            first = (SampleFolder() / ("QEL_20240102_083000_C" + std::to_string(c) + "_01.h264"))
                        .string();
            recwriter::WriteRecording(first, spec);
        }
    }
    return first;
}

// The private X server, when one could be started (kept for the whole program: Qt stays
// connected to it), and the private sound server.
xvfb_screen::Screen* g_screen = nullptr;
xvfb_screen::SoundServer* g_sound = nullptr;
// A run heard less of its voice than kHeardPercentMin: the program fails.
bool g_voiceLost = false;

// Starts the private sound server in a private runtime folder (the voice plays as on a desktop).
void StartSound(const std::string& runtime) {
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    static xvfb_screen::SoundServer sound(runtime);
    if (!sound.Ready()) {
        std::fprintf(stderr, "player_bench: the sound server did not start\n");
        return;
    }
    g_sound = &sound;
    setenv("PULSE_SERVER", sound.Address().c_str(), 1);
    g_servers.push_back(sound.Process());
}

// Starts the private X server and the sound server; offscreen without Xvfb.
bool StartDisplay() {
    static bool started = false;
    if (!started) {
        static xvfb_screen::Screen screen;
        if (screen.Ready()) {
            g_screen = &screen;
            g_servers = screen.Processes();
            StartSound(screen.Dir() + "/runtime");
            for (const std::string& var : screen.Environment()) {
                const size_t eq = var.find('=');
                setenv(var.substr(0, eq).c_str(), var.substr(eq + 1).c_str(), 1);
            }
            setenv("QT_QPA_PLATFORM", "xcb", 1);
            unsetenv("WAYLAND_DISPLAY");
        } else {
            // A folder of its own, removed at the end (after the server, made after it).
            static struct Folder {
                Folder() {
                    std::string pattern =
                        (fs::temp_directory_path() / "qel-player-sound-XXXXXX").string();
                    if (mkdtemp(pattern.data()))
                        path = pattern;
                }
                ~Folder() {
                    std::error_code ec;
                    if (!path.empty())
                        fs::remove_all(path, ec);
                }
                std::string path;
            } folder;
            StartSound(folder.path + "/runtime");
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        }
        started = plat::StartQtDisplay(g_argc, g_argv);
    }
    return started;
}

// Where each pane's picture is on the screen, a little inside its edges.
std::vector<xvfb_screen::Rect> PictureAreas(const std::vector<HWND>& panes) {
    std::vector<xvfb_screen::Rect> areas;
    for (HWND pane : panes) {
        RECT r{};
        GetClientRect(pane, &r);
        if (auto target = plat::FindVideoTarget(pane)) {
            const RECT d = target->LastDestination();
            if (d.right > d.left && d.bottom > d.top)
                r = d;
        }
        POINT origin{0, 0};
        ClientToScreen(pane, &origin);
        areas.push_back({origin.x + r.left + 2, origin.y + r.top + 2, origin.x + r.right - 2,
                         origin.y + r.bottom - 2});
    }
    return areas;
}

// Pictures that reach the screen per second in the slowest pane, counted while the loop runs
// for kCountSeconds; 0 without a screen.
double CountShown(const std::vector<HWND>& panes) {
    if (!g_screen) {
        RunLoopFor(kCountSeconds * 1000);
        return 0;
    }
    xvfb_screen::ScreenChanges changes(*g_screen, PictureAreas(panes), kPollMs);
    RunLoopFor(kCountSeconds * 1000);
    const std::vector<double> perPane = changes.Stop();
    return perPane.empty() ? 0 : *std::min_element(perPane.begin(), perPane.end());
}

uint64_t FewestPresented(const std::vector<HWND>& panes) {
    uint64_t fewest = UINT64_MAX;
    for (HWND pane : panes) {
        auto target = plat::FindVideoTarget(pane);
        fewest = std::min<uint64_t>(fewest, target ? target->PresentCount() : 0);
    }
    return fewest;
}

struct Measured {
    double cpuPercent = 0;       // the process and its children, of one core
    double guiPercent = 0;       // the GUI thread alone
    double childrenPercent = 0;  // the children alone (the web engine's processes)
    double picturesPerS = 0;     // handed to the panes, the slowest pane's
    double shownPerS = 0;        // reaching the screen, the slowest pane's
    double soundPercent = 0;     // the sound sink's thread ("sound-server"), of one core
    double soundWakeupsPerS = 0; // the times that thread slept and was woken
    double heardPercent = 0;     // of the measured seconds, those in which the voice was heard
};

// CPU seconds and voluntary context switches (wake-ups) of this process's sound sink thread.
struct TaskUse {
    double cpuSeconds = 0;
    double wakeups = 0;
};
TaskUse SoundThreadUse() {
    TaskUse use;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (!std::getline(comm, name) || name != "sound-server")
            continue;
        std::ifstream stat(task.path() / "schedstat");
        double ns = 0;
        if (stat >> ns)
            use.cpuSeconds += ns / 1e9;
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                use.wakeups += std::stod(line.substr(24));
    }
    return use;
}

// The CPU while the loop runs for the measured seconds, and what of the voice the sound server's
// sink played meanwhile (its recorder's CPU is not the program's).
Measured MeasurePlaying(const std::vector<HWND>& panes) {
    std::optional<xvfb_screen::SinkRecorder> sink;
    if (g_sound) {
        sink.emplace(*g_sound);
        g_servers.push_back(sink->Process());
    }
    const double k0 = ChildrenCpuSeconds();
    const double c0 = ProcessCpuSeconds(), g0 = ThreadCpuSeconds();
    const TaskUse s0 = SoundThreadUse();
    const uint64_t p0 = FewestPresented(panes);
    const auto w0 = Clock::now();
    RunLoopFor(kMeasureSeconds * 1000);
    const double wall = std::chrono::duration<double>(Clock::now() - w0).count();
    const double own = ProcessCpuSeconds() - c0, gui = ThreadCpuSeconds() - g0;
    const double children = ChildrenCpuSeconds() - k0;
    const TaskUse s1 = SoundThreadUse();
    Measured m;
    m.soundPercent = 100.0 * (s1.cpuSeconds - s0.cpuSeconds) / wall;
    m.soundWakeupsPerS = (s1.wakeups - s0.wakeups) / wall;
    m.cpuPercent = 100.0 * (own + children) / wall;
    m.childrenPercent = 100.0 * children / wall;
    m.guiPercent = 100.0 * gui / wall;
    m.picturesPerS = double(FewestPresented(panes) - p0) / wall;
    if (sink) {
        std::erase(g_servers, sink->Process());
        m.heardPercent = 100.0 * sink->HeardShare();
    }
    return m;
}

// Tells a run whose voice did not reach the sound server, and fails the program.
void CheckHeard(const char* run, double heardPercent) {
    if (heardPercent >= kHeardPercentMin)
        return;
    g_voiceLost = true;
    std::fprintf(stderr, "player_bench: %s: the voice was heard in %.0f%% of the measured time\n",
                 run, heardPercent);
}

struct PlayerRun {
    bool ok = false;
    const char* error = nullptr;
    double startupMs = 0;
    Measured playing;
};

// The program: start-up to the first picture in each pane, then normal-speed playback.
PlayerRun RunPlayer(int settleMs = kSettleMs) {
    PlayerRun run;
    const std::string sample = SampleFile();
    const auto t0 = Clock::now();
    if (!_Module.Init(nullptr, L"")) {
        run.error = "start-up failed";
        return run;
    }
    {
        CMessageLoop loop;
        CMainFrame frame;
        if (frame.Create()) {
            ShowWindow(frame.m_hWnd, SW_SHOW);
            const std::wstring arg = QuoteArgument(plat::Utf8ToWide(sample));
            frame.OpenCommandLine(arg.c_str());
            std::vector<HWND> panes;
            if (CVideoWnd* video = frame.GetVideoWnd())
                for (int i = 1; i <= 4; ++i)
                    panes.push_back(video->GetPane(i)->m_hWnd);
            RunLoopFor(
                30000,
                [](void* p) { return FewestPresented(*static_cast<std::vector<HWND>*>(p)) >= 1; },
                &panes);
            run.startupMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            if (!panes.empty() && FewestPresented(panes) >= 1) {
                RunLoopFor(settleMs);
                run.playing = MeasurePlaying(panes);
                run.playing.shownPerS = CountShown(panes);
                run.ok = true;
            } else {
                run.error = "no pictures";
            }
            DestroyWindow(frame.m_hWnd);
            RunLoopFor(200);
        } else {
            run.error = "no main frame";
        }
    }
    _Module.Term();
    return run;
}

// A plain window class for the decoders' windows (a control class would draw over the pictures).
const wchar_t* PaneClass() {
    static const ATOM atom = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        wc.lpszClassName = L"QelBenchPane";
        return RegisterClassW(&wc);
    }();
    (void)atom;
    return L"QelBenchPane";
}

// The decoders alone: the same file into four windows, children of one hidden window (their
// targets get the pictures; nothing is shown until the counting).
Measured RunDecoders(bool* ok, int settleMs = 1000) {
    const std::string sample = SampleFile();
    QEL_InitDecoder(nullptr);
    CMessageLoop loop;
    const HWND holder = CreateWindowExW(0, PaneClass(), L"", WS_POPUP, 0, 0, 2 * 352, 2 * 288,
                                        nullptr, nullptr, nullptr, nullptr);
    std::vector<HWND> panes;
    for (int i = 0; i < 4; ++i)
        panes.push_back(CreateWindowExW(0, PaneClass(), L"", WS_CHILD | WS_VISIBLE, (i % 2) * 352,
                                        (i / 2) * 288, 352, 288, holder, nullptr, nullptr,
                                        nullptr));
    IPlaybackDecoders& decoders = LibraryDecoders();
    const std::wstring path = plat::Utf8ToWide(sample);
    Measured m;
    *ok = decoders.FileOpen(path.c_str(), nullptr, panes[0], panes[1], panes[2], panes[3]);
    if (*ok) {
        decoders.FilePlay();
        RunLoopFor(settleMs);
        m = MeasurePlaying(panes);
        ShowWindow(holder, SW_SHOWNOACTIVATE);
        RunLoopFor(500); // mapped and placed by the window manager
        m.shownPerS = CountShown(panes);
        decoders.FileClose();
    }
    DestroyWindow(holder);
    QEL_ReleaseDecoder();
    return m;
}

void BM_PlayerStartupAndPlayback(benchmark::State& state) {
    if (!StartDisplay()) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state) {
        const PlayerRun run = RunPlayer();
        if (!run.ok) {
            state.SkipWithError(run.error);
            return;
        }
        state.SetIterationTime(run.startupMs / 1000.0);
        state.counters["startup_ms"] = run.startupMs;
        state.counters["cpu_percent"] = run.playing.cpuPercent;
        state.counters["gui_thread_percent"] = run.playing.guiPercent;
        state.counters["children_percent"] = run.playing.childrenPercent;
        state.counters["pictures_per_s"] = run.playing.picturesPerS;
        state.counters["shown_per_s"] = run.playing.shownPerS;
        state.counters["sound_thread_percent"] = run.playing.soundPercent;
        state.counters["sound_wakeups_per_s"] = run.playing.soundWakeupsPerS;
        state.counters["heard_percent"] = run.playing.heardPercent;
        CheckHeard("the player", run.playing.heardPercent);
    }
}

void BM_DecodersAlone(benchmark::State& state) {
    if (!StartDisplay()) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state) {
        bool ok = false;
        const Measured m = RunDecoders(&ok);
        if (!ok) {
            state.SkipWithError("open failed");
            return;
        }
        state.SetIterationTime(kMeasureSeconds);
        state.counters["cpu_percent"] = m.cpuPercent;
        state.counters["gui_thread_percent"] = m.guiPercent;
        state.counters["pictures_per_s"] = m.picturesPerS;
        state.counters["shown_per_s"] = m.shownPerS;
        state.counters["sound_thread_percent"] = m.soundPercent;
        state.counters["sound_wakeups_per_s"] = m.soundWakeupsPerS;
        state.counters["heard_percent"] = m.heardPercent;
        CheckHeard("the decoders", m.heardPercent);
    }
}

// Pairs of runs, the order swapped each pair; the ratio is the player's CPU over the decoders'
// of the same pair. Both sides measure the same stretch of the recording; the argument is the
// seconds played before it.
void BM_PlayerOverDecoders(benchmark::State& state) {
    const int settleMs = int(state.range(0)) * 1000;
    if (!StartDisplay()) {
        state.SkipWithError("no display");
        return;
    }
    std::vector<double> ratio, player, decoders, playerGui, decodersGui, children, startup,
        pictures, playerShown, decodersShown, playerHeard, decodersHeard;
    for (auto _ : state) {
        for (int pair = 0; pair < kPairs; ++pair) {
            PlayerRun p;
            Measured d;
            bool ok = false;
            if (pair % 2 == 0) {
                p = RunPlayer(settleMs);
                d = RunDecoders(&ok, settleMs);
            } else {
                d = RunDecoders(&ok, settleMs);
                p = RunPlayer(settleMs);
            }
            if (!p.ok || !ok) {
                state.SkipWithError(p.ok ? "open failed" : p.error);
                return;
            }
            ratio.push_back(p.playing.cpuPercent / d.cpuPercent);
            player.push_back(p.playing.cpuPercent);
            decoders.push_back(d.cpuPercent);
            playerGui.push_back(p.playing.guiPercent);
            decodersGui.push_back(d.guiPercent);
            children.push_back(p.playing.childrenPercent);
            startup.push_back(p.startupMs);
            pictures.push_back(std::min(p.playing.picturesPerS, d.picturesPerS));
            playerShown.push_back(p.playing.shownPerS);
            decodersShown.push_back(d.shownPerS);
            playerHeard.push_back(p.playing.heardPercent);
            decodersHeard.push_back(d.heardPercent);
            CheckHeard("the player", p.playing.heardPercent);
            CheckHeard("the decoders", d.heardPercent);
        }
        state.SetIterationTime(2.0 * kPairs * kMeasureSeconds);
    }
    decode_reference::SetSpread(state, "ratio", ratio);
    decode_reference::SetSpread(state, "player_cpu_percent", player);
    decode_reference::SetSpread(state, "decoders_cpu_percent", decoders);
    decode_reference::SetSpread(state, "player_gui_percent", playerGui);
    decode_reference::SetSpread(state, "decoders_gui_percent", decodersGui);
    decode_reference::SetSpread(state, "player_children_percent", children);
    decode_reference::SetSpread(state, "startup_ms", startup);
    decode_reference::SetSpread(state, "pictures_per_s", pictures);
    decode_reference::SetSpread(state, "player_shown_per_s", playerShown);
    decode_reference::SetSpread(state, "decoders_shown_per_s", decodersShown);
    decode_reference::SetSpread(state, "player_heard_percent", playerHeard);
    decode_reference::SetSpread(state, "decoders_heard_percent", decodersHeard);
    if (!g_screen)
        state.SetLabel("no Xvfb: nothing shown");
}

// ---- What a user pays: the program beside mpv
// ----------------------------------------------------

constexpr int kUserPairs = 5;
constexpr int kStartTimeoutMs = 30000;

// The player's four panes in its maximised window on the 1280 x 800 screen, inside their frames.
constexpr xvfb_screen::Rect kPlayerPanes[4] = {
    {380, 30, 810, 340}, {830, 30, 1270, 340}, {380, 380, 810, 700}, {830, 380, 1270, 700}};
// mpv's window: the four streams as a 2 x 2 mosaic whose panes have the player's panes' size,
// where the player's panes are.
constexpr int kMosaicLeft = 380, kMosaicTop = 30, kMosaicWidth = 880, kMosaicHeight = 660;

std::vector<xvfb_screen::Rect> MosaicPanes() {
    std::vector<xvfb_screen::Rect> panes;
    const int w = kMosaicWidth / 2, h = kMosaicHeight / 2;
    for (int i = 0; i < 4; ++i) {
        const int x = kMosaicLeft + (i % 2) * w, y = kMosaicTop + (i / 2) * h;
        panes.push_back({x + 8, y + 8, x + w - 8, y + h - 8});
    }
    return panes;
}

// mpv playing channels 1 to 4 of the sample recording as a 2 x 2 mosaic with the voice of
// channel 1, to the same sound server, borderless at the mosaic's place.
std::vector<std::string> MpvCommand() {
    const fs::path dir = fs::path(SampleFile()).parent_path();
    const auto stream = [&](int c) {
        return (dir / ("channel" + std::to_string(c) + ".h264")).string();
    };
    return {"mpv",
            "--no-config",
            "--really-quiet",
            "--no-terminal",
            "--no-border",
            "--no-osc",
            "--keepaspect=no",
            "--ao=pulse",
            "--input-ipc-server=" + MpvSocket().string(),
            "--geometry=" + std::to_string(kMosaicWidth) + "x" + std::to_string(kMosaicHeight) +
                "+" + std::to_string(kMosaicLeft) + "+" + std::to_string(kMosaicTop),
            "--external-files=" + stream(2) + ":" + stream(3) + ":" + stream(4),
            "--audio-file=" + (dir / "voice.wav").string(),
            "--lavfi-complex=[vid1][vid2]hstack[top];[vid3][vid4]hstack[bottom];"
            "[top][bottom]vstack[vo];[aid1]anull[ao]",
            stream(1)};
}

// The program beside this benchmark, or the one QEL_PLAYER_PROGRAM names (another build of it).
std::string PlayerProgram() {
    if (const char* program = std::getenv("QEL_PLAYER_PROGRAM"))
        return program;
    return (fs::canonical("/proc/self/exe").parent_path() / "TOSKPlayer").string();
}

// "12,15,9": whole numbers.
std::string Joined(const std::vector<double>& values) {
    std::string text;
    for (const double v : values)
        text += (text.empty() ? "" : ",") + std::to_string(std::lround(v));
    return text.empty() ? "-" : text;
}

// The recorder's latency: 20 ms, or QEL_BENCH_RECORDER_MS (a long one leaves the sink at the
// player's own pace, as on a desktop with nothing else playing).
std::string RecorderLatencyMs() {
    const char* ms = std::getenv("QEL_BENCH_RECORDER_MS");
    return ms ? std::to_string(std::max(1, std::atoi(ms))) : "20";
}

// The sink's monitor recorded at RecorderLatencyMs from construction on (as the recorder of
// SinkRecorder): the moment the first loud sample arrived, told from when the block holding it
// reached the file.
class FirstSound {
public:
    explicit FirstSound(const xvfb_screen::SoundServer& server)
        : m_file(fs::path(server.Socket()).parent_path() / "first-sound.raw") {
        fs::remove(m_file);
        m_pid = xvfb_screen::Spawn({"sh", "-c",
                                    "exec parec -d bench.monitor --raw --format=s16le --rate=8000 "
                                    "--channels=1 --latency-msec=" +
                                        RecorderLatencyMs() + " > '" + m_file.string() + "'"},
                                   {"PULSE_SERVER=" + server.Address()});
        for (int i = 0; i < 500 && FileBytes() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~FirstSound() {
        xvfb_screen::End(m_pid);
        std::error_code ec;
        fs::remove(m_file, ec);
    }
    pid_t Process() const { return m_pid; }
    const fs::path& File() const { return m_file; }

    std::optional<Clock::time_point> Look() { return m_first.Look(); }
    // The silent stretches of 8 ms or more inside the voice recorded so far.
    VoiceGaps Gaps() const { return FindVoiceGaps(m_file, 300, 8); }

private:
    size_t FileBytes() const {
        std::error_code ec;
        const auto n = fs::file_size(m_file, ec);
        return ec ? 0 : size_t(n);
    }

    fs::path m_file;
    pid_t m_pid = -1;
    FirstLoudSample m_first{m_file, 300};
};

// The sink's configured latency as `pactl list sinks` reports it, in microseconds; -1 when none.
double ConfiguredSinkLatencyUsec() {
    const std::string command = "PULSE_SERVER=" + g_sound->Address() + " pactl list sinks";
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return -1;
    std::string out;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;)
        out.append(buffer, n);
    pclose(p);
    const size_t at = out.find("configured ");
    return at == std::string::npos ? -1 : std::atof(out.c_str() + at + 11);
}

struct UserRun {
    bool ok = false;
    double offsetS = 0;           // first sound minus first picture on the screen
    double windowToPictureMs = 0; // the window on the screen to its first picture
    double shownPerS = 0;         // pictures reaching the screen per pane per second, the slowest
    double programPercent = 0;    // the program and its children, of one core
    double serverPercent = 0;     // the sound server, of one core
    double sinkLatencyUsec = 0;
    VoiceGaps gaps; // inside the voice, from the first sound to the end of the measured seconds
    std::vector<double> lipSyncMs;     // per mark from the settle on: sound minus picture
    std::vector<double> seekLipSyncMs; // the first mark after a seek (QEL_BENCH_SEEK_S)
};

// Seeks the program to `seconds`: mpv through its control socket, the player with a click on its
// position bar (the maximised window's, 1280 x 800: the slider from x 441 to 1110 on row 725, its
// 14-pixel thumb travelling the rest over the recording's length).
void SeekAsUser(const std::vector<std::string>& argv, double seconds, double lengthS) {
    if (fs::path(argv.front()).filename() == "mpv") {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, MpvSocket().c_str(), sizeof address.sun_path - 1);
        if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            const std::string command =
                "{\"command\":[\"seek\"," + std::to_string(seconds) + ",\"absolute+exact\"]}\n";
            [[maybe_unused]] const ssize_t sent = write(fd, command.data(), command.size());
        }
        if (fd >= 0)
            close(fd);
        return;
    }
    const int x = 441 + 7 + int(std::lround(seconds / lengthS * (1110 - 441 - 14)));
    pid_t xdotool = xvfb_screen::Spawn(
        {"xdotool", "mousemove", std::to_string(x), "725", "click", "1"}, g_screen->Environment());
    int status = 0;
    if (xdotool > 0)
        waitpid(xdotool, &status, 0);
}

// Starts `argv` as a user does, on the private screen and sound server with a recorder on the
// sink; times its window, its first picture in `panes` and its first sound; then, after the
// settle, measures its CPU and the sound server's and counts the pictures per pane.
UserRun RunAsUser(const std::vector<std::string>& argv,
                  const std::vector<xvfb_screen::Rect>& panes) {
    UserRun run;
    const xvfb_screen::Rect screenRect{0, 0, g_screen->Width(), g_screen->Height()};
    const uint64_t empty = g_screen->Hash(screenRect);
    FirstSound sound(*g_sound);
    const fs::path config = SampleFolder() / "config";
    fs::remove_all(config);
    const auto t0 = Clock::now();
    pid_t pid = xvfb_screen::Spawn(argv, {"QT_QPA_PLATFORM=xcb", "QEL_SOUND_OUTPUT=server",
                                          "XDG_CONFIG_HOME=" + config.string()});
    std::optional<Clock::time_point> window, picture, heard;
    while (pid > 0 && Clock::now() - t0 < std::chrono::milliseconds(kStartTimeoutMs)) {
        const auto now = Clock::now();
        if (!window && g_screen->Hash(screenRect) != empty)
            window = now;
        if (!picture && std::any_of(panes.begin(), panes.end(),
                                    [](const auto& r) { return g_screen->Shows(r); }))
            picture = now;
        heard = sound.Look();
        if (picture && heard)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (picture && heard && window) {
        run.offsetS = std::chrono::duration<double>(*heard - *picture).count();
        run.windowToPictureMs =
            std::chrono::duration<double, std::milli>(*picture - *window).count();
        LipSync lipSync(*g_screen, panes.front(), sound.File());
        std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
        // QEL_BENCH_SEEK_S ("10.3"): after the settle, a seek to that second (a moment just before
        // a mark), and the first mark after it, the voice against the pictures.
        if (const char* seek = std::getenv("QEL_BENCH_SEEK_S")) {
            LipSync afterSeek(*g_screen, panes.front(), sound.File());
            SeekAsUser(argv, std::atof(seek), kSampleSeconds);
            std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
            const std::vector<double> offsets = afterSeek.Stop(0);
            if (!offsets.empty())
                run.seekLipSyncMs.push_back(offsets.front());
        }
        // QEL_BENCH_STALL_MS ("300" or "50,100,300"): the sound server stopped that long after
        // the settle (as a desktop's under a swap storm), 1.5 s apart, then the voice against the
        // pictures for longer.
        if (const char* stalls = std::getenv("QEL_BENCH_STALL_MS")) {
            std::istringstream list(stalls);
            for (std::string ms; std::getline(list, ms, ',');) {
                kill(g_sound->Process(), SIGSTOP);
                std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(ms.c_str())));
                kill(g_sound->Process(), SIGCONT);
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs * 2));
        }
        g_servers.push_back(sound.Process());
        const auto p0 = ReadProcs();
        const auto w0 = Clock::now();
        xvfb_screen::ScreenChanges changes(*g_screen, panes, kPollMs);
        std::this_thread::sleep_for(std::chrono::seconds(kMeasureSeconds));
        const std::vector<double> perPane = changes.Stop();
        const auto p1 = ReadProcs();
        const double wall = std::chrono::duration<double>(Clock::now() - w0).count();
        std::erase(g_servers, sound.Process());
        const auto own = [](pid_t p, const std::map<pid_t, Proc>& procs) {
            auto it = procs.find(p);
            return (it == procs.end() ? 0.0 : it->second.seconds) + DescendantsCpuSeconds(p, procs);
        };
        run.programPercent = 100.0 * (own(pid, p1) - own(pid, p0)) / wall;
        const pid_t server = g_sound->Process();
        run.serverPercent = 100.0 * (p1.at(server).seconds - p0.at(server).seconds) / wall;
        run.shownPerS = *std::min_element(perPane.begin(), perPane.end());
        run.sinkLatencyUsec = ConfiguredSinkLatencyUsec();
        run.gaps = sound.Gaps();
        run.lipSyncMs = lipSync.Stop();
        run.ok = true;
    }
    xvfb_screen::End(pid);
    // The screen goes back to the root window and the sink to silence before the next start.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return run;
}

// The installed program (TOSKPlayer beside this benchmark) and mpv, as a user runs them, in
// alternated pairs (kUserPairs, QEL_USER_PAIRS sets how many): each side's start offset (first
// sound minus first picture on the screen, seconds), window-to-picture time, pictures per pane
// per second with a recorder on the sink, the program's CPU plus the sound server's, and the
// sink's configured latency while it plays; median and range of each. "cpu_ratio" is the
// player's program + server CPU over mpv's, pair by pair.
void BM_PlayerBesideMpv(benchmark::State& state) {
    if (!StartDisplay() || !g_screen || !g_sound) {
        state.SkipWithError("no Xvfb or no sound server");
        return;
    }
    SampleFile();
    int pairs = kUserPairs;
    if (const char* n = std::getenv("QEL_USER_PAIRS"))
        pairs = std::max(1, std::atoi(n));
    std::map<std::string, std::vector<double>> values;
    const auto keep = [&values](const std::string& side, const UserRun& r) {
        values[side + "_offset_s"].push_back(r.offsetS);
        values[side + "_window_to_picture_ms"].push_back(r.windowToPictureMs);
        values[side + "_shown_per_s"].push_back(r.shownPerS);
        values[side + "_cpu_percent"].push_back(r.programPercent + r.serverPercent);
        values[side + "_server_percent"].push_back(r.serverPercent);
        values[side + "_sink_latency_usec"].push_back(r.sinkLatencyUsec);
        values[side + "_voice_gaps"].push_back(r.gaps.count);
        values[side + "_longest_gap_ms"].push_back(r.gaps.longestMs);
        auto& lipSync = values[side + "_lip_sync_ms"];
        lipSync.insert(lipSync.end(), r.lipSyncMs.begin(), r.lipSyncMs.end());
        if (!r.seekLipSyncMs.empty())
            values[side + "_seek_lip_sync_ms"].push_back(r.seekLipSyncMs.front());
    };
    for (auto _ : state) {
        for (int pair = 0; pair < pairs; ++pair) {
            UserRun player, mpv;
            for (int side = 0; side < 2; ++side) {
                if ((side == 0) == (pair % 2 == 0))
                    player =
                        RunAsUser({PlayerProgram(), PlayerSampleFile()},
                                  std::vector(std::begin(kPlayerPanes), std::end(kPlayerPanes)));
                else
                    mpv = RunAsUser(MpvCommand(), MosaicPanes());
            }
            if (!player.ok || !mpv.ok) {
                state.SkipWithError(player.ok ? "mpv showed no picture or played no sound"
                                              : "the player showed no picture or played no sound");
                return;
            }
            if (std::getenv("QEL_BENCH_PAIRS"))
                std::fprintf(stderr,
                             "pair %d: offset %.3f / %.3f s, window to picture %.0f / %.0f ms, "
                             "shown %.1f / %.1f per s, cpu %.1f+%.1f / %.1f+%.1f %%, sink %.0f / "
                             "%.0f usec, voice gaps %d (longest %.0f ms) / %d (%.0f ms), lip sync "
                             "%s / %s ms\n",
                             pair, player.offsetS, mpv.offsetS, player.windowToPictureMs,
                             mpv.windowToPictureMs, player.shownPerS, mpv.shownPerS,
                             player.programPercent, player.serverPercent, mpv.programPercent,
                             mpv.serverPercent, player.sinkLatencyUsec, mpv.sinkLatencyUsec,
                             player.gaps.count, player.gaps.longestMs, mpv.gaps.count,
                             mpv.gaps.longestMs, Joined(player.lipSyncMs).c_str(),
                             Joined(mpv.lipSyncMs).c_str());
            keep("player", player);
            keep("mpv", mpv);
            values["cpu_ratio"].push_back((player.programPercent + player.serverPercent) /
                                          (mpv.programPercent + mpv.serverPercent));
        }
        state.SetIterationTime(2.0 * pairs * kMeasureSeconds);
    }
    for (const auto& [name, v] : values)
        decode_reference::SetSpread(state, name, v);
}

// ---- A change of recording: the program beside mpv
// ----------------------------------------------------

// Two recordings of kSwitchSeconds played one after the other: the player started on the first
// goes on to the second at its end, mpv plays the same two as a playlist (each one file of
// channel 1's pictures and voice: mpv reopens its sound stream for every file). The sink's monitor
// is recorded by a recorder that asks for no short latency, so that the sink keeps a desktop's
// idle pace between two streams.
constexpr int kSwitchSeconds = 4;
constexpr int kSwitchPairs = 3;

fs::path SwitchFolder() {
    return SampleFolder() / "switch";
}

// The player's two recordings ("QEL_..."), and mpv's two files ("switch0.mkv", "switch1.mkv").
std::vector<std::string> SwitchSamples() {
    static std::vector<std::string> files;
    if (!files.empty())
        return files;
    const fs::path dir = SwitchFolder();
    fs::create_directories(dir);
    for (int r = 0; r < 2; ++r) {
        const fs::path path = dir / ("QEL_20240102_09" + std::to_string(r) + "000_N0_01.h264");
        const recwriter::Layout layout =
            recwriter::WriteRecording(path.string(), D1RecordingSpec(kSwitchSeconds));
        const auto es = recwriter::ElementaryStream(layout, 1);
        const fs::path h264 = dir / "c1.h264", g726 = dir / "c1.g726";
        std::ofstream(h264, std::ios::binary)
            .write(reinterpret_cast<const char*>(es.data()), std::streamsize(es.size()));
        {
            std::ofstream voice(g726, std::ios::binary);
            for (const auto& frame : layout.frames)
                if (frame.kind == recwriter::kKindAudio && frame.channel == 1 &&
                    frame.payload.size() > 4)
                    voice.write(reinterpret_cast<const char*>(frame.payload.data()) + 4,
                                std::streamsize(frame.payload.size() - 4));
        }
        const fs::path mkv = dir / ("switch" + std::to_string(r) + ".mkv");
        const std::string mux = "ffmpeg -nostdin -loglevel error -y -f h264 -framerate 25 -i '" +
                                h264.string() + "' -f g726le -code_size 2 -sample_rate 8000 -i '" +
                                g726.string() + "' -c:v copy -c:a pcm_s16le '" + mkv.string() + "'";
        if (std::system(mux.c_str()) != 0)
            std::fprintf(stderr, "player_bench: the switch samples could not be made for mpv\n");
        if (r == 0)
            files.push_back(path.string());
        files.push_back(mkv.string());
    }
    return files; // the player's first recording, mpv's first file, mpv's second file
}

struct SwitchRun {
    bool ok = false;
    double voiceSilentMs = 0;   // between the two voices, on the sink's time line
    double picturesStillMs = 0; // the longest the first pane stood still around the change
};

// Starts `argv` on the private screen and sound server, waits for its first picture in `pane`
// and until the second recording has played a while; the screen is watched throughout.
SwitchRun RunSwitch(const std::vector<std::string>& argv, const xvfb_screen::Rect& pane) {
    SwitchRun run;
    const fs::path file = fs::path(g_sound->Socket()).parent_path() / "switch.raw";
    fs::remove(file);
    pid_t recorder = xvfb_screen::Spawn(
        {"sh", "-c",
         "exec parec -d bench.monitor --raw --format=s16le --rate=8000 --channels=1 "
         "--latency-msec=2000 > '" +
             file.string() + "'"},
        {"PULSE_SERVER=" + g_sound->Address()});
    const fs::path config = SampleFolder() / "config";
    fs::remove_all(config);
    const auto t0 = Clock::now();
    pid_t pid = xvfb_screen::Spawn(argv, {"QT_QPA_PLATFORM=xcb", "QEL_SOUND_OUTPUT=server",
                                          "XDG_CONFIG_HOME=" + config.string()});
    while (pid > 0 && !g_screen->Shows(pane) &&
           Clock::now() - t0 < std::chrono::milliseconds(kStartTimeoutMs))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (g_screen->Shows(pane)) {
        const auto first = Clock::now();
        const auto from = first + std::chrono::seconds(kSwitchSeconds) - std::chrono::seconds(2);
        // A server that holds the second stream for its idle sink's two seconds is waited for.
        const auto to = first + std::chrono::seconds(kSwitchSeconds) + std::chrono::seconds(3);
        uint64_t last = g_screen->Hash(pane);
        auto still = from;
        double longest = 0;
        while (Clock::now() < to) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const uint64_t h = g_screen->Hash(pane);
            const auto now = Clock::now();
            if (h != last || now < from)
                still = std::max(now, from);
            longest =
                std::max(longest, std::chrono::duration<double, std::milli>(now - still).count());
            last = h;
        }
        run.picturesStillMs = longest;
        run.ok = true;
    }
    xvfb_screen::End(pid);
    // The recorder's last block comes within its latency.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    xvfb_screen::End(recorder);
    const VoiceGaps gaps = FindVoiceGaps(file, 300, 40);
    run.voiceSilentMs = gaps.longestMs;
    run.ok = run.ok && gaps.count > 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return run;
}

// The player going on to the next recording at one's end beside mpv going on to the next file of
// its playlist, in alternated pairs: "<side>_voice_silent_ms" (the quiet between the two voices on
// the sink) and "<side>_pictures_still_ms" (the longest the first pane stood still from 2 s
// before the change to 3 s after it; 40 ms between two pictures), median with range.
void BM_SwitchBesideMpv(benchmark::State& state) {
    if (!StartDisplay() || !g_screen || !g_sound) {
        state.SkipWithError("no Xvfb or no sound server");
        return;
    }
    const std::vector<std::string> files = SwitchSamples();
    const xvfb_screen::Rect pane = kPlayerPanes[0];
    const std::vector<std::string> mpv = {"mpv",
                                          "--no-config",
                                          "--really-quiet",
                                          "--no-terminal",
                                          "--no-border",
                                          "--no-osc",
                                          "--keepaspect=no",
                                          "--force-window=yes",
                                          "--ao=pulse",
                                          "--geometry=" + std::to_string(pane.right - pane.left) +
                                              "x" + std::to_string(pane.bottom - pane.top) + "+" +
                                              std::to_string(pane.left) + "+" +
                                              std::to_string(pane.top),
                                          files[1],
                                          files[2]};
    std::map<std::string, std::vector<double>> values;
    for (auto _ : state) {
        for (int pair = 0; pair < kSwitchPairs; ++pair) {
            SwitchRun player, other;
            for (int side = 0; side < 2; ++side) {
                if ((side == 0) == (pair % 2 == 0))
                    player = RunSwitch({PlayerProgram(), files[0]}, pane);
                else
                    other = RunSwitch(mpv, pane);
            }
            if (!player.ok || !other.ok) {
                state.SkipWithError(player.ok ? "mpv did not play both files"
                                              : "the player did not play both recordings");
                return;
            }
            if (std::getenv("QEL_BENCH_PAIRS"))
                std::fprintf(
                    stderr, "pair %d: voice silent %.0f / %.0f ms, pictures still %.0f / %.0f ms\n",
                    pair, player.voiceSilentMs, other.voiceSilentMs, player.picturesStillMs,
                    other.picturesStillMs);
            values["player_voice_silent_ms"].push_back(player.voiceSilentMs);
            values["player_pictures_still_ms"].push_back(player.picturesStillMs);
            values["mpv_voice_silent_ms"].push_back(other.voiceSilentMs);
            values["mpv_pictures_still_ms"].push_back(other.picturesStillMs);
        }
        state.SetIterationTime(2.0 * kSwitchPairs * (kSwitchSeconds + 5));
    }
    for (const auto& [name, v] : values)
        decode_reference::SetSpread(state, name, v);
}

} // namespace

BENCHMARK(BM_PlayerOverDecoders)
    ->Arg(kSettleMs / 1000)
    ->Arg(10)
    ->Unit(benchmark::kSecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(BM_PlayerBesideMpv)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_SwitchBesideMpv)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_DecodersAlone)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_PlayerStartupAndPlayback)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(SampleFolder(), ec);
    return g_voiceLost ? 1 : 0;
}
