// The Win32 message box, folder and save dialogs and shell open, over the replaceable shell
// service. The checks (buffer sizes, what may be opened) are made here, so that every service
// gets only requests that are safe to carry out.

#include <platform/files.h>
#include <platform/shell.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <sys/stat.h>

namespace {

// A plain pointer without ownership: whoever installs a service must keep it alive while calls can
// still reach it.
std::atomic<plat::IShellUi*> g_service{nullptr};
thread_local DWORD t_dialogError = 0;
std::atomic<int> g_waitDepth{0};

std::wstring Text(LPCWSTR s) {
    return s ? std::wstring(s) : std::wstring();
}

// Only s is folded, so the prefix must be given in lower case.
bool StartsWithNoCase(const std::wstring& s, const wchar_t* prefix) {
    size_t n = std::wcslen(prefix);
    if (s.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::towlower(s[i]) != static_cast<wint_t>(prefix[i]))
            return false;
    return true;
}

// An empty path or a failing stat counts as no folder. Since stat follows symbolic links, a link
// to a folder is accepted.
bool IsFolder(const std::wstring& path) {
    const std::string name = plat::Utf8Path(path);
    struct stat st {};
    return !name.empty() && stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Filter pairs from "desc\0pattern\0desc\0pattern\0\0".
std::vector<std::pair<std::wstring, std::wstring>> Filters(LPCWSTR filter) {
    std::vector<std::pair<std::wstring, std::wstring>> out;
    if (!filter)
        return out;
    // Each step skips a string and its terminator. "Text\0*.txt\0\0" gives the pair ("Text",
    // "*.txt"), and the empty string after it ends the loop. The list needs that second
    // terminator, as nothing else bounds the reading.
    for (const wchar_t* p = filter; *p;) {
        std::wstring description = p;
        p += description.size() + 1;
        // A description with no pattern after it is dropped and ends the list.
        if (!*p)
            break;
        std::wstring pattern = p;
        p += pattern.size() + 1;
        out.emplace_back(description, pattern);
    }
    return out;
}

} // namespace

namespace plat {

// Returns the service that was installed before, so that a caller can put it back; null removes
// the service.
IShellUi* SetShellUi(IShellUi* service) {
    return g_service.exchange(service);
}

IShellUi* ShellUi() {
    return g_service.load();
}

// The depth counts wait cursors across all threads. Only the step from 0 to 1 shows the cursor, so
// nested objects do not switch it again.
WaitCursor::WaitCursor() {
    if (g_waitDepth.fetch_add(1) == 0)
        if (IShellUi* s = ShellUi())
            s->SetWaitCursor(true);
}

// fetch_sub returns the value before the subtraction, so 1 means that the last wait cursor has
// just ended.
WaitCursor::~WaitCursor() {
    if (g_waitDepth.fetch_sub(1) == 1)
        if (IShellUi* s = ShellUi())
            s->SetWaitCursor(false);
}

} // namespace plat

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    plat::IShellUi* s = plat::ShellUi();
    // Without a service no box appears, and 0 stands for no button chosen.
    if (!s)
        return 0;
    // As on Windows, a null caption is "Error".
    return s->MessageBox(owner, Text(text), caption ? std::wstring(caption) : L"Error", type);
}

void* CoTaskMemAlloc(size_t size) {
    // A request for zero bytes still allocates one, so a null result means failure and nothing
    // else.
    return std::malloc(size ? size : 1);
}

void CoTaskMemFree(void* memory) {
    std::free(memory);
}

// The item list returned is really the folder's path as wide text, which SHGetPathFromIDListW
// reads back. The caller owns it and releases it with CoTaskMemFree. Null means that nothing was
// chosen or that no service is installed.
LPITEMIDLIST SHBrowseForFolderW(BROWSEINFOW* info) {
    plat::IShellUi* s = plat::ShellUi();
    if (!info || !s)
        return nullptr;
    std::wstring folder;
    // With a callback the service gets the whole structure; otherwise only the owner, title, root
    // and edit box flag are passed on. The root is read as path text too, so it must come from
    // this same form of item list.
    const bool chosen = info->lpfn
                            ? s->BrowseForFolder(*info, &folder)
                            : s->ChooseFolder(info->hwndOwner, Text(info->lpszTitle),
                                              Text(reinterpret_cast<LPCWSTR>(info->pidlRoot)),
                                              (info->ulFlags & BIF_EDITBOX) != 0, &folder);
    if (!chosen || folder.empty())
        return nullptr;
    if (info->pszDisplayName) {
        // The display name is the last part of the path: "/home/docs" gives "docs". It is cut to
        // MAX_PATH - 1 characters to leave room for the terminator.
        size_t slash = folder.find_last_of(L'/');
        std::wstring name = slash == std::wstring::npos ? folder : folder.substr(slash + 1);
        name.resize(std::min<size_t>(name.size(), MAX_PATH - 1));
        std::wcscpy(info->pszDisplayName, name.c_str());
    }
    auto* item = static_cast<wchar_t*>(CoTaskMemAlloc((folder.size() + 1) * sizeof(wchar_t)));
    std::wcscpy(item, folder.c_str());
    return reinterpret_cast<LPITEMIDLIST>(item);
}

