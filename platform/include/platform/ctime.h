// ATL-shaped CTime: a point in time with one-second resolution, read out in local time.
#pragma once

#include <platform/files.h>
#include <platform/types.h>

#include <cstdint>

namespace plat {

class CTime {
public:
    CTime() = default;
    explicit CTime(int64_t time) : time_(time) {}
    // The moment a FILETIME names (UTC). `dst` is accepted for the ATL signature; whether daylight
    // saving applies is decided by the local time zone's rules for that moment.
    explicit CTime(const FILETIME& fileTime, int dst = -1);

    // Seconds since 1970-01-01 UTC.
    int64_t GetTime() const { return time_; }

    // Local time fields.
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const; // 1 = Sunday

    bool operator==(const CTime&) const = default;
    auto operator<=>(const CTime&) const = default;

private:
    int64_t time_ = 0;
};

} // namespace plat

using CTime = plat::CTime;
