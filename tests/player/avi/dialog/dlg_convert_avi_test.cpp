// The AVI export dialog driven through its controls with a scripted shell and a stand-in main
// frame: what it shows, the refusals, the folder and file choices, and conversions of a real
// recording that finish, are stopped by the user or by closing the dialog; why an output cannot be
// written, in both languages; the keyboard's way through the dialog. The output folder's name is
// beyond ASCII, and folders and files named as users name theirs are chosen.
#include "platform/qt/ControlAdapter.h"
#include "platform/qt/dialog_keys.h"
#include "platform/qt/dialog_picture.h"
#include "platform/qt/qt_test_support.h"
#include "platform/qt/when_modal.h"
#include "player/avi/DlgConvertAVI.h"

#include "player/app/PlayerLanguage.h"
#include "player/avi/export_fixtures.h"
#include "player/avi/small_disk.h"
#include "support/ReadOnlyFile.h"
#include "support/ScreenPath.h"
#include "support/UserNames.h"

#include <platform/fs_path.h>
#include <platform/media/sound.h>
#include <platform/qt_display.h>
#include <platform/shell.h>
#include <platform/text.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <chrono>
#include <deque>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sys/stat.h>
#include <tuple>

using namespace qeltest;

namespace {

namespace fs = std::filesystem;

struct ScriptedShell : plat::IShellUi {
    struct Box {
        std::wstring text;
        UINT type;
    };
    std::vector<Box> boxes;
    std::wstring folderToChoose;
    std::wstring fileToChoose;
    plat::SaveFileRequest saveRequest;
    std::vector<std::pair<std::wstring, bool>> opened;

    int MessageBox(HWND, const std::wstring& text, const std::wstring&, UINT type) override {
        boxes.push_back({text, type});
        return IDOK;
    }
    bool ChooseFolder(HWND, const std::wstring&, const std::wstring&, bool,
                      std::wstring* folder) override {
        if (folderToChoose.empty())
            return false;
        *folder = folderToChoose;
        return true;
    }
    bool ChooseSaveFile(const plat::SaveFileRequest& request, std::wstring* path,
                        int* filterIndex) override {
        saveRequest = request;
        if (fileToChoose.empty())
            return false;
        *path = fileToChoose;
        *filterIndex = 0;
        return true;
    }
    bool OpenWithDesktop(const std::wstring& target, bool isFolder) override {
        opened.emplace_back(target, isFolder);
        return true;
    }
    void SetWaitCursor(bool) override {}
};

struct FakeFrame : IAviExportFrame {
    int stops = 0;
    void StopPlayback() override { ++stops; }
};

std::wstring Wide(const fs::path& path) {
    return plat::WideFromPath(path);
}

std::wstring ItemText(HWND dialog, int id) {
    wchar_t text[512];
    GetDlgItemTextW(dialog, id, text, 512);
    return text;
}

void Press(HWND dialog, int id) {
    SendDlgItemMessageW(dialog, id, BM_CLICK, 0, 0);
}

class DlgConvertAviTest : public ::testing::Test {
protected:
    void SetUp() override {
        qttest::EnsureDisplay();
        plat::SetDialogTemplateFolder(QEL_SOURCE_DIR "/resources/dialogs");
        m_previous = plat::SetShellUi(&m_shell);
        plat::SetDefaultSoundSink(m_sink);
        ASSERT_TRUE(QEL_InitDecoder(nullptr));
    }
    void TearDown() override {
        QEL_ReleaseDecoder();
        plat::SetDefaultSoundSink(nullptr);
        plat::SetShellUi(m_previous);
    }

    // A recording's information without a file: `channels` channels, `seconds` long.
    static AviExportServices InfoOnly(uint32_t channels, uint32_t seconds, std::wstring folder) {
        AviExportServices s;
        s.getFileInfo = [channels, seconds](const wchar_t*, MediaFileInfoEx* info) -> BOOL {
            info->ChannelCount = channels;
            info->Duration = seconds;
            return TRUE;
        };
        s.defaultFolder = [folder] { return folder; };
        return s;
    }

    // A real two-second recording of four colours and tones, made once.
    static const fs::path& Recording() {
        static TempDir dir("avi-dialog");
        static const fs::path path = [] {
            const fs::path p = dir / "colours.rec";
            avitest::WriteColourRecording(p, 2);
            return p;
        }();
        return path;
    }

    // Runs the dialog: `inside` acts once it is open; then, once `until` holds (checked every
    // 50 ms, at most 60 s), Close is pressed. The dialog's result.
    INT_PTR Run(
        CDlgConvertAVI& dialog, std::function<void(HWND)> inside,
        std::function<bool()> until = [] { return true; }) {
        QTimer timer;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (!IsWindow(dialog.m_hWnd)) {
                timer.stop();
                return;
            }
            if (until() || std::chrono::steady_clock::now() > deadline) {
                timer.stop();
                Press(dialog.m_hWnd, IDC_CONVERT_CLOSE);
            }
        });
        QTimer::singleShot(0, [&dialog, &timer, inside] {
            inside(dialog.m_hWnd);
            timer.start(50);
        });
        return dialog.DoModal(nullptr);
    }

    ScriptedShell m_shell;
    plat::IShellUi* m_previous = nullptr;
    std::shared_ptr<plat::NullSoundSink> m_sink = std::make_shared<plat::NullSoundSink>();
    FakeFrame m_frame;
    TempDir m_out{"avi-dialog-out-录像–"};
};

