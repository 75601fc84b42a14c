#include "player/format/RemovableDrives.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <map>
#include <unistd.h>

namespace {

std::string ReadLine(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\n'))
        line.pop_back();
    return line;
}

std::vector<std::string> Entries(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                names.emplace_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool StartsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

uint64_t Sectors(const std::string& file) {
    uint64_t n = 0;
    const std::string text = ReadLine(file);
    std::from_chars(text.data(), text.data() + text.size(), n);
    return n;
}

// Card readers on USB or MMC often report removable = 0.
bool IsCardReader(const std::string& disk) {
    char resolved[PATH_MAX];
    if (!realpath(disk.c_str(), resolved))
        return false;
    const std::string path = resolved;
    return path.find("/usb") != std::string::npos || path.find("/mmc") != std::string::npos;
}

// "/dev/disk/by-label" names escape bytes as \xNN.
std::string Unescape(const std::string& name) {
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned value = 0;
        if (name.compare(i, 2, "\\x") == 0 && i + 4 <= name.size() &&
            std::from_chars(name.data() + i + 2, name.data() + i + 4, value, 16).ptr ==
                name.data() + i + 4) {
            out.push_back(static_cast<char>(value));
            i += 3;
        } else {
            out.push_back(name[i]);
        }
    }
    return out;
}

std::map<std::string, std::string> LabelsByDevice(const std::string& byLabel) {
    std::map<std::string, std::string> labels;
    for (const std::string& name : Entries(byLabel)) {
        char target[PATH_MAX];
        const std::string link = byLabel + "/" + name;
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0)
            continue;
        target[n] = 0;
        std::string device = target;
        labels[device.substr(device.rfind('/') + 1)] = Unescape(name);
    }
    return labels;
}

} // namespace

std::vector<RemovableDrive> ListRemovableDrives(const DriveSources& sources) {
    static const char* const kNotCards[] = {"loop", "ram", "zram", "dm-", "md", "sr", "nbd"};
    const auto labels = LabelsByDevice(sources.byLabel);
    std::vector<RemovableDrive> drives;
    for (const std::string& disk : Entries(sources.sysBlock)) {
        if (std::any_of(std::begin(kNotCards), std::end(kNotCards),
                        [&](const char* p) { return StartsWith(disk, p); }))
            continue;
        const std::string sys = sources.sysBlock + "/" + disk;
        if (ReadLine(sys + "/removable") != "1" && !IsCardReader(sys))
            continue;
        std::string model = ReadLine(sys + "/device/model");
        if (model.empty())
            model = ReadLine(sys + "/device/name"); // MMC cards
        auto add = [&](const std::string& name, const std::string& dir) {
            const uint64_t size = Sectors(dir + "/size") * 512;
            if (size == 0)
                return; // a reader without a card
            auto label = labels.find(name);
            drives.push_back({sources.dev + "/" + name, size, model,
                              label == labels.end() ? std::string() : label->second});
        };
        bool partitions = false;
        for (const std::string& name : Entries(sys)) {
            if (StartsWith(name, disk.c_str()) &&
                !ReadLine(sys + "/" + name + "/partition").empty()) {
                add(name, sys + "/" + name);
                partitions = true;
            }
        }
        if (!partitions)
            add(disk, sys);
    }
    return drives;
}

std::string FormatDriveSize(uint64_t bytes) {
    // Integer arithmetic: the process locale must not turn the point into a comma.
    if (bytes >= 1000ull * 1000 * 1000) {
        const uint64_t tenths = (bytes + 50'000'000) / 100'000'000;
        return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " GB";
    }
    return std::to_string(bytes / (1000 * 1000)) + " MB";
}
