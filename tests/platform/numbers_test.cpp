/*
 * Pins down number parsing and printing in the platform layer: strict parsers that take the whole
 * text or refuse it, lenient ones that stop where the number ends, and printf-style formatting
 * with Windows meanings for the string conversions. The tables run each text through narrow and
 * wide variants, and the double table and FormatDouble are also compared with the C library. The
 * last test repeats key cases under a locale with a decimal comma, since the results must not
 * depend on the process locale.
 */
#include <platform/format.h>
#include <platform/numbers.h>

#include <gtest/gtest.h>

#include "support/DecimalCommaLocale.h"

#include <cfloat>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct IntCase {
    const char* text;
    bool strictOk;
    int strictValue; // when strictOk
    int lenient;     // atoi
};

class IntParsing : public ::testing::TestWithParam<IntCase> {};

TEST_P(IntParsing, StrictAndLenient) {
    const IntCase& c = GetParam();
    // A value that no table row contains, so the check below shows that a refused text leaves the
    // output untouched.
    int v = -777;
    EXPECT_EQ(plat::ParseInt(std::string_view(c.text), v), c.strictOk) << c.text;
    EXPECT_EQ(v, c.strictOk ? c.strictValue : -777) << c.text;
    EXPECT_EQ(plat::AtoI(c.text), c.lenient) << c.text;
    const std::wstring wide(c.text, c.text + std::char_traits<char>::length(c.text));
    EXPECT_EQ(plat::WtoI(wide.c_str()), c.lenient) << c.text;
    int w = -777;
    EXPECT_EQ(plat::ParseInt(std::wstring_view(wide), w), c.strictOk) << c.text;
}

// Strict parsing allows white space around the number and one sign, but no trailing text and no
// overflow. The lenient functions keep the digits they found and clamp: 2147483648 becomes
// INT_MAX, and "12abc" gives 12.
INSTANTIATE_TEST_SUITE_P(
    Table, IntParsing,
    ::testing::Values(IntCase{"42", true, 42, 42}, IntCase{"  -17 ", true, -17, -17},
                      IntCase{"+8", true, 8, 8}, IntCase{"100%", false, 0, 100},
                      IntCase{"12abc", false, 0, 12}, IntCase{"abc", false, 0, 0},
                      IntCase{"", false, 0, 0}, IntCase{"-", false, 0, 0},
                      IntCase{"+-3", false, 0, 0}, IntCase{"2147483647", true, INT_MAX, INT_MAX},
                      IntCase{"-2147483648", true, INT_MIN, INT_MIN},
                      IntCase{"2147483648", false, 0, INT_MAX},
                      IntCase{"-99999999999999999999", false, 0, INT_MIN},
                      IntCase{"1,5", false, 0, 1}, IntCase{"\t\n7", true, 7, 7}));

struct DoubleCase {
    const char* text;
    bool strictOk;
    double value;    // strictOk: the value; else what atof gives
    // Counted from the start of the text with leading spaces included: "  -0.5e2x" gives 2 + 6 =
    // 8.
    size_t consumed; // strtod's end offset
};

class DoubleParsing : public ::testing::TestWithParam<DoubleCase> {};

