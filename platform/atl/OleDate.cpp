/*
 * Stores a date as a serial number: whole days from 1899-12-30 plus the time of day as a fraction.
 * Below zero the fraction still counts forward within its day, so arithmetic and decoding first
 * pass through Linear, a plain day count, and FromLinear turns a result back into a serial.
 * SetDateTime encodes calendar fields, while the getters and Format decode through GetParts, which
 * refuses a date whose status is not valid.
 */
#include <platform/oledate.h>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <cwchar>
#include <string>

namespace plat {
namespace {

// Valid serials: 1 January 100 to 31 December 9999, 23:59:59.
constexpr double kMinDate = -657434.0;
// The fraction .99999 is 86399.136 seconds, which GetParts rounds to 23:59:59, so the largest
// serial never spills into year 10000.
constexpr double kMaxDate = 2958465.99999;
// Days from 1970-01-01 to 1899-12-30.
constexpr int64_t kEpochOffset = -25569;

// Counts days from 1970-01-01 in 400-year eras of 146097 days. For 1970-01-01 the year becomes
// 1969, era 4, year 369 of it, day 306: 584388 + 135080 - 719468 = 0.
int64_t DaysFromCivil(int64_t y, int m, int d) {
    // January and February count as the end of the previous year, which puts the leap day last, so
    // month lengths from March on need no leap case.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int* year, int* month, int* day) {
    z += 719468;
    // Division truncates towards zero, so negative values are shifted first to get the floor.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    *day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *year = static_cast<int>(yoe + era * 400 + (*month <= 2));
}

bool IsLeap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

} // namespace

int OleDaysInMonth(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Returning 0 makes every day number too large, and it guards the table index.
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

COleDateTime::COleDateTime(double date) : m_dt(date) {
    // Written as a negated range test so that NaN, which fails both comparisons, is also invalid.
    if (!(date >= kMinDate && date <= kMaxDate))
        m_status = invalid;
}

COleDateTime::COleDateTime(int year, int month, int day, int hour, int minute, int second) {
    SetDateTime(year, month, day, hour, minute, second);
}

COleDateTime COleDateTime::GetCurrentTime() {
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    return COleDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                        local.tm_min, local.tm_sec);
}

int COleDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second) {
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > OleDaysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59) {
        m_dt = 0;
        m_status = invalid;
        return 1;
    }
    const double days = static_cast<double>(DaysFromCivil(year, month, day) - kEpochOffset);
    const double time = (hour * 3600 + minute * 60 + second) / 86400.0;
    m_dt = FromLinear(days + time);
    m_status = valid;
    return 0;
}

// Turns -1.25, which is 06:00 on 1899-12-29, into -0.75, a value that grows steadily with time.
double COleDateTime::Linear() const {
    if (m_dt >= 0)
        return m_dt;
    const double whole = std::trunc(m_dt);
    return whole - (m_dt - whole);
}

// Inverse of Linear: -0.75 has floor -1 and fraction 0.25, which gives -1.25.
double COleDateTime::FromLinear(double linear) {
    if (linear >= 0)
        return linear;
    const double whole = std::floor(linear);
    const double fraction = linear - whole;
    return fraction == 0 ? whole : whole - fraction;
}

bool COleDateTime::GetParts(Parts* parts) const {
    if (m_status != valid || !(m_dt >= kMinDate && m_dt <= kMaxDate))
        return false;
    // Rounds to the nearest second, because a stored time such as 86399/86400 may come back
    // slightly low and truncation would lose a second.
    const int64_t seconds = std::llround(Linear() * 86400.0);
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    // Moves a negative remainder into the day before: -64800 seconds gives day 0, rest -64800,
    // then day -1, rest 21600, which is 06:00.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    const int64_t unixDays = days + kEpochOffset;
    CivilFromDays(unixDays, &parts->year, &parts->month, &parts->day);
    parts->hour = static_cast<int>(rest / 3600);
    parts->minute = static_cast<int>(rest / 60 % 60);
    parts->second = static_cast<int>(rest % 60);
    // 1970-01-01 was a Thursday (index 4 with Sunday 0).
    parts->dayOfWeek = static_cast<int>(((unixDays % 7) + 7 + 4) % 7) + 1;
    parts->dayOfYear = static_cast<int>(unixDays - DaysFromCivil(parts->year, 1, 1)) + 1;
    return true;
}

// Each getter decodes the whole date again and returns -1 if GetParts refuses it.
#define OLE_PART(name, field)                                                                      \
    int COleDateTime::name() const {                                                               \
        Parts parts{};                                                                             \
        return GetParts(&parts) ? parts.field : -1;                                                \
    }
OLE_PART(GetYear, year)
OLE_PART(GetMonth, month)
OLE_PART(GetDay, day)
OLE_PART(GetHour, hour)
OLE_PART(GetMinute, minute)
OLE_PART(GetSecond, second)
OLE_PART(GetDayOfWeek, dayOfWeek)
OLE_PART(GetDayOfYear, dayOfYear)
#undef OLE_PART

COleDateTime COleDateTime::AddDays(double days) const {
    COleDateTime out(FromLinear(Linear() + days));
    // An invalid source stays invalid even when the sum falls within range.
    if (m_status != valid)
        out.m_status = m_status;
    return out;
}

double COleDateTime::DaysBetween(const COleDateTime& a, const COleDateTime& b) {
    return a.Linear() - b.Linear();
}

CStringW COleDateTime::Format(LPCWSTR format) const {
    Parts p{};
    if (!format || !GetParts(&p))
        return CStringW();
    std::wstring out;
    wchar_t number[16];
    for (const wchar_t* c = format; *c; ++c) {
        // A lone percent sign at the end of the format is copied as it is.
        if (*c != L'%' || !c[1]) {
            out += *c;
            continue;
        }
        ++c;
        int value = 0;
        int width = 2;
        switch (*c) {
        case L'Y':
            value = p.year;
            width = 4;
            break;
        case L'y':
            value = p.year % 100;
            break;
        case L'm':
            value = p.month;
            break;
        case L'd':
            value = p.day;
            break;
        case L'H':
            value = p.hour;
            break;
        case L'M':
            value = p.minute;
            break;
        case L'S':
            value = p.second;
            break;
        default:
            // An unknown specifier loses its percent sign, so %% prints a single one.
            out += *c;
            continue;
        }
        std::swprintf(number, 16, L"%0*d", width, value);
        out += number;
    }
    return CStringW(out.c_str());
}

} // namespace plat
