// Starts a private X server (Xvfb) on a display number it picks itself (-displayfd), the one way
// the real-window tests and the screen benchmarks start theirs.
//
// Xvfb reports its number in two writes to the descriptor, the digits and then a newline, and
// ends ("Cannot write display number to fd N") when the second finds the pipe closed. So the
// number is read up to its newline and the pipe stays open until then: a reader that took the
// digits of the first write and closed the pipe killed the server whenever it was scheduled
// between the two writes, as on a loaded machine. Both ends of the pipe are close-on-exec, so a
// process another thread starts meanwhile holds neither end (a write end held elsewhere would
// keep the reader from seeing a server that died). The server gets SIGTERM when the thread that
// started it ends (the test program's main thread: the program).
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace testsupport {

struct XvfbServer {
    pid_t pid = -1;
    std::string display; // ":N"; empty when the server did not start
};

// Starts `Xvfb -displayfd 3 <args>` and waits up to `waitMs` for its display number. `quiet`
// sends its output to /dev/null (otherwise it shares this program's). A server that did not
// report its number is ended and said so on stderr; the result then has pid -1.
inline XvfbServer StartXvfb(const std::vector<std::string>& args, bool quiet = false,
                            int waitMs = 60000) {
    std::vector<std::string> words{"Xvfb", "-displayfd", "3"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return {};
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM); // no server left behind by a killed test
        if (getppid() != parent)
            _exit(127);
        if (quiet) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
        }
        // dup2 gives descriptor 3 without close-on-exec; when the pipe already is 3, clear it.
        if (fds[1] == 3)
            fcntl(3, F_SETFD, 0);
        else
            dup2(fds[1], 3);
        execvp("Xvfb", argv.data());
        _exit(127);
    }
    close(fds[1]);
    std::string text;
    bool complete = false, timedOut = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (pid > 0 && !complete) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              end - std::chrono::steady_clock::now())
                              .count();
        pollfd p{fds[0], POLLIN, 0};
        const int ready = left > 0 ? poll(&p, 1, int(left)) : 0;
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            timedOut = ready == 0;
            break;
        }
        char buf[16];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // the server ended without its number
        text.append(buf, size_t(n));
        complete = text.find('\n') != std::string::npos;
    }
    close(fds[0]);
    if (pid < 0)
        return {};
    const size_t digits = text.find_first_not_of("0123456789");
    if (!complete || digits == 0) {
        std::fprintf(stderr, "Xvfb did not report its display number (%s; read '%s')\n",
                     timedOut ? "no answer in time" : "it ended", text.c_str());
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return {};
    }
    return {pid, ":" + text.substr(0, digits)};
}

} // namespace testsupport
