// The main window's lists in each language: the file list and the alarm list name their columns
// alike, every title and every text a column shows fits it, a header divider dragged with the
// mouse resizes its column; and the options button switches the map's trails. Screenshots of
// both lists in both languages.

#include "player/frame/gui/FrameFixture.h"

#include "player/map/WebMapWnd.h"
#include "player/recordings/FolderScan.h"
#include "player/settings/AppParam.h"

#include <ui/controls/DxHeaderCtrl.h>
#include <ui/controls/DxTabCtrl.h>
#include <ui/core/resources/DxAlpha.h>

#include <foundations/LanguageMgr.h>

#include <platform/registry.h>
#include <platform/text.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTest>

namespace {

using namespace frametest;
using namespace frame_ids;

// One recording of each kind: normal, then alarm types 2 to 5.
const std::vector<Sample> kSamples = {
    {"krv_20130107_080000_n0_01.H264", false, 1}, {"krv_20130107_090000_n0_02.H264", false, 1},
    {"krv_20130107_100000_n0_03.H264", false, 1}, {"krv_20130107_110000_n0_04.H264", false, 1},
    {"krv_20130107_120000_n0_05.H264", false, 1},
};

// Room a text leaves in its column on each side, at least.
constexpr int kMargin = 2;

// The width `window` draws `text` with, in its own font.
int TextWidth(CDxWindow* window, const CStringW& text) {
    HDC dc = CreateCompatibleDC(nullptr);
    CDxDCState state;
    window->SetupDC(dc, &state);
    RECT r{0, 0, 0, 0};
    DxDrawText(dc, text.GetString(), -1, &r, DT_SINGLELINE | DT_CALCRECT);
    window->RestoreDCState(dc, state);
    DeleteDC(dc);
    return r.right - r.left;
}

CStringW Title(CDxListCtrl* list, int column) {
    wchar_t text[256] = {};
    DXHDITEM item{};
    item.mask = DXHDI_TEXT;
    item.text = text;
    item.textMax = 256;
    list->GetHeader()->GetItem(column, &item);
    return text;
}

class ListColumnsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_recordings = std::make_unique<SuiteRecordings>(kSamples);
        ASSERT_TRUE(s_recordings->Decoding());
    }
    static void TearDownTestSuite() { s_recordings.reset(); }
    void SetUp() override { setenv("XDG_CONFIG_HOME", (m_home / "config").c_str(), 1); }
    void TearDown() override {
        m_frame.reset();
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        CSingleton<CLanguageMgr>::DestroyInstance();
    }

    static fs::path Card() { return s_recordings->Card(); }

    // The player's settings value `name`, in the store the program reads.
    static void Store(LPCWSTR name, const std::wstring* text, DWORD number = 0) {
        HKEY key;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\TOSKPlayer", 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        if (text)
            RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text->c_str()),
                           DWORD((text->size() + 1) * sizeof(wchar_t)));
        else
            RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                           sizeof number);
        RegCloseKey(key);
    }

    // The main window as the program starts it with the language file `language` chosen.
    void Start(const std::string& language, FrameServices services = {}) {
        const std::wstring file =
            plat::WidePathFromUtf8(std::string(QEL_SOURCE_DIR) + "/resources/Language/" + language);
        Store(L"Language", &file);
        CSingleton<CLanguageMgr>::CreateInstance();
        ASSERT_TRUE(CLanguageMgr::GetInstance()->Load());
        services.browseFolder = [](HWND, CString& folder) {
            folder = CString(plat::WidePathFromUtf8(Card().string()).c_str());
            return true;
        };
        services.scan = [](HWND, const ScanCondition& condition, RecordGroupList& groups) {
            CFolderScanner(condition, groups).Run();
        };
        m_frame = std::make_unique<CMainFrame>(services);
        ASSERT_TRUE(m_frame->Create());
        ::SetWindowPos(m_frame->m_hWnd, nullptr, 0, 0, 1280, 800, SWP_NOZORDER);
        qttest::PumpPending();
    }
    void Import() {
        m_frame->OnImport();
        ASSERT_EQ(m_frame->GetFileList()->GetItemCount(), 5);
        ASSERT_TRUE(WaitForGroupInfo(m_loop, *m_frame));
        PumpFor(m_loop, 50);
    }

    QWindow* Window() { return plat::QtWindowOf(m_frame->m_hWnd); }
    void Click(POINT at) {
        QTest::mouseClick(Window(), Qt::LeftButton, Qt::NoModifier, QPoint(at.x, at.y));
        PumpFor(m_loop, 50);
    }
    POINT Centre(UINT id) {
        RECT r;
        m_frame->GetControl(id)->GetWindowRect(&r);
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    void ShowList(int tab) {
        auto* tabs = static_cast<CDxTabCtrl*>(m_frame->GetControl(kListTab));
        RECT r;
        ASSERT_TRUE(tabs->GetItemRect(tab, &r));
        Click(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        ASSERT_EQ(tabs->GetCurSel(), tab);
    }
    void SaveScreenshot(const std::string& name) {
        PumpFor(m_loop, 200);
        const fs::path folder = fs::path(QEL_BINARY_DIR) / "test-screens";
        fs::create_directories(folder);
        const QImage image = Shown(m_frame->m_hWnd);
        ASSERT_FALSE(image.isNull());
        // The side bar, where the lists are.
        ASSERT_TRUE(
            image.copy(0, 0, 400, 800).save(QString::fromStdString((folder / name).string())));
    }

    static inline std::unique_ptr<SuiteRecordings> s_recordings;
    testing_support::TempFolder m_home;
    Framework m_framework;
    CMessageLoop m_loop;
    std::unique_ptr<CMainFrame> m_frame;
};

TEST_F(ListColumnsTest, EveryColumnFitsItsTitleAndTextsInEachLanguage) {
    for (const std::string language : {"chs.lng", "eng.lng"}) {
        SCOPED_TRACE(language);
        Start(language);
        Import();
        CDxListCtrl* files = m_frame->GetFileList();
        CDxListCtrl* alarms = m_frame->GetAlarmList();
        ASSERT_EQ(alarms->GetItemCount(), 4);
        for (int c = 0; c < files->GetColumnCount(); ++c)
            EXPECT_EQ(Title(files, c), Title(alarms, c)) << c;
        for (CDxListCtrl* list : {files, alarms, m_frame->GetGpsList()}) {
            for (int c = 0; c < list->GetColumnCount(); ++c) {
                const int width = list->GetHeader()->GetItemWidth(c);
                const CStringW title = Title(list, c);
                EXPECT_LE(TextWidth(list->GetHeader(), title) + 2 * kMargin, width)
                    << plat::WideToUtf8(title.GetString());
                for (int row = 0; row < list->GetItemCount(); ++row) {
                    const CStringW text = list->GetItemText(row, c);
                    EXPECT_LE(TextWidth(list, text) + 2 * kMargin, width)
                        << plat::WideToUtf8(text.GetString());
                }
            }
        }
        const std::string name = language.substr(0, 3);
        SaveScreenshot("lists-" + name + "-files.png");
        ShowList(1);
        SaveScreenshot("lists-" + name + "-alarms.png");
        m_frame.reset();
        CSingleton<CLanguageMgr>::DestroyInstance();
    }
}

// A divider of a list's header, dragged with the mouse, resizes the column left of it; the rows
// and the scroll range follow.
TEST_F(ListColumnsTest, DraggingAHeaderDividerResizesItsColumn) {
    Start("eng.lng");
    Import();
    CDxListCtrl* files = m_frame->GetFileList();
    CDxHeaderCtrl* header = files->GetHeader();
    const RECT first = header->GetItemRect(0);
    const int width = header->GetItemWidth(0);
    const int total = header->GetTotalWidth();
    const QPoint divider(first.right - 1, (first.top + first.bottom) / 2);
    QTest::mouseMove(Window(), divider);
    QTest::mousePress(Window(), Qt::LeftButton, Qt::NoModifier, divider);
    for (int dx = 5; dx <= 30; dx += 5)
        QTest::mouseMove(Window(), divider + QPoint(dx, 0));
    QTest::mouseRelease(Window(), Qt::LeftButton, Qt::NoModifier, divider + QPoint(30, 0));
    PumpFor(m_loop, 50);
    EXPECT_EQ(header->GetItemWidth(0), width + 30);
    EXPECT_EQ(header->GetTotalWidth(), total + 30);
    EXPECT_EQ(header->GetItemRect(1).left, first.right + 30);
    SaveScreenshot("lists-eng-resized.png");
}

// The options button: once the dialog has saved the "GPS track" switch, the map's trails follow.
TEST_F(ListColumnsTest, TheOptionsSwitchTheMapsTrails) {
    DWORD track = 0;
    FrameServices services;
    services.options = [&](HWND) { Store(L"GPSTrack", nullptr, track); };
    Start("eng.lng", services);
    CWebMapWnd* map = m_frame->GetMapWnd();
    ASSERT_TRUE(map);
    // The map page, whose browser starts when it is first shown, with the page beside the player
    // program (this test program has none beside it).
    Click(Centre(kPageMap));
    map->LoadMap(CString(plat::WidePathFromUtf8(QEL_BINARY_DIR "/player/").c_str()));
    ASSERT_TRUE(Pump(
        m_loop, [&] { return map->IsMapLoaded() != FALSE; }, 30000));
    auto trackShown = [&] {
        bool answered = false;
        QJsonObject state;
        map->CallScript(L"qelMapState", {}, [&](const ScriptAnswer& a) {
            state = QJsonDocument::fromJson(QByteArray::fromStdString(a.json)).object();
            answered = true;
        });
        EXPECT_TRUE(Pump(
            m_loop, [&] { return answered; }, 20000));
        return state["trackShown"].toBool();
    };
    EXPECT_FALSE(trackShown());
    for (const DWORD value : {1u, 0u}) {
        track = value;
        Click(Centre(kOptions));
        EXPECT_EQ(trackShown(), value == 1);
    }
}

} // namespace
