// Styles, style classes and the class sheet: attribute rules, text formats, class order and the
// inheritance of sheet entries along the window classes.
#include "ui/core/DxWindow.h"
#include "ui/core/DxWindowFactory.h"
#include "ui/core/resources/DxCSS.h"
#include "ui/core/resources/DxFontManager.h"
#include "ui/core/resources/DxStyle.h"
#include "ui/core/resources/DxSystem.h"

#include <gtest/gtest.h>

#include <string>

using namespace ZeDiruvu;

namespace {

// Checks how attribute text turns into style fields and text formats, how style classes add up,
// and how sheet entries are found along the window classes. The fixture builds a new system for
// each test, and the managers reached as singletons live as long as that system. The attribute
// tests use a new style per row, so no row sees what another has set. The class and sheet tests
// load small XML sections and then read the merged result.
class StyleTest : public testing::Test {
protected:
    CDxSystem system{nullptr};
    // Members are built in the order they are declared, so this must stay below the system: it
    // dereferences a singleton that exists only once the system does.
    CDxFontManager& fonts = *CDxSingleton<CDxFontManager>::GetInstance();
};

TEST_F(StyleTest, AttributeRules) {
    // Colour text is read as pairs in the order red, green, blue, while a COLORREF keeps red in
    // its low byte, so "ff0000" becomes 0x000000FF. Missing or unreadable pairs count as 0: "12"
    // sets only red, and "zz00ff" only blue. A leading "#" is not skipped: "#ff8000" splits into
    // "#f", "f8" and "00", which gives 0x0000F800.
    struct Case {
        const char* name;
        const char* value;
        int result;
        COLORREF CDxStyle::*colour;
        COLORREF expectColour;
    } cases[] = {
        {"crbg", "ff0000", 0, &CDxStyle::crBg, 0x000000FF},
        {"crbg", "12", 0, &CDxStyle::crBg, 0x00000012},
        {"crbg", "zz00ff", 0, &CDxStyle::crBg, 0x00FF0000},
        {"crtext", "00ff00", 0, &CDxStyle::crText, 0x0000FF00},
        {"crdisabled", "", 0, &CDxStyle::crDisabled, 0},
        {"crborder", "#ff8000", 0, &CDxStyle::crBorder, 0x0000F800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        CDxStyle style;
        EXPECT_EQ(style.SetAttribute(c.name, c.value, TRUE), c.result);
        EXPECT_EQ(style.*c.colour, c.expectColour);
    }

    // The result differs by attribute: 0 for most names here, 1 for an accepted cursor or dotted,
    // E_FAIL for a word that is not known. Words are case-sensitive: "HAND" is refused and the
    // cursor ends at 32512, the same value as "arrow". Numbers are not read alike either: x-margin
    // takes "0x10" as 16, but textmode reads bare hex digits, so "25" is 0x25 and "0x25" is 0.
    struct IntCase {
        const char* name;
        const char* value;
        int result;
        int CDxStyle::*field;
        int expect;
    } ints[] = {
        {"margin", "3", 0, &CDxStyle::xMargin, 3},
        {"margin", "3", 0, &CDxStyle::yMargin, 3},
        {"x-margin", "0x10", 0, &CDxStyle::xMargin, 16},
        {"linespacing", "abc", 0, &CDxStyle::lineSpacing, 0},
        {"cursor", "hand", 1, &CDxStyle::cursor, 32649},
        {"cursor", "HAND", E_FAIL, &CDxStyle::cursor, 32512},
        {"cursor", "arrow", 1, &CDxStyle::cursor, 32512},
        {"dotted", "1", 1, &CDxStyle::dotted, 1},
        {"align", "right", 0, &CDxStyle::align, 512},
        {"align", "Right", E_FAIL, &CDxStyle::align, 256},
        {"valign", "top", 0, &CDxStyle::valign, 0},
        {"valign", "centre", E_FAIL, &CDxStyle::valign, 4096},
        {"textmode", "25", 0, &CDxStyle::textMode, 0x25},
        {"textmode", "0x25", 0, &CDxStyle::textMode, 0},
    };
    for (const IntCase& c : ints) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        CDxStyle style;
        EXPECT_EQ(style.SetAttribute(c.name, c.value, TRUE), c.result);
        EXPECT_EQ(style.*c.field, c.expect);
    }

    CDxStyle style;
    EXPECT_EQ(style.SetAttribute("unknown", "1", TRUE), E_FAIL);
    // Attribute names are case-sensitive as well: "crbg" works, "Crbg" does not.
    EXPECT_EQ(style.SetAttribute("Crbg", "ff0000", TRUE), E_FAIL);
    EXPECT_EQ(style.SetAttribute("skin", "btn", TRUE), 0);
    EXPECT_EQ(style.SetAttribute("ncskin", "frame", TRUE), 0);
    EXPECT_EQ(style.skin, CStringA("btn"));
    EXPECT_EQ(style.ncSkin, CStringA("frame"));
}

TEST_F(StyleTest, FontSyntax) {
    // The value is hex flags without a prefix, then optionally a colon and a face name in UTF-8.
    // Only the low 16 bits of the flags count, so "10004" gives 0x0004, and "0x4" gives 0. With
    // two colons, as in "a:b:Tahoma", the face is the last part and the flags are 0.
    struct Case {
        const char* value;
        DWORD flags;
        const wchar_t* face;
    } cases[] = {
        {"4", 0x4, L""},
        {"4:Arial", 0x4, L"Arial"},
        {"0x4", 0, L""},
        {"8204", 0x8204, L""},
        {"10004", 0x0004, L""},
        {"a:b:Tahoma", 0, L"Tahoma"},
        {"4:\xE5\xAE\x8B\xE4\xBD\x93", 0x4, L"\u5b8b\u4f53"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        CDxStyle style;
        EXPECT_EQ(style.SetAttribute("font", c.value, TRUE), 0);
        // This relies on GetFont returning the same font whenever it is asked for the same flags
        // and face.
        EXPECT_EQ(style.font, fonts.GetFont(c.flags, c.face));
    }
    CDxStyle style;
    style.SetAttribute("hoverfont", "1", TRUE);
    style.SetAttribute("pushfont", "2", TRUE);
    EXPECT_EQ(style.hoverFont, fonts.GetFont(1, nullptr));
    EXPECT_EQ(style.pushFont, fonts.GetFont(2, nullptr));
    EXPECT_EQ(fonts.GetFont(0, nullptr), [&] {
        CDxStyle s;
        s.SetAttribute("font", "0", TRUE);
        return s.font;
    }());
}

TEST_F(StyleTest, TextFormat) {
    // A nonzero text mode wins over the alignments. A text mode of 0 builds the format from align
    // and valign, both centred unless given: 0x1, 0x4 and 0x20 make 0x25. The single-line flag
    // comes only with a centred or bottom valign, the two that DrawText honours only on a single
    // line. The ellipsis of "dotted" appears only when text mode 0 is given. A given "24" equals
    // the default 0x24 but still beats align, in either order, so a style must remember whether
    // the mode was set.
    struct Case {
        const char* attributes;
        UINT format;
    } cases[] = {
        {"", 0x24},
        {"textmode='25' align='right' valign='bottom'", 0x25},
        {"textmode='0' align='right' valign='bottom'", DT_RIGHT | DT_BOTTOM | DT_SINGLELINE},
        {"textmode='0' align='right' valign='bottom' dotted='1'",
         DT_RIGHT | DT_BOTTOM | DT_SINGLELINE | DT_END_ELLIPSIS},
        {"textmode='0'", DT_CENTER | DT_VCENTER | DT_SINGLELINE},
        {"textmode='0' align='left' valign='top'", 0},
        {"dotted='1'", 0x24},
        // Without a text mode, a given alignment replaces the default one.
        {"align='center'", DT_CENTER | DT_VCENTER | DT_SINGLELINE},
        {"align='right'", DT_RIGHT | DT_VCENTER | DT_SINGLELINE},
        {"align='left'", 0x24},
        {"valign='bottom'", DT_BOTTOM | DT_SINGLELINE},
        {"align='center' valign='top'", DT_CENTER},
        {"align='center' dotted='1'", DT_CENTER | DT_VCENTER | DT_SINGLELINE},
        {"textmode='24' align='center'", 0x24},
        {"align='center' textmode='24'", 0x24},
        {"textmode='0x26'", DT_CENTER | DT_VCENTER | DT_SINGLELINE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        pugi::xml_document document;
        ASSERT_TRUE(document.load_string((std::string("<s ") + c.attributes + "/>").c_str()));
        CDxStyle style;
        style.LoadFromXml(document.first_child());
        EXPECT_EQ(style.GetTextFormat(), c.format);
    }
}

TEST_F(StyleTest, ClassesAddUpAndCopyOverAWindowStyle) {
    CDxStyleManager& styles = *CDxSingleton<CDxStyleManager>::GetInstance();
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(R"(<style>
        <class name="red" crbg="ff0000" margin="2"/>
        <class name="blue" crbg="0000ff"/>
        <class name="red" crtext="00ff00" margin="5"/>
    </style>)"));
    EXPECT_TRUE(styles.LoadFromNode(document.first_child()));
    EXPECT_TRUE(styles.HasStyle("red"));
    EXPECT_FALSE(styles.HasStyle("green"));
    // The second "red" adds to the first: it brings crtext and changes the margin from 2 to 5,
    // while crbg stays from the first entry.
    const CDxStyle& red = styles.GetStyle("red");
    EXPECT_EQ(red.crBg, 0x0000FFu);
    EXPECT_EQ(red.crText, 0x00FF00u);
    EXPECT_EQ(red.xMargin, 5);

    CDxStyle style;
    EXPECT_FALSE(DxApplyStyleClass("green", &style));
    // An unknown class returns FALSE and leaves the style as it was, with no background colour.
    EXPECT_EQ(style.crBg, DX_COLOR_NONE);
    EXPECT_TRUE(DxApplyStyleClass("blue", &style));
    EXPECT_EQ(style.crBg, 0xFF0000u);

    // On a window: what comes before "class" is overwritten, what comes after wins.
    struct Case {
        const char* xml;
        COLORREF crBg;
    } cases[] = {
        {"<div crbg='00ff00' class='blue'/>", 0xFF0000},
        {"<div class='blue' crbg='00ff00'/>", 0x00FF00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        pugi::xml_document layout;
        ASSERT_TRUE(layout.load_string(c.xml));
        CDxWindow* window =
            CDxSingleton<CDxWindowFactoryManager>::GetInstance()->CreateWindow("div");
        ASSERT_NE(window, nullptr);
        window->LoadFromXml(layout.first_child());
        EXPECT_EQ(window->GetStyle()->crBg, c.crBg);
        // The test holds the reference that CreateWindow gave it, so it has to release each window
        // itself.
        window->Release();
    }

    pugi::xml_document other;
    ASSERT_TRUE(other.load_string("<styles><class name='x'/></styles>"));
    // Only a root named "style" is accepted; under "styles" the class inside is not registered.
    EXPECT_FALSE(styles.LoadFromNode(other.first_child()));
    EXPECT_FALSE(styles.HasStyle("x"));
}

TEST_F(StyleTest, ClassSheetEntriesInheritAlongWindowClasses) {
    CDxCSS& sheet = *CDxSingleton<CDxCSS>::GetInstance();
    // The base tags form the chain scrollview, divex, div, dxwindow. An empty base tag is the
    // answer for names that are not window classes, such as "style".
    EXPECT_EQ(sheet.GetBaseTag("divex"), CStringA("div"));
    EXPECT_EQ(sheet.GetBaseTag("scrollview"), CStringA("divex"));
    EXPECT_EQ(sheet.GetBaseTag("div"), CStringA("dxwindow"));
    EXPECT_TRUE(sheet.GetBaseTag("style").IsEmpty());
    EXPECT_TRUE(sheet.GetBaseTag("nosuchtag").IsEmpty());

    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(R"(<objattr>
        <div crbg="ff0000" crtext="00ff00"/>
        <divex crbg="0000ff"/>
        <div crbg="ffffff"/>
        <style margin="4"/>
    </objattr>)"));
    EXPECT_TRUE(sheet.LoadFromNode(document.first_child()));
    struct Case {
        const char* tag;
        const char* crbg;
        const char* crtext;
    } cases[] = {
        {"div", "ff0000", "00ff00"},        // the first "div" wins
        {"divex", "0000ff", "00ff00"},      // own value, inherited rest
        {"scrollview", "0000ff", "00ff00"}, // no entry: the nearest base's
        {"dxwindow", "", ""},
        {"nosuchtag", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        pugi::xml_node node = sheet.GetNode(c.tag);
        // A tag without any entry gives an empty node, and pugixml returns "" for the attributes
        // of such a node, so these rows need no null check.
        EXPECT_STREQ(node.attribute("crbg").value(), c.crbg);
        EXPECT_STREQ(node.attribute("crtext").value(), c.crtext);
        // Comparing pugixml nodes compares identity, not content, so both lookups must lead to the
        // very same node.
        EXPECT_EQ(node, DxClassSheetNode(c.tag));
    }
    // Styles read their defaults from the "style" entry.
    CDxStyle style;
    pugi::xml_document empty;
    // The element has no attributes, so the margin of 4 can come only from the sheet.
    ASSERT_TRUE(empty.load_string("<class/>"));
    style.LoadFromXml(empty.first_child());
    EXPECT_EQ(style.xMargin, 4);

    // A later section is kept but not read.
    pugi::xml_document later;
    ASSERT_TRUE(later.load_string("<objattr><button crbg='123456'/></objattr>"));
    EXPECT_TRUE(sheet.LoadFromNode(later.first_child()));
    EXPECT_FALSE(sheet.GetNode("button"));
    pugi::xml_document wrong;
    ASSERT_TRUE(wrong.load_string("<objattrs/>"));
    EXPECT_FALSE(sheet.LoadFromNode(wrong.first_child()));
}

} // namespace
