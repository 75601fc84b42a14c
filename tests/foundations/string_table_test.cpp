// The string table's lookup with LoadStringW's buffer rules, on tables installed by the test.
#include "foundations/StringTable.h"

#include <platform/cstring.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(StringTable, LookupFindsIdsInASortedTable) {
    // Static, because the table stays installed after the test returns.
    static const StringTableEntry entries[] = {{1, "one"}, {5, "five"}, {65535, "last"}};
    InstallStringTable(entries, 3);
    std::wstring text;
    EXPECT_TRUE(FindTableString(5, text));
    EXPECT_EQ(text, L"five");
    EXPECT_TRUE(FindTableString(65535, text));
    EXPECT_EQ(text, L"last");
    // The misses cover a gap between ids, a value below the first id and one above the last.
    EXPECT_FALSE(FindTableString(2, text));
    EXPECT_FALSE(FindTableString(0, text));
    EXPECT_FALSE(FindTableString(70000, text));
}

TEST(StringTable, BufferRulesFollowLoadString) {
    static std::string longText(5000, 'x');
    // The second text is three UTF-8 bytes that form one wide character, so its loaded length is
    // 1.
    static const StringTableEntry entries[] = {{9, longText.c_str()}, {10, "\xE4\xB8\xAD"}};
    InstallStringTable(entries, 2);
    wchar_t buffer[4096];
    // 5000 characters are cut to 4095, leaving room for the NUL, and the result counts the
    // characters copied.
    EXPECT_EQ(LoadTableString(9, buffer, 4096), 4095);
    EXPECT_EQ(std::wstring(buffer).size(), 4095u);
    EXPECT_EQ(LoadTableString(10, buffer, 4096), 1);
    EXPECT_EQ(std::wstring(buffer), L"\u4E2D");
    // One element holds only the terminator, so nothing is copied.
    EXPECT_EQ(LoadTableString(10, buffer, 1), 0);
    EXPECT_EQ(buffer[0], L'\0');
    EXPECT_EQ(LoadTableString(11, buffer, 4096), 0);
    EXPECT_EQ(buffer[0], L'\0');
    EXPECT_EQ(LoadTableString(10, nullptr, 4096), 0);
}

TEST(StringTable, EmptyTableFindsNothing) {
    InstallStringTable(nullptr, 0);
    CString text;
    // CString's own loading must fail on the empty table too.
    EXPECT_FALSE(text.LoadString(1));
    std::wstring out;
    EXPECT_FALSE(FindTableString(1, out));
}

} // namespace
