// Included by the tests that draw text or decode images: Qt runs without a display, with a
// private runtime folder, set before anything touches Qt.
#pragma once

#include "support/PrivateRuntimeDir.h"

#include <cstdlib>

namespace {

[[maybe_unused]] const bool g_headless = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testsupport::UsePrivateRuntimeDir(false);
    return true;
}();

} // namespace
