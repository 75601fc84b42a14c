// A private PulseAudio server for sound tests: a child process on a socket of its own in a
// folder of its own (so that tests can run side by side), with one null sink "test" of 16-bit
// mono at 8000 Hz whose monitor `parec` records. And the measurements made on what was recorded.
#pragma once

#include "platform/media/media_tools.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace qeltest {

// Runs a program with extra environment variables, its output to `out` (empty: /dev/null). The
// program ends with the test (SIGKILL when the thread that started it ends, however the test's
// process ends: a crash, a kill, a failed assertion), so that no sound server or recorder of a
// test outlives it.
inline pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::string& out = "") {
    std::vector<std::string> vars;
    for (char** e = environ; *e; ++e) {
        const std::string var(*e);
        bool replaced = false;
        for (const auto& v : env)
            replaced |= var.substr(0, var.find('=') + 1) == v.substr(0, v.find('=') + 1);
        if (!replaced)
            vars.push_back(var);
    }
    vars.insert(vars.end(), env.begin(), env.end());
    std::vector<char*> args, envp;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& v : vars)
        envp.push_back(const_cast<char*>(v.c_str()));
    envp.push_back(nullptr);
    const std::string output = out.empty() ? "/dev/null" : out;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0)
        return pid; // -1 when it failed
    // The child: only calls that are safe between fork and exec in a process with threads.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent)
        _exit(127); // the test has ended already
    const int stdoutFd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int nullFd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (stdoutFd < 0 || nullFd < 0 || dup2(stdoutFd, 1) < 0 || dup2(nullFd, 2) < 0)
        _exit(127);
    execvpe(args[0], args.data(), envp.data());
    _exit(127);
}

