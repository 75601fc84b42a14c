// Runs the ZORClient program as a child process for a test: its own runtime folder (so its
// single-instance lock is private), its settings folder, message boxes logged to a file instead
// of shown (ZORCLIENT_MESSAGE_LOG), and the stand-in's port.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace clienttest {

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ClientProcess {
public:
    // `program`: the executable; `env`: NAME=value entries added to the test's environment.
    ClientProcess(const std::string& program, const std::vector<std::string>& env) {
        std::vector<std::string> entries;
        for (char** e = environ; *e; ++e)
            entries.push_back(*e);
        entries.insert(entries.end(), env.begin(), env.end());
        std::vector<char*> envp;
        for (auto& e : entries)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string path = program;
        char* argv[] = {path.data(), nullptr};
        if (posix_spawn(&m_pid, path.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
            m_pid = -1;
    }
    ~ClientProcess() {
        if (m_pid > 0 && !m_done) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    ClientProcess(const ClientProcess&) = delete;
    ClientProcess& operator=(const ClientProcess&) = delete;

    pid_t Pid() const { return m_pid; }
    bool Running() {
        Poll();
        return m_pid > 0 && !m_done;
    }
    // The exit code once it ended within the time; -1 when it still runs (or was killed).
    int WaitExit(int milliseconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (Running() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return m_done ? m_code : -1;
    }

private:
    void Poll() {
        if (m_pid <= 0 || m_done)
            return;
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_done = true;
            m_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
    }

    pid_t m_pid = -1;
    bool m_done = false;
    int m_code = -1;
};

// A private folder for one run: runtime/, config/, messages.log.
class RunFolder {
public:
    RunFolder() {
        char pattern[] = "/tmp/zorapp-XXXXXX";
        if (mkdtemp(pattern))
            m_path = pattern;
        std::system(("mkdir -m 700 -p '" + m_path + "/runtime' '" + m_path + "/config'").c_str());
    }
    ~RunFolder() {
        if (!m_path.empty())
            std::system(("rm -rf '" + m_path + "'").c_str());
    }
    const std::string& Path() const { return m_path; }
    std::string Runtime() const { return m_path + "/runtime"; }
    std::string Config() const { return m_path + "/config"; }
    std::string MessageLog() const { return m_path + "/messages.log"; }
    std::vector<std::string> Env() const {
        return {"XDG_RUNTIME_DIR=" + Runtime(), "ZORCLIENT_CONFIG_DIR=" + Config(),
                "ZORCLIENT_MESSAGE_LOG=" + MessageLog(), "ZORCLIENT_KEYRING=off"};
    }

private:
    std::string m_path;
};

} // namespace clienttest
