/*
 * Pins down how CString and its narrow and wide variants behave. Rows of EditCase and PieceCase
 * carry a small lambda and the expected outcome; the parameterized fixtures hand each row to one
 * shared test body, and the row's name becomes part of the test's name. The plain tests cover what
 * needs several steps on one object, such as buffer access, tokenizing and formatting. Conversions
 * between narrow and wide text expect code page 936, and the string loader is shared state that
 * its test sets and then clears.
 */
#include <platform/cstring.h>

#include <gtest/gtest.h>

#include <cwchar>
#include <functional>
#include <vector>

namespace {

// One row: an operation on a CString and the text (and result) it must leave.
struct EditCase {
    const char* name;
    const wchar_t* start;
    std::function<int(CString&)> op;
    const wchar_t* expectText;
    // What the operation returned: a count for Replace and Remove, the new length for Insert and
    // Delete, and a fixed 0 where only the text matters.
    int expectResult;
};

class CStringEdits : public ::testing::TestWithParam<EditCase> {};

TEST_P(CStringEdits, Table) {
    const EditCase& c = GetParam();
    CString s(c.start);
    const int result = c.op(s);
    EXPECT_EQ(std::wstring(s.GetString()), c.expectText);
    EXPECT_EQ(result, c.expectResult);
    // The stored length has to agree with the terminator; a method that changed the text but kept
    // the old length would pass the text check and fail here.
    EXPECT_EQ(s.GetLength(), static_cast<int>(std::wcslen(c.expectText)));
}

// The body is pasted in as statements, so it has to return an int itself. Commas are fine inside a
// call's parentheses, but a bare one would split the macro argument.
#define EDIT(name, start, body, text, result)                                                      \
    EditCase {                                                                                     \
        name, start, [](CString& s) -> int { body; }, text, result                                 \
    }

// Out-of-range positions are clamped instead of refused: Insert at 99 appends, Insert at -3 goes
// to the front, and Delete(4, 10) on six characters removes two and returns 4. Replacement text is
// not scanned again, so turning a into aa in aXa stops after 2. AppendSelf and AssignOwnTail feed
// a string its own buffer, which must stay readable until the copy is done.
INSTANTIATE_TEST_SUITE_P(
    Table, CStringEdits,
    ::testing::Values(
        EDIT("ReplaceText", L"a--b--c", return s.Replace(L"--", L"+"), L"a+b+c", 2),
        EDIT("ReplaceGrows", L"aXa", return s.Replace(L"a", L"aa"), L"aaXaa", 2),
        EDIT("ReplaceEmptyOldIsNoop", L"abc", return s.Replace(L"", L"x"), L"abc", 0),
        EDIT("ReplaceWithNothing", L"a.b.c", return s.Replace(L".", nullptr), L"abc", 2),
        EDIT("ReplaceChar", L"a\\b\\c", return s.Replace(L'\\', L'/'), L"a/b/c", 2),
        EDIT("Remove", L"a b c ", return s.Remove(L' '), L"abc", 3),
        EDIT("InsertChar", L"ac", return s.Insert(1, L'b'), L"abc", 3),
        EDIT("InsertPastEndAppends", L"ab", return s.Insert(99, L"cd"), L"abcd", 4),
        EDIT("InsertNegativeFront", L"cd", return s.Insert(-3, L"ab"), L"abcd", 4),
        EDIT("DeleteOne", L"abc", return s.Delete(1), L"ac", 2),
        EDIT("DeleteClamped", L"abcdef", return s.Delete(4, 10), L"abcd", 4),
        EDIT("DeletePastEnd", L"abc", return s.Delete(5, 1), L"abc", 3),
        EDIT("Trim", L" \t x y \r\n", s.Trim(); return 0, L"x y", 0),
        EDIT("TrimIdeographicSpace", L"\u3000x\u3000", s.Trim(); return 0, L"x", 0),
        EDIT("TrimLeftChar", L"00120", s.TrimLeft(L'0'); return 0, L"120", 0),
        EDIT("TrimRightSet", L"path\\/\\", s.TrimRight(L"\\/"); return 0, L"path", 0),
        EDIT("TrimSet", L"[[x]]", s.Trim(L"[]"); return 0, L"x", 0),
        EDIT("TrimAll", L"   ", s.Trim(); return 0, L"", 0),
        EDIT("MakeUpperAsciiOnly", L"abc\u00E9", s.MakeUpper(); return 0, L"ABC\u00E9", 0),
        EDIT("MakeLower", L"ABC.H264", s.MakeLower(); return 0, L"abc.h264", 0),
        EDIT("MakeReverse", L"abc", s.MakeReverse(); return 0, L"cba", 0),
        EDIT("SetAt", L"abc", s.SetAt(1, L'X'); return 0, L"aXc", 0),
        EDIT("Empty", L"abc", s.Empty(); return s.IsEmpty() ? 1 : 0, L"", 1),
        EDIT("AppendSelf", L"ab", s += s; return 0, L"abab", 0),
        EDIT("AssignOwnTail", L"abcdef", s = s.GetString() + 2; return 0, L"cdef", 0),
        EDIT("Truncate", L"abcdef", s.Truncate(2); return 0, L"ab", 0)),
    [](const auto& info) { return std::string(info.param.name); });

struct PieceCase {
    const char* name;
    std::function<CString(const CString&)> op;
    const wchar_t* expect;
};

class CStringPieces : public ::testing::TestWithParam<PieceCase> {};

TEST_P(CStringPieces, OfHello) {
    const CString s(L"Hello World");
    EXPECT_EQ(std::wstring(GetParam().op(s).GetString()), GetParam().expect);
}

#define PIECE(name, expr, expect)                                                                  \
    PieceCase {                                                                                    \
        name, [](const CString& s) { return expr; }, expect                                        \
    }

// Mid raises a negative start to 0 and keeps the count, so Mid(-2, 2) gives He; a negative count
// gives an empty string. SpanIncluding stops at the first character outside its set, here the o of
// Hello.
INSTANTIATE_TEST_SUITE_P(Table, CStringPieces,
                         ::testing::Values(PIECE("Mid", s.Mid(6), L"World"),
                                           PIECE("MidCount", s.Mid(6, 3), L"Wor"),
                                           PIECE("MidCountClamped", s.Mid(6, 99), L"World"),
                                           PIECE("MidNegativeFirst", s.Mid(-2, 2), L"He"),
                                           PIECE("MidPastEnd", s.Mid(20), L""),
                                           PIECE("MidNegativeCount", s.Mid(1, -1), L""),
                                           PIECE("Left", s.Left(5), L"Hello"),
                                           PIECE("LeftTooMany", s.Left(50), L"Hello World"),
                                           PIECE("LeftNegative", s.Left(-1), L""),
                                           PIECE("Right", s.Right(5), L"World"),
                                           PIECE("RightTooMany", s.Right(50), L"Hello World"),
                                           PIECE("SpanIncluding", s.SpanIncluding(L"leH"), L"Hell"),
                                           PIECE("SpanExcluding", s.SpanExcluding(L" "), L"Hello")),
                         [](const auto& info) { return std::string(info.param.name); });

// For reading the rows: the backslashes sit at 1 and 3, the dot at 5, and the length is 10. Unlike
// Mid, Find doesn't clamp a start outside the text but returns -1, while an empty needle is found
// at the start position itself.
TEST(CString, FindAndReverseFind) {
    const CString s(L"a\\b\\c.h264");
    struct {
        int got;
        int expect;
    } rows[] = {
        {s.Find(L'\\'), 1},       {s.Find(L'\\', 2), 3},     {s.Find(L'\\', 4), -1},
        {s.Find(L'a', -1), -1},   {s.Find(L'a', 99), -1},    {s.Find(L"b\\c"), 2},
        {s.Find(L".h", 3), 5},    {s.Find(L"zz"), -1},       {s.Find(L"", 4), 4},
        {s.Find(L"4", 10), -1},   {s.ReverseFind(L'\\'), 3}, {s.ReverseFind(L'q'), -1},
        {s.FindOneOf(L".\\"), 1}, {s.FindOneOf(L"xyz"), -1},
    };
    int i = 0;
    for (const auto& r : rows)
        EXPECT_EQ(r.got, r.expect) << "row " << i++;
}

TEST(CString, FormatTreatsPercentSAsWide) {
    CString s;
    s.Format(L"%s:%d:%S", L"\u8F66\u8F86", 4, "narrow");
    EXPECT_EQ(std::wstring(s), L"\u8F66\u8F86:4:narrow");
    s.AppendFormat(L" %.4f", 113.93539);
    EXPECT_EQ(std::wstring(s), L"\u8F66\u8F86:4:narrow 113.9354");
    const CString name(L"ch1");
    s.Format(L"%s\\DefaultIcon", name.GetString());
    EXPECT_EQ(s, L"ch1\\DefaultIcon");
    // The format string is the object's own buffer, so the result has to be built before that
    // buffer is overwritten or freed.
    s.Format(static_cast<const wchar_t*>(s)); // formats its own text
    EXPECT_EQ(s, L"ch1\\DefaultIcon");

    CStringA a;
    // In the narrow class the meaning flips: %s takes narrow text and %S wide. The width of 5 in
    // %05.1f counts the point, giving 003.1.
    a.Format("%s=%S;%05.1f", "k", L"v", 3.14159);
    EXPECT_EQ(a, "k=v;003.1");
}

TEST(CString, NarrowAndWideConvertThroughTheAnsiCodePage) {
    const CStringW w("\xD6\xD0\xCE\xC4"); // "中文" in CP936
    EXPECT_EQ(std::wstring(w), L"\u4E2D\u6587");
    const CStringA a(w);
    EXPECT_EQ(std::string(a), "\xD6\xD0\xCE\xC4");
    CStringA b = L"\u4E2D";
    EXPECT_EQ(std::string(b), "\xD6\xD0");
    CStringW c;
    c = "abc";
    c += "\xCE\xC4";
    EXPECT_EQ(c, L"abc\u6587");
    EXPECT_EQ(CStringA(L"\U0001F600"), "?"); // not in the code page
}

TEST(CString, ComparisonsAndConcatenation) {
    const CString a(L"abc"), b(L"ABD");
    EXPECT_GT(a.Compare(b), 0); // 'a' > 'A'
    EXPECT_LT(a.CompareNoCase(b), 0);
    EXPECT_EQ(a.CompareNoCase(L"ABC"), 0);
    EXPECT_TRUE(a == L"abc");
    EXPECT_TRUE(L"abc" == a);
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(b < a);
    EXPECT_FALSE(a < a);
    EXPECT_EQ(a + b, L"abcABD");
    EXPECT_EQ(a + L"/" + b, L"abc/ABD");
    EXPECT_EQ(L"x" + a, L"xabc");
    EXPECT_EQ(a + L'!', L"abc!");
    EXPECT_EQ(L'<' + a, L"<abc");
    CString s;
    s += L"one";
    s += L' ';
    s += CString(L"two");
    EXPECT_EQ(s, L"one two");
    EXPECT_EQ(s[0], L'o');
    EXPECT_EQ(s[size_t{4}], L't');
    EXPECT_EQ(s.GetAt(2), L'e');
    const wchar_t* p = s; // operator LPCWSTR
    EXPECT_STREQ(p, L"one two");
    EXPECT_EQ(CString(L'-', 3), L"---");
    EXPECT_EQ(CString(L"abcdef", 3), L"abc");
}

// GetBuffer hands out writable storage, and ReleaseBuffer is what brings the recorded length back
// in line with the text written there.
TEST(CString, BuffersFollowAtlRules) {
    CString s(L"abc");
    wchar_t* buf = s.GetBuffer(10);
    std::wcscpy(buf, L"0123456789");
    s.ReleaseBuffer();
    EXPECT_EQ(s, L"0123456789");

    buf = s.GetBuffer(20);
    std::wcscpy(buf, L"xy");
    s.ReleaseBuffer(); // ends at the first NUL
    EXPECT_EQ(s, L"xy");
    EXPECT_EQ(s.GetLength(), 2);

    buf = s.GetBuffer(5);
    std::wcscpy(buf, L"hello");
    s.ReleaseBuffer(3); // explicit length
    EXPECT_EQ(s, L"hel");

    buf = s.GetBufferSetLength(4);
    buf[3] = L'!';
    s.ReleaseBuffer(4);
    EXPECT_EQ(s.GetLength(), 4);
    EXPECT_EQ(s.Right(1), L"!");

    buf = s.GetBuffer(); // no growth
    buf[0] = L'H';
    EXPECT_EQ(s.GetLength(), 4);
    EXPECT_EQ(s.Left(1), L"H");
    s.ReleaseBuffer(99); // clamped to the buffer
    EXPECT_EQ(s.GetLength(), 4);
}

TEST(CString, TokenizeWalksTokensAndEndsWithMinusOne) {
    const CString s(L";;a;bb;;c;");
    std::vector<std::wstring> tokens;
    int pos = 0;
    // The position is the loop's only state. Leading and repeated separators yield no empty
    // tokens, and -1 comes with the call that finds nothing, after c has been delivered, so it is
    // tested before each push.
    CString t = s.Tokenize(L";", pos);
    while (pos != -1) {
        tokens.push_back(t.GetString());
        t = s.Tokenize(L";", pos);
    }
    EXPECT_EQ(tokens, (std::vector<std::wstring>{L"a", L"bb", L"c"}));
    EXPECT_TRUE(t.IsEmpty());

    pos = 2;
    EXPECT_EQ(s.Tokenize(nullptr, pos), L"a;bb;;c;"); // no separators: the rest
    // The position stays put, so a loop like the one above would never end with null separators.
    EXPECT_EQ(pos, 2);
    pos = -5;
    EXPECT_TRUE(s.Tokenize(L";", pos).IsEmpty());
    EXPECT_EQ(pos, -1);
}

bool TestStrings(UINT id, std::wstring& text) {
    if (id != 101)
        return false;
    text = L"\u6253\u5F00 %d";
    return true;
}

TEST(CString, LoadStringUsesTheInstalledTable) {
    CString s(L"kept");
    // Relies on no other test leaving a loader installed; a failed load must keep the old text.
    EXPECT_FALSE(s.LoadString(101)); // no table yet
    EXPECT_EQ(s, L"kept");
    plat::SetStringLoader(&TestStrings);
    EXPECT_TRUE(s.LoadString(101));
    EXPECT_EQ(s, L"\u6253\u5F00 %d");
    EXPECT_FALSE(s.LoadString(102));
    // A pointer value this small is taken as a resource id and looked up, not read as text.
    const CString byId(reinterpret_cast<const wchar_t*>(uintptr_t{101})); // MAKEINTRESOURCE
    EXPECT_EQ(byId, L"\u6253\u5F00 %d");
    CStringA narrow;
    EXPECT_TRUE(narrow.LoadString(101));
    EXPECT_EQ(narrow, "\xB4\xF2\xBF\xAA %d");
    plat::SetStringLoader(nullptr);
}

} // namespace
