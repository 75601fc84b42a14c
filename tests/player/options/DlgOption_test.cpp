// The options dialog: the language list from a folder (case-insensitive ".lng", folders and
// other files left out), the entry of the stored path (exact, not by prefix), the switches from
// and into the settings, the hidden audio list, the file-type box, a save that cannot be written
// (the user is told), cancel, the note that another language shows from the next start, the
// keyboard's way through the dialog; and the about dialog's texts in the chosen language.
#include "player/options/DlgAbout.h"
#include "player/options/DlgOption.h"
#include "player/settings/AppParam.h"

#include "foundations/LanguageMgr.h"
#include "platform/qt/dialog_keys.h"
#include "platform/qt/dialog_picture.h"
#include "platform/qt/qt_test_support.h"
#include "platform/temp_folder.h"
#include "player/app/PlayerLanguage.h"
#include "player/recordings/dialogs/ScriptedShell.h"
#include "support/ScreenPath.h"

#include <platform/commctrl.h>
#include <platform/dialogs.h>
#include <platform/registry.h>

#include <QTimer>

#include <filesystem>
#include <fstream>

namespace {

using testing_support::TempFolder;

// Fixture that gives each test its own temporary folder, holding both the settings store and the
// dialog's language folder, a scripted shell that records message boxes, and services that only
// count file-type registrations. A test puts files and settings in place, drives a modal dialog
// through Run, then checks the settings singleton, the store and the recorded boxes.
class DlgOptionTest : public ::testing::Test {
protected:
    // No language manager is created here, so dialogs show their default texts unless a test loads
    // some. The settings root is redirected before the settings object exists, which keeps the
    // tests off the user's own store.
    void SetUp() override {
        qttest::EnsureDisplay();
        plat::SetDialogTemplateFolder(QEL_SOURCE_DIR "/resources/dialogs");
        plat::SetSettingsRootForTesting(m_dir / "settings");
        m_previous = plat::SetShellUi(&m_shell);
        std::filesystem::create_directories(m_dir / "Language");
        CSingleton<CAppParam>::CreateInstance();
        // The folder ends in a slash because listed paths are compared as whole strings with
        // LanguagePath, which joins folder and name with the same slash.
        m_services.languageFolder = [this] {
            return CString((m_dir.wide("Language") + L"/").c_str());
        };
        m_services.registerFileType = [this] { ++m_registered; };
    }
    void TearDown() override {
        // Also reached by tests that never created a language manager.
        CSingleton<CLanguageMgr>::DestroyInstance();
        CSingleton<CAppParam>::DestroyInstance();
        // The shell in use points into this fixture, so the earlier one must be back before
        // m_shell is destroyed.
        plat::SetShellUi(m_previous);
        plat::SetSettingsRootForTesting("");
    }

    // The content is no real language file. That is enough where only names and paths count; tests
    // that need texts copy real files through UseLanguage.
    void Touch(const std::string& name) { std::ofstream(m_dir / ("Language/" + name)) << "x"; }
    // The program's language files in the dialog's folder, and the player's texts from `name`
    // (as start-up loads them: the stored choice); empty: no texts loaded.
    void UseLanguage(const std::string& name) {
        // Tests call this once per case in the same folder, so the copy must overwrite: without
        // that option copy_file throws on a file that is already there.
        for (const char* file : {"chs.lng", "eng.lng"})
            std::filesystem::copy_file(std::filesystem::path(QEL_SOURCE_DIR "/resources/Language") /
                                           file,
                                       m_dir / ("Language/" + std::string(file)),
                                       std::filesystem::copy_options::overwrite_existing);
        // Dropped even when `name` is empty, so a case without texts does not inherit those of the
        // case before. That early return also leaves the settings as they were.
        CSingleton<CLanguageMgr>::DestroyInstance();
        if (name.empty())
            return;
        CAppParam* param = CSingleton<CAppParam>::GetInstance();
        param->m_language = LanguagePath(name);
        // A failed ASSERT leaves only this helper, not the test that called it; the test runs on
        // with whatever has been set up so far.
        ASSERT_TRUE(param->Save());
        CSingleton<CLanguageMgr>::CreateInstance();
        ASSERT_TRUE(CLanguageMgr::GetInstance()->Load());
        ASSERT_EQ(CLanguageMgr::GetInstance()->GetPath(), LanguagePath(name));
    }
    // Widens the name character by character, which is right for ASCII file names only.
    CString LanguagePath(const std::string& name) {
        return CString(
            (m_dir.wide("Language") + L"/" + std::wstring(name.begin(), name.end())).c_str());
    }

