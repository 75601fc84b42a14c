// "caption": the area of a layout by which the user moves the frameless host window (a press
// and drag runs the system's move, unless the host is maximised) and maximises or restores a
// resizable host (a double click). It draws like any window; it shows no pushed state and sends
// no click.
//
// The system's move starts at the first pointer move with the button held, not at the press: a
// window manager that is asked to move on a press may receive the request after a quick release and
// then go on moving without a button, which ate double clicks. A press and release without drag
// moves nothing, as the system's move loop.
#pragma once

#include <ui/core/DxWindow.h>

namespace ZeDiruvu {

// The system commands the caption sends its host: a move with the mouse, maximise, restore (the
// command plus the caption hit code 2).
enum : UINT {
    DX_SC_DRAGMOVE = 0xF012,
    DX_SC_MAXIMIZE_CAPTION = 0xF032,
    DX_SC_RESTORE_CAPTION = 0xF122,
};

class CDxCaption : public CDxWindow {
public:
    static LPCSTR GetTagName() { return "caption"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    LPCSTR GetBaseClassName() const override { return CDxWindow::GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override {
        return DxTagEquals(GetTagName(), tag) || CDxWindow::IsKindOf(tag);
    }
    BOOL ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    BOOL IsTracking() const { return m_pressed; }

private:
    HWND Host() const;
    void OnPress(int x, int y);
    void OnDrag(WPARAM keys, int x, int y);
    void StartMove();
    void OnDoubleClick();

    BOOL m_pressed = FALSE;
    POINT m_pressPoint = {0, 0};
};

} // namespace ZeDiruvu
