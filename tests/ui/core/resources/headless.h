// Included by the tests that draw text or decode images: Qt runs without a display, with a
// private runtime folder, set before anything touches Qt.
#pragma once

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[maybe_unused]] const bool g_headless = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static std::string runtime = "/tmp/uires-runtime-" + std::to_string(getuid());
    mkdir(runtime.c_str(), 0700);
    chmod(runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 0);
    return true;
}();

} // namespace
