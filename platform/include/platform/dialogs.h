// Dialog boxes and the standard controls in them, in the Win32 shape and with Win32's numbers.
//
// A dialog is described by a template in the program's resource files (see
// resources/dialogs/README.md): DialogBoxParamW runs it modally on our nested message loop,
// CreateDialogParamW makes it modeless. Its controls are child windows of the standard classes
// ("Static", "Button", "Edit", "ComboBox", "SysListView32", "msctls_progress32",
// "SysDateTimePick32", and "SysTreeView32" as the folder dialog's tree of folders), which the
// display backend registers and shows as toolkit widgets; they answer the control messages below
// and tell the dialog what the user did through WM_COMMAND and WM_NOTIFY. Without a display backend
// those classes are missing and a dialog cannot be made.
#pragma once

#include <platform/user.h>
#include <platform/user_display.h>

#include <filesystem>
#include <string>
#include <vector>

// ---- Dialog messages and results ----
#define WM_NOTIFY 0x004E
#define WM_SETFONT 0x0030
#define WM_GETDLGCODE 0x0087
#define WM_INITDIALOG 0x0110
#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
#define DC_HASDEFID 0x534B
#define DS_CONTEXTHELP 0x2000L
#define DWLP_MSGRESULT 0
// Offsets of pointer-sized slots in the dialog window: 64-bit ones.
#define DWLP_DLGPROC 8
#define DWLP_USER 16
#ifndef IDOK
#define IDOK 1
#define IDCANCEL 2
#endif
#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define MAKEINTRESOURCE(i) MAKEINTRESOURCEW(i)

// ---- Static and button styles, states and messages ----
#define SS_LEFT 0x00000000L
#define SS_CENTER 0x00000001L
#define SS_RIGHT 0x00000002L
#define BS_PUSHBUTTON 0x00000000L
#define BS_DEFPUSHBUTTON 0x00000001L
#define BS_CHECKBOX 0x00000002L
#define BS_AUTOCHECKBOX 0x00000003L
#define BS_RADIOBUTTON 0x00000004L
#define BS_GROUPBOX 0x00000007L
#define BS_AUTORADIOBUTTON 0x00000009L
#define BS_TYPEMASK 0x0000000FL
#define BST_UNCHECKED 0x0000
#define BST_CHECKED 0x0001
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_CLICK 0x00F5
#define BN_CLICKED 0

// ---- Edit ----
#define ES_LEFT 0x0000L
#define ES_MULTILINE 0x0004L
#define ES_PASSWORD 0x0020L
#define ES_AUTOHSCROLL 0x0080L
#define ES_READONLY 0x0800L
#define ES_NUMBER 0x2000L
#define EM_LIMITTEXT 0x00C5
#define EM_SETREADONLY 0x00CF
#define EN_CHANGE 0x0300

// ---- Combo box ----
#define CBS_DROPDOWN 0x0002L
#define CBS_DROPDOWNLIST 0x0003L
#define CB_ERR (-1)
#define CB_GETEDITSEL 0x0140
#define CB_ADDSTRING 0x0143
#define CB_DELETESTRING 0x0144
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
#define CB_GETLBTEXT 0x0148
#define CB_GETLBTEXTLEN 0x0149
#define CB_INSERTSTRING 0x014A
#define CB_RESETCONTENT 0x014B
#define CB_SETCURSEL 0x014E
#define CB_GETITEMDATA 0x0150
#define CB_SETITEMDATA 0x0151
#define CBN_SELCHANGE 1

// ---- Progress bar ----
#define PBM_SETRANGE (WM_USER + 1)
#define PBM_SETPOS (WM_USER + 2)
#define PBM_DELTAPOS (WM_USER + 3)
#define PBM_SETSTEP (WM_USER + 4)
#define PBM_STEPIT (WM_USER + 5)
#define PBM_SETRANGE32 (WM_USER + 6)
#define PBM_GETRANGE (WM_USER + 7)
#define PBM_GETPOS (WM_USER + 8)

// ---- Notifications ----
struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};
using LPNMHDR = NMHDR*;

// ---- List view ----
#define LVS_REPORT 0x0001L
#define LVS_SINGLESEL 0x0004L
#define LVS_SHOWSELALWAYS 0x0008L
#define LVS_EX_GRIDLINES 0x00000001
#define LVS_EX_CHECKBOXES 0x00000004
#define LVS_EX_FULLROWSELECT 0x00000020
#define LVCF_FMT 0x0001
#define LVCF_WIDTH 0x0002
#define LVCF_TEXT 0x0004
#define LVIF_TEXT 0x0001
#define LVIF_PARAM 0x0004
#define LVIF_STATE 0x0008
#define LVIS_SELECTED 0x0002
#define LVIS_STATEIMAGEMASK 0xF000
#define INDEXTOSTATEIMAGEMASK(i) (static_cast<UINT>(i) << 12)
#define LVM_FIRST 0x1000
#define LVM_GETITEMCOUNT (LVM_FIRST + 4)
#define LVM_DELETEITEM (LVM_FIRST + 8)
#define LVM_DELETEALLITEMS (LVM_FIRST + 9)
#define LVM_GETNEXTITEM (LVM_FIRST + 12)
#define LVM_SETITEMSTATE (LVM_FIRST + 43)
#define LVM_GETITEMSTATE (LVM_FIRST + 44)
#define LVM_SETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 54)
#define LVM_GETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 55)
#define LVM_GETITEMW (LVM_FIRST + 75)
#define LVM_SETITEMW (LVM_FIRST + 76)
#define LVM_INSERTITEMW (LVM_FIRST + 77)
#define LVM_INSERTCOLUMNW (LVM_FIRST + 97)
#define LVM_GETITEMTEXTW (LVM_FIRST + 115)
#define LVM_SETITEMTEXTW (LVM_FIRST + 116)
#define LVNI_ALL 0x0000
#define LVNI_SELECTED 0x0002
#define LVN_FIRST (0U - 100U)
#define LVN_ITEMCHANGED (LVN_FIRST - 1)

