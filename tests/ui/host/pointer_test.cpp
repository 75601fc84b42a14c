// The pointer through a host's real window (Qt mouse input): a press and release on a scroll-bar
// thumb without a move between them leaves the position where it was, a drag still moves it; the
// cursor is the window's own over each window and the arrow again where a window names none.

#include "ui/host/host_support.h"

#include <ui/core/DxScrollView.h>
#include <ui/host/DxRealWnd.h>

#include <QMouseEvent>

namespace {

using namespace ZeDiruvu;
using hosttest::RecordingHost;

class PointerTest : public ::testing::Test {
protected:
    PointerTest() { DxRegisterHostWindowClasses(); }
    void Open(const char* layout) {
        m_host.layout = layout;
        ASSERT_TRUE(m_host.Create(nullptr, L"pointer", WS_POPUP, 0, 0, 0, 0, 0, nullptr));
        ShowWindow(m_host.m_hWnd, SW_SHOWNORMAL);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Qt()));
        qttest::PumpPending();
    }
    QWindow* Qt() { return plat::QtWindowOf(m_host.m_hWnd); }
    void Move(QPoint p) {
        QMouseEvent move(QEvent::MouseMove, p, Qt()->mapToGlobal(p), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(Qt(), &move);
        qttest::PumpPending();
    }
    void Press(QPoint p) {
        QTest::mousePress(Qt(), Qt::LeftButton, Qt::NoModifier, p);
        qttest::PumpPending();
    }
    void Release(QPoint p) {
        QTest::mouseRelease(Qt(), Qt::LeftButton, Qt::NoModifier, p);
        qttest::PumpPending();
    }

    hosttest::Framework m_framework;
    RecordingHost m_host;
};

const char kScroll[] = R"(<window width="220" height="120"><body>
    <scrollview id="1" pos="0,0,200,100" viewwidth="180" viewheight="4000" sbwidth="17"
                sbarrowsize="17"/>
  </body></window>)";

QPoint Centre(const RECT& r) {
    return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

TEST_F(PointerTest, ClickOnTheThumbWithoutAMoveKeepsThePosition) {
    Open(kScroll);
    auto* view = static_cast<CDxScrollView*>(m_host.FindChildById(1));
    ASSERT_TRUE(view);
    const int positions[] = {3900, 1999, 0};
    for (int position : positions) {
        view->SetScrollPos(TRUE, position, TRUE);
        ASSERT_EQ(view->GetScrollPos(TRUE), position);
        QPoint thumb = Centre(view->GetPartRect(TRUE, DXSB_PART_THUMB));
        Press(thumb);
        Release(thumb);
        EXPECT_EQ(view->GetScrollPos(TRUE), position);
        EXPECT_EQ(view->GetOrigin().y, position);
    }
    // A drag of the thumb still scrolls: down by the track's length reaches the end.
    view->SetScrollPos(TRUE, 0, TRUE);
    QPoint thumb = Centre(view->GetPartRect(TRUE, DXSB_PART_THUMB));
    Press(thumb);
    for (int dy = 10; dy <= 100; dy += 10)
        Move(thumb + QPoint(0, dy));
    Release(thumb + QPoint(0, 100));
    EXPECT_EQ(view->GetScrollPos(TRUE), 3900);
}

const char kCursors[] = R"(<window width="300" height="100"><body>
    <div id="1" pos="0,0,100,100" cursor="hand"/>
    <div id="2" pos="100,0,200,100"/>
    <splitwnd id="3" pos="200,0,300,100" adjustable="1" colmode="1"/>
  </body></window>)";

TEST_F(PointerTest, CursorIsTheWindowsOwnElseTheArrow) {
    Open(kCursors);
    struct Step {
        QPoint at;
        UINT cursor;
    };
    // The cursor is asked for before the move reaches the window under the pointer, so each
    // place is moved over twice.
    const Step steps[] = {
        {{50, 50}, 32649},  // the hand of window 1
        {{150, 50}, 32512}, // window 2 names none: the arrow, not the hand left behind
        {{50, 50}, 32649},  {{250, 50}, 32644}, // the split window's sizing cursor (west-east)
        {{150, 50}, 32512},
    };
    for (const Step& s : steps) {
        Move(s.at);
        Move(s.at + QPoint(1, 1));
        EXPECT_EQ(plat::CursorId(GetCursor()), s.cursor) << s.at.x();
    }
}

} // namespace
