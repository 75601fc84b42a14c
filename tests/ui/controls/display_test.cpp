// The display controls in a host made from a layout: the static's own multi-line layout and its
// alignment words, the link's text rectangle (hover, click, tooltip), the line and its shadow,
// icons from files and resource ids with one owner per handle, the image window's skin
// references and image index, and the animation's frames.

#include "controls_support.h"

#include <ui/controls/DxIconWnd.h>
#include <ui/controls/DxImageWnd.h>
#include <ui/controls/DxLine.h>
#include <ui/controls/DxStatic.h>

#include <cstdlib>
#include <filesystem>

#include <platform/files.h>

namespace {

using namespace ZeDiruvu;
using namespace ctltest;

// Equals the crbg of the layouts in these tests, so a pixel of another colour was drawn by a
// control. The gallery uses a different background.
constexpr COLORREF kBack = RGB(0x20, 0x20, 0x20);

// The hosts are locals of the test bodies and are destroyed before TearDown runs, while
// m_framework lives until after it.
class DisplayTest : public ::testing::Test {
protected:
    // The URL opener and the icon folder are set through free functions and not on the host, so
    // they would carry over into the next test if they were not reset.
    void TearDown() override {
        DxSetUrlOpener(nullptr);
        DxSetIconResourceFolder(CStringW());
        qttest::PumpPending();
    }
    Framework m_framework;
};

// Static because the opener is a lambda without captures and has no other place to store what it
// hears. The contents outlive a test, so the user clears them first.
std::vector<CStringW>& OpenedUrls() {
    static std::vector<CStringW> urls;
    return urls;
}

// Height of "A" and width of a text in the host's default font, on a memory DC.
SIZE Extent(const wchar_t* text) {
    // Measuring at run time keeps the expected sizes right whatever the default font's dimensions
    // are on the machine.
    HDC dc = CreateCompatibleDC(nullptr);
    SIZE size{0, 0};
    GetTextExtentPoint32W(dc, text, static_cast<int>(wcslen(text)), &size);
    DeleteDC(dc);
    return size;
}

TEST_F(DisplayTest, MultiLineStaticBreaksAtBackslashNAndMeasuresBothLines) {
    NoteHost host;
    // In a raw string \n stays a backslash and an n, and it is the control that turns the pair
    // into a line break. The first static gives only a position, so its size comes from its text.
    Open(host, R"(<window width="300" height="200"><body crbg="202020">
        <static id="1" pos="10,10" multilines="1" crtext="ffffff">ab\ncd</static>
        <static id="2" pos="10,100,14,190" multilines="1" interheight="0" crtext="ffffff">WWW</static>
      </body></window>)");
    auto* text = Find<CDxStatic>(host, 1);
    ASSERT_TRUE(text);
    const int h = Extent(L"A").cy;
    const int w = std::max(Extent(L"ab").cx, Extent(L"cd").cx);
    RECT r = text->GetRect();
    EXPECT_EQ(r.right - r.left, w);
    // Two lines and one gap. The 5 is the gap used when the layout gives no interheight; the
    // second static sets it to 0.
    EXPECT_EQ(r.bottom - r.top, 2 * h + 5);

    // Drawing puts the second line h + 5 lower: the top rows of both lines carry ink.
    auto inkInRows = [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (BackPixel(host, x, y) != kBack)
                    return true;
        // Reached only when each pixel in these rows still has the background colour.
        return false;
    };
    EXPECT_TRUE(inkInRows(r.top, r.top + h));
    EXPECT_TRUE(inkInRows(r.top + h + 5, r.top + 2 * h + 5));
    // The ten rows below the text stay blank, so nothing is drawn past the measured height.
    EXPECT_FALSE(inkInRows(r.top + 2 * h + 5, r.top + 2 * h + 15));
    SaveBack(host, "static.png");

    // A character wider than the whole line stands alone on each line: the layout ends.
    auto* narrow = Find<CDxStatic>(host, 2);
    HDC dc = CreateCompatibleDC(nullptr);
    // Four pixels are narrower than one W, which forces the case where no character fits.
    RECT m{0, 0, 4, 100};
    // DT_CALCRECT measures without drawing and writes the result into m.
    narrow->DrawText(dc, L"WWW", -1, &m, DT_CALCRECT);
    DeleteDC(dc);
    // One W on each of three lines and no gap between them gives 3 * h. The width grows from 4 to
    // that of a single W.
    EXPECT_EQ(m.bottom, 3 * h);
    EXPECT_EQ(m.right, Extent(L"W").cx);
}

TEST_F(DisplayTest, AlignWordsAndRefusedValues) {
    // No host is needed, since only attributes are set and read back.
    CDxStatic text;
    struct Case {
        const char* value;
        int result;
        int align;
    };
    // The cases depend on their order, because a refused value must leave the previous one:
    // "middle" and the empty string keep the 4 from "right", and "Left" keeps the 1 from "left",
    // which shows that the words are case-sensitive.
    const Case cases[] = {{"center", DX_ATTR_TAKEN, 2}, {"right", DX_ATTR_TAKEN, 4},
                          {"middle", E_FAIL, 4},        {"", E_FAIL, 4},
                          {"left", DX_ATTR_TAKEN, 1},   {"Left", E_FAIL, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(text.SetAttribute("align", c.value, TRUE), c.result) << c.value;
        EXPECT_EQ(text.GetAlign(), c.align) << c.value;
    }
    // Statics let clicks through to what lies below.
    EXPECT_TRUE(text.IsMsgTransparent());
}

TEST_F(DisplayTest, LinkReactsOnlyOnItsTextAndOpensItsHref) {
    // Replaces the real opening of a URL with a recorder, so the click below starts no browser.
    DxSetUrlOpener([](const CStringW& url) { OpenedUrls().push_back(url); });
    OpenedUrls().clear();
    NoteHost host;
    Open(host, R"(<window width="300" height="200"><body crbg="202020">
        <link id="3" pos="10,10,210,50" valign="middle" crtext="c0c0c0" crhover="ff0000"
              href="https://example.org/x">Help</link>
        <link id="4" pos="10,100,210,140" data="77">Notify</link>
      </body></window>)");
    auto* link = Find<CDxLink>(host, 3);
    ASSERT_TRUE(link);
    const int h = Extent(L"Help").cy;
    RECT text = link->GetTextRect();
    // The window is 40 high (10 to 50) and the text is centred in it: with a text height of 16 it
    // would start at 10 + 12 = 22.
    EXPECT_EQ(text.top, 10 + (40 - h) / 2);
    EXPECT_EQ(text.bottom - text.top, h);
    EXPECT_EQ(text.left, 10);
    EXPECT_EQ(text.right - text.left, Extent(L"Help").cx);
    // The layout gives no tooltip, and the link offers its href as one.
    EXPECT_EQ(link->GetTip(), CStringW(L"https://example.org/x"));

    // The point is inside the link's window but right of and below its text, so it tells the text
    // rectangle from the window rectangle.
    Move(host, 150, 45); // the empty part of the window
    EXPECT_FALSE(link->GetState() & DXSTATE_HOVER);
    Move(host, text.left + 2, text.top + 2);
    EXPECT_TRUE(link->GetState() & DXSTATE_HOVER);
    Move(host, 150, 45);
    EXPECT_FALSE(link->GetState() & DXSTATE_HOVER);

    Click(host, 150, 45);
    EXPECT_TRUE(OpenedUrls().empty());
    Click(host, text.left + 2, text.top + 2);
    ASSERT_EQ(OpenedUrls().size(), 1u);
    EXPECT_EQ(OpenedUrls()[0], CStringW(L"https://example.org/x"));

    // Without href a click on the text sends DXN_CLICK with the user data.
    RECT other = Find<CDxLink>(host, 4)->GetTextRect();
    Click(host, other.left + 1, other.top + 1);
    // Exactly one record in the whole test also shows that the click on the link with an href sent
    // the host no notification.
    ASSERT_EQ(host.notes.size(), 1u);
    EXPECT_EQ(host.notes[0].code, DXN_CLICK);
    EXPECT_EQ(host.notes[0].id, 4u);
    EXPECT_EQ(host.notes[0].param, 77);
}

TEST_F(DisplayTest, LineAndShadowOneRowApart) {
    NoteHost host;
    // The second line has the same x at both ends, which makes it vertical although the tag is
    // hline.
    Open(host, R"(<window width="300" height="200"><body crbg="202020">
        <hline id="5" pos="10,50,200,50" crbg="ff0000" shadow="1" size="1" crshadow="00ff00"/>
        <hline id="6" pos="250,20,250,150" crbg="0000ff" shadow="1" crshadow="ffff00"/>
      </body></window>)");
    EXPECT_EQ(BackPixel(host, 100, 50), RGB(255, 0, 0));
    EXPECT_EQ(BackPixel(host, 100, 51), RGB(0, 255, 0));
    // Blank rows at 49 and 52 show that the line and its shadow are one pixel thick each and
    // directly adjacent.
    EXPECT_EQ(BackPixel(host, 100, 49), kBack);
    EXPECT_EQ(BackPixel(host, 100, 52), kBack);
    // A vertical line: the shadow is the next column.
    EXPECT_EQ(BackPixel(host, 250, 80), RGB(0, 0, 255));
    EXPECT_EQ(BackPixel(host, 251, 80), RGB(255, 255, 0));
}

TEST_F(DisplayTest, LineStyleWordsAndWidth) {
    CDxLine line;
    // The words stand in the order of the PS_ pen constants, so the loop index is also the
    // expected style.
    const char* words[] = {"solid", "dash", "dot", "dashdot", "dashdotdot"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(line.SetAttribute("style", words[i], TRUE), DX_ATTR_TAKEN);
        EXPECT_EQ(line.GetPenStyle(), i); // PS_SOLID .. PS_DASHDOTDOT
    }
    EXPECT_EQ(line.SetAttribute("style", "dotted", TRUE), E_FAIL);
    // The refused word leaves the last accepted style, dashdotdot, in place.
    EXPECT_EQ(line.GetPenStyle(), 4);
    EXPECT_EQ(line.SetAttribute("size", "0", TRUE), E_FAIL);
    EXPECT_EQ(line.SetAttribute("size", "-3", TRUE), E_FAIL);
    // Still the default width, since 0 and -3 were both refused.
    EXPECT_EQ(line.GetLineWidth(), 1);
    EXPECT_EQ(line.SetAttribute("size", "3", TRUE), DX_ATTR_TAKEN);
    EXPECT_EQ(line.GetLineWidth(), 3);
}

// .ico files made by ImageMagick, one solid colour each.
class IconFiles {
public:
    // The process id in the name keeps test runs going on at the same time out of each other's
    // folder.
    IconFiles() {
        m_dir = std::filesystem::temp_directory_path() / ("ctl-icons-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_dir);
    }
    // Deletes the folder with its contents. In the test the object is declared before the host, so
    // the files last longer than the windows that load them.
    ~IconFiles() { std::filesystem::remove_all(m_dir); }
    // Returns the path, or an empty string when the convert command fails, which callers check
    // before using it. Error output is discarded, so the empty result is the only sign.
    std::string Make(const std::string& name, const char* colour, int size) {
        std::string path = (m_dir / name).string();
        std::string cmd = "convert -size " + std::to_string(size) + "x" + std::to_string(size) +
                          " xc:'" + colour + "' " + path + " 2>/dev/null";
        return std::system(cmd.c_str()) == 0 ? path : std::string();
    }
    const std::filesystem::path& Dir() const { return m_dir; }

private:
    std::filesystem::path m_dir;
};

CStringW Wide(const std::string& s) {
    return CStringW(plat::WidePathFromUtf8(s));
}

TEST_F(DisplayTest, IconsFromFilesAndIdsAreOwnedOnce) {
    IconFiles files;
    std::string red16 = files.Make("red16.ico", "#ff0000", 16);
    // The name carries the id: with the folder set below, icon="7" in the layout finds icon_7.ico,
    // while 99 finds nothing.
    std::string blue32 = files.Make("icon_7.ico", "#0000ff", 32);
    ASSERT_FALSE(red16.empty()) << "ImageMagick convert failed";
    ASSERT_FALSE(blue32.empty());
    // Has to come before Open, because the layout's icons are looked up when the host is built and
    // painted.
    DxSetIconResourceFolder(Wide(files.Dir().string()));

    NoteHost host;
    Open(host, R"(<window width="300" height="200"><body crbg="202020">
        <icon id="8" pos="10,10" icon="7"/>
        <icon id="9" pos="100,10" icon="99" size="16"/>
        <icon id="10" pos="150,10" size="32"/>
      </body></window>)");
    auto* byId = Find<CDxIconWnd>(host, 8);
    auto* missing = Find<CDxIconWnd>(host, 9);
    ASSERT_TRUE(byId && missing);
    // Neither the layout's pos nor a size attribute gives a width here, so the 32 comes from the
    // icon.
    EXPECT_EQ(byId->GetRect().right - byId->GetRect().left, 32);
    EXPECT_EQ(BackPixel(host, 26, 26), RGB(0, 0, 255));
    EXPECT_EQ(missing->GetIcon(), nullptr);
    // The middle of the 16-pixel window at (100,10). It stays background now and is read again
    // after each change of icon below.
    EXPECT_EQ(BackPixel(host, 108, 18), kBack);

    // A 16-pixel file icon in a 32-pixel window is stretched over it.
    auto* stretched = Find<CDxIconWnd>(host, 10);
    stretched->LoadIconFromFile(Wide(red16).GetString());
    stretched->Invalidate();
    Paint(host);
    // Two points near opposite corners of the window (150 to 182, 10 to 42). Unstretched, the icon
    // would end at x 166 and y 26 and miss the second one.
    EXPECT_EQ(BackPixel(host, 151, 11), RGB(255, 0, 0));
    EXPECT_EQ(BackPixel(host, 180, 40), RGB(255, 0, 0));
    SaveBack(host, "icons.png");

    // An icon from a file stays through later paints although the id has no resource.
    missing->LoadIconFromFile(Wide(red16).GetString());
    ASSERT_TRUE(missing->GetIcon());
    missing->Invalidate();
    Paint(host);
    EXPECT_EQ(BackPixel(host, 108, 18), RGB(255, 0, 0));
    EXPECT_TRUE(missing->GetIcon());

    // SetIcon hands the old icon back; the window owns the new one and destroys it itself.
    HICON fromFile = missing->GetIcon();
    HICON given = static_cast<HICON>(
        LoadImageW(nullptr, Wide(blue32).GetString(), IMAGE_ICON, 16, 16, LR_LOADFROMFILE));
    ASSERT_TRUE(given);
    EXPECT_EQ(missing->SetIcon(given), fromFile);
    // Returning null matters: a caller that destroys whatever it gets back would otherwise destroy
    // the icon still in use.
    EXPECT_EQ(missing->SetIcon(given), nullptr); // the same handle again stays the window's
    missing->Invalidate();
    Paint(host);
    EXPECT_EQ(BackPixel(host, 108, 18), RGB(0, 0, 255));
    ICONINFO info{};
    // GetIconInfo serves as a test of whether the handle is still alive.
    EXPECT_TRUE(GetIconInfo(fromFile, &info)); // still the caller's
    EXPECT_TRUE(DestroyIcon(fromFile));

    host.GetRoot()->DestroyChild(missing);
    EXPECT_FALSE(GetIconInfo(given, &info)); // destroyed with the window, once
    // The failure confirms that the handle is already gone and that nothing is left for the caller
    // to free.
    EXPECT_FALSE(DestroyIcon(given));
}

TEST_F(DisplayTest, ImageWindowDrawsItsImageAndKeepsSkinReferencesRight) {
    // The pointers stay valid for the whole test, because the framework's table holds a reference
    // to each skin and outlives the host.
    ColorSkin* three = m_framework.AddSkin("Three", 3, 20, 10);
    ColorSkin* other = m_framework.AddSkin("Other", 2, 20, 10);
    NoteHost host;
    Open(host, R"(<window width="300" height="200"><body crbg="202020">
        <imagewnd id="1" pos="10,10" skin="Three" sub="1"/>
        <imagewnd id="2" pos="50,10" skin="Three" sub="7"/>
      </body></window>)");
    auto* image = Find<CDxImageWnd>(host, 1);
    auto* outside = Find<CDxImageWnd>(host, 2);
    ASSERT_TRUE(image && outside);
    EXPECT_EQ(image->GetRect().right - image->GetRect().left, 20);
    EXPECT_EQ(BackPixel(host, 15, 15), ColorSkin::ColorOf(1));
    EXPECT_EQ(BackPixel(host, 55, 15), kBack); // image 7 of three draws nothing

    struct Case {
        int index;
        BOOL result;
        int kept;
    };
    // With three images, 3 is the first index past the end. It and -1 are refused and leave image
    // 2, and the last case shows that 0 is accepted.
    const Case cases[] = {{2, TRUE, 2}, {3, FALSE, 2}, {-1, FALSE, 2}, {0, TRUE, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(image->SetSubImage(c.index), c.result) << c.index;
        EXPECT_EQ(image->GetSubImage(), c.kept) << c.index;
    }

    // Counts are compared with these starting values, so the test need not know how many
    // references others hold.
    const int threeRefs = three->GetRefCount();
    const int otherRefs = other->GetRefCount();
    EXPECT_TRUE(image->SetSkin(other, 1));
    EXPECT_EQ(other->GetRefCount(), otherRefs + 1);
    // Setting the same skin again must come out even: one reference, neither two nor none.
    EXPECT_TRUE(image->SetSkin(other, 1)); // the same skin again
    EXPECT_EQ(other->GetRefCount(), otherRefs + 1);
    // The attribute gives the reference back and stores the manager's skin without one.
    image->SetAttribute("skin", "Three", FALSE);
    EXPECT_EQ(other->GetRefCount(), otherRefs);
    EXPECT_EQ(three->GetRefCount(), threeRefs);
    // FALSE here does not mean that nothing changed: passing null removes the skin.
    EXPECT_FALSE(image->SetSkin(nullptr, 0));
    EXPECT_EQ(image->GetImageSkin(), nullptr);
    // Gives the window a counted reference once more, so that destroying it must release one.
    EXPECT_TRUE(image->SetSkin(other, 1));
    host.GetRoot()->DestroyChild(image);
    EXPECT_EQ(other->GetRefCount(), otherRefs);
}

TEST_F(DisplayTest, AnimationWrapsPausesWhileHiddenAndResumes) {
    m_framework.AddSkin("Frames", 12, 16, 16);
    NoteHost host;
    Open(host, R"(<window width="300" height="200"><body crbg="202020">
        <animateimage id="1" pos="10,10" skin="Frames" speed="100" autostart="1"/>
        <animateimage id="2" pos="40,10" skin="Frames" autostart="0"/>
      </body></window>)");
    auto* anim = Find<CDxAnimateImgWnd>(host, 1);
    auto* still = Find<CDxAnimateImgWnd>(host, 2);
    ASSERT_TRUE(anim && still);
    // The host shows its tree after loading: the animation starts by itself.
    EXPECT_TRUE(anim->IsRunning());
    // Shows that autostart decides and that being visible is not enough.
    EXPECT_FALSE(still->IsRunning());

    // The timer advances it in real time.
    const int first = anim->GetFrame();
    EXPECT_TRUE(qttest::PumpUntil([&] { return anim->GetFrame() != first; }, 5000));

    // Frame steps by WM_TIMER: 11 is followed by 0.
    anim->Stop();
    while (anim->GetFrame() != 11)
        anim->SendMessage(WM_TIMER, 1);
    // The frame number changes at once, but the pixel read below comes from the back buffer, which
    // needs a paint first.
    Paint(host);
    EXPECT_EQ(BackPixel(host, 12, 12), ColorSkin::ColorOf(11));
    anim->SendMessage(WM_TIMER, 1);
    EXPECT_EQ(anim->GetFrame(), 0);
    Paint(host);
    EXPECT_EQ(BackPixel(host, 12, 12), ColorSkin::ColorOf(0));

    // Hidden: no frames, still marked running; shown again: it goes on from where it was.
    anim->Start();
    anim->ShowWindow(FALSE);
    EXPECT_TRUE(anim->IsRunning());
    // The same message that advanced the frame above has no effect while the window is hidden.
    anim->SendMessage(WM_TIMER, 1);
    EXPECT_EQ(anim->GetFrame(), 0);
    // The test pumps no messages from here to the frame check, so the single message sent by hand
    // accounts for the step from 0 to 1.
    anim->ShowWindow(TRUE);
    EXPECT_TRUE(anim->IsRunning());
    anim->SendMessage(WM_TIMER, 1);
    EXPECT_EQ(anim->GetFrame(), 1);

    EXPECT_EQ(anim->SetAttribute("speed", "0", TRUE), E_FAIL);
    // Destroyed while running, and the pump in TearDown then runs without it.
    host.GetRoot()->DestroyChild(anim);
    SaveBack(host, "display.png");
}

// Every control of this group in one host, for looking at: gallery.png in test-screens/.
TEST_F(DisplayTest, GalleryOfControls) {
    // The skins have to be in the table before Open. All four button images share one colour, so
    // the pixel check below holds whatever state the button is in.
    m_framework.AddSolidSkin("GalleryPush", RGB(70, 110, 170), 4);
    m_framework.AddSkin("CheckBox_Normal", 8, 12, 12);
    m_framework.AddSkin("RadioBox_Normal", 8, 12, 12);
    m_framework.AddSolidSkin("GalleryBg", RGB(20, 30, 40), 1, 10, 8);
    m_framework.AddSolidSkin("GalleryPos", RGB(60, 170, 90), 1, 10, 8);
    m_framework.AddSkin("GalleryThumb", 3, 14, 14);
    m_framework.AddSkin("GalleryBar", 1, 90, 10);
    m_framework.AddSkin("GalleryImage", 4, 32, 32);
    NoteHost host;
    Open(host, R"(<window width="420" height="260"><body crbg="282828">
        <caption id="1" pos="0,0,-0,24" crbg="2050a0" crtext="ffffff">Caption</caption>
        <static id="2" pos="10,34" crtext="e0e0e0">A static text</static>
        <static id="3" pos="10,54" multilines="1" crtext="e0e0e0">two\nlines</static>
        <link id="4" pos="130,34,230,50" crtext="60a0ff" href="https://example.org">A link</link>
        <hline id="5" pos="10,96,230,96" crbg="909090" shadow="1" crshadow="303030"/>
        <button id="6" pos="10,106,90,130" skin="GalleryPush" crtext="ffffff"
                valign="middle" align="center">Button</button>
        <checkbox id="7" pos="100,110" crtext="e0e0e0" state="4">Check</checkbox>
        <div id="8" pos="170,110,330,130">
          <radiobox id="9" pos="0,0" crtext="e0e0e0" state="4">One</radiobox>
          <radiobox id="10" pos="60,0" crtext="e0e0e0">Two</radiobox>
        </div>
        <imagebutton id="11" pos="340,30,400,90" skin="GalleryImage" textlayout="1" margin="4"
                     crtext="ffffff">Image</imagebutton>
        <progress id="12" pos="10,146,230,162" bgskin="GalleryBg" posskin="GalleryPos"
                  value="40" showpercent="1" crtext="ffffff"/>
        <sliderbar id="13" pos="10,176,230,192" bgskin="GalleryBg" thumbskin="GalleryThumb"
                   value="70"/>
        <scrollbar id="14" pos="250,140,266,250" skin="GalleryBar" max="99" page="20"
                   value="30"/>
        <scrollbar id="15" pos="280,234,410,250" skin="GalleryBar" vertical="0" max="9"
                   page="5" value="5"/>
      </body></window>)");
    // Ids 1 to 15 are used without a gap. The radio boxes 9 and 10 sit inside div 8, so this also
    // shows that the search goes into nested children.
    for (UINT id = 1; id <= 15; ++id)
        EXPECT_TRUE(host.FindChildById(id)) << id;
    EXPECT_EQ(BackPixel(host, 100, 12), RGB(0x20, 0x50, 0xa0));
    // Just inside the button's top left corner (10,106), away from its centred label.
    EXPECT_EQ(BackPixel(host, 12, 108), RGB(70, 110, 170));
    EXPECT_TRUE(SaveBack(host, "gallery.png"));
}

} // namespace
