// The extended folder dialog as the user meets it on the offscreen display: the tree never leaves
// its root, the edit box (only with the flag) sits above the tree, OK is disabled while the item
// is a symbolic link, names nothing or has no path, the initial folder is selected and the
// caption set. Keys and clicks reach the dialog's widgets as Qt window events. A folder named as
// users name theirs is chosen in both dialogs, and the test's own folder has such a name.

#include "foundations/FolderDialogs.h"

#include "platform/qt/ControlAdapter.h"
#include "platform/qt/modal_dialog_steps.h"
#include "support/ScreenPath.h"
#include "support/UserNames.h"

#include <platform/fs_path.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

constexpr int kProfile = 0x0028; // CSIDL_PROFILE: $HOME

QString Q(const fs::path& path) {
    return QString::fromStdString(path.string());
}

std::wstring W(const fs::path& path) {
    return plat::WideFromPath(path);
}

// Types `text` to a window's focused widget, key by key; a character beyond ASCII comes as an
// input method gives it, in one key event with its text.
void TypeText(QWindow* window, const std::string& text) {
    for (char32_t c : QString::fromStdString(text).toUcs4()) {
        if (c < 0x80)
            QTest::keyClick(window, static_cast<char>(c));
        else
            QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString::fromUcs4(&c, 1),
                                Qt::NoModifier);
    }
}

// The dialog while it is open, looked at and used as the user does.
class OpenDialog {
public:
    explicit OpenDialog(HWND hwnd) : m_hwnd(hwnd) {}

    HWND Tree() const { return FindWindowExW(m_hwnd, nullptr, L"SysTreeView32", nullptr); }
    HWND Edit() const { return FindWindowExW(m_hwnd, nullptr, L"Edit", nullptr); }
    static QWidget* Widget(HWND control) { return plat::qt::AdapterOf(control)->Widget(); }
    QTreeView* View() const { return static_cast<QTreeView*>(Widget(Tree())); }
    bool IsOpen() const { return IsWindowVisible(m_hwnd); }
    int Count(const wchar_t* className) const {
        int n = 0;
        for (HWND child = FindWindowExW(m_hwnd, nullptr, className, nullptr); child;
             child = FindWindowExW(m_hwnd, child, className, nullptr))
            ++n;
        return n;
    }
    bool OkEnabled() const {
        HWND ok = GetDlgItem(m_hwnd, IDOK);
        return IsWindowEnabled(ok) && Widget(ok)->isEnabled();
    }
    std::wstring Text(HWND hwnd) const {
        wchar_t text[1024] = {};
        GetWindowTextW(hwnd, text, 1024);
        return text;
    }
    std::wstring Caption() const { return Text(m_hwnd); }
    QString WindowTitle() const { return plat::QtWindowOf(m_hwnd)->title(); }
    // A control's rectangle in the dialog's client area.
    RECT Box(HWND control) const {
        RECT r{};
        GetWindowRect(control, &r);
        POINT p{r.left, r.top};
        ScreenToClient(m_hwnd, &p);
        return RECT{p.x, p.y, p.x + r.right - r.left, p.y + r.bottom - r.top};
    }
    RECT Box(int id) const { return Box(GetDlgItem(m_hwnd, id)); }
    RECT Client() const {
        RECT r{};
        GetClientRect(m_hwnd, &r);
        return r;
    }

