// The Qt shell service: MessageBoxW as a QMessageBox (buttons, default button, owner disabled
// while it is open, our queue served meanwhile), the folder and save dialogs as QFileDialogs.
// The test answers them from a timer, as a user would.

#include "platform/qt/qt_test_support.h"
#include "platform/qt/when_modal.h"
#include "support/ReadOnlyFile.h"
#include "support/ScreenPath.h"

#include <platform/qt_display.h>
#include <platform/shell.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QTimer>

#include <algorithm>

namespace {

class QtShellUiTest : public ::testing::Test {
protected:
    void SetUp() override { qttest::EnsureDisplay(); }
};

TEST_F(QtShellUiTest, MessageBoxButtonsAndDefaultButton) {
    struct Case {
        UINT type;
        int pressDefault; // the id Enter gives
        QStringList texts;
    };
    const Case cases[] = {
        {MB_OK, IDOK, {"OK"}},
        {MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION, IDNO, {"Yes", "No"}},
        {MB_OKCANCEL | MB_ICONWARNING, IDOK, {"OK", "Cancel"}},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL, {"Yes", "No", "Cancel"}},
        {MB_RETRYCANCEL | MB_ICONERROR, IDRETRY, {"Retry", "Cancel"}},
    };
    for (const auto& c : cases) {
        QStringList seen;
        QString caption;
        qttest::WhenModal([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_TRUE(box);
            caption = box->windowTitle();
            for (auto* b : box->buttons())
                seen << b->text().remove('&');
            box->defaultButton()->click();
        });
        EXPECT_EQ(MessageBoxW(nullptr, L"text", L"TOSKPlayer", c.type), c.pressDefault);
        EXPECT_EQ(caption, QStringLiteral("TOSKPlayer"));
        for (const auto& t : c.texts)
            EXPECT_TRUE(seen.contains(t)) << t.toStdString();
    }
}

TEST_F(QtShellUiTest, OwnerIsDisabledAndOurQueueRunsWhileTheBoxIsOpen) {
    qttest::GuiWindow owner(WS_POPUP | WS_VISIBLE, 0, RECT{0, 0, 100, 100}, qttest::kNoPaint);
    bool ownerEnabledInside = true;
    int posted = 0;
    owner.SetHandler([&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_APP)
            ++posted;
        return std::nullopt;
    });
    PostMessageW(owner.hwnd(), WM_APP, 0, 0);
    qttest::WhenModal([&](QWidget* w) {
        ownerEnabledInside = IsWindowEnabled(owner.hwnd());
        QTimer::singleShot(20, w, [w] { static_cast<QMessageBox*>(w)->defaultButton()->click(); });
    });
    EXPECT_EQ(MessageBoxW(owner.hwnd(), L"x", L"c", MB_OK), IDOK);
    EXPECT_FALSE(ownerEnabledInside);
    EXPECT_TRUE(IsWindowEnabled(owner.hwnd()));
    EXPECT_EQ(posted, 1);
}

TEST_F(QtShellUiTest, FolderDialogReturnsTheChosenFolderAndNothingWhenCancelled) {
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("chosen");
    QString chosen = dir.path() + "/chosen";
    qttest::WhenModal([&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->fileMode(), QFileDialog::Directory);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Pick"));
        d->setDirectory(chosen);
        d->selectFile(chosen);
        QMetaObject::invokeMethod(d, "accept");
    });
    std::wstring title = L"Pick", start = dir.path().toStdWString();
    BROWSEINFOW info{};
    info.lpszTitle = title.c_str();
    info.pidlRoot = reinterpret_cast<LPCITEMIDLIST>(start.c_str());
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    LPITEMIDLIST item = SHBrowseForFolderW(&info);
    ASSERT_TRUE(item);
    wchar_t path[MAX_PATH];
    ASSERT_TRUE(SHGetPathFromIDListW(item, path));
    CoTaskMemFree(item);
    EXPECT_EQ(QString::fromWCharArray(path), chosen);

    qttest::WhenModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    EXPECT_EQ(SHBrowseForFolderW(&info), nullptr);
}

