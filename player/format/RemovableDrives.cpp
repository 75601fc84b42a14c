/*
 * Walks the block device folder of sysfs and turns disks into drive entries or into a reason not
 * to format one. Both list functions share one walk, ListDrives, and differ only in the test that
 * accepts a disk. The formatter's list and FormatRefusal both rest on IsRemovableMedium and
 * HeldBy, so they judge a card by the same rules. Every path comes from DriveSources, and nothing
 * is kept between calls.
 */
#include "player/format/RemovableDrives.h"

#include "player/format/KernelText.h"

#include "player/format/DiskUse.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <map>
#include <unistd.h>

namespace {

// A folder that cannot be opened gives an empty list. Names starting with a dot are skipped, which
// also drops "." and "..". readdir promises no order, so the sort keeps the drive list stable
// between calls.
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
    // Searching backwards from position 0 can match only at the start, so the rest of the string
    // is not scanned.
    return s.rfind(prefix, 0) == 0;
}

uint64_t Sectors(const std::string& file) {
    // Stays 0 when the text does not start with a number or the number overflows; ListDrives then
    // leaves the device out.
    uint64_t n = 0;
    const std::string text = ReadFirstLine(file);
    std::from_chars(text.data(), text.data() + text.size(), n);
    return n;
}

// Card readers on USB or MMC often report removable = 0.
bool IsCardReader(const std::string& disk) {
    // The entries of /sys/block are links into the device tree, so only the resolved path names
    // the bus the disk hangs on.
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
        // Both characters after "\x" must be hex digits, otherwise the backslash is copied as it
        // stands. "MY\x20CARD" becomes "MY CARD": 0x20 is pushed, i moves 3 further and the loop
        // adds the fourth step.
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
        // readlink writes no terminator, so one byte is kept free for it.
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0)
            continue;
        target[n] = 0;
        std::string device = target;
        // The link target is relative, such as "../../sdb1"; the part after the last slash is the
        // kernel name that ListDrives looks up.
        labels[device.substr(device.rfind('/') + 1)] = Unescape(name);
    }
    return labels;
}

bool IsNotACard(const std::string& disk) {
    static const char* const kNotCards[] = {"loop", "ram", "zram", "dm-", "md", "sr", "nbd"};
    return std::any_of(std::begin(kNotCards), std::end(kNotCards),
                       [&](const char* p) { return StartsWith(disk, p); });
}

// The kernel's removable flag, or an SD card in a card slot (an eMMC chip says "MMC").
bool IsRemovableMedium(const std::string& disk, const std::string& sys) {
    return ReadFirstLine(sys + "/removable") == "1" ||
           (StartsWith(disk, "mmcblk") && ReadFirstLine(sys + "/device/type") == "SD");
}

std::vector<std::string> PartitionsOf(const std::string& disk, const std::string& sys) {
    std::vector<std::string> partitions;
    // The disk's folder also holds entries such as "queue". A partition is a subfolder that starts
    // with the disk's name and has a non-empty "partition" file.
    for (const std::string& name : Entries(sys))
        if (StartsWith(name, disk.c_str()) &&
            !ReadFirstLine(sys + "/" + name + "/partition").empty())
            partitions.push_back(name);
    return partitions;
}

// What holds the disk or one of its partitions, as "/dev/sdb1 is mounted at /boot"; "" for
// nothing.
std::string HeldBy(const std::string& disk, const std::string& sys, const DiskUse& use,
                   const DriveSources& sources) {
    // The disk itself comes first, then its partitions, and the first holder found is the one
    // reported.
    std::vector<std::pair<std::string, std::string>> devices = {{disk, sys}};
    for (const std::string& partition : PartitionsOf(disk, sys))
        devices.emplace_back(partition, sys + "/" + partition);
    for (const auto& [name, dir] : devices) {
        const std::string what = use.Of(name, dir);
        if (!what.empty())
            return sources.dev + "/" + name + " is " + (what == "swap" ? "used as swap" : what);
    }
    return {};
}

// Reads the current state on each call, so a mount made after the list was shown is seen by
// FormatRefusal.
DiskUse ReadUse(const DriveSources& sources) {
    return DiskUse::Read({sources.mountInfo, sources.swaps, sources.dev});
}

