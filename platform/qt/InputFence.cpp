#include "InputFence.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

namespace plat::qt {

InputFence::InputFence(xcb_connection_t* connection) : m_connection(connection) {
    // Never shown: an X window of this process that nothing else sees or draws on.
    setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    create();
}

bool InputFence::Pass(int limitMs) {
    // An Expose the server sends us travels as the input does: from the server in its order,
    // then through Qt's queue of window system events to this window. Sent with no event mask it
    // goes to the window's maker only.
    xcb_expose_event_t expose{};
    expose.response_type = XCB_EXPOSE;
    expose.window = static_cast<xcb_window_t>(winId());
    expose.width = 1;
    expose.height = 1;
    xcb_send_event(m_connection, 0, expose.window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&expose));
    xcb_flush(m_connection);
    QDeadlineTimer limit(limitMs, Qt::PreciseTimer);
    QTimer wake; // a wait below ends by the limit if the server never answers
    wake.setSingleShot(true);
    wake.start(limitMs);
    while (!m_seen && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents |
                                        QEventLoop::ExcludeSocketNotifiers);
    return m_seen;
}

bool InputFence::event(QEvent* event) {
    if (event->type() == QEvent::Expose) {
        m_seen = true;
        return true;
    }
    return QWindow::event(event);
}

} // namespace plat::qt
