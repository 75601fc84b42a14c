// ATL-shaped COleDateTime: a date and time as days since 30 December 1899 (a double whose
// fraction is the time of day), with a status. Negative values count the days backwards while
// the fraction still runs forwards (-1.25 is 29 December 1899, 06:00). Dates from the year 100 to
// 9999 are valid; the parts are read rounded to the nearest second.
#pragma once

#include <platform/cstring.h>
#include <platform/types.h>

typedef double DATE;

namespace plat {

class COleDateTime {
public:
    enum DateTimeStatus { error = -1, valid = 0, invalid = 1, null = 2 };

    COleDateTime() = default;
    COleDateTime(double date); // NOLINT(google-explicit-constructor): ATL's implicit DATE form
    COleDateTime(int year, int month, int day, int hour, int minute, int second);

    // The current local date and time.
    static COleDateTime GetCurrentTime();

    // 0 on success; an impossible date or time leaves the value invalid and answers 1.
    int SetDateTime(int year, int month, int day, int hour, int minute, int second);
    int SetDate(int year, int month, int day) { return SetDateTime(year, month, day, 0, 0, 0); }
    // A time of day on 30 December 1899 (the serial's day 0).
    int SetTime(int hour, int minute, int second) {
        return SetDateTime(1899, 12, 30, hour, minute, second);
    }

    DateTimeStatus GetStatus() const { return m_status; }
    void SetStatus(DateTimeStatus status) { m_status = status; }
    BOOL IsValid() const { return m_status == valid; }

    // The parts; -1 when the value is not valid or outside the calendar's range.
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const; // 1 = Sunday .. 7 = Saturday
    // strftime-style, locale-free: %Y %m %d %H %M %S %y %%; other characters are copied. Empty for
    // a value that is not valid.
    CStringW Format(LPCWSTR format) const;
    int GetDayOfYear() const; // 1 = 1 January

    operator double() const { return m_dt; } // NOLINT(google-explicit-constructor)

    // Whole and fractional days forwards (positive) or backwards; the status is kept.
    COleDateTime AddDays(double days) const;
    // The distance a - b in days (linear time, so it crosses 1899-12-30 correctly).
    static double DaysBetween(const COleDateTime& a, const COleDateTime& b);

    bool operator==(const COleDateTime& other) const {
        return m_status == other.m_status && m_dt == other.m_dt;
    }
    bool operator<(const COleDateTime& other) const { return Linear() < other.Linear(); }
    bool operator>(const COleDateTime& other) const { return other < *this; }
    bool operator<=(const COleDateTime& other) const { return !(other < *this); }
    bool operator>=(const COleDateTime& other) const { return !(*this < other); }

    double m_dt = 0;
    DateTimeStatus m_status = valid;

private:
    struct Parts {
        int year, month, day, hour, minute, second, dayOfWeek, dayOfYear;
    };
    bool GetParts(Parts* parts) const;
    double Linear() const;
    static double FromLinear(double linear);
};

// The days of a month (1..12) of a year in the Gregorian calendar; 0 for a month outside 1..12.
int OleDaysInMonth(int year, int month);

} // namespace plat

using COleDateTime = plat::COleDateTime;
