/*
 * Decides which socket events to post from probe results, without touching a descriptor. Collect
 * turns a probe into events, disarms them and moves the phase on; the On* calls arm them again,
 * and Interest says what must be watched for the rest. A caller therefore asks Interest again
 * after each of them.
 */
#include "SelectState.h"

#include <platform/winsock.h>

namespace plat::net {

void SelectState::Select(long mask) {
    m_mask = mask & (FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE);
    // Unselected events are armed as well; Wants and Emit check the mask separately.
    m_armed = FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE;
    m_peerClosed = false;
    m_hungUp = false;
}

void SelectState::OnRecv() {
    m_armed |= FD_READ | FD_OOB;
}

void SelectState::OnSendWouldBlock() {
    m_armed |= FD_WRITE;
}

void SelectState::OnAccept() {
    m_armed |= FD_ACCEPT;
}

// Disarms even an unselected event, but writes and counts only selected ones.
void SelectState::Emit(long event, int error, SelectEvent out[], int& count) {
    m_armed &= ~event;
    if (m_mask & event)
        out[count++] = {static_cast<uint16_t>(event), static_cast<uint16_t>(error)};
}

int SelectState::Collect(SocketPhase& phase, const Readiness& ready, SelectEvent out[]) {
    int count = 0;
    if (phase == SocketPhase::Connecting) {
        if (!ready.writable && !ready.failed && !ready.peerClosed)
            return 0;
        int error = ready.error;
        // The attempt ended without a usable connection or an error number, so a refusal is
        // reported.
        if (error == 0 && !ready.writable)
            error = WSAECONNREFUSED;
        if (m_armed & FD_CONNECT)
            Emit(FD_CONNECT, error, out, count);
        if (error != 0) {
            phase = SocketPhase::Done;
            return count;
        }
        // Falls through on purpose: the same probe can give FD_CONNECT and then FD_WRITE.
        phase = SocketPhase::Connected;
    }

    if (phase == SocketPhase::Listening) {
        if (ready.readable && (m_armed & FD_ACCEPT))
            Emit(FD_ACCEPT, 0, out, count);
        return count;
    }
    if (phase != SocketPhase::Connected)
        return count;

    if (ready.failed && ready.error != 0) {
        // A reset or aborted connection: the close carries the error, nothing follows.
        if (m_armed & FD_CLOSE)
            Emit(FD_CLOSE, ready.error, out, count);
        phase = SocketPhase::Done;
        return count;
    }
    if (ready.urgent && Wants(FD_OOB))
        Emit(FD_OOB, 0, out, count);
    if (ready.bytes > 0 && Wants(FD_READ))
        Emit(FD_READ, 0, out, count);
    if (ready.writable && Wants(FD_WRITE))
        Emit(FD_WRITE, 0, out, count);
    // Readable with 0 bytes means the end of the stream.
    if (ready.peerClosed || ready.failed || (ready.readable && ready.bytes == 0))
        m_peerClosed = true;
    if (ready.hungUp || ready.failed)
        m_hungUp = true;
    // With 10 bytes unread and FD_READ selected the close waits; a later probe with 0 bytes makes
    // it. Done follows even when FD_CLOSE is not selected.
    if (m_peerClosed && (ready.bytes == 0 || !(m_mask & FD_READ))) {
        if (m_armed & FD_CLOSE)
            Emit(FD_CLOSE, 0, out, count);
        phase = SocketPhase::Done;
    }
    return count;
}

uint32_t SelectState::Interest(SocketPhase phase) const {
    switch (phase) {
    case SocketPhase::Connecting:
        return kWatchOut;
    case SocketPhase::Listening:
        return Wants(FD_ACCEPT) ? kWatchIn : 0;
    case SocketPhase::Connected: {
        // A hung-up connection reports itself all the time: watch only for the reads that are
        // still allowed (the rest of the data, then the end of the stream).
        if (m_hungUp)
            return Wants(FD_READ) ? kWatchIn : 0;
        uint32_t watch = 0;
        if (Wants(FD_READ))
            watch |= kWatchIn;
        if (Wants(FD_WRITE))
            watch |= kWatchOut;
        if (Wants(FD_OOB))
            watch |= kWatchUrgent;
        // Once the peer's end is known this watch is dropped, because the condition stays true and
        // would fire on every re-arm.
        if (!m_peerClosed && Wants(FD_CLOSE))
            watch |= kWatchHangUp;
        return watch;
    }
    case SocketPhase::Idle:
    case SocketPhase::Done:
        break;
    }
    return 0;
}

} // namespace plat::net