struct LVCOLUMNW {
    UINT mask;
    int fmt;
    int cx;
    LPWSTR pszText;
    int cchTextMax;
    int iSubItem;
};
struct LVITEMW {
    UINT mask;
    int iItem;
    int iSubItem;
    UINT state;
    UINT stateMask;
    LPWSTR pszText;
    int cchTextMax;
    int iImage;
    LPARAM lParam;
};
struct NMLISTVIEW {
    NMHDR hdr;
    int iItem;
    int iSubItem;
    UINT uNewState;
    UINT uOldState;
    UINT uChanged;
    POINT ptAction;
    LPARAM lParam;
};

// ---- Tree view ----
#define TVN_FIRST (0U - 400U)
#define TVN_SELCHANGEDW (TVN_FIRST - 51)

// ---- Date and time picker ----
#define DTS_SHORTDATEFORMAT 0x0000
#define DTS_TIMEFORMAT 0x0009
#define GDT_ERROR (-1)
#define GDT_VALID 0
#define DTM_FIRST 0x1000
#define DTM_GETSYSTEMTIME (DTM_FIRST + 1)
#define DTM_SETSYSTEMTIME (DTM_FIRST + 2)
#define DTN_FIRST (0U - 740U)
#define DTN_DATETIMECHANGE (DTN_FIRST - 19)
struct NMDATETIMECHANGE {
    NMHDR nmhdr;
    DWORD dwFlags;
    SYSTEMTIME st;
};

// ---- Window text ----
BOOL SetWindowTextW(HWND hwnd, LPCWSTR text);
int GetWindowTextW(HWND hwnd, LPWSTR buffer, int size);
int GetWindowTextLengthW(HWND hwnd);

// ---- Dialogs ----
using DLGPROC = INT_PTR(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);

// Runs the template `name` (MAKEINTRESOURCEW(id)) modally: the owner is disabled, the dialog gets
// WM_INITDIALOG with `param`, and the call returns what EndDialog was given; -1 when the dialog
// could not be made. A WM_QUIT that arrives meanwhile ends the dialog and is posted again.
INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR name, HWND owner, DLGPROC proc, LPARAM param);
// The same dialog modeless (ShowWindow, IsDialogMessageW and DestroyWindow are the caller's).
HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR name, HWND owner, DLGPROC proc, LPARAM param);
BOOL EndDialog(HWND dialog, INT_PTR result);
// Esc, Enter and Tab for the dialog: Esc sends WM_COMMAND IDCANCEL, Enter the default button's id
// (IDOK without one), Tab and Shift+Tab (not with Ctrl) move the focus to the next or previous
// tab stop. TRUE when the message was the dialog's, handled here or dispatched.
BOOL IsDialogMessageW(HWND dialog, LPMSG msg);
// The tab stop (WS_TABSTOP, visible, enabled) after `control` in the dialog's order, or before it
// when `previous`; the order wraps around. Without a control (or one not in the dialog): the
// first (last) tab stop. Null when the dialog has none.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND control);
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int size);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);

inline INT_PTR DialogBoxParam(HINSTANCE i, LPCWSTR n, HWND o, DLGPROC p, LPARAM l) {
    return DialogBoxParamW(i, n, o, p, l);
}
inline BOOL SetWindowText(HWND hwnd, LPCWSTR text) {
    return SetWindowTextW(hwnd, text);
}
inline BOOL SetDlgItemText(HWND dialog, int id, LPCWSTR text) {
    return SetDlgItemTextW(dialog, id, text);
}
inline LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    return SendDlgItemMessageW(dialog, id, message, wParam, lParam);
}

namespace plat {

// One control of a dialog template; coordinates are pixels in the dialog's client area.
struct DialogItem {
    std::wstring className;
    int id = 0;
    std::wstring text;
    RECT rect{};
    DWORD style = 0;
};
struct DialogTemplate {
    int id = 0;
    std::wstring title;
    SIZE size{}; // client area
    std::vector<DialogItem> items;
};

// Parses a template file's text (UTF-8); false, with the line at fault in `error`, when it is not
// one.
bool ParseDialogTemplate(const std::string& text, DialogTemplate* out, std::string* error);
// Where templates are looked up as "<id>.dlg": the program's "Dialogs" folder unless set.
void SetDialogTemplateFolder(const std::filesystem::path& folder);
bool LoadDialogTemplate(int id, DialogTemplate* out, std::string* error);
// CreateDialogParamW and DialogBoxParamW on a template made by the program.
HWND CreateDialogFromTemplate(HINSTANCE instance, const DialogTemplate& t, HWND owner, DLGPROC proc,
                              LPARAM param);
INT_PTR DialogBoxFromTemplate(HINSTANCE instance, const DialogTemplate& t, HWND owner, DLGPROC proc,
                              LPARAM param);

// Centres `hwnd` on `over` (its owner when null; the work area of its screen without one), kept
// inside that work area.
BOOL CenterWindow(HWND hwnd, HWND over = nullptr);

} // namespace plat
