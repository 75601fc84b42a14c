// The header in an offscreen host, driven through the Qt window: divider resizing with its
// notifications and cursor, item clicks, item dragging with the drag image in the back buffer,
// and the item table (hit tests, orders, bounded text copies).
#include "ui/controls/listctrl_support.h"

#include <ui/controls/DxHeaderCtrl.h>

namespace {

using namespace ZeDiruvu;
using ctltest::ColorSkin;
using ctltest::RecordingHost;
using Log = ctltest::NotifyLog<DXNMHEADER>;

// A hit-test answer: the item left of the point, the item right of it.
constexpr DWORD Pack(int left, int right) {
    return static_cast<DWORD>(left & 0xFFFF) | (static_cast<DWORD>(right & 0xFFFF) << 16);
}

// Items A 10..110, B 110..210, C 210..290 on a 24-pixel strip at y 10..34.
std::string Layout(const char* attributes) {
    return std::string(R"(<window width="400" height="120"><body crbg="202020">
      <header id="3" pos="10,10,310,34" itemSkin="hdr" )") +
           attributes + R"(><items><item width="100">A</item><item width="100">B</item>
      <item width="80">C</item></items></header></body></window>)";
}

class HeaderTest : public ::testing::Test {
protected:
    void TearDown() override { qttest::PumpPending(); }
    CDxHeaderCtrl* Open(RecordingHost& host, const std::string& layout) {
        m_layout = layout;
        ctltest::Open(host, m_layout.c_str());
        auto* header = static_cast<CDxHeaderCtrl*>(host.FindChildById(3));
        EXPECT_TRUE(header && header->IsKindOf("header"));
        return header;
    }
    static COLORREF Blend(COLORREF src, COLORREF dst, int alpha) {
        auto mix = [alpha](int s, int d) { return (s * alpha + d * (255 - alpha)) / 255; };
        return RGB(mix(GetRValue(src), GetRValue(dst)), mix(GetGValue(src), GetGValue(dst)),
                   mix(GetBValue(src), GetBValue(dst)));
    }
    static bool Near(COLORREF a, COLORREF b) {
        return std::abs(GetRValue(a) - GetRValue(b)) <= 2 &&
               std::abs(GetGValue(a) - GetGValue(b)) <= 2 &&
               std::abs(GetBValue(a) - GetBValue(b)) <= 2;
    }

    ctltest::Controls m_controls;
    ColorSkin* m_skin = m_controls.AddSkin("hdr", 3);
    std::string m_layout;
};

TEST_F(HeaderTest, DividerDragResizesAndReports) {
    RecordingHost host;
    CDxHeaderCtrl* header = Open(host, Layout(R"(sortHeader="1")"));
    Log log(header, {DXN_HEADER_TRACK, DXN_HEADER_ENDTRACK, DXN_HEADER_ITEMCLICK});
    ctltest::Move(host, 108, 20);
    ctltest::Move(host, 108, 21);
    EXPECT_EQ(plat::CursorId(GetCursor()), 32644u); // IDC_SIZEWE over the divider
    ctltest::Press(host, 108, 20);
    ctltest::Move(host, 138, 20);
    EXPECT_EQ(header->GetItemWidth(0), 130);
    ctltest::Move(host, 128, 20);
    ctltest::Release(host, 128, 20);
    EXPECT_EQ(header->GetItemWidth(0), 120);
    EXPECT_EQ(header->GetItemRect(1).left, 130);
    ASSERT_GE(log.records.size(), 3u);
    EXPECT_EQ(log.records[0].code, DXN_HEADER_TRACK);
    EXPECT_EQ(log.records[0].first, 0);
    EXPECT_EQ(log.records[0].second, 130);
    EXPECT_EQ(log.records[0].header, header);
    const DXNMHEADER& end = log.records.back();
    EXPECT_EQ(end.code, DXN_HEADER_ENDTRACK);
    EXPECT_EQ(end.first, 0);
    EXPECT_EQ(end.second, 120);
    for (const DXNMHEADER& r : log.records)
        EXPECT_NE(r.code, DXN_HEADER_ITEMCLICK);
    // What the window shows: B's cell now starts at 130.
    ctltest::Flush(host);
    EXPECT_EQ(hosttest::ShownPixel(host.m_hWnd, 205, 12), ColorSkin::ColorOf(0));
    EXPECT_EQ(hosttest::BackPixel(host, 125, 12), ColorSkin::ColorOf(0));

    // Past the item's left edge the width is 0, and the hit test skips the item.
    ctltest::Press(host, 128, 20);
    ctltest::Move(host, -40, 20);
    ctltest::Release(host, -40, 20);
    EXPECT_EQ(header->GetItemWidth(0), 0);
    EXPECT_EQ(header->HitTest(15, 20), Pack(1, 1));
}

