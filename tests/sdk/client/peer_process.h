// Runs the scripted stand-in server (packet_peer.py) as a child process and talks to it over
// its standard input and output.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

// Starts a Python script with one pipe for each direction and exchanges text lines with it. The
// constructor spawns the child and blocks for a "port N" line; Go then sends commands, while
// WaitFor calls ReadLine and keeps the lines it skips. ReadLine leaves surplus bytes in a buffer
// for its next call, and the destructor ends and reaps the child.
extern char** environ;

class PeerProcess {
public:
    explicit PeerProcess(const std::string& script) {
        int in[2], out[2];
        // Close-on-exec keeps the parent's pipe ends out of the child; if it held the write end of
        // its own input, it would never see that input end.
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // dup2 clears close-on-exec on the copies, so descriptors 0 and 1 survive the exec.
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::string path = std::string(QEL_SOURCE_DIR) + "/tests/sdk/client/packet_peer.py";
        std::vector<char*> argv = {const_cast<char*>("python3"), path.data(),
                                   const_cast<char*>(script.c_str()), nullptr};
        if (posix_spawnp(&m_pid, "python3", &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        // Unless this copy is closed, reading never meets end of file after the child exits.
        close(out[1]);
        m_toPeer = in[1];
        m_fromPeer = out[0];
        std::string first = ReadLine();
        if (first.rfind("port ", 0) == 0)
            m_port = static_cast<unsigned short>(std::stoi(first.substr(5)));
    }

    ~PeerProcess() {
        if (m_toPeer >= 0)
            close(m_toPeer);
        // After a failed spawn m_pid is -1, and kill(-1) would signal every process it may.
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status;
            waitpid(m_pid, &status, 0);
        }
        if (m_fromPeer >= 0)
            close(m_fromPeer);
    }

    unsigned short Port() const { return m_port; }

    void Go(const std::string& name) {
        std::string line = "go " + name + "\n";
        if (write(m_toPeer, line.data(), line.size()) < 0)
            perror("peer");
    }

    // The next line the peer printed; "" after 20 s or at its end.
    std::string ReadLine() {
        // One fixed deadline, so partial lines do not extend the wait.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            // One read may bring "a\nb\n": "a" is returned and "b\n" stays for the next call.
            size_t nl = m_buffer.find('\n');
            if (nl != std::string::npos) {
                std::string line = m_buffer.substr(0, nl);
                m_buffer.erase(0, nl + 1);
                return line;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            // A negative timeout would make poll wait without limit.
            if (left.count() <= 0)
                return "";
            pollfd p{m_fromPeer, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return "";
            char buf[4096];
            ssize_t n = read(m_fromPeer, buf, sizeof(buf));
            if (n <= 0)
                return "";
            m_buffer.append(buf, static_cast<size_t>(n));
        }
    }

    // Reads lines until one starts with `prefix` and returns it ("" when none comes).
    std::string WaitFor(const std::string& prefix) {
        for (;;) {
            // The 20 s limit starts afresh for each line.
            std::string line = ReadLine();
            if (line.empty() || line.rfind(prefix, 0) == 0)
                return line;
            m_seen.push_back(line);
        }
    }
    const std::vector<std::string>& Seen() const { return m_seen; }

private:
    pid_t m_pid = -1;
    int m_toPeer = -1;
    int m_fromPeer = -1;
    unsigned short m_port = 0;
    std::string m_buffer;
    std::vector<std::string> m_seen;
};
