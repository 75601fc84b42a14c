// The six skin kinds drawn from images made of single-colour cells: the colour found at a probe
// names the cell that was drawn. Also the skin and factory managers and owner skins.
#include "ui/core/resources/DxDrawnSkins.h"
#include "ui/core/resources/DxImageSkins.h"
#include "ui/core/resources/DxImgBase.h"
#include "ui/core/resources/DxSkinManager.h"
#include "ui/core/resources/DxSystem.h"
#include "ui/core/resources/DxZipArchive.h"
#include "ui/core/resources/bmp_builder.h"
#include "ui/core/resources/canvas.h"
#include "ui/core/resources/headless.h"
#include "ui/core/resources/zip_builder.h"

#include <gtest/gtest.h>

#include <string>

using namespace ZeDiruvu;
using testdraw::Canvas;

namespace {

// Cell i of a strip, or column c of a sheet.
COLORREF CellColour(int i) {
    // Cell 1 is (45, 180, 70), cell 2 is (70, 160, 140). Neighbours differ by 25 in red and 20 in
    // green, more than the 12 allowed when probing, so one cell cannot pass for another.
    return RGB(20 + i * 25, 200 - i * 20, (i * 70) % 256);
}
// Sheet cell (column, row).
COLORREF SheetColour(int column, int row) {
    // Columns 0 to 8 give red 10 to 210, rows 0 to 2 give green 10, 50 and 90; both steps exceed
    // the probing tolerance of 12.
    return RGB(column * 25 + 10, row * 40 + 10, 200);
}
// The nine zones of a 30 x 30 frame cell with margins 10: zone (zx, zy) in 0..2.
COLORREF ZoneColour(int zx, int zy) {
    return RGB(zx * 100 + 20, zy * 100 + 20, 50);
}

// Copies by iterator, so the many zero bytes in a BMP do not end the string early.
std::string Bytes(const std::vector<BYTE>& v) {
    return std::string(v.begin(), v.end());
}

// Gives each test an archive of generated bitmaps, set on a CDxSystem. A skin loaded from XML
// finds its image there by file name, and its cells can be told apart by colour once drawn.
class SkinTest : public testing::Test {
protected:
    void SetUp() override {
        // The strip has four cells of 25 x 10, the frame nine zones of 10 x 10, and the sheet nine
        // columns by three rows of 10 x 10.
        zip = testzip::Build({
            {"strip.bmp",
             Bytes(testbmp::Build(100, 10, [](int x, int) { return CellColour(x / 25); }))},
            {"frame.bmp", Bytes(testbmp::Build(
                              30, 30, [](int x, int y) { return ZoneColour(x / 10, y / 10); }))},
            {"sheet.bmp", Bytes(testbmp::Build(
                              90, 30, [](int x, int y) { return SheetColour(x / 10, y / 10); }))},
            {"\xE5\x9B\xBE.bmp",
             Bytes(testbmp::Build(8, 8, [](int, int) { return RGB(1, 2, 3); }))},
        });
        ASSERT_TRUE(archive.OpenFromMemory(zip.data(), static_cast<DWORD>(zip.size())));
        system.SetArchive(&archive);
    }

    // Makes a skin the way a skin file does: the element name picks the factory, then the
    // element's attributes fill the skin. The caller must Release the result, which is null for an
    // unknown kind.
    CDxSkinBase* Load(const char* xml) {
        document.reset();
        EXPECT_TRUE(document.load_string(xml));
        // The node belongs to `document`, so the next Load makes it invalid.
        pugi::xml_node element = document.first_child();
        CDxSkinBase* skin = factories().CreateSkin(element.name());
        EXPECT_NE(skin, nullptr);
        if (skin)
            skin->LoadFromXml(element);
        return skin;
    }

    static CDxSkinFactoryManager& factories() {
        return *CDxSingleton<CDxSkinFactoryManager>::GetInstance();
    }
    static CDxSkinManager& skins() { return *CDxSingleton<CDxSkinManager>::GetInstance(); }

