/*
 * Keeps a time as Unix seconds taken from a FILETIME; the calendar getters each convert it afresh
 * to local time and pick one field.
 */
#include <platform/ctime.h>

#include <ctime>

namespace plat {
namespace {

struct tm Local(int64_t t) {
    const time_t value = static_cast<time_t>(t);
    struct tm fields {};
    localtime_r(&value, &fields);
    return fields;
}

} // namespace

CTime::CTime(const FILETIME& fileTime, int) : time_(UnixSecondsFromFileTime(fileTime)) {}

int CTime::GetYear() const {
    return Local(time_).tm_year + 1900;
}
int CTime::GetMonth() const {
    return Local(time_).tm_mon + 1;
}
int CTime::GetDay() const {
    return Local(time_).tm_mday;
}
int CTime::GetHour() const {
    return Local(time_).tm_hour;
}
int CTime::GetMinute() const {
    return Local(time_).tm_min;
}
int CTime::GetSecond() const {
    return Local(time_).tm_sec;
}
int CTime::GetDayOfWeek() const {
    // tm_wday counts from Sunday as 0, so Sunday gives 1 and Saturday 7.
    return Local(time_).tm_wday + 1;
}

} // namespace plat
