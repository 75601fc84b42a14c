// A desktop keyring of the test's own: a private D-Bus session bus and gnome-keyring-daemon
// (secrets only) in a temporary folder. The environment of the test process points at it
// (DBUS_SESSION_BUS_ADDRESS, XDG_RUNTIME_DIR, XDG_DATA_HOME) for as long as the object lives.
// Started() is false when either could not start (the packages are missing, for instance); the
// test then checks that nothing is kept.
//
// Its state is one of:
//   kUnlocked  a login keyring unlocked with a throw-away password, the default one;
//   kEmpty     no keyring at all, as on a first desktop start: storing needs one made (a prompt);
//   kLocked    the login keyring of an earlier session, locked, holding the password "remembered"
//              for "admin": reading it needs it unlocked (a prompt).
// The desktop's prompter on the bus is a stand-in that answers no call, as a prompt left open on
// the screen does, and counts the prompts asked for (PromptsAsked()); no window ever shows.
// The bus activates no desktop service, so no real prompter ever starts. Freeze() makes the
// daemon stop answering, as a stuck one does.
//
//   PrivateKeyring keyring;
//   if (keyring.Started()) ... keyring.Lookup("admin") ...
#pragma once

// Qt's "signals" keyword would break GLib's headers (a member of that name).
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace qeltest {

// Owns the prompter's bus names on a bus and answers no call made to it.
class SilentPrompter {
public:
    ~SilentPrompter() { Stop(); }

    bool Start(const std::string& address) {
        GError* error = nullptr;
        m_connection = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (!m_connection) {
            g_clear_error(&error);
            return false;
        }
        m_filter = g_dbus_connection_add_filter(m_connection, &Filter, &m_asked, nullptr);
        for (const char* name :
             {"org.gnome.keyring.SystemPrompter", "org.gnome.keyring.PrivatePrompter"}) {
            GVariant* reply = g_dbus_connection_call_sync(
                m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", name, 4u),
                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
            if (!reply) {
                g_clear_error(&error);
                return false;
            }
            g_variant_unref(reply);
        }
        return true;
    }

    // Leaves the bus: calls still waiting for an answer get an error from the bus.
    void Stop() {
        if (!m_connection)
            return;
        g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
        g_dbus_connection_remove_filter(m_connection, m_filter);
        g_object_unref(m_connection);
        m_connection = nullptr;
    }

    int Asked() const { return m_asked.load(); }

private:
    static GDBusMessage* Filter(GDBusConnection*, GDBusMessage* message, gboolean incoming,
                                gpointer asked) {
        if (!incoming ||
            g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL)
            return message;
        ++*static_cast<std::atomic<int>*>(asked);
        g_object_unref(message);
        return nullptr;
    }

    GDBusConnection* m_connection = nullptr;
    guint m_filter = 0;
    std::atomic<int> m_asked{0};
};

class PrivateKeyring {
public:
    enum State { kUnlocked, kEmpty, kLocked };

    explicit PrivateKeyring(State state = kUnlocked) {
        char pattern[] = "/tmp/zorkeyring-XXXXXX";
        if (!mkdtemp(pattern))
            return;
        m_folder = pattern;
        ::mkdir((m_folder + "/run").c_str(), 0700);
        ::mkdir((m_folder + "/data").c_str(), 0700);
        SaveEnv("DBUS_SESSION_BUS_ADDRESS");
        SaveEnv("XDG_RUNTIME_DIR");
        SaveEnv("XDG_DATA_HOME");
        // A session bus that activates nothing: no desktop service (the real prompter among
        // them) starts by itself on it.
        const std::string socket = m_folder + "/run/bus";
        ::mkdir((m_folder + "/services").c_str(), 0700);
        {
            std::ofstream config(m_folder + "/bus.conf");
            config << "<busconfig><type>session</type><listen>unix:path=" << socket
                   << "</listen><auth>EXTERNAL</auth><servicedir>" << m_folder
                   << "/services</servicedir><policy context=\"default\">"
                      "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                      "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>";
        }
        m_bus = Spawn({"/usr/bin/dbus-daemon", "--config-file=" + m_folder + "/bus.conf",
                       "--nofork", "--nopidfile"},
                      false);
        if (m_bus <= 0 || !WaitFor(socket))
            return;
        ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket).c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (m_folder + "/run").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (m_folder + "/data").c_str(), 1);
        if (!m_prompter.Start("unix:path=" + socket))
            return;
        if (state == kLocked) {
            // An earlier session kept a password in its login keyring.
            if (!StartDaemon(true) ||
                Run("printf remembered | secret-tool store --label=earlier "
                    "xdg:schema org.qelsuite.ZORClient.Password account admin") != 0)
                return;
            StopDaemon();
        }
        m_started = StartDaemon(state == kUnlocked);
    }

    ~PrivateKeyring() {
        if (m_watchdog.joinable()) {
            {
                std::lock_guard<std::mutex> lock(m_watchdogMutex);
                m_ending = true;
            }
            m_watchdogWake.notify_all();
            m_watchdog.join();
        }
        StopDaemon();
        m_prompter.Stop();
        if (m_bus > 0) {
            ::kill(m_bus, SIGTERM);
            int status = 0;
            ::waitpid(m_bus, &status, 0);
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

    // Prompts the keyring asked the desktop's prompter for.
    int PromptsAsked() const { return m_prompter.Asked(); }
    // The daemon stops answering (as a stuck one does) until Thaw().
    void Freeze() {
        if (m_keyring > 0)
            ::kill(m_keyring, SIGSTOP);
    }
    void Thaw() {
        if (m_keyring > 0)
            ::kill(m_keyring, SIGCONT);
    }

    // A prompt the stand-in leaves unanswered, or a frozen daemon, would keep the test waiting
    // for good: after `limit` the prompter leaves the bus (a waiting call then fails) and the
    // daemon thaws, unless the keyring has gone first. Unblocked() tells whether that happened.
    // Not a measure of speed: only so that a test fails rather than hangs.
    void UnblockAfter(std::chrono::seconds limit) {
        m_watchdog = std::thread([this, limit] {
            std::unique_lock<std::mutex> lock(m_watchdogMutex);
            if (m_watchdogWake.wait_for(lock, limit, [this] { return m_ending; }))
                return;
            m_unblocked = true;
            m_prompter.Stop();
            Thaw();
        });
    }
    bool Unblocked() const { return m_unblocked.load(); }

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
    // The daemon, its login keyring unlocked or not; true once it owns its name on the bus.
    bool StartDaemon(bool unlock) {
        std::vector<std::string> args = {"/usr/bin/gnome-keyring-daemon", "--foreground",
                                         "--components=secrets",
                                         "--control-directory=" + m_folder + "/run/keyring"};
        if (unlock)
            args.insert(args.begin() + 2, "--unlock");
        m_keyring = Spawn(args, unlock);
        if (m_keyring <= 0)
            return false;
        for (int i = 0; i < 100; ++i) {
            if (Run("dbus-send --session --print-reply --dest=org.freedesktop.DBus "
                    "/org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner "
                    "string:org.freedesktop.secrets | grep -q 'boolean true'") == 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    void StopDaemon() {
        if (m_keyring <= 0)
            return;
        ::kill(m_keyring, SIGTERM);
        ::kill(m_keyring, SIGCONT); // a frozen daemon ends too
        int status = 0;
        ::waitpid(m_keyring, &status, 0);
        m_keyring = -1;
        // Gone once its name is free again.
        for (int i = 0; i < 100; ++i) {
            if (Run("dbus-send --session --print-reply --dest=org.freedesktop.DBus "
                    "/org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner "
                    "string:org.freedesktop.secrets | grep -q 'boolean false'") == 0)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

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
    SilentPrompter m_prompter;
    std::thread m_watchdog;
    std::mutex m_watchdogMutex;
    std::condition_variable m_watchdogWake;
    bool m_ending = false;
    std::atomic<bool> m_unblocked{false};
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> m_saved;
};

} // namespace qeltest
