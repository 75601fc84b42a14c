/*
 * Shows the about dialog: start-up centres it and replaces its texts from the language file, and
 * painting draws the icon from a picture file that is loaded anew on each WM_PAINT.
 */
#include "player/options/DlgAbout.h"

#include "foundations/AppPaths.h"
#include "foundations/LanguageMgr.h"

#include <platform/dialogs.h>
#include <platform/gdiplus.h>

#include <memory>

CString AboutIconPath() {
    return GetAppDirectory() + L"TOSKPlayer.png";
}

LRESULT CDlgAbout::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    CenterWindow(::GetParent(m_hWnd));
    ApplyLanguage();
    return TRUE;
}

void CDlgAbout::ApplyLanguage() {
    const CLanguageMgr* lang = CSingleton<CLanguageMgr>::GetInstance();
    if (!lang)
        return;
    // A text the file lacks stays the template's.
    auto text = [&](HWND window, LPCSTR key) {
        // The current text serves as the default, so at most 255 characters of it survive.
        wchar_t shown[256] = {};
        ::GetWindowTextW(window, shown, 256);
        ::SetWindowTextW(window, lang->GetString("FORM_ABOUT", key, shown).GetString());
    };
    text(m_hWnd, "WINDOW_TITLE");
    text(GetDlgItem(IDOK), "BUTTON_OK");
}

LRESULT CDlgAbout::OnPaint(UINT, WPARAM, LPARAM, BOOL& handled) {
    PAINTSTRUCT ps;
    // BeginPaint also validates the update region; without it WM_PAINT would keep coming.
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    if (dc) {
        std::unique_ptr<Gdiplus::Image> icon(Gdiplus::Image::FromFile(AboutIconPath().GetString()));
        if (icon && icon->GetLastStatus() == Gdiplus::Ok) {
            Gdiplus::Graphics graphics(dc);
            // Scales the picture to 48 by 48 pixels: 68 - 20 and 72 - 24.
            graphics.DrawImage(icon.get(), kIconRect.left, kIconRect.top,
                               kIconRect.right - kIconRect.left, kIconRect.bottom - kIconRect.top);
        }
    }
    ::EndPaint(m_hWnd, &ps);
    handled = TRUE;
    return 0;
}

LRESULT CDlgAbout::OnClose(WORD, WORD id, HWND, BOOL&) {
    // The id is the button's, so the caller gets IDOK or IDCANCEL.
    EndDialog(id);
    return 0;
}
