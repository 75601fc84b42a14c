/*
 * Runs plat::WildcardMatch over a table of patterns and names and compares each result with the
 * expected one. The table feeds a value-parameterised suite, so every row is a test of its own and
 * one failing row does not hide the others. Null pointers are checked in a plain test beside the
 * table.
 */
#include <platform/files.h>

#include <gtest/gtest.h>

namespace {

// Holds bare pointers: ValuesIn copies the struct but not the text, so a row must point at strings
// that live for the whole run, as literals do.
struct WildcardCase {
    const wchar_t* pattern;
    const wchar_t* name;
    bool match;
};

const WildcardCase kCases[] = {
    // '*' and "*.*"
    {L"*", L"abc", true},
    {L"*", L".", true},
    {L"*", L"..", true},
    {L"*.*", L"abc", true}, // no dot needed
    {L"*.*", L"a.b.c", true},
    {L"*.*", L".", true},
    {L"*.*", L"..", true},
    {L"*.*", L".hidden", true},
    // case-insensitive
    {L"*.lng", L"CHS.LNG", true},
    {L"*.LNG", L"chs.lng", true},
    {L"ABC", L"abc", true},
    {L"*.h264", L"x.H264", true},
    {L"\u00e4*", L"\u00c4rger.txt", true},
    // extensions
    {L"*.lng", L"chs.lng", true},
    {L"*.lng", L"chs.lng.bak", false},
    {L"*.lng", L"chslng", false},
    {L"*.lng", L".", false},
    {L"*.lng", L"..", false},
    {L"*.txt", L"a.b.txt", true},
    {L"a*", L"abc", true},
    {L"a*", L"bac", false},
    {L"*c", L"abc", true},
    {L"*b*", L"abc", true},
    {L"*x*", L"abc", false},
    // "*." is names without an extension
    {L"*.", L"readme", true},
    {L"*.", L"readme.txt", false},
    {L"*.", L"..", true},
    // a dot before a wildcard also matches the end of a name
    {L"readme.*", L"readme", true},
    {L"readme.*", L"readme.txt", true},
    {L"readme.*", L"readmes", false},
    // '?' is one character, or none before a dot or at the end
    {L"?", L"a", true},
    {L"?", L"ab", false},
    {L"??", L"a", true},
    {L"a?c", L"abc", true},
    {L"a?c", L"ac", false},
    {L"file?.txt", L"file1.txt", true},
    {L"file?.txt", L"file.txt", true},
    {L"file?.txt", L"file12.txt", false},
    {L"???.dat", L"ab.dat", true},
    // literals
    {L"abc", L"abc", true},
    {L"abc", L"abcd", false},
    {L"abc", L"ab", false},
    {L"", L"", true},
    {L"", L"a", false},
    // backtracking
    {L"*a*a*a*b", L"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
    {L"*a*a*a*b", L"xaxaxab", true},
    // recordings by their naming scheme
    {L"*_CH?.*", L"20240101_120000_CH1.264", true},
    {L"*_ch?.*", L"20240101_120000_CH12.264", false},
};

class WildcardTable : public ::testing::TestWithParam<WildcardCase> {};

TEST_P(WildcardTable, MatchesWindowsRules) {
    const WildcardCase& c = GetParam();
    // The streamed text is built only when the comparison fails; it turns the wide strings into
    // UTF-8 so that they can be printed.
    EXPECT_EQ(plat::WildcardMatch(c.pattern, c.name), c.match)
        << "pattern '" << plat::Utf8Path(c.pattern) << "' name '" << plat::Utf8Path(c.name) << "'";
}

// Tests are named Row0, Row1 and so on by array index, because gtest allows no characters such as
// '*' or '.' in a test name. A row inserted in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Patterns, WildcardTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return "Row" + std::to_string(info.index); });

// Null is not the same as empty: L"" matches L"" in the table, while a null name fails even
// against "*".
TEST(Wildcard, NullArgumentsDoNotMatch) {
    EXPECT_FALSE(plat::WildcardMatch(nullptr, L"a"));
    EXPECT_FALSE(plat::WildcardMatch(L"*", nullptr));
}

} // namespace
