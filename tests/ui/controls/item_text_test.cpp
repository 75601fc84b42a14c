// Item texts are data: an '&' in them is drawn as the character it is, never taken as the mark of
// a shortcut (which would leave it out and underline the next letter), in every tree and list of
// the framework: a tree's row, a list box's row (also a combo box's list), a list control's cell,
// a header's item and the item a list-only combo box shows. Each control shows "R&D" beside "RD"
// in an offscreen host; the ink of "R&D" must be wider by the '&'.

#include "ui/controls/listbox_support.h"

#include <ui/controls/DxComboBox.h>
#include <ui/controls/DxHeaderCtrl.h>
#include <ui/controls/DxListBox.h>
#include <ui/controls/DxListCtrl.h>
#include <ui/controls/DxTreeCtrl.h>

#include <platform/backing_store.h>

#include <QImage>

#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

using namespace ZeDiruvu;
using listtest::ListHost;

const char kLayout[] = R"(<window width="540" height="200"><body crbg="ffffff">
  <treectrl id="1" pos="0,0,150,42" itemheight="20" critembg="ffffff" critemtext="000000">
    <item text="R&amp;D"/><item text="RD"/>
  </treectrl>
  <listbox id="2" pos="170,0,320,42" itemheight="20" critembg1="ffffff" critembg2="ffffff"
           crtext="000000"/>
  <header id="3" pos="340,0,540,24" crtextnormal="000000">
    <items><item width="100">R&amp;D</item><item width="100">RD</item></items>
  </header>
  <listctrl id="4" pos="0,60,150,160" crtext="000000">
    <header><items><item width="140">-</item></items></header>
  </listctrl>
  <combobox id="5" pos="170,60,320,84" crtext="000000" crbg="ffffff">
    <items><item text="R&amp;D"/><item text="RD"/></items>
  </combobox>
  <combobox id="6" pos="170,100,320,124" crtext="000000" crbg="ffffff">
    <items><item text="R&amp;D"/><item text="RD"/></items>
  </combobox>
</body></window>)";

// Width in pixels from the first to the last column of `area` holding a dark pixel (text is
// black on white here); 0 when there is none.
int InkWidth(const QImage& shown, RECT area) {
    int first = -1, last = -1;
    for (int x = std::max<LONG>(area.left, 0); x < std::min<LONG>(area.right, shown.width()); ++x)
        for (int y = std::max<LONG>(area.top, 0); y < std::min<LONG>(area.bottom, shown.height());
             ++y) {
            if (qGray(shown.pixel(x, y)) < 128) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
        }
    return first < 0 ? 0 : last - first + 1;
}

// Row `index` of a list box that is not scrolled, in host coordinates.
RECT ListRow(CDxListBox* list, int index) {
    RECT client{};
    list->GetClientRect(&client);
    const int height = list->GetItemHeight();
    return RECT{client.left, client.top + index * height, client.right,
                client.top + (index + 1) * height};
}

QImage Shown(HWND hwnd) {
    QImage image;
    plat::ReadBackingStore(hwnd, [&](const plat::BackingStoreBits& bits) {
        image = QImage(bits.Width, bits.Height, QImage::Format_RGB32);
        for (int y = 0; y < bits.Height; ++y)
            std::memcpy(image.scanLine(y), bits.Row(y), static_cast<size_t>(bits.Width) * 4);
    });
    return image;
}

class ItemTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        listtest::Open(m_host, kLayout);
        ASSERT_TRUE(list() && listCtrl() && combo(5) && combo(6));
        list()->AddString(L"R&D");
        list()->AddString(L"RD");
        listCtrl()->InsertItem(0, L"R&D", 0);
        listCtrl()->InsertItem(1, L"RD", 0);
        combo(5)->SetCurSel(0);
        combo(6)->SetCurSel(1);
        m_host.Invalidate();
        listtest::Repaint(m_host);
    }
    void TearDown() override { qttest::PumpPending(); }

    template <class T> T* Find(UINT id) { return dynamic_cast<T*>(m_host.FindChildById(id)); }
    CDxListBox* list() { return Find<CDxListBox>(2); }
    CDxListCtrl* listCtrl() { return Find<CDxListCtrl>(4); }
    CDxComboBox* combo(UINT id) { return Find<CDxComboBox>(id); }

    RECT Rect(UINT id) {
        RECT rc{};
        if (CDxWindow* window = m_host.FindChildById(id))
            window->GetWindowRect(&rc);
        return rc;
    }

    listtest::ControlsFramework m_framework;
    ListHost m_host;
};

TEST_F(ItemTextTest, AnAmpersandIsDrawnAsACharacter) {
    // The text part of a combo box, left of its button.
    auto comboText = [&](UINT id) {
        RECT rc = Rect(id);
        rc.right -= 24;
        return rc;
    };
    auto listCtrlRow = [&](int row) {
        RECT rc = Rect(4);
        RECT header{};
        listCtrl()->GetHeader()->GetWindowRect(&header);
        const int height = listCtrl()->GetRowHeight();
        return RECT{rc.left, header.bottom + row * height, rc.right,
                    header.bottom + (row + 1) * height};
    };
    struct Case {
        const char* control;
        std::function<RECT()> ampersand;
        std::function<RECT()> plain;
    };
    const Case cases[] = {
        {"tree control",
         [] {
             return RECT{0, 0, 150, 20};
         },
         [] {
             return RECT{0, 20, 150, 40};
         }},
        {"list box", [&] { return ListRow(list(), 0); }, [&] { return ListRow(list(), 1); }},
        {"header", [&] { return Find<CDxHeaderCtrl>(3)->GetItemRect(0); },
         [&] { return Find<CDxHeaderCtrl>(3)->GetItemRect(1); }},
        {"list control", [&] { return listCtrlRow(0); }, [&] { return listCtrlRow(1); }},
        {"list-only combo box", [&] { return comboText(5); }, [&] { return comboText(6); }},
    };
    const QImage shown = Shown(m_host.m_hWnd);
    ASSERT_FALSE(shown.isNull());
    for (const Case& c : cases) {
        const int plain = InkWidth(shown, c.plain());
        const int ampersand = InkWidth(shown, c.ampersand());
        ASSERT_GT(plain, 4) << c.control << ": no text drawn";
        EXPECT_GE(ampersand, plain + 4) << c.control << ": \"R&D\" drawn as \"RD\"";
    }
}

TEST_F(ItemTextTest, AComboBoxListShowsTheAmpersand) {
    // No row selected: both are drawn black on white.
    CDxComboBox* box = combo(5);
    box->SetCurSel(-1);
    box->ShowDropDown();
    qttest::PumpPending();
    auto* dropDown = dynamic_cast<CDxDropDownList*>(box->GetDropDown());
    ASSERT_TRUE(dropDown && dropDown->GetList());
    CDxListBox* rows = dropDown->GetList();
    ASSERT_EQ(rows->GetCount(), 2);
    UpdateWindow(dropDown->m_hWnd);
    qttest::PumpPending();
    const QImage shown = Shown(dropDown->m_hWnd);
    ASSERT_FALSE(shown.isNull());
    const int ampersand = InkWidth(shown, ListRow(rows, 0));
    const int plain = InkWidth(shown, ListRow(rows, 1));
    ASSERT_GT(plain, 4);
    EXPECT_GE(ampersand, plain + 4);
    box->CloseDropDown();
    qttest::PumpPending();
}

} // namespace
