// Drops through a host's frame: a drag across three windows of which only the middle one
// registered a target reaches it with exactly one enter and one leave, the effect outside it
// is none; a second registration for a window is refused; a drop reaches the window under the
// point; the effect narrowing by Ctrl and Shift.

#include "ui/host/host_support.h"

#include <ui/host/DxDropTarget.h>

namespace {

using namespace ZeDiruvu;
using hosttest::RecordingHost;

struct Text : IDxDataObject {
    BOOL HasFormat(UINT format) override { return format == CF_UNICODETEXT; }
};

struct Recorder : IDxDropTarget {
    void DragEnter(IDxDataObject* data, DWORD keys, POINT, DWORD* effect) override {
        events.push_back("enter");
        accepted = data && data->HasFormat(CF_UNICODETEXT);
        *effect = DxNarrowDropEffect(keys, *effect, accepted);
    }
    void DragOver(DWORD keys, POINT, DWORD* effect) override {
        events.push_back("over");
        *effect = DxNarrowDropEffect(keys, *effect, accepted);
    }
    void DragLeave() override { events.push_back("leave"); }
    void Drop(IDxDataObject*, DWORD, POINT, DWORD*) override { events.push_back("drop"); }
    std::vector<std::string> events;
    BOOL accepted = FALSE;
};

class DropTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_host.layout = R"(<window width="300" height="100"><body>
            <div id="1" pos="0,0,100,100"/><div id="2" pos="100,0,200,100"/>
            <div id="3" pos="200,0,300,100"/></body></window>)";
        ASSERT_TRUE(m_host.Create(nullptr, L"drop", WS_POPUP, 0, 0, 0, 0, 0, nullptr));
    }
    POINT Screen(int x, int y) {
        POINT p{x, y};
        ClientToScreen(m_host.m_hWnd, &p);
        return p;
    }
    int Handle(UINT id) { return m_host.FindChildById(id)->GetHandle(); }

    hosttest::Framework m_framework;
    RecordingHost m_host;
};

TEST_F(DropTest, OnlyTheRegisteredMiddleWindowHearsTheDrag) {
    Recorder middle, other;
    ASSERT_TRUE(m_host.RegisterDropTarget(Handle(2), &middle));
    EXPECT_FALSE(m_host.RegisterDropTarget(Handle(2), &other));
    Text text;
    CDxFrameDropTarget* frame = m_host.GetDropTarget();
    struct Step {
        int x;
        DWORD effect;
    };
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    frame->DragEnter(&text, 0, Screen(50, 50), &effect);
    EXPECT_EQ(effect, DROPEFFECT_NONE);
    const Step steps[] = {{60, DROPEFFECT_NONE},
                          {150, DROPEFFECT_COPY},
                          {160, DROPEFFECT_COPY},
                          {250, DROPEFFECT_NONE},
                          {260, DROPEFFECT_NONE}};
    for (const Step& s : steps) {
        effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
        frame->DragOver(0, Screen(s.x, 50), &effect);
        EXPECT_EQ(effect, s.effect) << s.x;
    }
    frame->DragLeave();
    EXPECT_EQ(middle.events, (std::vector<std::string>{"enter", "over", "leave"}));
    EXPECT_TRUE(other.events.empty());
    EXPECT_TRUE(m_host.RevokeDropTarget(Handle(2)));
    EXPECT_FALSE(m_host.RevokeDropTarget(Handle(2)));
}

TEST_F(DropTest, DropReachesTheWindowUnderThePoint) {
    Recorder middle;
    ASSERT_TRUE(m_host.RegisterDropTarget(Handle(2), &middle));
    Text text;
    DWORD effect = DROPEFFECT_COPY;
    m_host.GetDropTarget()->DragEnter(&text, 0, Screen(150, 50), &effect);
    m_host.GetDropTarget()->Drop(&text, 0, Screen(150, 50), &effect);
    EXPECT_EQ(middle.events, (std::vector<std::string>{"enter", "drop"}));
    EXPECT_EQ(m_host.GetDropTarget()->GetCurrentWindow(), 0);
    m_host.RevokeDropTarget(Handle(2));
}

TEST(DropEffect, NarrowedByTheKeys) {
    struct Case {
        DWORD keys, allowed;
        BOOL accepted;
        DWORD effect;
    };
    const DWORD all = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    const Case cases[] = {
        {0, all, FALSE, DROPEFFECT_NONE},
        {0, all, TRUE, DROPEFFECT_COPY},
        {0, DROPEFFECT_MOVE | DROPEFFECT_LINK, TRUE, DROPEFFECT_MOVE},
        {0, DROPEFFECT_LINK, TRUE, DROPEFFECT_LINK},
        {MK_CONTROL, all, TRUE, DROPEFFECT_COPY},
        {MK_CONTROL, DROPEFFECT_MOVE, TRUE, DROPEFFECT_NONE},
        {MK_SHIFT, all, TRUE, DROPEFFECT_MOVE},
        {MK_CONTROL | MK_SHIFT, all, TRUE, DROPEFFECT_LINK},
        {MK_CONTROL | MK_SHIFT, DROPEFFECT_COPY, TRUE, DROPEFFECT_NONE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DxNarrowDropEffect(c.keys, c.allowed, c.accepted), c.effect)
            << c.keys << " " << c.allowed;
}

} // namespace
