// Placement: the "pos" grammar, its evaluation, size modes, flow, explicit moves. Numbers never
// depend on the process locale.

#include "ui/core/test_host.h"

#include "support/DecimalCommaLocale.h"

#include <ui/core/resources/DxFontManager.h>

#include <gtest/gtest.h>

#include <string>

using namespace ZeDiruvu;
using dxtest::RootScope;

namespace {

// One call of the evaluator. The item lists kind, negative flag and value: kind 0 counts from an
// edge, 1 from the centre, 2 is a percentage. The two edges bound the parent's area along one
// axis.
struct PosItemCase {
    const char* name;
    DXPOSITEM item;
    int nearEdge, farEdge;
    int expected;
};

class PosItem : public ::testing::TestWithParam<PosItemCase> {};

TEST_P(PosItem, Evaluates) {
    const auto& c = GetParam();
    EXPECT_EQ(DxEvalPosItem(c.item, c.nearEdge, c.farEdge), c.expected);
}

// Results are cut to whole pixels: 100 + 10.9 gives 110, and half of 301 gives 150. The negative
// flag makes kind 0 count back from the far edge (400 - 10 = 390) and kind 1 go left of the centre
// (50 - 5 = 45), but it changes nothing for a percentage. Percentages stop at 100 and are taken of
// the area's length, then added to its near edge: 100 + 25 % of 200 = 150.
INSTANTIATE_TEST_SUITE_P(
    Table, PosItem,
    ::testing::Values(PosItemCase{"FromNear", {0, 0, 10.9f}, 100, 400, 110},
                      PosItemCase{"FromFar", {0, 1, 10.0f}, 100, 400, 390},
                      PosItemCase{"FromFarZero", {0, 1, 0.0f}, 0, 301, 301},
                      PosItemCase{"Centre", {1, 0, 0.0f}, 0, 301, 150},
                      PosItemCase{"CentreMinus", {1, 1, 5.0f}, 0, 100, 45},
                      PosItemCase{"Percent", {2, 0, 50.0f}, 0, 301, 150},
                      PosItemCase{"PercentClamped", {2, 0, 150.0f}, 0, 200, 200},
                      PosItemCase{"PercentSignIgnored", {2, 1, 50.0f}, 0, 200, 100},
                      PosItemCase{"PercentOffsetArea", {2, 0, 25.0f}, 100, 300, 150}),
    [](const auto& info) { return std::string(info.param.name); });

struct ParseCase {
    const char* name;
    const char* text;
    int count;
    DXPOSITEM first;
};

class PosParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(PosParse, Reads) {
    const auto& c = GetParam();
    DXPOSITION pos{};
    ASSERT_TRUE(DxParsePosition(c.text, &pos));
    EXPECT_EQ(pos.count, c.count);
    // With a count of 0 there is no item to compare, so such rows leave the expected item empty.
    if (c.count) {
        EXPECT_EQ(pos.items[0].kind, c.first.kind);
        EXPECT_EQ(pos.items[0].negative, c.first.negative);
        EXPECT_FLOAT_EQ(pos.items[0].value, c.first.value);
    }
}

// Only two or four items make a position. One or three still parse successfully but leave a count
// of 0, and a fifth is dropped. In "%-50.5" the sign goes into the negative flag and the value
// stays 50.5. Text that is not a number reads as 0 and does not fail.
INSTANTIATE_TEST_SUITE_P(Table, PosParse,
                         ::testing::Values(ParseCase{"Two", "10,20", 2, {0, 0, 10.0f}},
                                           ParseCase{"Four", "0,0,-0,-0", 4, {0, 0, 0.0f}},
                                           ParseCase{"One", "10", 0, {}},
                                           ParseCase{"Three", "1,2,3", 0, {}},
                                           ParseCase{"FifthIgnored", "1,2,3,4,5", 4, {0, 0, 1.0f}},
                                           ParseCase{"Prefixes", "%-50.5,|3", 2, {2, 1, 50.5f}},
                                           ParseCase{"Spaces", " 7, 8", 2, {0, 0, 7.0f}},
                                           ParseCase{"NotANumber", "x,y", 2, {0, 0, 0.0f}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Empty text fails outright, unlike "10", which succeeds with a count of 0.
TEST(PosParseEmpty, IsRejected) {
    DXPOSITION pos{};
    EXPECT_FALSE(DxParsePosition("", &pos));
}

// One child laid out in a parent whose layout area is (100, 100, 400, 300).
struct PlaceCase {
    const char* name;
    const char* attributes;
    // In the host's coordinates, not the parent's: pos "10,20" starts at (110, 120).
    RECT expected;
};

class Placement : public ::testing::TestWithParam<PlaceCase> {
protected:
    // Declared before the host, so it is constructed first and destroyed after it.
    dxtest::Managers managers;
    dxtest::TestHost host{500, 400};
};

TEST_P(Placement, GivesTheRectangle) {
    const auto& c = GetParam();
    std::string xml =
        std::string(R"(<div pos="100,100,400,300"><div id="1" )") + c.attributes + "/></div>";
    RootScope root(dxtest::BuildTree(host, xml.c_str()));
    CDxWindow* w = root->FindChildById(1);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetRect(), c.expected);
}

// With two numbers, pos2type names the part of the child that sits on the point. For a 50 by 30
// child at (110, 120), "rightbottom" gives a top-left of (60, 90) and "center" gives (85, 105). A
// clamped percentage limits only the point, so the child may still reach past the area, from 400
// to 410. An automatic size without text is 0. Full width beside a pos falls back to that, whereas
// full height beside a pos drops the pos and starts at the area's corner. "100%" as a width means
// 100 pixels.
INSTANTIATE_TEST_SUITE_P(
    Table, Placement,
    ::testing::Values(
        PlaceCase{"Point", R"(pos="10,20" width="50" height="30")", {110, 120, 160, 150}},
        PlaceCase{"RightBottom",
                  R"(pos="10,20" width="50" height="30" pos2type="rightbottom")",
                  {60, 90, 110, 120}},
        PlaceCase{"Center",
                  R"(pos="10,20" width="50" height="30" pos2type="center")",
                  {85, 105, 135, 135}},
        PlaceCase{"RightTop",
                  R"(pos="10,20" width="50" height="30" pos2type="righttop")",
                  {60, 120, 110, 150}},
        PlaceCase{"LeftBottom",
                  R"(pos="10,20" width="50" height="30" pos2type="leftbottom")",
                  {110, 90, 160, 120}},
        PlaceCase{"FromFarEdges", R"(pos="-10,-20" width="5" height="5")", {390, 280, 395, 285}},
        PlaceCase{"FillsTheArea", R"(pos="0,0,-0,-0")", {100, 100, 400, 300}},
        PlaceCase{"Normalised", R"(pos="50,50,10,10")", {110, 110, 150, 150}},
        PlaceCase{"PercentClamped", R"(pos="%150,0" width="10" height="10")", {400, 100, 410, 110}},
        PlaceCase{"FullWidthWithPosIsAuto",
                  R"(pos="10,10" width="full" height="5")",
                  {110, 110, 110, 115}},
        PlaceCase{"FullHeightWithPosTakesTheCorner",
                  R"(pos="10,10" width="7" height="full")",
                  {100, 100, 107, 300}},
        PlaceCase{"FullBoth", R"(width="full" height="full")", {100, 100, 400, 300}},
        PlaceCase{"PercentTextIsFixed", R"(width="100%" height="3")", {100, 100, 200, 103}},
        PlaceCase{"MissingWidthIsAuto", R"(height="3")", {100, 100, 100, 103}},
        PlaceCase{"FullIsCaseSensitive", R"(width="Full" height="3")", {100, 100, 100, 103}}),
    [](const auto& info) { return std::string(info.param.name); });

class Layout : public ::testing::Test {
protected:
    dxtest::Managers managers;
    dxtest::TestHost host{400, 300};
};

TEST_F(Layout, ChildrenWithoutPosFlowLeftToRight) {
    RootScope root(dxtest::BuildTree(host, R"(
        <div id="1" width="30" height="10"/><div id="2" width="40" height="10"/>
        <div id="3" width="50" height="10"/><div id="4" width="5" height="5" sep="10"/>)"));
    // Each left is the previous right plus a gap, 2 by default: 0 + 30 + 2 = 32, then 32 + 40 + 2
    // = 74. The fourth child's own sep replaces the gap before it: 74 + 50 + 10 = 134.
    const int lefts[] = {0, 32, 74, 134};
    for (UINT id = 1; id <= 4; ++id)
        EXPECT_EQ(root->FindChildById(id)->GetRect().left, lefts[id - 1]) << id;
}

// An explicit move outranks the pos attribute until its flag is cleared, and the pos is kept
// meanwhile, so the next layout can return to it.
TEST_F(Layout, AMovedWindowStaysThroughParentLayouts) {
    RootScope root(dxtest::BuildTree(host, R"(<div id="1" pos="1,1" width="10" height="10"/>)"));
    CDxWindow* w = root->FindChildById(1);
    w->MoveWindow(RECT{50, 60, 70, 80});
    root->LayoutChildren();
    EXPECT_EQ(w->GetRect(), (RECT{50, 60, 70, 80}));
    // A size of -1 keeps the current one: the width stays 20, so the right edge is 25, while the
    // height becomes 4.
    w->SetWindowPos(5, 6, -1, 4);
    EXPECT_EQ(w->GetRect(), (RECT{5, 6, 25, 10}));
    // The second argument holds the flags to remove. Removing the flag moves nothing by itself;
    // the layout that follows does.
    w->SetLayoutFlags(0, DXLF_EXPLICIT_POS);
    root->LayoutChildren();
    EXPECT_EQ(w->GetRect(), (RECT{1, 1, 11, 11}));
}

TEST_F(Layout, FixedSizeTakesEffectAtTheNextPlacement) {
    RootScope root(dxtest::BuildTree(host, R"(<div id="1" width="10"/>)"));
    CDxWindow* w = root->FindChildById(1);
    EXPECT_EQ(w->GetRect().bottom, 0);
    w->SetFixedSize(20, 30);
    // The new size is only stored so far. The rectangle keeps the old width of 10 and the
    // automatic height of 0 until the parent lays out its children.
    EXPECT_EQ(w->GetRect(), (RECT{0, 0, 10, 0}));
    root->LayoutChildren();
    EXPECT_EQ(w->GetRect(), (RECT{0, 0, 20, 30}));
}

// The margin is taken off all four sides, so 100 by 50 with a margin of 5 leaves a client area
// from (5, 5) to (95, 45).
TEST_F(Layout, SizeIsSentAfterPlacementWithTheClientSize) {
    RootScope root(dxtest::BuildTree(host, R"(<div id="1" pos="0,0,100,50" margin="5"/>)"));
    RECT client;
    root->FindChildById(1)->GetClientRect(&client);
    EXPECT_EQ(client, (RECT{5, 5, 95, 45}));
}

TEST_F(Layout, ChangingPosAtRunTimePlacesAgain) {
    RootScope root(dxtest::BuildTree(host, R"(<div id="1" pos="0,0" width="10" height="10"/>)"));
    CDxWindow* w = root->FindChildById(1);
    // Building the tree may have recorded entries of its own; only those caused by the attribute
    // change are to be counted.
    host.invalidated.clear();
    EXPECT_EQ(w->SetAttribute("pos", "20,30", FALSE), 0);
    // Two records make both sizes automatic again; without text that is 0 by 0.
    EXPECT_EQ(w->GetRect(), (RECT{20, 30, 20, 30}));
    EXPECT_EQ(host.invalidated.size(), 2u);
}

// Checks relations and not exact pixels, since text sizes depend on the fonts installed. New text
// resizes the window at once, without a layout call.
TEST_F(Layout, AutomaticSizesMeasureTheText) {
    RootScope root(dxtest::BuildTree(host, R"(
        <div id="1" pos="0,0">Hello</div>
        <div id="2" pos="0,50" maxwidth="60" textmode="0" valign="top" align="left">one two three four five six</div>)"));
    CDxWindow* line = root->FindChildById(1);
    RECT first = line->GetRect();
    EXPECT_GT(first.right - first.left, 0);
    EXPECT_GT(first.bottom - first.top, 0);
    line->SetText(L"Hello, a much longer caption");
    EXPECT_GT(line->GetRect().right, first.right);
    RECT wrapped = root->FindChildById(2)->GetRect();
    EXPECT_LE(wrapped.right - wrapped.left, 60);
    // In whole pixels this means at least twice the height of the single line, so the text did
    // wrap within its 60 pixels.
    EXPECT_GT(wrapped.bottom - wrapped.top, 2 * (first.bottom - first.top) - 1);
}

// A host's DCs start with the framework's default font, so an automatic size is measured in it
// (not in the font a bare DC starts with), whatever size the application gave it.
TEST_F(Layout, AutomaticSizesMeasureInTheFontTheTextIsDrawnWith) {
    CDxFontManager fonts;
    // Has to stay the same as the caption in the layout below, as the two are measured against
    // each other.
    const wchar_t kText[] = L"Wide caption WWW";
    for (int size : {9, 12, 20}) {
        SCOPED_TRACE(size);
        // Set before the tree is built, because the caption is measured while building.
        fonts.SetDefaultFont(L"Tahoma", size);
        RootScope root(dxtest::BuildTree(host, R"(<div id="1" pos="0,0">Wide caption WWW</div>)"));
        const RECT measured = root->FindChildById(1)->GetRect();
        HDC dc = CreateCompatibleDC(nullptr);
        SelectObject(dc, DxDefaultFont());
        // A rectangle far larger than the text, so that it cannot limit the measurement.
        // DT_CALCRECT shrinks it to the text's size and draws nothing.
        RECT drawn{0, 0, 32767, 32767};
        DrawTextW(dc, kText, -1, &drawn, DT_SINGLELINE | DT_CALCRECT);
        DeleteDC(dc);
        EXPECT_EQ(measured.right - measured.left, drawn.right - drawn.left);
        EXPECT_EQ(measured.bottom - measured.top, drawn.bottom - drawn.top);
    }
}

class LayoutUnderCommaLocale : public qeltest::DecimalCommaLocale {
protected:
    dxtest::Managers managers;
    dxtest::TestHost host{400, 300};
};

// A reader that followed the locale would stop at the point and take 50, placing the child at 200.
// The fraction moves it to 202, so the two outcomes differ by whole pixels. The comma must still
// separate the two items.
TEST_F(LayoutUnderCommaLocale, PositionsReadTheDecimalPoint) {
    DXPOSITION pos{};
    ASSERT_TRUE(DxParsePosition("%10.5,0", &pos));
    EXPECT_FLOAT_EQ(pos.items[0].value, 10.5f);
    RootScope root(dxtest::BuildTree(host, R"(<div id="1" pos="%50.5,0" width="4" height="4"/>)"));
    EXPECT_EQ(root->FindChildById(1)->GetRect().left, 202); // 50.5 % of 400
}

} // namespace
