// The program's message boxes and folder dialogs, through a scripted shell service: captions,
// owners, string-table texts, the return contracts (cancelled: false and the folder unchanged;
// a buffer under MAX_PATH: false with no dialog), symbolic links refused, the save dialog's
// buffer rules and which targets shell open accepts (a folder of any name among them). The test's
// folder has a name beyond ASCII, as the users' folders have.

#include "foundations/FolderDialogs.h"
#include "foundations/MessageBoxes.h"
#include "foundations/StringTable.h"

#include "support/UserNames.h"

#include <platform/fs_path.h>
#include <platform/text.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <unistd.h>

namespace {

// Each override stores its arguments before it answers, so a test can count the calls even when
// the scripted answer is a refusal. A test sets the answer fields first, calls the function under
// test and then reads the recorded vectors.
struct ScriptedShell : plat::IShellUi {
    // Answers.
    int button = IDOK;
    // An empty optional plays a cancelled dialog: the override returns false and leaves the output
    // string as it was. Both folder dialogs take their answer from this one field.
    std::optional<std::wstring> folder;
    std::optional<std::wstring> saveAs;
    bool openResult = true;
    // Calls.
    struct Box {
        HWND owner;
        std::wstring text, caption;
        UINT type;
    };
    std::vector<Box> boxes;
    std::vector<std::wstring> folderTitles, folderStarts, opened;
    // Filled only by BrowseForFolder, while folderTitles and folderStarts are filled only by
    // ChooseFolder. That is how a test tells which of the two dialogs was shown.
    std::vector<UINT> treeDialogFlags;
    std::vector<plat::SaveFileRequest> saves;
    std::vector<bool> waitCursor;

    int MessageBox(HWND owner, const std::wstring& text, const std::wstring& caption,
                   UINT type) override {
        boxes.push_back({owner, text, caption, type});
        return button;
    }
    bool ChooseFolder(HWND, const std::wstring& title, const std::wstring& initial, bool,
                      std::wstring* out) override {
        folderTitles.push_back(title);
        folderStarts.push_back(initial);
        if (folder)
            *out = *folder;
        return folder.has_value();
    }
    bool BrowseForFolder(const BROWSEINFOW& info, std::wstring* out) override {
        treeDialogFlags.push_back(info.ulFlags);
        if (folder)
            *out = *folder;
        return folder.has_value();
    }
    // The index is set to 1 even when the dialog is cancelled. It counts from zero, so it selects
    // the second filter, and the save test expects it back as nFilterIndex 2.
    bool ChooseSaveFile(const plat::SaveFileRequest& r, std::wstring* path, int* index) override {
        saves.push_back(r);
        if (saveAs)
            *path = *saveAs;
        *index = 1;
        return saveAs.has_value();
    }
    bool OpenWithDesktop(const std::wstring& target, bool) override {
        opened.push_back(target);
        return openResult;
    }
    void SetWaitCursor(bool on) override { waitCursor.push_back(on); }
};

// Sorted by id, as tables are.
const StringTableEntry kStrings[] = {{501, "磁盘已满"}, {30100, "请选择文件夹"}};

// Gives each test its own scripted service, string table, caption and temporary folder. The table
// and caption are not reset in TearDown; the next SetUp installs them again.
class ShellUiTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SetShellUi hands back the service that was installed before, which TearDown needs to put
        // back.
        m_previous = plat::SetShellUi(&shell);
        InstallStringTable(kStrings, 2);
        SetMessageBoxCaption(CString(L"TOSKPlayer"));
        // mkdtemp writes the generated name over the six X's, so the pattern has to be a writable
        // array and the X's must stay at its end.
        char pattern[] = "/tmp/shellui-研发–XXXXXX";
        m_dir = mkdtemp(pattern);
    }
    void TearDown() override {
        // The installed pointer refers to a member of this fixture, so it has to be replaced
        // before the fixture is destroyed.
        plat::SetShellUi(m_previous);
        std::filesystem::remove_all(m_dir);
    }

    ScriptedShell shell;
    std::filesystem::path m_dir;
    plat::IShellUi* m_previous = nullptr;
};

