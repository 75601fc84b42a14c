/*
 * Checks text conversion between wide strings, UTF-8 and a configurable legacy code page, plus
 * case-insensitive comparison. Most conversions are tested twice, through the Win32-style calls
 * and through the plat functions, and both must agree. Each has a lenient form, which puts a
 * replacement in place of bad input, and a strict form, which fails and leaves its output as it
 * was. Legacy results are compared with the output of the system's iconv program. The legacy code
 * page is shared state, so the tests that depend on it use a fixture that puts it back.
 */
#include <platform/text.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Hex(std::string_view bytes) {
    std::string out;
    char buf[4];
    // Taken as unsigned char because a negative char would be widened and printed as eight digits,
    // for example FFFFFFE9 in place of E9.
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, "%02X", c);
        out += buf;
    }
    return out;
}

// Turns text into decimal character numbers, so L"ab" gives "97 98 ". Failure messages then show
// embedded NULs and characters that a terminal might not print.
std::wstring Codes(std::wstring_view s) {
    std::wstring out;
    for (wchar_t c : s)
        out += std::to_wstring(static_cast<unsigned>(c)) + L" ";
    return out;
}

// ---- UTF-8 ---------------------------------------------------------------------------------

struct Utf8Case {
    const char* name;
    // A std::string and not a pointer, so that a case can hold a NUL byte in the middle.
    std::string bytes;
    bool valid;
    std::wstring lenient; // what the default (replacing) conversion gives
};

class Utf8Decode : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Decode, StrictAndLenient) {
    const Utf8Case& c = GetParam();
    const int n = static_cast<int>(c.bytes.size());
    SetLastError(0);
    // A null buffer of size 0 asks only for the needed length, but the input is still checked in
    // full.
    const int strict =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, c.bytes.data(), n, nullptr, 0);
    if (c.valid) {
        // Valid input needs no replacement, so the strict length equals that of the lenient text.
        EXPECT_EQ(strict, static_cast<int>(c.lenient.size()));
    } else {
        EXPECT_EQ(strict, 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    }
    // 64 characters is more than any case in the table needs; the returned count then cuts the
    // buffer to size, as no NUL is added for an explicit length.
    std::wstring out(64, L'\0');
    const int got = MultiByteToWideChar(CP_UTF8, 0, c.bytes.data(), n, out.data(), 64);
    out.resize(static_cast<size_t>(got));
    EXPECT_EQ(Codes(out), Codes(c.lenient));
    EXPECT_EQ(Codes(plat::Utf8ToWide(c.bytes)), Codes(c.lenient));
    // The marker text shows that a failed strict conversion does not touch its output.
    std::wstring strictOut = L"untouched";
    EXPECT_EQ(plat::Utf8ToWideStrict(c.bytes, strictOut), c.valid);
    if (!c.valid) {
        EXPECT_EQ(strictOut, L"untouched");
    }
}

