// Qt headless: the offscreen platform and a private runtime folder, set before Qt starts.
#pragma once

#include <cstdlib>
#include <string>

inline const bool kOffscreenEnvironment = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_SCALE_FACTOR", "1", 1);
    char folder[] = "/tmp/qel-gui-XXXXXX";
    if (mkdtemp(folder)) // made with mode 0700
        setenv("XDG_RUNTIME_DIR", folder, 1);
    return true;
}();
