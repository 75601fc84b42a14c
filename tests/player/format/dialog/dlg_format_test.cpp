// The formatter dialog driven through its controls, with a scripted message-box service, on image
// files: the card list, confirm or cancel, success, refusal, a write failure, a release refused
// after the writes, and a process without the rights to write the device.

#include "platform/qt/ControlAdapter.h"
#include "platform/qt/qt_test_support.h"
#include "player/format/DlgFormat.h"

#include "foundations/LanguageMgr.h"
#include "player/format/ImageDevice.h"

#include <platform/shell.h>
#include <platform/text.h>

#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <cerrno>
#include <deque>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Stands in for the message boxes and dialogs of the desktop: it records what would be shown and
// answers at once, so a test never waits for a user. An unscripted box gets IDOK, which does not
// count as a Yes to the confirmation.
struct ScriptedShell : plat::IShellUi {
    std::deque<int> answers; // the buttons pressed, in order (IDOK when none is left)
    struct Box {
        std::wstring text;
        UINT type;
    };
    std::vector<Box> boxes;
    // The on and off calls in order, so a test can see that they pair up.
    std::vector<bool> waitCursor;

    int MessageBox(HWND, const std::wstring& text, const std::wstring&, UINT type) override {
        boxes.push_back({text, type});
        if (answers.empty())
            return IDOK;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    // The choosers answer as if the user had cancelled.
    bool ChooseFolder(HWND, const std::wstring&, const std::wstring&, bool,
                      std::wstring*) override {
        return false;
    }
    bool ChooseSaveFile(const plat::SaveFileRequest&, std::wstring*, int*) override {
        return false;
    }
    bool OpenWithDesktop(const std::wstring&, bool) override { return false; }
    void SetWaitCursor(bool on) override { waitCursor.push_back(on); }
};

// An image whose writes fail after `writesAllowed`, or whose release is refused.
class FaultyDevice final : public BlockDevice {
public:
    FaultyDevice(std::unique_ptr<BlockDevice> inner, int writesAllowed, bool refuseRelease)
        : m_inner(std::move(inner)), m_writesLeft(writesAllowed), m_refuseRelease(refuseRelease) {}
    bool Lock() override { return m_inner->Lock(); }
    bool GetGeometry(DiskGeometry* g) override { return m_inner->GetGeometry(g); }
    bool GetPartition(PartitionInfo* p) override { return m_inner->GetPartition(p); }
    // Counts down and fails at 0: with 3 allowed, three writes pass and the fourth fails. A start
    // of -1 is already past 0, so no write fails.
    bool Write(uint64_t first, const BYTE* data, DWORD count) override {
        if (m_writesLeft-- == 0)
            return Fail("write: input/output error");
        return m_inner->Write(first, data, count);
    }
    bool Flush() override { return m_inner->Flush(); }
    bool SetPartitionType(BYTE type) override { return m_inner->SetPartitionType(type); }
    // The inner device is released in any case; only the answer is a refusal.
    bool Release() override {
        m_inner->Release();
        return m_refuseRelease ? Fail("release refused") : true;
    }

private:
    std::unique_ptr<BlockDevice> m_inner;
    int m_writesLeft;
    bool m_refuseRelease;
};

// The card below has 131072 of these, 67108864 bytes, which the dialog shows as 67 MB in decimal
// units.
constexpr uint64_t kSector = 512;

class DlgFormatTest : public ::testing::Test {
protected:
    void SetUp() override {
        qttest::EnsureDisplay();
        plat::SetDialogTemplateFolder(QEL_SOURCE_DIR "/resources/dialogs");
        // The scripted shell takes the place of the one in use, which is kept for TearDown.
        m_previous = plat::SetShellUi(&m_shell);
        m_folder = fs::temp_directory_path() / ("dlg-format-" + std::to_string(getpid()));
        fs::create_directories(m_folder);
        m_card = MakeImage("card.img", 131072); // 67 MB (64 MiB)
        // FAT32 needs at least 65525 clusters. Even with clusters of one sector, the reserved
        // sectors and the table itself leave too few of these 65535.
        m_tiny = MakeImage("tiny.img", 65535);  // too small for FAT32
        // Reads the paths when it is called, through `this`, so the copies of m_services made in
        // the tests see an image that was made anew. The second card has neither name nor label.
        m_services.listDrives = [this] {
            return std::vector<RemovableDrive>{
                {m_card, 131072 * kSector, "Card Reader", "REC"},
                {m_tiny, 65535 * kSector, "", ""},
            };
        };
        // 0 means the device can be written; otherwise the answer is an errno value. `format` is
        // left unset, so unless a test supplies its own the dialog uses the real formatter.
        m_services.probeWrite = [](const std::string&) { return 0; };
        m_services.isAdministrator = [] { return true; };
    }
    void TearDown() override {
        // m_shell is part of the fixture and goes with it, so the old service has to be back
        // before that.
        plat::SetShellUi(m_previous);
        fs::remove_all(m_folder);
    }
    std::string MakeImage(const char* name, uint64_t sectors) {
        const fs::path path = m_folder / name;
        // resize_file needs an existing file. It then grows the empty one with zeros, so a new
        // image has no boot signature until a formatter writes one.
        std::ofstream(path).close();
        fs::resize_file(path, sectors * kSector);
        return path.string();
    }
    static bool HasBootSignature(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        // Zeroed first, so a file too short to fill the sector counts as having no signature.
        unsigned char sector[512] = {};
        in.read(reinterpret_cast<char*>(sector), 512);
        return sector[510] == 0x55 && sector[511] == 0xAA;
    }
    // Runs the dialog; `inside` acts on it once it is open. The dialog's result.
    INT_PTR Run(CDlgFormat& dialog, std::function<void(HWND)> inside) {
        // DoModal blocks until the dialog ends, so the test's actions are queued beforehand; the
        // timer fires once the dialog's loop runs.
        QTimer::singleShot(0, [&dialog, inside] {
            inside(dialog.m_hWnd);
            // Ends the dialog so that DoModal returns, unless `inside` has already closed it.
            if (IsWindow(dialog.m_hWnd))
                SendDlgItemMessageW(dialog.m_hWnd, IDC_FORMAT_CLOSE, BM_CLICK, 0, 0);
        });
        return dialog.DoModal(nullptr);
    }
    static void Choose(HWND dialog, int index) {
        // An index of -1 clears the selection.
        SendDlgItemMessageW(dialog, IDC_FORMAT_DRIVES, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
    static void PressFormat(HWND dialog) {
        // The click is sent and not posted, so when this returns the button's handler is done and
        // its message boxes are recorded.
        SendDlgItemMessageW(dialog, IDC_FORMAT_START, BM_CLICK, 0, 0);
    }
    // The dialog with its controls' widgets as it shows, saved as a PNG.
    static void Screenshot(HWND hwnd, const char* path) {
        // Pending painting is carried out first, so that the picture shows the dialog complete.
        UpdateWindow(hwnd);
        QCoreApplication::processEvents();
        QWindow* window = plat::QtWindowOf(hwnd);
        ASSERT_TRUE(window);
        QImage image = window->screen()->grabWindow(window->winId()).toImage();
        ASSERT_FALSE(image.isNull());
        QPainter painter(&image);
        // The controls are painted over the picture of the window one by one, each at its place in
        // the dialog.
        for (int id : {IDC_FORMAT_GROUP, IDC_FORMAT_DISK, IDC_FORMAT_DRIVES, IDC_FORMAT_START,
                       IDC_FORMAT_CLOSE}) {
            HWND item = GetDlgItem(hwnd, id);
            RECT r;
            GetWindowRect(item, &r);
            POINT p{r.left, r.top};
            // GetWindowRect gives screen coordinates, while the picture starts at the client
            // area's corner.
            ScreenToClient(hwnd, &p);
            painter.drawPixmap(p.x, p.y, plat::qt::AdapterOf(item)->Widget()->grab());
        }
        // The painter must let go of the image before it is saved.
        painter.end();
        EXPECT_TRUE(image.save(path));
    }
    static std::wstring ItemText(HWND dialog, int id) {
        wchar_t text[256];
        GetDlgItemTextW(dialog, id, text, 256);
        return text;
    }

    ScriptedShell m_shell;
    plat::IShellUi* m_previous = nullptr;
    fs::path m_folder;
    std::string m_card, m_tiny;
    FormatDialogServices m_services;
};

TEST_F(DlgFormatTest, ListsTheCardsWithTheDefaultTexts) {
    CDlgFormat dialog(m_services);
    std::vector<std::wstring> entries;
    // Neither an index nor CB_ERR, which is -1, so a value that was never read would not pass.
    LRESULT selected = -2;
    std::map<int, std::wstring> texts;
    std::wstring title;
    // Values are collected while the dialog is open and checked after it has closed, when its
    // windows are gone.
    const INT_PTR result = Run(dialog, [&](HWND hwnd) {
        const LRESULT count = SendDlgItemMessageW(hwnd, IDC_FORMAT_DRIVES, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            wchar_t text[256];
            SendDlgItemMessageW(hwnd, IDC_FORMAT_DRIVES, CB_GETLBTEXT, static_cast<WPARAM>(i),
                                reinterpret_cast<LPARAM>(text));
            entries.push_back(text);
        }
        selected = SendDlgItemMessageW(hwnd, IDC_FORMAT_DRIVES, CB_GETCURSEL, 0, 0);
        for (int id : {IDC_FORMAT_GROUP, IDC_FORMAT_DISK, IDC_FORMAT_START, IDC_FORMAT_CLOSE})
            texts[id] = ItemText(hwnd, id);
        wchar_t caption[64];
        GetWindowTextW(hwnd, caption, 64);
        title = caption;
    });
    EXPECT_EQ(result, IDC_FORMAT_CLOSE);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], plat::Utf8ToWide(m_card) + L"  67 MB  Card Reader  [REC]");
    // This card has no name or label, so just the start of its entry is checked.
    EXPECT_EQ(entries[1].find(plat::Utf8ToWide(m_tiny)), 0u);
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(title, L"Format Disk");
    EXPECT_EQ(texts[IDC_FORMAT_GROUP], L"Select Disk");
    EXPECT_EQ(texts[IDC_FORMAT_DISK], L"Disk:");
    EXPECT_EQ(texts[IDC_FORMAT_START], L"Format");
    EXPECT_EQ(texts[IDC_FORMAT_CLOSE], L"Cancel");
    EXPECT_TRUE(m_shell.boxes.empty());
}

TEST_F(DlgFormatTest, ConfirmationNamesTheCardAndNoLeavesItAlone) {
    // Refuses the confirmation, so one box is all that may appear.
    m_shell.answers = {IDNO};
    CDlgFormat dialog(m_services);
    Run(dialog, [](HWND hwnd) { PressFormat(hwnd); });
    ASSERT_EQ(m_shell.boxes.size(), 1u);
    const std::wstring& text = m_shell.boxes[0].text;
    EXPECT_NE(text.find(plat::Utf8ToWide(m_card)), std::wstring::npos);
    EXPECT_NE(text.find(L"67 MB"), std::wstring::npos);
    EXPECT_NE(text.find(L"REC"), std::wstring::npos);
    // The low four bits of the type hold the set of buttons.
    EXPECT_EQ(m_shell.boxes[0].type & 0x0F, static_cast<UINT>(MB_YESNO));
    // The image began as zeros, so a missing signature shows that no boot sector was written.
    EXPECT_FALSE(HasBootSignature(m_card));
}

TEST_F(DlgFormatTest, OutcomesAreReportedWithTheirMessages) {
    struct Case {
        const char* name;
        int choice;        // list entry
        // With 3, the fourth write fails when part of the card is already overwritten, which is
        // when the message must call it unusable. A refusal comes before the first write and must
        // not say so.
        int writesAllowed; // -1: no fault
        // The card is formatted by then, so the message still reports success but with a warning
        // icon.
        bool refuseRelease;
        const wchar_t* first; // the box after the confirmation starts with it
        UINT icon;
        const wchar_t* also; // and contains this (null: nothing more)
        bool formatted;
    };
    const Case cases[] = {
        {"success", 0, -1, false, L"格式化成功！", MB_ICONINFORMATION, nullptr, true},
        {"refusal", 1, -1, false, L"格式化失败！", MB_ICONERROR, nullptr, false},
        {"write failure", 0, 3, false, L"格式化失败！", MB_ICONERROR, L"unusable", false},
        {"release refused", 0, -1, true, L"格式化成功！", MB_ICONWARNING, L"released", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A successful round leaves a boot signature, so each one starts with a blank image under
        // the same path.
        fs::remove(m_card);
        m_card = MakeImage("card.img", 131072);
        m_shell.boxes.clear();
        m_shell.waitCursor.clear();
        m_shell.answers = {IDYES};
        FormatDialogServices services = m_services;
        // Does the real formatting, but through a FaultyDevice around the image, so faults arise
        // where those of a device would. It refers to `c`, which outlives the dialog of this
        // round.
        services.format = [&c](const std::string& path, FormatReport* report) -> BOOL {
            std::string error;
            auto image = ImageDevice::Open(path, &error);
            if (!image) {
                report->outcome = FormatOutcome::Refused;
                report->detail = error;
                return FALSE;
            }
            FaultyDevice device(std::move(image), c.writesAllowed, c.refuseRelease);
            return FormatVolumeFat32(device, Fat32FormatParams{}, report);
        };
        CDlgFormat dialog(services);
        Run(dialog, [&](HWND hwnd) {
            Choose(hwnd, c.choice);
            PressFormat(hwnd);
        });
        // The confirmation and then the outcome.
        ASSERT_EQ(m_shell.boxes.size(), 2u);
        const auto& box = m_shell.boxes[1];
        EXPECT_EQ(box.text.rfind(c.first, 0), 0u) << plat::WideToUtf8(box.text);
        // The next four bits of the type hold the icon.
        EXPECT_EQ(box.type & 0xF0, c.icon);
        const bool unusable = box.text.find(L"unusable") != std::wstring::npos;
        EXPECT_EQ(unusable, c.writesAllowed >= 0);
        if (c.also) {
            EXPECT_NE(box.text.find(c.also), std::wstring::npos) << plat::WideToUtf8(box.text);
        }
        // On once and off once, also when formatting fails; otherwise the wait cursor would stay.
        EXPECT_EQ(m_shell.waitCursor, (std::vector<bool>{true, false}));
        // The small image is not looked at. For the write failure this also checks that the first
        // three writes leave no valid boot sector on a half-formatted card.
        if (c.choice == 0) {
            EXPECT_EQ(HasBootSignature(m_card), c.formatted);
        }
    }
}

TEST_F(DlgFormatTest, TheRealFormatterFormatsTheChosenImage) {
    m_shell.answers = {IDYES};
    CDlgFormat dialog(m_services);
    Run(dialog, [](HWND hwnd) { PressFormat(hwnd); });
    ASSERT_EQ(m_shell.boxes.size(), 2u);
    EXPECT_EQ(m_shell.boxes[1].text, L"格式化成功！");
    EXPECT_TRUE(HasBootSignature(m_card));
}

TEST_F(DlgFormatTest, WithoutTheRightsItSaysAdministratorRightsAreNeeded) {
    struct Case {
        int refusal;
        bool administrator;
        size_t boxes; // EACCES without root: the rights message only
    };
    // The rights message needs both a refused probe and a user without administrator rights. With
    // either missing, the usual confirmation comes first and is answered with No.
    const Case cases[] = {{EACCES, false, 1}, {EPERM, false, 1}, {0, false, 2}, {EACCES, true, 2}};
    for (const auto& c : cases) {
        m_shell.boxes.clear();
        m_shell.answers = {IDNO};
        FormatDialogServices services = m_services;
        services.probeWrite = [&c](const std::string&) { return c.refusal; };
        services.isAdministrator = [&c] { return c.administrator; };
        bool formatCalled = false;
        services.format = [&](const std::string&, FormatReport*) -> BOOL {
            formatCalled = true;
            return FALSE;
        };
        CDlgFormat dialog(services);
        Run(dialog, [](HWND hwnd) { PressFormat(hwnd); });
        ASSERT_FALSE(m_shell.boxes.empty());
        const bool rights = m_shell.boxes[0].text.find(L"administrator") != std::wstring::npos;
        // A value of 1 marks the cases that expect the rights message; otherwise the first box
        // must not mention an administrator.
        EXPECT_EQ(rights, c.boxes == 1) << c.refusal;
        // Holds in all the cases: either the rights are missing or the answer was No.
        EXPECT_FALSE(formatCalled);
    }
}

TEST_F(DlgFormatTest, WithoutASelectionFormatDoesNothing) {
    CDlgFormat dialog(m_services);
    Run(dialog, [&](HWND hwnd) {
        Choose(hwnd, -1);
        PressFormat(hwnd);
    });
    // Not even the confirmation is shown, as there is no card it could name.
    EXPECT_TRUE(m_shell.boxes.empty());
}

// Without a removable card the dialog says so once it shows, in the language of the language file,
// and its format button is disabled.
TEST_F(DlgFormatTest, WithoutACardItSaysSoAndCannotFormat) {
    m_services.listDrives = [] { return std::vector<RemovableDrive>{}; };
    bool formatCalled = false;
    m_services.format = [&](const std::string&, FormatReport*) -> BOOL {
        formatCalled = true;
        return FALSE;
    };
    // Points the settings at the test's own empty folder, so a language chosen by the user running
    // the tests has no effect.
    setenv("XDG_CONFIG_HOME", m_folder.c_str(), 1);
    // The empty wide literal in front makes the joined literal wide.
    CLanguageMgr::SetProgramDirectoryForTesting(L"" QEL_SOURCE_DIR "/resources/");
    CSingleton<CLanguageMgr>::CreateInstance();
    struct Case {
        bool languageFile;
        const wchar_t* text;
    };
    // The order matters: once loaded, the language file stays in force, so the case with the
    // built-in English text has to come first.
    const Case cases[] = {
        {false, L"No removable card was found. Insert the recorder's card, then open this window "
                L"again."},
        {true, L"没有找到可移动存储卡。请插入录像卡后重新打开本窗口。"},
    };
    for (const Case& c : cases) {
        if (c.languageFile)
            ASSERT_TRUE(CSingleton<CLanguageMgr>::GetInstance()->Load());
        m_shell.boxes.clear();
        CDlgFormat dialog(m_services);
        // This and `enabled` start with the wrong answers, so they pass only if they were really
        // read.
        LRESULT selected = 0;
        BOOL enabled = TRUE;
        Run(dialog, [&](HWND hwnd) {
            selected = SendDlgItemMessageW(hwnd, IDC_FORMAT_DRIVES, CB_GETCURSEL, 0, 0);
            enabled = IsWindowEnabled(GetDlgItem(hwnd, IDC_FORMAT_START));
            // The message comes once the dialog's loop runs.
            MSG msg;
            // Run's actions may come before the dialog's own message has been handled, so messages
            // are dispatched here until the box appears or the queue is empty.
            while (m_shell.boxes.empty() && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            // The click on the disabled button must add no box and start no formatting.
            PressFormat(hwnd);
            if (!c.languageFile)
                Screenshot(hwnd, QEL_BINARY_DIR "/dialog-format-no-card.png");
        });
        EXPECT_EQ(selected, CB_ERR);
        EXPECT_FALSE(enabled);
        ASSERT_EQ(m_shell.boxes.size(), 1u);
        EXPECT_EQ(m_shell.boxes[0].text, c.text);
        EXPECT_EQ(m_shell.boxes[0].type & 0xF0, static_cast<UINT>(MB_ICONEXCLAMATION));
        EXPECT_FALSE(formatCalled);
    }
    // Later tests expect the built-in texts, so the language is unloaded and the instance
    // destroyed.
    CSingleton<CLanguageMgr>::GetInstance()->Unload();
    CSingleton<CLanguageMgr>::DestroyInstance();
    CLanguageMgr::SetProgramDirectoryForTesting(L"");
}

TEST_F(DlgFormatTest, EscapeEndsTheDialogWithTwo) {
    CDlgFormat dialog(m_services);
    // Does without Run, whose click on the close button would end the dialog with another result.
    QTimer::singleShot(0, [&dialog] {
        // Posted to the list, which would have the focus, and not to the dialog: the key has to
        // pass through the dialog's message loop to become IDCANCEL, which is 2.
        PostMessageW(GetDlgItem(dialog.m_hWnd, IDC_FORMAT_DRIVES), WM_KEYDOWN, VK_ESCAPE, 1);
    });
    EXPECT_EQ(dialog.DoModal(nullptr), 2);
}

TEST_F(DlgFormatTest, TextsComeFromTheLanguageFile) {
    setenv("XDG_CONFIG_HOME", m_folder.c_str(), 1); // no language chosen in the settings
    CLanguageMgr::SetProgramDirectoryForTesting(L"" QEL_SOURCE_DIR "/resources/");
    CSingleton<CLanguageMgr>::CreateInstance();
    ASSERT_TRUE(CSingleton<CLanguageMgr>::GetInstance()->Load());
    m_shell.answers = {IDNO};
    std::wstring title, button;
    CDlgFormat dialog(m_services);
    Run(dialog, [&](HWND hwnd) {
        wchar_t caption[64];
        GetWindowTextW(hwnd, caption, 64);
        title = caption;
        button = ItemText(hwnd, IDC_FORMAT_START);
        PressFormat(hwnd);
    });
    // Cleaned up before the checks, because a failing ASSERT leaves the test at once and would
    // leave the language to the tests after it.
    CSingleton<CLanguageMgr>::DestroyInstance();
    CLanguageMgr::SetProgramDirectoryForTesting(L"");
    EXPECT_EQ(title, L"格式化磁盘");
    EXPECT_EQ(button, L"格式化");
    ASSERT_EQ(m_shell.boxes.size(), 1u);
    // The confirmation comes from the language file too, with the card's path and label filled in.
    EXPECT_EQ(m_shell.boxes[0].text.rfind(L"格式化将清除 " + plat::Utf8ToWide(m_card), 0), 0u);
    EXPECT_NE(m_shell.boxes[0].text.find(L"卷标：REC"), std::wstring::npos);
}

// Only checks that a picture could be taken and saved; how it looks is not compared with anything.
TEST_F(DlgFormatTest, Screenshot) {
    CDlgFormat dialog(m_services);
    Run(dialog, [](HWND hwnd) { Screenshot(hwnd, QEL_BINARY_DIR "/dialog-format.png"); });
}

} // namespace