// The invalid cases fix how many U+FFFD appear. A sequence that starts well but is cut short gives
// one: E4 B8 followed by "A" becomes U+FFFD and "A", and the "A" is kept. Where the second byte is
// not allowed after the first, each byte counts alone: after ED only 80 to 9F may follow, so ED A0
// 80 gives three.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8Decode,
    ::testing::Values(
        Utf8Case{"Ascii", "abc", true, L"abc"},
        Utf8Case{"Chinese", "\xE4\xB8\xAD\xE6\x96\x87", true, L"\u4E2D\u6587"},
        Utf8Case{"FourByteIsOneCodePoint", "\xF0\x9F\x98\x80", true, L"\U0001F600"},
        Utf8Case{"EmbeddedNul", std::string("a\0b", 3), true, std::wstring(L"a\0b", 3)},
        Utf8Case{"Overlong", "\xC0\xAF", false, L"\uFFFD\uFFFD"},
        Utf8Case{"OverlongThreeByte", "\xE0\x80\xAF", false, L"\uFFFD\uFFFD\uFFFD"},
        Utf8Case{"Surrogate", "\xED\xA0\x80", false, L"\uFFFD\uFFFD\uFFFD"},
        Utf8Case{"BeyondUnicode", "\xF4\x90\x80\x80", false, L"\uFFFD\uFFFD\uFFFD\uFFFD"},
        Utf8Case{"TruncatedIsOneReplacement",
                 "\xE4\xB8"
                 "A",
                 false,
                 L"\uFFFD"
                 L"A"},
        Utf8Case{"TruncatedAtEnd", "x\xF0\x9F\x98", false, L"x\uFFFD"},
        Utf8Case{"LoneContinuation", "\x80z", false, L"\uFFFDz"},
        Utf8Case{"Latin1Byte", "caf\xE9", false, L"caf\uFFFD"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Utf8Encode, RoundTripsAndReplacesWhatIsNotUnicode) {
    const std::wstring text = L"a\u00E9\u4E2D\U0001F600";
    // The expected bytes are 61, C3A9, E4B8AD and F09F9880, which covers each UTF-8 length from
    // one to four bytes.
    EXPECT_EQ(Hex(plat::WideToUtf8(text)), "61C3A9E4B8ADF09F9880");
    EXPECT_EQ(plat::Utf8ToWide(plat::WideToUtf8(text)), text);

    // A lone surrogate and a value above the last code point, 10FFFF. Neither is a Unicode
    // character, so each becomes EFBFBD, the UTF-8 form of U+FFFD.
    const wchar_t bad[] = {L'a', static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000), 0};
    EXPECT_EQ(Hex(plat::WideToUtf8(bad)), "61EFBFBDEFBFBD");
    std::string strict = "untouched";
    EXPECT_FALSE(plat::WideToUtf8Strict(bad, strict));
    EXPECT_EQ(strict, "untouched");
    SetLastError(0);
    EXPECT_EQ(
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, bad, -1, nullptr, 0, nullptr, nullptr),
        0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

// ---- Win32 buffer rules --------------------------------------------------------------------

TEST(CodePageCalls, SizesFollowWin32Rules) {
    // The literal is split because "a" and "b" are hex digits and would otherwise be read as part
    // of the \xAD escape. The text is 5 bytes long: 3 for the first character and 1 for each
    // letter.
    const char* src = "\xE4\xB8\xAD"
                      "ab";                                             // 3 characters
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, src, -1, nullptr, 0), 4); // NUL counted
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, src, 5, nullptr, 0), 3);
    // The source length is in bytes, so 3 covers just the first character.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, src, 3, nullptr, 0), 1);

    wchar_t buf[8];
    // The filler makes it visible whether a call writes beyond the characters it reports.
    std::fill(std::begin(buf), std::end(buf), L'#');
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, src, -1, buf, 8), 4);
    EXPECT_EQ(std::wstring(buf), L"\u4E2D"
                                 L"ab");
    std::fill(std::begin(buf), std::end(buf), L'#');
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, src, 5, buf, 8), 3);
    EXPECT_EQ(buf[3], L'#'); // no NUL added when the length is given

    SetLastError(0);
    // With length -1 the call needs 4 places, 3 characters and the NUL, so a buffer of 3 is an
    // error and not a shortened result.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, src, -1, buf, 3), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

    SetLastError(0);
    // A source length of 0 is an invalid argument, not an empty text; callers must handle empty
    // strings themselves.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, src, 0, buf, 8), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(1234, 0, src, -1, buf, 8), 0); // unknown code page
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    char narrow[8];
    // Counted in bytes this time: 3 + 1 + 1 and the NUL make 6, so the buffer of 5 further down is
    // too small.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\u4E2Dab", -1, nullptr, 0, nullptr, nullptr), 6);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\u4E2Dab", -1, narrow, 8, nullptr, nullptr), 6);
    EXPECT_STREQ(narrow, "\xE4\xB8\xAD"
                         "ab");
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\u4E2Dab", -1, narrow, 5, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    BOOL used = FALSE;
    SetLastError(0);
    // UTF-8 can represent every character, so asking whether a default character was used is
    // refused, even for plain "a".
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"a", -1, narrow, 8, nullptr, &used), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// ---- The legacy code page against iconv ----------------------------------------------------

