/*
 * Checks the parsing of separated lists, rectangles and degree-minute coordinates, and the
 * conversion between wide, UTF-8 and ANSI text. The parsers are run over tables of inputs and
 * expected results. The coordinate table is run twice, the second time under a locale that writes
 * decimals with a comma, and must give the same results.
 */
#include "foundations/TextConvert.h"
#include "foundations/TextParse.h"

#include <platform/files.h>

#include <gtest/gtest.h>

#include "support/DecimalCommaLocale.h"

#include <clocale>
#include <cstdio>

namespace {

// The count is the number of separators found, not of pieces: "a,b," gives 2 with three pieces.
struct SplitCase {
    const char* text;
    const char* separator;
    bool keepEmpty;
    int count;
    std::vector<std::string> pieces;
};

// Dropping empty pieces does not change the count, so ",," still gives 2. Without a separator in
// the text, or with an empty one, nothing is appended, not even the text itself.
const SplitCase kSplits[] = {
    {"a,b,", ",", true, 2, {"a", "b", ""}},
    {"a,b,", ",", false, 2, {"a", "b"}},
    {"abc", ",", true, 0, {}},
    {"", ",", true, 0, {}},
    {"abc", "", true, 0, {}},
    {",,", ",", true, 2, {"", "", ""}},
    {",,", ",", false, 2, {}},
    {"a::b::::c", "::", true, 3, {"a", "b", "", "c"}},
    {"aaa", "aa", true, 1, {"", "a"}}, // occurrences do not overlap
};

TEST(SplitString, Table) {
    for (const SplitCase& c : kSplits) {
        std::vector<std::string> pieces = {"before"};
        EXPECT_EQ(SplitString(c.text, c.separator, pieces, c.keepEmpty), c.count) << c.text;
        std::vector<std::string> expected = {"before"};
        expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
        EXPECT_EQ(pieces, expected) << c.text; // appended, not replaced
    }
}

struct RectCase {
    const char* text;
    RECT rect;
};

// The text holds left, top, width and height: "10,20,30,40" gives right 10+30=40 and bottom
// 20+40=60. Empty fields are skipped, numbers after the fourth are ignored, "x" reads as 0, and
// fewer than four numbers give an all-zero rectangle.
const RectCase kRects[] = {
    {"10,20,30,40", {10, 20, 40, 60}},
    {"10,20,30", {0, 0, 0, 0}},
    {"1,,2,3,4", {1, 2, 4, 6}},
    {"1,2,3,4,5,6", {1, 2, 4, 6}},
    {"-5, 7,10,x", {-5, 7, 5, 7}},
    {"", {0, 0, 0, 0}},
    {"2147483647,0,1,0", {2147483647, 0, -2147483648, 0}}, // wraps, never undefined
};

TEST(ParseRect, Table) {
    for (const RectCase& c : kRects) {
        const RECT r = ParseRect(c.text);
        EXPECT_EQ(r.left, c.rect.left) << c.text;
        EXPECT_EQ(r.top, c.rect.top) << c.text;
        EXPECT_EQ(r.right, c.rect.right) << c.text;
        EXPECT_EQ(r.bottom, c.rect.bottom) << c.text;
    }
    const RECT none = ParseRect(nullptr);
    EXPECT_EQ(none.right, 0);
}

struct DegreeCase {
    const wchar_t* text;
    int decimals;
    const wchar_t* degrees;
};

const DegreeCase kDegrees[] = {
    {L"11356.1234", 4, L"113.9354"},
    {L"2233.0000", 4, L"22.5500"},
    {L"2233.0000", 6, L"22.550000"},
    {L"0030.0000", 4, L"0.5000"},
    {L"5.5", 4, L"0.0917"},     // fewer than two digits before the '.': all minutes
    {L"11356", 4, L"113.9333"}, // no '.': as if it ended there
    {L"", 4, L"0.0000"},
};

void ExpectDegreeTable() {
    for (const DegreeCase& c : kDegrees) {
        // A preset value shows that the output is written even for empty text.
        CString out = L"unchanged";
        DegMinToDegrees(c.text, out, c.decimals);
        EXPECT_EQ(out, c.degrees) << plat::Utf8Path(c.text);
    }
}

TEST(DegMinToDegrees, Table) {
    ExpectDegreeTable();
}

// A decimal-comma locale must not change what is read or written.
using DegMinToDegreesUnderDecimalComma = qeltest::DecimalCommaLocale;
TEST_F(DegMinToDegreesUnderDecimalComma, Table) {
    ExpectDegreeTable();
}

TEST(TextConvert, RoundTripsAndCutsUtf8AtNul) {
    const CString text = L"\u5f55\u50cf caf\u00e9";
    EXPECT_EQ(Utf8ToWide(WideToUtf8(text)), text);
    EXPECT_EQ(AnsiToWide(WideToAnsi(L"\u5f55\u50cf")), L"\u5f55\u50cf"); // code page 936
    EXPECT_EQ(WideToAnsi(L"\u5f55").GetLength(), 2);
    // The explicit length keeps the NUL and the characters after it in the string.
    std::string withNul("ab\0cd", 5);
    EXPECT_EQ(Utf8ToWide(CStringA(withNul)), L"ab");
    EXPECT_EQ(Utf8ToWide("\xff"), L"\ufffd"); // replaced, not refused
}

} // namespace
