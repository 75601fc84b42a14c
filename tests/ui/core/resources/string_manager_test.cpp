// The string table: loading rules and the one-level expansion of "%strN%" references.
#include "ui/core/resources/DxStringManager.h"
#include "ui/core/resources/DxSystem.h"
#include "ui/core/resources/DxZipArchive.h"
#include "ui/core/resources/zip_builder.h"

#include <platform/text.h>

#include <gtest/gtest.h>

using namespace ZeDiruvu;

namespace {

// Checks the string table in three ways: filled by direct AddString calls, filled from XML parsed
// in memory, and filled from an archive through the system object. The helper parses into a
// document that the caller owns and returns its first node. That node points into the document, so
// the document has to stay alive while the node is used.
pugi::xml_node Parse(pugi::xml_document& document, const char* xml) {
    EXPECT_TRUE(document.load_string(xml));
    return document.first_child();
}

// ExpandStringRefs edits its argument in place and returns nonzero when it replaced something. An
// id is read from its leading digits, so "%str12abc%" gives "twelve". Id 0 is in the table so that
// "%str0%" shows the 0 itself stopping the scan, not a missing string. With "%str1%%str-1%%str1%"
// the first reference becomes X, the second stops the scan, and the third stays although id 1
// exists.
TEST(StringManager, ExpansionRules) {
    CDxStringManager strings;
    strings.AddString(0, L"zero");
    strings.AddString(1, L"X");
    strings.AddString(2, L"%str1%");
    strings.AddString(3, L"three");
    strings.AddString(4, L"four");
    strings.AddString(12, L"twelve");
    struct Case {
        const wchar_t* text;
        const wchar_t* expanded;
        bool replaced;
    } cases[] = {
        {L"a%str1%b", L"aXb", true},
        {L"a%str2%b", L"a%str1%b", true}, // one level only
        {L"%str3%%str4%", L"threefour", true},
        {L"x%str0%y%str1%", L"x%str0%y%str1%", false}, // stops at the first reference
        {L"%str12abc%", L"twelve", true},
        {L"[%str99%]", L"[]", true}, // an unknown id expands to nothing
        {L"%str1%%str-1%%str1%", L"X%str-1%%str1%", true},
        {L"%str1", L"%str1", false}, // no closing '%'
        {L"%str%", L"%str%", false},
        {L"%STR1%", L"%STR1%", false},
        {L"", L"", false},
        {L"%str+3%", L"three", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(plat::WideToUtf8(c.text));
        CStringW text(c.text);
        EXPECT_EQ(strings.ExpandStringRefs(text) != FALSE, c.replaced);
        EXPECT_EQ(text.Str(), std::wstring(c.expanded));
    }
    // GetString expands too: id 2 holds "%str1%" and comes back as "X".
    EXPECT_EQ(strings.GetString(2).Str(), L"X"); // the stored text expanded once
    EXPECT_EQ(strings.GetString(0).Str(), L"zero");
    EXPECT_TRUE(strings.GetString(77).IsEmpty());
}

TEST(StringManager, LoadingRules) {
    CDxStringManager strings;
    pugi::xml_document document;
    pugi::xml_node root = Parse(document, R"(<string>
        <s id="1">first</s>
        <s id="1">second</s>
        <s id="2" text="attribute">content</s>
        <s id="3" text="attribute"></s>
        <s id="4" text="attribute"/>
        <s>no id</s>
        <t id="5">not an s</t>
        <s id="6"><![CDATA[<cdata>]]></s>
        <s id="7">&#x4E2D;&amp;&#x6587;</s>
        <s id="8x">leading digits</s>
    </string>)");
    EXPECT_TRUE(strings.LoadFromNode(root));
    struct Case {
        UINT id;
        const wchar_t* text;
    } cases[] = {
        {1, L"first"}, {2, L"content"}, {3, L"attribute"},     {4, L"attribute"},
        {5, L""},      {6, L"<cdata>"}, {7, L"\u4e2d&\u6587"}, {8, L"leading digits"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(strings.GetString(c.id).Str(), std::wstring(c.text)) << c.id;
    // The ids 1, 2, 3, 4, 6, 7 and 8 make seven: the repeated 1 counts once, and the entry without
    // an id and the "t" element are skipped.
    EXPECT_EQ(strings.GetCount(), 7u);
    // A later load only adds.
    pugi::xml_document more;
    EXPECT_TRUE(strings.LoadFromNode(
        Parse(more, R"(<string><s id="1">again</s><s id="9">new</s></string>)")));
    EXPECT_EQ(strings.GetString(1).Str(), L"first");
    EXPECT_EQ(strings.GetString(9).Str(), L"new");
    pugi::xml_document other;
    // The root must be named "string"; under "strings" nothing is added, so id 10 stays empty.
    EXPECT_FALSE(strings.LoadFromNode(Parse(other, R"(<strings><s id="10">x</s></strings>)")));
    EXPECT_TRUE(strings.GetString(10).IsEmpty());
}

TEST(StringManager, LoadsFromTheArchiveThroughTheSystem) {
    std::vector<BYTE> zip = testzip::Build({
        {"string.xml",
         "<string><s id=\"0\">\xE5\xAE\x8B\xE4\xBD\x93</s><s id=\"1\">a%str0%</s></string>"},
        {"bad.xml", "<string><s id=\"1\">"},
        {"empty.xml", ""},
    });
    CDxZipArchive archive;
    ASSERT_TRUE(archive.OpenFromMemory(zip.data(), static_cast<DWORD>(zip.size())));
    EXPECT_EQ(CDxSingleton<CDxStringManager>::GetInstance(), nullptr);
    {
        CDxSystem system(nullptr);
        CDxStringManager* strings = CDxSingleton<CDxStringManager>::GetInstance();
        ASSERT_NE(strings, nullptr);
        // Load takes its bytes from the archive set on the system, so it fails until SetArchive
        // has been called.
        EXPECT_FALSE(strings->Load(L"string.xml")); // no archive yet
        system.SetArchive(&archive);
        EXPECT_FALSE(strings->Load(L"bad.xml"));
        EXPECT_FALSE(strings->Load(L"empty.xml"));
        EXPECT_FALSE(strings->Load(L"missing.xml"));
        // A failed load adds nothing, not even the id 1 that stands in front of the break in
        // bad.xml.
        EXPECT_EQ(strings->GetCount(), 0u);
        EXPECT_TRUE(strings->Load(L"STRING.XML"));
        EXPECT_EQ(strings->GetString(0).Str(), L"\u5b8b\u4f53");
        // String 0 exists here, yet the reference to it stays as text, because id 0 is not
        // expanded.
        EXPECT_EQ(strings->GetString(1).Str(), L"a%str0%");
    }
    EXPECT_EQ(CDxSingleton<CDxStringManager>::GetInstance(), nullptr);
}

} // namespace
