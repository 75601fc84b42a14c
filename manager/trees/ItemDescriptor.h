// What every item of the client's trees carries: a descriptor with the item's kind, whether the
// main window added it after login, and a copy of the record it stands for. The copies keep the
// fixed byte arrays of the record lists (8-bit texts in the legacy code page, zero-terminated
// inside their arrays). A descriptor belongs to its item: the tree frees it with the item.
#pragma once

#include <cstdint>
#include <variant>

enum ItemKind : int16_t {
    kItemRoot = 0,
    kItemDepart = 1,
    kItemDevice = 2,
    kItemChannel = 3,
    kItemRole = 4,
    kItemUser = 5,
};

struct DepartCopy {
    int32_t id = 0;
    char name[100] = {};
};

// A device or one of its camera channels.
struct DevCamCopy {
    int32_t id = 0;
    char name[101] = {};
    char devNum[21] = {};
    uint8_t channel = 0;
    uint8_t reserved = 0;
};

struct RoleCopy {
    int32_t id = 0;
    int32_t depId = 0;
    char name[104] = {};
};

struct UserCopy {
    int32_t id = 0;
    int32_t roleId = 0;
    char code[21] = {};
    char name[103] = {};
};

struct ItemDescriptor {
    int16_t kind = kItemRoot;
    int16_t added = 0;
    std::variant<std::monostate, DepartCopy, DevCamCopy, RoleCopy, UserCopy> record;

    // The record copy of that type, or null.
    const DepartCopy* Depart() const { return std::get_if<DepartCopy>(&record); }
    const DevCamCopy* DevCam() const { return std::get_if<DevCamCopy>(&record); }
    const RoleCopy* Role() const { return std::get_if<RoleCopy>(&record); }
    const UserCopy* User() const { return std::get_if<UserCopy>(&record); }
    bool HasRecord() const { return !std::holds_alternative<std::monostate>(record); }
};