// The bytes the iconv program makes of a UTF-8 text.
std::string IconvProgram(const std::string& utf8, const char* to) {
    char path[] = "/tmp/qel_text_test_XXXXXX";
    // mkstemp creates the file and writes its unique name into path. Passing the text through a
    // file also keeps it out of the shell command line.
    const int fd = mkstemp(path);
    if (fd < 0)
        return "<mkstemp failed>";
    FILE* f = fdopen(fd, "wb");
    fwrite(utf8.data(), 1, utf8.size(), f);
    fclose(f);
    const std::string cmd = std::string("iconv -f UTF-8 -t ") + to + " " + path;
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[256];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        // A nonzero exit status replaces the output with a marker that matches no real conversion,
        // so the comparison fails visibly.
        if (pclose(p) != 0)
            out = "<iconv failed>";
    }
    // Removed only after pclose, which waits until iconv has finished reading the file.
    unlink(path);
    return out;
}

class LegacyCodePage : public ::testing::Test {
protected:
    // Each test both requires 936 at the start and restores it at the end, so a test may change
    // the page without affecting the next one.
    void SetUp() override { ASSERT_EQ(plat::GetLegacyCodePage(), 936u); }
    void TearDown() override { plat::SetLegacyCodePage(936); }
};

TEST_F(LegacyCodePage, Cp936MatchesIconvBothWays) {
    const std::vector<std::string> samples = {
        "plain ASCII 123",
        "\xE4\xB8\xAD\xE6\x96\x87\xE8\xA7\x86\xE9\xA2\x91",            // 中文视频
        "\xE8\xBD\xA6\xE8\xBE\x86 A-01 \xE5\xBD\x95\xE5\x83\x8F.h264", // 车辆 A-01 录像.h264
        "\xE2\x82\xAC \xC2\xB7 \xEF\xBC\x8C\xE3\x80\x82",              // € · ，。
        "\xE5\x86\x85\xE8\x92\x99\xE5\x8F\xA4\xE8\x87\xAA\xE6\xB2\xBB\xE5\x8C\xBA"};
    for (const std::string& utf8 : samples) {
        const std::string expected = IconvProgram(utf8, "GBK");
        const std::wstring wide = plat::Utf8ToWide(utf8);
        EXPECT_EQ(Hex(plat::WideToAnsi(wide)), Hex(expected)) << utf8;

        // The explicit length means that no NUL is counted, so n is exactly the size of the string
        // filled below.
        const int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()),
                                          nullptr, 0, nullptr, nullptr);
        std::string viaCall(static_cast<size_t>(n), '\0');
        // Starts as TRUE so that the check for FALSE proves the call wrote to it.
        BOOL used = TRUE;
        WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), viaCall.data(),
                            n, nullptr, &used);
        EXPECT_EQ(Hex(viaCall), Hex(expected));
        EXPECT_FALSE(used);

        std::wstring back;
        ASSERT_TRUE(plat::AnsiToWideStrict(expected, back)) << utf8;
        EXPECT_EQ(back, wide);
        EXPECT_EQ(plat::AnsiToWide(expected), wide);
    }
}

