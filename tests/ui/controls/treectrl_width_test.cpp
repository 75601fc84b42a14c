// The tree control's measured item widths against what its rows draw: the width that sizes an
// item's rectangle, hit tests, the horizontal extent and the selection highlight must equal the
// text drawn plus the parts and margins, in the font the row is painted with (the framework's
// default font as the application sets it, an ancestor's font, the control's own), for Latin,
// CJK and mixed texts, in full paints and in the single-row repaint of a selection change.

#include "ui/controls/listbox_support.h"

#include <ui/controls/DxTreeCtrl.h>
#include <ui/core/resources/DxFontManager.h>

#include <map>
#include <string>

namespace {

using namespace ZeDiruvu;
using dxtest::ColorSkin;
using listtest::ListHost;

// A tree that measures every row's text in the DC and with the flags the row is drawn with.
class RecordingTree : public CDxTreeCtrl {
public:
    static LPCSTR GetTagName() { return "recordingtree"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override {
        return DxTagEquals(GetTagName(), tag) || CDxTreeCtrl::IsKindOf(tag);
    }

    struct Drawn {
        int textWidth;   // the text as the row draws it
        int rectWidth;   // the row rectangle handed to DrawItem
        int partsAndGap; // what the control adds to the text: parts and margins
    };
    std::map<std::wstring, Drawn> drawn;

protected:
    void DrawItem(HDC dc, const RECT& rect, Node* node) override {
        const CStringW& text = node->value->text;
        RECT rc{0, 0, 32767, 32767};
        DrawTextW(dc, text.GetString(), text.GetLength(), &rc,
                  DT_SINGLELINE | DT_VCENTER | DT_CALCRECT);
        drawn[text.GetString()] = {rc.right - rc.left, rect.right - rect.left,
                                   m_partsWidth + 2 * m_margin + (m_partsWidth > 0 ? m_margin : 0)};
        CDxTreeCtrl::DrawItem(dc, rect, node);
    }
};

const wchar_t* const kTexts[] = {
    L"Warehouse WWW Mmm",      // Latin
    L"车辆设备管理中心",       // CJK
    L"Bus 12 号车 Depot West", // mixed
    L"iiii llll MMMM wwww",    // narrow and wide Latin
};

struct Case {
    const char* what;
    const char* open; // markup around the tree
    const char* close;
    const char* treeFont; // the tree's own "font" attribute, or empty
    const char* parts;    // part skins of the tree
    int margin;
};

class TreeCtrlWidthTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        // The application's default font, as the programs set it at start-up: larger than the
        // DC's own font, so a measure without it comes out narrower than the drawn text.
        m_fonts.SetDefaultFont(L"Tahoma", 12);
        m_framework.managers.factories->RegisterFactory(CTplDxWindowFactory<RecordingTree>(), TRUE);
        m_toggle = new ColorSkin(6);
        m_toggle->size = SIZE{12, 12};
        m_framework.managers.AddSkin("tog", m_toggle);
        m_toggle->Release();
    }
    void TearDown() override { qttest::PumpPending(); }

    CDxFontManager m_fonts;
    listtest::ControlsFramework m_framework;
    ColorSkin* m_toggle = nullptr;
    ListHost m_host;
};

TEST_P(TreeCtrlWidthTest, MeasuredWidthIsTheDrawnWidth) {
    const Case& c = GetParam();
    std::string layout = std::string(R"(<window width="420" height="240"><body crbg="ffffff">)") +
                         c.open + R"(<recordingtree id="5" pos="0,0,400,220" itemheight="21" )" +
                         "itemmargin=\"" + std::to_string(c.margin) + "\" " + c.parts +
                         (*c.treeFont ? std::string(" font=\"") + c.treeFont + "\"" : "") +
                         R"( critemselbg="3a78c2" critemseltext="ffffff" critemtext="000000"/>)" +
                         c.close + "</body></window>";
    listtest::Open(m_host, layout.c_str());
    auto* tree = static_cast<RecordingTree*>(m_host.FindChildById(5));
    ASSERT_TRUE(tree) << c.what;
    std::vector<HTREEITEM> items;
    HTREEITEM parent = tree->InsertItem(kTexts[0]);
    items.push_back(parent);
    for (size_t i = 1; i < std::size(kTexts); ++i)
        items.push_back(tree->InsertItem(kTexts[i], parent));
    ASSERT_TRUE(tree->Expand(parent, TVE_EXPAND));

    auto check = [&](const char* when) {
        for (HTREEITEM item : items) {
            CStringW text;
            ASSERT_TRUE(tree->GetItemText(item, text));
            auto it = tree->drawn.find(text.GetString());
            ASSERT_NE(it, tree->drawn.end()) << c.what << " " << when << ": row not drawn";
            const RecordingTree::Drawn& d = it->second;
            EXPECT_EQ(tree->GetItemWidth(item), d.textWidth + d.partsAndGap)
                << c.what << " " << when << ": item " << items.size();
            EXPECT_EQ(d.rectWidth, tree->GetItemWidth(item)) << c.what << " " << when;
        }
        // The horizontal extent is the widest row: the child rows, one indent in.
        int widest = 0;
        for (size_t i = 0; i < items.size(); ++i)
            widest = std::max(widest, (i ? tree->GetIndent() : 0) + tree->GetItemWidth(items[i]));
        EXPECT_EQ(tree->GetContentWidth(), widest) << c.what << " " << when;
    };
    tree->drawn.clear();
    InvalidateRect(m_host.m_hWnd, nullptr, TRUE);
    listtest::Repaint(m_host);
    check("full paint");

    // A click selects the mixed row; the rows repainted alone use the same font.
    tree->drawn.clear();
    const int row = tree->GetVisibleIndex(items[2]);
    listtest::Press(m_host, 60, row * 21 + 10);
    listtest::Release(m_host, 60, row * 21 + 10);
    ASSERT_EQ(tree->GetSelectedItem(), items[2]) << c.what;
    auto it = tree->drawn.find(kTexts[2]);
    ASSERT_NE(it, tree->drawn.end()) << c.what << ": selected row not repainted";
    EXPECT_EQ(tree->GetItemWidth(items[2]), it->second.textWidth + it->second.partsAndGap)
        << c.what << " selection repaint";
    listtest::Repaint(m_host);
    std::string name = std::string("treectrl-width-") + c.what + ".png";
    ASSERT_TRUE(hosttest::SaveShown(m_host.m_hWnd, name));
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, TreeCtrlWidthTest,
    ::testing::Values(Case{"default-font", "", "", "", "", 0},
                      Case{"default-font-with-toggle", "", "", "", R"(toggleskin="tog")", 6},
                      Case{"ancestor-font", R"(<div pos="0,0,400,220" font="4">)", "</div>", "", "",
                           0},
                      Case{"ancestor-and-own-font", R"(<div pos="0,0,400,220" font="4">)", "</div>",
                           "0200", R"(toggleskin="tog")", 2}),
    [](const ::testing::TestParamInfo<Case>& info) {
        std::string name = info.param.what;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

} // namespace
