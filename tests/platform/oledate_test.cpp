// The OLE date type against serials computed with sqlite3 (julianday(d) - 2415018.5), month
// lengths as cal prints them, weekdays, times before 30 December 1899 and the valid range.

#include <platform/oledate.h>

#include <gtest/gtest.h>

namespace {

// Serials count days from 30 December 1899, which is 0. The table includes both ends of the valid
// range, in the years 100 and 9999.
struct Serial {
    int year, month, day;
    double serial;
    int dayOfWeek; // 1 = Sunday
};

TEST(OleDate, SerialsMatchTheReferenceTable) {
    // sqlite3: select julianday('2024-03-03') - 2415018.5, ... ; strftime('%w', ...) + 1.
    const Serial cases[] = {
        {2024, 3, 3, 45354, 1},  {1899, 12, 30, 0, 7},       {1899, 12, 29, -1, 6},
        {100, 1, 1, -657434, 6}, {9999, 12, 31, 2958465, 6}, {2000, 2, 29, 36585, 3},
        {1900, 3, 1, 61, 5},     {2024, 4, 1, 45383, 2},     {2024, 9, 1, 45536, 1},
    };
    for (const Serial& c : cases) {
        COleDateTime date(c.year, c.month, c.day, 0, 0, 0);
        ASSERT_TRUE(date.IsValid()) << c.year;
        EXPECT_DOUBLE_EQ(static_cast<double>(date), c.serial) << c.year << "-" << c.month;
        COleDateTime back(c.serial);
        EXPECT_EQ(back.GetYear(), c.year);
        EXPECT_EQ(back.GetMonth(), c.month);
        EXPECT_EQ(back.GetDay(), c.day);
        EXPECT_EQ(back.GetDayOfWeek(), c.dayOfWeek) << c.year << "-" << c.month << "-" << c.day;
    }
}

TEST(OleDate, TimeOfDayRunsForwardsOnNegativeSerials) {
    COleDateTime morning(1899, 12, 29, 6, 0, 0);
    // The whole part counts days and the fraction counts hours forward whatever the sign, so -1.25
    // is day -1 at 06:00, not a quarter day before it.
    EXPECT_DOUBLE_EQ(static_cast<double>(morning), -1.25);
    EXPECT_EQ(morning.GetHour(), 6);
    COleDateTime later = morning.AddDays(0.5);
    EXPECT_EQ(later.GetDay(), 29);
    EXPECT_EQ(later.GetHour(), 18);
    // 06:00 plus 42 hours is midnight at the start of 31 December, serial 1.
    EXPECT_EQ(morning.AddDays(1.75).GetDay(), 31); // across serial 0
    // As plain numbers -1.75 is below -1.25, so the comparison has to go through real time.
    EXPECT_LT(morning, later);
    EXPECT_DOUBLE_EQ(COleDateTime::DaysBetween(later, morning), 0.5);
}

TEST(OleDate, MonthLengthsAsCalShowsThem) {
    struct Case {
        int year, month, days;
    };
    // Months outside 1 to 12 have 0 days. By the century rule 1900 is no leap year but 2000 is.
    const Case cases[] = {{2024, 2, 29}, {2023, 2, 28},  {1900, 2, 28}, {2000, 2, 29},
                          {2024, 4, 30}, {2024, 12, 31}, {2024, 0, 0},  {2024, 13, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(plat::OleDaysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
}

TEST(OleDate, ImpossibleDatesAreInvalid) {
    struct Case {
        int year, month, day, hour, minute, second;
    };
    // Each row puts one field just outside its range; years run from 100 to 9999.
    const Case cases[] = {{99, 12, 31, 0, 0, 0},  {10000, 1, 1, 0, 0, 0}, {2023, 2, 29, 0, 0, 0},
                          {2024, 13, 1, 0, 0, 0}, {2024, 1, 0, 0, 0, 0},  {2024, 1, 1, 24, 0, 0},
                          {2024, 1, 1, 0, 60, 0}, {2024, 1, 1, 0, 0, 60}};
    for (const Case& c : cases) {
        COleDateTime date(c.year, c.month, c.day, c.hour, c.minute, c.second);
        EXPECT_EQ(date.GetStatus(), COleDateTime::invalid) << c.year << "-" << c.month;
        EXPECT_EQ(date.GetYear(), -1);
    }
    // 3e6 lies past 2958465, the serial of 31 December 9999.
    EXPECT_EQ(COleDateTime(3e6).GetStatus(), COleDateTime::invalid);
}

TEST(OleDate, PartsRoundToTheNearestSecond) {
    // Rounding to the second carries into the next day: 86399.6 s become 86400, which is 4 March
    // 00:00.
    COleDateTime date(45354.0 + (86399.6 / 86400.0)); // 23:59:59.6
    EXPECT_EQ(date.GetDay(), 4);
    EXPECT_EQ(date.GetHour(), 0);
    COleDateTime noon(2024, 3, 3, 12, 34, 56);
    EXPECT_EQ(noon.GetMinute(), 34);
    EXPECT_EQ(noon.GetSecond(), 56);
    // 31 + 29 + 3, with February's leap day.
    EXPECT_EQ(noon.GetDayOfYear(), 63);
}

} // namespace
