// The system object: the managers' lifetime, the XML loader, system and layer files, name ids.
#include "ui/core/DxWindowFactory.h"
#include "ui/core/DxWindowManager.h"
#include "ui/core/resources/DxCSS.h"
#include "ui/core/resources/DxFontManager.h"
#include "ui/core/resources/DxImageManager.h"
#include "ui/core/resources/DxMessageFilter.h"
#include "ui/core/resources/DxSkinManager.h"
#include "ui/core/resources/DxStringManager.h"
#include "ui/core/resources/DxStyle.h"
#include "ui/core/resources/DxSystem.h"
#include "ui/core/resources/DxZipArchive.h"
#include "ui/core/resources/headless.h"
#include "ui/core/resources/zip_builder.h"

#include <gtest/gtest.h>

using namespace ZeDiruvu;

namespace {

// Checks that one system object brings the managers to life and takes them away again, and that it
// loads XML, system and layer files from the archive set on it. Managers are looked up by type as
// singletons, so a test that uses them needs a live system in scope. The file tests share a
// fixture that builds its zip in memory but sets no archive on the system, so they call SetArchive
// themselves. One test follows the start-up of an application, where later steps use what earlier
// ones loaded.
template <typename T> bool Alive() {
    return CDxSingleton<T>::GetInstance() != nullptr;
}

// Returns true only when each listed manager is in the asked state. AllManagers(false) therefore
// means that none is alive, which a failing AllManagers(true) would not show. A new manager is
// covered only once it is added to this list.
bool AllManagers(bool alive) {
    bool all[] = {Alive<CDxThreadActiveWndManager>(),
                  Alive<CDxSkinFactoryManager>(),
                  Alive<CDxSkinManager>(),
                  Alive<CDxStyleManager>(),
                  Alive<CDxWindowFactoryManager>(),
                  Alive<CDxWindowManager>(),
                  Alive<CDxTimerEx>(),
                  Alive<CDxStringManager>(),
                  Alive<CDxCSS>(),
                  Alive<CDxFontManager>(),
                  Alive<CDxImageManager>()};
    for (bool a : all)
        if (a != alive)
            return false;
    return true;
}

TEST(System, ManagersLiveExactlyAsLongAsTheSystem) {
    // This holds only if no other test in the program leaves a system alive.
    EXPECT_EQ(CDxSingleton<CDxSystem>::GetInstance(), nullptr);
    EXPECT_TRUE(AllManagers(false));
    {
        // The handle is an arbitrary non-null value; it only has to come back from GetModule.
        CDxSystem system(reinterpret_cast<HINSTANCE>(0x1234));
        EXPECT_EQ(CDxSingleton<CDxSystem>::GetInstance(), &system);
        EXPECT_TRUE(AllManagers(true));
        EXPECT_EQ(system.GetModule(), reinterpret_cast<HINSTANCE>(0x1234));
        // No text engine is registered in this test program.
        EXPECT_EQ(system.GetTextServicesEntry(), nullptr);
    }
    EXPECT_EQ(CDxSingleton<CDxSystem>::GetInstance(), nullptr);
    EXPECT_TRUE(AllManagers(false));
}

class SystemFiles : public testing::Test {
protected:
    void SetUp() override {
        zip = testzip::Build({
            {"empty.xml", ""},
            {"broken.xml", "<root><a></root>"},
            {"sys.xml", R"(<anything>
                <font face="&#x5B8B;&#x4F53;" size="14"/>
                <skins><gradation name="g" from="000000" to="ffffff"/></skins>
                <string><s id="3">three</s></string>
            </anything>)"},
            {"sys2.xml", R"(<x><font face="Arial"/><style><class name="c" crbg="ff0000"/></style>
                <objattr><div crbg="00ff00"/></objattr></x>)"},
            {"layer.xml", R"(<layer frame_size="4,4,4,4" minsize="200,100"/>)"},
            {"layer_partial.xml", R"(<layer frame_size="4,4,4,4" minsize=""/>)"},
            {"notlayer.xml", R"(<frame frame_size="1" minsize="2"/>)"},
        });
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on an archive
        // that did not open.
        ASSERT_TRUE(archive.OpenFromMemory(zip.data(), static_cast<DWORD>(zip.size())));
    }
    // Members are destroyed in reverse order: first the system, then the archive it points to,
    // then the bytes. Keep this order.
    std::vector<BYTE> zip;
    CDxZipArchive archive;
    CDxSystem system{nullptr};
};

TEST_F(SystemFiles, XmlLoader) {
    pugi::xml_document document;
    EXPECT_FALSE(system.LoadXmlFromArchive(document, L"sys.xml")); // no archive
    // SetArchive returns the archive that was set before: null here, and the fixture's archive
    // when it is taken off again at the end.
    EXPECT_EQ(system.SetArchive(&archive), nullptr);
    EXPECT_EQ(system.GetArchive(), &archive);
    struct Case {
        const wchar_t* entry;
        bool loads;
    } cases[] = {
        {L"sys.xml", true},     {L"SYS.XML", true},   {L"empty.xml", false},
        {L"broken.xml", false}, {L"nope.xml", false}, {L"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(system.LoadXmlFromArchive(document, c.entry) != FALSE, c.loads);
    EXPECT_EQ(system.SetArchive(nullptr), &archive);
}

// The name of the root element does not matter, as "anything" and "x" show; the sections inside it
// decide which managers are filled.
TEST_F(SystemFiles, SystemFileLoadsOnlyItsSections) {
    system.SetArchive(&archive);
    CDxFontManager& fonts = *CDxSingleton<CDxFontManager>::GetInstance();
    EXPECT_FALSE(system.LoadSystemFile(L"broken.xml"));
    EXPECT_TRUE(system.LoadSystemFile(L"sys.xml"));
    // The face is UTF-8 in the file.
    EXPECT_STREQ(fonts.GetDefaultFace(), L"\u5b8b\u4f53");
    // The size is stored negated, which in Win32 asks for a character height and not a cell
    // height: 14 becomes -14.
    EXPECT_EQ(fonts.GetDefaultHeight(), -14);
    EXPECT_NE(DxGetSkin("g"), nullptr);
    EXPECT_EQ(CDxSingleton<CDxStringManager>::GetInstance()->GetString(3), CStringW(L"three"));
    // Sections that the file lacks leave their managers untouched.
    EXPECT_FALSE(CDxSingleton<CDxStyleManager>::GetInstance()->HasStyle("c"));
    EXPECT_FALSE(DxClassSheetNode("div"));

    EXPECT_TRUE(system.LoadSystemFile(L"sys2.xml"));
    EXPECT_STREQ(fonts.GetDefaultFace(), L"Arial");
    // The 14 of the first file is not kept: a font section without a size goes back to 12.
    EXPECT_EQ(fonts.GetDefaultHeight(), -12); // the size defaults to 12
    EXPECT_TRUE(CDxSingleton<CDxStyleManager>::GetInstance()->HasStyle("c"));
    // The file has an entry only for "div"; "divex" gets the colour through its base class.
    EXPECT_STREQ(DxClassSheetNode("divex").attribute("crbg").value(), "00ff00");
}

// A layer file needs a root named "layer" and a value in minsize: layer_partial.xml is refused
// because its minsize is empty.
TEST_F(SystemFiles, LayerFile) {
    system.SetArchive(&archive);
    EXPECT_TRUE(system.LoadLayerFile(L"layer.xml"));
    EXPECT_STREQ(system.GetLayerDocument().child("layer").attribute("minsize").value(), "200,100");
    struct Case {
        const wchar_t* entry;
    } refused[] = {{L"layer_partial.xml"}, {L"notlayer.xml"}, {L"broken.xml"}, {L"nope.xml"}};
    for (const Case& c : refused) {
        EXPECT_FALSE(system.LoadLayerFile(c.entry));
        // A refused file also drops the layer loaded before it: after the first row nothing of
        // layer.xml is left.
        EXPECT_FALSE(system.GetLayerDocument().first_child());
    }
}

TEST_F(SystemFiles, NameIdsAreNeverAssigned) {
    for (const char* name : {"", "ok", "frame", "a-name-that-is-much-longer-than-thirty-chars"})
        EXPECT_EQ(system.LookupNameId(name), 0) << name;
}

TEST(System, StartUpOrderOfAnApplication) {
    std::vector<BYTE> zip = testzip::Build({
        {"string.xml",
         "<string><s id='0'>Tahoma</s><s id='1'>%str2%!</s><s id='2'>Hi</s></string>"},
        {"skin.xml", "<skins><button name='btn'/></skins>"},
        {"style.xml", "<style><class name='title' font='4' skin='btn'/></style>"},
    });
    CDxSystem system(nullptr);
    CDxZipArchive archive;
    ASSERT_TRUE(archive.OpenFromMemory(zip.data(), static_cast<DWORD>(zip.size())));
    system.SetArchive(&archive);
    CDxStringManager& strings = *CDxSingleton<CDxStringManager>::GetInstance();
    CDxFontManager& fonts = *CDxSingleton<CDxFontManager>::GetInstance();
    EXPECT_TRUE(strings.Load(L"string.xml"));
    // Strings have to be loaded before this step, because string 0 holds the face of the default
    // font.
    fonts.SetDefaultFont(strings.GetString(0), -12);
    // An empty file name makes Load fail, and the steps after it work all the same.
    EXPECT_FALSE(CDxSingleton<CDxCSS>::GetInstance()->Load(L""));
    EXPECT_TRUE(CDxSingleton<CDxSkinManager>::GetInstance()->Load(L"skin.xml"));
    EXPECT_TRUE(CDxSingleton<CDxStyleManager>::GetInstance()->Load(L"style.xml"));
    const CDxStyle& title = CDxSingleton<CDxStyleManager>::GetInstance()->GetStyle("title");
    // The class gives flags but no face, so its font must equal the one for flags 4 without a
    // face.
    EXPECT_EQ(title.font, fonts.GetFont(4, nullptr));
    EXPECT_NE(DxGetSkin(title.skin), nullptr);
    // String 1 refers to string 2, which comes later in the file, so the order of entries does not
    // limit references.
    EXPECT_EQ(strings.GetString(1), CStringW(L"Hi!"));
}

TEST(System, MessageFiltersGoToTheHost) {
    // Without a window the messages go nowhere and answer 0.
    struct Filter : CDxMessageFilter {
        BOOL PreTranslateMessage(MSG*) override { return FALSE; }
    } filter;
    EXPECT_EQ(DxAddMessageFilter(&filter, nullptr), 0);
    EXPECT_EQ(DxRemoveMessageFilter(&filter, nullptr), 0);
    // The number is WM_USER (0x400) plus 0xC8. Sender and host window must agree on it, so a
    // change here has to reach both.
    EXPECT_EQ(WM_DX_MESSAGEFILTER, 0x4C8u);
}

} // namespace
