// Split windows: sharing the length among panes by ideal size, minimum size and priority
// (surplus, shortage, below the minimums, hidden panes still counted), dragging a separator
// within the minimum sizes with the ideal size written back, the strip after the last pane,
// one pane alone, "adjustable" 0, the resize cursors, and the pane array's references.

#include "ui/core/test_host.h"

#include <ui/host/DxRealWnd.h>
#include <ui/host/DxSplitWnd.h>

#include <platform/user_display.h>

#include <gtest/gtest.h>

namespace {

using namespace ZeDiruvu;
using dxtest::RootScope;

class SplitTest : public ::testing::Test {
protected:
    SplitTest() : host(600, 100) { DxRegisterHostWindowClasses(); }
    CDxSplitWnd* Build(RootScope& root) {
        return static_cast<CDxSplitWnd*>(root->FindChildById(1));
    }
    static std::vector<RECT> Rects(CDxSplitWnd* split) {
        std::vector<RECT> out;
        for (int i = 0; i < split->GetPaneCount(); ++i)
            out.push_back(split->GetPane(i)->GetRect());
        return out;
    }

    dxtest::Managers managers;
    dxtest::TestHost host;
};

TEST_F(SplitTest, SharingTheLength) {
    struct Case {
        const char* name;
        const char* xml;
        std::vector<RECT> rects;
    };
    const Case cases[] = {
        {"surplus to the higher priority",
         R"(<splitcol id="1" pos="0,0,600,100">
              <splitpane idealsize="200" priority="0"/><splitpane idealsize="20" priority="1"/>
            </splitcol>)",
         {{0, 0, 200, 100}, {205, 0, 600, 100}}},
        {"below the minimums",
         R"(<splitcol id="1" pos="0,0,100,100">
              <splitpane idealsize="200" minsize="80"/><splitpane idealsize="200" minsize="80"/>
            </splitcol>)",
         {{0, 0, 80, 100}, {85, 0, 165, 100}}},
        {"a hidden pane still counted",
         R"(<splitcol id="1" pos="0,0,600,100">
              <splitpane idealsize="100"/><splitpane idealsize="100" show="0"/>
              <splitpane idealsize="100" priority="1"/>
            </splitcol>)",
         {{0, 0, 100, 100}, {0, 0, 0, 0}, {105, 0, 495, 100}}},
        {"shortage in ascending priority",
         R"(<splitcol id="1" pos="0,0,300,100">
              <splitpane idealsize="200" minsize="50"/>
              <splitpane idealsize="200" minsize="50" priority="1"/>
            </splitcol>)",
         {{0, 0, 200, 100}, {205, 0, 300, 100}}},
        {"rows and the \"pane\" element",
         R"(<splitrow id="1" pos="0,0,600,100">
              <pane idealsize="30"/><pane idealsize="20" priority="2"/>
            </splitrow>)",
         {{0, 0, 600, 30}, {0, 35, 600, 100}}},
    };
    for (const Case& c : cases) {
        RootScope root(dxtest::BuildTree(host, c.xml));
        CDxSplitWnd* split = Build(root);
        ASSERT_TRUE(split) << c.name;
        EXPECT_EQ(Rects(split), c.rects) << c.name;
    }
}

TEST_F(SplitTest, DraggingStopsAtTheMinimumsAndWritesTheIdealBack) {
    RootScope root(dxtest::BuildTree(host, R"(<splitcol id="1" pos="0,0,600,100">
        <splitpane idealsize="200" priority="0"/>
        <splitpane idealsize="20" minsize="100" priority="1"/>
      </splitcol>)"));
    CDxSplitWnd* split = Build(root);
    split->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(202, 10));
    EXPECT_EQ(split->GetDraggedSeparator(), 0);
    struct Step {
        int x;
        int nearRight;
    };
    const Step steps[] = {{300, 298}, {700, 495}, {600, 395}, {-200, 0}};
    for (const Step& s : steps) {
        split->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(s.x, 10));
        EXPECT_EQ(split->GetPane(0)->GetRect().right, s.nearRight) << s.x;
        EXPECT_EQ(split->GetPane(1)->GetRect().left, s.nearRight + 5) << s.x;
        int ideal = 0;
        split->GetPaneInfo(0, &ideal, nullptr, nullptr);
        EXPECT_EQ(ideal, s.nearRight) << s.x;
    }
    split->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(0, 10));
    EXPECT_EQ(split->GetDraggedSeparator(), -1);
}