TEST_P(DoubleParsing, StrictLenientAndEnd) {
    const DoubleCase& c = GetParam();
    double v = -777;
    EXPECT_EQ(plat::ParseDouble(std::string_view(c.text), v), c.strictOk) << c.text;
    if (c.strictOk) {
        EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
    EXPECT_DOUBLE_EQ(plat::AtoF(c.text), c.value) << c.text;
    const char* end = nullptr;
    EXPECT_DOUBLE_EQ(plat::StrToD(c.text, &end), c.value);
    EXPECT_EQ(static_cast<size_t>(end - c.text), c.consumed) << c.text;
    // The C library in the "C" locale agrees on value and end.
    char* cEnd = nullptr;
    EXPECT_DOUBLE_EQ(std::strtod(c.text, &cEnd), c.value) << c.text;
    EXPECT_EQ(static_cast<size_t>(cEnd - c.text), c.consumed) << c.text;

    const std::wstring wide(c.text, c.text + std::char_traits<char>::length(c.text));
    const wchar_t* wEnd = nullptr;
    EXPECT_DOUBLE_EQ(plat::WcsToD(wide.c_str(), &wEnd), c.value);
    EXPECT_EQ(static_cast<size_t>(wEnd - wide.c_str()), c.consumed);
    EXPECT_DOUBLE_EQ(plat::WtoF(wide.c_str()), c.value);
}

// An exponent without digits is not part of the number, so "1e" ends after 1 character. Values out
// of range are accepted even by the strict parser: 1e-400 becomes 0 and -1e999 becomes -HUGE_VAL.
INSTANTIATE_TEST_SUITE_P(
    Table, DoubleParsing,
    ::testing::Values(DoubleCase{"3.25", true, 3.25, 4}, DoubleCase{"  -0.5e2x", false, -50, 8},
                      DoubleCase{"+.5", true, 0.5, 3}, DoubleCase{"56.1234", true, 56.1234, 7},
                      DoubleCase{"1e", false, 1, 1}, DoubleCase{"1,5", false, 1, 1},
                      DoubleCase{"abc", false, 0, 0}, DoubleCase{"", false, 0, 0},
                      DoubleCase{"--1", false, 0, 0}, DoubleCase{"5.", true, 5, 2},
                      DoubleCase{"1e-400", true, 0, 6}, DoubleCase{"-1e999", true, -HUGE_VAL, 6}));

// The limits are those of 32 bits even where the C library's long has 64, so 99999999999 clamps
// instead of fitting.
TEST(Numbers, StrToLClampsToThirtyTwoBitsAndHonoursBase) {
    const char* end = nullptr;
    EXPECT_EQ(plat::StrToL(" 123abc", &end, 10), 123);
    EXPECT_STREQ(end, "abc");
    EXPECT_EQ(plat::StrToL("-8", &end, 10), -8);
    EXPECT_EQ(plat::StrToL("99999999999", &end, 10), INT32_MAX);
    EXPECT_EQ(plat::StrToL("-99999999999", &end, 10), INT32_MIN);
    EXPECT_EQ(plat::StrToL("0x1F", &end, 16), 31);
    EXPECT_EQ(plat::StrToL("ff", &end, 16), 255);
    EXPECT_EQ(plat::StrToL("x", &end, 10), 0);
    // Without any digits the end pointer stays at the start of the text.
    EXPECT_STREQ(end, "x");
    const wchar_t* wEnd = nullptr;
    EXPECT_EQ(plat::WcsToL(L"77 rest", &wEnd, 10), 77);
    EXPECT_EQ(std::wstring(wEnd), L" rest");
}

TEST(Numbers, FormatDoubleMatchesPrintfInTheCLocale) {
    // Includes awkward values: the sign of -0.0 has to survive, 0.125 at two decimals is an exact
    // tie, and 2.675 is stored slightly below its decimal form, so it prints as 2.67.
    const double values[] = {0,    -0.0,    1.5,  0.125,   2.675, 113.0 + 56.1234 / 60,
                             1e20, -1234.5, 1e-7, DBL_MAX, 0.5,   99.99995};
    for (double v : values) {
        for (int decimals : {0, 2, 4, 6}) {
            // DBL_MAX needs 309 digits before the point, so with the point and 6 decimals the
            // longest text is 316 characters plus the terminator.
            char expected[400];
            std::snprintf(expected, sizeof expected, "%.*f", decimals, v);
            EXPECT_EQ(plat::FormatDouble(v, decimals), expected) << v << " " << decimals;
        }
    }
    EXPECT_EQ(plat::FormatDouble(113.0 + 56.1234 / 60, 4), "113.9354");
    EXPECT_EQ(plat::FormatDoubleW(113.0 + 56.1234 / 60), L"113.935390");
}

// ---- printf formats ------------------------------------------------------------------------

TEST(Format, WideFormatsReadStringsAsTheWindowsRunTimeDoes) {
    // In a wide format %s takes wide and %S narrow text; %ls and %hs fix the width whatever the
    // format's own type.
    EXPECT_EQ(plat::FormatW(L"%s|%S|%ls|%hs", L"w\u4E2D", "n", L"l", "h"), L"w\u4E2D|n|l|h");
    EXPECT_EQ(plat::FormatW(L"%c%C%lc", L'\u4E2D', 'x', L'y'), L"\u4E2Dxy");
    EXPECT_EQ(plat::FormatW(L"[%5s][%-5s][%.2s]", L"ab", L"ab", L"abcdef"), L"[   ab][ab   ][ab]");
    EXPECT_EQ(plat::FormatW(L"%s", static_cast<const wchar_t*>(nullptr)), L"(null)");
    EXPECT_EQ(plat::FormatW(L"%d %i %u %x %X %o %%", -5, 7, 4000000000u, 255, 255, 8),
              L"-5 7 4000000000 ff FF 10 %");
    // The star in %*d reads the width from the arguments, here 4, before the value 9.
    EXPECT_EQ(plat::FormatW(L"%05d|%-4d|%+d|%*d|%.3d", 42, 7, 3, 4, 9, 5),
              L"00042|7   |+3|   9|005");
    EXPECT_EQ(plat::FormatW(L"%I64d %lld %I64u", -9000000000LL, 9000000000LL, 18000000000ULL),
              L"-9000000000 9000000000 18000000000");
    // The h and hh sizes cut the value down: 70000 - 65536 = 4464 and 300 - 256 = 44.
    EXPECT_EQ(plat::FormatW(L"%ld %lu %hd %hhu", LONG{-2}, DWORD{4000000000u}, 70000, 300),
              L"-2 4000000000 4464 44");
    EXPECT_EQ(plat::FormatW(L"%.4f %f %e %g", 113.93539, 1.5, 1234.5, 0.0001),
              L"113.9354 1.500000 1.234500e+03 0.0001");
    EXPECT_EQ(plat::FormatW(L"%02d:%02d:%02d", 9, 5, 0), L"09:05:00");
}

TEST(Format, NarrowFormatsMirrorTheWideRules) {
    // Here the roles swap: %s takes narrow and %S wide text, while %ls and %hs keep their meaning.
    EXPECT_EQ(plat::FormatA("%s|%S|%ls|%hs", "n", L"w", L"l", "h"), "n|w|l|h");
    EXPECT_EQ(plat::FormatA("%s=%d", "id", 12), "id=12");
    EXPECT_EQ(plat::FormatA("%S", L"\u4E2D"), "\xD6\xD0"); // through the ANSI code page (936)
    // 0.125 is exactly halfway in binary and rounds to the even digit.
    EXPECT_EQ(plat::FormatA("%.2f", 0.125), "0.12");
    // %n prints nothing and must not store either, as a write through the null pointer would
    // crash.
    EXPECT_EQ(plat::FormatA("100%% %n|", static_cast<int*>(nullptr)), "100% |");
    // A lone percent sign or an unknown conversion is copied to the output as it stands.
    EXPECT_EQ(plat::FormatA("tail %"), "tail %");
    EXPECT_EQ(plat::FormatA("%y"), "%y");
}

// ---- Under a decimal-comma locale ----------------------------------------------------------

using DecimalCommaLocale = qeltest::DecimalCommaLocale;

TEST_F(DecimalCommaLocale, ParsingAndPrintingKeepTheDecimalPoint) {
    EXPECT_DOUBLE_EQ(plat::AtoF("56.1234"), 56.1234);
    EXPECT_DOUBLE_EQ(plat::WtoF(L"113.5"), 113.5);
    double v = 0;
    EXPECT_TRUE(plat::ParseDouble(std::string_view("-0.25"), v));
    EXPECT_DOUBLE_EQ(v, -0.25);
    EXPECT_FALSE(plat::ParseDouble(std::string_view("0,25"), v));
    EXPECT_EQ(plat::FormatDouble(113.0 + 56.1234 / 60, 4), "113.9354");
    EXPECT_EQ(plat::FormatW(L"%.4f|%f|%g", 113.93539, 1.5, 2.5), L"113.9354|1.500000|2.5");
    EXPECT_EQ(plat::FormatA("%d %.1e", 1234567, 1.5), "1234567 1.5e+00");
    // And the locale is back for the caller afterwards.
    char probe[16];
    // Printing through the C library also shows that the comma locale was really in force, so the
    // checks above did not pass merely because the locale was plain.
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    EXPECT_STREQ(probe, "1,5");
}

} // namespace
