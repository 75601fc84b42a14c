#pragma once
// A private XDG_RUNTIME_DIR for a test process (mode 0700, as Qt and the sound server want it),
// inside the process's temporary folder, so it goes with it when the process exits.

#include "ProcessTempDir.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace testsupport {

inline const std::string& PrivateRuntimeDir() {
    static const std::string* const dir = [] {
        if (ProcessTempDir().empty())
            return new std::string();
        auto* made = new std::string(ProcessTempDir() + "/runtime");
        if (mkdir(made->c_str(), 0700) != 0)
            made->clear();
        return made;
    }();
    return *dir;
}

// Points XDG_RUNTIME_DIR at the private folder (replacing an inherited one when `replace`).
inline void UsePrivateRuntimeDir(bool replace = true) {
    if (!PrivateRuntimeDir().empty())
        setenv("XDG_RUNTIME_DIR", PrivateRuntimeDir().c_str(), replace ? 1 : 0);
}

} // namespace testsupport
