// Runs a shell command for a test and gives back its exit status and what it printed (standard
// output and standard error together).
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace testsupport {

struct ShellOutput {
    int status = -1; // the exit status, -1 when the command could not run or was killed
    std::string text;
};

inline ShellOutput Shell(const std::string& command) {
    ShellOutput out;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return out;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        out.text.append(buffer.data(), n);
    const int status = pclose(pipe);
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

} // namespace testsupport
