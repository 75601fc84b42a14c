// Drops through a host's frame: a drag across three windows of which only the middle one
// registered a target reaches it with exactly one enter and one leave, the effect outside it
// is none; a second registration for a window is refused; a drop reaches the window under the
// point; the effect narrowing by Ctrl and Shift; the ready-made target's format choice, effects
// and drop; the format enumerator; Qt drags over the host's real window reaching a window's
// target with the dragged files and text.

#include "ui/host/host_support.h"

#include <ui/host/DxDropTarget.h>

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <cstring>

namespace {

using namespace ZeDiruvu;
using hosttest::RecordingHost;

// Enough for targets that ask only which formats are offered; GetData is left to the base.
struct Text : IDxDataObject {
    BOOL HasFormat(UINT format) override { return format == CF_UNICODETEXT; }
};

// Logs the calls in order and answers like a real target. The effect comes in as what the source
// allows and goes out narrowed by the keys and by acceptance.
struct Recorder : IDxDropTarget {
    void DragEnter(IDxDataObject* data, DWORD keys, POINT, DWORD* effect) override {
        events.push_back("enter");
        // Remembered here because DragOver gets no data object to ask again. Missing data counts
        // as not accepted.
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
        // Three columns 100 wide, so x alone picks the window: 50 is window 1, 150 is window 2 and
        // 250 is window 3.
        m_host.layout = R"(<window width="300" height="100"><body>
            <div id="1" pos="0,0,100,100"/><div id="2" pos="100,0,200,100"/>
            <div id="3" pos="200,0,300,100"/></body></window>)";
        ASSERT_TRUE(m_host.Create(nullptr, L"drop", WS_POPUP, 0, 0, 0, 0, 0, nullptr));
    }
    // The frame takes screen points, while the tests think in client coordinates.
    POINT Screen(int x, int y) {
        POINT p{x, y};
        ClientToScreen(m_host.m_hWnd, &p);
        return p;
    }
    // Targets are registered by window handle, not by layout id. The id must exist in the layout,
    // as the result is used unchecked.
    int Handle(UINT id) { return m_host.FindChildById(id)->GetHandle(); }

    hosttest::Framework m_framework;
    RecordingHost m_host;
};

TEST_F(DropTest, OnlyTheRegisteredMiddleWindowHearsTheDrag) {
    Recorder middle, other;
    ASSERT_TRUE(m_host.RegisterDropTarget(Handle(2), &middle));
    // The refusal must also leave the first target in place; the empty log of `other` and the full
    // log of `middle` check this below.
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
    // The step to 150 is the first over window 2 and reaches the target as an enter, 160 as an
    // over, and 250 makes it hear a leave. That gives the three events expected below.
    const Step steps[] = {{60, DROPEFFECT_NONE},
                          {150, DROPEFFECT_COPY},
                          {160, DROPEFFECT_COPY},
                          {250, DROPEFFECT_NONE},
                          {260, DROPEFFECT_NONE}};
    for (const Step& s : steps) {
        // Each call overwrites the effect, so it is set again for each step. Otherwise the none
        // from x = 60 would be the allowed set at 150.
        effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
        frame->DragOver(0, Screen(s.x, 50), &effect);
        EXPECT_EQ(effect, s.effect) << s.x;
    }
    // The target already heard its leave at x = 250, so ending the drag over window 3 must not add
    // a second one.
    frame->DragLeave();
    EXPECT_EQ(middle.events, (std::vector<std::string>{"enter", "over", "leave"}));
    EXPECT_TRUE(other.events.empty());
    // The recorders live on this stack frame and the host outlives them, so the target is taken
    // out before they go. A second revoke finds nothing.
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
    // A drop ends the drag by itself, so no leave follows it.
    EXPECT_EQ(middle.events, (std::vector<std::string>{"enter", "drop"}));
    // Zero means no window is current; the next drag over window 2 has to begin with an enter
    // again.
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
    // Without keys the first allowed of copy, move and link wins. Ctrl asks for copy, Shift for
    // move and both for link. A key that asks for an effect which is not allowed gives none, not
    // the next best: Ctrl with only move allowed yields none.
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

// Offers text (CF_UNICODETEXT) in new blocks, and counts the fetches.
struct TextData : IDxDataObject {
    BOOL HasFormat(UINT format) override { return format == CF_UNICODETEXT; }
    // Makes a new block per call. Clearing the medium first leaves it empty on failure, and leaves
    // pUnkForRelease null, so that ReleaseStgMedium by the receiver frees the block.
    HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) override {
        *medium = STGMEDIUM{};
        if (!format || format->cfFormat != CF_UNICODETEXT)
            return DV_E_FORMATETC;
        // Counted after the format check, so refused requests do not show up in the count.
        ++fetches;
        const wchar_t text[] = L"hello";
        medium->tymed = TYMED_HGLOBAL;
        // The size includes the terminating null, which lets the receiver read the block as a
        // string.
        medium->hGlobal = GlobalAlloc(GHND, sizeof text);
        std::memcpy(GlobalLock(medium->hGlobal), text, sizeof text);
        GlobalUnlock(medium->hGlobal);
        return S_OK;
    }
    int fetches = 0;
};

