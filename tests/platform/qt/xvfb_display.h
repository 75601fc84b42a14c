// A private X server (Xvfb) with a window manager (openbox) for the real-window tests, started
// before the Qt display and stopped when the test program ends. Starting it must not fail: the
// tests fail, not skip, without it.
#pragma once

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
    // run. A server that dies while it starts (it now and then cannot report its display number) is
    // started again, twice at most.
    bool Start() {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (StartOnce())
                return true;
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
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        m_xvfb = fork();
        if (m_xvfb == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM); // no server left behind by a killed test
            close(fds[0]);
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", m_screen.c_str(),
                   "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        char buf[16] = {};
        ssize_t n;
        do {
            n = read(fds[0], buf, sizeof buf - 1);
        } while (n < 0 && errno == EINTR);
        close(fds[0]);
        if (m_xvfb < 0 || n <= 0)
            return false;
        m_display = ":" + std::string(buf, buf + n);
        while (!m_display.empty() && (m_display.back() == '\n' || m_display.back() == ' '))
            m_display.pop_back();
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

} // namespace qttest
