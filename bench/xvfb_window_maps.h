// The moments at which windows come on a private X screen: an X client on the root window that
// notes, as the X server reports them, each map of a top-level window (a window manager's frame
// or a window it does not manage) and each unmap, with the time it read it. The first pictures a
// window shows after its map are then read from the screen (xvfb_screen.h). Asked to, it iconifies
// the first window that maps the moment it reads the map, as a user or a window manager's rule
// does (ICCCM WM_CHANGE_STATE to the window manager).
#pragma once

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>

namespace xvfb_screen {

class WindowMaps {
public:
    using Clock = std::chrono::steady_clock;

    struct Event {
        Clock::time_point at;
        uint32_t window;
        bool mapped; // false: unmapped
    };

    explicit WindowMaps(const std::string& display, bool iconifyFirst = false)
        : m_iconify(iconifyFirst) {
        m_connection = xcb_connect(display.c_str(), nullptr);
        if (!m_connection || xcb_connection_has_error(m_connection))
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        if (!screen)
            return;
        m_root = screen->root;
        m_changeState = Atom("WM_CHANGE_STATE");
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_void_cookie_t cookie = xcb_change_window_attributes_checked(m_connection, screen->root,
                                                                        XCB_CW_EVENT_MASK, &mask);
        if (xcb_generic_error_t* error = xcb_request_check(m_connection, cookie)) {
            std::free(error);
            return;
        }
        m_ready = true;
        m_thread = std::thread([this] { Run(); });
    }
    ~WindowMaps() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_connection)
            xcb_disconnect(m_connection);
    }
    WindowMaps(const WindowMaps&) = delete;
    WindowMaps& operator=(const WindowMaps&) = delete;

    bool Ready() const { return m_ready; }

    // Every map and unmap so far, oldest first.
    std::vector<Event> Events() const {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_events;
    }

    // Returns once the X server has answered a request sent now: it has then done all it was
    // asked before, the drawing of a map that was reported included.
    void Sync() const {
        std::free(
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    // The first map at or after `since`, none yet.
    std::optional<Event> FirstMapSince(Clock::time_point since) const {
        std::lock_guard<std::mutex> lock(m_lock);
        for (const Event& e : m_events)
            if (e.mapped && e.at >= since)
                return e;
        return std::nullopt;
    }

private:
    void Run() {
        pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        while (!m_stop) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                Note(event);
                std::free(event);
            }
            if (xcb_connection_has_error(m_connection))
                return;
            poll(&fd, 1, 5);
        }
    }

    void Note(const xcb_generic_event_t* event) {
        const auto now = Clock::now();
        const uint8_t type = event->response_type & 0x7F;
        std::lock_guard<std::mutex> lock(m_lock);
        if (type == XCB_MAP_NOTIFY) {
            const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
            if (!map->override_redirect) { // a menu or tooltip is no window of a program's start
                m_events.push_back(Event{now, map->window, true});
                if (m_iconify) {
                    m_iconify = false;
                    Iconify(map->window);
                }
            }
        } else if (type == XCB_UNMAP_NOTIFY) {
            const auto* unmap = reinterpret_cast<const xcb_unmap_notify_event_t*>(event);
            m_events.push_back(Event{now, unmap->window, false});
        }
    }

    xcb_atom_t Atom(const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }

    // The program's own window inside a window manager's frame: the one with a WM_CLASS.
    xcb_window_t Client(xcb_window_t window, int depth = 0) {
        xcb_get_property_reply_t* state = xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_ANY, 0, 2),
            nullptr);
        const bool managed = state && state->type != XCB_ATOM_NONE;
        std::free(state);
        if (managed)
            return window;
        xcb_window_t found = XCB_WINDOW_NONE;
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr);
        if (tree && depth < 4) {
            const xcb_window_t* children = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i)
                found = Client(children[i], depth + 1);
        }
        std::free(tree);
        return found;
    }

    void Iconify(xcb_window_t frame) {
        const xcb_window_t client = Client(frame);
        if (client == XCB_WINDOW_NONE)
            return;
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = client;
        message.type = m_changeState;
        message.data.data32[0] = 3; // IconicState
        xcb_send_event(m_connection, 0, m_root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(m_connection);
    }

    xcb_connection_t* m_connection = nullptr;
    bool m_iconify = false;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_atom_t m_changeState = XCB_ATOM_NONE;
    bool m_ready = false;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_lock;
    std::vector<Event> m_events;
    std::thread m_thread;
};

} // namespace xvfb_screen
