// The tab control and the group box in an offscreen host, driven through the Qt window: tab
// geometry, switching by click and keys with the selection notifications (and a refused change),
// hover notifications, page insertion and removal around the selection, the slide between two
// pages, and the group box's frame broken around its title. Ends with a screenshot of a host
// holding all of this group's controls.
#include "ui/controls/listctrl_support.h"

#include <ui/controls/DxGroup.h>
#include <ui/controls/DxListCtrl.h>
#include <ui/controls/DxTabCtrl.h>

namespace {

using namespace ZeDiruvu;
using ctltest::ColorSkin;
using ctltest::RecordingHost;
using SelLog = ctltest::NotifyLog<DXNMTABSEL>;
using HotLog = ctltest::NotifyLog<DXNMTABHOT>;

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// Three pages of one colour each under a strip of 60 x 24 tabs, 2 apart, starting at x 10.
const char kTabs[] = R"(<window width="400" height="300"><body crbg="202020">
  <tabctrl id="9" pos="0,0,300,200" tabskin="tab" tabspacing="2" tabpos="10" tabheight="24"
      crtext="000000">
    <tab title="One"><div pos="0,0,-0,-0" crbg="ff0000"/></tab>
    <tab title="Two"><div pos="0,0,-0,-0" crbg="00ff00"/></tab>
    <sometext/>
    <tab title="Three"><div pos="0,0,-0,-0" crbg="0000ff"/></tab>
  </tabctrl>
  <groupbox id="20" pos="310,10,390,120" crline1="ff0000" crline2="00ff00"/>
  <groupbox id="21" pos="310,150,390,290" crline1="ff0000" crline2="00ff00">Grp</groupbox>
</body></window>)";

struct Sel {
    UINT code;
    int newSel;
    int oldSel;
    bool operator==(const Sel&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Sel& s) {
    return out << "{" << s.code << "," << s.newSel << "," << s.oldSel << "}";
}

class TabCtrlTest : public ::testing::Test {
protected:
    void TearDown() override { qttest::PumpPending(); }
    CDxTabCtrl* Open(RecordingHost& host, const char* layout = kTabs) {
        ctltest::Open(host, layout);
        auto* tabs = static_cast<CDxTabCtrl*>(host.FindChildById(9));
        EXPECT_TRUE(tabs && tabs->IsKindOf("tabctrl"));
        return tabs;
    }
    static std::vector<Sel> Sels(const SelLog& log) {
        std::vector<Sel> out;
        for (const DXNMTABSEL& r : log.records)
            out.push_back({r.code, r.newSel, r.oldSel});
        return out;
    }
    static COLORREF PageColor(RecordingHost& host) {
        ctltest::Flush(host);
        return hosttest::ShownPixel(host.m_hWnd, 150, 120);
    }

