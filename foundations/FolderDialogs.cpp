/*
 * Shows the folder tree dialog in a plain and an extended form and hands back the chosen path.
 * Both forms fill a BROWSEINFOW, go through Run, which turns the chosen item into a path, and
 * accept the result only if it is a real folder. The extended form also passes a settings object
 * to a callback, which sets caption, selection and layout once the dialog exists and switches OK
 * on or off as the selection moves. The strings and settings are locals of the calling function
 * and must live until the dialog closes.
 */
#include "foundations/FolderDialogs.h"

#include "foundations/LanguageMgr.h"

#include <platform/dialogs.h>
#include <platform/files.h>
#include <platform/fs_path.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <filesystem>

namespace {

// In characters, the terminating NUL included.
constexpr DWORD kInitialFolderLength = 518;

// A chosen folder counts when it exists, is a folder and is no symbolic link.
bool IsRealFolder(const std::wstring& path) {
    std::error_code ec;
    // symlink_status does not follow links, so a link to a folder reports itself as a link and is
    // refused. With the error code passed in, a failed query gives false instead of an exception.
    auto status = std::filesystem::symlink_status(plat::PathFromWide(path), ec);
    return !ec && std::filesystem::is_directory(status);
}

// The item's path, empty when it has none.
std::wstring PathOf(LPCITEMIDLIST item) {
    wchar_t path[MAX_PATH] = {};
    return item && SHGetPathFromIDListW(item, path) ? std::wstring(path) : std::wstring();
}

std::wstring Run(BROWSEINFOW& info) {
    // The item list belongs to the caller and is freed below, after its path has been copied. A
    // cancelled dialog gives a null item, which becomes an empty path.
    LPITEMIDLIST item = SHBrowseForFolderW(&info);
    std::wstring path = PathOf(item);
    CoTaskMemFree(item);
    return path;
}

// What BrowseForFolderEx hands its callback.
struct FolderDialogSettings {
    std::wstring title;
    std::wstring initial;
    UINT flags = 0;
};

SIZE SizeOf(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

// The extended dialog's arrangement: the edit box (when wanted) across the top, the tree below
// it, OK and Cancel at the bottom right, the dialog grown to make room.
void LayOut(HWND dialog, UINT flags) {
    // The tree is either a direct child of the dialog or sits inside the shell's container
    // control, depending on the dialog's style; the container is then moved as a whole. When
    // neither is found the dialog keeps its own layout.
    HWND tree = FindWindowExW(dialog, nullptr, L"SysTreeView32", nullptr);
    if (!tree)
        tree = FindWindowExW(dialog, nullptr, L"SHBrowseForFolder ShellNameSpace Control", nullptr);
    if (!tree)
        return;
    HWND edit = FindWindowExW(dialog, nullptr, L"Edit", nullptr);
    LONG editHeight = 0;
    if (edit && (flags & BIF_EDITBOX)) {
        editHeight = SizeOf(edit).cy;
    } else if (edit) {
        // An edit box that was not asked for is moved out of sight and hidden; clearing the handle
        // makes the rest of the layout treat it as absent.
        MoveWindow(edit, 20000, 20000, 10, 10, FALSE);
        ShowWindow(edit, SW_HIDE);
        edit = nullptr;
    }
    const SIZE window = SizeOf(dialog);
    // The dialog grows by 40 in width, and in height by 30 or, with an edit box, by its height
    // plus 35: a box 20 high adds 55.
    SetWindowPos(dialog, nullptr, 0, 0, window.cx + 40, window.cy + (edit ? editHeight + 35 : 30),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(dialog, nullptr, TRUE);

    RECT client{};
    // Read after the resize, since the positions below are measured from the new client area.
    GetClientRect(dialog, &client);
    // BrowseForFolderEx does not set BIF_NEWDIALOGSTYLE, so its dialogs get the margin of 10.
    const int side = (flags & BIF_NEWDIALOGSTYLE) ? GetSystemMetrics(SM_CXVSCROLL) : 10;
    const int top = 10, bottom = 10;
    HWND cancel = GetDlgItem(dialog, IDCANCEL);
    const SIZE button = SizeOf(cancel);
    // Both buttons take Cancel's size. In a client area of 400 by 300 with 75 by 23 buttons and a
    // margin of 10, the buttons' top is 267, Cancel starts at 315 and OK at 230. With an edit box
    // 20 high the tree starts at 35 and is 267 - 10 - 35 = 222 high.
    const int buttonTop = client.bottom - bottom - button.cy;
    const int cancelLeft = client.right - side - button.cx;
    MoveWindow(cancel, cancelLeft, buttonTop, button.cx, button.cy, TRUE);
    MoveWindow(GetDlgItem(dialog, IDOK), cancelLeft - 10 - button.cx, buttonTop, button.cx,
               button.cy, TRUE);
    const int width = client.right - 2 * side;
    int treeTop = top;
    if (edit) {
        MoveWindow(edit, side, top, width, editHeight, TRUE);
        treeTop = top + editHeight + 5;
    }
    MoveWindow(tree, side, treeTop, width, buttonTop - 10 - treeTop, TRUE);
}

int CALLBACK FolderDialogCallback(HWND dialog, UINT message, LPARAM lParam, LPARAM data) {
    // `data` is the lParam of the BROWSEINFOW, here the settings object of BrowseForFolderEx.
    const auto* settings = reinterpret_cast<const FolderDialogSettings*>(data);
    if (message == BFFM_INITIALIZED) {
        // Both the dialog style and the extended window style are cleared to drop the help button
        // from the caption.
        SetWindowLongPtrW(dialog, GWL_STYLE,
                          GetWindowLongPtrW(dialog, GWL_STYLE) & ~DS_CONTEXTHELP);
        SetWindowLongPtrW(dialog, GWL_EXSTYLE,
                          GetWindowLongPtrW(dialog, GWL_EXSTYLE) & ~WS_EX_CONTEXTHELP);
        // TRUE says that the last argument is a path string and not an item list.
        if (!settings->initial.empty())
            SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE,
                         reinterpret_cast<LPARAM>(settings->initial.c_str()));
        if (!settings->title.empty())
            SetWindowTextW(dialog, settings->title.c_str());
        LayOut(dialog, settings->flags);
    } else if (message == BFFM_SELCHANGED) {
        // A folder with a path that exists and is no symbolic link (the shortcut of this system).
        const std::wstring path = PathOf(reinterpret_cast<LPCITEMIDLIST>(lParam));
        std::error_code ec;
        const auto status = std::filesystem::symlink_status(plat::PathFromWide(path), ec);
        // This tests existence only; whether the choice is a folder is checked by IsRealFolder
        // after the dialog has closed.
        const bool usable = !path.empty() && !ec && std::filesystem::exists(status) &&
                            !std::filesystem::is_symlink(status);
        SendMessageW(dialog, BFFM_ENABLEOK, 0, usable);
    }
    return 0;
}

} // namespace

CString SpecialFolderPath(int csidl) {
    const char* home = std::getenv("HOME");
    // The paths are put together by name without checking that the folders exist;
    // BrowseForFolderEx checks the one it uses as root.
    std::wstring base = home ? plat::WidePathFromUtf8(home) : L"/";
    switch (csidl) {
    case 0x0000: // CSIDL_DESKTOP
        return CString((base + L"/Desktop").c_str());
    case 0x0005: // CSIDL_PERSONAL
        return CString((base + L"/Documents").c_str());
    case 0x0011: // CSIDL_DRIVES
        return CString(L"/");
    case 0x0028: // CSIDL_PROFILE
        return CString(base.c_str());
    default:
        return CString();
    }
}

bool BrowseForFolder(HWND owner, CString& folder) {
    // Kept in a local because `info` only points to the text while the dialog runs.
    const std::wstring title = CLanguageMgr::LoadResString(kFolderDialogTitleId).GetString();
    wchar_t display[MAX_PATH] = {};
    BROWSEINFOW info{};
    info.hwndOwner = owner;
    info.pszDisplayName = display;
    info.lpszTitle = title.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT;
    std::wstring chosen = Run(info);
    // A cancelled dialog and a chosen link both end here, before `folder` is touched.
    if (chosen.empty() || !IsRealFolder(chosen))
        return false;
    folder = chosen.c_str();
    return true;
}

bool BrowseForFolderEx(HWND owner, UINT_PTR initialFolder, int rootCsidl, LPCWSTR title, LPWSTR out,
                       int outSize, UINT editBox) {
    if (!out || outSize < MAX_PATH)
        return false;
    // From here on, a false return leaves an empty string in `out`.
    out[0] = 0;
    FolderDialogSettings settings;
    settings.title = title ? title : L"";
    // Values below 65536 are taken as folder numbers, so 5 selects Documents. A null pointer is
    // number 0 and selects the desktop folder.
    if ((initialFolder >> 16) == 0)
        settings.initial = SpecialFolderPath(static_cast<int>(initialFolder)).GetString();
    else
        settings.initial = reinterpret_cast<LPCWSTR>(initialFolder);
    // The root, when its special folder can be had.
    std::wstring root;
    // An unknown number gives an empty path, which fails the check like a missing folder does; the
    // tree then has no root limit.
    if (rootCsidl != -1 && IsRealFolder(SpecialFolderPath(rootCsidl).GetString()))
        root = SpecialFolderPath(rootCsidl).GetString();
    // The current folder is used only when neither an initial folder nor a root is known; with a
    // root alone, no selection is sent.
    if (settings.initial.empty() && root.empty()) {
        wchar_t cwd[kInitialFolderLength] = {};
        if (GetCurrentDirectoryW(kInitialFolderLength, cwd))
            settings.initial = cwd;
    }
    settings.flags = BIF_RETURNONLYFSDIRS | BIF_NONEWFOLDERBUTTON | (editBox ? BIF_EDITBOX : 0);
    wchar_t display[MAX_PATH] = {};
    BROWSEINFOW info{};
    info.hwndOwner = owner;
    // The root travels as a pointer to its wide path, cast to the item type, so `root` must not
    // change or go away before Run returns.
    info.pidlRoot = root.empty() ? nullptr : reinterpret_cast<LPCITEMIDLIST>(root.c_str());
    info.pszDisplayName = display;
    info.ulFlags = settings.flags;
    info.lpfn = FolderDialogCallback;
    info.lParam = reinterpret_cast<LPARAM>(&settings);
    std::wstring chosen = Run(info);
    if (chosen.empty() || !IsRealFolder(chosen))
        return false;
    // Leaves room for the NUL: with outSize 260 at most 259 characters are copied, and a longer
    // path is cut.
    size_t n = std::min<size_t>(chosen.size(), static_cast<size_t>(outSize) - 1);
    std::wmemcpy(out, chosen.data(), n);
    out[n] = 0;
    return true;
}