// Polls `done` for up to `ms` milliseconds.
template <class Done> bool PollUntil(Done done, int ms = 5000) {
    for (int i = 0; i < ms; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

inline void EndChild(pid_t& pid, int sig) {
    if (pid <= 0)
        return;
    kill(pid, sig);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
}

// How the server's null sink keeps time.
enum class SinkPace {
    // A recorder at 10 ms keeps it rendering in short blocks: a new stream is heard at once.
    Quick,
    // As a desktop's server that nothing records at a short latency: the sink renders ahead in
    // blocks of up to two seconds, and a new stream is heard only after the block it came in.
    Desktop,
};

class SoundServer {
public:
    // `sharedMemory`: the server offers its clients shared memory, as a desktop's server does
    // (off by default).
    explicit SoundServer(const std::string& tag, bool sharedMemory = false,
                         SinkPace pace = SinkPace::Quick)
        : m_dir(tag), m_sharedMemory(sharedMemory), m_pace(pace) {}
    ~SoundServer() { Stop(); }

    // Starts the server and waits until its socket takes connections.
    bool Start() {
        if (m_pid > 0)
            return true;
        const std::string socket = SocketPath();
        std::filesystem::remove(socket);
        m_pid =
            Spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                   m_sharedMemory ? "--disable-shm=no" : "--disable-shm=yes", "-L",
                   "module-native-protocol-unix socket=" + socket + " auth-anonymous=1", "-L",
                   "module-null-sink sink_name=test format=s16le rate=8000 channels=1"},
                  Env());
        if (m_pid <= 0)
            return false;
        for (int i = 0; i < 1000; ++i) {
            if (Answers())
                return m_pace == SinkPace::Desktop || KeepSinkQuick();
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Stop();
        return false;
    }
    // The server's process, 0 while it does not run.
    pid_t Pid() const { return m_pid > 0 ? m_pid : 0; }
    void Stop() {
        EndChild(m_keeper, SIGTERM);
        Continue();
        EndChild(m_pid, SIGTERM);
    }
    // The server stops where it is (SIGSTOP): it takes connections and answers nothing.
    void Pause() {
        if (m_pid > 0)
            kill(m_pid, SIGSTOP);
    }
    // A stopped server goes on (SIGCONT).
    void Continue() {
        if (m_pid > 0)
            kill(m_pid, SIGCONT);
    }
    // The server dies as if it crashed.
    void Kill() {
        EndChild(m_keeper, SIGTERM);
        EndChild(m_pid, SIGKILL);
    }
    // The latency the server configured for its sink ("configured N usec" in `pactl list
    // sinks`), in microseconds; -1 when it did not say.
    long SinkLatencyUsec() const {
        const auto out = m_dir.path / "sinks.txt";
        const pid_t pid = Spawn({"pactl", "list", "sinks"}, Env(), out.string());
        int status = 0;
        if (pid <= 0 || waitpid(pid, &status, 0) != pid)
            return -1;
        std::ifstream in(out);
        for (std::string line; std::getline(in, line);) {
            const auto at = line.find("configured ");
            if (line.find("Latency:") != std::string::npos && at != std::string::npos)
                return std::stol(line.substr(at + 11));
        }
        return -1;
    }

    std::string SocketPath() const { return (m_dir.path / "pa.sock").string(); }
    std::string Address() const { return "unix:" + SocketPath(); }
    // What a client of this server needs in its environment.
    std::vector<std::string> Env() const {
        return {"XDG_RUNTIME_DIR=" + m_dir.path.string(), "HOME=" + m_dir.path.string(),
                "PULSE_SERVER=" + Address()};
    }
    std::filesystem::path Folder() const { return m_dir.path; }

private:
    // An idle null sink works ahead in blocks of two seconds, and a new stream is heard only
    // after the block: a recorder asking for 10 ms keeps it quick for the server's life.
    bool KeepSinkQuick() {
        const auto path = m_dir.path / "keeper.raw";
        m_keeper = Spawn({"parec", "-d", "test.monitor", "--raw", "--rate=8000", "--channels=1",
                          "--latency-msec=10"},
                         Env(), path.string());
        for (int i = 0; i < 500; ++i) {
            std::error_code ec;
            if (std::filesystem::file_size(path, ec) > 0 && !ec) {
                std::filesystem::remove(path, ec); // the recorder writes on into nowhere
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Stop();
        return false;
    }

    bool Answers() const {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const std::string path = SocketPath();
        path.copy(addr.sun_path, sizeof addr.sun_path - 1);
        const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        close(fd);
        return ok;
    }

    TempDir m_dir;
    pid_t m_pid = -1;
    pid_t m_keeper = -1;
    bool m_sharedMemory = false;
    SinkPace m_pace = SinkPace::Quick;
};

// Records the null sink's monitor (16-bit mono at 8000 Hz) into a file while it lives. A
// recorder at a short latency sets the sink's pace too; one at kDesktopLatencyMs leaves a
// desktop pace as it is (its sound comes in blocks: Finish only once the last one is in).
class MonitorRecorder {
public:
    static constexpr int kDesktopLatencyMs = 2000;

    MonitorRecorder(const SoundServer& server, const std::string& name, int latencyMs = 10)
        : m_path(server.Folder() / name) {
        m_pid = Spawn({"parec", "-d", "test.monitor", "--raw", "--format=s16le", "--rate=8000",
                       "--channels=1", "--latency-msec=" + std::to_string(latencyMs)},
                      server.Env(), m_path.string());
    }
    const std::filesystem::path& Path() const { return m_path; }
    ~MonitorRecorder() { EndChild(m_pid, SIGTERM); }
    bool Running() const { return m_pid > 0; }
    // Waits until the recording has started, so that nothing played afterwards is missed.
    bool WaitStarted() {
        for (int i = 0; i < 500; ++i) {
            std::error_code ec;
            if (std::filesystem::file_size(m_path, ec) > 0 && !ec)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    std::vector<int16_t> Finish() {
        EndChild(m_pid, SIGTERM);
        return ReadPcm(m_path);
    }

private:
    std::filesystem::path m_path;
    pid_t m_pid = -1;
};

// A stretch of sound louder than a threshold: [first, end) in samples.
struct Span {
    size_t first = 0;
    size_t end = 0;
    size_t Length() const { return end - first; }
};

// From the first to the last sample above `threshold`.
inline Span LoudSpan(const std::vector<int16_t>& pcm, int threshold, size_t from = 0,
                     size_t to = SIZE_MAX) {
    to = std::min(to, pcm.size());
    Span s;
    bool found = false;
    for (size_t i = from; i < to; ++i) {
        if (std::abs(int(pcm[i])) > threshold) {
            if (!found)
                s.first = i;
            found = true;
            s.end = i + 1;
        }
    }
    return s;
}

// The longest run of samples at or below `threshold` inside [from, to).
inline Span LongestQuiet(const std::vector<int16_t>& pcm, int threshold, size_t from, size_t to) {
    Span best, run{from, from};
    for (size_t i = from; i < std::min(to, pcm.size()); ++i) {
        if (std::abs(int(pcm[i])) <= threshold) {
            run.end = i + 1;
            if (run.Length() > best.Length())
                best = run;
        } else {
            run = {i + 1, i + 1};
        }
    }
    return best;
}

// The frequency of a tone from the median distance of its rising zero crossings (a gap in
// the tone does not count).
inline double ToneHz(const std::vector<int16_t>& pcm, size_t from, size_t to, int rate = 8000) {
    std::vector<double> crossings; // where the line between two samples crosses zero
    for (size_t i = from + 1; i < std::min(to, pcm.size()); ++i)
        if (pcm[i - 1] < 0 && pcm[i] >= 0)
            crossings.push_back(double(i - 1) + double(-pcm[i - 1]) / (pcm[i] - pcm[i - 1]));
    if (crossings.size() < 3)
        return 0;
    std::vector<double> periods;
    for (size_t i = 10; i < crossings.size(); i += 10)
        periods.push_back((crossings[i] - crossings[i - 10]) / 10);
    if (periods.empty())
        return 0;
    std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
    return rate / periods[periods.size() / 2];
}

// Root mean square level in decibels relative to full scale.
inline double LevelDb(const std::vector<int16_t>& pcm, size_t from, size_t to) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = from; i < std::min(to, pcm.size()); ++i, ++n)
        sum += double(pcm[i]) * pcm[i];
    if (n == 0 || sum == 0)
        return -200;
    return 10 * std::log10(sum / double(n) / (32768.0 * 32768.0));
}

} // namespace qeltest
