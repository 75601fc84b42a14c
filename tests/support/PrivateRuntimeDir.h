#pragma once
// A private XDG_RUNTIME_DIR for a test process (mode 0700, as Qt and the sound server want it),
// made under the temporary folder and removed with everything in it when the process exits.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace testsupport {

inline const std::string& PrivateRuntimeDir() {
    // Never destroyed: the removal at exit runs after the destructors of statics made later.
    static const std::string* const dir = [] {
        std::string made = (std::filesystem::temp_directory_path() / "qel-runtime-XXXXXX").string();
        if (!mkdtemp(made.data())) // made with mode 0700
            made.clear();
        auto* kept = new std::string(made);
        if (!kept->empty())
            std::atexit([] {
                std::error_code ec;
                std::filesystem::remove_all(PrivateRuntimeDir(), ec);
            });
        return kept;
    }();
    return *dir;
}

// Points XDG_RUNTIME_DIR at the private folder (replacing an inherited one when `replace`).
inline void UsePrivateRuntimeDir(bool replace = true) {
    if (!PrivateRuntimeDir().empty())
        setenv("XDG_RUNTIME_DIR", PrivateRuntimeDir().c_str(), replace ? 1 : 0);
}

} // namespace testsupport