    // The tree's current folder, empty for none.
    QString Current() const {
        return View()->currentIndex().data(QFileSystemModel::FilePathRole).toString();
    }
    QStringList TopItems() const {
        QStringList items;
        const QModelIndex root = View()->rootIndex();
        for (int row = 0; row < View()->model()->rowCount(root); ++row)
            items << View()
                         ->model()
                         ->index(row, 0, root)
                         .data(QFileSystemModel::FilePathRole)
                         .toString();
        return items;
    }
    // The item of `path` once the tree lists it (the folders above it opened).
    QModelIndex Item(const QString& path) const {
        QAbstractItemModel* model = View()->model();
        QModelIndex found;
        qttest::PumpUntil([&] {
            QModelIndex parent = View()->rootIndex();
            for (;;) {
                QModelIndex below;
                for (int row = 0; row < model->rowCount(parent); ++row) {
                    const QModelIndex child = model->index(row, 0, parent);
                    const QString item = child.data(QFileSystemModel::FilePathRole).toString();
                    if (item == path) {
                        found = child;
                        return true;
                    }
                    if (path.startsWith(item.endsWith('/') ? item : item + '/'))
                        below = child;
                }
                if (!below.isValid())
                    return false;
                View()->expand(below);
                parent = below;
            }
        });
        return found;
    }

    void Click(const QModelIndex& item) const {
        QTreeView* view = View();
        const QPoint at = view->viewport()->mapTo(view, view->visualRect(item).center());
        QTest::mouseClick(view->windowHandle(), Qt::LeftButton, {}, at);
    }
    void TreeKey(Qt::Key key) const { QTest::keyClick(View()->windowHandle(), key); }
    void EditKey(Qt::Key key) const { QTest::keyClick(Widget(Edit())->windowHandle(), key); }
    // Replaces the edit box's text.
    void Type(const std::string& text) const {
        QWindow* edit = Widget(Edit())->windowHandle();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Backspace);
        TypeText(edit, text);
    }
    void ClickButton(int id) const {
        QWidget* button = Widget(GetDlgItem(m_hwnd, id));
        QTest::mouseClick(button->windowHandle(), Qt::LeftButton, {}, button->rect().center());
    }

    // The dialog's picture with each control's widget drawn where the control is.
    QImage Screenshot() const {
        UpdateWindow(m_hwnd);
        qttest::PumpPending();
        QWindow* window = plat::QtWindowOf(m_hwnd);
        QImage image = window->screen()->grabWindow(window->winId()).toImage();
        QPainter painter(&image);
        for (HWND child = FindWindowExW(m_hwnd, nullptr, nullptr, nullptr); child;
             child = FindWindowExW(m_hwnd, child, nullptr, nullptr)) {
            if (IsWindowVisible(child))
                painter.drawPixmap(Box(child).left, Box(child).top, Widget(child)->grab());
        }
        return image;
    }

private:
    HWND m_hwnd;
};

using Step = std::function<void(OpenDialog&)>;

struct Call {
    std::wstring initialPath; // used when `initialCsidl` is -1
    int initialCsidl = -1;
    int rootCsidl = kProfile;
    std::wstring title;
    UINT editBox = 1;
};

struct Result {
    bool chosen = false;
    std::wstring folder;
};

// Calls BrowseForFolderEx with the steps run on the open dialog (modal_dialog_steps.h).
Result Browse(const Call& call, const std::vector<Step>& steps) {
    std::vector<qttest::DialogStep> dialogSteps;
    for (const Step& step : steps)
        dialogSteps.push_back([step](HWND dialog) {
            OpenDialog open(dialog);
            step(open);
        });
    const UINT_PTR initial = call.initialCsidl >= 0
                                 ? static_cast<UINT_PTR>(call.initialCsidl)
                                 : reinterpret_cast<UINT_PTR>(call.initialPath.c_str());
    wchar_t out[MAX_PATH] = L"not cleared";
    Result result;
    result.chosen = qttest::WithModalDialog(dialogSteps, [&] {
        return BrowseForFolderEx(nullptr, initial, call.rootCsidl, call.title.c_str(), out,
                                 MAX_PATH, call.editBox);
    });
    result.folder = out;
    return result;
}

class FolderDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        qttest::EnsureDisplay();
        std::string pattern = (fs::temp_directory_path() / "folder-dialog-研发–XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        m_base = fs::canonical(pattern);
        m_home = m_base / "home";
        fs::create_directories(m_home / "a" / "inner");
        fs::create_directories(m_home / "b");
        fs::create_directories(m_base / "outside" / "x");
        fs::create_directory_symlink(m_base / "outside", m_home / "link");
        std::ofstream(m_home / "file.txt") << "not a folder";
        m_deep = m_home / "deep";
        while (m_deep.string().size() < MAX_PATH)
            m_deep /= std::string(100, 'd');
        fs::create_directories(m_deep);
        if (const char* home = std::getenv("HOME"))
            m_oldHome = home;
        setenv("HOME", m_home.c_str(), 1);
    }
    void TearDown() override {
        if (m_oldHome)
            setenv("HOME", m_oldHome->c_str(), 1);
        else
            unsetenv("HOME");
        std::error_code ec;
        fs::remove_all(m_base, ec);
    }

    fs::path m_base, m_home, m_deep;
    std::optional<std::string> m_oldHome;
};

TEST_F(FolderDialogTest, TheTreeNeverLeavesItsRoot) {
    // Keys that climb, and typed paths that point out of the root (straight, upwards, through a
    // symbolic link): the tree shows the root alone at the top and nothing outside is chosen.
    const Result result = Browse(
        {W(m_home)}, {[&](OpenDialog& d) {
                          EXPECT_EQ(d.TopItems(), QStringList{Q(m_home)});
                          for (Qt::Key key : {Qt::Key_Up, Qt::Key_Left, Qt::Key_Left, Qt::Key_Home,
                                              Qt::Key_PageUp, Qt::Key_Backspace})
                              d.TreeKey(key);
                          EXPECT_EQ(d.Current(), Q(m_home));
                          EXPECT_EQ(d.TopItems(), QStringList{Q(m_home)});
                          // A symbolic link is listed but never opened.
                          const QModelIndex link = d.Item(Q(m_home / "link"));
                          ASSERT_TRUE(link.isValid());
                          d.Click(link);
                          d.TreeKey(Qt::Key_Right);
                          qttest::PumpPending();
                          EXPECT_EQ(d.View()->model()->rowCount(d.View()->currentIndex()), 0);
                          for (const char* typed : {"/", "..", "../outside", "link/x"}) {
                              d.Type(typed);
                              EXPECT_FALSE(d.OkEnabled()) << typed;
                              EXPECT_EQ(d.Current(), QString()) << typed;
                          }
                          d.EditKey(Qt::Key_Return);
                      },
                      [](OpenDialog& d) {
                          EXPECT_TRUE(d.IsOpen()); // Enter with OK disabled does nothing
                          d.ClickButton(IDOK);
                          EXPECT_TRUE(d.IsOpen());
                          d.ClickButton(IDCANCEL);
                      }});
    EXPECT_FALSE(result.chosen);

    // An initial folder outside the root is not selected: the root stays the item.
    const Result root = Browse({W(m_base / "outside")}, {[&](OpenDialog& d) {
                                   EXPECT_EQ(d.Current(), Q(m_home));
                                   d.ClickButton(IDOK);
                               }});
    EXPECT_TRUE(root.chosen);
    EXPECT_EQ(root.folder, W(m_home));
}

