/*
 * Keeps a moment as a double that counts days from 1899-12-30, with the time of day as its
 * fraction, and converts it to and from calendar fields. SetDateTime checks the fields, gets the
 * day number from DaysFromCivil and stores value and status together. The getters and Format go
 * the other way through Split and CivilFromDays, decoding the value afresh on each call. When
 * Split refuses the value, the getters return -1 and Format an empty string.
 */
#include <platform/oledate.h>

#include <cmath>
#include <ctime>
#include <cwchar>

namespace plat {

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the year's end.
    y -= m <= 2;
    // Division truncates towards zero; the 399 makes it round down, so year -1 lands in era -1.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Months run from March as 0, and (153 * m + 2) / 5 gives the days before each: 31 for April,
    // 61 for May.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years hold 146097 days; 719468 moves the origin from 0000-03-01 to 1970-01-01.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, int* year, int* month, int* day) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing by 365. On an era's last day, 146096 - 100 + 4 - 1 =
    // 145999 gives year 399, not 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    *year = static_cast<int>(y + (m <= 2));
    *month = static_cast<int>(m);
    *day = static_cast<int>(d);
}

// The month indexes the table, so it must be 1 to 12; SetDateTime tests it before calling.
int DaysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// Must stay above the two limits, which are initialised from it in order of declaration.
const long long kEpoch = DaysFromCivil(1899, 12, 30);
// The range ATL accepts: 100-01-01 to 9999-12-31.
const double kMinDate = static_cast<double>(DaysFromCivil(100, 1, 1) - kEpoch);
// The added day leaves room for the time of day on 9999-12-31.
const double kMaxDate = static_cast<double>(DaysFromCivil(9999, 12, 31) - kEpoch) + 1.0;

} // namespace

COleDateTime COleDateTime::GetCurrentTime() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return COleDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                        local.tm_min, local.tm_sec);
}

int COleDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second) {
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59) {
        m_dt = 0;
        m_status = invalid;
        return 1;
    }
    const long long days =
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kEpoch;
    const double time = (hour * 3600 + minute * 60 + second) / 86400.0;
    // Before the epoch the time is subtracted, so it grows away from zero: 1899-12-29 06:00 is
    // -1.25, not -0.75.
    m_dt = days >= 0 ? static_cast<double>(days) + time : static_cast<double>(days) - time;
    m_status = valid;
    return 0;
}

bool COleDateTime::Split(Fields* out) const {
    // The lower limit is a day looser because 100-01-01 18:00 is stored as kMinDate - 0.75.
    if (m_status != valid || !std::isfinite(m_dt) || m_dt < kMinDate - 1 || m_dt > kMaxDate)
        return false;
    // Before the epoch the fraction counts forward from the day named by the integer part.
    double whole = std::trunc(m_dt);
    double fraction = std::fabs(m_dt - whole);
    // Rounded, since a fraction such as 1/86400 is inexact in binary and truncation could lose a
    // second.
    long long seconds = std::llround(fraction * 86400.0);
    if (seconds >= 86400) {
        seconds -= 86400;
        whole += m_dt >= 0 ? 1 : -1;
    }
    CivilFromDays(static_cast<long long>(whole) + kEpoch, &out->year, &out->month, &out->day);
    out->hour = static_cast<int>(seconds / 3600);
    out->minute = static_cast<int>(seconds / 60 % 60);
    out->second = static_cast<int>(seconds % 60);
    return true;
}

int COleDateTime::GetYear() const {
    Fields f{};
    return Split(&f) ? f.year : -1;
}
int COleDateTime::GetMonth() const {
    Fields f{};
    return Split(&f) ? f.month : -1;
}
int COleDateTime::GetDay() const {
    Fields f{};
    return Split(&f) ? f.day : -1;
}
int COleDateTime::GetHour() const {
    Fields f{};
    return Split(&f) ? f.hour : -1;
}
int COleDateTime::GetMinute() const {
    Fields f{};
    return Split(&f) ? f.minute : -1;
}
int COleDateTime::GetSecond() const {
    Fields f{};
    return Split(&f) ? f.second : -1;
}

CStringW COleDateTime::Format(LPCWSTR format) const {
    Fields f{};
    if (!format || !Split(&f))
        return CStringW();
    std::wstring out;
    wchar_t number[16];
    for (const wchar_t* p = format; *p; ++p) {
        // A '%' that ends the format has no specifier and is copied as it is.
        if (*p != L'%' || !p[1]) {
            out += *p;
            continue;
        }
        ++p;
        int value = -1;
        int width = 2;
        switch (*p) {
        case L'Y':
            value = f.year;
            width = 4;
            break;
        case L'y':
            value = f.year % 100;
            break;
        case L'm':
            value = f.month;
            break;
        case L'd':
            value = f.day;
            break;
        case L'H':
            value = f.hour;
            break;
        case L'M':
            value = f.minute;
            break;
        case L'S':
            value = f.second;
            break;
        default:
            // Only the character after the '%' is kept, so "%%" gives "%".
            out += *p;
            continue;
        }
        // Pads with zeros to the width: month 3 gives "03", year 100 gives "0100".
        std::swprintf(number, 16, L"%0*d", width, value);
        out += number;
    }
    return CStringW(out.c_str());
}

} // namespace plat
