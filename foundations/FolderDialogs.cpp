#include "foundations/FolderDialogs.h"

#include "foundations/LanguageMgr.h"

#include <platform/files.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <filesystem>

namespace {

std::filesystem::path ToPath(const std::wstring& path) {
    return std::filesystem::path(path);
}

// A chosen folder counts when it exists, is a folder and is no symbolic link.
bool IsRealFolder(const std::wstring& path) {
    std::error_code ec;
    auto status = std::filesystem::symlink_status(ToPath(path), ec);
    return !ec && std::filesystem::is_directory(status);
}

std::wstring Run(HWND owner, const std::wstring& title, const std::wstring& initial, UINT flags) {
    BROWSEINFOW info{};
    wchar_t display[MAX_PATH] = {};
    info.hwndOwner = owner;
    info.pszDisplayName = display;
    info.lpszTitle = title.c_str();
    info.ulFlags = flags;
    // The initial folder travels as the root item: the dialog opens there.
    info.pidlRoot = initial.empty() ? nullptr : reinterpret_cast<LPCITEMIDLIST>(initial.c_str());
    LPITEMIDLIST item = SHBrowseForFolderW(&info);
    if (!item)
        return {};
    wchar_t path[MAX_PATH] = {};
    BOOL ok = SHGetPathFromIDListW(item, path);
    CoTaskMemFree(item);
    return ok ? std::wstring(path) : std::wstring();
}

} // namespace

CString SpecialFolderPath(int csidl) {
    const char* home = std::getenv("HOME");
    std::wstring base = home ? std::filesystem::path(home).wstring() : L"/";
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
    const std::wstring title = CLanguageMgr::LoadResString(kFolderDialogTitleId).GetString();
    std::wstring chosen = Run(owner, title, std::wstring(), BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT);
    if (chosen.empty() || !IsRealFolder(chosen))
        return false;
    folder = chosen.c_str();
    return true;
}

bool BrowseForFolderEx(HWND owner, UINT_PTR initialFolder, int rootCsidl, LPCWSTR title, LPWSTR out,
                       int outSize, UINT editBox) {
    if (!out || outSize < MAX_PATH)
        return false;
    out[0] = 0;
    std::wstring initial;
    if ((initialFolder >> 16) == 0)
        initial = SpecialFolderPath(static_cast<int>(initialFolder)).GetString();
    else
        initial = reinterpret_cast<LPCWSTR>(initialFolder);
    if (initial.empty() && rootCsidl != -1)
        initial = SpecialFolderPath(rootCsidl).GetString();
    if (initial.empty()) {
        wchar_t cwd[518] = {};
        if (GetCurrentDirectoryW(518, cwd))
            initial = cwd;
    }
    UINT flags = BIF_RETURNONLYFSDIRS | BIF_NONEWFOLDERBUTTON | (editBox ? BIF_EDITBOX : 0);
    std::wstring chosen = Run(owner, title ? title : L"", initial, flags);
    if (chosen.empty() || !IsRealFolder(chosen))
        return false;
    size_t n = std::min<size_t>(chosen.size(), static_cast<size_t>(outSize) - 1);
    std::wmemcpy(out, chosen.data(), n);
    out[n] = 0;
    return true;
}
