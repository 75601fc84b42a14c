// The about dialog (dialog 166): the program icon, "TOSKPlayer" and "Ver: 3.40". Button 1 ends it
// with IDOK, Esc with IDCANCEL; it opens centred on its parent. Its title and button take the
// texts of the language file's form "FORM_ABOUT" ("WINDOW_TITLE", "BUTTON_OK"); without them they
// keep the template's.
#pragma once

#include <platform/atl_dialog.h>
#include <platform/cstring.h>

constexpr int IDD_ABOUT = 166;
constexpr int IDI_ABOUT_ICON = 137;
constexpr int IDC_ABOUT_NAME = 1001;
constexpr int IDC_ABOUT_VERSION = 1002;

// The picture of icon resource 137: "TOSKPlayer.png" in the program's folder.
CString AboutIconPath();

class CDlgAbout : public CDialogImpl<CDlgAbout> {
public:
    enum { IDD = IDD_ABOUT };

    BEGIN_MSG_MAP(CDlgAbout)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    COMMAND_ID_HANDLER(IDOK, OnClose)
    COMMAND_ID_HANDLER(IDCANCEL, OnClose)
    END_MSG_MAP()

    LRESULT OnInitDialog(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnPaint(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnClose(WORD code, WORD id, HWND control, BOOL& handled);

    // Where the icon is drawn, in the dialog's client area.
    static constexpr RECT kIconRect{20, 24, 68, 72};

private:
    void ApplyLanguage();
};
