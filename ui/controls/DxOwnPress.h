// Whether the left release a list gets ends a press that landed on it. A list takes no capture,
// so a release comes to it wherever the button was pressed: a press elsewhere dragged onto its
// rows and let go there is no click of the list and selects nothing. The list shows this every
// mouse message before it handles it.
#pragma once

#include <platform/types.h>
#include <platform/user.h>

#include <utility>

namespace ZeDiruvu {

class CDxOwnPress {
public:
    void See(UINT message, WPARAM keys) {
        switch (message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            m_pressed = true;
            break;
        // The pointer left the list: its release goes elsewhere, or comes back without a press.
        case WM_MOUSELEAVE:
            m_pressed = false;
            break;
        // The button is up: its release went to another window or a modal loop.
        case WM_MOUSEMOVE:
            if (!(keys & MK_LBUTTON))
                m_pressed = false;
            break;
        default:
            break;
        }
    }
    // At a release: true when it ends the list's own press.
    bool Released() { return std::exchange(m_pressed, false); }

private:
    bool m_pressed = false;
};

} // namespace ZeDiruvu
