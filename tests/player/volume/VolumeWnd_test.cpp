// The volume control: bars filled for widths and volumes, the volume from the pointer (past the
// ends too), one notification per click or drag (on release, with the volume), SetVolume without
// a notification, the attributes, and the bars' colours in the host's back buffer.
#include "ui/controls/controls_support.h"

#include "player/volume/VolumeWnd.h"

namespace {

using namespace ZeDiruvu;
using namespace ctltest;

// The fields of one notification, copied while the message is being handled so that a test can
// check them afterwards.
struct VolumeNote {
    UINT_PTR id;
    int reserved;
    int volume;
    CVolumeWnd* sender;
};

// Records volume notifications and still passes each message on to NoteHost, so recording does not
// change how the host behaves.
class VolumeHost : public NoteHost {
public:
    BOOL ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override {
        if (message == WM_NOTIFY && wParam == DX_NOTIFY_ID) {
            // The common header is read first; its code tells whether lParam may be treated as the
            // larger DXNMVOLUME.
            auto* header = reinterpret_cast<DXNMHDR*>(lParam);
            if (header->code == DXN_VOLUME_CHANGED) {
                auto* record = reinterpret_cast<DXNMVOLUME*>(lParam);
                volumes.push_back(
                    {header->idFrom, record->nReserved, record->nVolume, record->pSender});
            }
        }
        return NoteHost::ProcessWindowMessage(hwnd, message, wParam, lParam, result);
    }
    std::vector<VolumeNote> volumes;
};

class VolumeWndTest : public ::testing::Test {
protected:
    // The layouts name VolumeWnd elements, so the factory for that class is registered before a
    // test opens a window.
    VolumeWndTest() {
        CDxWindowFactoryManager::GetInstance()->RegisterFactory(CTplDxWindowFactory<CVolumeWnd>(),
                                                                TRUE);
    }
    // Runs before the fixture's members are destroyed, so messages still queued are handled while
    // m_framework exists.
    void TearDown() override { qttest::PumpPending(); }
    Framework m_framework;
};

// Control 10341 spans x 10..110 (100 pixels, 33 bars); 10353 is 31 pixels wide with colours.
const char kLayout[] = R"(<window width="200" height="80"><body crbg="000000">
    <VolumeWnd id="10341" pos="10,10,110,30"/>
    <VolumeWnd id="10353" pos="10,40,41,60" crbgfill="102030" crvolfill="c0d0e0" volume="55"/>
  </body></window>)";

// A bar takes 3 pixels and a remainder is dropped: 31 gives 10 bars, 2 gives none. The filled part
// is bars * volume / 100, rounded down: 10 * 55 / 100 is 5, 33 * 50 / 100 is 16, and a single bar
// at 99 stays empty. Zero and negative widths give no bars.
TEST(VolumeWndBars, CountsAndFilledBars) {
    struct Case {
        int width, volume, bars, filled;
    } cases[] = {
        {31, 55, 10, 5},   {31, 100, 10, 10}, {31, 0, 10, 0}, {31, 9, 10, 0}, {31, 10, 10, 1},
        {100, 50, 33, 16}, {2, 100, 0, 0},    {0, 50, 0, 0},  {-5, 50, 0, 0}, {3, 99, 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CVolumeWnd::BarCount(c.width), c.bars) << c.width;
        EXPECT_EQ(CVolumeWnd::FilledBars(c.width, c.volume), c.filled)
            << c.width << " " << c.volume;
    }
}

// The arguments are the pointer's x, the control's left edge and its width. At a width of 100 the
// offset is the volume itself, so 35 - 10 gives 25. The last pixel inside, 109, gives 99; 100
// needs the pointer at the right edge or beyond.
TEST(VolumeWndBars, VolumeFromThePointer) {
    struct Case {
        int x, volume;
    } cases[] = {{10, 0}, {60, 50}, {109, 99}, {110, 100}, {500, 100}, {9, 0}, {-300, 0}, {35, 25}};
    for (const Case& c : cases)
        EXPECT_EQ(CVolumeWnd::VolumeAt(c.x, 10, 100), c.volume) << c.x;
    EXPECT_EQ(CVolumeWnd::VolumeAt(50, 10, 0), 0); // no width
}

TEST_F(VolumeWndTest, AttributesAndDefaults) {
    VolumeHost host;
    Open(host, kLayout);
    auto* first = Find<CVolumeWnd>(host, 10341);
    auto* second = Find<CVolumeWnd>(host, 10353);
    ASSERT_TRUE(first && second);
    // This element has no volume attribute, so 50 is the control's own default.
    EXPECT_EQ(first->GetVolume(), 50);
    EXPECT_EQ(second->GetVolume(), 55);
    EXPECT_TRUE(first->IsKindOf("VolumeWnd"));
    EXPECT_STREQ(first->GetClassName(), "VolumeWnd");
    CVolumeWnd loose;
    // The attribute also accepts hexadecimal, and it can be set on a control that belongs to no
    // window.
    loose.SetAttribute("volume", "0x20", FALSE);
    EXPECT_EQ(loose.GetVolume(), 32);
}

