#pragma once
// A folder of this test process under the temporary folder (mode 0700), removed with everything
// in it when the process exits, however its tests ended.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace testsupport {

inline const std::string& ProcessTempDir() {
    // Never destroyed: the removal at exit runs after the destructors of statics made later.
    static const std::string* const dir = [] {
        std::string made = (std::filesystem::temp_directory_path() / "qel-process-XXXXXX").string();
        if (!mkdtemp(made.data())) // made with mode 0700
            made.clear();
        auto* kept = new std::string(made);
        if (!kept->empty())
            std::atexit([] {
                std::error_code ec;
                std::filesystem::remove_all(ProcessTempDir(), ec);
            });
        return kept;
    }();
    return *dir;
}

} // namespace testsupport
