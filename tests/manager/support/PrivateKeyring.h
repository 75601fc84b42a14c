// A desktop keyring of the test's own: a private D-Bus session bus and gnome-keyring-daemon
// (secrets only, its login keyring unlocked with a throw-away password), in a temporary folder.
// The environment of the test process points at it (DBUS_SESSION_BUS_ADDRESS, XDG_RUNTIME_DIR,
// XDG_DATA_HOME) for as long as the object lives. Started() is false when either could not
// start (the packages are missing, for instance); the test then checks that nothing is kept.
//
//   PrivateKeyring keyring;
//   if (keyring.Started()) ... keyring.Lookup("admin") ...
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace qeltest {

class PrivateKeyring {
public:
    PrivateKeyring() {
        char pattern[] = "/tmp/zorkeyring-XXXXXX";
        if (!mkdtemp(pattern))
            return;
        m_folder = pattern;
        ::mkdir((m_folder + "/run").c_str(), 0700);
        ::mkdir((m_folder + "/data").c_str(), 0700);
        SaveEnv("DBUS_SESSION_BUS_ADDRESS");
        SaveEnv("XDG_RUNTIME_DIR");
        SaveEnv("XDG_DATA_HOME");
        const std::string socket = m_folder + "/run/bus";
        m_bus = Spawn({"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile",
                       "--address=unix:path=" + socket},
                      false);
        if (m_bus <= 0 || !WaitFor(socket))
            return;
        ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket).c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (m_folder + "/run").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (m_folder + "/data").c_str(), 1);
        m_keyring =
            Spawn({"/usr/bin/gnome-keyring-daemon", "--foreground", "--unlock",
                   "--components=secrets", "--control-directory=" + m_folder + "/run/keyring"},
                  true);
        if (m_keyring <= 0)
            return;
        // The daemon is there once it owns its name on the bus.
        for (int i = 0; i < 100; ++i) {
            if (Run("dbus-send --session --print-reply --dest=org.freedesktop.DBus "
                    "/org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner "
                    "string:org.freedesktop.secrets | grep -q 'boolean true'") == 0) {
                m_started = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    ~PrivateKeyring() {
        for (pid_t pid : {m_keyring, m_bus}) {
            if (pid > 0) {
                ::kill(pid, SIGTERM);
                int status = 0;
                ::waitpid(pid, &status, 0);
            }
        }
        for (const auto& [name, value] : m_saved) {
            if (value.first)
                ::setenv(name.c_str(), value.second.c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        if (!m_folder.empty())
            Run("rm -rf '" + m_folder + "'");
    }

    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;

    bool Started() const { return m_started; }
    const std::string& Folder() const { return m_folder; }

    // The password kept for the account, through the outside tool secret-tool; empty when none.
    std::string Lookup(const std::string& account) const {
        std::string out;
        FILE* pipe =
            popen(("secret-tool lookup account '" + account + "' 2>/dev/null").c_str(), "r");
        if (!pipe)
            return out;
        char buffer[256];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
        return out;
    }

private:
    static int Run(const std::string& command) {
        const int status = std::system((command + " >/dev/null 2>&1").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    static bool WaitFor(const std::string& path) {
        struct stat st;
        for (int i = 0; i < 100; ++i) {
            if (::stat(path.c_str(), &st) == 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    void SaveEnv(const char* name) {
        const char* value = std::getenv(name);
        m_saved.push_back({name, {value != nullptr, value ? value : ""}});
    }

    // The keyring daemon reads its unlock password from standard input.
    pid_t Spawn(const std::vector<std::string>& args, bool passwordOnStdin) {
        int in[2] = {-1, -1};
        if (passwordOnStdin && pipe2(in, O_CLOEXEC) != 0)
            return -1;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (passwordOnStdin)
            posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        else
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> copy = args;
        std::vector<char*> argv;
        for (auto& a : copy)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (passwordOnStdin) {
            ::close(in[0]);
            const char password[] = "keyring-of-a-test";
            if (::write(in[1], password, sizeof password - 1) < 0)
                pid = pid > 0 ? pid : -1;
            ::close(in[1]);
        }
        return pid;
    }

    std::string m_folder;
    pid_t m_bus = -1;
    pid_t m_keyring = -1;
    bool m_started = false;
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> m_saved;
};

} // namespace qeltest
