/*
 * Tries the candidate folders in order of preference and returns the first that exists. A
 * candidate that could not be worked out is an empty string, which IsFolder turns down, so the
 * loop needs no special cases.
 */
#include "player/avi/VideosFolder.h"

#include <platform/files.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool IsFolder(const std::string& path) {
    std::error_code ec;
    // With an error_code, is_directory answers false on failure instead of throwing.
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

// The value of XDG_VIDEOS_DIR in user-dirs.dirs: a quoted path, "$HOME/..." or absolute.
std::string FromUserDirs(const std::string& home) {
    const std::string config =
        Env("XDG_CONFIG_HOME").empty() ? home + "/.config" : Env("XDG_CONFIG_HOME");
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("XDG_VIDEOS_DIR=", 0) != 0)
            continue;
        // 15 is the length of "XDG_VIDEOS_DIR=". The first line with that prefix decides; later
        // ones are not read.
        std::string value = line.substr(15);
        if (value.size() < 2 || value.front() != '"' || value.back() != '"')
            return {};
        value = value.substr(1, value.size() - 2);
        // With home "/home/u", "$HOME/Films" becomes "/home/u/Films".
        if (value.rfind("$HOME", 0) == 0)
            return home + value.substr(5);
        return value.front() == '/' ? value : std::string();
    }
    return {};
}

} // namespace

std::wstring UserVideosFolder() {
    const std::string home = Env("HOME");
    // Without HOME all three candidates are empty and the result is ".".
    for (const std::string& candidate : {home.empty() ? std::string() : FromUserDirs(home),
                                         home.empty() ? home : home + "/Videos", home})
        if (IsFolder(candidate))
            return plat::WidePathFromUtf8(candidate);
    return L".";
}