TEST_F(QtShellUiTest, SaveDialogTakesFiltersAndProposedName) {
    QTemporaryDir dir;
    std::wstring start = dir.path().toStdWString();
    QStringList filters;
    qttest::WhenModal([&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        ASSERT_TRUE(d);
        filters = d->nameFilters();
        EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
        d->selectFile(dir.path() + "/out");
        QMetaObject::invokeMethod(d, "accept");
    });
    wchar_t file[MAX_PATH] = L"proposed";
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFilter = L"AVI files\0*.avi\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrInitialDir = start.c_str();
    ofn.lpstrDefExt = L"avi";
    ASSERT_TRUE(GetSaveFileNameW(&ofn));
    EXPECT_EQ(QString::fromWCharArray(file), dir.path() + "/out.avi");
    EXPECT_EQ(filters, QStringList{"AVI files (*.avi)"});
}

// The question before a file that is there is returned: asked with OFN_OVERWRITEPROMPT about a
// file that saving can replace; never about a file that may not be written (read-only for the
// user, immutable for root), which is returned without it; never without the flag.
TEST_F(QtShellUiTest, TheSaveDialogAsksOnlyAboutAFileItCanReplace) {
    struct Case {
        const char* name;
        const char* file; // "" for none there
        bool readOnly;
        DWORD flags;
        bool asks;
    };
    const Case cases[] = {
        {"no file there", "", false, OFN_OVERWRITEPROMPT, false},
        {"a file there", "taken.avi", false, OFN_OVERWRITEPROMPT, true},
        {"a read-only file there", "locked.avi", true, OFN_OVERWRITEPROMPT, false},
        {"a file there, no prompt asked for", "taken.avi", false, 0, false},
    };
    QTemporaryDir dir;
    const std::wstring start = dir.path().toStdWString();
    QStringList questions;
    QTimer answer; // Yes to every question, from its own loop
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            questions << box->text();
            box->button(QMessageBox::Yes)->click();
        }
    });
    answer.start(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        questions.clear();
        const QString name = *c.file ? QString(c.file) : QString("new.avi");
        const QString path = dir.path() + "/" + name;
        std::unique_ptr<testsupport::ReadOnlyFile> readOnly;
        if (*c.file) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("earlier");
        }
        if (c.readOnly) {
            readOnly = std::make_unique<testsupport::ReadOnlyFile>(path.toStdString());
            ASSERT_TRUE(readOnly->Made()) << testsupport::ReadOnlyFile::How();
        }
        qttest::WhenModal([&](QWidget* w) {
            auto* d = qobject_cast<QFileDialog*>(w);
            ASSERT_TRUE(d);
            d->selectFile(path);
            QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
        });
        wchar_t file[MAX_PATH] = L"proposed";
        OPENFILENAMEW ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.lpstrFilter = L"AVI files\0*.avi\0";
        ofn.lpstrFile = file;
        ofn.nMaxFile = MAX_PATH;
        ofn.lpstrInitialDir = start.c_str();
        ofn.lpstrDefExt = L"avi";
        ofn.Flags = OFN_HIDEREADONLY | c.flags;
        ASSERT_TRUE(GetSaveFileNameW(&ofn));
        EXPECT_EQ(QString::fromWCharArray(file), path);
        ASSERT_EQ(questions.size(), c.asks ? 1 : 0) << questions.join("|").toStdString();
        if (c.asks) {
            EXPECT_TRUE(questions[0].startsWith(name)) << questions[0].toStdString();
        }
    }
    answer.stop();
}

