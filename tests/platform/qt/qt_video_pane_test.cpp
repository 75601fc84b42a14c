// Video panes on screen: a decoder thread decodes an H.264 recording and presents each picture
// into a pane window's video target while the GUI thread resizes the pane; the pictures reach
// the screen scaled into the destination (the client area minus the margins), an expose shows
// the last picture again, and no shown frame mixes two pictures.

#include "platform/media/media_tools.h"
#include "platform/qt/qt_test_support.h"

#include <platform/media/h264dec.h>
#include <platform/media/video_target.h>

#include <QImage>
#include <QScreen>

#include <atomic>
#include <thread>

namespace {

using qttest::GuiWindow;

constexpr int kMargin = 6;

// What the screen shows of a window (offscreen, every native window has its own store).
QImage Shown(HWND hwnd) {
    QWindow* w = plat::QtWindowOf(hwnd);
    return w->screen()->grabWindow(w->winId()).toImage();
}

RECT Destination(plat::VideoTarget& target) {
    RECT c = target.ClientRect();
    return RECT{c.left + kMargin, c.top + kMargin, c.right - kMargin, c.bottom - kMargin};
}

class QtVideoPaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        qttest::EnsureDisplay();
        m_host = std::make_unique<GuiWindow>(WS_POPUP | WS_VISIBLE, 0, RECT{0, 0, 420, 340},
                                             RGB(0, 0, 128));
        m_pane = std::make_unique<GuiWindow>(WS_CHILD | WS_VISIBLE, 0, RECT{20, 20, 372, 308},
                                             RGB(0, 0, 0), m_host->hwnd());
        ASSERT_TRUE(m_pane->qt());
        qttest::PumpPending();
        m_target = plat::VideoTargetFor(m_pane->hwnd());
    }
    void TearDown() override {
        plat::RemoveVideoTarget(m_pane->hwnd());
        m_pane.reset();
        m_host.reset();
        qttest::PumpPending();
    }

    std::unique_ptr<GuiWindow> m_host, m_pane;
    std::shared_ptr<plat::VideoTarget> m_target;
};

TEST_F(QtVideoPaneTest, DecodedRecordingReachesThePaneWhileItIsResized) {
    qeltest::TempDir dir("qtpane");
    ASSERT_TRUE(qeltest::MakeH264(dir / "clip.264", 176, 144, 40));
    auto units = qeltest::SplitAccessUnits(qeltest::ReadFile(dir / "clip.264"));
    ASSERT_GE(units.size(), 40u);

    std::atomic<int> presented{0};
    std::atomic<bool> done{false};
    std::thread decoder([&] {
        Hi264DecParams params{0, 0, 11, 9, 25, 16, nullptr, 0};
        HI264DEC dec = Hi264DecCreate(&params);
        for (const auto& unit : units) {
            Hi264DecPicture pic{};
            if (Hi264DecAU(dec, unit.data(), static_cast<UINT>(unit.size()), 0, 0, &pic, 0) !=
                HI264DEC_OK)
                continue;
            plat::YuvPlanes planes{
                pic.Y, pic.U, pic.V, int(pic.StrideY), int(pic.StrideUV), int(pic.StrideUV)};
            if (m_target->PresentYuv(planes, int(pic.Width), int(pic.Height),
                                     Destination(*m_target)))
                ++presented;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        Hi264DecDestroy(dec);
        done = true;
    });

    // The GUI thread resizes the pane between two sizes while pictures come in.
    int round = 0;
    qttest::PumpUntil([&] {
        int w = (round++ % 2) ? 352 : 300;
        SetWindowPos(m_pane->hwnd(), nullptr, 20, 20, w, w * 288 / 352,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return done.load();
    });
    decoder.join();
    ASSERT_GE(presented.load(), 30);
    SetWindowPos(m_pane->hwnd(), nullptr, 20, 20, 352, 288, SWP_NOZORDER | SWP_NOACTIVATE);
    m_target->Redraw(Destination(*m_target));
    qttest::PumpUntil([] { return false; }, 100);

    EXPECT_EQ(m_target->ClientRect().right, 352);
    QImage shown = Shown(m_pane->hwnd());
    ASSERT_EQ(shown.size(), QSize(352, 288));
    // The margins keep the pane's own black; the picture fills the destination.
    EXPECT_EQ(shown.pixel(2, 2) & 0xFFFFFF, 0u);
    EXPECT_EQ(shown.pixel(349, 285) & 0xFFFFFF, 0u);
    plat::BgraPicture last;
    ASSERT_TRUE(m_target->GetPicture(last));
    // Centre of the picture, scaled into the destination: the same colour (within scaling).
    QImage frame(last.Pixels.data(), last.Width, last.Height, last.Width * 4, QImage::Format_RGB32);
    QColor want = frame.pixelColor(last.Width / 4, last.Height / 4);
    QColor got =
        shown.pixelColor(kMargin + (352 - 2 * kMargin) / 4, kMargin + (288 - 2 * kMargin) / 4);
    EXPECT_NEAR(got.red(), want.red(), 40);
    EXPECT_NEAR(got.green(), want.green(), 40);
    EXPECT_NEAR(got.blue(), want.blue(), 40);

    // An expose (hide, show) repaints the last picture.
    ShowWindow(m_pane->hwnd(), SW_HIDE);
    ShowWindow(m_pane->hwnd(), SW_SHOW);
    qttest::PumpUntil([] { return false; }, 100);
    QImage again = Shown(m_pane->hwnd());
    EXPECT_EQ(again.pixel(kMargin + (352 - 2 * kMargin) / 4, kMargin + (288 - 2 * kMargin) / 4),
              shown.pixel(kMargin + (352 - 2 * kMargin) / 4, kMargin + (288 - 2 * kMargin) / 4));
}

TEST_F(QtVideoPaneTest, NoShownFrameMixesTwoPictures) {
    const int w = 64, h = 48;
    std::vector<uint8_t> white(size_t(w) * h * 3, 0xFF), black(size_t(w) * h * 3, 0x00);
    std::atomic<bool> done{false};
    std::thread presenter([&] {
        for (int i = 0; i < 400; ++i)
            m_target->PresentBgr((i % 2 ? white : black).data(), w, h, RECT{});
        done = true;
    });
    int mixed = 0, grabs = 0;
    qttest::PumpUntil([&] {
        QImage shown = Shown(m_pane->hwnd());
        ++grabs;
        QRgb first = shown.pixel(0, 0);
        for (int y = 0; y < shown.height(); y += 7)
            for (int x = 0; x < shown.width(); x += 7)
                if (shown.pixel(x, y) != first) {
                    ++mixed;
                    y = shown.height();
                    break;
                }
        return done.load();
    });
    presenter.join();
    EXPECT_GT(grabs, 0);
    EXPECT_EQ(mixed, 0);
}

} // namespace