TEST_F(LegacyCodePage, UnrepresentableCharactersBecomeTheDefaultChar) {
    const std::wstring text = L"a\U0001F600b\u0E01c"; // an emoji and a Thai letter: not in GBK
    EXPECT_EQ(plat::WideToAnsi(text), "a?b?c");
    char buf[16] = {};
    BOOL used = FALSE;
    // The emoji is a single wchar_t here and so becomes one "*": five characters and the NUL give
    // 6. CP_OEMCP is expected to use the same legacy page as CP_ACP.
    const int n = WideCharToMultiByte(CP_OEMCP, 0, text.c_str(), -1, buf, sizeof buf, "*", &used);
    EXPECT_EQ(n, 6);
    EXPECT_STREQ(buf, "a*b*c");
    EXPECT_TRUE(used);
    std::string strict = "untouched";
    EXPECT_FALSE(plat::WideToAnsiStrict(text, strict));
    EXPECT_EQ(strict, "untouched");
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, WC_ERR_INVALID_CHARS, text.c_str(), -1, buf, 16, nullptr,
                                  nullptr),
              0);
}

TEST_F(LegacyCodePage, InvalidBytesFailStrictOrBecomeQuestionMarks) {
    const std::string bad = "x\x81\x7F"
                            "y\x81"; // a lead byte with a bad trail, and one at the end
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bad.data(),
                                  static_cast<int>(bad.size()), nullptr, 0),
              0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    // Only the lead byte 81 is replaced. 7F cannot be a trail byte, so it is read again as a
    // character of its own, and the final 81 has no trail at all: five bytes give five characters.
    EXPECT_EQ(plat::AnsiToWide(bad), L"x?\x7Fy?");
    std::wstring strict = L"untouched";
    EXPECT_FALSE(plat::AnsiToWideStrict(bad, strict));
    EXPECT_EQ(strict, L"untouched");
}

TEST_F(LegacyCodePage, CodePageIsConfigurable) {
    // A refused page must leave the current setting unchanged.
    EXPECT_FALSE(plat::SetLegacyCodePage(99999));
    EXPECT_EQ(plat::GetLegacyCodePage(), 936u);
    ASSERT_TRUE(plat::SetLegacyCodePage(1252));
    // In code page 1252 the accented letter is the single byte E9 and the euro sign is 80, so the
    // text ends in E9 20 80.
    EXPECT_EQ(Hex(plat::WideToAnsi(L"caf\u00E9 \u20AC")), "636166E92080");
    EXPECT_EQ(Hex(plat::WideToAnsi(L"caf\u00E9")), Hex(IconvProgram("caf\xC3\xA9", "CP1252")));
    EXPECT_EQ(plat::AnsiToWide("\xE9"), L"\u00E9");
    // An explicit number works while it is the configured page; others are refused.
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "\xE9", 1, nullptr, 0), 1);
    // 936 worked as the configured page until the switch to 1252 above; now its number is refused.
    EXPECT_EQ(MultiByteToWideChar(936, 0, "a", 1, nullptr, 0), 0);
}

// ---- Case ----------------------------------------------------------------------------------

TEST(CompareNoCase, FoldsAsciiOnly) {
    EXPECT_EQ(_wcsicmp(L"Video.H264", L"video.h264"), 0);
    EXPECT_LT(_wcsicmp(L"abc", L"ABD"), 0);
    // When one text is the beginning of the other, the longer one is greater.
    EXPECT_GT(_wcsicmp(L"abcd", L"ABC"), 0);
    EXPECT_NE(_wcsicmp(L"\u00C9", L"\u00E9"), 0); // no folding outside ASCII, as in the C locale
    // The direction of folding decides this result: folded to upper case, "B" (0x42) would sort
    // before "_" and the sign would change.
    EXPECT_LT(_wcsicmp(L"a_", L"aB"), 0); // '_' (0x5F) against 'b' (0x62): folded to lower case
    EXPECT_EQ(_stricmp("CLIENT", "client"), 0);
    // As unsigned bytes 0x61 is less than 0xE4; with signed char E4 would be -28 and sort first.
    EXPECT_LT(plat::CompareNoCase(std::string_view("a"), std::string_view("\xE4")), 0); // unsigned
}

} // namespace