// The file-type list shows each description as Win32 does, once: a description that already
// names its pattern does not get it a second time.
TEST_F(QtShellUiTest, SaveDialogShowsEachFilterDescriptionAsGiven) {
    struct Case {
        const wchar_t* filter; // Win32's double-NUL list
        QStringList shown;
    };
    static const wchar_t kBitmap[] = L"Bitmap Files (*.bmp)\0*.bmp\0\0";
    static const wchar_t kTwo[] = L"AVI files\0*.avi\0All\0*.avi;*.mp4\0\0";
    const Case cases[] = {
        {kBitmap, {"Bitmap Files (*.bmp)"}},
        {kTwo, {"AVI files", "All"}},
    };
    QTemporaryDir dir;
    const std::wstring start = dir.path().toStdWString();
    for (const Case& c : cases) {
        QStringList shown;
        qttest::WhenModal([&](QWidget* w) {
            auto* combo = w->findChild<QComboBox*>("fileTypeCombo");
            ASSERT_TRUE(combo);
            for (int i = 0; i < combo->count(); ++i)
                shown << combo->itemText(i);
            static_cast<QDialog*>(w)->reject();
        });
        wchar_t file[MAX_PATH] = L"2026_12_13_";
        OPENFILENAMEW ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.lpstrFilter = c.filter;
        ofn.lpstrFile = file;
        ofn.nMaxFile = MAX_PATH;
        ofn.lpstrInitialDir = start.c_str();
        EXPECT_FALSE(GetSaveFileNameW(&ofn));
        EXPECT_EQ(shown, c.shown);
    }
}

// Qt's standard buttons speak the program's language once its translations are loaded, and
// English again after.
TEST_F(QtShellUiTest, StandardButtonsFollowTheToolkitLanguage) {
    struct Case {
        const wchar_t* locale;
        QStringList texts;
    };
    const Case cases[] = {
        {L"zh_CN", {QString::fromUtf8("确定"), QString::fromUtf8("取消")}},
        {L"en", {"OK", "Cancel"}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(plat::SetToolkitLanguage(c.locale));
        QStringList seen;
        qttest::WhenModal([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_TRUE(box);
            for (auto* b : box->buttons())
                seen << b->text().remove('&');
            box->defaultButton()->click();
        });
        EXPECT_EQ(MessageBoxW(nullptr, L"text", L"TOSKPlayer", MB_OKCANCEL), IDOK);
        for (const auto& t : c.texts)
            EXPECT_TRUE(seen.contains(t))
                << t.toStdString() << " in " << seen.join(',').toStdString();
    }
    EXPECT_FALSE(plat::SetToolkitLanguage(L"xx_NOWHERE"));
    ASSERT_TRUE(plat::SetToolkitLanguage(L""));
}

// A folder typed into the folder dialog that is not there is told with the name and what is wrong
// with it, however long the name: a word wider than the box is broken into lines (Qt wraps it
// anywhere and sizes the box for fewer lines, which cut off the explanation). In the program's
// language too.
TEST_F(QtShellUiTest, AMissingFolderIsToldWithItsNameAndTheExplanation) {
    struct Case {
        const char* what;
        const wchar_t* locale;
        QString name;
        QString explanation; // the lines after the name
    };
    const QString english =
        "Directory not found.\nPlease verify the correct directory name was given.";
    const QString chinese = QString::fromUtf8("目录未找到。\n请检查指定的目录名是否正确。");
    const Case cases[] = {
        {"a short name", L"en", "absent", english},
        {"a name of 300 characters", L"en", QString(300, u'n'), english},
        {"a name of 300 characters, words before it", L"en", "some words " + QString(289, u'w'),
         english},
        {"a Chinese name of 300 characters", L"zh_CN", QString::fromUtf8("录像").repeated(150),
         chinese},
        {"a name of 300 characters, in Chinese", L"zh_CN", QString(300, u'n'), chinese},
    };
    QTemporaryDir dir;
    const std::wstring start = dir.path().toStdWString();
    int shot = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(plat::SetToolkitLanguage(c.locale));
        QString text;
        int widest = 0, room = -1, height = 0, needed = -1;
        bool answered = false;
        QTimer box; // the message, from the loop of its own, once it is laid out and shown
        QObject::connect(&box, &QTimer::timeout, [&] {
            auto* message = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!message || !message->isVisible())
                return;
            box.stop();
            QTimer::singleShot(100, message, [&, message] {
                if (auto* label = message->findChild<QLabel*>("qt_msgbox_label")) {
                    text = label->text();
                    // The widest piece the label cannot wrap, and the room it has.
                    const QFontMetrics metrics(label->font());
                    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
                    for (qsizetype from = 0, to = breaks.toNextBoundary(); to != -1;
                         from = to, to = breaks.toNextBoundary())
                        widest = std::max(
                            widest, metrics.horizontalAdvance(text.mid(from, to - from).trimmed()));
                    room = label->contentsRect().width();
                    height = label->height();
                    needed = label->heightForWidth(label->width());
                }
                message->grab().save(QString::fromStdString(testsupport::ScreenPath(
                    "folder-not-found-" + std::to_string(shot++) + ".png")));
                message->button(QMessageBox::Ok)->click();
                answered = true;
            });
        });
        qttest::WhenModal([&](QWidget* w) {
            auto* edit = w->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_TRUE(edit);
            edit->setFocus();
            // Keys with their text, as a keyboard (or an input method) gives them.
            for (const QChar ch : c.name)
                QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch),
                                    Qt::NoModifier);
            box.start(5);
            QTest::keyClick(edit, Qt::Key_Return); // the message's own loop runs in here
            static_cast<QDialog*>(w)->reject();
        });
        BROWSEINFOW info{};
        info.pidlRoot = reinterpret_cast<LPCITEMIDLIST>(start.c_str());
        info.ulFlags = BIF_RETURNONLYFSDIRS;
        EXPECT_EQ(SHBrowseForFolderW(&info), nullptr);
        ASSERT_TRUE(answered);
        // The name whole (broken into lines or not), then the explanation.
        EXPECT_EQ(QString(text).remove(u'\n'), c.name + QString(c.explanation).remove(u'\n'))
            << text.toStdString();
        EXPECT_TRUE(text.endsWith(c.explanation)) << text.toStdString();
        // Every line is shown whole: no word is wider than the text's room, and the box is as
        // high as its text needs.
        EXPECT_LE(widest, room);
        EXPECT_GE(height, needed);
        EXPECT_FALSE(QDir(dir.path() + "/" + c.name).exists());
    }
    ASSERT_TRUE(plat::SetToolkitLanguage(L""));
}

