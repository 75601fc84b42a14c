// FILETIME (100 ns units since 1601-01-01 UTC) and SYSTEMTIME conversions, computed without the C
// library's time zone or locale except where local time is asked for.
#include <platform/files.h>

#include <ctime>

namespace plat {
namespace {

constexpr int64_t kSecondsFrom1601To1970 = 11644473600LL;
constexpr uint64_t kTicksPerSecond = 10000000ULL;
constexpr int64_t kDaysFrom1601To1970 = 134774;

uint64_t Ticks(const FILETIME& ft) {
    return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

FILETIME FromTicks(uint64_t ticks) {
    return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // January and February count as months 10 and 11 of the year before, which puts the leap day
    // at the end of a year that starts in March.
    y -= m <= 2;
    // Subtracting 399 first makes the division round down for negative years, so yoe stays within
    // 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // With March as month 0, (153 * month + 2) / 5 is the number of days before that month: 31 for
    // April, 306 for January. The unsigned sum wraps round to the right value for -3.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 1970-01-01 has y 1969, era 4, yoe 369 and doy 306, so doe is 135080 and 584388 + 135080 -
    // 719468 gives 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Taking out the leap days leaves 365 days a year. On the last day of an era, doe 146096, the
    // sum is 145999 and yields year 399, not 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

bool IsLeap(unsigned y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned DaysInMonth(unsigned y, unsigned m) {
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

} // namespace

FILETIME FileTimeFromUnix(int64_t seconds, uint32_t nanoseconds) {
    const int64_t since1601 = seconds + kSecondsFrom1601To1970;
    // Times before 1601 cannot be expressed and become zero.
    if (since1601 < 0)
        return FILETIME{0, 0};
    return FromTicks(static_cast<uint64_t>(since1601) * kTicksPerSecond + nanoseconds / 100);
}

int64_t UnixSecondsFromFileTime(const FILETIME& fileTime) {
    // Ticks count from 1601 and are unsigned, so whole seconds round down before 1970 as well,
    // where the result is negative.
    return static_cast<int64_t>(Ticks(fileTime) / kTicksPerSecond) - kSecondsFrom1601To1970;
}

} // namespace plat

BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME st) {
    if (!fileTime || !st || (fileTime->dwHighDateTime & 0x80000000u)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const uint64_t ticks = plat::Ticks(*fileTime);
    const uint64_t ms = ticks / 10000;
    const int64_t days = static_cast<int64_t>(ms / 86400000ULL);
    uint64_t rest = ms % 86400000ULL;
    int64_t y;
    unsigned m, d;
    plat::CivilFromDays(days - plat::kDaysFrom1601To1970, y, m, d);
    st->wYear = static_cast<WORD>(y);
    st->wMonth = static_cast<WORD>(m);
    st->wDay = static_cast<WORD>(d);
    st->wDayOfWeek = static_cast<WORD>((days + 1) % 7); // 1601-01-01 was a Monday
    st->wHour = static_cast<WORD>(rest / 3600000);
    rest %= 3600000;
    st->wMinute = static_cast<WORD>(rest / 60000);
    rest %= 60000;
    st->wSecond = static_cast<WORD>(rest / 1000);
    st->wMilliseconds = static_cast<WORD>(rest % 1000);
    return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME fileTime) {
    // The month is tested before DaysInMonth, which uses it as an array index. wDayOfWeek is not
    // looked at.
    if (!st || !fileTime || st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 ||
        st->wMonth > 12 || st->wDay < 1 || st->wDay > plat::DaysInMonth(st->wYear, st->wMonth) ||
        st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59 || st->wMilliseconds > 999) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const int64_t days =
        plat::DaysFromCivil(st->wYear, st->wMonth, st->wDay) + plat::kDaysFrom1601To1970;
    const uint64_t ms = static_cast<uint64_t>(days) * 86400000ULL + st->wHour * 3600000ULL +
                        st->wMinute * 60000ULL + st->wSecond * 1000ULL + st->wMilliseconds;
    *fileTime = plat::FromTicks(ms * 10000);
    return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime) {
    if (!fileTime || !localFileTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The offset is looked up for the converted moment itself, so daylight saving follows that
    // date and not today's.
    const time_t t = static_cast<time_t>(plat::UnixSecondsFromFileTime(*fileTime));
    struct tm local {};
    if (!localtime_r(&t, &local)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // tm_gmtoff is in seconds east of UTC: at UTC+2 it is 7200, which adds 72000000000 ticks.
    const int64_t shifted = static_cast<int64_t>(plat::Ticks(*fileTime)) +
                            static_cast<int64_t>(local.tm_gmtoff) * 10000000LL;
    if (shifted < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *localFileTime = plat::FromTicks(static_cast<uint64_t>(shifted));
    return TRUE;
}

void GetLocalTime(LPSYSTEMTIME st) {
    if (!st)
        return;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const FILETIME utc = plat::FileTimeFromUnix(now.tv_sec, static_cast<uint32_t>(now.tv_nsec));
    FILETIME local{};
    // Falls back to UTC when the local conversion fails, so st still gets a time.
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, st))
        FileTimeToSystemTime(&utc, st);
}
