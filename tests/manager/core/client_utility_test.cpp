/*
 * Checks the client's text helpers by feeding fixed input and comparing the exact result: dates,
 * times, numbers, sizes, addresses, coordinates and fixed-size character fields. The helpers are
 * free functions, so the tests share no fixture and can run in any order. The field tests depend
 * on the process's legacy code page, the caption test on a setting it makes first.
 */
#include "manager/core/ClientUtility.h"

#include <platform/text.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(ClientUtility, DatesTimesAndNumbers) {
    EXPECT_EQ(CString(L"2024-01-05"), DateIntToText(20240105));
    EXPECT_EQ(20240105, DateTextToInt(L"2024-01-05"));
    EXPECT_EQ(20240000, DateTextToInt(L"2024-x1-05")); // parts from the fault on count as 0
    EXPECT_EQ(0, DateTextToInt(L""));
    EXPECT_EQ(CString(L"2013-01-07"), SplitDateText(L"20130107"));
    EXPECT_EQ(CString(L"23:59:58"), SplitTimeText(L"235958"));
    EXPECT_EQ(CString(L"1:02:05"), SecondsToText(3725, FALSE));
    // With TRUE the hours are folded into the minutes: 3725 s is 62 * 60 + 5, so "62:05" rather
    // than "1:02:05".
    EXPECT_EQ(CString(L"62:05"), SecondsToText(3725, TRUE));
    EXPECT_EQ(3725u, TextToSeconds(L"1:02:05", FALSE));
    EXPECT_EQ(3725u, TextToSeconds(L"62:05", TRUE));
    // The fault in the second part leaves the hour standing: 1 * 3600 + 0.
    EXPECT_EQ(3600u, TextToSeconds(L"1:zz", FALSE));
    EXPECT_EQ(CString(L"-17"), IntToText(-17));
    EXPECT_EQ(42, TextToInt(L"  42abc"));
    EXPECT_EQ(0, TextToInt(L"abc"));
    EXPECT_EQ(10, TodayText().GetLength());
}

TEST(ClientUtility, SizesTable) {
    struct Case {
        double value;
        BOOL megabytes;
        int decimals;
        const wchar_t* text;
    };
    // Units step by 1000, not 1024: 1500 gives 1.5KB. Zero and negative values give a bare "0",
    // and values too large for the table's units give an empty text. With megabytes TRUE the value
    // is already in MB, so 1.5 stays 1.5MB.
    const Case cases[] = {
        {0, FALSE, 1, L"0"},
        {-5, FALSE, 1, L"0"},
        {999, FALSE, 1, L"999 B"},
        {1500, FALSE, 1, L"1.5KB"},
        {2.5e6, FALSE, 2, L"2.50MB"},
        {3e9, FALSE, 0, L"3GB"},
        {4.25e12, FALSE, 2, L"4.25TB"},
        {1e15, FALSE, 1, L""},
        {1.5, TRUE, 1, L"1.5MB"},
        {2e300, TRUE, 1, L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CString(c.text), FormatSize(c.value, c.megabytes, c.decimals)) << c.value;
    EXPECT_EQ(CString(L"2.0KB"), FormatSize(uint32_t{2000}, 1));
}

TEST(ClientUtility, Addresses) {
    const uint8_t address[4] = {192, 168, 1, 20};
    EXPECT_EQ(CString(L"192.168.1.20"), FormatIPv4(address));
    EXPECT_EQ(CString(L"192.168.1.20:20000"), FormatIPv4Port(address, 20000));
    EXPECT_EQ(CString(L"host:80"), FormatHostPort(L"host", 80));
    EXPECT_EQ(CStringA("192.168.1.20"), FormatIPv4A(address));
    char small[8];
    // The result is the length of the whole address, 12, even though the 8-byte buffer takes only
    // 7 characters and the NUL. A result not below the buffer size therefore means the text was
    // cut.
    EXPECT_EQ(12, FormatIPv4Buffer(small, sizeof(small), address));
    EXPECT_STREQ("192.168", small);
}

TEST(ClientUtility, DegreesOfTheClient) {
    CString out;
    // The input is degrees and minutes run together: 113 degrees and 30.0000 minutes, and 30 / 60
    // gives the .5.
    DegMinToDegrees(L"11330.0000", out, 6);
    EXPECT_EQ(CString(L"113.500000"), out);
}

TEST(ClientUtility, FieldsKeepWholeCharacters) {
    // The byte counts below hold only in this code page, so the test stops here under another one.
    ASSERT_EQ(936u, plat::GetLegacyCodePage());
    // "中文" is four bytes in code page 936: a field of 4 bytes holds one character and a NUL.
    char field[4];
    // The filler makes untouched bytes visible: field[3] lies behind the NUL and must still come
    // out as 0.
    std::memset(field, 'x', sizeof(field));
    CopyTextToField(field, sizeof(field), L"中文");
    EXPECT_EQ(2u, std::strlen(field));
    EXPECT_EQ(CString(L"中"), FieldToText(field, sizeof(field)));
    EXPECT_EQ(0, field[3]);
    char ascii[5];
    CopyTextToField(ascii, sizeof(ascii), L"abcdefg");
    EXPECT_STREQ("abcd", ascii);
    // A field without a NUL is read only to its end.
    const char full[3] = {'a', 'b', 'c'};
    EXPECT_EQ(CString(L"abc"), FieldToText(full, sizeof(full)));
    const std::string mixed = plat::WideToAnsi(L"a中b");
    // The bytes are a at 0, the Chinese character at 1 and 2, b at 3. A limit of 2 would split the
    // character, so it moves back to 1; a limit past the end becomes the length, 4.
    EXPECT_EQ(1u, AnsiCharBoundary(mixed.data(), mixed.size(), 2));
    EXPECT_EQ(3u, AnsiCharBoundary(mixed.data(), mixed.size(), 3));
    EXPECT_EQ(4u, AnsiCharBoundary(mixed.data(), mixed.size(), 99));
}

TEST(ClientUtility, MessageBoxesCarryTheClientsName) {
    UseClientMessageCaption();
    EXPECT_EQ(CString(L"ZORClient"), MessageBoxCaption());
}

} // namespace
