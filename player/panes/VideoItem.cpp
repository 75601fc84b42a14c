/*
 * Turns the window messages of one pane into calls on its owner and keeps the pane's border, title
 * and last picture on screen. Clicks go to CVideoWnd, which settles selection and maximising and
 * calls back into SetSelected, Move and Restore. Pictures reach the pane through the video target
 * registered for its window handle, from WM_CREATE until WM_DESTROY. A change of title or
 * selection invalidates just the border, and WM_ERASEBKGND then repaints it and shows the picture
 * again.
 */
#include "player/panes/VideoItem.h"

#include "player/panes/VideoWnd.h"

#include <ui/core/resources/DxDC.h>
#include <ui/core/resources/DxFontManager.h>

#include <platform/files.h>
#include <platform/gdi.h>
#include <platform/media/video_target.h>
#include <platform/user_display.h>

#include <filesystem>
#include <system_error>

namespace {

void Fill(HDC dc, const RECT& rect, COLORREF color) {
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

} // namespace

CVideoItem::CVideoItem(CVideoWnd* owner, int index) : m_owner(owner), m_index(index) {
    SetBkColor(RGB(0, 0, 0));
}

BOOL CVideoItem::ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                      LRESULT& result) {
    switch (message) {
    case WM_LBUTTONDOWN:
        result = DefWindowProc(message, wParam, lParam);
        Activate();
        return TRUE;
    case WM_LBUTTONDBLCLK:
        result = DefWindowProc(message, wParam, lParam);
        ToggleMaximise();
        return TRUE;
    case WM_RBUTTONDOWN:
        result = DefWindowProc(message, wParam, lParam);
        if (m_owner && m_owner->onRightClick)
            m_owner->onRightClick();
        return TRUE;
    // The base class goes first, because a background painted later would cover the picture that
    // the decoder and RedrawPicture put back. The result 1 tells the system that erasing is done.
    case WM_ERASEBKGND:
        CAtlWnd::ProcessWindowMessage(hwnd, message, wParam, lParam, result);
        if (m_owner)
            m_owner->RefreshPlay(m_index);
        // Also once the recording has ended or was stopped: the pane keeps its last picture,
        // and no decoder draws it at the pane's new size any more.
        RedrawPicture();
        result = 1;
        return TRUE;
    case WM_CREATE:
        // The pane's target exists before the decoders draw, so that it always knows the pane's
        // size (the window manager tells it of every later change).
        plat::VideoTargetFor(hwnd)->SetClientSize(0, 0);
        break;
    case WM_SIZE:
        if (auto target = plat::FindVideoTarget(hwnd))
            target->SetClientSize(LOWORD(lParam), HIWORD(lParam));
        break;
    case WM_DESTROY:
        plat::RemoveVideoTarget(hwnd);
        break;
    default:
        break;
    }
    return CAtlWnd::ProcessWindowMessage(hwnd, message, wParam, lParam, result);
}

void CVideoItem::DrawBackground(HDC dc) {
    const RECT client = ZeDiruvu::GetClientRectOrEmpty(m_hWnd);
    Fill(dc, client, GetBkColor());
    HBRUSH frame = CreateSolidBrush(m_selected ? kPaneSelectedColor : kPaneFrameColor);
    FrameRect(dc, &client, frame);
    DeleteObject(frame);
    // In a pane 320 pixels wide the bar runs from x 2 up to 318 and from y 2 up to 15, where the
    // picture area starts.
    RECT title{2, 2, client.right - 2, 15};
    Fill(dc, title, kPaneTitleColor);
    if (m_title.IsEmpty())
        return;
    HFONT font = nullptr;
    if (auto* fonts = ZeDiruvu::CDxFontManager::GetInstance())
        font = fonts->GetFont(0, L"");
    // Without a font the text is drawn in whatever font the context already has, and nothing needs
    // selecting back at the end.
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColor = SetTextColor(dc, RGB(255, 255, 255));
    DrawTextW(dc, m_title.GetString(), -1, &title, DT_VCENTER);
    SetTextColor(dc, oldColor);
    SetBkMode(dc, oldMode);
    if (old)
        SelectObject(dc, old);
}

void CVideoItem::SetRect(const RECT& rect) {
    // This holds for a maximised pane too: the owner's Layout calls SetRect and then Move, so a
    // later Restore lands in the pane's new cell.
    m_normal = rect;
    Move(rect);
}

void CVideoItem::Move(const RECT& rect) {
    if (m_hWnd)
        MoveWindow(m_hWnd, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                   TRUE);
}

void CVideoItem::Restore() {
    m_maximised = FALSE;
    Move(m_normal);
}

void CVideoItem::SetSelected(BOOL selected) {
    m_selected = selected;
    InvalidateFrame();
}

void CVideoItem::SetTitle(LPCWSTR text) {
    m_title = text ? text : L"";
    InvalidateFrame();
}

void CVideoItem::ClearPicture() {
    if (!m_hWnd)
        return;
    // The target is cleared before the repaint is requested, so that RedrawPicture finds no
    // picture to bring back during the erase.
    if (const auto target = plat::FindVideoTarget(m_hWnd))
        target->Clear();
    InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CVideoItem::Activate() {
    if (m_hWnd)
        SetFocus(m_hWnd);
    if (m_owner)
        m_owner->SelectPane(this);
}

void CVideoItem::ToggleMaximise() {
    Activate();
    m_maximised = !m_maximised;
    if (m_owner)
        m_owner->MaximisePane(this, m_maximised);
}

BOOL CVideoItem::CapturePicture(LPCWSTR path) {
    if (!path || !*path)
        return FALSE;
    const std::filesystem::path file = plat::Utf8Path(path);
    // With an error code argument a failed removal does not throw; the capture simply goes on.
    std::error_code ignored;
    std::filesystem::remove(file, ignored); // an older snapshot never passes for this one
    const auto target = m_hWnd ? plat::FindVideoTarget(m_hWnd) : nullptr;
    if (!target || !target->HasPicture())
        return FALSE;
    return target->SaveBmp(file) ? TRUE : FALSE;
}

void CVideoItem::RedrawPicture() {
    const auto target = plat::FindVideoTarget(m_hWnd);
    if (!target || !target->HasPicture())
        return;
    const RECT client = ZeDiruvu::GetClientRectOrEmpty(m_hWnd);
    // A client area of 320 x 240 gives {2, 15, 318, 238}. A pane too small to leave room between
    // the margins is not redrawn.
    const RECT inside{client.left + kPaneMargins.Left, client.top + kPaneMargins.Top,
                      client.right - kPaneMargins.Right, client.bottom - kPaneMargins.Bottom};
    if (inside.right > inside.left && inside.bottom > inside.top)
        target->Redraw(inside);
}

void CVideoItem::InvalidateFrame() {
    if (!m_hWnd)
        return;
    const RECT client = ZeDiruvu::GetClientRectOrEmpty(m_hWnd);
    const LONG w = client.right, h = client.bottom;
    // Left, top, right and bottom strips. At 320 x 240 they are {0, 0, 2, 240}, {2, 0, 320, 15},
    // {318, 15, 320, 240} and {2, 238, 318, 240}, which leaves out exactly the picture area.
    const RECT parts[] = {{0, 0, 2, h}, {2, 0, w, 15}, {w - 2, 15, w, h}, {2, h - 2, w - 2, h}};
    for (const RECT& part : parts)
        InvalidateRect(m_hWnd, &part, TRUE);
}
