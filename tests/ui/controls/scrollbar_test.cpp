// The stand-alone scroll bar: its geometry as a table of lengths, ranges, pages and positions
// (degenerate ones included), the SCROLLINFO messages, and in a host made from a layout the
// notifications and looks of arrow presses, track clicks, hover and thumb drags injected through
// the Qt window.

#include "controls_support.h"

#include <ui/controls/DxScrollBar.h>

namespace {

using namespace ZeDiruvu;
using namespace ctltest;

class ScrollBarTest : public ::testing::Test {
protected:
    ScrollBarTest() { m_framework.AddSkin("Bar", 1, 90, 10); } // 9 cells of 10: arrows 10
    void TearDown() override { qttest::PumpPending(); }

    static std::vector<std::pair<UINT, int>> Scrolls(NoteHost& host) {
        std::vector<std::pair<UINT, int>> out;
        for (const Record& r : host.notes)
            if (r.code == DXN_SCROLL)
                out.push_back({r.subCode, r.pos});
        return out;
    }
    static COLORREF Look(int part, int look, BOOL vertical = TRUE) {
        return ColorSkin::ColorOf(CDxScrollBar::StateWord(vertical, look, part));
    }

    Framework m_framework;
};

struct Geometry {
    int length, arrow, min, max, page, pos;
    int thumbStart, thumbEnd; // along the bar, from its start
    int arrowLength;
};

TEST_F(ScrollBarTest, GeometryTable) {
    const Geometry cases[] = {
        {200, 16, 0, 99, 10, 45, 91, 109, 16},     // thumb 16 raised to 18
        {200, 16, 0, 99, 100, 45, 16, 184, 16},    // the page covers the range
        {200, 16, 10, 109, 10, 10, 16, 34, 16},    // directly below the first arrow
        {200, 16, 10, 109, 10, 100, 166, 184, 16}, // directly above the second
        {200, 16, 0, 99, 10, 1000, 166, 184, 16},  // stored beyond the range: at the end
        {200, 16, 0, 99, 10, -50, 16, 34, 16},
        {200, 16, 0, 999, 500, 0, 16, 100, 16}, // proportional: half the track
        {200, 16, 5, 2, 0, 0, 16, 184, 16},     // max below min: fills the track
        {200, 16, 0, 9, 20, 0, 16, 184, 16},    // page beyond the range
        {200, 16, 0, 0, 0, 0, 16, 34, 16},      // all zero: one position, smallest thumb
        {40, 16, 0, 99, 10, 50, 20, 20, 16},    // 8 pixels of track: no thumb
        {20, 16, 0, 99, 10, 50, 10, 10, 10},    // shorter than both arrows: split
        {200, -5, 0, 99, 10, 0, 0, 20, 0},      // a negative arrow size counts 0
        {200, 16, -2147483647, 2147483647, 10, 0, 91, 109, 16}, // 64-bit intermediates
    };
    for (const Geometry& c : cases) {
        CDxScrollBar bar;
        bar.SetAttribute("arrowsize", std::to_string(c.arrow).c_str(), TRUE);
        bar.SetAttribute("min", std::to_string(c.min).c_str(), TRUE);
        bar.SetAttribute("max", std::to_string(c.max).c_str(), TRUE);
        bar.SetAttribute("page", std::to_string(c.page).c_str(), TRUE);
        bar.SetAttribute("value", std::to_string(c.pos).c_str(), TRUE);
        bar.MoveWindow(RECT{5, 7, 25, 7 + c.length});
        RECT thumb = bar.GetPartRect(CDxScrollBar::PART_THUMB);
        RECT first = bar.GetPartRect(CDxScrollBar::PART_ARROW1);
        RECT second = bar.GetPartRect(CDxScrollBar::PART_ARROW2);
        std::string what = std::to_string(c.length) + " " + std::to_string(c.min) + ".." +
                           std::to_string(c.max) + " page " + std::to_string(c.page) + " @" +
                           std::to_string(c.pos);
        EXPECT_EQ(thumb.top - 7, c.thumbStart) << what;
        EXPECT_EQ(thumb.bottom - 7, c.thumbEnd) << what;
        EXPECT_EQ(thumb.left, 5) << what;
        EXPECT_EQ(thumb.right, 25) << what;
        EXPECT_EQ(first.bottom - first.top, c.arrowLength) << what;
        EXPECT_EQ(second.bottom, 7 + c.length) << what;
        // The parts tile the bar in order.
        RECT track1 = bar.GetPartRect(CDxScrollBar::PART_TRACK1);
        RECT track2 = bar.GetPartRect(CDxScrollBar::PART_TRACK2);
        EXPECT_EQ(track1.top, first.bottom) << what;
        EXPECT_EQ(track1.bottom, thumb.top) << what;
        EXPECT_EQ(track2.top, thumb.bottom) << what;
        EXPECT_EQ(track2.bottom, second.top) << what;
    }
}

TEST_F(ScrollBarTest, ScrollInfoMessages) {
    CDxScrollBar bar;
    SCROLLINFO set{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 10, 109, 10, 500, 0};
    EXPECT_EQ(bar.SendMessage(SBM_SETSCROLLINFO, FALSE, reinterpret_cast<LPARAM>(&set)), 1);
    SCROLLINFO got{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    EXPECT_EQ(bar.SendMessage(SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&got)), 1);
    EXPECT_EQ(got.nMin, 10);
    EXPECT_EQ(got.nMax, 109);
    EXPECT_EQ(got.nPage, 10u);
    EXPECT_EQ(got.nPos, 100); // clamped to max - page + 1
    EXPECT_EQ(got.nTrackPos, -1);
    set.fMask = SIF_POS;
    set.nPos = -7;
    bar.SendMessage(SBM_SETSCROLLINFO, FALSE, reinterpret_cast<LPARAM>(&set));
    EXPECT_EQ(bar.GetPos(), 10);
    // No record: answered 0, nothing read or written.
    EXPECT_EQ(bar.SendMessage(SBM_SETSCROLLINFO, FALSE, 0), 0);
    EXPECT_EQ(bar.SendMessage(SBM_GETSCROLLINFO, 0, 0), 0);
    struct Case {
        int pos, result;
    };
    const Case positions[] = {{50, 50}, {101, 100}, {9, 10}, {100, 100}};
    for (const Case& c : positions)
        EXPECT_EQ(bar.SetPos(c.pos), c.result) << c.pos;
}

const char kLayout[] = R"(<window width="200" height="240"><body crbg="202020">
    <scrollbar id="7" pos="10,10,30,210" skin="Bar" arrowsize="16" max="99" page="10"
               value="45"/>
    <scrollbar id="8" pos="40,10,190,30" skin="Bar" vertical="0" max="99" page="100"/>
  </body></window>)";