    // The order of these members matters: they are destroyed from last to first, so the system
    // goes before the archive it was given, and the archive before the bytes it was opened from.
    std::vector<BYTE> zip;
    CDxZipArchive archive;
    CDxSystem system{nullptr};
    pugi::xml_document document;
};

TEST_F(SkinTest, ImageListCells) {
    // The cell width and the count are derived from each other: 100 / 4 = 25 wide, or 100 / 20 = 5
    // cells. If both are given, both are kept; if neither, the whole image is one cell. Without an
    // image the width is 0, but the count from the XML stays.
    struct Case {
        const char* xml;
        LONG cellWidth;
        int count;
    } cases[] = {
        {"<imagelist file='strip.bmp' states='4'/>", 25, 4},
        {"<imagelist file='strip.bmp' subwidth='20'/>", 20, 5},
        {"<imagelist file='strip.bmp'/>", 100, 1},
        {"<imagelist file='strip.bmp' states='4' subwidth='10'/>", 10, 4},
        {"<imagelist file='missing.bmp' states='4'/>", 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        CDxSkinBase* skin = Load(c.xml);
        ASSERT_NE(skin, nullptr);
        EXPECT_EQ(skin->GetSize().cx, c.cellWidth);
        EXPECT_EQ(skin->GetStateCount(), c.count);
        // IsSingleState has to agree with the count, even in the row where the image is missing.
        EXPECT_EQ(skin->IsSingleState() != FALSE, c.count == 1);
        skin->Release();
    }
}

TEST_F(SkinTest, CellChosenPerState) {
    // The colour at the probe after drawing `state` over a 40 x 40 canvas; CLR_INVALID: nothing.
    const COLORREF untouched = RGB(0, 0, 0);
    // `probe` is a canvas point, not an image point. With margins of 10 on 40 x 40, the frame's
    // corners fill 0 to 9 and 30 to 39 and its middle zones stretch over 10 to 29, so (37, 37) is
    // zone (2, 2) and (20, 2) is zone (1, 0). In the tiled row, x = 30 falls in the second copy of
    // the 25 wide cell. DxScrollbarState packs part, sheet row and direction into one state
    // number: part 2 lies in column 2 when vertical and 7 when horizontal.
    struct Case {
        const char* xml;
        UINT state;
        POINT probe;
        COLORREF colour;
    } cases[] = {
        {"<imagelist file='strip.bmp' states='4'/>", 0, {20, 20}, CellColour(0)},
        {"<imagelist file='strip.bmp' states='4'/>", 2, {20, 20}, CellColour(2)},
        {"<imagelist file='strip.bmp' states='4'/>", 3, {39, 39}, CellColour(3)},
        {"<imagelist file='strip.bmp' states='4'/>", 4, {20, 20}, untouched},
        {"<imagelist file='strip.bmp' states='4' tile='1'/>", 1, {30, 5}, CellColour(1)},
        // Nine-grid: corners unscaled, edges and centre stretched.
        {"<imageframe file='frame.bmp' left='10' top='10'/>", 0, {2, 2}, ZoneColour(0, 0)},
        {"<imageframe file='frame.bmp' left='10' top='10'/>", 0, {20, 2}, ZoneColour(1, 0)},
        {"<imageframe file='frame.bmp' left='10' top='10'/>", 0, {37, 37}, ZoneColour(2, 2)},
        {"<imageframe file='frame.bmp' left='10' top='10'/>", 0, {20, 20}, ZoneColour(1, 1)},
        {"<imageframe file='frame.bmp' left='10' top='10'/>", 1, {20, 20}, untouched},
        // "middle": no top or bottom row, the columns span the full height.
        {"<imageframe file='frame.bmp' left='10' top='10' part='middle'/>",
         0,
         {2, 2},
         ZoneColour(0, 1)},
        {"<imageframe file='frame.bmp' left='10' top='10' part='middle'/>",
         0,
         {37, 38},
         ZoneColour(2, 1)},
        {"<imageframe file='frame.bmp' left='10' top='10' part='middle'/>",
         0,
         {20, 1},
         ZoneColour(1, 1)},
        {"<imageframe file='frame.bmp' left='10' top='10' crbg='ff0000'/>",
         0,
         {20, 20},
         RGB(255, 0, 0)},
        {"<imageframe file='frame.bmp' left='10' top='10' crbg='ff0000'/>",
         0,
         {2, 20},
         ZoneColour(0, 1)},
        // Scroll bar sheet 90 wide: 10 x 10 cells; part 5 row 1 vertical: column 2, grip column 8.
        {"<scrollbar file='sheet.bmp'/>", DxScrollbarState(5, 1, true), {5, 2}, SheetColour(2, 1)},
        {"<scrollbar file='sheet.bmp'/>", DxScrollbarState(5, 1, true), {5, 20}, SheetColour(8, 1)},
        {"<scrollbar file='sheet.bmp'/>",
         DxScrollbarState(0, 0, true),
         {20, 20},
         SheetColour(0, 0)},
        {"<scrollbar file='sheet.bmp'/>",
         DxScrollbarState(2, 2, false),
         {20, 20},
         SheetColour(7, 2)},
        {"<scrollbar file='sheet.bmp'/>",
         DxScrollbarState(1, 0, false),
         {20, 20},
         SheetColour(5, 0)},
        {"<scrollbar file='sheet.bmp'/>",
         DxScrollbarState(10, 0, true),
         {20, 20},
         SheetColour(8, 0)},
        {"<scrollbar file='sheet.bmp'/>", DxScrollbarState(5, 3, true), {20, 20}, untouched},
        {"<scrollbar file='sheet.bmp'/>", DxScrollbarState(4, 0, true), {20, 20}, untouched},
        // Button: index 0 normal, 1 hover, 2 pushed, 3 disabled (face only); beyond: nothing.
        {"<button bg='101010' bgup='ff0000' bgdown='ff0000' bguppush='00ff00' "
         "bgdownpush='00ff00'/>",
         0,
         {20, 20},
         RGB(255, 0, 0)},
        {"<button bg='101010' bgup='ff0000' bgdown='ff0000' bguppush='00ff00' "
         "bgdownpush='00ff00'/>",
         2,
         {20, 20},
         RGB(0, 255, 0)},
        {"<button bg='101010' bgup='ff0000' bgdown='ff0000' bguppush='00ff00' "
         "bgdownpush='00ff00'/>",
         3,
         {20, 20},
         RGB(16, 16, 16)},
        {"<button bg='101010' bgup='ff0000' bgdown='ff0000' bguppush='00ff00' "
         "bgdownpush='00ff00'/>",
         4,
         {20, 20},
         untouched},
        {"<button border='0000ff'/>", 0, {20, 0}, RGB(0, 0, 255)},
        // Gradation: a band of 10 from the top, the rest the "to" colour.
        {"<gradation from='000000' to='ff0000' direction='vert' size='10'/>",
         0,
         {20, 30},
         RGB(255, 0, 0)},
        {"<gradation from='0000ff' to='ff0000' direction='vert' size='10'/>",
         0,
         {20, 0},
         RGB(0, 0, 255)},
        {"<gradation from='0000ff' to='ff0000' direction='horz'/>", 7, {0, 20}, RGB(0, 0, 255)},
    };
    for (const Case& c : cases) {
        // Many rows share their XML, so the state is needed to tell which one failed.
        SCOPED_TRACE(std::string(c.xml) + " state " + std::to_string(c.state));
        CDxSkinBase* skin = Load(c.xml);
        ASSERT_NE(skin, nullptr);
        // The canvas starts black, so `untouched` means that the draw painted nothing at the
        // probe.
        Canvas canvas(40, 40, 0x40);
        skin->Draw(canvas.dc, RECT{0, 0, 40, 40}, c.state, 255);
        COLORREF got = canvas.Colour(c.probe.x, c.probe.y);
        // Gradients and scaling may be a step off in each channel.
        EXPECT_NEAR(GetRValue(got), GetRValue(c.colour), 12);
        EXPECT_NEAR(GetGValue(got), GetGValue(c.colour), 12);
        EXPECT_NEAR(GetBValue(got), GetBValue(c.colour), 12);
        // find() returning 0 means that the XML starts with this element. Only the button and
        // gradation skins, which use no image, are held to keeping alpha here.
        if (std::string(c.xml).find("<button") == 0 || std::string(c.xml).find("<gradation") == 0)
            EXPECT_EQ(canvas.Alpha(c.probe.x, c.probe.y), 0x40);
        skin->Release();
    }
}

TEST_F(SkinTest, FrameMarginsAndAttributes) {
    CDxSkinBase* frame = Load("<imageframe file='frame.bmp' left='4' top='3'/>");
    RECT margins = static_cast<CDxSkinImgFrame*>(frame)->GetMargins();
    // Right and bottom were not given and take over left and top: 4 and 3.
    EXPECT_EQ(margins.right, 4);
    EXPECT_EQ(margins.bottom, 3);
    // An unknown value is refused with E_FAIL, while an accepted one gives a different result: 0
    // here, 1 for "border" below.
    EXPECT_EQ(frame->SetAttribute("part", "sideways", FALSE), E_FAIL);
    EXPECT_EQ(frame->SetAttribute("part", "left", FALSE), 0);
    EXPECT_EQ(static_cast<CDxSkinImgFrame*>(frame)->GetParts(), 0x0Fu);
    frame->Release();
    // Margins too large for the cell: no right or bottom default, and drawing stays inside.
    CDxSkinBase* wide = Load("<imageframe file='frame.bmp' left='20' top='20'/>");
    // A left margin of 20 leaves 10 of the 30 pixel cell, so a right margin of 20 would overlap
    // it; the default then stays 0, and likewise at the bottom.
    margins = static_cast<CDxSkinImgFrame*>(wide)->GetMargins();
    EXPECT_EQ(margins.right, 0);
    EXPECT_EQ(margins.bottom, 0);
    Canvas canvas(10, 10);
    // The target is smaller than the left margin alone. No pixel is compared; the draw just has to
    // cope with zones that have no room.
    wide->Draw(canvas.dc, RECT{0, 0, 10, 10}, 0, 255);
    wide->Release();

    CDxSkinBase* border = Load("<menuborder file='frame.bmp' border='2,3'/>");
    // Four numbers set all four sides and replace the "2,3" from the XML.
    EXPECT_EQ(border->SetAttribute("border", "4,5,6,7", FALSE), 1);
    RECT b = static_cast<CDxSkinMenuBorder*>(border)->GetBorder();
    EXPECT_EQ(b.left, 4);
    EXPECT_EQ(b.bottom, 7);
    border->Release();
    CDxSkinBase* partial = Load("<menuborder border='2,3'/>");
    b = static_cast<CDxSkinMenuBorder*>(partial)->GetBorder();
    EXPECT_EQ(b.left, 2);
    EXPECT_EQ(b.top, 3);
    // Two numbers set only left and top; right keeps its default of 1.
    EXPECT_EQ(b.right, 1);
    partial->Release();

    CDxSkinBase* gradation = Load("<gradation/>");
    EXPECT_EQ(gradation->SetAttribute("direction", "diagonal", FALSE), E_FAIL);
    EXPECT_EQ(gradation->SetAttribute("nosuch", "1", FALSE), E_FAIL);
    gradation->Release();

    // A cell width of 0 divides nothing.
    CDxSkinBase* list = factories().CreateSkin("imagelist");
    list->SetSubWidth(0);
    EXPECT_EQ(list->GetStateCount(), 1);
    list->Release();
    // The same zero through the XML, this time with an image present: the count must still be 1
    // and not come from a division of the width.
    CDxSkinBase* sized = Load("<imagelist file='strip.bmp' states='0' subwidth='0'/>");
    EXPECT_EQ(sized->GetStateCount(), 1);
    sized->Release();
}

TEST_F(SkinTest, KindsAndFactories) {
    // `base` is the direct base class name, or null where none is checked.
    struct Case {
        const char* kind;
        const char* base;
    } cases[] = {
        {"imagelist", nullptr},       {"imageframe", "imagelist"}, {"scrollbar", "imageframe"},
        {"menuborder", "imageframe"}, {"button", nullptr},         {"gradation", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        CDxSkinBase* skin = factories().CreateSkin(c.kind);
        ASSERT_NE(skin, nullptr);
        EXPECT_STREQ(skin->GetClassName(), c.kind);
        EXPECT_TRUE(skin->IsKindOf(c.kind));
        if (c.base) {
            EXPECT_STREQ(skin->GetBaseClassName(), c.base);
            // The kind test has to accept a base name too, not just the skin's own.
            EXPECT_TRUE(skin->IsKindOf(c.base));
        }
        EXPECT_FALSE(skin->IsKindOf("dxwindow"));
        skin->Release();
    }
    // Kind names are case-sensitive, so this spelling finds no factory.
    EXPECT_EQ(factories().CreateSkin("Imagelist"), nullptr);
    EXPECT_EQ(factories().GetCount(), 6u);
    // The kind is already registered: FALSE refuses to replace it, TRUE does replace it.
    EXPECT_FALSE(factories().RegisterFactory(CTplSkinFactory<CDxSkinButton>(), FALSE));
    EXPECT_TRUE(factories().RegisterFactory(CTplSkinFactory<CDxSkinButton>(), TRUE));
    // Removal comes last because the loop above still needs the button kind. A second removal
    // finds nothing and reports that.
    EXPECT_TRUE(factories().UnregisterFactory("button"));
    EXPECT_FALSE(factories().UnregisterFactory("button"));
    EXPECT_EQ(factories().CreateSkin("button"), nullptr);
}

TEST_F(SkinTest, ManagerNamesOwnersAndSharedImages) {
    pugi::xml_document file;
    // The list mixes usable entries with a repeated name, a missing name and an unknown kind. In
    // the last one, &#x56FE; is the character whose UTF-8 bytes E5 9B BE name the bitmap in the
    // fixture's archive.
    ASSERT_TRUE(file.load_string(R"(<skins>
        <imagelist name="a" file="strip.bmp" states="4"/>
        <imagelist name="a" file="frame.bmp"/>
        <imagelist name="b" file="strip.bmp" states="2"/>
        <imageframe file="frame.bmp"/>
        <nosuchkind name="c"/>
        <button name="login.ok" owner="login"/>
        <gradation name="login.bg" owner="login"/>
        <imagelist name="u" file="&#x56FE;.bmp"/>
    </skins>)"));
    // Entries that cannot be used do not make the load fail; they are left out.
    EXPECT_TRUE(skins().LoadFromNode(file.first_child()));
    ASSERT_NE(skins().GetSkin("a"), nullptr);
    EXPECT_EQ(skins().GetSkin("a")->GetStateCount(), 4); // the first "a" wins
    EXPECT_EQ(skins().GetSkin("c"), nullptr);
    // Skins with an owner are not made while loading, but when CreateSkins is called for that
    // owner.
    EXPECT_EQ(skins().GetSkin("login.ok"), nullptr);
    // These are "a", "b" and "u".
    EXPECT_EQ(skins().GetCount(), 3u);
    // Two skins naming one file share the image.
    EXPECT_EQ(skins().GetSkin("a")->GetImage(), skins().GetSkin("b")->GetImage());
    ASSERT_NE(skins().GetSkin("u")->GetImage(), nullptr); // a UTF-8 entry name
    EXPECT_FALSE(skins().GetSkin("u")->GetImage()->IsNull());
    EXPECT_EQ(DxGetSkin("b"), skins().GetSkin("b"));

    EXPECT_EQ(skins().CreateSkins("login"), 2);
    // GetSkin gives a plain pointer that the test does not Release; it is used again after the
    // removal.
    CDxSkinBase* ok = skins().GetSkin("login.ok");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->GetOwner(), CStringA("login"));
    EXPECT_EQ(skins().RemoveSkinsByOwner("login"), 2);
    EXPECT_EQ(skins().GetSkin("login.ok"), nullptr);
    // An empty owner matches nothing, although "a", "b" and "u" have no owner; otherwise this call
    // would remove them.
    EXPECT_EQ(skins().RemoveSkinsByOwner(""), 0);
    // A window may still hold a removed skin: it still draws.
    Canvas canvas(10, 10);
    ok->Draw(canvas.dc, RECT{0, 0, 10, 10}, 0, 255);
    // Opening the host again makes the skins again.
    EXPECT_EQ(skins().CreateSkins("login"), 2);

    pugi::xml_document wrong;
    ASSERT_TRUE(wrong.load_string("<skin/>"));
    // The root element must be "skins"; "skin" is refused.
    EXPECT_FALSE(skins().LoadFromNode(wrong.first_child()));
}

TEST_F(SkinTest, LoadsFromTheArchive) {
    std::vector<BYTE> withSkins = testzip::Build({
        {"skin.xml", "<skins><imagelist name='s' file='x.bmp'/></skins>"},
        {"bad.xml", "<skins><imagelist"},
    });
    CDxZipArchive other;
    ASSERT_TRUE(other.OpenFromMemory(withSkins.data(), static_cast<DWORD>(withSkins.size())));
    // Loading follows the system's current archive, so swapping it is enough to change where the
    // XML and the images come from.
    system.SetArchive(&other);
    // Broken XML and, in the next line, a missing entry both give FALSE; neither stops the good
    // file from loading afterwards.
    EXPECT_FALSE(skins().Load(L"bad.xml"));
    EXPECT_FALSE(skins().Load(L"missing.xml"));
    EXPECT_TRUE(skins().Load(L"skin.xml"));
    // The skin is registered although its image entry does not exist.
    ASSERT_NE(skins().GetSkin("s"), nullptr);
    EXPECT_EQ(skins().GetSkin("s")->GetImage(), nullptr); // missing entry: no image
    // `other` is a local and is destroyed before the fixture's system, which must not be left
    // pointing to it.
    system.SetArchive(&archive);
}

} // namespace
