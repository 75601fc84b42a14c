// References, events and their subscribers, attribute value parsers, loading order.

#include "ui/core/test_host.h"

#include <ui/core/DxValues.h>

#include <gtest/gtest.h>

using namespace ZeDiruvu;

namespace {

// Reports its own deletion through a bool that belongs to the test, because the object itself
// cannot be asked once it is gone. The bool has to outlive the object.
class Counted : public CDxRef {
public:
    explicit Counted(bool* deleted) : m_deleted(deleted) {}
    // The flag is set before "delete this": m_deleted is a member and must not be read once the
    // object is destroyed.
    void DeleteThis() override {
        *m_deleted = true;
        delete this;
    }

private:
    bool* m_deleted;
};

TEST(DxRef, StartsAtOneAndTheLastReleaseDeletes) {
    bool deleted = false;
    auto* object = new Counted(&deleted);
    // A new object already holds one reference, so AddRef returns 2. Two releases are then needed:
    // the first leaves 1 and deletes nothing, the second reaches 0.
    EXPECT_EQ(object->AddRef(), 2);
    object->Release();
    EXPECT_FALSE(deleted);
    object->Release();
    EXPECT_TRUE(deleted);
}

struct Listener {
    bool answer = false;
    int calls = 0;
    // The return value tells the event set whether the notification was handled; the call count
    // shows that the subscriber was reached, whatever it answered.
    bool OnNotify(CDxWindow*, DXNMHDR*) {
        ++calls;
        return answer;
    }
    bool Other(CDxWindow*, DXNMHDR*) { return true; }
};

TEST(DxEventSet, SubscribingTwiceKeepsOneSubscriber) {
    CDxEventSet events;
    events.AddEvent(7);
    Listener listener;
    // Kept in a variable so that the same object and method can be subscribed, refused as a
    // duplicate and later removed.
    auto slot = MakeMemberFunctionSlot(&Listener::OnNotify, &listener);
    EXPECT_TRUE(events.Subscribe(7, slot));
    EXPECT_FALSE(events.Subscribe(7, slot));
    EXPECT_EQ(events.FindEvent(7)->GetSlotCount(), 1);
    // Another method of the same listener is a subscriber of its own, so identity is the pair of
    // object and method, not the object alone.
    EXPECT_TRUE(events.Subscribe(7, MakeMemberFunctionSlot(&Listener::Other, &listener)));
    EXPECT_TRUE(events.Unsubscribe(7, slot));
    EXPECT_FALSE(events.Unsubscribe(7, slot));
    EXPECT_FALSE(events.Subscribe(8, slot)); // not declared
}

TEST(DxEventSet, FiringCallsEverySubscriberAndCountsTheHandled) {
    CDxEventSet events;
    events.AddEvent(1);
    Listener first, second;
    first.answer = true;
    events.Subscribe(1, MakeMemberFunctionSlot(&Listener::OnNotify, &first));
    events.Subscribe(1, MakeMemberFunctionSlot(&Listener::OnNotify, &second));
    DXNMHDR notify{nullptr, 0, 1};
    CDxEventArgs args(&notify, nullptr);
    events.FireEvent(1, args);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 1);
    // Both listeners ran, but only the first answers true. A true answer does not stop the round,
    // and nHandled counts answers, not calls.
    EXPECT_EQ(args.nHandled, 1);

    // Each firing gets new arguments, so the count of 1 from the firing above cannot leak into the
    // next expectation.
    CDxEventArgs undeclared(&notify, nullptr);
    events.FireEvent(2, undeclared);
    EXPECT_EQ(undeclared.nHandled, 0);

    // Muting keeps the subscription but holds back the calls, which is why first.calls is still 1
    // afterwards.
    events.SetMute(TRUE);
    CDxEventArgs muted(&notify, nullptr);
    events.FireEvent(1, muted);
    EXPECT_EQ(muted.nHandled, 0);
    EXPECT_EQ(first.calls, 1);
}

struct ColorCase {
    const char* text;
    COLORREF expected;
};

