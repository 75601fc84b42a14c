// The window tree, state propagation, message dispatch, the click and the notification road,
// common attributes and loading from layout XML.

#include "ui/core/test_host.h"

#include <ui/core/DxPanel.h>

#include <gtest/gtest.h>

#include <string>

using namespace ZeDiruvu;
using dxtest::RootScope;

namespace {

// Drives the window framework through a fixture that holds the managers and a host. Most tests
// build a small tree from layout XML, send messages straight to a window or call its methods, then
// compare window state with what the host recorded. A click travels from the window to its own
// subscribers, then to its owner's, then to the host, and a handler that returns true ends the
// trip. The host keeps capture and focus as window handles, with 0 for none.
class WindowTree : public ::testing::Test {
protected:
    // Declared before the host so that it is constructed first and destroyed last; windows and the
    // host's timer dispatch rely on these managers.
    dxtest::Managers managers;
    dxtest::TestHost host;

    // Returns a raw window that the test must hand to a parent or a RootScope, or release itself.
    CDxWindow* Make(UINT id = 0) {
        auto* w = new CDxWindow();
        w->SetID(id);
        return w;
    }
    // Lists direct children only, from first to last sibling, so the expected lists below also
    // read from the bottom of the z-order to the top.
    static std::vector<UINT> ChildIds(CDxWindow* parent) {
        std::vector<UINT> ids;
        for (CDxWindow* c = parent->GetWindow(DXGW_FIRSTCHILD); c; c = c->GetWindow(DXGW_NEXT))
            ids.push_back(c->GetID());
        return ids;
    }
};

// A press and a release at (5, 5): a click when both are on the window.
void Click(CDxWindow* window) {
    // Both messages go straight to the window with no hit test, so callers use windows that cover
    // (5, 5), such as 20 by 20 at the origin.
    window->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    window->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
}

TEST_F(WindowTree, InsertChildPlacesByAfter) {
    RootScope root(Make());
    CDxWindow* a = Make(1);
    CDxWindow* b = Make(2);
    root->InsertChild(a);
    root->InsertChild(b, a); // after the last child: appended
    root->InsertChild(Make(3), DX_INSERT_FIRST);
    // The order grows as 1, then 1 2, then 3 1 2, and this insert right after window 1 gives 3 1 4
    // 2.
    root->InsertChild(Make(4), a);
    EXPECT_EQ(ChildIds(root.get()), (std::vector<UINT>{3, 1, 4, 2}));
    EXPECT_EQ(root->GetChildCount(), 4);
    // The top of the z-order is the end of the sibling list, so window 1 moves from second place
    // to last.
    a->BringToTop();
    EXPECT_EQ(ChildIds(root.get()), (std::vector<UINT>{3, 4, 2, 1}));
}

TEST_F(WindowTree, RemoveAndDestroyRefuseStrangers) {
    RootScope root(Make());
    RootScope other(Make());
    CDxWindow* child = Make(1);
    other->InsertChild(child);
    // The child belongs to the other root, so both calls must fail and leave it in place; the real
    // parent can still destroy it afterwards.
    EXPECT_FALSE(root->RemoveChild(child));
    EXPECT_FALSE(root->DestroyChild(child));
    EXPECT_TRUE(other->DestroyChild(child));
    EXPECT_EQ(other->GetChildCount(), 0);
}

TEST_F(WindowTree, SearchesAreDepthFirst) {
    RootScope root(dxtest::BuildTree(host, R"(
        <div id="1" name="a"><div id="2" name="b"/></div>
        <div id="2" name="c"><div id="5" name="b"/></div>)"));
    // Two windows have the id 2. The depth-first search enters the first div before looking at its
    // sibling and meets the nested "b", while GetChildById looks at direct children only and finds
    // "c".
    CDxWindow* found = root->FindChildById(2);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->GetName(), "b");
    EXPECT_EQ(root->GetChildById(2)->GetName(), std::string("c"));
    EXPECT_EQ(root->FindChildByName("b")->GetID(), 2u);
    EXPECT_EQ(root->FindChildByName(nullptr), nullptr);
    EXPECT_EQ(root->FindChildByName(""), nullptr);
    EXPECT_EQ(root->FindChildById(99), nullptr);
    EXPECT_FALSE(root->ShowChildById(99, FALSE));
}

TEST_F(WindowTree, HidingAParentHidesTheSubtreeAndKeepsTheChildrensWishes) {
    RootScope root(dxtest::BuildTree(host, R"(
        <div id="1"><div id="2"/><div id="3" show="0"/></div>)"));
    CDxWindow* parent = root->FindChildById(1);
    EXPECT_FALSE(root->IsChildVisibleById(3));
    parent->ShowWindow(FALSE);
    EXPECT_FALSE(root->IsChildVisibleById(2));
    // FALSE asks for the window's own wish and leaves the ancestors out, so window 2 still counts
    // as visible under a hidden parent.
    EXPECT_TRUE(root->IsChildVisibleById(2, FALSE));
    parent->ShowWindow(TRUE);
    EXPECT_TRUE(root->IsChildVisibleById(2));
    EXPECT_FALSE(root->IsChildVisibleById(3));
}

TEST_F(WindowTree, HidingOrDisablingTheFocusedWindowDropsTheFocus) {
    RootScope root(dxtest::BuildTree(host, R"(<div id="1"><div id="2"/></div>)"));
    CDxWindow* inner = root->FindChildById(2);
    inner->SetFocus();
    EXPECT_EQ(host.GetFocus(), inner->GetHandle());
    // Hides the parent rather than the focused window, so the focus must be dropped for a whole
    // subtree.
    root->FindChildById(1)->ShowWindow(FALSE);
    EXPECT_EQ(host.GetFocus(), 0);

    root->FindChildById(1)->ShowWindow(TRUE);
    // The focus has to be set again because hiding the parent cleared it to 0; without this the
    // next check would pass for the wrong reason.
    inner->SetFocus();
    root->FindChildById(1)->EnableWindow(FALSE);
    EXPECT_EQ(host.GetFocus(), 0);
    EXPECT_TRUE(inner->IsDisabled());
    EXPECT_FALSE(inner->IsDisabled(FALSE));
    root->FindChildById(1)->EnableWindow(TRUE);
    EXPECT_FALSE(inner->IsDisabled());
}

TEST_F(WindowTree, ByIdHelpersTouchOnlyTheStateBits) {
    RootScope root(dxtest::BuildTree(host, R"(<div id="1"><div id="2"/></div>)"));
    EXPECT_TRUE(root->EnableChildById(1, FALSE));
    EXPECT_FALSE(root->IsChildEnabledById(1));
    EXPECT_TRUE(root->IsChildEnabledById(2)); // no WM_ENABLE: the child is untouched
    // Window 2 is a grandchild of the root, so the helper has to search below the direct children.
    EXPECT_TRUE(root->CheckChildById(2, TRUE));
    EXPECT_TRUE(root->IsChildCheckedById(2));
}

// The button always goes down at (15, 15); `up` is where it is released, and the two counts are
// the notifications and opened links expected after it.
struct ClickCase {
    const char* name;
    const char* xml;
    POINT up;
    size_t notifications;
    size_t opened;
};

// Global because the URL opener is a plain function pointer and can't carry a fixture; SetUp
// empties it so that one case doesn't count the links of another.
std::vector<std::wstring> g_opened;
void RecordUrl(const CStringW& url) {
    g_opened.push_back(url.Str());
}

class ClickRoad : public WindowTree, public ::testing::WithParamInterface<ClickCase> {
protected:
    void SetUp() override {
        g_opened.clear();
        DxSetUrlOpener(&RecordUrl);
    }
    // Takes the recorder out again so that later tests don't add to the global list.
    void TearDown() override { DxSetUrlOpener(nullptr); }
};

TEST_P(ClickRoad, ReleaseSendsWhatTheWindowSays) {
    const ClickCase& c = GetParam();
    RootScope root(dxtest::BuildTree(host, c.xml));
    CDxWindow* w = root->GetWindow(DXGW_FIRSTCHILD);
    // Inside the window, which covers 10 to 30 on both axes. The press must capture the mouse
    // whether or not a click follows.
    w->SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(15, 15));
    EXPECT_EQ(host.capture, w->GetHandle());
    EXPECT_TRUE(w->GetState() & DXSTATE_PUSHED);
    w->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(c.up.x, c.up.y));
    // The release gives up the capture in every case, including "Outside", where (50, 50) makes no
    // click.
    EXPECT_EQ(host.capture, 0);
    EXPECT_EQ(host.notifications.size(), c.notifications);
    EXPECT_EQ(g_opened.size(), c.opened);
}

