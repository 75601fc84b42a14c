// Layout tags and their factories.

#include "ui/core/test_host.h"

#include <ui/core/DxPanel.h>
#include <ui/core/DxSpacing.h>

#include <gtest/gtest.h>

using namespace ZeDiruvu;
using dxtest::RootScope;

namespace {

// The static tag is what a factory built from this class registers under, while the virtual class
// name is what a created window reports. The tests look windows up by the first and tell them
// apart by the second.
class Button : public CDxWindow {
public:
    static LPCSTR GetTagName() { return "button"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
};

// Shares the tag of its base so that the two factories compete for one name. The differing class
// name shows which of them built a window.
class OtherButton : public Button {
public:
    static LPCSTR GetTagName() { return "button"; }
    LPCSTR GetClassName() const override { return "otherbutton"; }
};

class Factories : public ::testing::Test {
protected:
    dxtest::Managers managers;
};

// Lookup is by exact tag, so "Div" finds nothing where "div" does. "dxwindow" is a base class name
// and not a tag that can be created, and a null tag gives null.
TEST_F(Factories, TagsAreCaseSensitive) {
    EXPECT_EQ(managers.factories->CreateWindow("Div"), nullptr);
    EXPECT_EQ(managers.factories->CreateWindow("dxwindow"), nullptr);
    EXPECT_EQ(managers.factories->CreateWindow(nullptr), nullptr);
    CDxWindow* div = managers.factories->CreateWindow("div");
    ASSERT_NE(div, nullptr);
    EXPECT_STREQ(div->GetClassName(), "div");
    EXPECT_STREQ(div->GetBaseClassName(), "dxwindow");
    // A window that is in no tree belongs to the caller, who has to release it.
    div->Release();
}

TEST_F(Factories, ReplaceDecidesWhoKeepsTheTag) {
    EXPECT_TRUE(managers.factories->RegisterFactory(CTplDxWindowFactory<Button>(), FALSE));
    EXPECT_FALSE(managers.factories->RegisterFactory(CTplDxWindowFactory<OtherButton>(), FALSE));
    CDxWindow* w = managers.factories->CreateWindow("button");
    EXPECT_STREQ(w->GetClassName(), "button");
    w->Release();
    EXPECT_TRUE(managers.factories->RegisterFactory(CTplDxWindowFactory<OtherButton>(), TRUE));
    w = managers.factories->CreateWindow("button");
    EXPECT_STREQ(w->GetClassName(), "otherbutton");
    w->Release();
    // One call empties the tag: the replaced Button factory is not kept underneath and does not
    // come back.
    EXPECT_TRUE(managers.factories->UnregisterFactory("button"));
    EXPECT_FALSE(managers.factories->UnregisterFactory("button"));
    EXPECT_EQ(managers.factories->CreateWindow("button"), nullptr);
}

TEST_F(Factories, SmallClassesNameTheirBases) {
    const struct {
        const char* tag;
        const char* base;
    } cases[] = {{"dlg", "div"},
                 {"dlgfile", "dlg"},
                 {"spacing", "dxwindow"},
                 {"divex", "div"},
                 {"scrollview", "divex"}};
    for (const auto& c : cases) {
        CDxWindow* w = managers.factories->CreateWindow(c.tag);
        ASSERT_NE(w, nullptr) << c.tag;
        EXPECT_STREQ(w->GetBaseClassName(), c.base) << c.tag;
        // The check follows the whole chain of bases, so "dlgfile" counts as a "div" through
        // "dlg". Only "spacing" goes straight to "dxwindow".
        EXPECT_EQ(w->IsKindOf("div"), std::string(c.tag) != "spacing") << c.tag;
        w->Release();
    }
}

TEST_F(Factories, SpacingPaintsItsBackgroundButNoText) {
    dxtest::TestHost host(60, 20);
    host.Clear();
    RootScope root(dxtest::BuildTree(host, R"(
        <spacing id="1" pos="0,0,20,20" crbg="00ff00" crborder="ff0000">text</spacing>)"));
    host.Render(root.get());
    EXPECT_EQ(host.Pixel(0, 0), RGB(0, 255, 0)); // no border
    EXPECT_EQ(host.Pixel(10, 10), RGB(0, 255, 0));
}

} // namespace
