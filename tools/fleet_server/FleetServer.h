// Runs the fleet-server stand-in (fleet_server.py) as a child process for a test, and talks to
// its control channel. Header-only, POSIX; see tools/fleet_server/README.md for the commands.
//
//   FleetServer server;                         // spawns it on a free port
//   ASSERT_TRUE(server.Running());
//   server.Ok(R"({"stall":"0x2011","count":1})");
//   QELNET_Client_Login(h, "127.0.0.1", server.Port(), "admin", "admin123");
//
// The stand-in exits by itself when the test process dies.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace qeltest {

class FleetServer {
public:
    // extraArgs go to the program after the port (e.g. {"--seed", path, "-v"}).
    explicit FleetServer(const std::vector<std::string>& extraArgs = {}) {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        std::string python = PythonPath();
        std::string program = ProgramPath();
        std::vector<std::string> args = {python, program, "0"};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, python.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        m_stdout = out[0];
        if (m_pid <= 0)
            return;
        m_port = PortFrom(ReadStdoutLine(), "PORT ");
        m_controlPort = PortFrom(ReadStdoutLine(), "CONTROL ");
        if (m_controlPort != 0)
            m_control = Connect(m_controlPort);
    }

    ~FleetServer() {
        if (m_control >= 0)
            close(m_control);
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
        if (m_stdout >= 0)
            close(m_stdout);
    }

    FleetServer(const FleetServer&) = delete;
    FleetServer& operator=(const FleetServer&) = delete;

    bool Running() const { return m_pid > 0 && m_port != 0 && m_control >= 0; }
    unsigned short Port() const { return m_port; }
    unsigned short ControlPort() const { return m_controlPort; }

    // Sends one JSON command and returns its one-line answer ("" when none came within the
    // time limit, which is longer than any "wait" the command itself asks for).
    std::string Control(const std::string& json, int timeoutMs = 60000) {
        if (m_control < 0)
            return "";
        std::string line = json + "\n";
        size_t sent = 0;
        while (sent < line.size()) {
            ssize_t n = send(m_control, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return "";
            sent += static_cast<size_t>(n);
        }
        return ReadLine(m_control, m_controlBuffer, timeoutMs);
    }

    // Control() and whether the answer says "ok": true.
    bool Ok(const std::string& json, int timeoutMs = 60000) {
        return Control(json, timeoutMs).find("\"ok\": true") != std::string::npos;
    }

    static std::string ProgramPath() {
#ifdef QEL_FLEET_SERVER_PATH
        return QEL_FLEET_SERVER_PATH;
#else
        return std::string(QEL_SOURCE_DIR) + "/tools/fleet_server/fleet_server.py";
#endif
    }

    static std::string PythonPath() {
        return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3"
                                                     : "/usr/local/bin/python3";
    }

private:
    std::string ReadStdoutLine() {
        return ReadLine(m_stdout, m_stdoutBuffer, 30000);
    }

    static unsigned short PortFrom(const std::string& line, const std::string& prefix) {
        if (line.rfind(prefix, 0) != 0)
            return 0;
        return static_cast<unsigned short>(std::stoi(line.substr(prefix.size())));
    }

    static int Connect(unsigned short port) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    }

    static std::string ReadLine(int fd, std::string& buffer, int timeoutMs) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            size_t nl = buffer.find('\n');
            if (nl != std::string::npos) {
                std::string line = buffer.substr(0, nl);
                buffer.erase(0, nl + 1);
                return line;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (fd < 0 || left.count() <= 0)
                return "";
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return "";
            char chunk[65536];
            ssize_t n = read(fd, chunk, sizeof(chunk));
            if (n <= 0)
                return "";
            buffer.append(chunk, static_cast<size_t>(n));
        }
    }

    pid_t m_pid = -1;
    int m_stdout = -1;
    int m_control = -1;
    unsigned short m_port = 0;
    unsigned short m_controlPort = 0;
    std::string m_stdoutBuffer;
    std::string m_controlBuffer;
};

} // namespace qeltest