TEST_F(VolumeWndTest, BarsAreDrawnInTheirColours) {
    VolumeHost host;
    Open(host, kLayout);
    // BackPixel reads what was last painted, so the painting has to come first.
    Paint(host);
    // 10 bars from x 10: bar i covers 10 + 3i .. 10 + 3i + 1; 5 filled.
    const COLORREF fill = RGB(0xC0, 0xD0, 0xE0);
    const COLORREF bg = RGB(0x10, 0x20, 0x30);
    EXPECT_EQ(BackPixel(host, 10, 50), fill);
    EXPECT_EQ(BackPixel(host, 11, 50), fill);
    EXPECT_EQ(BackPixel(host, 12, 50), RGB(0, 0, 0)); // the gap
    // x 23 is the second column of bar 4, the last filled one; x 25 below is the first column of
    // bar 5, the first unfilled one.
    EXPECT_EQ(BackPixel(host, 10 + 3 * 4 + 1, 50), fill);
    EXPECT_EQ(BackPixel(host, 10 + 3 * 5, 50), bg);
    EXPECT_EQ(BackPixel(host, 10 + 3 * 9 + 1, 59), bg);
    EXPECT_EQ(BackPixel(host, 10 + 3 * 10, 50), RGB(0, 0, 0)); // past the last bar
    // Defaults: grey and green.
    EXPECT_EQ(BackPixel(host, 10, 15), RGB(0, 0xFF, 0));
    // Control 10341 has 33 bars and the default volume 50, so bars 0 to 15 are filled and bar 20
    // shows the unfilled colour.
    EXPECT_EQ(BackPixel(host, 10 + 3 * 20, 15), RGB(0x80, 0x80, 0x80));
}

TEST_F(VolumeWndTest, AClickSendsOneNotificationOnRelease) {
    VolumeHost host;
    Open(host, kLayout);
    auto* volume = Find<CVolumeWnd>(host, 10341);
    ASSERT_TRUE(volume);
    // The control starts at x 10 and is 100 wide, so x 85 means 75. The volume changes at the
    // press already; the notification waits for the release.
    Press(host, 85, 20);
    EXPECT_EQ(volume->GetVolume(), 75);
    EXPECT_TRUE(host.volumes.empty()); // nothing until the release
    Release(host, 85, 20);
    ASSERT_EQ(host.volumes.size(), 1u);
    EXPECT_EQ(host.volumes[0].id, 10341u);
    EXPECT_EQ(host.volumes[0].reserved, 0);
    EXPECT_EQ(host.volumes[0].volume, 75);
    EXPECT_EQ(host.volumes[0].sender, volume);
}

// Both drags end outside the window, which is 200 wide, so the control has to keep following the
// pointer after it leaves. The moves in between change the volume without notifying.
TEST_F(VolumeWndTest, DragsPastTheEndsGiveTheLimits) {
    VolumeHost host;
    Open(host, kLayout);
    auto* volume = Find<CVolumeWnd>(host, 10341);
    ASSERT_TRUE(volume);
    Drag(host, 60, 20, 400, 20, 4);
    EXPECT_EQ(volume->GetVolume(), 100);
    Drag(host, 60, 20, -100, 20, 4);
    EXPECT_EQ(volume->GetVolume(), 0);
    ASSERT_EQ(host.volumes.size(), 2u); // one per drag, at the release
    EXPECT_EQ(host.volumes[0].volume, 100);
    EXPECT_EQ(host.volumes[1].volume, 0);
}

TEST_F(VolumeWndTest, SetVolumeRepaintsWithoutNotifying) {
    VolumeHost host;
    Open(host, kLayout);
    auto* second = Find<CVolumeWnd>(host, 10353);
    ASSERT_TRUE(second);
    second->SetVolume(100);
    Paint(host);
    // Bar 9 is the last of ten and is filled at 100 but not at 99, so its colour shows that the
    // new volume reached the screen.
    EXPECT_EQ(BackPixel(host, 10 + 3 * 9, 50), RGB(0xC0, 0xD0, 0xE0));
    // Values outside 0 to 100 are clamped, not refused.
    second->SetVolume(250);
    EXPECT_EQ(second->GetVolume(), 100);
    second->SetVolume(-4);
    EXPECT_EQ(second->GetVolume(), 0);
    EXPECT_TRUE(host.volumes.empty());
    // A mouse move without the button changes nothing.
    Move(host, 30, 50);
    // Taken as a drag, x 30 would have given about 64, since it lies 20 pixels into a control 31
    // wide.
    EXPECT_EQ(second->GetVolume(), 0);
}

} // namespace
