// A watcher of a host window's message loop: a host asks its filters, last added first, before
// it translates each message, and a filter that returns TRUE consumes the message.
#pragma once

#include <platform/types.h>
#include <platform/user.h>

// Sent to a host window: wParam 1 adds the filter in lParam, 0 removes it.
#define WM_DX_MESSAGEFILTER 0x04C8u

namespace ZeDiruvu {

class CDxMessageFilter {
public:
    virtual BOOL PreTranslateMessage(MSG* msg) = 0;

protected:
    ~CDxMessageFilter() = default;
};

LRESULT DxAddMessageFilter(CDxMessageFilter* filter, HWND host);
LRESULT DxRemoveMessageFilter(CDxMessageFilter* filter, HWND host);

} // namespace ZeDiruvu
