// Pieces of the proxy tests: child processes (the packaged proxies and proxy_peer.py), free
// loopback ports, a client socket that records what its layer chain hands it, and a temporary
// folder for proxy configurations.
#pragma once

#include "transport_test_support.h"

#include "sdk/client/CAsyncEventSocket.h"
#include "sdk/client/CProxyHandshakeLayer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Starts helper programs for proxy tests, waits until they can be reached and records what a
// client socket is told by its layers. FreePort supplies a port for a configuration that TempDir
// writes, ChildProcess runs the program, and WaitForPort polls the port and the child together, so
// a program that dies early ends the wait. ProxyClient then logs each callback, and Exchange
// relies on OnReceive filling `received` while messages are pumped. Cleanup is tied to
// destructors: the child is ended, the folder removed and the socket closed.
extern char** environ;

namespace proxytest {

// A child process. Its standard output goes to a pipe read line by line (`pipeOutput`) or, with
// its standard error, to `logFile`.
class ChildProcess {
public:
    // Never throws on a failed spawn; callers ask Started(). `args` needs at least the program
    // name, which posix_spawnp looks up in PATH. When `pipeOutput` is set, `logFile` is ignored.
    ChildProcess(const std::vector<std::string>& args, bool pipeOutput,
                 const std::string& logFile = "") {
        int out[2] = {-1, -1};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (pipeOutput) {
            // Close-on-exec keeps both original pipe ends out of the child; the copy that dup2
            // makes on descriptor 1 does not inherit the flag and stays open there.
            if (pipe2(out, O_CLOEXEC) != 0)
                return;
            posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        } else if (!logFile.empty()) {
            // The actions run in this order in the child: descriptor 1 is opened on the file
            // first, then 2 is made a copy of it. Both share one file offset, so the two streams
            // do not overwrite each other.
            posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
            posix_spawn_file_actions_adddup2(&actions, 1, 2);
        }
        std::vector<char*> argv;
        // The pointers borrow the strings in `args`, which outlive the spawn call; the null entry
        // after them ends the list.
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (pipeOutput) {
            // The parent has to drop its write end, otherwise ReadLine would never see the end of
            // the output after the child exits.
            close(out[1]);
            m_output = out[0];
        }
    }
    // Reaps the child after SIGTERM so that no zombie stays behind. The wait has no limit, so a
    // program run here must end on that signal.
    ~ChildProcess() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status;
            waitpid(m_pid, &status, 0);
        }
        if (m_output >= 0)
            close(m_output);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    // With WNOHANG, waitpid gives 0 while the child runs and its pid when it has ended. A child
    // that never started counts as ended.
    bool Exited() {
        int status;
        return m_pid <= 0 || waitpid(m_pid, &status, WNOHANG) == m_pid;
    }

    // The next output line; "" after 20 s or at the end of the output.
    std::string ReadLine() {
        // One deadline covers the whole call, so output that arrives in pieces without a newline
        // does not extend it.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            // The buffer is searched before the pipe is read, because one read may bring several
            // lines: "a\nb\n" gives "a" now and "b" on the next call without polling.
            size_t nl = m_buffer.find('\n');
            if (nl != std::string::npos) {
                std::string line = m_buffer.substr(0, nl);
                m_buffer.erase(0, nl + 1);
                return line;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (m_output < 0 || left.count() <= 0)
                return "";
            pollfd p{m_output, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return "";
            char buf[4096];
            ssize_t n = read(m_output, buf, sizeof(buf));
            if (n <= 0)
                return "";
            m_buffer.append(buf, static_cast<size_t>(n));
        }
    }

private:
    pid_t m_pid = -1;
    int m_output = -1;
    std::string m_buffer;
};

// A port on 127.0.0.1 that nothing listens on just now.
inline unsigned short FreePort() {
    // Binding with port 0 lets the system choose a free port, and getsockname reads it back. If
    // either call fails, the result is 0.
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = inet_addr("127.0.0.1");
    int length = sizeof(a);
    unsigned short port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) == 0)
        port = ntohs(a.sin_port);
    closesocket(s);
    return port;
}

