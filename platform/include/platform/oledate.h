// ATL-shaped COleDateTime: a date and time as an OLE automation date (days since 1899-12-30,
// the fraction being the time of day; before that day the fraction still counts forward, so
// -1.25 is 1899-12-29 06:00), years 100 to 9999, one-second resolution.
#pragma once

#include <platform/cstring.h>
#include <platform/types.h>

typedef double DATE;

namespace plat {

class COleDateTime {
public:
    enum DateTimeStatus { error = -1, valid = 0, invalid = 1, null = 2 };

    COleDateTime() = default;
    COleDateTime(DATE date) : m_dt(date) {}
    COleDateTime(int year, int month, int day, int hour, int minute, int second) {
        SetDateTime(year, month, day, hour, minute, second);
    }

    // The local time now.
    static COleDateTime GetCurrentTime();

    // 0 and a valid value when every field is in range (month 1-12, day within the month, hour
    // 0-23, minute and second 0-59); otherwise 1 and an invalid value.
    int SetDateTime(int year, int month, int day, int hour, int minute, int second);
    int SetDate(int year, int month, int day) { return SetDateTime(year, month, day, 0, 0, 0); }
    int SetTime(int hour, int minute, int second) {
        return SetDateTime(1899, 12, 30, hour, minute, second);
    }

    DateTimeStatus GetStatus() const { return m_status; }
    void SetStatus(DateTimeStatus status) { m_status = status; }
    DATE m_dt = 0;
    operator DATE() const { return m_dt; }

    // Fields of a valid value; -1 (AFX_OLE_DATETIME_ERROR) otherwise.
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;

    // strftime-style: %Y %m %d %H %M %S %y %%; other characters are copied. Empty for a value
    // that is not valid.
    CStringW Format(LPCWSTR format) const;

private:
    struct Fields {
        int year, month, day, hour, minute, second;
    };
    bool Split(Fields* out) const;

    DateTimeStatus m_status = valid;
};

} // namespace plat

using plat::COleDateTime;
