// A plain child window that paints a solid background without flicker (through an off-screen
// buffer on WM_ERASEBKGND). The player's video panes derive from it.
#pragma once

#include <ui/host/DxSimpleWnd.h>

#include <platform/gdi.h>

namespace ZeDiruvu {

class CAtlWnd : public CDxSimpleWnd {
public:
    // A child with an empty rectangle and no name, WS_CLIPSIBLINGS|WS_CLIPCHILDREN added, `id` as
    // the menu parameter; true when the window exists.
    BOOL Create(HWND parent, DWORD style, UINT id);

    BOOL ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

    // Fills the client rectangle with the background colour; subclasses paint their own.
    virtual void DrawBackground(HDC dc);

    COLORREF GetBkColor() const { return m_bkColor; }
    void SetBkColor(COLORREF color) { m_bkColor = color; }

protected:
    // Lets default creation go on; subclasses call it from their own WM_CREATE handling.
    LRESULT OnCreate();
    LRESULT OnEraseBkgnd(HDC dc);

private:
    COLORREF m_bkColor = RGB(255, 255, 255);
};

} // namespace ZeDiruvu
