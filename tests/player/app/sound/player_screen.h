// TOSKPlayer on a private X screen (Xvfb with openbox), driven by real input through xdotool: the
// screen, the player's environment on it and the input.
#pragma once

#include "bench/xvfb_screen.h"
#include "platform/media/sound_server.h"

#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qeltest {

// The player's environment on `screen`: `env` (the sound server's) with the screen's, settings
// and caches under `home`, and the sound output `soundOutput`.
inline std::vector<std::string> PlayerOnScreenEnv(std::vector<std::string> env,
                                                  const xvfb_screen::Screen& screen,
                                                  const std::string& home,
                                                  const std::string& soundOutput = "server") {
    for (const std::string& var : screen.Environment())
        env.push_back(var);
    env.insert(env.end(), {"QT_QPA_PLATFORM=xcb", "XDG_CONFIG_HOME=" + home + "/config",
                           "XDG_DATA_HOME=" + home + "/data", "XDG_CACHE_HOME=" + home + "/cache",
                           "QEL_SOUND_OUTPUT=" + soundOutput});
    return env;
}

// Runs xdotool with `args` on `screen` to its end; returns the moment it ended.
inline std::chrono::steady_clock::time_point Xdotool(const xvfb_screen::Screen& screen,
                                                     const std::vector<std::string>& args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_t pid = Spawn(argv, screen.Environment());
    int status = 0;
    if (pid > 0)
        waitpid(pid, &status, 0);
    return std::chrono::steady_clock::now();
}

// A double click at (x, y) on `screen`: the pointer moved there, then both clicks with nothing
// between them; returns the moment xdotool ended. A program tells a double click by the X
// server's times of its two presses, which must lie within the double-click time (0.4 s). Clicks
// with a pause between them (xdotool's --delay) reached the X server up to a second apart beside
// busy loops, as xdotool came back late from its sleep, and the program rightly took two clicks.
// Move the pointer on only once the program has shown that it took both clicks: the X server
// hands a click it still holds to the program where the pointer is when it hands it over.
inline std::chrono::steady_clock::time_point DoubleClick(const xvfb_screen::Screen& screen, int x,
                                                         int y) {
    return Xdotool(screen, {"mousemove", std::to_string(x), std::to_string(y), "mousedown", "1",
                            "mouseup", "1", "mousedown", "1", "mouseup", "1"});
}

} // namespace qeltest
