// A private X server (Xvfb) with a window manager (openbox) for the real-window tests, started
// before the Qt display and stopped when the test program ends. Starting it must not fail: the
// tests fail, not skip, without it.
#pragma once

#include "support/XvfbServer.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <signal.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qttest {

class XvfbDisplay {
public:
    // Starts Xvfb (1024x768x24 unless the constructor says otherwise) and openbox; true when both
    // run. A start that fails (said on stderr) is tried once more.
    bool Start() {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (StartOnce())
                return true;
            std::fprintf(stderr, "xvfb test: Xvfb with openbox did not start (attempt %d)\n",
                         attempt + 1);
            Stop();
        }
        return false;
    }

    // The screen as Xvfb takes it, "WxHxD".
    explicit XvfbDisplay(std::string screen = "1024x768x24") : m_screen(std::move(screen)) {}
    ~XvfbDisplay() { Stop(); }

    const std::string& Name() const { return m_display; }

    // Runs a shell command; true when it exits 0. A command that does not end within `seconds`
    // (an X tool stuck on a grab) is killed with its children and reported, so a test fails with
    // the command's name instead of hanging until the suite's time-out.
    static bool Run(const std::string& command, int seconds = 60) {
        pid_t pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid < 0)
            return false;
        for (int waited = 0; waited < seconds * 200; ++waited) {
            int status = 0;
            pid_t done;
            do {
                done = waitpid(pid, &status, WNOHANG);
            } while (done < 0 && errno == EINTR);
            if (done == pid)
                return WIFEXITED(status) && WEXITSTATUS(status) == 0;
            usleep(5000);
        }
        kill(-pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        std::fprintf(stderr, "xvfb test: '%s' did not end within %d s\n", command.c_str(), seconds);
        return false;
    }

private:
    bool Alive(pid_t pid) const { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }

    void Stop() {
        for (pid_t* pid : {&m_wm, &m_xvfb}) {
            if (*pid > 0) {
                kill(*pid, SIGTERM);
                waitpid(*pid, nullptr, 0);
            }
            *pid = -1;
        }
    }

    bool StartOnce() {
        const testsupport::XvfbServer server =
            testsupport::StartXvfb({"-screen", "0", m_screen, "-nolisten", "tcp", "-noreset"});
        if (server.pid < 0)
            return false;
        m_xvfb = server.pid;
        m_display = server.display;
        setenv("DISPLAY", m_display.c_str(), 1);
        m_wm = fork();
        if (m_wm == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
            _exit(127);
        }
        // The window manager is up when it has claimed the root window.
        for (int i = 0; i < 400 && Alive(m_xvfb) && Alive(m_wm); ++i) {
            if (Run("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window"))
                return true;
            usleep(25000);
        }
        return false;
    }

    std::string m_screen;
    pid_t m_xvfb = -1;
    pid_t m_wm = -1;
    std::string m_display;
};

// Runs xdotool with `args` on the test's display (the real pointer and keyboard); true when it
// exits 0.
inline bool Xdo(const std::string& args) {
    return XvfbDisplay::Run("xdotool " + args);
}

} // namespace qttest