// The folder dialog names a folder's kind in the program's language too: Qt 6 asks for that text in
// a context that Qt's Chinese catalogue lacks, under which the catalogue's own text is found.
TEST_F(QtShellUiTest, TheFolderDialogNamesFoldersInTheToolkitLanguage) {
    const struct {
        const wchar_t* locale;
        QString folder;
    } cases[] = {
        {L"zh_CN", QString::fromUtf8("文件夹")},
        {L"en", QStringLiteral("Folder")},
    };
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("sub");
    const std::wstring start = dir.path().toStdWString();
    for (const auto& c : cases) {
        ASSERT_TRUE(plat::SetToolkitLanguage(c.locale));
        QString kind;
        qttest::WhenModal([&](QWidget* w) {
            auto* model = w->findChild<QFileSystemModel*>();
            ASSERT_TRUE(model);
            // The model reads the folder in the background.
            const QString sub = dir.path() + "/sub";
            for (int i = 0; i < 500 && kind.isEmpty(); ++i) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                const QModelIndex index = model->index(sub, 2);
                if (index.isValid())
                    kind = model->data(index).toString();
            }
            static_cast<QDialog*>(w)->reject();
        });
        BROWSEINFOW info{};
        info.pidlRoot = reinterpret_cast<LPCITEMIDLIST>(start.c_str());
        info.ulFlags = BIF_RETURNONLYFSDIRS;
        EXPECT_EQ(SHBrowseForFolderW(&info), nullptr);
        EXPECT_EQ(kind, c.folder) << kind.toStdString();
    }
    ASSERT_TRUE(plat::SetToolkitLanguage(L""));
}

} // namespace
