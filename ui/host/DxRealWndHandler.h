// What a host does for the "realwnd" nodes of its tree: create, place and destroy the real child
// windows they stand for.
#pragma once

#include <platform/types.h>

namespace ZeDiruvu {

class CDxRealWnd;

class IDxRealWndHandler {
public:
    virtual HWND CreateRealWnd(CDxRealWnd* node) = 0;
    // Non-zero: the new child window takes the keyboard focus.
    virtual int OnRealWndCreated(CDxRealWnd* node) = 0;
    virtual int DestroyRealWnd(CDxRealWnd* node) = 0;
    virtual int MoveRealWnd(CDxRealWnd* node) = 0;

protected:
    ~IDxRealWndHandler() = default;
};

} // namespace ZeDiruvu
