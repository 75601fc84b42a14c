// Names users give their folders and files (most users of the player name them in Chinese): every
// path a user takes must carry each of them. Spelt in UTF-8, as they lie on the disk.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct UserName {
    const char* what;
    std::string name;
};

inline std::vector<UserName> UserNames() {
    std::string longName; // 80 characters, 240 bytes: near the file system's 255 a name
    for (int i = 0; i < 16; ++i)
        longName += "车辆录像资";
    return {
        {"Chinese", "v_cjk研发"}, {"en dash", "2024–05 trip"}, {"space", "my recordings"},
        {"emoji", "bus 🚌 day"},   {"long Chinese", longName},
    };
}

} // namespace testsupport
