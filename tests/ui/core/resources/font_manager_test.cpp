// Shared fonts: cache keys, derived metrics, and a default font that is replaced while in use.
#include "ui/core/resources/DxFontManager.h"
#include "ui/core/resources/headless.h"

#include <gtest/gtest.h>

#include <cwchar>

using namespace ZeDiruvu;

namespace {

// Requests fonts from a CDxFontManager by flags and face, then reads the LOGFONTW back from the
// handle, so the checks see what GDI was really given. Equal handles stand for a shared cache
// entry, different ones for separate fonts. The tests delete no font, as the handles belong to the
// manager. Replacing the default affects later requests but not the fonts already handed out.
LOGFONTW FontOf(HFONT font) {
    LOGFONTW lf = {};
    EXPECT_EQ(GetObjectW(font, sizeof(lf), &lf), static_cast<int>(sizeof(lf)));
    return lf;
}

TEST(FontManager, KeyHashIsTheFramework) {
    CDxFontKeyHash hash;
    // The hash folds case, as does the comparison below; both must agree, or equal keys would land
    // in different buckets.
    EXPECT_EQ(hash(CDxFontKey{L"Tahoma", 0}), 0xC6FB5751u);
    EXPECT_EQ(hash(CDxFontKey{L"TAHOMA", 0}), 0xC6FB5751u);
    EXPECT_EQ(hash(CDxFontKey{L"", 0}), 1u);
    EXPECT_TRUE((CDxFontKey{L"Arial", 4} == CDxFontKey{L"aRIAL", 4}));
    EXPECT_FALSE((CDxFontKey{L"Arial", 4} == CDxFontKey{L"Arial", 5}));
}

TEST(FontManager, DerivedFonts) {
    CDxFontManager fonts;
    LOGFONTW base = FontOf(fonts.GetFont(0, nullptr));
    // A negative lfHeight asks for a character height of 11 rather than a cell height.
    EXPECT_EQ(base.lfHeight, -11);
    EXPECT_STREQ(base.lfFaceName, L"Tahoma");
    EXPECT_EQ(base.lfQuality, ANTIALIASED_QUALITY);
    // The low bits choose the style: 1 italic, 2 underline, 4 bold. The second byte changes the
    // size and 0x8000 reverses it: 0x0204 gives -11 - 2 = -13, and 0x8204 gives -11 + 2 = -9.
    struct Case {
        DWORD flags;
        const wchar_t* face;
        LONG height;
        LONG weight;
        BYTE italic;
        BYTE underline;
        const wchar_t* faceName;
    } cases[] = {
        {0x0000, L"Tahoma", -11, 400, 0, 0, L"Tahoma"},
        {0x0204, nullptr, -13, 700, 0, 0, L"Tahoma"},
        {0x8204, nullptr, -9, 700, 0, 0, L"Tahoma"},
        {0x0001, L"Arial", -11, 400, 1, 0, L"Arial"},
        {0x0002, nullptr, -11, 400, 0, 1, L"Tahoma"},
        {0x10004, nullptr, -11, 700, 0, 0, L"Tahoma"},
        {0x0008, nullptr, -11, 400, 0, 0, L"Tahoma"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        HFONT font = fonts.GetFont(c.flags, c.face);
        // Even the first row differs from the default font: flags 0 with a named face makes a
        // derived font, with another quality.
        EXPECT_NE(font, fonts.GetFont(0, nullptr));
        LOGFONTW lf = FontOf(font);
        EXPECT_EQ(lf.lfHeight, c.height);
        EXPECT_EQ(lf.lfWeight, c.weight);
        EXPECT_EQ(lf.lfItalic, c.italic);
        EXPECT_EQ(lf.lfUnderline, c.underline);
        EXPECT_STREQ(lf.lfFaceName, c.faceName);
        EXPECT_EQ(lf.lfQuality, CLEARTYPE_NATURAL_QUALITY);
    }
    // Equal requests share one font; case does not matter; flags beyond 16 bits do not count.
    EXPECT_EQ(fonts.GetFont(4, L"Arial"), fonts.GetFont(4, L"ARIAL"));
    EXPECT_EQ(fonts.GetFont(0x10004, nullptr), fonts.GetFont(4, L""));
    // The overload with separate arguments packs them into the same flags: bold is 4 and +2 is
    // 0x0200, together 0x0204; -2 adds 0x8000.
    EXPECT_EQ(fonts.GetFont(TRUE, FALSE, FALSE, 2, nullptr), fonts.GetFont(0x0204, nullptr));
    EXPECT_EQ(fonts.GetFont(TRUE, FALSE, FALSE, -2, nullptr), fonts.GetFont(0x8204, nullptr));
    EXPECT_EQ(fonts.GetFont(FALSE, TRUE, TRUE, 0, L"Arial"), fonts.GetFont(0x0003, L"Arial"));
    // Faces are cut to 31 characters.
    std::wstring longFace(40, L'x');
    // LOGFONTW has room for 32 characters with the terminator, so 40 and 31 letters must give the
    // same key.
    EXPECT_EQ(fonts.GetFont(0, longFace.c_str()), fonts.GetFont(0, longFace.substr(0, 31).c_str()));
}

TEST(FontManager, ReplacedDefaultStaysValidWhileInUse) {
    CDxFontManager fonts;
    HFONT old = fonts.GetFont(0, nullptr);
    HFONT bold = fonts.GetFont(4, nullptr);
    // The size may come with either sign: 12 here and -12 further down both end as lfHeight -12.
    fonts.SetDefaultFont(L"\u5b8b\u4f53", 12);
    HFONT current = fonts.GetFont(0, nullptr);
    EXPECT_NE(current, old);
    // A style or DC may still hold the old default: it is still a font.
    EXPECT_EQ(GetObjectType(old), static_cast<DWORD>(OBJ_FONT));
    LOGFONTW lf = FontOf(current);
    EXPECT_EQ(lf.lfHeight, -12);
    EXPECT_STREQ(lf.lfFaceName, L"\u5b8b\u4f53");
    // Fonts cached before keep their metrics; new requests follow the new default.
    EXPECT_EQ(fonts.GetFont(4, nullptr), bold);
    EXPECT_EQ(FontOf(bold).lfHeight, -11);
    // This font was not cached before the change, so it derives from the new default: -12 - 2 =
    // -14.
    EXPECT_EQ(FontOf(fonts.GetFont(0x0204, nullptr)).lfHeight, -14);
    fonts.SetDefaultFont(L"Tahoma", -12);
    EXPECT_EQ(FontOf(fonts.GetFont(0, nullptr)).lfHeight, -12);
    EXPECT_EQ(GetObjectType(current), static_cast<DWORD>(OBJ_FONT));
}

} // namespace