    // Runs `inside` while the dialog is open. The timer is queued before DoModal blocks, so it
    // fires in the dialog's message loop, and m_hWnd is read only then. `inside` must close the
    // dialog, or DoModal does not return, and must copy out the control values the test checks
    // later, since the controls are gone by then.
    template <typename T> INT_PTR Run(T& dialog, std::function<void(HWND)> inside) {
        QTimer::singleShot(0, [&dialog, inside] { inside(dialog.m_hWnd); });
        return dialog.DoModal(nullptr);
    }
    static std::wstring ItemText(HWND dialog, int id) {
        wchar_t text[256];
        GetDlgItemTextW(dialog, id, text, 256);
        return text;
    }
    // CB_GETLBTEXT takes no buffer size, so an entry must stay below 256 characters. An error
    // count of -1 skips the loop and gives an empty list.
    static std::vector<std::wstring> ComboItems(HWND dialog, int id) {
        std::vector<std::wstring> out;
        const auto n = SendDlgItemMessageW(dialog, id, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < n; ++i) {
            wchar_t text[256] = {};
            SendDlgItemMessageW(dialog, id, CB_GETLBTEXT, WPARAM(i),
                                reinterpret_cast<LPARAM>(text));
            out.push_back(text);
        }
        return out;
    }
    // Zero-based index, or CB_ERR (-1) when nothing is selected.
    static LRESULT Selected(HWND dialog, int id) {
        return SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0);
    }
    // BM_CLICK acts like a user's click: it toggles a check box and notifies the dialog, so
    // clicking IDOK or IDCANCEL closes it.
    static void Click(HWND dialog, int id) { SendDlgItemMessageW(dialog, id, BM_CLICK, 0, 0); }

    TempFolder m_dir;
    ScriptedShell m_shell;
    plat::IShellUi* m_previous = nullptr;
    // The callbacks capture the fixture, so a dialog using them must not outlive the test.
    OptionDialogServices m_services;
    int m_registered = 0;
};

TEST_F(DlgOptionTest, LanguageFilesAreListedByTheirExtensionInAnyCase) {
    Touch("chs.lng");
    Touch("ENG.LNG");
    Touch("readme.txt");
    Touch("notes.lngx");
    // A folder whose name fits the extension: matching by name alone would list it.
    std::filesystem::create_directories(m_dir / "Language/x.lng");
    std::vector<CString> names, paths;
    ListLanguageFiles(m_services.languageFolder(), names, paths);
    std::vector<std::wstring> shown;
    for (const CString& n : names)
        shown.push_back(n.GetString());
    // Folder order is not fixed, so the names are sorted before comparing. Capitals sort before
    // small letters, hence ENG before chs.
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"ENG", L"chs"}));
    ASSERT_EQ(paths.size(), 2u);
    // Names and paths run in parallel: index i means the same file in both. The name loses its
    // extension, while the path keeps the file's own spelling, as in ENG.LNG.
    for (size_t i = 0; i < paths.size(); ++i)
        EXPECT_EQ(paths[i], LanguagePath(names[i] == L"ENG" ? "ENG.LNG" : "chs.lng"));
}

TEST_F(DlgOptionTest, TheStoredPathIsMatchedExactlyNotByPrefix) {
    // chs_old.lng stands first on purpose: a match on the beginning "/p/chs" alone would stop at 0
    // instead of 1.
    const std::vector<CString> paths = {L"/p/chs_old.lng", L"/p/chs.lng", L"/p/eng.lng"};
    EXPECT_EQ(FindLanguageEntry(paths, L"/p/chs.lng"), 1);
    EXPECT_EQ(FindLanguageEntry(paths, L"/p/eng.lng"), 2);
    EXPECT_EQ(FindLanguageEntry(paths, L"/p/CHS.lng"), 0); // no such file: the first entry
    EXPECT_EQ(FindLanguageEntry(paths, L"/p/gone.lng"), 0);
    EXPECT_EQ(FindLanguageEntry(paths, L""), 0);
    // An empty list gives 0 as well, which is then no valid index, so a caller has to check the
    // list before using the result.
    EXPECT_EQ(FindLanguageEntry({}, L"/p/chs.lng"), 0);
}