TEST_F(DlgConvertAviTest, ShowsTheRecordingAndTheDefaults) {
    const SYSTEMTIME start{2024, 12, 0, 31, 23, 30, 0, 0};
    CDlgConvertAVI dialog({L"/rec/a.264", false, start}, &m_frame,
                          InfoOnly(2, 3725, L"/home/u/Videos"));
    std::vector<std::wstring> rows, audio;
    std::vector<bool> ticked;
    SYSTEMTIME from{}, to{};
    LRESULT audioChoice = -2, range = 0;
    std::map<int, std::wstring> texts;
    bool installShown = true, stopEnabled = true, startEnabled = false;
    const INT_PTR result = Run(dialog, [&](HWND hwnd) {
        HWND list = GetDlgItem(hwnd, IDC_CONVERT_CHANNELS);
        const LRESULT count = SendMessageW(list, LVM_GETITEMCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            wchar_t text[64] = {};
            LVITEMW item{};
            item.pszText = text;
            item.cchTextMax = 64;
            SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(i), reinterpret_cast<LPARAM>(&item));
            rows.push_back(text);
            ticked.push_back(SendMessageW(list, LVM_GETITEMSTATE, WPARAM(i), LVIS_STATEIMAGEMASK) ==
                             LRESULT(INDEXTOSTATEIMAGEMASK(2)));
        }
        SendDlgItemMessageW(hwnd, IDC_CONVERT_FROM, DTM_GETSYSTEMTIME, 0,
                            reinterpret_cast<LPARAM>(&from));
        SendDlgItemMessageW(hwnd, IDC_CONVERT_TO, DTM_GETSYSTEMTIME, 0,
                            reinterpret_cast<LPARAM>(&to));
        const LRESULT entries = SendDlgItemMessageW(hwnd, IDC_CONVERT_AUDIO, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < entries; ++i) {
            wchar_t text[64] = {};
            SendDlgItemMessageW(hwnd, IDC_CONVERT_AUDIO, CB_GETLBTEXT, WPARAM(i),
                                reinterpret_cast<LPARAM>(text));
            audio.push_back(text);
        }
        audioChoice = SendDlgItemMessageW(hwnd, IDC_CONVERT_AUDIO, CB_GETCURSEL, 0, 0);
        range = SendDlgItemMessageW(hwnd, IDC_CONVERT_PROGRESS, PBM_GETRANGE, FALSE, 0);
        for (int id :
             {IDC_CONVERT_DURATION, IDC_CONVERT_FOLDER, IDC_CONVERT_FILE, IDC_CONVERT_START,
              IDC_CONVERT_STOP, IDC_CONVERT_CLOSE, IDC_CONVERT_STATIC_FOLDER})
            texts[id] = ItemText(hwnd, id);
        wchar_t title[64];
        GetWindowTextW(hwnd, title, 64);
        texts[0] = title;
        installShown = IsWindowVisible(GetDlgItem(hwnd, IDC_CONVERT_INSTALL_CODEC));
        stopEnabled = IsWindowEnabled(GetDlgItem(hwnd, IDC_CONVERT_STOP));
        startEnabled = IsWindowEnabled(GetDlgItem(hwnd, IDC_CONVERT_START));
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(rows, (std::vector<std::wstring>{L"通道_1", L"通道_2"}));
    EXPECT_EQ(audio, rows);
    EXPECT_EQ(ticked, (std::vector<bool>{true, true}));
    // The recording's start and end (the end is past midnight).
    EXPECT_EQ(
        std::make_tuple(from.wYear, from.wMonth, from.wDay, from.wHour, from.wMinute, from.wSecond),
        std::make_tuple(2024, 12, 31, 23, 30, 0));
    EXPECT_EQ(std::make_tuple(to.wYear, to.wMonth, to.wDay, to.wHour, to.wMinute, to.wSecond),
              std::make_tuple(2025, 1, 1, 0, 32, 5));
    EXPECT_EQ(audioChoice, 0);
    EXPECT_EQ(range, 3725);
    EXPECT_EQ(texts[IDC_CONVERT_DURATION], L"1:02:05");
    EXPECT_EQ(texts[IDC_CONVERT_FOLDER], L"/home/u/Videos");
    EXPECT_EQ(texts[IDC_CONVERT_FILE], L"out.avi");
    EXPECT_EQ(texts[0], L"Convert AVI");
    EXPECT_EQ(texts[IDC_CONVERT_START], L"Start");
    EXPECT_EQ(texts[IDC_CONVERT_STOP], L"Stop");
    EXPECT_EQ(texts[IDC_CONVERT_CLOSE], L"Cancel");
    EXPECT_EQ(texts[IDC_CONVERT_STATIC_FOLDER], L"Output Folder:");
    EXPECT_FALSE(installShown);
    EXPECT_FALSE(stopEnabled);
    EXPECT_TRUE(startEnabled);
    EXPECT_TRUE(m_shell.boxes.empty());
    EXPECT_EQ(m_frame.stops, 0);
}

TEST_F(DlgConvertAviTest, RefusalsSayWhyAndStartNothing) {
    struct Case {
        const char* name;
        AviExportSource source;
        AviExportServices services;
        const wchar_t* says;
        UINT icon;
        int frameStops;
    };
    // A recording that cannot be read is told as the dialog opens (see below).
    const Case cases[] = {
        {"output not creatable",
         {Wide(Recording()), false},
         InfoOnly(4, 2, Wide(m_out / "no/such/folder")),
         L"AVI文件转换失败！\nThe output folder does not exist.",
         MB_ICONERROR,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_shell.boxes.clear();
        m_frame.stops = 0;
        CDlgConvertAVI dialog(c.source, &m_frame, c.services);
        LRESULT rows = -1;
        bool startEnabled = false;
        Run(dialog, [&](HWND hwnd) {
            Press(hwnd, IDC_CONVERT_START);
            rows = SendDlgItemMessageW(hwnd, IDC_CONVERT_CHANNELS, LVM_GETITEMCOUNT, 0, 0);
            startEnabled = IsWindowEnabled(GetDlgItem(hwnd, IDC_CONVERT_START));
        });
        ASSERT_EQ(m_shell.boxes.size(), 1u);
        EXPECT_EQ(m_shell.boxes[0].text.rfind(c.says, 0), 0u)
            << plat::WideToUtf8(m_shell.boxes[0].text);
        EXPECT_EQ(m_shell.boxes[0].type & MB_ICONMASK, c.icon);
        EXPECT_EQ(m_frame.stops, c.frameStops);
        EXPECT_TRUE(startEnabled);
        (void)rows;
    }
}

// A recording whose file goes, or is replaced by one that is no recording, after the dialog read
// it: Start converts nothing, and the failure says which of the two it is.
TEST_F(DlgConvertAviTest, ARecordingGoneOrDamagedSinceTheDialogOpenedIsToldAtStart) {
    TempDir recordings("avi-dialog-gone");
    const fs::path junk = recordings / "x.264";
    std::ofstream(junk) << std::string(4096, 'x');
    const struct {
        const char* name;
        fs::path recording;
        const wchar_t* says;
    } cases[] = {
        {"damaged", junk, L"AVI文件转换失败！\nThe recording cannot be read."},
        {"gone", recordings / "gone.264",
         L"AVI文件转换失败！\nThe recording's file is no longer there."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_shell.boxes.clear();
        CDlgConvertAVI dialog({Wide(c.recording), false}, &m_frame,
                              InfoOnly(4, 2, Wide(m_out.path)));
        Run(
            dialog, [](HWND h) { Press(h, IDC_CONVERT_START); },
            [&] { return !dialog.IsConverting(); });
        ASSERT_EQ(m_shell.boxes.size(), 1u);
        EXPECT_EQ(m_shell.boxes[0].text, c.says);
        EXPECT_EQ(m_shell.boxes[0].type & MB_ICONMASK, UINT(MB_ICONERROR));
        EXPECT_FALSE(fs::exists(m_out / "out.avi"));
    }
}

// Whether the dialog has handled everything queued for it (what it posts itself as it opens).
bool NothingQueuedFor(HWND dialog) {
    MSG msg;
    return !PeekMessageW(&msg, dialog, 0, 0, PM_NOREMOVE);
}

// A recording kept in one file that is gone (deleted, moved away, a link to a file that is gone)
// or that is no recording (junk) as the dialog opens: the dialog says so at once, in the
// program's language and as Start would, and Start is disabled.
TEST_F(DlgConvertAviTest, AnUnreadableRecordingIsToldAsTheDialogOpens) {
    TempDir settings("avi-dialog-settings");
    plat::SetSettingsRootForTesting(settings.path.string());
    struct Case {
        const char* name;
        // Makes the recording the dialog is given in a folder of its own; returns its path.
        std::function<fs::path(const fs::path&)> make;
        bool gone; // else damaged
    };
    // A whole recording in the folder.
    const auto whole = [](const fs::path& folder) {
        const fs::path path = folder / "QEL_20240101_120000_n0_01.264";
        fs::copy_file(Recording(), path);
        return path;
    };
    const Case cases[] = {
        {"deleted",
         [&](const fs::path& folder) {
             const fs::path path = whole(folder);
             fs::remove(path);
             return path;
         },
         true},
        {"moved away",
         [&](const fs::path& folder) {
             const fs::path path = whole(folder);
             fs::create_directory(folder / "elsewhere");
             fs::rename(path, folder / "elsewhere" / path.filename());
             return path;
         },
         true},
        {"a link to a file that is gone",
         [&](const fs::path& folder) {
             const fs::path target = whole(folder);
             const fs::path link = folder / "link.264";
             fs::create_symlink(target.filename(), link);
             fs::remove(target);
             return link;
         },
         true},
        {"junk",
         [](const fs::path& folder) {
             const fs::path path = folder / "junk.264";
             std::ofstream(path, std::ios::binary) << std::string(4096, 'x');
             return path;
         },
         false},
    };
    const struct {
        const char* file;
        const wchar_t* gone;
        const wchar_t* damaged;
    } languages[] = {
        {"eng.lng", L"The AVI conversion failed.\nThe recording's file is no longer there.",
         L"The AVI conversion failed.\nThe recording cannot be read."},
        {"chs.lng", L"AVI文件转换失败！\n录像文件已不存在。",
         L"AVI文件转换失败！\n无法读取该录像。"},
    };
    for (const auto& language : languages) {
        SCOPED_TRACE(language.file);
        playertest::PlayerLanguage texts(language.file);
        ASSERT_TRUE(texts.Loaded());
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            m_shell.boxes.clear();
            TempDir folder("avi-dialog-unreadable");
            AviExportServices services;
            services.defaultFolder = [this] { return Wide(m_out.path); };
            CDlgConvertAVI dialog({Wide(c.make(folder.path)), false}, &m_frame, services);
            bool startEnabled = true;
            Run(
                dialog, [](HWND) {},
                [&] {
                    // Nothing pressed: what the dialog says, it says by itself.
                    if (m_shell.boxes.empty() && !NothingQueuedFor(dialog.m_hWnd))
                        return false;
                    startEnabled = IsWindowEnabled(GetDlgItem(dialog.m_hWnd, IDC_CONVERT_START));
                    return true;
                });
            EXPECT_EQ(m_shell.boxes.size(), 1u);
            const ScriptedShell::Box said =
                m_shell.boxes.empty() ? ScriptedShell::Box{} : m_shell.boxes[0];
            EXPECT_EQ(said.text, c.gone ? language.gone : language.damaged)
                << plat::WideToUtf8(said.text);
            EXPECT_EQ(said.type & MB_ICONMASK, UINT(MB_ICONERROR));
            EXPECT_FALSE(startEnabled);
            EXPECT_EQ(m_frame.stops, 0);
            EXPECT_FALSE(fs::exists(m_out / "out.avi"));
        }
    }
    plat::SetSettingsRootForTesting("");
}

// The names in a folder, sorted.
std::vector<std::string> NamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// What the output path is: a folder, a pipe, a link, a file, or nothing.
std::string KindAt(const fs::path& path) {
    const fs::file_status status = fs::symlink_status(path);
    switch (status.type()) {
    case fs::file_type::directory:
        return "folder";
    case fs::file_type::fifo:
        return "pipe";
    case fs::file_type::symlink:
        return "link";
    case fs::file_type::regular:
        return "file";
    default:
        return "nothing";
    }
}

// An output that cannot be written: Start says why, naming what is at the output path (a folder,
// a pipe, a loop of symbolic links), a folder that does not exist, a read-only disk or a full
// disk. What is at the path stays as it was and nothing is left beside it.
TEST_F(DlgConvertAviTest, AnOutputThatCannotBeWrittenSaysWhatIsAtItsPath) {
    struct Case {
        const char* name;
        const char* disk;                        // mount options of a disk of its own, or ""
        std::function<void(const fs::path&)> at; // makes what is at the path
        const char* kind;                        // what is at the path before and after
        const wchar_t* says;
    };
    const Case cases[] = {
        {"a folder", "", [](const fs::path& p) { fs::create_directory(p); }, "folder",
         L"AVI文件转换失败！\nThe output path is a folder, not a file."},
        {"a pipe", "", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "pipe",
         L"AVI文件转换失败！\nThe output path is not a regular file (it is a pipe, a device or a "
         L"socket)."},
        {"a loop of links", "",
         [](const fs::path& p) {
             fs::create_symlink("loop.avi", p);
             fs::create_symlink(p.filename(), p.parent_path() / "loop.avi");
         },
         "link", L"AVI文件转换失败！\nThe output path is a loop of symbolic links."},
        {"a missing folder", "", nullptr, "nothing",
         L"AVI文件转换失败！\nThe output folder does not exist."},
        {"a read-only disk", "ro,size=64k", nullptr, "nothing",
         L"AVI文件转换失败！\nThe output folder cannot be written: no permission, or the disk is "
         L"read-only."},
        {"a full disk", "size=8k", nullptr, "nothing",
         L"AVI文件转换失败！\nThe AVI file could not be written completely; the unfinished file "
         L"was deleted.\nThe disk is full."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_shell.boxes.clear();
        std::unique_ptr<avitest::SmallDisk> disk;
        TempDir place("avi-dialog-path");
        fs::path folder = place.path;
        if (*c.disk) {
            disk = std::make_unique<avitest::SmallDisk>(c.disk);
            if (!disk->Mounted())
                GTEST_SKIP() << "no disk of its own can be mounted here (needs root)";
            folder = disk->Path();
        } else if (!c.at) {
            folder = place / "no/such/folder";
        }
        const fs::path out = folder / "out.avi";
        if (c.at)
            c.at(out);
        const std::vector<std::string> names =
            fs::exists(folder) ? NamesIn(folder) : std::vector<std::string>{};
        AviExportServices services;
        services.defaultFolder = [&folder] { return Wide(folder); };
        CDlgConvertAVI dialog({Wide(Recording()), false}, &m_frame, services);
        bool startEnabled = false;
        Run(
            dialog, [](HWND h) { Press(h, IDC_CONVERT_START); },
            [&] {
                if (m_shell.boxes.empty())
                    return false;
                startEnabled = IsWindowEnabled(GetDlgItem(dialog.m_hWnd, IDC_CONVERT_START));
                return true;
            });
        ASSERT_EQ(m_shell.boxes.size(), 1u);
        EXPECT_EQ(m_shell.boxes[0].text, c.says) << plat::WideToUtf8(m_shell.boxes[0].text);
        EXPECT_EQ(m_shell.boxes[0].type & MB_ICONMASK, UINT(MB_ICONERROR));
        EXPECT_TRUE(startEnabled);
        EXPECT_FALSE(dialog.IsConverting());
        EXPECT_EQ(KindAt(out), c.kind);
        if (fs::exists(folder)) {
            EXPECT_EQ(NamesIn(folder), names);
        }
    }
}

// A recording kept as one file per channel: the dialog says at once that it cannot be converted,
// Start is disabled and the progress bar is empty.
TEST_F(DlgConvertAviTest, APerChannelRecordingIsRefusedAsTheDialogOpens) {
    CDlgConvertAVI dialog({L"", true}, &m_frame, InfoOnly(4, 60, Wide(m_out.path)));
    LRESULT rows = -1, range = -1, position = -1;
    bool startEnabled = true;
    Run(
        dialog,
        [&](HWND hwnd) {
            rows = SendDlgItemMessageW(hwnd, IDC_CONVERT_CHANNELS, LVM_GETITEMCOUNT, 0, 0);
            range = SendDlgItemMessageW(hwnd, IDC_CONVERT_PROGRESS, PBM_GETRANGE, FALSE, 0);
            position = SendDlgItemMessageW(hwnd, IDC_CONVERT_PROGRESS, PBM_GETPOS, 0, 0);
            startEnabled = IsWindowEnabled(GetDlgItem(hwnd, IDC_CONVERT_START));
        },
        [&] { return !m_shell.boxes.empty(); }); // nothing pressed: the box comes by itself
    ASSERT_EQ(m_shell.boxes.size(), 1u);
    EXPECT_EQ(m_shell.boxes[0].text.rfind(L"This recording is kept as one file per channel", 0),
              0u);
    EXPECT_EQ(m_shell.boxes[0].type & MB_ICONMASK, UINT(MB_ICONWARNING));
    EXPECT_FALSE(startEnabled);
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(range, 0);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(m_frame.stops, 0);
}

// For a folder and a file of each name a user may give them: the folder chosen, opened in the
// desktop's file manager, then a file chosen in another folder.
TEST_F(DlgConvertAviTest, FolderAndFileChoices) {
    for (const auto& user : testsupport::UserNames()) {
        SCOPED_TRACE(user.what);
        const fs::path chosen = m_out / user.name;
        fs::create_directories(chosen);
        m_shell.folderToChoose = Wide(chosen);
        m_shell.fileToChoose = Wide(m_out / (user.name + ".avi"));
        m_shell.opened.clear();
        CDlgConvertAVI dialog({L"/rec/a.264", false}, &m_frame, InfoOnly(4, 10, L"/nowhere"));
        std::wstring folderAfterBrowse, folderAfterChoice, fileAfterChoice;
        Run(dialog, [&](HWND hwnd) {
            Press(hwnd, IDC_CONVERT_BROWSE_FOLDER);
            folderAfterBrowse = ItemText(hwnd, IDC_CONVERT_FOLDER);
            Press(hwnd, IDC_CONVERT_OPEN_FOLDER);
            Press(hwnd, IDC_CONVERT_CHOOSE_FILE);
            folderAfterChoice = ItemText(hwnd, IDC_CONVERT_FOLDER);
            fileAfterChoice = ItemText(hwnd, IDC_CONVERT_FILE);
        });
        EXPECT_EQ(folderAfterBrowse, Wide(chosen));
        ASSERT_EQ(m_shell.opened.size(), 1u);
        EXPECT_EQ(m_shell.opened[0], std::make_pair(Wide(chosen), true));
        EXPECT_EQ(m_shell.saveRequest.defaultExtension, L"avi");
        EXPECT_TRUE(m_shell.saveRequest.overwritePrompt);
        ASSERT_EQ(m_shell.saveRequest.filters.size(), 1u);
        EXPECT_EQ(m_shell.saveRequest.filters[0].second, L"*.avi");
        EXPECT_EQ(folderAfterChoice, Wide(m_out.path));
        EXPECT_EQ(fileAfterChoice, plat::Utf8ToWide(user.name + ".avi"));
        EXPECT_EQ(dialog.OutputFolder(), Wide(m_out.path));
    }
}

TEST(DlgConvertAviPaths, OutputPathAndDurationText) {
    EXPECT_EQ(CDlgConvertAVI::OutputPath(L"/home/u/Videos", L"out.avi"), L"/home/u/Videos/out.avi");
    EXPECT_EQ(CDlgConvertAVI::OutputPath(L"/home/u/Videos/", L"out.avi"),
              L"/home/u/Videos/out.avi");
    EXPECT_EQ(CDlgConvertAVI::OutputPath(L"D:\\clips\\", L"a.avi"), L"D:\\clips\\a.avi");
    EXPECT_EQ(CDlgConvertAVI::DurationText(0), L"0:00:00");
    EXPECT_EQ(CDlgConvertAVI::DurationText(59), L"0:00:59");
    EXPECT_EQ(CDlgConvertAVI::DurationText(3600 * 25 + 61), L"25:01:01");
}

// The dialog's controls, in the template's order.
constexpr std::initializer_list<int> kControls = {
    IDC_CONVERT_STATIC_FILELIST,
    IDC_CONVERT_CHANNELS,
    IDC_CONVERT_STATIC_FILETIME,
    IDC_CONVERT_DURATION,
    IDC_CONVERT_STATIC_SELTIME,
    IDC_CONVERT_FROM,
    IDC_CONVERT_STATIC_TOTIME,
    IDC_CONVERT_TO,
    IDC_CONVERT_STATIC_SELAUDIO,
    IDC_CONVERT_AUDIO,
    IDC_CONVERT_STATIC_PROGRESS,
    IDC_CONVERT_PROGRESS,
    IDC_CONVERT_STATIC_FOLDER,
    IDC_CONVERT_FOLDER,
    IDC_CONVERT_BROWSE_FOLDER,
    IDC_CONVERT_OPEN_FOLDER,
    IDC_CONVERT_STATIC_FILE,
    IDC_CONVERT_FILE,
    IDC_CONVERT_CHOOSE_FILE,
    IDC_CONVERT_START,
    IDC_CONVERT_STOP,
    IDC_CONVERT_CLOSE,
};

// Grabs the dialog with its controls into a PNG beside the build.
void Screenshot(HWND hwnd, const char* file) {
    UpdateWindow(hwnd);
    QCoreApplication::processEvents();
    QWindow* window = plat::QtWindowOf(hwnd);
    ASSERT_TRUE(window);
    QImage image = window->screen()->grabWindow(window->winId()).toImage();
    ASSERT_FALSE(image.isNull());
    QPainter painter(&image);
    for (int id : kControls) {
        HWND item = GetDlgItem(hwnd, id);
        if (!item || !plat::qt::AdapterOf(item))
            continue;
        RECT r;
        GetWindowRect(item, &r);
        POINT p{r.left, r.top};
        ScreenToClient(hwnd, &p);
        painter.drawPixmap(p.x, p.y, plat::qt::AdapterOf(item)->Widget()->grab());
    }
    painter.end();
    EXPECT_TRUE(image.save(QString(QEL_BINARY_DIR "/") + file));
}

TEST_F(DlgConvertAviTest, AConversionToTheEndSaysFinished) {
    AviExportServices services;
    services.defaultFolder = [this] { return Wide(m_out.path); };
    CDlgConvertAVI dialog({Wide(Recording()), false}, &m_frame, services);
    LRESULT progress = -1;
    bool stopEnabledWhileRunning = false;
    HWND hwnd = nullptr;
    Run(
        dialog,
        [&](HWND h) {
            hwnd = h;
            Press(h, IDC_CONVERT_START);
            stopEnabledWhileRunning = IsWindowEnabled(GetDlgItem(h, IDC_CONVERT_STOP));
        },
        [&] {
            if (m_shell.boxes.empty())
                return false;
            progress = SendDlgItemMessageW(hwnd, IDC_CONVERT_PROGRESS, PBM_GETPOS, 0, 0);
            Screenshot(hwnd, "dialog-convert-avi.png");
            return true;
        });
    EXPECT_TRUE(stopEnabledWhileRunning);
    EXPECT_EQ(m_frame.stops, 1);
    ASSERT_EQ(m_shell.boxes.size(), 1u);
    EXPECT_EQ(m_shell.boxes[0].text, L"AVI文件转换完成！");
    EXPECT_EQ(m_shell.boxes[0].type & MB_ICONMASK, UINT(MB_ICONINFORMATION));
    EXPECT_EQ(progress, 2);
    const auto out = m_out / "out.avi";
    EXPECT_EQ(ProbeAvi(out)["v.nb_read_frames"], "20");
    EXPECT_EQ(DecodeErrors(out), "");
}

// The user unticks channels 2 and 4 and picks channel 3's sound, with the mouse and the keys:
// the unticked channels stay black in the mosaic and channel 3's tone is the file's sound.
TEST_F(DlgConvertAviTest, TheTickedChannelsAndTheChosenSoundGoIntoTheFile) {
    AviExportServices services;
    services.defaultFolder = [this] { return Wide(m_out.path); };
    CDlgConvertAVI dialog({Wide(Recording()), false}, &m_frame, services);
    unsigned tickedBeforeStart = 0;
    Run(
        dialog,
        [&](HWND h) {
            auto* list = dynamic_cast<QTreeWidget*>(
                plat::qt::AdapterOf(GetDlgItem(h, IDC_CONVERT_CHANNELS))->Widget());
            ASSERT_TRUE(list && list->windowHandle());
            for (int row : {1, 3}) {
                // A click on the row's text makes it current; Space toggles its box.
                const QRect r = list->visualItemRect(list->topLevelItem(row));
                const QPoint at = list->viewport()->mapTo(list, r.center() + QPoint(40, 0));
                QTest::mouseClick(list->windowHandle(), Qt::LeftButton, {}, at);
                QTest::keyClick(list->windowHandle(), Qt::Key_Space);
            }
            QWidget* audio = plat::qt::AdapterOf(GetDlgItem(h, IDC_CONVERT_AUDIO))->Widget();
            ASSERT_TRUE(audio->windowHandle());
            QTest::keyClick(audio->windowHandle(), Qt::Key_Down);
            QTest::keyClick(audio->windowHandle(), Qt::Key_Down);
            for (int row = 0; row < 4; ++row)
                if (SendDlgItemMessageW(h, IDC_CONVERT_CHANNELS, LVM_GETITEMSTATE, WPARAM(row),
                                        LVIS_STATEIMAGEMASK) == LRESULT(INDEXTOSTATEIMAGEMASK(2)))
                    tickedBeforeStart |= 1u << row;
            Press(h, IDC_CONVERT_START);
        },
        [&] { return !m_shell.boxes.empty(); });
    EXPECT_EQ(tickedBeforeStart, 0b0101u);
    ASSERT_EQ(m_shell.boxes.size(), 1u);
    EXPECT_EQ(m_shell.boxes[0].text, L"AVI文件转换完成！");
    const auto out = m_out / "out.avi";
    const auto rgb = DecodeFrameRgb(out, 10, m_out / "frame.rgb");
    ASSERT_EQ(rgb.size(), size_t(704) * 576 * 3);
    const int x[4] = {40, 392, 40, 392}, y[4] = {40, 40, 328, 328};
    const avitest::Rgb black{0, 0, 0};
    const avitest::Rgb expected[4] = {avitest::kChannelColours[0], black,
                                      avitest::kChannelColours[2], black};
    for (int c = 0; c < 4; ++c) {
        const avitest::Rgb seen = MeanColour(rgb, 704, x[c], y[c], 272, 208);
        EXPECT_TRUE(Near(seen, expected[c], 30))
            << "quadrant " << c << ": " << seen.r << "," << seen.g << "," << seen.b;
    }
    const auto pcm = DecodeAudio(out, m_out / "sound.raw");
    ASSERT_GT(pcm.size(), size_t(8000));
    EXPECT_NEAR(avitest::DominantFrequency(pcm, 4000, 4000), avitest::ToneOf(3), 20);
}

// None ticked: nothing to convert, and the dialog says so.
TEST_F(DlgConvertAviTest, WithNoChannelTickedNothingStarts) {
    CDlgConvertAVI dialog({L"/rec/a.264", false}, &m_frame, InfoOnly(2, 10, Wide(m_out.path)));
    bool startEnabledAfter = false;
    Run(dialog, [&](HWND h) {
        LVITEMW state{};
        state.stateMask = LVIS_STATEIMAGEMASK;
        state.state = INDEXTOSTATEIMAGEMASK(1);
        SendDlgItemMessageW(h, IDC_CONVERT_CHANNELS, LVM_SETITEMSTATE, WPARAM(-1),
                            reinterpret_cast<LPARAM>(&state));
        Press(h, IDC_CONVERT_START);
        startEnabledAfter = IsWindowEnabled(GetDlgItem(h, IDC_CONVERT_START));
    });
    ASSERT_EQ(m_shell.boxes.size(), 1u);
    EXPECT_EQ(m_shell.boxes[0].text, L"Tick at least one channel to convert.");
    EXPECT_EQ(m_frame.stops, 0);
    EXPECT_TRUE(startEnabledAfter);
}

TEST_F(DlgConvertAviTest, AStopByTheUserSaysStoppedNotFinished) {
    struct Case {
        const char* name;
        int press; // Stop, or Close (which ends the dialog too)
        INT_PTR result;
    };
    for (const Case& c :
         {Case{"stop", IDC_CONVERT_STOP, IDCANCEL}, Case{"close", IDC_CONVERT_CLOSE, IDCANCEL}}) {
        SCOPED_TRACE(c.name);
        m_shell.boxes.clear();
        fs::remove(m_out / "out.avi"); // the previous case's: nothing to replace
        AviExportServices services;
        services.defaultFolder = [this] { return Wide(m_out.path); };
        CDlgConvertAVI dialog({Wide(Recording()), false}, &m_frame, services);
        const auto pressAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
        bool pressed = false, startEnabledAfter = false;
        const INT_PTR result = Run(
            dialog, [](HWND h) { Press(h, IDC_CONVERT_START); },
            [&] {
                if (!pressed && std::chrono::steady_clock::now() > pressAt) {
                    pressed = true;
                    HWND h = dialog.m_hWnd;
                    Press(h, c.press);
                    if (IsWindow(h))
                        startEnabledAfter = IsWindowEnabled(GetDlgItem(h, IDC_CONVERT_START));
                }
                return pressed;
            });
        EXPECT_EQ(result, c.result);
        ASSERT_EQ(m_shell.boxes.size(), 1u);
        EXPECT_EQ(m_shell.boxes[0].text.rfind(L"The conversion was stopped", 0), 0u);
        if (c.press == IDC_CONVERT_STOP) {
            EXPECT_TRUE(startEnabledAfter);
        }
        EXPECT_FALSE(dialog.IsConverting());
        // A loaded machine may not have converted anything yet: then no file, and it says so.
        if (fs::exists(m_out / "out.avi")) {
            EXPECT_EQ(DecodeErrors(m_out / "out.avi"), "");
        } else {
            EXPECT_NE(m_shell.boxes[0].text.find(L"before anything was converted"),
                      std::wstring::npos);
        }
    }
}

// The keyboard, in both languages: the dialog opens with the focus on the channel list, Tab and
// Shift+Tab walk the shown and enabled tab stops (the read-only fields among them; not the
// disabled range pickers and Stop), and the arrow keys change the sound's channel. The read-only
// fields show the face colour and ignore what is typed into them.
TEST_F(DlgConvertAviTest, TheKeyboardWalksTheTabStopsInBothLanguages) {
    TempDir settings("avi-dialog-settings");
    plat::SetSettingsRootForTesting(settings.path.string());
    const qttest::FocusStep steps[] = {
        {{Qt::Key_Tab}, IDC_CONVERT_DURATION},
        {{Qt::Key_Tab}, IDC_CONVERT_AUDIO},
        {{Qt::Key_Down}, IDC_CONVERT_AUDIO},
        {{Qt::Key_Tab}, IDC_CONVERT_FOLDER},
        {{Qt::Key_X}, IDC_CONVERT_FOLDER},
        {{Qt::Key_Tab}, IDC_CONVERT_BROWSE_FOLDER},
        {{Qt::Key_Tab}, IDC_CONVERT_OPEN_FOLDER},
        {{Qt::Key_Tab}, IDC_CONVERT_FILE},
        {{Qt::Key_Tab}, IDC_CONVERT_CHOOSE_FILE},
        {{Qt::Key_Tab}, IDC_CONVERT_START},
        {{Qt::Key_Tab}, IDC_CONVERT_CLOSE},
        {{Qt::Key_Tab}, IDC_CONVERT_CHANNELS},
        {{Qt::Key_Backtab, Qt::ShiftModifier}, IDC_CONVERT_CLOSE},
    };
    for (const char* language : {"eng.lng", "chs.lng"}) {
        SCOPED_TRACE(language);
        playertest::PlayerLanguage texts(language);
        ASSERT_TRUE(texts.Loaded());
        CDlgConvertAVI dialog({L"/rec/a.264", false}, &m_frame,
                              InfoOnly(2, 3725, L"/home/u/Videos"));
        LRESULT audio = -1;
        std::wstring folder;
        qttest::ExpectFocusWalk(
            steps, IDC_CONVERT_CHANNELS, [&] { return dialog.DoModal(nullptr); },
            [&](HWND d, size_t done) {
                audio = SendDlgItemMessageW(d, IDC_CONVERT_AUDIO, CB_GETCURSEL, 0, 0);
                wchar_t text[MAX_PATH];
                GetDlgItemTextW(d, IDC_CONVERT_FOLDER, text, MAX_PATH);
                folder = text;
                if (done == 0) {
                    const QImage picture = qttest::DialogPicture(d, kControls);
                    for (int id : {IDC_CONVERT_DURATION, IDC_CONVERT_FOLDER, IDC_CONVERT_FILE}) {
                        RECT r;
                        GetWindowRect(GetDlgItem(d, id), &r);
                        POINT p{r.right - 6, (r.top + r.bottom) / 2};
                        ScreenToClient(d, &p);
                        const QColor c = picture.pixelColor(p.x, p.y);
                        EXPECT_EQ(RGB(c.red(), c.green(), c.blue()), GetSysColor(COLOR_3DFACE))
                            << id;
                    }
                    EXPECT_TRUE(qttest::SaveDialogPicture(
                        d, kControls,
                        testsupport::ScreenPath(std::string("dialog-convert-avi-") + language +
                                                ".png")));
                }
            });
        EXPECT_EQ(audio, 1);                  // the second channel's sound, from the arrow key
        EXPECT_EQ(folder, L"/home/u/Videos"); // the x typed into it changed nothing
    }
    plat::SetSettingsRootForTesting("");
}

// The bytes of a file, empty without one.
std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Start asks before it replaces a file at the output path that the user has not agreed to replace
// (here the default output, out.avi of the folder), in the program's language, with No as the
// default answer. No keeps the file, the playback and the dialog as they were; Yes makes the
// export, which replaces the file once it is finished. A picture of the dialog with the question
// over it, in each language.
TEST_F(DlgConvertAviTest, StartAsksBeforeItReplacesAFile) {
    TempDir settings("avi-dialog-settings");
    plat::SetSettingsRootForTesting(settings.path.string());
    struct Case {
        const char* name;
        const char* language;
        QMessageBox::StandardButton answer;
        const wchar_t* asks;
    };
    const Case cases[] = {
        {"no", "eng.lng", QMessageBox::No, L"This file already exists. Do you want to replace it?"},
        {"no, in Chinese", "chs.lng", QMessageBox::No, L"该文件已存在。要替换它吗？"},
        {"yes", "eng.lng", QMessageBox::Yes,
         L"This file already exists. Do you want to replace it?"},
    };
    const std::string earlier(6000, 'e'); // an earlier export
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        playertest::PlayerLanguage texts(c.language);
        ASSERT_TRUE(texts.Loaded());
        // Qt's buttons in the language's locale, as the program sets it at its start.
        ASSERT_TRUE(plat::SetToolkitLanguage(
            CLanguageMgr::GetInstance()->GetString("FORM_LANGUAGE", "LOCALE", L"").GetString()));
        TempDir place("avi-dialog-replace");
        const fs::path out = place / "out.avi";
        std::ofstream(out, std::ios::binary) << earlier;
        m_frame.stops = 0;
        AviExportServices services;
        services.defaultFolder = [&place] { return Wide(place.path); };
        CDlgConvertAVI dialog({Wide(Recording()), false}, &m_frame, services);
        std::vector<QString> told;
        bool noIsDefault = false, startEnabled = false, stopEnabled = true, converting = true;
        std::wstring file;
        // Answers the question as the case says, and any box after it with its own button.
        const std::function<void(QWidget*)> answer = [&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_TRUE(box);
            told.push_back(box->text());
            if (told.size() == 1) {
                noIsDefault = box->defaultButton() == box->button(QMessageBox::No);
                QImage picture = qttest::DialogPicture(dialog.m_hWnd, kControls);
                const QPixmap shown = box->grab();
                QPainter painter(&picture);
                painter.drawPixmap((picture.width() - shown.width()) / 2,
                                   (picture.height() - shown.height()) / 2, shown);
                painter.end();
                EXPECT_TRUE(picture.save(QString::fromStdString(testsupport::ScreenPath(
                    std::string("dialog-convert-avi-replace-") + c.language + ".png"))));
            }
            QAbstractButton* button = box->button(told.size() == 1 ? c.answer : QMessageBox::Ok);
            if (button)
                button->click();
            else
                box->accept();
            if (told.size() == 1 && c.answer == QMessageBox::Yes)
                qttest::WhenModal(answer); // the export's end
        };
        Run(
            dialog,
            [&](HWND h) {
                plat::SetShellUi(m_previous); // the real message boxes
                qttest::WhenModal(answer);
                Press(h, IDC_CONVERT_START);
                file = ItemText(h, IDC_CONVERT_FILE);
                startEnabled = IsWindowEnabled(GetDlgItem(h, IDC_CONVERT_START));
                stopEnabled = IsWindowEnabled(GetDlgItem(h, IDC_CONVERT_STOP));
                converting = dialog.IsConverting();
            },
            [&] { return told.size() == (c.answer == QMessageBox::Yes ? 2u : 1u); });
        plat::SetShellUi(&m_shell);
        EXPECT_EQ(file, Wide(out.filename()));
        ASSERT_FALSE(told.empty());
        EXPECT_EQ(told[0].toStdString(), plat::WideToUtf8(Wide(out) + L"\n" + c.asks));
        EXPECT_TRUE(noIsDefault);
        if (c.answer == QMessageBox::No) {
            EXPECT_EQ(told.size(), 1u);
            EXPECT_TRUE(Contents(out) == earlier) << "the earlier file was replaced";
            EXPECT_EQ(NamesIn(place.path), std::vector<std::string>{"out.avi"});
            EXPECT_EQ(m_frame.stops, 0);
            EXPECT_TRUE(startEnabled);
            EXPECT_FALSE(stopEnabled);
            EXPECT_FALSE(converting);
        } else {
            ASSERT_EQ(told.size(), 2u);
            EXPECT_EQ(
                told[1].toStdString(),
                plat::WideToUtf8(CLanguageMgr::LoadResString(IDS_CONVERT_FINISHED).GetString()));
            EXPECT_EQ(m_frame.stops, 1);
            EXPECT_TRUE(converting);
            EXPECT_EQ(ProbeAvi(out)["v.nb_read_frames"], "20");
        }
    }
    ASSERT_TRUE(plat::SetToolkitLanguage(L""));
    plat::SetSettingsRootForTesting("");
}

// A file the user agreed to replace in the save dialog (the file choice asked) is not asked about
// again at Start while it is the same file as then; a file changed since, another file put in its
// place, one made there after the choice, and a file never chosen are asked about. The question
// answered No (the scripted box's answer) starts nothing; without one the export starts at once.
TEST_F(DlgConvertAviTest, AFileAgreedToInTheSaveDialogIsNotAskedAboutAgain) {
    struct Case {
        const char* name;
        bool choose;          // through the file choice, else the default output
        bool thereWhenChosen; // the file is there when it is chosen
        std::function<void(const fs::path&)> then; // after the choice, before Start
        bool asks;
    };
    const auto append = [](const fs::path& p) { std::ofstream(p, std::ios::app) << "more"; };
    const auto touch = [](const fs::path& p) {
        fs::last_write_time(p, fs::last_write_time(p) + std::chrono::seconds(5));
    };
    // The same bytes and modification time, another file.
    const auto another = [](const fs::path& p) {
        const fs::path next = p.string() + ".next";
        fs::copy_file(p, next);
        fs::last_write_time(next, fs::last_write_time(p));
        fs::rename(next, p);
    };
    const Case cases[] = {
        {"chosen, unchanged", true, true, nullptr, false},
        {"chosen, then longer", true, true, append, true},
        {"chosen, then modified at another time", true, true, touch, true},
        {"chosen, then another file in its place", true, true, another, true},
        {"chosen when not there, made since", true, false, nullptr, true},
        {"the default output, never chosen", false, true, nullptr, true},
    };
    const std::string earlier(6000, 'e');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_shell.boxes.clear();
        m_frame.stops = 0;
        TempDir place("avi-dialog-consent");
        const fs::path out = place / (c.choose ? "clip.avi" : "out.avi");
        if (c.thereWhenChosen)
            std::ofstream(out, std::ios::binary) << earlier;
        m_shell.fileToChoose = c.choose ? Wide(out) : L"";
        AviExportServices services;
        services.defaultFolder = [&place] { return Wide(place.path); };
        CDlgConvertAVI dialog({Wide(Recording()), false}, &m_frame, services);
        std::vector<ScriptedShell::Box> boxes;
        bool converting = false;
        Run(dialog, [&](HWND h) {
            if (c.choose)
                Press(h, IDC_CONVERT_CHOOSE_FILE);
            if (!c.thereWhenChosen)
                std::ofstream(out, std::ios::binary) << earlier;
            if (c.then)
                c.then(out);
            Press(h, IDC_CONVERT_START);
            boxes = m_shell.boxes;
            converting = dialog.IsConverting();
        });
        m_shell.fileToChoose.clear();
        EXPECT_EQ(dialog.OutputFile(), Wide(out.filename()));
        if (c.asks) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text,
                      Wide(out) + L"\nThis file already exists. Do you want to replace it?");
            EXPECT_EQ(boxes[0].type & MB_TYPEMASK, UINT(MB_YESNO));
            EXPECT_FALSE(converting);
            EXPECT_EQ(m_frame.stops, 0);
        } else {
            EXPECT_TRUE(boxes.empty()) << plat::WideToUtf8(boxes[0].text);
            EXPECT_TRUE(converting);
            EXPECT_EQ(m_frame.stops, 1);
        }
    }
}

