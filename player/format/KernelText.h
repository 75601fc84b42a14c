// Reading the kernel's text: sysfs attributes and the fields of the mount and swap tables.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The first line of a sysfs attribute (or any small text file), without trailing blanks; "" when
// it cannot be read.
inline std::string ReadFirstLine(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\n'))
        line.pop_back();
    return line;
}

// A field of /proc/self/mountinfo or /proc/swaps: a space, tab, newline or backslash in a path is
// written there as \ooo.
inline std::string UnescapeMountField(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' &&
            field[i + 1] <= '3' && field[i + 2] >= '0' && field[i + 2] <= '7' &&
            field[i + 3] >= '0' && field[i + 3] <= '7') {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                     (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// One line of /proc/self/mountinfo ("id parent major:minor root mount-point options
// [optional...] - type source super"), its paths unescaped; false for a line too short to hold a
// mount point. `source` stays empty when the line has none.
struct MountInfoLine {
    std::string number; // major:minor
    std::string mountPoint;
    std::string source;
};

inline bool ParseMountInfoLine(const std::string& line, MountInfoLine* out) {
    std::istringstream fields(line);
    std::vector<std::string> parts;
    for (std::string part; fields >> part;)
        parts.push_back(part);
    if (parts.size() < 5)
        return false;
    size_t dash = 6;
    while (dash < parts.size() && parts[dash] != "-")
        ++dash;
    out->number = parts[2];
    out->mountPoint = UnescapeMountField(parts[4]);
    out->source = dash + 2 < parts.size() ? UnescapeMountField(parts[dash + 2]) : std::string();
    return true;
}