    ctltest::Controls m_controls;
    ColorSkin* m_tabSkin = m_controls.AddSkin("tab", 3, SIZE{60, 24});
};

TEST_F(TabCtrlTest, PagesAndTabGeometry) {
    RecordingHost host;
    CDxTabCtrl* tabs = Open(host);
    ASSERT_EQ(tabs->GetPageCount(), 3); // the non-"tab" element is skipped
    EXPECT_EQ(tabs->GetCurSel(), 0);
    EXPECT_STREQ(tabs->GetPage(2)->GetTitle(), L"Three");
    EXPECT_EQ(tabs->GetPage(3), nullptr);
    EXPECT_EQ(tabs->GetPage(-1), nullptr);
    for (int i = 0; i < 3; ++i) {
        RECT r;
        ASSERT_TRUE(tabs->GetItemRect(i, &r));
        EXPECT_EQ(r.left, 10 + i * 62) << i;
        EXPECT_EQ(r.right, 10 + i * 62 + 60) << i;
        EXPECT_EQ(r.top, 0);
        EXPECT_EQ(r.bottom, 24);
    }
    RECT r;
    EXPECT_FALSE(tabs->GetItemRect(3, &r));
    // Pages fill the area below the strip.
    EXPECT_EQ(tabs->GetPage(1)->GetRect().top, 24);
    EXPECT_EQ(tabs->GetPage(1)->GetRect().bottom, 200);
    EXPECT_EQ(PageColor(host), kRed);
    // The selected tab in state 2, the others in state 0.
    EXPECT_EQ(hosttest::ShownPixel(host.m_hWnd, 12, 2), ColorSkin::ColorOf(2));
    EXPECT_EQ(hosttest::ShownPixel(host.m_hWnd, 74, 2), ColorSkin::ColorOf(0));
    EXPECT_EQ(tabs->SetAttribute("tabalign", "middle", FALSE), static_cast<int>(E_FAIL));
}

TEST_F(TabCtrlTest, ClickAndKeysSwitchPagesWithNotifications) {
    RecordingHost host;
    CDxTabCtrl* tabs = Open(host);
    SelLog log(tabs, {DXN_TAB_SELCHANGING, DXN_TAB_SELCHANGED});
    ctltest::Click(host, 102, 12);
    EXPECT_EQ(tabs->GetCurSel(), 1);
    EXPECT_EQ(host.GetFocus(), tabs->GetHandle());
    EXPECT_EQ(PageColor(host), kGreen);
    EXPECT_EQ(hosttest::ShownPixel(host.m_hWnd, 74, 2), ColorSkin::ColorOf(2));
    EXPECT_EQ(hosttest::ShownPixel(host.m_hWnd, 12, 2), ColorSkin::ColorOf(0));
    EXPECT_EQ(Sels(log),
              (std::vector<Sel>{{DXN_TAB_SELCHANGING, 1, 0}, {DXN_TAB_SELCHANGED, 1, 0}}));
    EXPECT_EQ(log.records[0].id, 9u);
    // The notifications go on to the host after the subscribers.
    size_t hostSaw = 0;
    for (const auto& n : host.notifications)
        hostSaw += n.code == DXN_TAB_SELCHANGED;
    EXPECT_EQ(hostSaw, 1u);

    struct Step {
        Qt::Key key;
        int expect;
        COLORREF page;
    };
    const Step steps[] = {{Qt::Key_Left, 0, kRed},  {Qt::Key_Left, 2, kBlue},
                          {Qt::Key_Right, 0, kRed}, {Qt::Key_Up, 2, kBlue},
                          {Qt::Key_Down, 0, kRed},  {Qt::Key_End, 2, kBlue},
                          {Qt::Key_Home, 0, kRed},  {Qt::Key_A, 0, kRed}};
    for (const Step& s : steps) {
        log.records.clear();
        int before = tabs->GetCurSel();
        ctltest::Key(host, s.key);
        EXPECT_EQ(tabs->GetCurSel(), s.expect) << s.key;
        EXPECT_EQ(PageColor(host), s.page) << s.key;
        if (s.expect != before)
            EXPECT_EQ(Sels(log), (std::vector<Sel>{{DXN_TAB_SELCHANGING, s.expect, before},
                                                   {DXN_TAB_SELCHANGED, s.expect, before}}))
                << s.key;
        else
            EXPECT_TRUE(log.records.empty()) << s.key;
    }
    // A click on the selected tab sends nothing.
    log.records.clear();
    ctltest::Click(host, 40, 12);
    EXPECT_TRUE(log.records.empty());
}

TEST_F(TabCtrlTest, RefusedChangeKeepsThePage) {
    RecordingHost host;
    CDxTabCtrl* tabs = Open(host);
    SelLog log(tabs, {DXN_TAB_SELCHANGING, DXN_TAB_SELCHANGED});
    log.onRecord = [](DXNMTABSEL* r) {
        if (r->code == DXN_TAB_SELCHANGING)
            r->cancel = 1;
    };
    ctltest::Click(host, 164, 12);
    EXPECT_EQ(tabs->GetCurSel(), 0);
    EXPECT_EQ(PageColor(host), kRed);
    EXPECT_EQ(Sels(log), (std::vector<Sel>{{DXN_TAB_SELCHANGING, 2, 0}}));
    // The keys fall back to the wrap-around page, which the handler refuses as well.
    ctltest::Key(host, Qt::Key_Right);
    EXPECT_EQ(tabs->GetCurSel(), 0);
}

TEST_F(TabCtrlTest, HoverEntersAndLeavesTabs) {
    RecordingHost host;
    CDxTabCtrl* tabs = Open(host);
    HotLog log(tabs, {DXN_TAB_HOTENTER, DXN_TAB_HOTLEAVE});
    ctltest::Move(host, 20, 10);
    ctltest::Move(host, 25, 10);
    ctltest::Move(host, 80, 10);
    EXPECT_EQ(tabs->GetHotTab(), 1);
    ctltest::Flush(host);
    EXPECT_EQ(hosttest::ShownPixel(host.m_hWnd, 74, 2), ColorSkin::ColorOf(1));
    ctltest::Move(host, 350, 250);
    EXPECT_EQ(tabs->GetHotTab(), -1);
    std::vector<std::pair<UINT, int>> seen;
    for (const DXNMTABHOT& r : log.records)
        seen.push_back({r.code, r.index});
    EXPECT_EQ(seen, (std::vector<std::pair<UINT, int>>{{DXN_TAB_HOTENTER, 0},
                                                       {DXN_TAB_HOTLEAVE, 0},
                                                       {DXN_TAB_HOTENTER, 1},
                                                       {DXN_TAB_HOTLEAVE, 1}}));
    EXPECT_EQ(log.records[2].rect.left, 72);
    EXPECT_EQ(log.records[2].rect.right, 132);
}

TEST_F(TabCtrlTest, InsertAndRemoveKeepTheSelectedPage) {
    RecordingHost host;
    CDxTabCtrl* tabs = Open(host);
    ASSERT_TRUE(tabs->SetCurSel(1));
    SelLog log(tabs, {DXN_TAB_SELCHANGING, DXN_TAB_SELCHANGED});
    ASSERT_TRUE(tabs->InsertPageFromXml(
        L"<tab title=\"Zero\" show=\"1\"><div pos=\"0,0,-0,-0\" crbg=\"ffffff\"/></tab>", 0));
    EXPECT_EQ(tabs->GetCurSel(), 2);
    EXPECT_STREQ(tabs->GetPage(0)->GetTitle(), L"Zero");
    EXPECT_FALSE(tabs->GetPage(0)->IsVisible(TRUE)); // inserted pages wait to be selected
    EXPECT_EQ(tabs->GetPage(0)->GetRect().top, 24);
    EXPECT_EQ(PageColor(host), kGreen);
    EXPECT_TRUE(log.records.empty());

    EXPECT_FALSE(tabs->InsertPageFromXml(L"<page/>", 0));
    EXPECT_FALSE(tabs->InsertPageFromXml(L"<tab", 0));
    EXPECT_FALSE(tabs->InsertPageFromXml(nullptr, 0));
    EXPECT_EQ(tabs->InsertPage(pugi::xml_node(), 0, FALSE), -1);
    // An index past the end appends.
    ASSERT_TRUE(tabs->InsertPageFromXml(L"<tab title=\"Last\"/>", 99));
    EXPECT_STREQ(tabs->GetPage(4)->GetTitle(), L"Last");
    EXPECT_EQ(tabs->GetCurSel(), 2);

    // Zero One [Two] Three Last: removing an earlier page shifts the selection quietly.
    EXPECT_FALSE(tabs->RemovePage(9, 0));
    EXPECT_FALSE(tabs->RemovePage(-1, 0));
    ASSERT_TRUE(tabs->RemovePage(0, 0));
    EXPECT_EQ(tabs->GetCurSel(), 1);
    EXPECT_TRUE(log.records.empty());
    // One [Two] Three Last -> removing the selected page with newSel 5 selects the last page.
    ASSERT_TRUE(tabs->RemovePage(1, 5));
    EXPECT_EQ(tabs->GetPageCount(), 3);
    EXPECT_EQ(tabs->GetCurSel(), 2);
    EXPECT_STREQ(tabs->GetPage(2)->GetTitle(), L"Last");
    EXPECT_EQ(Sels(log),
              (std::vector<Sel>{{DXN_TAB_SELCHANGING, 2, -1}, {DXN_TAB_SELCHANGED, 2, -1}}));

    EXPECT_TRUE(tabs->SetCurSelByTitle(L"Three"));
    EXPECT_EQ(PageColor(host), kBlue);
    EXPECT_FALSE(tabs->SetCurSelByTitle(L"three"));
    EXPECT_TRUE(tabs->SetItemTitle(0, L"First"));
    EXPECT_FALSE(tabs->SetItemTitle(3, L"x"));
    EXPECT_FALSE(tabs->SetCurSel(3));
    EXPECT_FALSE(tabs->SetCurSel(1)); // already selected

    tabs->RemoveAllPages();
    EXPECT_EQ(tabs->GetPageCount(), 0);
    EXPECT_EQ(tabs->GetCurSel(), -1);
    EXPECT_EQ(tabs->GetPage(0), nullptr);
}

struct Frames {
    int count = 0;
    int steps = 4;
    std::vector<std::pair<COLORREF, COLORREF>> quarters; // colour at W/4 and 3W/4
};

void RecordFrame(HDC dc, const RECT& rect, int, void* context) {
    auto* frames = static_cast<Frames*>(context);
    ++frames->count;
    int w = rect.right - rect.left;
    int y = (rect.top + rect.bottom) / 2;
    auto pixel = [&](int x) {
        COLORREF c = GetPixel(dc, x, y);
        return c & 0xFFFFFF;
    };
    frames->quarters.push_back({pixel(rect.left + w / 4), pixel(rect.left + 3 * w / 4)});
}

TEST_F(TabCtrlTest, SlideRunsFromSnapshotsAndEndsOnTheNewPage) {
    RecordingHost host;
    CDxTabCtrl* tabs = Open(host);
    tabs->SetAttribute("animatesteps", "4", FALSE);
    Frames frames;
    tabs->GetSlide()->SetFrameHook(&RecordFrame, &frames);
    ASSERT_TRUE(tabs->SetCurSel(1)); // to the right: the new page enters from the right
    ASSERT_EQ(frames.count, 4);
    // Half-way the old page's right half is on the left, the new page's left half on the right.
    EXPECT_EQ(frames.quarters[1], std::make_pair(kRed, kGreen));
    EXPECT_EQ(frames.quarters[3], std::make_pair(kGreen, kGreen));
    EXPECT_FALSE(tabs->GetSlide()->HasSnapshot());
    EXPECT_FALSE(tabs->GetSlide()->IsVisible(TRUE));
    EXPECT_EQ(PageColor(host), kGreen);

    // Back to the left: the new page enters from the left.
    frames = Frames{};
    ASSERT_TRUE(tabs->SetCurSel(0));
    ASSERT_EQ(frames.count, 4);
    EXPECT_EQ(frames.quarters[1], std::make_pair(kRed, kGreen));
    EXPECT_EQ(PageColor(host), kRed);

    // A hidden tab control switches without a slide.
    frames = Frames{};
    tabs->SendMessage(WM_SHOWWINDOW, 0, 0);
    ASSERT_TRUE(tabs->SetCurSel(2));
    EXPECT_EQ(frames.count, 0);
    tabs->GetSlide()->SetFrameHook(nullptr, nullptr);
}

TEST_F(TabCtrlTest, GroupBoxFrameIsBrokenAroundItsTitle) {
    RecordingHost host;
    Open(host);
    ctltest::Flush(host);
    auto pixel = [&](int x, int y) { return hosttest::ShownPixel(host.m_hWnd, x, y); };
    // Without a title: the dark line on the window's top edge, the light one a pixel inside.
    EXPECT_EQ(pixel(350, 10), kGreen);
    EXPECT_EQ(pixel(350, 11), kRed);
    EXPECT_EQ(pixel(310, 60), kGreen);
    EXPECT_EQ(pixel(311, 60), kRed);
    EXPECT_EQ(pixel(388, 60), kRed);
    EXPECT_EQ(pixel(389, 60), kGreen);
    // With a title: the top line runs half the text height down and breaks around the title,
    // which starts 20 pixels in; 5 pixels of space on each side of it.
    int top = -1;
    for (int y = 150; y < 170 && top < 0; ++y) {
        if (pixel(320, y) == kGreen)
            top = y;
    }
    ASSERT_GT(top, 150);
    EXPECT_EQ(pixel(324, top), kGreen);
    EXPECT_NE(pixel(326, top), kGreen);
    EXPECT_EQ(pixel(385, top), kGreen);
    // The bottom is unbroken, the light line outermost there.
    EXPECT_EQ(pixel(350, 288), kGreen);
    EXPECT_EQ(pixel(350, 289), kRed);
}

TEST_F(TabCtrlTest, ScreenshotOfTheControls) {
    m_controls.AddSkin("hdr", 3);
    RecordingHost host;
    ctltest::Open(host, R"(<window width="420" height="300"><body crbg="303840">
      <tabctrl id="9" pos="10,10,300,290" tabskin="tab" tabspacing="2" tabpos="4" tabheight="24">
        <tab title="Files">
          <listctrl id="30" pos="0,0,-0,-0" headerHeight="22" itemHeight="18">
            <header itemSkin="hdr" sortHeader="1"><items><item width="110">Name</item>
              <item width="70">Size</item><item width="90">Kind</item></items></header>
          </listctrl>
        </tab>
        <tab title="Alarms"><div pos="0,0,-0,-0" crbg="00ff00"/></tab>
      </tabctrl>
      <groupbox pos="310,10,410,150" crtext="ffffff" crline1="f0f0f0" crline2="a0a0a0">Group</groupbox>
    </body></window>)");
    auto* list = static_cast<CDxListCtrl*>(host.FindChildById(30));
    ASSERT_TRUE(list);
    for (int i = 0; i < 40; ++i) {
        std::wstring name = L"recording_" + std::to_wstring(i) + L".h264";
        list->InsertItem(-1, name.c_str(), -1);
        list->SetItemText(i, 1, std::to_wstring(100 + i * 7).c_str());
        list->SetItemText(i, 2, i % 3 ? L"normal" : L"alarm");
    }
    ctltest::Click(host, 60, 10 + 24 + 22 + 18 * 2 + 5); // row 2
    EXPECT_EQ(list->GetCurSel(), 2);
    size_t changes = 0;
    for (const auto& n : host.notifications)
        changes += n.code == DXN_DROPLIST_SELECT;
    EXPECT_EQ(changes, 1u);
    ctltest::Flush(host);
    EXPECT_EQ(hosttest::ShownPixel(host.m_hWnd, 180, 10 + 24 + 22 + 18 * 2 + 2),
              RGB(0x8C, 0xA0, 0xF0));
    ASSERT_TRUE(hosttest::SaveShown(host.m_hWnd, "controls_tabs_list.png"));
}

TEST_F(TabCtrlTest, LeftTabsWithFrameAndSplitters) {
    ColorSkin* frame = m_controls.AddSkin("frame", 1);
    ColorSkin* splitter = m_controls.AddSkin("split", 1);
    RecordingHost host;
    CDxTabCtrl* tabs = Open(host, R"(<window width="400" height="300"><body crbg="202020">
      <tabctrl id="9" pos="0,0,300,200" tabalign="left" tabwidth="60" tabskin="tab"
          tabspacing="2" tabpos="10" framepos="4" frameskin="frame" splitterskin="split">
        <tab title="One"/><tab title="Two"/><tab title="Three"/>
      </tabctrl></body></window>)");
    for (int i = 0; i < 3; ++i) {
        RECT r;
        ASSERT_TRUE(tabs->GetItemRect(i, &r));
        EXPECT_EQ(r, (RECT{0, 10 + i * 26, 60, 10 + i * 26 + 24})) << i;
    }
    EXPECT_EQ(tabs->GetPage(0)->GetRect(), (RECT{64, 0, 300, 200}));
    frame->drawnRects.clear();
    splitter->drawnRects.clear();
    tabs->Invalidate();
    ctltest::Flush(host);
    ASSERT_FALSE(frame->drawnRects.empty());
    EXPECT_EQ(frame->drawnRects.back(), (RECT{64, 0, 300, 200}));
    // Between neighbouring tabs only, every time the strip paints.
    ASSERT_GE(splitter->drawnRects.size(), 2u);
    for (size_t i = 0; i < splitter->drawnRects.size(); ++i)
        EXPECT_EQ(splitter->drawnRects[i], i % 2 ? (RECT{0, 60, 60, 62}) : (RECT{0, 34, 60, 36}));
    // Down and up move along the column; a click on the third tab selects it.
    ctltest::Click(host, 30, 70);
    EXPECT_EQ(tabs->GetCurSel(), 2);
    ctltest::Key(host, Qt::Key_Up);
    EXPECT_EQ(tabs->GetCurSel(), 1);
    // Switching the strip to the top moves the pages with it.
    tabs->SetAttribute("tabheight", "30", FALSE);
    ASSERT_EQ(tabs->SetAttribute("tabalign", "top", FALSE), 0);
    EXPECT_EQ(tabs->GetPage(1)->GetRect(), (RECT{0, 34, 300, 200}));
}

} // namespace