// A file that may not be written (read-only for the user, immutable for root) cannot be replaced,
// so it is never asked about: chosen through the file choice it is refused at once and the output
// stays as it was; as the output at Start the export says why and starts nothing. The file and
// its folder stay as they were.
TEST_F(DlgConvertAviTest, AFileThatMayNotBeWrittenIsNeverAskedAbout) {
    const std::string earlier(6000, 'e');
    TempDir place("avi-dialog-readonly");
    const fs::path out = place / "out.avi", locked = place / "locked.avi";
    std::ofstream(out, std::ios::binary) << earlier;
    std::ofstream(locked, std::ios::binary) << earlier;
    testsupport::ReadOnlyFile readOnlyOut(out), readOnlyLocked(locked);
    ASSERT_TRUE(readOnlyOut.Made() && readOnlyLocked.Made()) << testsupport::ReadOnlyFile::How();
    m_shell.fileToChoose = Wide(locked);
    AviExportServices services;
    services.defaultFolder = [&place] { return Wide(place.path); };
    CDlgConvertAVI dialog({Wide(Recording()), false}, &m_frame, services);
    std::vector<ScriptedShell::Box> afterChoice, afterStart;
    std::wstring fileShown;
    bool converting = true;
    Run(dialog, [&](HWND h) {
        Press(h, IDC_CONVERT_CHOOSE_FILE);
        afterChoice = m_shell.boxes;
        fileShown = ItemText(h, IDC_CONVERT_FILE);
        m_shell.boxes.clear();
        Press(h, IDC_CONVERT_START);
        afterStart = m_shell.boxes;
        converting = dialog.IsConverting();
    });
    m_shell.fileToChoose.clear();
    const std::wstring why = L"The output file is read-only or protected: it cannot be replaced.";
    ASSERT_EQ(afterChoice.size(), 1u);
    EXPECT_EQ(afterChoice[0].text, Wide(locked) + L"\n" + why);
    EXPECT_EQ(afterChoice[0].type & MB_TYPEMASK, UINT(MB_OK));
    EXPECT_EQ(fileShown, L"out.avi");
    ASSERT_EQ(afterStart.size(), 1u);
    EXPECT_EQ(afterStart[0].text, L"AVI文件转换失败！\n" + why);
    EXPECT_EQ(afterStart[0].type & (MB_TYPEMASK | MB_ICONMASK), UINT(MB_OK | MB_ICONERROR));
    EXPECT_FALSE(converting);
    EXPECT_EQ(m_frame.stops, 0);
    EXPECT_EQ(Contents(out), earlier);
    EXPECT_EQ(NamesIn(place.path), (std::vector<std::string>{"locked.avi", "out.avi"}));
}

