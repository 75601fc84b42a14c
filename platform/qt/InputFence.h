// A fence in the X server's stream of events to this process: an event the server sends us
// behind all the input it had taken when we asked for it. Once Qt hands the fence to its window,
// the input before it has reached the windows it was for.
#pragma once

#include <QWindow>

#include <xcb/xcb.h>

namespace plat::qt {

class InputFence final : public QWindow {
public:
    explicit InputFence(xcb_connection_t* connection);

    // Sends the fence and runs Qt's events (window system, timers, posted; no socket notifiers)
    // until it has come back, at most `limitMs` milliseconds. False when it did not come.
    bool Pass(int limitMs);

protected:
    bool event(QEvent* event) override;

private:
    xcb_connection_t* const m_connection;
    bool m_seen = false;
};

} // namespace plat::qt