TEST_F(FolderDialogTest, EditBoxOnlyWithTheFlagAndAboveTheTree) {
    LONG heights[2] = {}, widths[2] = {};
    for (UINT editBox : {0u, 1u}) {
        Call call{W(m_home)};
        call.editBox = editBox;
        Browse(call, {[&](OpenDialog& d) {
                   const RECT client = d.Client();
                   widths[editBox] = client.right;
                   heights[editBox] = client.bottom;
                   const RECT tree = d.Box(d.Tree()), ok = d.Box(IDOK), cancel = d.Box(IDCANCEL);
                   // Cancel at the bottom right, OK of its size 10 to its left.
                   EXPECT_EQ(cancel.right, client.right - 10);
                   EXPECT_EQ(cancel.bottom, client.bottom - 10);
                   EXPECT_EQ(ok.right, cancel.left - 10);
                   EXPECT_EQ(ok.top, cancel.top);
                   EXPECT_EQ(ok.bottom - ok.top, cancel.bottom - cancel.top);
                   // The tree across the dialog down to 10 above the buttons.
                   EXPECT_EQ(tree.left, 10);
                   EXPECT_EQ(tree.right, client.right - 10);
                   EXPECT_EQ(tree.bottom, cancel.top - 10);
                   HWND edit = d.Edit();
                   if (editBox) {
                       ASSERT_TRUE(edit);
                       EXPECT_TRUE(OpenDialog::Widget(edit)->isVisible());
                       const RECT box = d.Box(edit);
                       EXPECT_EQ(box.left, 10);
                       EXPECT_EQ(box.top, 10);
                       EXPECT_EQ(box.right, client.right - 10);
                       EXPECT_EQ(tree.top, box.bottom + 5);
                       EXPECT_EQ(d.Text(edit), W(m_home));
                   } else {
                       EXPECT_TRUE(!edit || !IsWindowVisible(edit));
                       EXPECT_EQ(tree.top, 10);
                   }
                   // OK and Cancel are the only buttons: no new-folder button.
                   EXPECT_EQ(d.Count(L"Button"), 2);
                   d.Click(d.Item(Q(m_home / "a")));
                   EXPECT_TRUE(d.Screenshot().save(QString::fromStdString(testsupport::ScreenPath(
                       editBox ? "folder-dialog-edit.png" : "folder-dialog.png"))));
               }});
    }
    // The dialog grows by 40 by 30, or by the edit box's height + 35 with it.
    EXPECT_EQ(widths[0], widths[1]);
    EXPECT_GT(heights[1], heights[0] + 5);
}

TEST_F(FolderDialogTest, OkIsDisabledWhileTheItemCannotBeReturned) {
    struct Case {
        const char* what;
        std::function<void(OpenDialog&)> choose;
        fs::path returned; // empty: OK stays disabled
    };
    auto click = [](fs::path path) {
        return [path](OpenDialog& d) {
            const QModelIndex item = d.Item(Q(path));
            ASSERT_TRUE(item.isValid());
            d.Click(item);
        };
    };
    auto type = [](std::string text) { return [text](OpenDialog& d) { d.Type(text); }; };
    const Case cases[] = {
        {"a folder clicked", click(m_home / "a"), m_home / "a"},
        {"a symbolic link clicked", click(m_home / "link"), {}},
        {"a symbolic link typed", type("link"), {}},
        {"a missing folder typed", type("missing"), {}},
        {"a file typed: no folder item", type("file.txt"), {}},
        {"a folder whose path is too long", type(m_deep.string()), {}},
        {"a folder typed from the root", type("a/inner"), m_home / "a" / "inner"},
        {"a folder typed as a full path", type((m_home / "b").string()), m_home / "b"},
    };
    for (const Case& c : cases) {
        const Result result = Browse({W(m_home)}, {[&](OpenDialog& d) {
                                         EXPECT_TRUE(d.OkEnabled()) << c.what;
                                         c.choose(d);
                                         EXPECT_EQ(d.OkEnabled(), !c.returned.empty()) << c.what;
                                         d.ClickButton(IDOK);
                                         EXPECT_EQ(d.IsOpen(), c.returned.empty()) << c.what;
                                     }});
        EXPECT_EQ(result.chosen, !c.returned.empty()) << c.what;
        EXPECT_EQ(result.folder, W(c.returned)) << c.what;
    }
}

TEST_F(FolderDialogTest, InitialFolderIsSelectedAndEnterTakesIt) {
    struct Case {
        const char* what;
        Call call;
        fs::path selected;
    };
    Call path{W(m_home / "a" / "inner")};
    Call special;
    special.initialCsidl = kProfile;
    special.rootCsidl = -1;
    Call none{L""};
    none.rootCsidl = -1;
    const Case cases[] = {
        {"a path below the root", path, m_home / "a" / "inner"},
        {"a special folder", special, m_home},
        {"none and no root: the current folder", none, m_home / "b"},
    };
    const fs::path previous = fs::current_path();
    fs::current_path(m_home / "b");
    for (const Case& c : cases) {
        const Result result = Browse(c.call, {[&](OpenDialog& d) {
                                         EXPECT_EQ(d.Current(), Q(c.selected)) << c.what;
                                         EXPECT_EQ(d.Text(d.Edit()), W(c.selected));
                                         EXPECT_TRUE(d.OkEnabled()) << c.what;
                                         d.TreeKey(Qt::Key_Return);
                                     }});
        EXPECT_TRUE(result.chosen) << c.what;
        EXPECT_EQ(result.folder, W(c.selected)) << c.what;
    }
    fs::current_path(previous);
}

