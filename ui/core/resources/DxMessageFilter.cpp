/*
 * Adds or removes a message filter by sending the host window a synchronous message; the return
 * value is the host window's answer.
 */
#include "ui/core/resources/DxMessageFilter.h"

namespace ZeDiruvu {

LRESULT DxAddMessageFilter(CDxMessageFilter* filter, HWND host) {
    return SendMessageW(host, WM_DX_MESSAGEFILTER, 1, reinterpret_cast<LPARAM>(filter));
}

LRESULT DxRemoveMessageFilter(CDxMessageFilter* filter, HWND host) {
    return SendMessageW(host, WM_DX_MESSAGEFILTER, 0, reinterpret_cast<LPARAM>(filter));
}

} // namespace ZeDiruvu
