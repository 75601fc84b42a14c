// Texts stored into the records' fixed 8-bit members: whole or not at all, in the legacy code
// page (936), never cut inside a character.
#include "manager/pages/RecordText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(RecordText, StoredWholeOrNotAtAll) {
    struct Case {
        const wchar_t* text;
        size_t size;
        bool stored;
        const char* bytes; // the member afterwards (GBK), when stored
    };
    const Case cases[] = {
        {L"", 4, true, ""},
        {L"abc", 4, true, "abc"},
        {L"abcd", 4, false, nullptr},           // no room for the zero
        {L"车车", 5, true, "\xb3\xb5\xb3\xb5"}, // two bytes a character
        {L"车车", 4, false, nullptr},           // the second character would be cut
        {L"a车", 4, true, "a\xb3\xb5"},
        {L"a\U0001F600", 20, false, nullptr}, // not in the code page
        {L"\u20ac", 4, true, "\x80"},         // the euro sign of code page 936
    };
    for (const Case& c : cases) {
        char member[32];
        std::memset(member, 'x', sizeof member);
        EXPECT_EQ(StoreRecordText(CStringW(c.text), member, c.size), c.stored) << c.size;
        if (c.stored) {
            EXPECT_STREQ(member, c.bytes);
            for (size_t i = std::strlen(c.bytes); i < c.size; ++i)
                EXPECT_EQ(member[i], '\0') << "zero-padded at " << i;
        } else {
            EXPECT_EQ(member[0], 'x') << "left as it was";
        }
        EXPECT_EQ(member[c.size], 'x') << "nothing written past the member";
    }
}

TEST(RecordText, ReadUpToTheZeroOrTheMembersEnd) {
    const char full[4] = {'\xb3', '\xb5', 'a', 'b'}; // no zero inside
    EXPECT_EQ(RecordTextToWide(full, sizeof full), CStringW(L"车ab"));
    const char cut[6] = {'a', '\0', 'b', 'c', 'd', '\0'};
    EXPECT_EQ(RecordTextToWide(cut, sizeof cut), CStringW(L"a"));
    EXPECT_EQ(RecordTextBytes(CStringW(L"车a")), 3u);
}

} // namespace
