// The folder tree dialog: a template made here (a title text, a status line with
// BIF_STATUSTEXT, the tree, an edit box with BIF_EDITBOX, OK and Cancel; never a new-folder
// button), the chosen item kept beside the tree, and the callback told of every change of it.
// What OK returns is checked here whatever the callback does: an existing folder within the
// root that is no symbolic link and is reached through none.

#include "FolderBrowser.h"

#include "FolderTreeControl.h"
#include "InputMessages.h"
#include "QtBackend.h"

#include <platform/dialogs.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <optional>

namespace plat::qt {
namespace {

constexpr int kTreeId = 0x3741, kTitleId = 0x3742, kStatusId = 0x3743, kEditId = 0x3744;
constexpr int kWidth = 320, kHeight = 360, kMargin = 10;
constexpr int kButtonWidth = 80, kButtonHeight = 26, kEditHeight = 22, kTitleHeight = 36,
              kStatusHeight = 20;
constexpr wchar_t kCaption[] = L"Browse for Folder";
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

RECT Box(int x, int y, int width, int height) {
    return RECT{x, y, x + width, y + height};
}

class FolderBrowser {
public:
    explicit FolderBrowser(const BROWSEINFOW& info) : m_info(info) {}

    bool Run(std::wstring* folder) {
        const HWND owner = m_info.hwndOwner ? TopLevelOf(m_info.hwndOwner) : nullptr;
        const INT_PTR result = DialogBoxFromTemplate(GetModuleHandleW(nullptr), Template(), owner,
                                                     Procedure, reinterpret_cast<LPARAM>(this));
        if (result != IDOK)
            return false;
        *folder = m_result;
        return true;
    }

private:
    DialogTemplate Template() const {
        DialogTemplate t;
        t.title = kCaption;
        t.size = SIZE{kWidth, kHeight};
        const int inner = kWidth - 2 * kMargin;
        int top = kMargin;
        if (m_info.lpszTitle && m_info.lpszTitle[0]) {
            t.items.push_back({L"Static", kTitleId, m_info.lpszTitle,
                               Box(kMargin, top, inner, kTitleHeight), kChild | SS_LEFT});
            top += kTitleHeight + 4;
        }
        if (m_info.ulFlags & BIF_STATUSTEXT) {
            t.items.push_back({L"Static", kStatusId, L"", Box(kMargin, top, inner, kStatusHeight),
                               kChild | SS_LEFT});
            top += kStatusHeight + 4;
        }
        const int buttons = kHeight - kMargin - kButtonHeight;
        int bottom = buttons - kMargin;
        const bool edit = m_info.ulFlags & BIF_EDITBOX;
        if (edit)
            bottom -= kEditHeight + kMargin;
        t.items.push_back({L"SysTreeView32", kTreeId, L"", Box(kMargin, top, inner, bottom - top),
                           kChild | WS_TABSTOP | WS_BORDER});
        if (edit)
            t.items.push_back({L"Edit", kEditId, L"",
                               Box(kMargin, bottom + kMargin, inner, kEditHeight),
                               kChild | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL});
        const int cancel = kWidth - kMargin - kButtonWidth;
        t.items.push_back(
            {L"Button", IDOK, ButtonText("OK"),
             Box(cancel - kMargin - kButtonWidth, buttons, kButtonWidth, kButtonHeight),
             kChild | WS_TABSTOP | BS_DEFPUSHBUTTON});
        t.items.push_back({L"Button", IDCANCEL, ButtonText("Cancel"),
                           Box(cancel, buttons, kButtonWidth, kButtonHeight),
                           kChild | WS_TABSTOP | BS_PUSHBUTTON});
        return t;
    }

    // Qt's own text of a standard button, in the toolkit's language.
    static std::wstring ButtonText(const char* text) {
        return ToWide(QCoreApplication::translate("QPlatformTheme", text));
    }

    static INT_PTR CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_INITDIALOG) {
            SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
            auto* self = reinterpret_cast<FolderBrowser*>(lParam);
            self->m_dialog = hwnd;
            self->OnInit();
            return TRUE;
        }
        auto* self = reinterpret_cast<FolderBrowser*>(GetWindowLongPtrW(hwnd, DWLP_USER));
        return self ? self->Handle(message, wParam, lParam) : FALSE;
    }

    INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam) {
        switch (message) {
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header->idFrom != kTreeId || header->code != TVN_SELCHANGEDW)
                return FALSE;
            OnTreeChanged();
            return TRUE;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK)
                OnOk();
            else if (LOWORD(wParam) == IDCANCEL)
                EndDialog(m_dialog, IDCANCEL);
            else if (LOWORD(wParam) == kEditId && HIWORD(wParam) == EN_CHANGE)
                OnEditChanged();
            else
                return FALSE;
            return TRUE;
        case BFFM_SETSELECTIONW:
            if (lParam)
                Tree()->Select(FromWide(reinterpret_cast<LPCWSTR>(lParam)));
            return TRUE;
        case BFFM_ENABLEOK:
            EnableWindow(GetDlgItem(m_dialog, IDOK), lParam != 0);
            return TRUE;
        case BFFM_SETSTATUSTEXTW:
            SetDlgItemTextW(m_dialog, kStatusId, reinterpret_cast<LPCWSTR>(lParam));
            return TRUE;
        default:
            return FALSE;
        }
    }

    FolderTreeControl* Tree() const {
        return static_cast<FolderTreeControl*>(AdapterOf(GetDlgItem(m_dialog, kTreeId)));
    }

    void OnInit() {
        CenterWindow(m_dialog); // on its owner, as the toolkit's dialogs open
        Tree()->SetRoot(m_info.pidlRoot ? FromWide(reinterpret_cast<LPCWSTR>(m_info.pidlRoot))
                                        : QStringLiteral("/"));
        OnTreeChanged();
        m_started = true;
        Call(BFFM_INITIALIZED, 0);
        if (!m_told)
            Tell();
    }

    void OnTreeChanged() {
        if (m_clearing)
            return;
        const QString path = Tree()->Selected();
        m_chosen = path.isEmpty() ? std::nullopt : std::optional<QString>(path);
        if (!m_typing)
            SetEditText(path);
        if (m_started)
            Tell();
    }

    // The typed path leads: the tree follows it where it can; otherwise the item is the typed
    // path when nothing is there yet (a missing folder, which OK never returns) and none when it
    // lies outside the root or names something that is not a folder.
    void OnEditChanged() {
        if (m_settingEdit)
            return;
        const QString path = Typed();
        m_typing = true;
        if (!Tree()->Select(path)) {
            m_clearing = true;
            Tree()->ClearSelection();
            m_clearing = false;
            const QString& root = Tree()->Root();
            const bool missing = !path.isEmpty() && IsWithinFolder(path, root) &&
                                 !IsBelowLink(path, root) && !QFileInfo::exists(path);
            m_chosen = missing ? std::optional<QString>(path) : std::nullopt;
            Tell();
        }
        m_typing = false;
    }

    void OnOk() {
        if (!m_chosen)
            return;
        const QString& root = Tree()->Root();
        const QFileInfo folder(*m_chosen);
        if (!IsWithinFolder(*m_chosen, root) || IsBelowLink(*m_chosen, root) ||
            folder.isSymLink() || !folder.isDir())
            return;
        m_result = ToWide(*m_chosen);
        EndDialog(m_dialog, IDOK);
    }

    // The edit box's text as a path: from the root when relative, lexically normal.
    QString Typed() const {
        HWND edit = GetDlgItem(m_dialog, kEditId);
        std::wstring text(static_cast<size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
        text.resize(static_cast<size_t>(GetWindowTextW(edit, text.data(), int(text.size()))));
        const QString typed = FromWide(text).trimmed();
        if (typed.isEmpty())
            return QString();
        return QDir::cleanPath(
            typed.startsWith(QLatin1Char('/')) ? typed : Tree()->Root() + QLatin1Char('/') + typed);
    }

    void SetEditText(const QString& path) {
        if (HWND edit = GetDlgItem(m_dialog, kEditId)) {
            m_settingEdit = true;
            SetWindowTextW(edit, ToWide(path).c_str());
            m_settingEdit = false;
        }
    }

    // BFFM_SELCHANGED with the chosen item (a wide path), null for none.
    void Tell() {
        m_told = true;
        const std::wstring item = m_chosen ? ToWide(*m_chosen) : std::wstring();
        Call(BFFM_SELCHANGED, m_chosen ? reinterpret_cast<LPARAM>(item.c_str()) : 0);
    }

    void Call(UINT message, LPARAM lParam) const {
        if (m_info.lpfn)
            m_info.lpfn(m_dialog, message, lParam, m_info.lParam);
    }

    const BROWSEINFOW& m_info;
    HWND m_dialog = nullptr;
    std::optional<QString> m_chosen; // what OK returns, when it is a usable folder
    bool m_started = false;          // BFFM_INITIALIZED is on its way: changes are told
    bool m_told = false;
    bool m_typing = false;      // the change comes from the edit box: its text stays as typed
    bool m_settingEdit = false; // the dialog writes the edit box's text
    bool m_clearing = false;    // the tree's selection is cleared for a typed path
    std::wstring m_result;
};

} // namespace

bool RunFolderBrowser(const BROWSEINFOW& info, std::wstring* folder) {
    return FolderBrowser(info).Run(folder);
}

} // namespace plat::qt
