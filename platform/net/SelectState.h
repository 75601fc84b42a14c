// The WinSock event rules of one WSAAsyncSelect registration, without any descriptor: what a
// probe of the socket found goes in, the events to post come out, and the calls that re-enable
// an event (recv, a send that would block, accept) arm it again.
//
// Rules kept from WinSock:
// - FD_CONNECT: once, when a connect in progress ends, with its error; on success FD_WRITE
//   follows. A failed connect posts nothing else.
// - FD_READ: when bytes are readable; then not again until the next recv.
// - FD_OOB: when urgent data is pending; then not again until the next recv.
// - FD_WRITE: once the socket is connected; then not again until a send would block.
// - FD_ACCEPT: when a connection is pending on a listening socket; then not again until accept.
// - FD_CLOSE: once, when the peer ended the stream and the bytes before the end have been read
//   (at once when FD_READ is not selected), or at once with the error of a reset connection.
//   Nothing is posted after it.
#pragma once

#include <cstdint>

namespace plat::net {

// Where a socket is in its life, as far as its events are concerned.
enum class SocketPhase : uint8_t {
    Idle,       // created or bound, not connecting
    Connecting, // a connect is in progress
    Connected,  // connected (also accepted sockets and socket pairs)
    Listening,  // listen() succeeded
    Done,       // FD_CLOSE was made or the connect failed: no further events
};

// What a probe of the socket found.
struct Readiness {
    bool readable = false;   // data or the end of the stream can be read
    bool writable = false;   // send would not block
    bool urgent = false;     // out-of-band data is pending
    bool peerClosed = false; // the peer ended its side (or the connection hung up)
    bool hungUp = false;     // both directions are over: nothing more can be written
    bool failed = false;     // the socket has an error
    uint32_t bytes = 0;      // bytes readable now
    int error = 0;           // the socket's pending error as a WinSock number (0: none)
};

struct SelectEvent {
    uint16_t event; // one FD_* bit
    uint16_t error; // WinSock error number or 0
};

// Conditions the notifier must watch so that an armed event can be made.
constexpr uint32_t kWatchIn = 1;     // readable
constexpr uint32_t kWatchOut = 2;    // writable
constexpr uint32_t kWatchUrgent = 4; // out-of-band data
constexpr uint32_t kWatchHangUp = 8; // the peer ended its side

class SelectState {
public:
    static constexpr int kMaxEvents = 6;

    // A new registration: the selected events, all armed.
    void Select(long mask);
    long Mask() const { return m_mask; }

    // Re-enabling calls.
    void OnRecv();
    void OnSendWouldBlock();
    void OnAccept();

    // The events to post for what a probe found, in the order WinSock posts them; they are
    // disarmed. May move the phase on (connect done, stream closed). Returns the count.
    int Collect(SocketPhase& phase, const Readiness& ready, SelectEvent out[kMaxEvents]);

    // What to watch next (kWatch* bits); 0 when no event can be made until a re-enabling call.
    uint32_t Interest(SocketPhase phase) const;

private:
    bool Wants(long event) const { return (m_mask & event) && (m_armed & event); }
    void Emit(long event, int error, SelectEvent out[], int& count);

    long m_mask = 0;
    long m_armed = 0;
    bool m_peerClosed = false;
    bool m_hungUp = false;
};

} // namespace plat::net