// True once something accepts connections on 127.0.0.1:port (at most 15 s; false at once when
// the child has ended).
inline bool WaitForPort(unsigned short port, ChildProcess& child) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        if (child.Exited())
            return false;
        SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = inet_addr("127.0.0.1");
        // This is a real connection: the listener sees it open and close again without any data.
        bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
        closesocket(s);
        if (ok)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// A temporary folder, removed with its files.
class TempDir {
public:
    TempDir() {
        // mkdtemp replaces the X characters in place, so this must be a writable array. If it
        // fails, the path stays empty and the destructor removes nothing.
        char pattern[] = "/tmp/proxy_itest_XXXXXX";
        if (mkdtemp(pattern))
            m_path = pattern;
    }
    ~TempDir() {
        if (!m_path.empty())
            std::system(("rm -rf '" + m_path + "'").c_str());
    }
    const std::string& Path() const { return m_path; }
    std::string Write(const std::string& name, const std::string& text) const {
        std::string file = m_path + "/" + name;
        // The temporary stream is closed at the end of this statement, so the text is in the file
        // before a child process is given its path.
        std::ofstream(file) << text;
        return file;
    }
    // A missing file reads as an empty string.
    std::string Read(const std::string& name) const {
        std::ifstream in(m_path + "/" + name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    std::string m_path;
};

// One layer callback that is neither a state change nor a new listening socket; a null text is
// kept as "".
struct LayerReport {
    int code;
    int error;
    std::string text;
};

// A client socket that records its events, what it reads and its layer's reports.
class ProxyClient : public CAsyncEventSocket {
public:
    // Keeps the order across all kinds of event, which the separate error lists below cannot show.
    std::vector<char> events; // 'C'onnect 'A'ccept 'R'ead 'W'rite 'X' close
    std::vector<int> connectErrors;
    std::vector<int> acceptErrors;
    std::vector<int> closeErrors;
    std::vector<LayerReport> reports;
    std::vector<std::pair<int, int>> states; // (new, old)
    std::vector<ProxyListenAddress> listening;
    std::string received;

    // Closing here, not in the base destructor, means that the overrides and the vectors they fill
    // still exist if a callback comes.
    ~ProxyClient() override { Close(); }

    void OnConnect(int error) override {
        events.push_back('C');
        connectErrors.push_back(error);
    }
    void OnAccept(int error) override {
        events.push_back('A');
        acceptErrors.push_back(error);
    }
    void OnClose(int error) override {
        events.push_back('X');
        closeErrors.push_back(error);
    }
    void OnSend(int) override { events.push_back('W'); }
    // Reads once per event, at most 4096 bytes; anything left over needs another read event. The
    // 'R' is recorded even if nothing could be read.
    void OnReceive(int) override {
        events.push_back('R');
        char buf[4096];
        int n = Receive(buf, sizeof(buf));
        if (n > 0)
            received.append(buf, static_cast<size_t>(n));
    }
    // What param2 points to depends on `type` and `code`, so the order of the tests matters: only
    // the last branch may treat it as text. Addresses and texts are copied into the lists.
    int OnLayerCallback(CAsyncEventSocketLayer*, int type, int code, WPARAM param1,
                        LPARAM param2) override {
        if (type == LAYERCALLBACK_STATECHANGE) {
            states.push_back({code, static_cast<int>(param1)});
        } else if (code == PROXYSTATUS_LISTENSOCKETCREATED) {
            listening.push_back(*reinterpret_cast<const ProxyListenAddress*>(param2));
        } else {
            const char* text = reinterpret_cast<const char*>(param2);
            reports.push_back({code, static_cast<int>(param1), text ? text : ""});
        }
        return 1;
    }

    // True after the first connect report, even one that carries an error; `connectErrors` tells
    // which it was.
    bool Connected() const { return !connectErrors.empty(); }
    // Sends all of `data` (small) and pumps until `expect` has been read.
    bool Exchange(const std::string& data, const std::string& expect) {
        if (Send(data.data(), static_cast<int>(data.size())) != static_cast<int>(data.size()))
            return false;
        // Searches all that was received so far, so `expect` must differ from earlier text, or the
        // call succeeds before the new answer arrives.
        return transport::PumpUntil([&] { return received.find(expect) != std::string::npos; },
                                    10000);
    }
};

} // namespace proxytest