TEST_F(ScrollBarTest, ArrowsAndTrackReportWithoutMoving) {
    NoteHost host;
    Open(host, kLayout);
    auto* bar = Find<CDxScrollBar>(host, 7);
    ASSERT_TRUE(bar);
    EXPECT_EQ(BackPixel(host, 20, 15), Look(0, 0));
    Press(host, 20, 15);
    EXPECT_EQ(BackPixel(host, 20, 15), Look(0, 2)); // pressed until the release
    EXPECT_EQ(hosttest::ShownPixel(host.m_hWnd, 20, 15), Look(0, 2));
    Release(host, 20, 15);
    EXPECT_EQ(BackPixel(host, 20, 15), Look(0, 0));
    Click(host, 20, 205);
    Click(host, 20, 50);  // track above the thumb (101..119)
    Click(host, 20, 150); // track below it
    Move(host, 100, 230);
    using P = std::pair<UINT, int>;
    EXPECT_EQ(
        Scrolls(host),
        (std::vector<P>{{SB_LINEUP, 45}, {SB_LINEDOWN, 45}, {SB_PAGEUP, 45}, {SB_PAGEDOWN, 45}}));
    EXPECT_EQ(bar->GetPos(), 45);
    EXPECT_EQ(BackPixel(host, 20, 15), Look(0, 0));
    EXPECT_EQ(BackPixel(host, 20, 205), Look(1, 0));

    // The owner moves it: the thumb is drawn at the new place at once.
    EXPECT_EQ(bar->SetPos(90), 90);
    EXPECT_EQ(BackPixel(host, 20, 180), Look(5, 0));
    EXPECT_EQ(BackPixel(host, 20, 110), Look(3, 0));
}

TEST_F(ScrollBarTest, ThumbDragTracksAndEndsWithThumbPosition) {
    NoteHost host;
    Open(host, kLayout);
    auto* bar = Find<CDxScrollBar>(host, 7);
    ASSERT_TRUE(bar);
    QWindow* qt = QtOf(host);
    // Thumb 101..119 (position 45); 150 free pixels for 90 positions.
    QTest::mousePress(qt, Qt::LeftButton, Qt::NoModifier, QPoint(20, 110));
    qttest::PumpPending();
    EXPECT_TRUE(bar->IsDragging());
    for (int y : {140, 170}) {
        QPoint p(20, y);
        QMouseEvent move(QEvent::MouseMove, p, qt->mapToGlobal(p), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(qt, &move);
        qttest::PumpPending();
    }
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_TRACKPOS | SIF_POS, 0, 0, 0, 0, 0};
    bar->SendMessage(SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.nTrackPos, 81);
    EXPECT_EQ(info.nPos, 45);
    EXPECT_EQ(BackPixel(host, 20, 170), Look(5, 1)); // the dragged thumb, hot
    QTest::mouseRelease(qt, Qt::LeftButton, Qt::NoModifier, QPoint(20, 170));
    qttest::PumpPending();
    using P = std::pair<UINT, int>;
    EXPECT_EQ(Scrolls(host),
              (std::vector<P>{{SB_THUMBTRACK, 63}, {SB_THUMBTRACK, 81}, {SB_THUMBPOSITION, 81}}));
    bar->SendMessage(SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.nTrackPos, -1);
    EXPECT_EQ(bar->GetPos(), 81);

    // Past the end it stops at max - page + 1.
    host.notes.clear();
    Drag(host, 20, 170, 20, 600, 3);
    EXPECT_EQ(bar->GetPos(), 90);

    // A page covering the range: the thumb fills the track and a drag changes nothing.
    host.notes.clear();
    auto* full = Find<CDxScrollBar>(host, 8);
    RECT thumb = full->GetPartRect(CDxScrollBar::PART_THUMB);
    EXPECT_EQ(thumb.left, 50);
    EXPECT_EQ(thumb.right, 180);
    Drag(host, 100, 20, 170, 20, 3);
    EXPECT_EQ(Scrolls(host), (std::vector<P>{{SB_THUMBPOSITION, 0}}));
    Paint(host);
    SaveBack(host, "scrollbar.png");
}

} // namespace