TEST_F(FolderDialogTest, TheTitleIsTheCaption) {
    Call call{W(m_home)};
    call.title = L"选择录像文件夹";
    Browse(call, {[](OpenDialog& d) {
               EXPECT_EQ(d.Caption(), L"选择录像文件夹");
               EXPECT_EQ(d.WindowTitle(), QString::fromUtf8("选择录像文件夹"));
           }});
    // Without a title the dialog keeps its own caption.
    Browse({W(m_home)}, {[](OpenDialog& d) {
               EXPECT_FALSE(d.Caption().empty());
               EXPECT_NE(d.Caption(), L"选择录像文件夹");
           }});
}

TEST_F(FolderDialogTest, CancelReturnsFalseAndAnEmptyBuffer) {
    const std::vector<Step> cancels[] = {
        {[](OpenDialog& d) { d.ClickButton(IDCANCEL); }},
        {[](OpenDialog& d) { d.TreeKey(Qt::Key_Escape); }},
    };
    for (const auto& steps : cancels) {
        const Result result = Browse({W(m_home)}, steps);
        EXPECT_FALSE(result.chosen);
        EXPECT_EQ(result.folder, L"");
    }
}

// The plain folder dialog (the toolkit's) while `open` runs: a click into its name box, `path`
// typed there and Enter.
template <typename Open> auto WithPlainDialog(const std::string& path, Open open) {
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* name = dialog ? dialog->findChild<QLineEdit*>("fileNameEdit") : nullptr;
        if (!name || !name->isVisible())
            return;
        timer.stop();
        QWindow* window = dialog->windowHandle();
        QTest::mouseClick(window, Qt::LeftButton, {}, name->mapTo(dialog, name->rect().center()));
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        TypeText(window, path);
        // The completion list, when it shows, is closed as the user closes it: Esc there leaves
        // the typed text as it is.
        qttest::PumpPending();
        if (QWidget* list = name->completer() ? name->completer()->popup() : nullptr;
            list && list->isVisible())
            QTest::keyClick(list->windowHandle(), Qt::Key_Escape);
        EXPECT_EQ(name->text(), QString::fromStdString(path));
        QTest::keyClick(window, Qt::Key_Return);
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the dialog did not take " << path;
            dialog->reject();
        }
    });
    timer.start(20);
    return open();
}

// A folder named as users name theirs is chosen: typed into the plain dialog (the player's import
// and the AVI export's output folder) and into the extended dialog's edit box.
TEST_F(FolderDialogTest, AFolderOfAnyNameIsChosen) {
    for (const auto& user : testsupport::UserNames()) {
        SCOPED_TRACE(user.what);
        const fs::path folder = m_home / "names" / user.name; // no other name starts theirs
        fs::create_directories(folder);

        CString typedPlain(L"unchanged");
        EXPECT_TRUE(
            WithPlainDialog(folder.string(), [&] { return BrowseForFolder(nullptr, typedPlain); }));
        EXPECT_EQ(std::wstring(typedPlain.GetString()), W(folder));

        const Result typed = Browse({W(m_home)}, {[&](OpenDialog& d) {
                                        d.Type("names/" + user.name);
                                        EXPECT_TRUE(d.OkEnabled());
                                        d.EditKey(Qt::Key_Return);
                                    }});
        EXPECT_TRUE(typed.chosen);
        EXPECT_EQ(typed.folder, W(folder));
    }
}

} // namespace
