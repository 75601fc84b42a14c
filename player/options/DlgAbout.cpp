#include "player/options/DlgAbout.h"

#include "foundations/AppPaths.h"

#include <platform/dialogs.h>
#include <platform/gdiplus.h>

#include <memory>

CString AboutIconPath() {
    return GetAppDirectory() + L"TOSKPlayer.png";
}

LRESULT CDlgAbout::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    CenterWindow(::GetParent(m_hWnd));
    return TRUE;
}

LRESULT CDlgAbout::OnPaint(UINT, WPARAM, LPARAM, BOOL& handled) {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    if (dc) {
        std::unique_ptr<Gdiplus::Image> icon(Gdiplus::Image::FromFile(AboutIconPath().GetString()));
        if (icon && icon->GetLastStatus() == Gdiplus::Ok) {
            Gdiplus::Graphics graphics(dc);
            graphics.DrawImage(icon.get(), kIconRect.left, kIconRect.top,
                               kIconRect.right - kIconRect.left, kIconRect.bottom - kIconRect.top);
        }
    }
    ::EndPaint(m_hWnd, &ps);
    handled = TRUE;
    return 0;
}

LRESULT CDlgAbout::OnClose(WORD, WORD id, HWND, BOOL&) {
    EndDialog(id);
    return 0;
}
