// How the main window reads and sets its two volume controls (layout tag "VolumeWnd", ids 10341
// and 10353). The control class belongs to the program's start-up code, which registers its
// window factory and installs these two entries; until then the frame remembers the volumes it
// set itself (50 at first), so it works with any control behind the tag.
#pragma once

#include <ui/core/DxWindow.h>

#include <functional>

struct VolumeAccess {
    // The control's volume, 0 to 100.
    std::function<int(ZeDiruvu::CDxWindow* control)> get;
    // Shows a volume without a notification.
    std::function<void(ZeDiruvu::CDxWindow* control, int volume)> set;

    static VolumeAccess& Program();
};

// The volume controls' notification code (DXN_VOLUME_CHANGED): the sender's id is the record's
// idFrom; the frame reads the volume from the control.
constexpr UINT kVolumeChangedCode = 100;
