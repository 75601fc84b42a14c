// Notification records of the lists and of the windows inside their rows. Fields that may carry a
// pointer are pointer-sized; nothing of these records is stored or sent.
#pragma once

#include <ui/core/DxNotify.h>

namespace ZeDiruvu {

class CDxItemPanel;
class CDxWindow;

// DXN_ITEM_CHILD_NOTIFY: a window inside an item panel sent `child`.
struct DXNMITEMCHILD : DXNMHDR {
    DXNMHDR* child;
    CDxItemPanel* item;
    CDxWindow* owner;
};

// DXN_ITEM_MESSAGE: the panel's frame took a message (the tree sends it with a null item).
struct DXNMITEMMESSAGE : DXNMHDR {
    void* item;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// DXN_LISTBOXEX_DRAWITEM: the shared panel is about to be drawn for row `index`.
struct DXNMLISTDRAWITEM : DXNMHDR {
    int index;
    BOOL hot;
    BOOL selected;
    CDxItemPanel* item;
    CDxWindow* list;
};

// DXN_SELCHANGING and DXN_DROPLIST_SELECT: `childId` is the control id under the pointer inside
// the new row (extended list box; 0 otherwise); `mouseMessage` the message that caused it.
struct DXNMLISTSEL : DXNMHDR {
    int newIndex;
    int oldIndex;
    UINT_PTR childId;
    UINT mouseMessage;
};

} // namespace ZeDiruvu