// The text is read in pairs of digits, red first. A pair that is not hex counts as 0, so "#FF8000"
// splits into "#F", "F8", "00" and gives 0, 248, 0. Missing pairs are 0, and digits after the
// sixth are ignored. A COLORREF holds red in its low byte, hence 0x000000FF for "ff0000".
TEST(DxValues, ParseHexColor) {
    const ColorCase cases[] = {
        {"FF8000", RGB(255, 128, 0)}, {"#FF8000", RGB(0, 248, 0)},      {"zz0000", RGB(0, 0, 0)},
        {"12", RGB(0x12, 0, 0)},      {"ff0000", 0x000000FF},           {"", 0},
        {"0a0B0c", RGB(10, 11, 12)},  {"FFFFFFFF", RGB(255, 255, 255)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseHexColor(c.text), c.expected) << c.text;
}

struct IntCase {
    const char* text;
    int expected;
};

// Blanks and a sign may come first, and reading stops at the first character that does not fit:
// "12abc" gives 12, "1.5" gives 1. The sign also applies to hex, so "-0x10" is -16. Without any
// digit the result is 0.
TEST(DxValues, IntegersAreDecimalOrHexAfter0x) {
    const IntCase cases[] = {
        {"42", 42},   {"-42", -42}, {"+7", 7},      {"  15", 15},  {"\t3", 3},
        {"0x1F", 31}, {"0X1f", 31}, {"-0x10", -16}, {"12abc", 12}, {"abc", 0},
        {"", 0},      {"0x", 0},    {"0xg", 0},     {"007", 7},    {"1.5", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DxParseInt(c.text), c.expected) << '"' << c.text << '"';
    EXPECT_EQ(DxParseInt(nullptr), 0);
}

// The count is an upper limit: "ff" with 1 reads a single F. Unlike DxParseInt, a bad character
// voids the whole value, so "12z" gives 0 and not 0x12, and a "0x" prefix is such a bad character.
TEST(DxValues, HexDigits) {
    const struct {
        const char* text;
        int count;
        int expected;
    } cases[] = {{"24", 8, 0x24}, {"ff", 1, 0xF}, {"0x4", 8, 0}, {"12z", 8, 0}, {"", 4, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ParseHexDigits(c.text, c.count), c.expected) << c.text;
}

class ObjectLoading : public ::testing::Test {
protected:
    dxtest::Managers managers;
};

// The sheet hides each div while the node asks for show='1'. The window can only end up visible if
// the node's own attributes win over those of the sheet.
TEST_F(ObjectLoading, NodeAttributesOverrideTheClassSheet) {
    managers.SetClassSheet("<objattr><div show='0' sep='9'/></objattr>");
    pugi::xml_document doc;
    doc.load_string("<div show='1'/>");
    CDxWindow* w = managers.factories->CreateWindow("div");
    EXPECT_TRUE(w->LoadFromXml(doc.first_child()));
    EXPECT_TRUE(w->IsVisible(FALSE));
    EXPECT_TRUE(w->IsVisible(TRUE));
    w->Release();
}

TEST_F(ObjectLoading, IsKindOfFollowsTheClassChain) {
    const char* tags[] = {"div", "divex", "scrollview", "dlg", "dlgfile", "spacing"};
    for (const char* tag : tags) {
        CDxWindow* w = managers.factories->CreateWindow(tag);
        // An assertion rather than an expectation, since the lines below dereference the window.
        ASSERT_NE(w, nullptr) << tag;
        EXPECT_TRUE(w->IsKindOf("dxwindow")) << tag;
        EXPECT_TRUE(w->IsKindOf(tag));
        // Names are compared with their case, so "Div" is refused even for the window made from
        // "div".
        EXPECT_FALSE(w->IsKindOf("Div"));
        w->Release();
    }
    CDxStyle style;
    EXPECT_FALSE(style.IsKindOf("dxwindow"));
    EXPECT_TRUE(style.IsKindOf("style"));
}

// A default xml_node is pugixml's null node, the same thing first_child() returns for an empty
// document. Loading has to answer FALSE for it.
TEST_F(ObjectLoading, AnEmptyNodeIsRefused) {
    CDxStyle style;
    EXPECT_FALSE(style.LoadFromXml(pugi::xml_node()));
}

} // namespace
