// How the tests' X server start reads the display number, against stand-ins for Xvfb found first
// on PATH: a server that writes the digits and, only once they have been read, the newline (as a
// server scheduled between its two writes does) keeps its pipe and starts; one that ends without a
// number or says nothing in time is not taken for a server.
#include "platform/temp_folder.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace {

struct StandIn {
    const char* name;
    const char* script; // the stand-in's body (Python)
    int waitMs;
    const char* display; // what the start reports; "" for no server
};

const StandIn kStandIns[] = {
    // Writes "7", waits until the pipe holds nothing (the reader took the digits), then the
    // newline: a write to a pipe nobody reads any more fails, and the stand-in ends with 1.
    {"digits read before the newline",
     "import fcntl, os, struct, termios, time\n"
     "os.write(3, b'7')\n"
     "while struct.unpack('i', fcntl.ioctl(3, termios.FIONREAD, b'\\0' * 4))[0]:\n"
     "    time.sleep(0.005)\n"
     "os.write(3, b'\\n')\n",
     20000, ":7"},
    {"ends without a number", "import sys\nsys.exit(3)\n", 20000, ""},
    {"says nothing", "import time\ntime.sleep(60)\n", 300, ""},
};

TEST(XvfbServer, ReadsTheWholeDisplayNumberBeforeLettingGoOfThePipe) {
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    for (const StandIn& s : kStandIns) {
        SCOPED_TRACE(s.name);
        testing_support::TempFolder folder;
        folder.WriteFile("Xvfb", std::string("#!/usr/bin/python3\n") + s.script);
        std::filesystem::permissions(folder / "Xvfb", std::filesystem::perms::owner_all);
        setenv("PATH", (folder.path() + ":" + path).c_str(), 1);
        const testsupport::XvfbServer server = testsupport::StartXvfb({}, true, s.waitMs);
        setenv("PATH", path.c_str(), 1);
        EXPECT_EQ(server.display, s.display);
        if (*s.display == '\0') {
            EXPECT_EQ(server.pid, -1);
            continue;
        }
        // The stand-in wrote its newline into a pipe that was still read.
        ASSERT_GT(server.pid, 0);
        int status = 0;
        ASSERT_EQ(waitpid(server.pid, &status, 0), server.pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

} // namespace