BOOL SHGetPathFromIDListW(LPCITEMIDLIST item, LPWSTR path) {
    if (!item || !path)
        return FALSE;
    auto* text = reinterpret_cast<const wchar_t*>(item);
    // The caller's buffer is taken to hold MAX_PATH characters including the terminator, so a path
    // of exactly that length is refused.
    if (std::wcslen(text) >= MAX_PATH) {
        path[0] = 0;
        return FALSE;
    }
    std::wcscpy(path, text);
    return TRUE;
}

// FALSE with CommDlgExtendedError() at 0 covers a cancelled dialog, unusable arguments and a
// missing service; a buffer that is too small sets an error code.
BOOL GetSaveFileNameW(OPENFILENAMEW* ofn) {
    t_dialogError = 0;
    plat::IShellUi* s = plat::ShellUi();
    if (!ofn || !ofn->lpstrFile || ofn->nMaxFile == 0 || !s)
        return FALSE;
    plat::SaveFileRequest r;
    r.owner = ofn->hwndOwner;
    r.title = Text(ofn->lpstrTitle);
    r.filters = Filters(ofn->lpstrFilter);
    // The structure counts filters from 1 and the request from 0. An index of 0 also selects the
    // first filter; the way back adds 1 again.
    r.filterIndex = ofn->nFilterIndex > 0 ? static_cast<int>(ofn->nFilterIndex) - 1 : 0;
    r.initialFolder = Text(ofn->lpstrInitialDir);
    r.proposedName = ofn->lpstrFile;
    r.defaultExtension = Text(ofn->lpstrDefExt);
    r.overwritePrompt = (ofn->Flags & OFN_OVERWRITEPROMPT) != 0;
    std::wstring path;
    int index = r.filterIndex;
    if (!s->ChooseSaveFile(r, &path, &index) || path.empty())
        return FALSE;
    if (!r.defaultExtension.empty()) {
        size_t slash = path.find_last_of(L'/');
        size_t dot = path.find_last_of(L'.');
        // Only a dot after the last slash belongs to the name. With the default "txt",
        // "/a.b/report" becomes "/a.b/report.txt", while "/a.b/report.doc" stays as it is. This
        // runs before the size check, so the added characters are counted.
        if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
            path += L"." + r.defaultExtension;
    }
    if (path.size() + 1 > ofn->nMaxFile) {
        // The size needed goes into the first two characters, as the dialog does.
        t_dialogError = FNERR_BUFFERTOOSMALL;
        if (ofn->nMaxFile >= 2)
            ofn->lpstrFile[0] = static_cast<wchar_t>(path.size() + 1);
        return FALSE;
    }
    std::wcscpy(ofn->lpstrFile, path.c_str());
    ofn->nFilterIndex = static_cast<DWORD>(index + 1);
    size_t slash = path.find_last_of(L'/');
    size_t nameAt = slash == std::wstring::npos ? 0 : slash + 1;
    size_t dot = path.find_last_of(L'.');
    ofn->nFileOffset = static_cast<WORD>(nameAt);
    // Both offsets count characters from the start of the path. "/tmp/a.txt" has its name at 5 and
    // its extension at 7; without an extension the offset points at the terminator.
    ofn->nFileExtension =
        static_cast<WORD>(dot != std::wstring::npos && dot >= nameAt ? dot + 1 : path.size());
    if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0) {
        std::wstring title = path.substr(nameAt);
        title.resize(std::min<size_t>(title.size(), ofn->nMaxFileTitle - 1));
        std::wcscpy(ofn->lpstrFileTitle, title.c_str());
    }
    return TRUE;
}

// The code is kept per thread and cleared by each GetSaveFileNameW call, so it must be read before
// the next one.
DWORD CommDlgExtendedError() {
    return t_dialogError;
}

HINSTANCE ShellExecuteW(HWND, LPCWSTR operation, LPCWSTR file, LPCWSTR, LPCWSTR, INT) {
    auto result = [](uintptr_t code) { return reinterpret_cast<HINSTANCE>(code); };
    std::wstring op = Text(operation), target = Text(file);
    // Only "open" in any case, or no operation at all, is accepted.
    if (!op.empty() && !(op.size() == 4 && StartsWithNoCase(op, L"open")))
        return result(SE_ERR_ACCESSDENIED);
    // Outside text steers this call: control characters never reach the opener, nor spaces
    // in a URL (a URL has them percent-encoded).
    bool url = StartsWithNoCase(target, L"http://") || StartsWithNoCase(target, L"https://") ||
               StartsWithNoCase(target, L"file://");
    for (wchar_t c : target)
        if (c < 0x20 || c == 0x7F || (url && c == L' '))
            return result(SE_ERR_ACCESSDENIED);
    // What is not one of the three URL kinds must be an existing folder. Plain files, programs and
    // other schemes are refused before the service is asked.
    bool folder = !url && IsFolder(target);
    if (!url && !folder)
        return result(target.empty() ? SE_ERR_FNF : SE_ERR_ACCESSDENIED);
    plat::IShellUi* s = plat::ShellUi();
    if (!s || !s->OpenWithDesktop(target, folder))
        return result(SE_ERR_NOASSOC);
    // Callers of ShellExecute take a value above 32 as success; the number itself has no further
    // meaning.
    return result(42);
}
