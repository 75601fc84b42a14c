// Message boxes, the folder and save-file dialogs, and opening URLs and folders with the desktop,
// in the Win32 shape. All of them go through one replaceable service (IShellUi): the Qt display
// installs the real one (QMessageBox, QFileDialog, QDesktopServices); tests install a scripted
// one that answers and records. Without a service the boxes return 0 and the dialogs FALSE.
#pragma once

#include <platform/user.h>

#include <string>
#include <vector>

// ---- MessageBoxW ----
#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
#define MB_CANCELTRYCONTINUE 0x00000006L
#define MB_ICONHAND 0x00000010L
#define MB_ICONERROR 0x00000010L
#define MB_ICONSTOP 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONWARNING 0x00000030L
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONINFORMATION 0x00000040L
#define MB_DEFBUTTON1 0x00000000L
#define MB_DEFBUTTON2 0x00000100L
#define MB_DEFBUTTON3 0x00000200L
#define MB_APPLMODAL 0x00000000L
#define MB_SYSTEMMODAL 0x00001000L
#define MB_TASKMODAL 0x00002000L
#define MB_SETFOREGROUND 0x00010000L
#define MB_TOPMOST 0x00040000L
#define MB_TYPEMASK 0x0000000FL
#define MB_ICONMASK 0x000000F0L
#define MB_DEFMASK 0x00000F00L

#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#define IDTRYAGAIN 10
#define IDCONTINUE 11

// ---- SHBrowseForFolderW ----
#define BIF_RETURNONLYFSDIRS 0x00000001
#define BIF_DONTGOBELOWDOMAIN 0x00000002
#define BIF_STATUSTEXT 0x00000004
#define BIF_EDITBOX 0x00000010
#define BIF_NEWDIALOGSTYLE 0x00000040
#define BIF_NONEWFOLDERBUTTON 0x00000200
#define BFFM_INITIALIZED 1
#define BFFM_SELCHANGED 2
#define BFFM_ENABLEOK (WM_USER + 101)
#define BFFM_SETSELECTIONW (WM_USER + 103)
#define BFFM_SETSTATUSTEXTW (WM_USER + 104)

// An item list here is a wide path in memory from CoTaskMemAlloc.
struct ITEMIDLIST;
using LPITEMIDLIST = ITEMIDLIST*;
using LPCITEMIDLIST = const ITEMIDLIST*;
using BFFCALLBACK = int(CALLBACK*)(HWND hwnd, UINT message, LPARAM lParam, LPARAM data);

struct BROWSEINFOW {
    HWND hwndOwner;
    LPCITEMIDLIST pidlRoot;
    LPWSTR pszDisplayName; // MAX_PATH characters
    LPCWSTR lpszTitle;
    UINT ulFlags;
    BFFCALLBACK lpfn;
    LPARAM lParam;
    int iImage;
};

// ---- GetSaveFileNameW ----
#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_EXPLORER 0x00080000
#define FNERR_BUFFERTOOSMALL 0x3003

struct OPENFILENAMEW {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCWSTR lpstrFilter; // pairs of NUL-terminated texts (description, pattern), then a NUL
    LPWSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex; // 1-based
    LPWSTR lpstrFile;   // in: proposed name; out: the chosen path
    DWORD nMaxFile;
    LPWSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCWSTR lpstrInitialDir;
    LPCWSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCWSTR lpstrDefExt;
    LPARAM lCustData;
    void* lpfnHook;
    LPCWSTR lpTemplateName;
    void* pvReserved;
    DWORD dwReserved;
    DWORD FlagsEx;
};

// ---- ShellExecuteW results (<= 32: failure) ----
#define SE_ERR_FNF 2
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_NOASSOC 31

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
inline int MessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    return MessageBoxW(owner, text, caption, type);
}
// A folder chosen by the user, as an item list to pass to SHGetPathFromIDListW and free with
// CoTaskMemFree; null when cancelled. Two dialogs:
// - with a callback (lpfn), the folder tree dialog, a dialog window of ours that the callback
//   gets with BFFM_INITIALIZED and BFFM_SELCHANGED (lParam: the new item, null for none) and talks
//   to with BFFM_SETSELECTIONW, BFFM_ENABLEOK, BFFM_SETSTATUSTEXTW, SetWindowTextW and the window
//   calls on its controls (the tree "SysTreeView32", with BIF_EDITBOX the "Edit", OK 1, Cancel 2).
//   pidlRoot names the tree's root (the whole file system when null): nothing outside it is shown
//   or returned, nor a symbolic link (shown, never opened). The edit box shows the chosen folder's
//   path; a typed path is taken from the root when relative and becomes the chosen item (a missing
//   one included, which OK never returns).
// - without one, the toolkit's folder dialog: pidlRoot, when given, names the folder where it
//   opens, and the user may go anywhere.
LPITEMIDLIST SHBrowseForFolderW(BROWSEINFOW* info);
BOOL SHGetPathFromIDListW(LPCITEMIDLIST item, LPWSTR path); // path: MAX_PATH characters
void* CoTaskMemAlloc(size_t size);
void CoTaskMemFree(void* memory);
// The toolkit's save dialog. With OFN_OVERWRITEPROMPT it asks before it returns a file that is
// there, unless that file may not be written (read-only, protected, on a read-only disk): saving
// cannot replace it, so it is returned without the question and the program says why it cannot
// use it.
BOOL GetSaveFileNameW(OPENFILENAMEW* ofn);
DWORD CommDlgExtendedError();
// "open" (or null) of an http, https or file URL, or of an existing folder, with the desktop's
// handler; anything else is refused with SE_ERR_ACCESSDENIED.
HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters,
                        LPCWSTR directory, INT showCmd);

namespace plat {

struct SaveFileRequest {
    HWND owner = nullptr;
    std::wstring title;
    std::vector<std::pair<std::wstring, std::wstring>> filters; // description, pattern(s)
    int filterIndex = 0;                                        // 0-based
    std::wstring initialFolder;
    std::wstring proposedName;
    std::wstring defaultExtension; // without the dot
    bool overwritePrompt = false;
};

class IShellUi {
public:
    virtual ~IShellUi() = default;
    // The IDOK.. of the button that closed the box; 0 when it could not be shown.
    virtual int MessageBox(HWND owner, const std::wstring& text, const std::wstring& caption,
                           UINT type) = 0;
    // True with the chosen folder; false when cancelled.
    virtual bool ChooseFolder(HWND owner, const std::wstring& title,
                              const std::wstring& initialFolder, bool editBox,
                              std::wstring* folder) = 0;
    // The folder tree dialog of SHBrowseForFolderW with a callback; true with the chosen folder.
    // A service without one shows nothing (false).
    virtual bool BrowseForFolder(const BROWSEINFOW&, std::wstring*) { return false; }
    // True with the chosen path (the default extension already added) and the filter used.
    virtual bool ChooseSaveFile(const SaveFileRequest& request, std::wstring* path,
                                int* filterIndex) = 0;
    // A URL (http, https, file) or a folder's path, already checked.
    virtual bool OpenWithDesktop(const std::wstring& target, bool isFolder) = 0;
    virtual void SetWaitCursor(bool on) = 0;
};

// The process's service (null: none). Not owned. Returns the one it replaces.
IShellUi* SetShellUi(IShellUi* service);
IShellUi* ShellUi();

// The wait cursor while it lives (nests).
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace plat
