// What an item panel asks of the list or tree that holds it: its rectangle, the mouse capture on
// its behalf and whether its invalidations wait for the owner's next paint.
#pragma once

#include <platform/types.h>

namespace ZeDiruvu {

class CDxItemPanel;

class CDxItemContainer {
public:
    virtual ~CDxItemContainer() = default;

    // The owner takes the mouse capture for the item (TRUE) or gives it up (FALSE).
    virtual void SetItemCapture(CDxItemPanel* item, BOOL capture) = 0;
    // The item's rectangle in host coordinates; FALSE (and an empty rectangle) when not shown.
    virtual BOOL GetItemRect(CDxItemPanel* item, RECT* rect) = 0;
    // TRUE: an item's invalidation goes to the owner as an invalidated rectangle; FALSE: the item
    // repaints at once.
    virtual BOOL IsItemRedrawDelayed() = 0;
};

} // namespace ZeDiruvu
