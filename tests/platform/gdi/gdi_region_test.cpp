// Regions as rectangle lists: combining, boxes, hit tests.

#include <platform/gdi.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Combines two rectangles per case and checks the result in three ways: the complexity code that
// CombineRgn and GetRgnBox both return, the bounding box, and one point on each side of the
// border. For an empty result the two points are not used and may stay zero. A separate test
// covers overlap checks, moving a region and calls on a handle that has been deleted.
struct CombineCase {
    std::string name;
    RECT a, b;
    int mode;
    int complexity;
    RECT box;
    POINT inside, outside;
};

class CombineTest : public ::testing::TestWithParam<CombineCase> {};

TEST_P(CombineTest, GivesTheRegion) {
    const CombineCase& c = GetParam();
    HRGN a = CreateRectRgnIndirect(&c.a), b = CreateRectRgnIndirect(&c.b);
    // CombineRgn needs an existing region to write into, so an empty one is made first.
    HRGN out = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(out, a, b, c.mode), c.complexity);
    RECT box{};
    EXPECT_EQ(GetRgnBox(out, &box), c.complexity);
    EXPECT_TRUE(EqualRect(&box, &c.box));
    // An empty region contains no point, so there is nothing to probe inside it.
    if (c.complexity != NULLREGION) {
        EXPECT_TRUE(PtInRegion(out, c.inside.x, c.inside.y));
        EXPECT_FALSE(PtInRegion(out, c.outside.x, c.outside.y));
    }
    for (HRGN r : {a, b, out})
        DeleteObject(r);
}

// Rectangles that share a full edge must merge into one, hence SIMPLEREGION for 0 to 10 joined
// with 10 to 20. A hole leaves the box unchanged, so only the point test notices it.
const CombineCase kCombineCases[] = {
    {"OrDisjoint",
     {0, 0, 10, 10},
     {20, 0, 30, 10},
     RGN_OR,
     COMPLEXREGION,
     {0, 0, 30, 10},
     {25, 5},
     {15, 5}},
    {"OrAdjacentMerges",
     {0, 0, 10, 10},
     {10, 0, 20, 10},
     RGN_OR,
     SIMPLEREGION,
     {0, 0, 20, 10},
     {15, 5},
     {25, 5}},
    {"OrStackedMerges",
     {0, 0, 10, 10},
     {0, 10, 10, 20},
     RGN_OR,
     SIMPLEREGION,
     {0, 0, 10, 20},
     {5, 15},
     {5, 25}},
    {"AndOverlap",
     {0, 0, 10, 10},
     {5, 5, 15, 15},
     RGN_AND,
     SIMPLEREGION,
     {5, 5, 10, 10},
     {7, 7},
     {3, 3}},
    {"AndDisjointIsEmpty",
     {0, 0, 10, 10},
     {20, 20, 30, 30},
     RGN_AND,
     NULLREGION,
     {0, 0, 0, 0},
     {},
     {}},
    {"DiffHole",
     {0, 0, 30, 30},
     {10, 10, 20, 20},
     RGN_DIFF,
     COMPLEXREGION,
     {0, 0, 30, 30},
     {5, 15},
     {15, 15}},
    {"XorOverlap",
     {0, 0, 10, 10},
     {5, 0, 15, 10},
     RGN_XOR,
     COMPLEXREGION,
     {0, 0, 15, 10},
     {12, 5},
     {7, 5}},
    {"Copy", {1, 2, 3, 4}, {0, 0, 0, 0}, RGN_COPY, SIMPLEREGION, {1, 2, 3, 4}, {1, 2}, {3, 4}},
};

INSTANTIATE_TEST_SUITE_P(Gdi, CombineTest, ::testing::ValuesIn(kCombineCases),
                         [](const auto& info) { return info.param.name; });

TEST(Region, RectInRegionOffsetAndBadHandles) {
    HRGN r = CreateRectRgn(10, 10, 20, 20);
    // The region covers pixels 10 to 19, so a rectangle starting at 19 shares one pixel with it
    // and one starting at 20 shares none.
    RECT touching{19, 19, 30, 30}, outside{20, 20, 30, 30};
    EXPECT_TRUE(RectInRegion(r, &touching));
    EXPECT_FALSE(RectInRegion(r, &outside));
    EXPECT_EQ(OffsetRgn(r, 5, 5), SIMPLEREGION);
    // After the move the region covers 15 to 24, so the rectangle that missed it before now
    // overlaps.
    EXPECT_TRUE(RectInRegion(r, &outside));
    // RGN_OR needs two sources; only RGN_COPY can do without the second.
    EXPECT_EQ(CombineRgn(r, r, nullptr, RGN_OR), ERROR);
    DeleteObject(r);
    RECT box;
    EXPECT_EQ(GetRgnBox(r, &box), ERROR); // deleted
    EXPECT_EQ(GetObjectType(r), 0u);
}

} // namespace