// A window's target that allows `allowed` and records the hooks.
class HookTarget : public CDxDropTarget {
public:
    // What the enter and over hooks answer. It is not the final effect: the base class still
    // narrows it by the keys.
    DWORD allowed = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    // The answer of OnDrop, which decides whether the drop reports an effect or none.
    BOOL take = TRUE;
    std::vector<std::string> hooks;
    std::wstring dropped;
    std::vector<std::wstring> files;
    // Starts at a point the tests never drop on, so a drop hook that did not run cannot pass for
    // one.
    POINT dropPoint{-1, -1};

protected:
    DWORD OnDragEnter(const FORMATETC&, const STGMEDIUM&, DWORD, int, int) override {
        hooks.push_back("enter");
        return allowed;
    }
    DWORD OnDragOver(const FORMATETC&, const STGMEDIUM&, DWORD, int, int) override {
        hooks.push_back("over");
        return allowed;
    }
    // Copies the data into the target's own strings, so the tests can look at it after the medium
    // is gone.
    BOOL OnDrop(const FORMATETC& format, const STGMEDIUM& medium, DWORD, int x, int y) override {
        hooks.push_back("drop");
        dropPoint = POINT{x, y};
        if (format.cfFormat == CF_UNICODETEXT) {
            // The assignment copies the text while the block is still locked; the pointer must not
            // be used after the unlock.
            dropped = static_cast<const wchar_t*>(GlobalLock(medium.hGlobal));
            GlobalUnlock(medium.hGlobal);
        } else if (format.cfFormat == CF_HDROP) {
            auto drop = static_cast<HDROP>(medium.hGlobal);
            // The index 0xFFFFFFFF asks for the number of files instead of a name.
            UINT count = DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0);
            for (UINT i = 0; i < count; ++i) {
                // Room for 259 characters and the null; a longer path would arrive cut.
                wchar_t name[260];
                DragQueryFileW(drop, i, name, 260);
                files.push_back(name);
            }
        }
        return take;
    }
    void OnDragLeave() override { hooks.push_back("leave"); }
};

TEST(DropTarget, ChoosesTheFirstOfferedFormatAndNarrowsTheEffect) {
    struct Case {
        std::vector<CLIPFORMAT> formats;
        DWORD allowed;
        DWORD keys;
        DWORD effect;
        // False where no format matches, as then the hook must not be asked at all.
        bool enterHook;
    };
    const Case cases[] = {
        {{CF_HDROP}, DROPEFFECT_COPY, 0, DROPEFFECT_NONE, false}, // text offered, files wanted
        {{CF_HDROP, CF_UNICODETEXT}, DROPEFFECT_COPY, 0, DROPEFFECT_COPY, true},
        {{CF_UNICODETEXT}, DROPEFFECT_MOVE, MK_CONTROL, DROPEFFECT_NONE, true},
        {{CF_UNICODETEXT}, DROPEFFECT_MOVE, MK_SHIFT, DROPEFFECT_MOVE, true},
        {{CF_UNICODETEXT}, DROPEFFECT_MOVE | DROPEFFECT_LINK, 0, DROPEFFECT_MOVE, true},
    };
    for (const Case& c : cases) {
        // A new target per case, so that hooks and acceptance do not carry over.
        HookTarget target;
        for (CLIPFORMAT f : c.formats)
            target.AddFormat(f);
        target.allowed = c.allowed;
        TextData data;
        // The source allows all three effects, so the result depends on the target's answer and
        // the keys. With move as the answer, Ctrl ends in none and Shift in move.
        DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
        target.DragEnter(&data, c.keys, POINT{5, 5}, &effect);
        EXPECT_EQ(effect, c.effect) << c.formats.size() << " " << c.keys;
        EXPECT_EQ(!target.hooks.empty(), c.enterHook);
        effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
        // The over must agree with the enter, also where no format matched and the drag stays
        // refused.
        target.DragOver(c.keys, POINT{6, 6}, &effect);
        EXPECT_EQ(effect, c.effect) << "over";
        target.DragLeave();
        // Leaving forgets the acceptance, so a later drag is judged afresh.
        EXPECT_FALSE(target.IsAccepted());
    }
    HookTarget target;
    DWORD effect = DROPEFFECT_COPY;
    // Without a data object the copy passed in has to come back as none.
    target.DragEnter(nullptr, 0, POINT{0, 0}, &effect);
    EXPECT_EQ(effect, DROPEFFECT_NONE);
}