// A window without an id sends nothing. An href replaces the notification: a web address is
// opened, and a value that isn't one is neither opened nor reported.
INSTANTIATE_TEST_SUITE_P(
    Table, ClickRoad,
    ::testing::Values(
        ClickCase{"Inside", R"(<div id="7" pos="10,10" width="20" height="20"/>)", {15, 15}, 1, 0},
        ClickCase{"Outside", R"(<div id="7" pos="10,10" width="20" height="20"/>)", {50, 50}, 0, 0},
        ClickCase{"IdZero", R"(<div pos="10,10" width="20" height="20"/>)", {15, 15}, 0, 0},
        ClickCase{"Href",
                  R"(<div id="7" href="https://example.org/" pos="10,10" width="20" height="20"/>)",
                  {15, 15},
                  0,
                  1},
        ClickCase{"HrefNotAUrl",
                  R"(<div id="7" href="/bin/sh -c reboot" pos="10,10" width="20" height="20"/>)",
                  {15, 15},
                  0,
                  0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTree, TheClickCarriesTheIdAndTheData) {
    RootScope root(
        dxtest::BuildTree(host, R"(<div id="7" data="0x55" pos="0,0" width="20" height="20"/>)"));
    CDxWindow* w = root->GetWindow(DXGW_FIRSTCHILD);
    DXNMCOMMON seen{};
    // The host's own record copies only the DXNMHDR part, so the id and param that follow it must
    // be taken here, while the full structure is still alive.
    host.onNotify = [&](DXNMHDR* n) {
        seen = *static_cast<DXNMCOMMON*>(n);
        return 0;
    };
    Click(w);
    EXPECT_EQ(seen.hwndFrom, nullptr);
    EXPECT_EQ(seen.idFrom, 7u);
    EXPECT_EQ(seen.code, DXN_CLICK);
    EXPECT_EQ(seen.id, 7u);
    EXPECT_EQ(seen.param, 0x55);
}

// The return value decides whether the click travels on, and `calls` shows whether it arrived.
struct Stopper {
    bool handled;
    int calls = 0;
    bool OnClick(CDxWindow*, DXNMHDR*) {
        ++calls;
        return handled;
    }
};

TEST_F(WindowTree, ASubscriberThatHandlesStopsTheRoad) {
    RootScope root(dxtest::BuildTree(host, R"(<div id="7" pos="0,0" width="20" height="20"/>)"));
    CDxWindow* w = root->GetWindow(DXGW_FIRSTCHILD);
    CDxWindow* owner = Make(9);
    w->SetOwner(owner);
    Stopper stop{true}, pass{false};
    owner->Subscribe(DXN_CLICK, MakeMemberFunctionSlot(&Stopper::OnClick, &pass));

    w->Subscribe(DXN_CLICK, MakeMemberFunctionSlot(&Stopper::OnClick, &stop));
    Click(w);
    EXPECT_EQ(stop.calls, 1);
    EXPECT_EQ(pass.calls, 0);
    EXPECT_TRUE(host.notifications.empty());

    // A slot built anew from the same object and method matches the subscribed one; if it didn't,
    // `stop` would handle the second click too and `pass` would stay at 0.
    w->Unsubscribe(DXN_CLICK, MakeMemberFunctionSlot(&Stopper::OnClick, &stop));
    Click(w);
    EXPECT_EQ(pass.calls, 1); // the owner's event, then the host (the owner has no container)
    // The owner is outside the tree, so the test releases it, and detaches it first because the
    // window lives on until the root scope ends.
    w->SetOwner(nullptr);
    owner->Release();
}

// Handlers that destroy the clicked window, or its parent, from inside the notification.
struct DestroyCase {
    const char* name;
    bool parent;
};

class SelfDestruction : public WindowTree, public ::testing::WithParamInterface<DestroyCase> {};

TEST_P(SelfDestruction, TheWindowSurvivesItsOwnDispatch) {
    RootScope root(dxtest::BuildTree(host, R"(
        <div id="1" pos="0,0" width="100" height="100"><div id="2" pos="0,0" width="20" height="20"/></div>)"));
    CDxWindow* w = root->FindChildById(2);
    // Kept as a number because the pointer is no longer valid after the click, whereas a handle
    // can still be looked up and gives null once its window is gone.
    int handle = w->GetHandle();
    host.onNotify = [&](DXNMHDR*) {
        CDxWindow* target = DxWindowFromId(handle);
        // Either the root destroys window 1 with the clicked window inside it, or window 1
        // destroys the clicked window alone.
        if (GetParam().parent)
            root->DestroyChild(target->GetParent());
        else
            target->GetParent()->DestroyChild(target);
        return 0;
    };
    Click(w);
    EXPECT_EQ(host.notifications.size(), 1u);
    EXPECT_EQ(DxWindowFromId(handle), nullptr); // gone once the dispatch ended
    EXPECT_EQ(root->FindChildById(2), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Table, SelfDestruction,
                         ::testing::Values(DestroyCase{"Own", false}, DestroyCase{"Parent", true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct AttrCase {
    const char* name;
    const char* value;
    int loading;
    int expected;
};

TEST_F(WindowTree, CommonAttributeResults) {
    // The answer is 1, 0 or E_FAIL, and it can depend on the loading flag: "1,2" for pos gives 1
    // while loading and 0 later. Values are case-sensitive, so "center" is accepted and "Center"
    // fails.
    const AttrCase cases[] = {
        {"pos2type", "center", 1, 1},  {"pos2type", "Center", 1, E_FAIL},
        {"pos2type", "lefttop", 0, 1}, {"pos", "", 1, E_FAIL},
        {"pos", "1,2", 1, 1},          {"pos", "1,2", 0, 0},
        {"id", "0x10", 1, 1},          {"crbg", "ff0000", 1, 0},
        {"cursor", "HAND", 1, E_FAIL}, {"unknown", "1", 1, E_FAIL},
        {"skin", "none", 1, 0},        {"show", "0", 1, 1},
        {"width", "10", 1, E_FAIL},    {"dotted", "1", 1, 1},
    };
    for (const auto& c : cases) {
        // A fresh window for each row keeps one attribute from affecting the result of the next.
        CDxWindow* w = Make();
        EXPECT_EQ(w->SetAttribute(c.name, c.value, c.loading), c.expected)
            << c.name << "=" << c.value;
        w->Release();
    }
}

TEST_F(WindowTree, StateAttributeSetsTheWishes) {
    CDxWindow* w = Make();
    // 0x18 combines the bits 0x08 and 0x10, which between them mean hidden and disabled; the
    // checks pass FALSE to read the window's own wishes.
    w->SetAttribute("state", "0x18", TRUE);
    EXPECT_FALSE(w->IsVisible(FALSE));
    EXPECT_TRUE(w->IsDisabled(FALSE));
    w->Release();
}

TEST_F(WindowTree, LoadingTrimsTextAndSkipsUnknownTags) {
    RootScope root(dxtest::BuildTree(host, R"(
        <div id="1">  hello world  </div><nosuchtag id="2"/><Div id="3"/><spacing id="4"/>)"));
    // Only windows 1 and 4 remain of the four elements: "nosuchtag" is unknown, and so is "Div",
    // since tag names are case-sensitive.
    EXPECT_EQ(root->GetChildCount(), 2);
    EXPECT_EQ(root->FindChildById(1)->GetText().Str(), L"hello world");
    EXPECT_NE(root->FindChildById(4), nullptr);
}

class Refusing : public CDxPanel {
public:
    static LPCSTR GetTagName() { return "refusing"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    BOOL ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        // Answers creation with 1 and marks the message handled, which the loader takes as a
        // refusal; everything else goes on to the panel.
        if (message == WM_CREATE) {
            *result = 1;
            m_msgHandled = TRUE;
            return TRUE;
        }
        return CDxPanel::ProcessMessage(message, wParam, lParam, result);
    }
};

TEST_F(WindowTree, AWindowThatRefusesCreationIsRemovedAndItsSiblingsLoad) {
    // Must come before the tree is built. An unregistered tag is skipped as unknown, and the test
    // would then pass without any window refusing creation.
    managers.factories->RegisterFactory(CTplDxWindowFactory<Refusing>(), FALSE);
    RootScope root(dxtest::BuildTree(host, R"(<div id="1"/><refusing id="2"/><div id="3"/>)"));
    EXPECT_EQ(ChildIds(root.get()), (std::vector<UINT>{1, 3}));
}

TEST_F(WindowTree, AppendChildrenFromXmlAnswersTheLastChild) {
    RootScope root(dxtest::BuildTree(host, R"(<div id="1"/>)"));
    // The answer is the last of the newly added windows; malformed or empty XML gives null.
    CDxWindow* last = root->AppendChildrenFromXml(R"(<div id="5"/><div id="6"/>)");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->GetID(), 6u);
    EXPECT_EQ(root->AppendChildrenFromXml("<div"), nullptr);
    EXPECT_EQ(root->AppendChildrenFromXml(""), nullptr);
}

TEST_F(WindowTree, HitTestTakesTheTopmostVisibleChild) {
    RootScope root(dxtest::BuildTree(host, R"(
        <div id="1" pos="0,0,100,100"/>
        <div id="2" pos="50,50,150,150"/>
        <div id="3" pos="60,60,70,70" msgtransparent="1"/>
        <div id="4" pos="80,80,90,90" show="0"/>)"));
    // HitTest answers a handle, so it is turned into the layout's id, with 0 for no window.
    auto idAt = [&](int x, int y) {
        CDxWindow* w = DxWindowFromId(root->HitTest(x, y, 0));
        return w ? w->GetID() : 0u;
    };
    EXPECT_EQ(idAt(10, 10), 1u);
    // Windows 1 and 2 both cover this point, and the later sibling wins. At (65, 65) window 3 lets
    // messages through and at (85, 85) window 4 is hidden, so both fall to window 2.
    EXPECT_EQ(idAt(55, 55), 2u);
    EXPECT_EQ(idAt(65, 65), 2u);
    EXPECT_EQ(idAt(85, 85), 2u);
    EXPECT_EQ(root->HitTest(1000, 1000, 0), 0);
}

TEST_F(WindowTree, HoverAndLeaveFollowTheCapture) {
    RootScope root(dxtest::BuildTree(host, R"(<div id="1" pos="0,0,10,10" crbghover="ff0000"/>)"));
    CDxWindow* w = root->FindChildById(1);
    // With the capture held, a hover sets the pushed state along with the hover state, and leaving
    // clears both although the capture isn't released.
    w->SetCapture();
    w->SendMessage(WM_MOUSEHOVER);
    EXPECT_EQ(w->GetState() & (DXSTATE_HOVER | DXSTATE_PUSHED),
              DWORD(DXSTATE_HOVER | DXSTATE_PUSHED));
    EXPECT_FALSE(host.invalidated.empty());
    w->SendMessage(WM_MOUSELEAVE);
    EXPECT_EQ(w->GetState() & (DXSTATE_HOVER | DXSTATE_PUSHED), 0u);
}

TEST_F(WindowTree, DispatchRestoresTheCurrentMessage) {
    CDxWindow* w = Make();
    EXPECT_EQ(w->GetCurrentMessage(), nullptr);
    BOOL handled = FALSE;
    w->SendMessage(WM_MOUSEMOVE, 1, 2, &handled);
    EXPECT_TRUE(handled);
    // `handled` is still TRUE from the previous message, so FALSE afterwards shows that the
    // dispatch writes it for unknown messages too.
    w->SendMessage(0x7777, 1, 2, &handled);
    EXPECT_FALSE(handled);
    EXPECT_EQ(w->GetCurrentMessage(), nullptr);
    w->Release();
}

TEST_F(WindowTree, TooltipInfoOnlyForANewWindow) {
    RootScope root(dxtest::BuildTree(host, R"(<div id="1" tip="hint" pos="1,2,3,4"/>)"));
    CDxWindow* w = root->FindChildById(1);
    int handle = 0;
    RECT rect{};
    CStringW text;
    // The first argument is the window whose tip is already showing, here 0 for none. Passing the
    // window's own handle below gives FALSE, since the tip needs no change.
    EXPECT_TRUE(w->GetToolTipInfo(0, &handle, &rect, &text));
    EXPECT_EQ(handle, w->GetHandle());
    EXPECT_EQ(rect, (RECT{1, 2, 3, 4}));
    EXPECT_EQ(text.Str(), L"hint");
    EXPECT_FALSE(w->GetToolTipInfo(handle, &handle, &rect, &text));
}

} // namespace
