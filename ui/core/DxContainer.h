// What a windowless window asks of the host or frame that carries its tree. Windows refer to one
// another here by registry handles (DxWindowFromId), never by pointers: a handle whose window is
// gone is tolerated everywhere and simply reaches nothing.
#pragma once

#include <ui/core/DxNotify.h>

#include <platform/gdi.h>
#include <platform/types.h>

namespace ZeDiruvu {

class IDxDropTarget;

// GetDC/ReleaseDC flags.
enum : DWORD {
    DXDC_NOCLIP = 0x1,  // no clip to the rectangle, nothing presented on release
    DXDC_OVERLAP = 0x2, // paint what lies below first and what lies above on release
    DXDC_WINDOW = 0x4,  // passed through (non-client painting, animation frames)
};

class CDxContainer {
public:
    virtual ~CDxContainer() = default;

    virtual BOOL RegisterDropTarget(int windowId, IDxDropTarget* target) = 0;
    virtual BOOL RevokeDropTarget(int windowId) = 0;
    virtual LRESULT SendNotify(DXNMHDR* notify) = 0;
    virtual HWND GetHwnd() = 0;
    virtual BOOL IsLayered() = 0;
    virtual void GetHostRect(RECT* rect) = 0;
    virtual HDC GetDC(const RECT* rect, DWORD flags) = 0;
    virtual void ReleaseDC(HDC dc, const RECT* rect, DWORD flags) = 0;
    virtual void InvalidateRect(const RECT* rect) = 0;
    virtual int GetCapture() = 0;
    virtual BOOL ReleaseCapture() = 0;
    virtual int SetCapture(int windowId) = 0;
    virtual void SetFocus(int windowId) = 0;
    virtual int GetHoverWindow() = 0;
    virtual int GetFocus() = 0;
    virtual void CreateCaret(HBITMAP bitmap, int width, int height) = 0;
    virtual void ShowCaret(BOOL show) = 0;
    virtual void SetCaretPos(int x, int y) = 0;
    virtual void UpdateWindow() = 0;
};

} // namespace ZeDiruvu
