// The process's sockets: handle to descriptor, the phase of each socket, its WSAAsyncSelect
// registration, and the notifier thread that watches registered sockets in epoll and posts their
// events.
#pragma once

#include "SelectState.h"

#include <platform/winsock.h>

#include <functional>
#include <memory>

namespace plat::net {

struct SocketEntry {
    int fd = -1;
    SOCKET handle = INVALID_SOCKET;
    SocketPhase phase = SocketPhase::Idle;
    bool nonBlocking = false;

    // The registration (hwnd null: none).
    HWND hwnd = nullptr;
    UINT msg = 0;
    uint32_t generation = 0;
    SelectState select;

    // The epoll side: whether the descriptor is in the set, and what is enabled (0: disabled).
    bool inEpoll = false;
    uint32_t watching = 0;
};

// Every call is thread-safe. Functions that take a handle fail with WSAENOTSOCK (last error set)
// when the handle names no open socket.
// The function that delivers event messages (PostMessage unless a test installed another).
SocketMessagePoster CurrentPoster();

class SocketTable {
public:
    static SocketTable& Instance();

    // Takes over an open descriptor and returns its new handle (INVALID_SOCKET with WSAENOBUFS
    // when the table cannot grow).
    SOCKET Add(int fd, SocketPhase phase, bool nonBlocking);
    // The descriptor, or -1.
    int Descriptor(SOCKET s);
    // Runs `change` on the entry under the table's lock and then brings the notifier's watch in
    // line with the entry. False when the handle is unknown.
    bool Update(SOCKET s, const std::function<void(SocketEntry&)>& change);
    // Forgets the socket and returns its descriptor (still open), or -1.
    int Remove(SOCKET s);

    // Registers (or with a null window or no events, cancels) the socket's event messages.
    bool Select(SOCKET s, HWND hwnd, UINT msg, long events);
    // The socket accepted by `listener` inherits its registration.
    SOCKET AddAccepted(SOCKET listener, int fd);

    // Waits until the notifier has handled everything that was ready when called (tests use it
    // to show that an event was not made). Returns at once when no notifier runs.
    void Flush();

private:
    SocketTable();
    ~SocketTable();
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace plat::net