TEST_F(SplitTest, TheStripAfterTheLastPaneDoesNothing) {
    RootScope root(dxtest::BuildTree(host, R"(<splitcol id="1" pos="0,0,600,100">
        <splitpane idealsize="100"/><splitpane idealsize="100" show="0"/>
        <splitpane idealsize="100" priority="1"/>
      </splitcol>)"));
    CDxSplitWnd* split = Build(root);
    std::vector<RECT> before = Rects(split);
    split->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(497, 10));
    EXPECT_EQ(split->GetDraggedSeparator(), 2);
    split->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(450, 10));
    EXPECT_EQ(Rects(split), before);
    split->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(450, 10));
}

TEST_F(SplitTest, SinglePaneAndBack) {
    RootScope root(dxtest::BuildTree(host, R"(<splitcol id="1" pos="0,0,600,100">
        <splitpane idealsize="200"/><splitpane idealsize="20" priority="1"/>
      </splitcol>)"));
    CDxSplitWnd* split = Build(root);
    split->ShowSinglePane(0);
    EXPECT_FALSE(split->GetPane(1)->IsVisible(FALSE));
    EXPECT_EQ(split->GetPane(0)->GetRect(), (RECT{0, 0, 600, 100}));
    split->ShowSinglePane(-1);
    EXPECT_TRUE(split->GetPane(1)->IsVisible(FALSE));
    EXPECT_EQ(split->GetPane(0)->GetRect(), (RECT{0, 0, 200, 100}));
    EXPECT_EQ(split->GetPane(1)->GetRect(), (RECT{205, 0, 600, 100}));
    EXPECT_TRUE(split->SetPaneInfo(0, 100, -1, -1));
    EXPECT_EQ(split->GetPane(1)->GetRect(), (RECT{105, 0, 600, 100}));
    EXPECT_FALSE(split->SetPaneInfo(2, 100, -1, -1));
}

TEST_F(SplitTest, NotAdjustableAndCursors) {
    struct Case {
        const char* xml;
        BOOL drags;
        UINT cursor;
    };
    const Case cases[] = {
        {R"(<splitcol id="1" pos="0,0,600,100" adjustable="0"><splitpane idealsize="200"/><splitpane/></splitcol>)",
         FALSE, 0},
        {R"(<splitcol id="1" pos="0,0,600,100"><splitpane idealsize="200"/><splitpane priority="1"/></splitcol>)",
         TRUE, 32644},
        {R"(<splitrow id="1" pos="0,0,600,100"><splitpane idealsize="20"/><splitpane priority="1"/></splitrow>)",
         TRUE, 32645},
    };
    for (const Case& c : cases) {
        RootScope root(dxtest::BuildTree(host, c.xml));
        CDxSplitWnd* split = Build(root);
        SetCursor(nullptr);
        EXPECT_EQ(split->OnSetCursor(), c.drags) << c.xml;
        EXPECT_EQ(plat::CursorId(GetCursor()), c.cursor) << c.xml;
        split->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(202, 22));
        EXPECT_EQ(split->GetDraggedSeparator() >= 0, c.drags != FALSE) << c.xml;
        split->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(202, 22));
    }
}

TEST_F(SplitTest, SetPaneTakesAReferenceAndReleasesTheOld) {
    auto* replacement = new CDxSplitPane;
    replacement->AddRef(); // the test's own reference
    {
        RootScope root(dxtest::BuildTree(host, R"(<splitcol id="1" pos="0,0,600,100">
            <splitpane idealsize="200"/><splitpane priority="1"/></splitcol>)"));
        CDxSplitWnd* split = Build(root);
        CDxSplitPane* old = split->GetPane(0);
        old->AddRef();
        EXPECT_EQ(old->GetRefCount(), 3); // parent, array, test
        split->InsertChild(replacement);  // the parent takes the creator's reference
        EXPECT_EQ(split->SetPane(0, replacement), 0);
        EXPECT_EQ(replacement->GetRefCount(), 3);
        EXPECT_EQ(old->GetRefCount(), 2);
        EXPECT_EQ(split->SetPane(5, replacement), 2);
        old->Release();
    }
    EXPECT_EQ(replacement->GetRefCount(), 1);
    replacement->Release();
}

} // namespace
