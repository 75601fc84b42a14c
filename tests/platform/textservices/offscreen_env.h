// Qt headless: the offscreen platform and a private runtime folder, set before Qt starts.
#pragma once

#include "tests/support/PrivateRuntimeDir.h"

#include <cstdlib>

inline const bool kOffscreenEnvironment = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_SCALE_FACTOR", "1", 1);
    testsupport::UsePrivateRuntimeDir();
    return true;
}();
