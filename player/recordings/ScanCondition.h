// What a folder scan looks for: the folder whose tree is walked and, for a search, the day, the
// time window and the alarm types a recording must match.
#pragma once

#include <platform/cstring.h>
#include <platform/types.h>

#include <array>

struct ScanCondition {
    // The folder walked. A scan of an empty path walks nothing.
    CString rootPath;

    // Set by the search dialog: only recordings that match the choices below are taken.
    bool filter = false;
    // The day (year, month, day) and the window of the time of day (inclusive, whole seconds) a
    // recording's date and time tokens must fall in.
    SYSTEMTIME date{};
    SYSTEMTIME startTime{};
    SYSTEMTIME endTime{};
    // The volume the search chose (its mount point), for display.
    CString disk;
    // Alarm types 2, 3, 4 and 5 (front door, back door, brake, manual), in that order. Normal
    // recordings (any other type) have no choice of their own and are always taken.
    std::array<BOOL, 4> alarmTypes{};

    // Whether a recording title (name without extension) passes the filter; always true without
    // one.
    bool Accepts(LPCWSTR title) const;
};