TEST_F(DlgOptionTest, OpensWithTheStoredValuesAndSavesTheChoices) {
    Touch("eng.lng");
    CAppParam* param = CSingleton<CAppParam>::GetInstance();
    param->m_language = LanguagePath("eng.lng");
    param->m_gpsCalib = 0;
    param->m_gpsTrack = 1;
    param->m_audioChannel = 3;
    CDlgOption dialog(m_services);
    std::vector<std::wstring> languages, audio;
    // The starting values differ from the expected ones (-1 is no entry, 9 is no check state), so
    // a lambda that never ran cannot pass the test.
    LRESULT language = -1, audioSel = -1;
    UINT calib = 9, track = 9, fileType = 9;
    bool audioVisible = true, groupVisible = true, directxVisible = true;
    std::wstring title, ok, fileAssoc;
    const INT_PTR result = Run(dialog, [&](HWND d) {
        languages = ComboItems(d, IDC_OPTION_LANGUAGE);
        language = Selected(d, IDC_OPTION_LANGUAGE);
        audio = ComboItems(d, IDC_OPTION_AUDIO);
        audioSel = Selected(d, IDC_OPTION_AUDIO);
        calib = IsDlgButtonChecked(d, IDC_OPTION_GPSCALIB);
        track = IsDlgButtonChecked(d, IDC_OPTION_GPSTRACK);
        fileType = IsDlgButtonChecked(d, IDC_OPTION_FILETYPE);
        audioVisible = IsWindowVisible(GetDlgItem(d, IDC_OPTION_AUDIO));
        groupVisible = IsWindowVisible(GetDlgItem(d, IDC_OPTION_AUDIOGROUP));
        directxVisible = IsWindowVisible(GetDlgItem(d, IDC_OPTION_DIRECTX));
        wchar_t text[64];
        GetWindowTextW(d, text, 64);
        title = text;
        ok = ItemText(d, IDOK);
        fileAssoc = ItemText(d, IDC_OPTION_FILEASSOC);
        Click(d, IDC_OPTION_GPSCALIB); // on
        Click(d, IDC_OPTION_GPSTRACK); // off
        Click(d, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(languages, std::vector<std::wstring>{L"eng"});
    EXPECT_EQ(language, 0);
    EXPECT_EQ(audio,
              (std::vector<std::wstring>{L"自动", L"第1通道", L"第2通道", L"第3通道", L"第4通道"}));
    // Entry 0 is the automatic choice, so the stored channel number is also the list index: 3
    // selects the fourth entry.
    EXPECT_EQ(audioSel, 3);
    EXPECT_EQ(calib, UINT(BST_UNCHECKED));
    EXPECT_EQ(track, UINT(BST_CHECKED));
    EXPECT_EQ(fileType, UINT(BST_CHECKED));
    EXPECT_FALSE(audioVisible);
    EXPECT_FALSE(groupVisible);
    EXPECT_FALSE(directxVisible);
    // Without a language manager, the default texts.
    EXPECT_EQ(title, L"Setup");
    EXPECT_EQ(ok, L"Save");
    EXPECT_EQ(fileAssoc, L"File Associate");
    // Saved, and read back from the store.
    EXPECT_EQ(m_registered, 1);
    // No box at all: the save succeeded, and the language chosen is the one already stored.
    EXPECT_TRUE(m_shell.boxes.empty());
    // A second settings object, not the singleton the dialog changed, so these values can only
    // come from the store.
    CAppParam stored;
    ASSERT_TRUE(stored.Load());
    EXPECT_EQ(stored.m_language, LanguagePath("eng.lng"));
    EXPECT_EQ(stored.m_gpsCalib, 1);
    EXPECT_EQ(stored.m_gpsTrack, 0);
    // The audio list is hidden but still filled and selected, and saving must not lose the stored
    // channel.
    EXPECT_EQ(stored.m_audioChannel, 3);
}

TEST_F(DlgOptionTest, AMissingStoredFileSelectsAndSavesTheFirstEntry) {
    Touch("chs.lng");
    CSingleton<CAppParam>::GetInstance()->m_language = LanguagePath("gone.lng");
    CDlgOption dialog(m_services);
    LRESULT language = -1;
    Run(dialog, [&](HWND d) {
        language = Selected(d, IDC_OPTION_LANGUAGE);
        Click(d, IDC_OPTION_FILETYPE); // unticked: no registration
        Click(d, IDOK);
    });
    // The missing path is not in the list, so entry 0 is selected, and OK stores that entry's path
    // although the user never touched the list.
    EXPECT_EQ(language, 0);
    EXPECT_EQ(CSingleton<CAppParam>::GetInstance()->m_language, LanguagePath("chs.lng"));
    EXPECT_EQ(m_registered, 0);
}

TEST_F(DlgOptionTest, WithoutALanguageFolderSavingKeepsTheStoredPath) {
    std::filesystem::remove_all(m_dir / "Language");
    CSingleton<CAppParam>::GetInstance()->m_language = L"/somewhere/chs.lng";
    CDlgOption dialog(m_services);
    std::vector<std::wstring> languages{L"?"};
    Run(dialog, [&](HWND d) {
        languages = ComboItems(d, IDC_OPTION_LANGUAGE);
        Click(d, IDOK);
    });
    // With no entries there is no path to take from the list, so the stored one has to survive OK.
    EXPECT_TRUE(languages.empty());
    EXPECT_EQ(CSingleton<CAppParam>::GetInstance()->m_language, CString(L"/somewhere/chs.lng"));
}

TEST_F(DlgOptionTest, AFailedSaveTellsTheUser) {
    // The settings folder cannot be made: its parent is a file.
    std::ofstream(m_dir / "blocker") << "x";
    plat::SetSettingsRootForTesting(m_dir / "blocker/settings");
    CDlgOption dialog(m_services);
    const INT_PTR result = Run(dialog, [&](HWND d) { Click(d, IDOK); });
    // The dialog still closes with IDOK; the failure shows only in the message box.
    EXPECT_EQ(result, IDOK);
    ASSERT_EQ(m_shell.boxes.size(), 1u);
    EXPECT_EQ(m_shell.boxes[0].text, L"设置保存失败！更改只在本次运行中有效。");
    EXPECT_EQ(CSingleton<CAppParam>::GetInstance()->m_gpsCalib, 1); // kept for this run
}

TEST_F(DlgOptionTest, CancelChangesNothing) {
    Touch("chs.lng");
    CDlgOption dialog(m_services);
    const INT_PTR result = Run(dialog, [&](HWND d) {
        // The switch starts ticked (1), so this click unticks it, and the 1 expected below shows
        // that the change was dropped.
        Click(d, IDC_OPTION_GPSCALIB);
        Click(d, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(CSingleton<CAppParam>::GetInstance()->m_gpsCalib, 1);
    EXPECT_TRUE(CSingleton<CAppParam>::GetInstance()->m_language.IsEmpty());
    EXPECT_EQ(m_registered, 0);
    CAppParam stored;
    EXPECT_FALSE(stored.Load()); // nothing was written
}

// Saving the language the texts come from says nothing more; another one is told to show from the
// next start, in the language of the texts shown now.
TEST_F(DlgOptionTest, AnotherLanguageIsToldToShowFromTheNextStart) {
    // The order of the cases matters. The last one loads nothing and leaves the settings alone, so
    // the stored choice is still eng.lng from the case before; chs.lng then counts as another
    // language, and the note appears in the default English.
    const struct {
        const char* loaded; // "": none loaded, the stored choice counts
        const char* chosen;
        const wchar_t* told; // nullptr: nothing
    } cases[] = {
        {"chs.lng", "chs.lng", nullptr},
        {"chs.lng", "eng.lng", L"新的语言在下次启动播放器时生效。"},
        {"eng.lng", "chs.lng", L"The new language is used from the next start of the player."},
        {"eng.lng", "eng.lng", nullptr},
        {"", "chs.lng", L"The new language is used from the next start of the player."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.loaded) + " -> " + c.chosen);
        UseLanguage(c.loaded);
        // One shell serves all the cases, so boxes from the previous round must go before
        // counting.
        m_shell.boxes.clear();
        CDlgOption dialog(m_services);
        Run(dialog, [&](HWND d) {
            const std::vector<std::wstring> names = ComboItems(d, IDC_OPTION_LANGUAGE);
            // The list shows names without extension, so the first three characters, "chs" or
            // "eng", are what to look for.
            const std::wstring chosen(c.chosen, c.chosen + 3);
            const auto entry = std::find(names.begin(), names.end(), chosen) - names.begin();
            // CB_SETCURSEL sends the dialog no selection-change notification, so the dialog has to
            // pick up the choice from the list itself when OK is clicked.
            SendDlgItemMessageW(d, IDC_OPTION_LANGUAGE, CB_SETCURSEL, WPARAM(entry), 0);
            Click(d, IDOK);
        });
        EXPECT_EQ(CSingleton<CAppParam>::GetInstance()->m_language, LanguagePath(c.chosen));
        if (!c.told) {
            EXPECT_TRUE(m_shell.boxes.empty());
            continue;
        }
        ASSERT_EQ(m_shell.boxes.size(), 1u);
        EXPECT_EQ(m_shell.boxes[0].text, c.told);
    }
}

// The name and version are the program's; the title and the button follow the language file
// (without one they keep the template's).
TEST_F(DlgOptionTest, AboutShowsTheNameAndVersionInTheChosenLanguage) {
    // The first two cases expect the same texts, since the template is Chinese too; only the
    // English case shows that the language file is really applied.
    const struct {
        const char* language;
        const wchar_t* title;
        const wchar_t* button;
    } cases[] = {
        {"", L"关于", L"确定"},
        {"chs.lng", L"关于", L"确定"},
        {"eng.lng", L"About", L"OK"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        UseLanguage(c.language);
        CDlgAbout about;
        std::wstring name, version, title, button;
        const INT_PTR result = Run(about, [&](HWND d) {
            name = ItemText(d, IDC_ABOUT_NAME);
            version = ItemText(d, IDC_ABOUT_VERSION);
            wchar_t text[64];
            GetWindowTextW(d, text, 64);
            title = text;
            button = ItemText(d, IDOK);
            Click(d, IDOK);
        });
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(name, L"TOSKPlayer");
        EXPECT_EQ(version, L"Ver: 3.40");
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(button, c.button);
    }
}

// The keyboard, in both languages: the dialog opens with the focus on the language list, Tab and
// Shift+Tab walk the shown tab stops (the hidden audio list and DirectX box are left out), and
// Space on a focused check box ticks it.
TEST_F(DlgOptionTest, TheKeyboardWalksTheTabStopsInBothLanguages) {
    Touch("eng.lng");
    // Each step is a key and the control that must have the focus after it. Space leaves the focus
    // where it is, Tab from Cancel wraps round to the language list, and Shift+Tab wraps back.
    const qttest::FocusStep steps[] = {
        {{Qt::Key_Tab}, IDC_OPTION_GPSCALIB},
        {{Qt::Key_Space}, IDC_OPTION_GPSCALIB},
        {{Qt::Key_Tab}, IDC_OPTION_GPSTRACK},
        {{Qt::Key_Tab}, IDC_OPTION_FILETYPE},
        {{Qt::Key_Tab}, IDOK},
        {{Qt::Key_Tab}, IDCANCEL},
        {{Qt::Key_Tab}, IDC_OPTION_LANGUAGE},
        {{Qt::Key_Backtab, Qt::ShiftModifier}, IDCANCEL},
    };
    for (const char* language : {"eng.lng", "chs.lng"}) {
        SCOPED_TRACE(language);
        // Lives for one round only, so the texts of one language are gone before the next is
        // loaded.
        playertest::PlayerLanguage texts(language);
        ASSERT_TRUE(texts.Loaded());
        CDlgOption dialog(m_services);
        UINT calibAfterSpace = 9;
        qttest::ExpectFocusWalk(
            steps, IDC_OPTION_LANGUAGE, [&] { return dialog.DoModal(nullptr); },
            [&](HWND d, size_t done) {
                // The picture is taken before the first key, while the dialog is still in its
                // opening state.
                if (done == 0) {
                    EXPECT_TRUE(qttest::SaveDialogPicture(
                        d,
                        {IDC_OPTION_SYSPARM, IDC_OPTION_SYSLANG, IDC_OPTION_LANGUAGE,
                         IDC_OPTION_MAPPARM, IDC_OPTION_GPSCALIB, IDC_OPTION_GPSTRACK,
                         IDC_OPTION_FILEASSOC, IDC_OPTION_FILETYPE, IDOK, IDCANCEL},
                        testsupport::ScreenPath(std::string("dialog-options-") + language +
                                                ".png")));
                }
                // Two steps done means Tab and then Space, so the check box has just been toggled.
                if (done == 2)
                    calibAfterSpace = IsDlgButtonChecked(d, IDC_OPTION_GPSCALIB);
            });
        EXPECT_EQ(calibAfterSpace, UINT(BST_UNCHECKED)); // it was ticked
    }
}

} // namespace
