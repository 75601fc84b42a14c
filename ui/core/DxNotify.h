// The notification record and the framework's notification codes. Records begin like a Win32
// NMHDR; the fields after `code` depend on the code. Fields that may carry a pointer (the sending
// window, user data) are pointer-sized: nothing of these records is stored or sent.
#pragma once

#include <platform/types.h>

namespace ZeDiruvu {

// The id under which a host sends every record to its real window as WM_NOTIFY.
constexpr UINT_PTR DX_NOTIFY_ID = 2000;

struct DXNMHDR {
    HWND hwndFrom; // always NULL for windowless senders
    UINT_PTR idFrom;
    UINT code;
};

// The common form: the click and the real-window codes.
struct DXNMCOMMON : DXNMHDR {
    UINT_PTR id;
    LONG_PTR param; // the user data for DXN_CLICK, the sending window for the real-window codes
};

enum : UINT {
    DXN_CLICK = 1,
    DXN_TAB_SELCHANGING = 9,
    DXN_TAB_SELCHANGED = 10,
    DXN_TAB_HOTENTER = 11,
    DXN_TAB_HOTLEAVE = 12,
    DXN_SCROLL = 14,
    DXN_ITEM_CHILD_NOTIFY = 15,
    DXN_ITEM_MESSAGE = 16,
    DXN_LISTBOXEX_DRAWITEM = 17,
    DXN_SELCHANGING = 18,
    DXN_DROPLIST_SELECT = 19,
    DXN_TREEBOX_DRAWITEM = 20,
    DXN_TREE_SELCHANGING = 21,
    DXN_TREE_SELCHANGED = 22,
    DXN_TREE_HOVER = 23,
    DXN_EDIT = 25,
    DXN_SLIDER = 26,
    DXN_LIST_DBLCLK = 28,
    DXN_HEADER_ITEMCLICK = 31,
    DXN_HEADER_TRACK = 32,
    DXN_HEADER_ENDTRACK = 33,
    DXN_HEADER_ORDERCHANGED = 34,
    DXN_VOLUME_CHANGED = 100,
    DXN_REALWND_CREATE = 1000,
    DXN_REALWND_CREATED = 1001,
    DXN_REALWND_DESTROY = 1002,
    DXN_REALWND_MOVE = 1003,
};

} // namespace ZeDiruvu