// The entries of the disks that `keep` accepts: their partitions, or the disk itself when it has
// none; readers without a card are left out.
template <typename Keep>
std::vector<RemovableDrive> ListDrives(const DriveSources& sources, Keep keep) {
    // Read once for the whole walk and keyed by kernel name, since a label link says nothing about
    // the disk it belongs to.
    const auto labels = LabelsByDevice(sources.byLabel);
    std::vector<RemovableDrive> drives;
    for (const std::string& disk : Entries(sources.sysBlock)) {
        if (IsNotACard(disk))
            continue;
        const std::string sys = sources.sysBlock + "/" + disk;
        if (!keep(disk, sys))
            continue;
        std::string model = ReadFirstLine(sys + "/device/model");
        if (model.empty())
            model = ReadFirstLine(sys + "/device/name"); // MMC cards
        auto add = [&](const std::string& name, const std::string& dir) {
            // The kernel counts "size" in units of 512 bytes whatever the device's own sector size
            // is: 15523840 gives 7948206080 bytes.
            const uint64_t size = Sectors(dir + "/size") * 512;
            if (size == 0)
                return; // a reader without a card
            auto label = labels.find(name);
            drives.push_back({sources.dev + "/" + name, size, model,
                              label == labels.end() ? std::string() : label->second});
        };
        const std::vector<std::string> partitions = PartitionsOf(disk, sys);
        for (const std::string& name : partitions)
            add(name, sys + "/" + name);
        // A disk with partitions is never offered as a whole, so one card does not appear both as
        // "sdb" and as "sdb1".
        if (partitions.empty())
            add(disk, sys);
    }
    return drives;
}

} // namespace

std::vector<RemovableDrive> ListRemovableDrives(const DriveSources& sources) {
    return ListDrives(sources, [](const std::string& disk, const std::string& sys) {
        return IsRemovableMedium(disk, sys) || IsCardReader(sys);
    });
}

std::vector<RemovableDrive> ListFormattableDrives(const DriveSources& sources) {
    // One reading serves all disks of this list. The bus alone is not enough here, unlike in
    // ListRemovableDrives: a fixed USB disk must not be offered.
    const DiskUse use = ReadUse(sources);
    return ListDrives(sources, [&](const std::string& disk, const std::string& sys) {
        return IsRemovableMedium(disk, sys) && HeldBy(disk, sys, use, sources).empty();
    });
}

std::string FormatRefusal(const std::string& name, const DriveSources& sources) {
    // The disk itself, or the disk whose folder holds the partition.
    std::string disk;
    // The name becomes part of a sysfs path below, so a slash or a leading dot must not lead out
    // of the folder.
    if (name.empty() || name.find('/') != std::string::npos || name[0] == '.') {
        // no such device
    } else if (access((sources.sysBlock + "/" + name).c_str(), F_OK) == 0) {
        disk = name;
    } else {
        // For "sdb1" the candidate "sdb" matches, because its folder holds "sdb1/partition". The
        // prefix alone would not do: "sda" is also a prefix of "sdaa1".
        for (const std::string& candidate : Entries(sources.sysBlock))
            if (StartsWith(name, candidate.c_str()) &&
                !ReadFirstLine(sources.sysBlock + "/" + candidate + "/" + name + "/partition")
                     .empty())
                disk = candidate;
    }
    const std::string device = sources.dev + "/" + name;
    if (disk.empty())
        return device + " is not a disk of this machine";
    const std::string sys = sources.sysBlock + "/" + disk;
    if (!StartsWith(disk, "loop") && (IsNotACard(disk) || !IsRemovableMedium(disk, sys)))
        return device + " is not a removable card";
    // The whole disk is checked even when a partition was named: "sdb1" is refused while "sdb2" is
    // mounted.
    return HeldBy(disk, sys, ReadUse(sources), sources);
}

std::string FormatDriveSize(uint64_t bytes) {
    // Integer arithmetic: the process locale must not turn the point into a comma.
    if (bytes >= 1000ull * 1000 * 1000) {
        // Adding half a tenth rounds to the nearest tenth: 7948206080 gives 79, shown as "7.9 GB".
        // Sizes in MB are cut off instead, so 999999999 shows as "999 MB".
        const uint64_t tenths = (bytes + 50'000'000) / 100'000'000;
        return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " GB";
    }
    return std::to_string(bytes / (1000 * 1000)) + " MB";
}