// The reason in the message box, in each language; a picture of the dialog with the box over it.
TEST_F(DlgConvertAviTest, TheReasonIsToldInTheChosenLanguage) {
    TempDir settings("avi-dialog-settings");
    plat::SetSettingsRootForTesting(settings.path.string());
    plat::SetShellUi(m_previous); // the real message box
    struct Case {
        const char* file;
        const wchar_t* says;
    };
    for (const Case& c : {Case{"eng.lng", L"The output path is a folder, not a file."},
                          Case{"chs.lng", L"输出路径是一个文件夹，不是文件。"}}) {
        SCOPED_TRACE(c.file);
        playertest::PlayerLanguage texts(c.file);
        ASSERT_TRUE(texts.Loaded());
        TempDir place("avi-dialog-path");
        fs::create_directory(place / "out.avi");
        AviExportServices services;
        services.defaultFolder = [&place] { return Wide(place.path); };
        CDlgConvertAVI dialog({Wide(Recording()), false}, &m_frame, services);
        QString told;
        bool boxShown = false;
        Run(
            dialog,
            [&](HWND h) {
                qttest::WhenModal([&, h](QWidget* modal) {
                    auto* box = qobject_cast<QMessageBox*>(modal);
                    if (!box)
                        return;
                    boxShown = true;
                    told = box->text();
                    QImage picture = qttest::DialogPicture(h, kControls);
                    const QPixmap shown = box->grab();
                    QPainter painter(&picture);
                    painter.drawPixmap((picture.width() - shown.width()) / 2,
                                       (picture.height() - shown.height()) / 2, shown);
                    painter.end();
                    EXPECT_TRUE(picture.save(QString::fromStdString(testsupport::ScreenPath(
                        std::string("dialog-convert-avi-folder-at-path-") + c.file + ".png"))));
                    box->accept();
                });
                Press(h, IDC_CONVERT_START);
            },
            [&] { return boxShown; });
        EXPECT_TRUE(told.contains(QString::fromWCharArray(c.says))) << told.toStdString();
        EXPECT_EQ(KindAt(place / "out.avi"), "folder");
    }
    plat::SetShellUi(&m_shell);
    plat::SetSettingsRootForTesting("");
}

} // namespace