TEST(DropTarget, DropFetchesTheDataAgainAndReportsWhatWasTaken) {
    for (BOOL take : {TRUE, FALSE}) {
        HookTarget target;
        target.AddFormat(CF_UNICODETEXT);
        target.take = take;
        TextData data;
        DWORD effect = DROPEFFECT_COPY;
        target.DragEnter(&data, 0, POINT{1, 2}, &effect);
        // The enter overwrote the effect, so the allowed set is given again, as for a new call.
        effect = DROPEFFECT_COPY;
        // Another point than the enter's, to show that the hook gets the point of the drop itself.
        target.Drop(&data, 0, POINT{3, 4}, &effect);
        EXPECT_EQ(data.fetches, 2) << "once on entry, once fresh for the drop";
        EXPECT_EQ(target.dropped, L"hello");
        EXPECT_EQ(target.dropPoint.x, 3);
        // When the hook did not take the data the source must hear none; with a move, for
        // instance, it could otherwise delete its original.
        EXPECT_EQ(effect, take ? DROPEFFECT_COPY : DROPEFFECT_NONE);
        // The drop clears the acceptance without a DragLeave after it.
        EXPECT_FALSE(target.IsAccepted());
    }
    // Nothing accepted: no drop hook.
    HookTarget target;
    // Files are wanted while the data offers text, so the enter accepts nothing and the drop has
    // nothing to deliver.
    target.AddFormat(CF_HDROP);
    TextData data;
    DWORD effect = DROPEFFECT_COPY;
    target.DragEnter(&data, 0, POINT{1, 2}, &effect);
    target.Drop(&data, 0, POINT{1, 2}, &effect);
    EXPECT_TRUE(target.hooks.empty());
    EXPECT_EQ(effect, DROPEFFECT_NONE);
}

