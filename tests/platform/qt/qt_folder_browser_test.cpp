// SHBrowseForFolderW with a callback: the folder tree dialog under its root, whose window the
// callback gets and talks to (selection, OK, status text, caption), and which tells the callback
// of every new item: a folder clicked, a path typed (a missing one included), none for a path
// outside the root. Input goes to the widgets as Qt window events.

#include "platform/qt/ControlAdapter.h"
#include "platform/qt/modal_dialog_steps.h"

#include <platform/fs_path.h>
#include <platform/shell.h>

#include <QFileSystemModel>
#include <QTest>
#include <QTreeView>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

struct Seen {
    std::vector<std::pair<UINT, std::wstring>> calls; // BFFM_ message, item ("-" for none)
    std::wstring select;                              // selected on BFFM_INITIALIZED
};

int CALLBACK Recording(HWND dialog, UINT message, LPARAM item, LPARAM data) {
    auto* seen = reinterpret_cast<Seen*>(data);
    seen->calls.emplace_back(message, item ? reinterpret_cast<LPCWSTR>(item) : L"-");
    if (message == BFFM_INITIALIZED) {
        SendMessageW(dialog, BFFM_SETSTATUSTEXTW, 0, reinterpret_cast<LPARAM>(L"ready"));
        // A folder outside the root is not selected; one inside is.
        SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(L"/"));
        SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE,
                     reinterpret_cast<LPARAM>(seen->select.c_str()));
        SendMessageW(dialog, BFFM_ENABLEOK, 0, FALSE);
        SetWindowTextW(dialog, L"Caption");
    }
    return 0;
}

class QtFolderBrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        qttest::EnsureDisplay();
        std::string pattern = (fs::temp_directory_path() / "folder-browser-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        m_root = fs::canonical(pattern);
        fs::create_directories(m_root / "a");
        fs::create_directories(m_root / "b");
        fs::create_directory_symlink("/", m_root / "link");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    fs::path m_root;
};

QWidget* WidgetOf(HWND control) {
    return plat::qt::AdapterOf(control)->Widget();
}

std::wstring TextOf(HWND hwnd) {
    wchar_t text[256] = {};
    GetWindowTextW(hwnd, text, 256);
    return text;
}

TEST_F(QtFolderBrowserTest, TheCallbackTalksToTheDialogWindowAndHearsOfEveryItem) {
    Seen seen;
    seen.select = plat::WideFromPath(m_root / "a");
    const std::wstring root = plat::WideFromPath(m_root);
    BROWSEINFOW info{};
    info.pidlRoot = reinterpret_cast<LPCITEMIDLIST>(root.c_str());
    info.lpszTitle = L"Body text";
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT | BIF_EDITBOX;
    info.lpfn = Recording;
    info.lParam = reinterpret_cast<LPARAM>(&seen);
    std::vector<std::wstring> statics;
    bool okEnabled = true;
    std::wstring caption;
    QString current;
    const std::vector<qttest::DialogStep> steps = {[&](HWND dialog) {
        for (HWND s = FindWindowExW(dialog, nullptr, L"Static", nullptr); s;
             s = FindWindowExW(dialog, s, L"Static", nullptr))
            statics.push_back(TextOf(s));
        okEnabled = WidgetOf(GetDlgItem(dialog, IDOK))->isEnabled();
        caption = TextOf(dialog);
        auto* view = static_cast<QTreeView*>(
            WidgetOf(FindWindowExW(dialog, nullptr, L"SysTreeView32", nullptr)));
        current = view->currentIndex().data(QFileSystemModel::FilePathRole).toString();
        // The user clicks folder b, then types a missing folder and a path outside the root.
        QModelIndex b;
        ASSERT_TRUE(qttest::PumpUntil([&] {
            const QModelIndex top = view->model()->index(0, 0, view->rootIndex());
            for (int row = 0; row < view->model()->rowCount(top); ++row)
                if (view->model()->index(row, 0, top).data().toString() == "b")
                    b = view->model()->index(row, 0, top);
            return b.isValid();
        }));
        const QPoint at = view->viewport()->mapTo(view, view->visualRect(b).center());
        QTest::mouseClick(view->windowHandle(), Qt::LeftButton, {}, at);
        QWindow* edit = WidgetOf(FindWindowExW(dialog, nullptr, L"Edit", nullptr))->windowHandle();
        for (const char* typed : {"c", "/"}) {
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(edit, Qt::Key_Backspace);
            QTest::keyClick(edit, *typed);
        }
        QTest::keyClick(edit, Qt::Key_Escape);
    }};
    LPITEMIDLIST item = qttest::WithModalDialog(steps, [&] { return SHBrowseForFolderW(&info); });
    EXPECT_EQ(item, nullptr);
    CoTaskMemFree(item);

    EXPECT_EQ(statics, (std::vector<std::wstring>{L"Body text", L"ready"}));
    EXPECT_FALSE(okEnabled);
    EXPECT_EQ(caption, L"Caption");
    EXPECT_EQ(current, QString::fromStdWString(plat::WideFromPath(m_root / "a")));
    const std::vector<std::pair<UINT, std::wstring>> expected = {
        {BFFM_INITIALIZED, L"-"},
        {BFFM_SELCHANGED, plat::WideFromPath(m_root / "a")},
        {BFFM_SELCHANGED, plat::WideFromPath(m_root / "b")},
        {BFFM_SELCHANGED, L"-"}, // the text cleared
        {BFFM_SELCHANGED, plat::WideFromPath(m_root / "c")},
        {BFFM_SELCHANGED, L"-"}, // cleared again
        {BFFM_SELCHANGED, L"-"}, // "/" lies outside the root
    };
    EXPECT_EQ(seen.calls, expected);
}

// Whatever the callback leaves enabled, OK returns only a folder within the root that is no
// symbolic link: a link, a path outside the root and a missing folder keep the dialog open.
TEST_F(QtFolderBrowserTest, OkReturnsOnlyARealFolderWithinTheRoot) {
    const std::wstring root = plat::WideFromPath(m_root);
    BROWSEINFOW info{};
    info.pidlRoot = reinterpret_cast<LPCITEMIDLIST>(root.c_str());
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX;
    info.lpfn = [](HWND, UINT, LPARAM, LPARAM) { return 0; };
    const char* const refused[] = {"link", "/", "link/tmp", "missing"};
    std::vector<std::string> stayedOpen;
    std::vector<qttest::DialogStep> steps;
    auto type = [](HWND dialog, const char* text) {
        QWindow* edit = WidgetOf(FindWindowExW(dialog, nullptr, L"Edit", nullptr))->windowHandle();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        for (const char* c = text; *c; ++c)
            QTest::keyClick(edit, *c);
        QTest::keyClick(edit, Qt::Key_Return);
    };
    for (const char* typed : refused) {
        steps.push_back([=](HWND dialog) { type(dialog, typed); });
        steps.push_back([&, typed](HWND dialog) {
            if (IsWindowVisible(dialog))
                stayedOpen.push_back(typed);
        });
    }
    steps.push_back([=](HWND dialog) { type(dialog, "a"); });
    LPITEMIDLIST item = qttest::WithModalDialog(steps, [&] { return SHBrowseForFolderW(&info); });
    wchar_t path[MAX_PATH] = {};
    EXPECT_TRUE(SHGetPathFromIDListW(item, path));
    CoTaskMemFree(item);
    EXPECT_EQ(std::wstring(path), plat::WideFromPath(m_root / "a"));
    EXPECT_EQ(stayedOpen, std::vector<std::string>(std::begin(refused), std::end(refused)));
}

} // namespace
