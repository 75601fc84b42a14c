/*
 * Keeps the process-wide function that delivers socket messages, atomic so that threads can swap
 * and read it; while none is set, messages are dropped.
 */
#include "socket_table.h"

#include <atomic>

namespace plat {
namespace {

std::atomic<SocketMessagePoster> g_poster{nullptr};

BOOL DropMessage(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

} // namespace

void SetSocketMessagePoster(SocketMessagePoster poster) {
    g_poster.store(poster);
}

namespace net {

SocketMessagePoster CurrentPoster() {
    // Loaded once, so the pointer tested is the pointer returned.
    SocketMessagePoster p = g_poster.load();
    return p ? p : &DropMessage;
}

} // namespace net
} // namespace plat