TEST(EnumFormatEtc, NextSkipResetClone) {
    const FORMATETC formats[3] = {{CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL},
                                  {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL},
                                  {1, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}};
    // A new list starts with a count of zero, so the AddRef below makes it one and the last
    // Release returns zero.
    auto* list = new CEnumFormatEtc(formats, 3);
    list->AddRef();
    FORMATETC out[4] = {};
    ULONG fetched = 99;
    // Asking for nothing succeeds only with S_FALSE, but the count must still be written: 99
    // becomes 0.
    EXPECT_EQ(list->Next(0, out, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    // A null count is accepted only when one item is asked for. This refusal must not move the
    // cursor, since the next call still gets the first format.
    EXPECT_EQ(list->Next(2, out, nullptr), S_FALSE) << "several without a count";
    EXPECT_EQ(list->Next(1, out, nullptr), S_OK);
    EXPECT_EQ(out[0].cfFormat, CF_UNICODETEXT);
    // The cursor is at 1 and two formats remain. Skipping them both gives S_FALSE and moves
    // nothing, as the next call still finds both.
    EXPECT_EQ(list->Skip(2), S_FALSE) << "exactly the remaining count";
    // Four are asked for and two are left: they are delivered with S_FALSE, the count says 2 and
    // the cursor reaches the end.
    EXPECT_EQ(list->Next(4, out, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(out[0].cfFormat, CF_HDROP);
    EXPECT_EQ(list->Next(1, out, &fetched), S_FALSE) << "at the end";
    EXPECT_EQ(list->Reset(), S_OK);
    // After the reset this puts the cursor at 1, so a clone that began at the start would return
    // the text format and fail below.
    EXPECT_EQ(list->Skip(1), S_OK);
    EXPECT_EQ(list->Clone(nullptr), E_POINTER);
    CEnumFormatEtc* clone = nullptr;
    ASSERT_EQ(list->Clone(&clone), S_OK);
    // Unlike the list made with new, a clone arrives with one reference, so its single Release
    // returns zero.
    EXPECT_EQ(clone->Next(1, out, &fetched), S_OK);
    EXPECT_EQ(out[0].cfFormat, CF_HDROP) << "the clone keeps the cursor";
    EXPECT_EQ(clone->Release(), 0u);
    EXPECT_EQ(list->Release(), 0u);
}

TEST(DragQueryFile, CountsCopiesAndCuts) {
    const wchar_t* names[] = {L"/tmp/a.avi", L"/tmp/second name.txt"};
    HGLOBAL block = plat::MakeHDrop(names, 2);
    auto drop = static_cast<HDROP>(block);
    EXPECT_EQ(DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0), 2u);
    // With no buffer the length is returned without the null: 5 characters for "/tmp/" and 15 for
    // "second name.txt".
    EXPECT_EQ(DragQueryFileW(drop, 1, nullptr, 0), 20u);
    wchar_t small[5];
    // Five places hold four characters and the null, and the result counts the characters copied.
    EXPECT_EQ(DragQueryFileW(drop, 1, small, 5), 4u);
    EXPECT_STREQ(small, L"/tmp");
    // The valid indexes are 0 and 1, so 2 copies nothing.
    EXPECT_EQ(DragQueryFileW(drop, 2, small, 5), 0u);
    // The null owner lets ReleaseStgMedium free the block itself. `drop` is the same block and
    // ends with it.
    STGMEDIUM medium{TYMED_HGLOBAL, block, nullptr};
    ReleaseStgMedium(&medium);
    EXPECT_EQ(medium.hGlobal, nullptr);
}

TEST_F(DropTest, QtDragsOverTheHostReachTheWindowsTarget) {
    // SetUp leaves this window hidden, so it is shown here and waited for before events are sent.
    ShowWindow(m_host.m_hWnd, SW_SHOWNORMAL);
    QWindow* window = plat::QtWindowOf(m_host.m_hWnd);
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    HookTarget target;
    target.AddFormat(CF_HDROP);
    target.SetHwnd(m_host.m_hWnd);
    ASSERT_TRUE(m_host.RegisterDropTarget(Handle(2), &target));

    // The events hold only a pointer to this object, so it must outlive them.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile("/tmp/clip one.avi"), QUrl::fromLocalFile("/tmp/b.avi")});
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    // Outside the registered window: refused.
    QDragEnterEvent enter(QPoint(50, 50), actions, &mime, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers before it returns, so the event's accepted state can be read right after.
    QCoreApplication::sendEvent(window, &enter);
    EXPECT_FALSE(enter.isAccepted());
    // The first event over window 2, so the target's enter hook answers it although Qt sends a
    // move. With no key down, copy comes before move.
    QDragMoveEvent over(QPoint(150, 40), actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &over);
    EXPECT_TRUE(over.isAccepted());
    EXPECT_EQ(over.dropAction(), Qt::CopyAction);
    // Still inside window 2, hence an over; Shift turns copy into move.
    QDragMoveEvent shifted(QPoint(151, 41), actions, &mime, Qt::LeftButton, Qt::ShiftModifier);
    QCoreApplication::sendEvent(window, &shifted);
    EXPECT_EQ(shifted.dropAction(), Qt::MoveAction);
    // Shift is up again, so the drop goes back to copy.
    QDropEvent drop(QPointF(152, 42), actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    EXPECT_EQ(target.hooks, (std::vector<std::string>{"enter", "over", "drop"}));
    EXPECT_EQ(target.files, (std::vector<std::wstring>{L"/tmp/clip one.avi", L"/tmp/b.avi"}));
    // The point comes back in the same client coordinates as the Qt event, though the frame itself
    // works with screen points.
    EXPECT_EQ(target.dropPoint.x, 152);
    EXPECT_EQ(target.dropPoint.y, 42);

    // Text is not what this window takes; leaving ends the drag quietly.
    QMimeData text;
    text.setText("words");
    QDragEnterEvent textEnter(QPoint(150, 50), actions, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &textEnter);
    EXPECT_FALSE(textEnter.isAccepted());
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(window, &leave);
    // Leaving must work even when nothing was accepted, and must leave no current window behind.
    EXPECT_EQ(m_host.GetDropTarget()->GetCurrentWindow(), 0);
    m_host.RevokeDropTarget(Handle(2));
}

} // namespace