TEST_F(HeaderTest, FixedWidthKeepsTheCursorButStillResizes) {
    RecordingHost host;
    CDxHeaderCtrl* header = Open(host, Layout(R"(sortHeader="1" fixWidth="1")"));
    SetCursor(nullptr);
    ctltest::Move(host, 108, 20);
    ctltest::Move(host, 108, 21);
    EXPECT_NE(plat::CursorId(GetCursor()), 32644u);
    ctltest::Press(host, 108, 20);
    ctltest::Move(host, 118, 20);
    ctltest::Release(host, 118, 20);
    EXPECT_EQ(header->GetItemWidth(0), 110);
}

TEST_F(HeaderTest, ClicksNeedSortHeader) {
    struct Case {
        const char* attributes;
        size_t clicks;
        COLORREF after; // the clicked item's look afterwards
    };
    const Case cases[] = {{R"(sortHeader="1")", 1, ColorSkin::ColorOf(1)},
                          {R"(sortHeader="0")", 0, ColorSkin::ColorOf(0)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        RecordingHost host;
        CDxHeaderCtrl* header = Open(host, Layout(c.attributes));
        {
            Log log(header, {DXN_HEADER_ITEMCLICK, DXN_HEADER_TRACK});
            ctltest::Move(host, 150, 20);
            ctltest::Click(host, 150, 20);
            ctltest::Flush(host);
            ASSERT_EQ(log.records.size(), c.clicks);
            if (c.clicks) {
                EXPECT_EQ(log.records[0].first, 1);
            }
            EXPECT_EQ(hosttest::ShownPixel(host.m_hWnd, 200, 12), c.after);
            // Without sortHeader there are no divider zones: a press near a divider is an item
            // press.
            EXPECT_EQ(header->HitTest(108, 20), c.clicks ? Pack(0, 1) : Pack(0, 0));
        }
        DestroyWindow(host.m_hWnd);
        qttest::PumpPending();
    }
}

TEST_F(HeaderTest, ItemDragShowsItsImageAndReorders) {
    RecordingHost host;
    CDxHeaderCtrl* header = Open(host, Layout(R"(sortHeader="1" itemSwapEnable="1")"));
    Log log(header, {DXN_HEADER_ORDERCHANGED, DXN_HEADER_ITEMCLICK});
    ctltest::Press(host, 60, 20);
    ctltest::Move(host, 150, 20);
    ctltest::Move(host, 250, 20);
    ASSERT_TRUE(header->IsDragging());
    EXPECT_EQ(header->GetDropTarget(), 2);
    // The pressed item's picture hangs under the pointer at the press point's height: A was
    // grabbed 50 pixels into it, so the picture spans 200..300.
    RECT image = header->GetDragImageRect();
    EXPECT_EQ(image.left, 200);
    EXPECT_EQ(image.top, 10);
    EXPECT_EQ(image.right, 300);
    // The strip behind it: B, C, then A's gap (190..290), the rest in state 0.
    COLORREF background = GetSysColor(COLOR_WINDOW);
    COLORREF pressed = ColorSkin::ColorOf(2);
    EXPECT_TRUE(Near(hosttest::BackPixel(host, 285, 12), Blend(pressed, background, 0xC0)))
        << std::hex << hosttest::BackPixel(host, 285, 12);
    EXPECT_TRUE(
        Near(hosttest::BackPixel(host, 295, 12), Blend(pressed, ColorSkin::ColorOf(0), 0xC0)));
    EXPECT_EQ(hosttest::BackPixel(host, 150, 12), ColorSkin::ColorOf(0)); // C, no picture
    EXPECT_EQ(hosttest::ShownPixel(host.m_hWnd, 150, 12), ColorSkin::ColorOf(0));
    ASSERT_TRUE(hosttest::SaveShown(host.m_hWnd, "header_drag.png"));

    ctltest::Release(host, 250, 20);
    EXPECT_FALSE(header->IsDragging());
    EXPECT_EQ(header->GetDropTarget(), -1);
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_EQ(log.records[0].code, DXN_HEADER_ORDERCHANGED);
    EXPECT_EQ(log.records[0].first, 0);
    EXPECT_EQ(log.records[0].second, 2);
    // B C A; A still shows data column 0.
    EXPECT_EQ(header->GetItemOrder(0), 1);
    EXPECT_EQ(header->GetItemOrder(1), 2);
    EXPECT_EQ(header->GetItemOrder(2), 0);
    ctltest::Flush(host);
    EXPECT_EQ(hosttest::BackPixel(host, 295, 12), ColorSkin::ColorOf(0));

    // Dropping an item on itself changes nothing.
    ctltest::Press(host, 40, 20);
    ctltest::Move(host, 50, 20);
    ctltest::Release(host, 50, 20);
    EXPECT_EQ(log.records.size(), 1u);
    EXPECT_EQ(header->GetItemOrder(0), 1);
}

TEST_F(HeaderTest, ItemTable) {
    RecordingHost host;
    CDxHeaderCtrl* header = Open(host, Layout(R"(sortHeader="1")"));
    struct Hit {
        int x;
        DWORD expect;
    };
    const Hit hits[] = {
        {10, Pack(0, 0)},       {13, Pack(0, 0)},  {14, Pack(0, 0)},  {105, Pack(0, 0)},
        {106, Pack(0, 1)},      {113, Pack(0, 1)}, {114, Pack(1, 1)}, {286, Pack(2, 0xFFFF)},
        {289, Pack(2, 0xFFFF)}, {290, DXHHT_NONE}, {5, Pack(0, 0)},
    };
    for (const Hit& h : hits)
        EXPECT_EQ(header->HitTest(h.x, 20), h.expect) << h.x;

    // Bounded text copies: too small a buffer copies nothing.
    wchar_t text[2] = {L'#', L'#'};
    DXHDITEM item;
    item.mask = DXHDI_TEXT;
    item.text = text;
    item.textMax = 1;
    EXPECT_FALSE(header->GetItem(0, &item));
    EXPECT_EQ(text[0], L'#');
    item.textMax = 2;
    EXPECT_TRUE(header->GetItem(0, &item));
    EXPECT_STREQ(text, L"A");
    EXPECT_FALSE(header->GetItem(3, &item));
    EXPECT_EQ(header->GetItemWidth(-1), 0);
    EXPECT_EQ(header->GetItemFormat(9), DXHDF_LEFT);

    // Orders: inserting shifts the later data columns, deleting lowers them back.
    EXPECT_EQ(header->InsertItem(1, L"N", 20, 0, DXHDF_RIGHT), 1);
    EXPECT_EQ(header->GetItemOrder(1), 1);
    EXPECT_EQ(header->GetItemOrder(2), 2);
    EXPECT_EQ(header->InsertItem(50, L"Z", 20, 0, 0), 4);
    EXPECT_TRUE(header->DeleteItem(1));
    EXPECT_FALSE(header->DeleteItem(9));
    EXPECT_EQ(header->GetItemOrder(1), 1);
    EXPECT_EQ(header->GetItemOrder(3), 3);
    EXPECT_EQ(header->GetTotalWidth(), 300);
}

} // namespace