TEST_F(ShellUiTest, MessagesCarryTheProgramCaptionTextAndType) {
    // IDNO differs from the scripted default IDOK, so the checks below show that the service's
    // answer is passed through unchanged.
    shell.button = IDNO;
    // An arbitrary value that the scripted shell only stores, so that it can be compared later.
    HWND owner = reinterpret_cast<HWND>(0x1234);
    EXPECT_EQ(ShowMessage(L"hello", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(ShowMessageById(owner, 501, MB_OK), IDNO);
    ASSERT_EQ(shell.boxes.size(), 2u);
    // ShowMessage takes no owner here and falls back to the active window, whereas ShowMessageById
    // passes on the one it is given.
    EXPECT_EQ(shell.boxes[0].owner, GetActiveWindow());
    EXPECT_EQ(shell.boxes[0].caption, L"TOSKPlayer");
    EXPECT_EQ(shell.boxes[0].text, L"hello");
    EXPECT_EQ(shell.boxes[0].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
    EXPECT_EQ(shell.boxes[1].owner, owner);
    EXPECT_EQ(shell.boxes[1].text, L"磁盘已满");
}

TEST_F(ShellUiTest, WithoutAServiceABoxCannotBeShown) {
    plat::SetShellUi(nullptr);
    // Zero is not the id of any button, so a caller can tell a box that was never shown from one
    // that was answered.
    EXPECT_EQ(ShowMessage(L"x"), 0);
    CString folder(L"/keep");
    EXPECT_FALSE(BrowseForFolder(nullptr, folder));
    plat::SetShellUi(&shell);
}

TEST_F(ShellUiTest, BrowseForFolderReplacesTheFolderOnlyWhenOneWasChosen) {
    CString folder(L"/previous");
    // No folder has been scripted yet, so the shell reports a cancelled dialog.
    EXPECT_FALSE(BrowseForFolder(nullptr, folder)); // cancelled
    EXPECT_EQ(folder, CString(L"/previous"));
    ASSERT_EQ(shell.folderTitles.size(), 1u);
    // This title is entry 30100 of kStrings, so the dialog depends on the string table being
    // installed.
    EXPECT_EQ(shell.folderTitles[0], L"请选择文件夹");
    EXPECT_EQ(shell.folderStarts[0], L""); // the folder passed in is not preselected

    shell.folder = plat::WideFromPath(m_dir);
    EXPECT_TRUE(BrowseForFolder(nullptr, folder));
    EXPECT_EQ(folder, CString(plat::WideFromPath(m_dir).c_str()));
}

TEST_F(ShellUiTest, FolderThatIsASymbolicLinkOrMissingIsRefused) {
    std::filesystem::create_directory(m_dir / "real");
    // The link leads to an existing directory, so its refusal comes from being a link and not from
    // a broken target. The second case covers a path that does not exist at all.
    std::filesystem::create_directory_symlink(m_dir / "real", m_dir / "link");
    const std::wstring cases[] = {plat::WideFromPath(m_dir / "link"),
                                  plat::WideFromPath(m_dir / "missing")};
    for (const auto& chosen : cases) {
        shell.folder = chosen;
        // Declared inside the loop so that each case starts from the same known value.
        CString folder(L"/previous");
        EXPECT_FALSE(BrowseForFolder(nullptr, folder)) << plat::WideToUtf8(chosen);
        EXPECT_EQ(folder, CString(L"/previous"));
        wchar_t out[MAX_PATH];
        // The start folder travels as a wide string pointer cast to UINT_PTR. This function must
        // refuse the same two choices as BrowseForFolder.
        EXPECT_FALSE(BrowseForFolderEx(nullptr, reinterpret_cast<UINT_PTR>(L"/tmp"), -1, L"t", out,
                                       MAX_PATH, 0));
    }
}

TEST_F(ShellUiTest, BrowseForFolderExChecksTheBufferBeforeShowingAnything) {
    // A valid answer is scripted from the start, so the two failures below can only come from the
    // buffer arguments: first one character short of MAX_PATH, then null.
    shell.folder = plat::WideFromPath(m_dir);
    wchar_t out[MAX_PATH];
    EXPECT_FALSE(BrowseForFolderEx(nullptr, reinterpret_cast<UINT_PTR>(L"/tmp"), -1, L"t", out,
                                   MAX_PATH - 1, 0));
    EXPECT_FALSE(BrowseForFolderEx(nullptr, reinterpret_cast<UINT_PTR>(L"/tmp"), -1, L"t", nullptr,
                                   MAX_PATH, 0));
    EXPECT_TRUE(shell.treeDialogFlags.empty());

    // The folder tree dialog, with the edit box only when asked for and never a new-folder button.
    for (UINT editBox : {0u, 1u}) {
        EXPECT_TRUE(BrowseForFolderEx(nullptr, reinterpret_cast<UINT_PTR>(L"/tmp"), -1, L"Pick",
                                      out, MAX_PATH, editBox));
        EXPECT_EQ(std::wstring(out), plat::WideFromPath(m_dir));
        // The flags are compared as a whole, so an extra flag fails the test as well as a missing
        // one. With editBox 0 the value has two flags, and with 1 BIF_EDITBOX joins them.
        EXPECT_EQ(shell.treeDialogFlags.back(),
                  static_cast<UINT>(BIF_RETURNONLYFSDIRS | BIF_NONEWFOLDERBUTTON |
                                    (editBox ? BIF_EDITBOX : 0)));
    }
    // The other folder dialog must not have been used by any of these calls.
    EXPECT_TRUE(shell.folderTitles.empty());
}

TEST_F(ShellUiTest, SaveDialogAddsTheDefaultExtensionAndRespectsTheBuffer) {
    // The answer has no extension, so lpstrDefExt has something to add.
    shell.saveAs = L"/u/v/clip";
    wchar_t file[MAX_PATH] = L"proposed.avi";
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    // Each label and pattern ends with its own NUL, and the literal's implicit NUL supplies the
    // second one that closes the list.
    ofn.lpstrFilter = L"AVI files\0*.avi\0All files\0*.*\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrDefExt = L"avi";
    ofn.Flags = OFN_OVERWRITEPROMPT;
    ASSERT_TRUE(GetSaveFileNameW(&ofn));
    EXPECT_EQ(std::wstring(file), L"/u/v/clip.avi");
    // In "/u/v/clip.avi" the name starts at index 5, after "/u/v/", and the extension at index 10,
    // just past the dot at index 9.
    EXPECT_EQ(ofn.nFileOffset, 5);
    EXPECT_EQ(ofn.nFileExtension, 10);
    EXPECT_EQ(ofn.nFilterIndex, 2u);
    ASSERT_EQ(shell.saves.size(), 1u);
    EXPECT_EQ(shell.saves[0].proposedName, L"proposed.avi");
    ASSERT_EQ(shell.saves[0].filters.size(), 2u);
    EXPECT_EQ(shell.saves[0].filters[1].second, L"*.*");
    EXPECT_TRUE(shell.saves[0].overwritePrompt);

    // "/u/v/clip.avi" needs 13 characters and a NUL, which do not fit in 8.
    wchar_t small[8] = L"";
    ofn.lpstrFile = small;
    ofn.nMaxFile = 8;
    EXPECT_FALSE(GetSaveFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));

    shell.saveAs.reset();
    // The large buffer goes back in, so that this failure comes from the cancelled dialog and not
    // from the size.
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    EXPECT_FALSE(GetSaveFileNameW(&ofn)); // cancelled
}

TEST_F(ShellUiTest, ShellOpenTakesWebAndFileUrlsAndFoldersOnly) {
    struct Case {
        const wchar_t* operation;
        std::wstring target;
        bool opens;
    };
    // A null operation counts as open, and the scheme matches in either case. Among the refused
    // targets are an existing program file, other schemes, URLs with a space or a newline, another
    // verb and a relative path.
    std::vector<Case> cases = {
        {L"open", L"http://example.org/a?b=1", true},
        {L"open", L"HTTPS://example.org/", true},
        {nullptr, L"file:///tmp/x.html", true},
        {L"open", plat::WideFromPath(m_dir), true},
        {L"open", L"/bin/sh", false},
        {L"open", L"javascript:alert(1)", false},
        {L"open", L"mailto:a@b.c", false},
        {L"open", L"https://example.org/a b", false},
        {L"open", L"https://example.org/\nx", false},
        {L"print", L"http://example.org/", false},
        {L"open", L"", false},
        {L"open", L"relative/path", false},
    };
    for (const auto& user : testsupport::UserNames()) {
        // The folder must exist before it is opened, since the refused "/bin/sh" shows that being
        // an existing path is not enough.
        std::filesystem::create_directory(m_dir / user.name);
        cases.push_back({L"open", plat::WideFromPath(m_dir / user.name), true});
    }
    for (const auto& c : cases) {
        // Cleared for each case, so the size checked below is 0 or 1 and belongs to this target
        // alone.
        shell.opened.clear();
        auto result = reinterpret_cast<uintptr_t>(
            ShellExecuteW(nullptr, c.operation, c.target.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
        const std::string name = plat::WideToUtf8(c.target);
        // ShellExecute reports success as a value above 32; 32 and below are error codes.
        EXPECT_EQ(result > 32, c.opens) << name;
        // A refused target must not reach the desktop at all, and an accepted one must reach it
        // exactly once.
        EXPECT_EQ(shell.opened.size(), c.opens ? 1u : 0u) << name;
    }
    // The URL is acceptable here, but the desktop fails to open it, and that failure must also
    // come back as a value of 32 or less.
    shell.openResult = false;
    EXPECT_LE(reinterpret_cast<uintptr_t>(
                  ShellExecuteW(nullptr, L"open", L"http://x/", nullptr, nullptr, SW_SHOW)),
              32u);
}

TEST_F(ShellUiTest, WaitCursorNests) {
    {
        plat::WaitCursor outer;
        plat::WaitCursor inner;
    }
    // Two objects live at once produce one switch on and one switch off, not two of each. The
    // inner one is destroyed first and must leave the cursor on.
    EXPECT_EQ(shell.waitCursor, (std::vector<bool>{true, false}));
}

} // namespace
