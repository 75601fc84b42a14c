#pragma once
// Pictures a test saves for people to look at (screenshots, back buffers) go to test-screens/ in
// the build tree: never a fixed path outside it, so two runs in different build trees never meet.

#include <filesystem>
#include <string>
#include <system_error>

namespace testsupport {

inline std::string ScreenPath(const std::string& name) {
    const std::filesystem::path folder = std::filesystem::path(QEL_BINARY_DIR) / "test-screens";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return (folder / name).string();
}

} // namespace testsupport
