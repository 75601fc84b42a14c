// One video pane: a real child window (black) that a decoder draws pictures into through its
// video target, inside the margins {2, 15, 2, 2}; the pane itself draws a one-pixel frame (green
// when selected, grey otherwise) and a title bar from (2, 2) to (width - 2, 15). A left click
// selects it, a double click maximises or restores it, a right click asks the owner for full
// screen; an expose repaints the frame and title and has the decoder show the last picture again.
#pragma once

#include <ui/host/DxAtlWnd.h>

#include "decoder/common/MediaFormat.h"

#include <platform/cstring.h>

class CVideoWnd;

// What the decoders are told to keep out of.
inline constexpr VideoMargins kPaneMargins{2, 15, 2, 2};
inline constexpr COLORREF kPaneSelectedColor = 0x00FF00;
inline constexpr COLORREF kPaneFrameColor = 0x444444;
inline constexpr COLORREF kPaneTitleColor = 0x464646;
inline constexpr UINT kPaneControlId = 255;

class CVideoItem : public ZeDiruvu::CAtlWnd {
public:
    CVideoItem(CVideoWnd* owner, int index);

    BOOL ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;
    void DrawBackground(HDC dc) override;

    // Stores the rectangle as the normal one and moves the window there.
    void SetRect(const RECT& rect);
    // Moves the window without storing the rectangle.
    void Move(const RECT& rect);
    // Back to the normal rectangle; not maximised.
    void Restore();
    void SetSelected(BOOL selected);
    void SetTitle(LPCWSTR text);
    void ClearTitle() { SetTitle(L""); }
    // Forgets the last picture a decoder showed here; the pane shows black until the next one.
    void ClearPicture();
    // Focus, and selection through the owner.
    void Activate();
    void ToggleMaximise();

    // Writes the last picture the decoder showed in this pane as a BMP file. FALSE (and no file
    // left at `path`) when the pane has shown no picture or the file cannot be written.
    BOOL CapturePicture(LPCWSTR path);

    int GetIndex() const { return m_index; }
    HWND GetHwnd() const { return m_hWnd; }
    BOOL IsSelected() const { return m_selected; }
    BOOL IsMaximised() const { return m_maximised; }
    const RECT& GetNormalRect() const { return m_normal; }
    const CString& GetTitle() const { return m_title; }

private:
    // Invalidates the frame and title areas only (with erasing), never the picture.
    void InvalidateFrame();
    // Shows the last picture again inside the margins of the pane's present size (an expose or
    // a resize while paused or stopped: not every decoder redraws by itself, and after the end
    // of a recording none does).
    void RedrawPicture();

    CVideoWnd* m_owner;
    RECT m_normal{};
    BOOL m_maximised = FALSE;
    BOOL m_selected = FALSE;
    int m_index;
    CString m_title;
};
