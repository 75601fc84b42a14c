// Cutting 8-bit texts into fixed arrays: whole characters only, in the double-byte code pages and
// in UTF-8; the array always ends in zeros.

#include "manager/trees/TextCut.h"

#include <platform/text.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Checks that FitTextBytes and CopyTextCut shorten 8-bit text without splitting a character. A
// table of sources, capacities and code pages drives the first, and the expected value is the
// count of text bytes kept, without the closing zero. The other tests copy into real arrays and
// look at the resulting bytes.
struct CutCase {
    const char* name;
    std::string source;
    size_t capacity;
    unsigned codePage;
    size_t expected;
};

TEST(TextCut, FitsWholeCharactersOnly) {
    const std::string han = "\xB1\xB1"; // one GBK character
    const std::string ninetyEight(98, 'a');
    // One byte of the capacity is kept for the closing zero: with capacity 4, "ab" and a pair have
    // room for 3 bytes, but the pair would end at byte 4, so only 2 stay.
    const CutCase cases[] = {
        {"short ascii", "abc", 10, 936, 3},
        {"ascii cut", "abcdef", 4, 936, 3},
        {"empty capacity", "abc", 0, 936, 0},
        {"one byte room", "abc", 1, 936, 0},
        {"pair fits", "a" + han, 4, 936, 3},
        {"pair would split", "ab" + han, 4, 936, 2},
        {"99 bytes, pair at 98", ninetyEight + "a" + han, 100, 936, 99},
        {"pair across the 99th byte", ninetyEight + han + "b", 100, 936, 98},
        {"lone lead byte at the end", "ab\xB1", 10, 936, 3},
        {"shift-jis pair", "a\x82\xA0", 3, 932, 1},
        {"single-byte code page", "a\xB1\xB1", 3, 1252, 2},
        {"utf-8 three bytes", "a\xE4\xB8\xAD", 4, CP_UTF8, 1},
        {"utf-8 fits", "a\xE4\xB8\xAD", 5, CP_UTF8, 4},
        {"gb18030 four bytes", "a\x81\x30\x81\x30", 5, 54936, 1},
    };
    for (const CutCase& c : cases) {
        // The length passed counts the source's own zero, so here the text ends before the array
        // does.
        EXPECT_EQ(FitTextBytes(c.source.c_str(), c.source.size() + 1, c.capacity, c.codePage),
                  c.expected)
            << c.name;
    }
}

TEST(TextCut, StopsAtTheSourceArrayEnd) {
    const char unterminated[4] = {'a', 'b', 'c', 'd'};
    char target[10];
    std::memset(target, 'x', sizeof target);
    // The source holds no zero, so only the length passed ends the read after the fourth byte.
    CopyTextCut(target, sizeof target, unterminated, sizeof unterminated, 936);
    EXPECT_STREQ(target, "abcd");
    for (size_t i = 4; i < sizeof target; ++i)
        EXPECT_EQ(target[i], 0) << i;
}

TEST(TextCut, LongChineseNameStaysValidText) {
    // 50 GBK characters (100 bytes) into 100 bytes: 49 characters and the zero.
    std::wstring wide(50, L'\u4E2D');
    std::string gbk = plat::WideToAnsi(wide);
    ASSERT_EQ(gbk.size(), 100u);
    char copy[100];
    CopyTextCut(copy, sizeof copy, gbk.c_str(), gbk.size());
    std::wstring back;
    ASSERT_TRUE(plat::AnsiToWideStrict(copy, back));
    EXPECT_EQ(back, std::wstring(49, L'\u4E2D'));
}

} // namespace
