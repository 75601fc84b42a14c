// Dialog templates: what a template file says, and the lines that are refused.

#include <platform/dialogs.h>

#include <gtest/gtest.h>

namespace {

// A control line reads kind, id, quoted text, x, y, width, height and then optional styles, given
// as words or as a raw number. Blank lines and # comments are skipped, and a backslash escapes a
// quote inside the text.
TEST(DialogTemplate, ReadsTheDialogAndItsControlsInOrder) {
    plat::DialogTemplate t;
    std::string error;
    ASSERT_TRUE(plat::ParseDialogTemplate("# comment\n"
                                          "dialog 165 \"格式化\" 320 132\n"
                                          "\n"
                                          "combobox 1008 \"\" 104 38 192 26\n"
                                          "defbutton 1 \"Say \\\"go\\\"\" 90 96 80 26 disabled\n"
                                          "edit 7 \"x\" 1 2 3 4 number 0x4\n",
                                          &t, &error))
        << error;
    EXPECT_EQ(t.id, 165);
    EXPECT_EQ(t.title, L"格式化");
    EXPECT_EQ(t.size.cx, 320);
    EXPECT_EQ(t.size.cy, 132);
    ASSERT_EQ(t.items.size(), 3u);
    EXPECT_EQ(t.items[0].className, L"ComboBox");
    EXPECT_EQ(t.items[0].id, 1008);
    EXPECT_EQ(t.items[0].style & CBS_DROPDOWNLIST, static_cast<DWORD>(CBS_DROPDOWNLIST));
    // The file gives a width, but the rectangle keeps edges: 104 + 192 = 296.
    EXPECT_EQ(t.items[0].rect.right, 104 + 192);
    EXPECT_EQ(t.items[1].text, L"Say \"go\"");
    // Button types are values within BS_TYPEMASK, not separate flags, so the masked field is
    // compared as a whole.
    EXPECT_EQ(t.items[1].style & (BS_TYPEMASK | WS_DISABLED),
              static_cast<DWORD>(BS_DEFPUSHBUTTON | WS_DISABLED));
    EXPECT_TRUE(t.items[2].style & ES_NUMBER);
    // Set by the raw 0x4, which is combined with the named number style.
    EXPECT_TRUE(t.items[2].style & ES_MULTILINE);
    // No line asks for WS_CHILD; the parser adds it.
    EXPECT_TRUE(t.items[2].style & WS_CHILD);
}

TEST(DialogTemplate, RefusesWhatIsNotATemplate) {
    const char* bad[] = {
        "",                                                   // no dialog line
        "button 1 \"a\" 0 0 1 1\n",                           // a control before the dialog
        "dialog 1 \"a\" 10\n",                                // fields missing
        "dialog 1 \"a\" 0 10\n",                              // no width
        "dialog 1 \"a\" 10 10\ndialog 2 \"b\" 10 10\n",       // two dialogs
        "dialog 1 \"a\" 10 10\nslider 2 \"\" 0 0 1 1\n",      // unknown kind
        "dialog 1 \"a\" 10 10\nbutton 2 \"\" 0 0 1 1 wide\n", // unknown style
        "dialog 1 \"a\" 10 10\nbutton 70000 \"\" 0 0 1 1\n",  // id beyond 16 bits
        "dialog 1 \"a\" 10 10\nbutton 2 \"open 0 0 1 1\n",    // unterminated text
        "dialog 1 \"a\" 10 10\nbutton 2 \"\" 0 0 -1 1\n",     // negative width
    };
    // A refusal has to come with a message, so error is checked next to the return value for each
    // input.
    for (const char* text : bad) {
        plat::DialogTemplate t;
        std::string error;
        EXPECT_FALSE(plat::ParseDialogTemplate(text, &t, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(DialogTemplate, TheFormatterTemplateOfThePlayerLoads) {
    plat::SetDialogTemplateFolder(QEL_SOURCE_DIR "/resources/dialogs");
    plat::DialogTemplate t;
    std::string error;
    ASSERT_TRUE(plat::LoadDialogTemplate(165, &t, &error)) << error;
    std::vector<int> ids;
    for (const auto& item : t.items)
        ids.push_back(item.id);
    // Items keep the order of their lines in the file, so adding or moving a control in that
    // template means changing this list.
    EXPECT_EQ(ids, (std::vector<int>{1003, 1032, 1008, 1, 2}));
    EXPECT_FALSE(plat::LoadDialogTemplate(9999, &t, &error));
}

} // namespace
