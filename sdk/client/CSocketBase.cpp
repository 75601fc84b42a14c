/*
 * Carries framed packets over an asynchronous socket and lets a caller wait for the matching
 * reply. SendBody sends a packet or leaves its unsent tail in m_sendQueue, which OnSend drains.
 * OnReceive feeds m_reassembler, and DispatchPackets passes finished packets to OnPacket.
 * WaitReply keeps a ReplyWait on its own stack, chained from m_innermostWait, and an entry in
 * m_outstanding that can outlive it; SetExpectedReply must run first to name the code. m_lock
 * guards this wait state, while the send queue and the reassembler are used without it.
 */
#include "sdk/client/CSocketBase.h"

#include "sdk/client/CPacketManager.h"
#include "sdk/client/bsp/BStruct.h"

#include <platform/clock.h>
#include <platform/sync.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string.h>

namespace {

struct PacketFree {
    void operator()(CPacket* p) const {
        // Without a manager instance there is no pool to return to, so the packet is deleted.
        if (CPacketManager* manager = CPacketManager::GetInstance())
            manager->Free(p);
        else
            delete p;
    }
};
using PacketPtr = std::unique_ptr<CPacket, PacketFree>;

// Bodies at least this long are received straight into their packet.
constexpr size_t kDirectReceiveMinimum = 64u * 1024u;

} // namespace

CSocketBase::CSocketBase() : m_ownerThread(GetCurrentThreadId()) {}

CSocketBase::~CSocketBase() {
    AbortWaits();
    CSocketBase::Close();
}

bool CSocketBase::SetServer(const char* text, uint16_t port) {
    if (!text || std::strlen(text) >= sizeof(m_serverText))
        return false;
    std::strcpy(m_serverText, text);
    m_serverPort = port;
    // The old address belonged to the previous text; OnHostResolved fills in the new one.
    m_serverAddress = 0;
    return true;
}

// ---- Sending ----

bool CSocketBase::SendMessage(uint16_t command, const bsp::BStruct& body) {
    // Tested before the cast: -1 would become 4294967295 as a uint32_t.
    int size = body.GetSize();
    if (size < 0)
        return false;
    return SendBody(command, body.GetData(), static_cast<uint32_t>(size));
}

bool CSocketBase::SendBody(uint16_t command, const char* body, uint32_t length) {
    CPacketManager* manager = CPacketManager::GetInstance();
    if (!manager || length > PACKET_BODY_CAPACITY)
        return false;
    PacketPtr packet(manager->AllocForBody(length));
    if (!packet)
        return false;
    // The body may carry a password: nothing of the packet is left in memory once it is sent.
    struct WipeOnExit {
        CPacket& packet;
        // The wiper is declared after the packet pointer, so it is destroyed first: on each return
        // below, the bytes are cleared before PacketFree gives the packet back.
        ~WipeOnExit() { explicit_bzero(packet.GetHeader(), packet.GetTotalSize()); }
    } wipe{*packet};
    if (!packet->SetBody(body, length))
        return false;
    packet->SetHeader(command, false, false);
    if (GetSocketHandle() == INVALID_SOCKET) {
        WSASetLastError(WSAENOTCONN);
        return false;
    }
    const char* data = packet->GetHeader();
    size_t total = packet->GetTotalSize();
    if (GetSendQueueLength() > 0) {
        // Behind bytes still waiting: queue the whole packet, or refuse it whole.
        if (GetSendQueueLength() + total > kMaxSendQueue) {
            WSASetLastError(WSAENOBUFS);
            return false;
        }
        m_sendQueue.insert(m_sendQueue.end(), data, data + total);
        return FlushSendQueue();
    }
    int sent = Send(data, static_cast<int>(total), 0);
    if (sent == static_cast<int>(total))
        return true;
    if (sent == SOCKET_ERROR) {
        if (WSAGetLastError() != WSAEWOULDBLOCK)
            return false;
        sent = 0;
    }
    // The rest goes out on FD_WRITE; the packet is never left half on the wire.
    m_sendQueue.assign(data + sent, data + total);
    // If 300 bytes of a 1000-byte packet went out, the queue now holds the last 700 and sending
    // resumes at its first byte.
    m_sendQueueHead = 0;
    return true;
}

// Sends from m_sendQueueHead until the queue is empty or the socket would block. A blocked socket
// is no failure: the rest stays for the next OnSend.
bool CSocketBase::FlushSendQueue() {
    while (m_sendQueueHead < m_sendQueue.size()) {
        size_t left = m_sendQueue.size() - m_sendQueueHead;
        int n = Send(m_sendQueue.data() + m_sendQueueHead,
                     static_cast<int>(std::min<size_t>(left, INT_MAX)), 0);
        if (n == SOCKET_ERROR) {
            if (WSAGetLastError() == WSAEWOULDBLOCK)
                break;
            ShrinkSendQueue(0);
            return false;
        }
        if (n <= 0)
            break;
        m_sendQueueHead += static_cast<size_t>(n);
    }
    if (m_sendQueueHead == m_sendQueue.size()) {
        ShrinkSendQueue(0);
    } else if (m_sendQueueHead > m_sendQueue.size() / 2) {
        // Moving the rest only when over half is sent saves a copy after each small send. With
        // 1000 bytes and the head at 600, 400 bytes move to the front and the old bytes 400 to 999
        // are wiped; with the head at 400 nothing moves.
        const size_t left = m_sendQueue.size() - m_sendQueueHead;
        std::memmove(m_sendQueue.data(), m_sendQueue.data() + m_sendQueueHead, left);
        ShrinkSendQueue(left);
    }
    return true;
}

// `keep` counts from the start of the buffer, not from the head, so the caller must first move the
// wanted bytes to the front. The wipe precedes resize, because resize alone would leave the
// dropped bytes in the vector's spare capacity.
void CSocketBase::ShrinkSendQueue(size_t keep) {
    if (keep < m_sendQueue.size())
        explicit_bzero(m_sendQueue.data() + keep, m_sendQueue.size() - keep);
    m_sendQueue.resize(keep);
    m_sendQueueHead = 0;
}

// ---- Connection ----

bool CSocketBase::ConnectToServer() {
    Close();
    if (!Create(0, SOCK_STREAM, FD_ALL_EVENTS, nullptr, true))
        return false;
    if (Connect(m_serverText, m_serverPort))
        return true;
    return WSAGetLastError() == WSAEWOULDBLOCK;
}

void CSocketBase::CloseByClient() {
    m_closedByClient = 1;
    Close();
}

// Drops what belongs to the old stream: received parts, unsent bytes and outstanding requests. It
// does not end pending waits; AbortWaits does that.
void CSocketBase::Close() {
    CAsyncEventSocket::Close();
    m_reassembler.Reset();
    ShrinkSendQueue(0);
    {
        CScopedSectionLock guard(&m_lock);
        // Replies of this connection can no longer come.
        m_outstanding.clear();
        // A CLOSED state set by OnClose is kept, so that OnReceive ignores late notifications
        // until OnConnect sets a new state.
        if (m_connState == CONN_STATE_CONNECTED)
            m_connState = CONN_STATE_NONE;
    }
}

void CSocketBase::OnConnect(int error) {
    CAsyncEventSocket::OnConnect(error);
    CScopedSectionLock guard(&m_lock);
    m_connState = error == 0 ? CONN_STATE_CONNECTED : CONN_STATE_NONE;
    if (error == 0)
        m_closedByClient = 0;
}

void CSocketBase::OnSend(int error) {
    if (error != 0) {
        OnSocketError(error);
        return;
    }
    if (!FlushSendQueue()) {
        OnSocketError(WSAGetLastError());
        return;
    }
    CAsyncEventSocket::OnSend(error);
    CScopedSectionLock guard(&m_lock);
    if (m_connState != CONN_STATE_CLOSED)
        m_connState = CONN_STATE_CONNECTED;
}

void CSocketBase::OnClose(int error) {
    {
        CScopedSectionLock guard(&m_lock);
        // Set before the notification below, so a receive handled meanwhile already sees the
        // connection as closed.
        m_connState = CONN_STATE_CLOSED;
    }
    CAsyncEventSocket::OnClose(error);
    RemoveAllLayers();
    Close();
}

bool CSocketBase::OnHostResolved(const sockaddr* address) {
    if (address && address->sa_family == AF_INET) {
        sockaddr_in a;
        std::memcpy(&a, address, sizeof(a));
        m_serverAddress = a.sin_addr.s_addr;
    }
    return true;
}

// ---- Receiving ----

void CSocketBase::OnReceive(int error) {
    if (error != 0) {
        OnSocketError(error);
        return;
    }
    {
        CScopedSectionLock guard(&m_lock);
        if (m_connState == CONN_STATE_CLOSED)
            return;
        m_connState = CONN_STATE_CONNECTED;
    }
    // A handler in DispatchPackets may start a nested wait that receives again before
    // OnFramingError has run; a stream that lost its framing must not be read further.
    if (m_reassembler.Failed())
        return;
    CPacketReassembler::Result result;
    size_t room = 0;
    // A long body is received straight into its packet, which saves the copy through
    // m_receiveBuffer.
    if (char* direct = m_reassembler.DirectBodySpace(kDirectReceiveMinimum, &room)) {
        int n = Receive(direct, static_cast<int>(std::min<size_t>(room, INT_MAX)), 0);
        if (n == SOCKET_ERROR || n == 0 || m_connState == CONN_STATE_CLOSED)
            return;
        result = m_reassembler.CommitDirect(static_cast<size_t>(n));
    } else {
        if (m_receiveBuffer.size() < kReceiveChunk)
            m_receiveBuffer.resize(kReceiveChunk);
        int n = Receive(m_receiveBuffer.data(), static_cast<int>(m_receiveBuffer.size()), 0);
        if (n == SOCKET_ERROR || n == 0 || m_connState == CONN_STATE_CLOSED)
            return;
        result = m_reassembler.Feed(m_receiveBuffer.data(), static_cast<size_t>(n));
    }
    // Packets cut before a framing error are still handed on, then the connection closes.
    DispatchPackets();
    // Failed() is asked again after the dispatch, since a handler may have closed the connection
    // and thereby reset the reassembler.
    if (result != CPacketReassembler::Result::Ok && m_reassembler.Failed())
        OnFramingError();
}

void CSocketBase::DispatchPackets() {
    // Also runs inside a nested wait started by OnPacket: it goes on with the same queue, so
    // each packet is handed on once and in order.
    while (CPacket* raw = m_reassembler.Pop()) {
        PacketPtr packet(raw);
        OnPacket(packet.get());
    }
}

void CSocketBase::OnFramingError() {
    // Drops the broken stream before the close notification; the Close call in OnClose comes only
    // after it.
    m_reassembler.Reset();
    OnClose(WSAECONNABORTED);
}

// ---- Waiting ----

void CSocketBase::SetExpectedReply(int code) {
    CScopedSectionLock guard(&m_lock);
    m_expectedReply = code;
    // From here until WaitReply starts, CancelWait is remembered; a cancel kept for an earlier
    // announcement is dropped.
    m_waitAnnounced = true;
    m_cancelAnnounced = false;
}

int CSocketBase::GetExpectedReply() const {
    CScopedSectionLock guard(&m_lock);
    return m_expectedReply;
}

// Takes the oldest entry of `code`, whether or not its wait still runs. If requests 4 and 5 both
// expect one code and wait 4 has timed out, the first reply goes to the onLate of 4 and returns
// false; the second ends wait 5.
bool CSocketBase::CompleteReply(int code, bool ok, const void* record, size_t size, void** filled) {
    std::function<void(const void*)> onLate;
    {
        CScopedSectionLock guard(&m_lock);
        auto it = std::find_if(m_outstanding.begin(), m_outstanding.end(),
                               [code](const Outstanding& o) { return o.code == code; });
        if (it == m_outstanding.end())
            return false;
        ReplyWait* wait = it->wait;
        // Moved out under the lock but called after its release, so the callback does not run with
        // m_lock held.
        onLate = std::move(it->onLate);
        m_outstanding.erase(it);
        if (m_expectedReply == code)
            m_expectedReply = 0;
        // A wait that was already ended but whose loop has not yet returned is not Pending, and
        // its result is not overwritten.
        if (wait && wait->state == WaitState::Pending) {
            ReplyTarget* target = wait->target;
            // Only a record of exactly the expected size is copied. On a mismatch the wait still
            // ends according to `ok`, with the area and *filled untouched.
            if (ok && record && target && target->area && target->size == size) {
                std::memcpy(target->area, record, size);
                if (filled)
                    *filled = target->area;
            }
            wait->state = ok ? WaitState::Succeeded : WaitState::Failed;
            return true;
        }
    }
    // The late reply of a wait that has ended: it ends nothing.
    if (onLate && record)
        onLate(record);
    return false;
}

bool CSocketBase::HasLateReply() const {
    CScopedSectionLock guard(&m_lock);
    return std::any_of(m_outstanding.begin(), m_outstanding.end(),
                       [](const Outstanding& o) { return !o.wait; });
}

void CSocketBase::ForgetLateReplies(int code) {
    CScopedSectionLock guard(&m_lock);
    // Entries with a running wait stay, since CompleteReply finds that wait through them.
    std::erase_if(m_outstanding,
                  [code](const Outstanding& o) { return o.code == code && !o.wait; });
}

// The caller must hold m_lock. Waits that have ended but not yet unwound are skipped, so an outer
// wait may be the one returned.
CSocketBase::ReplyWait* CSocketBase::InnermostPendingWait() const {
    for (ReplyWait* w = m_innermostWait; w; w = w->outer)
        if (w->state == WaitState::Pending)
            return w;
    return nullptr;
}

// On the owner thread no wake-up is needed: the wait's loop is further up the call stack and tests
// the state when this call returns to it. From another thread, WM_NULL merely makes the loop go
// round.
void CSocketBase::EndInnermostWait(WaitState state) {
    bool ended = false;
    {
        CScopedSectionLock guard(&m_lock);
        m_expectedReply = 0;
        if (ReplyWait* w = InnermostPendingWait()) {
            w->state = state;
            ended = true;
        }
    }
    // A wait on another thread sleeps in its loop: wake it.
    if (ended && GetCurrentThreadId() != m_ownerThread && GetTimerWindow())
        PostMessageA(GetTimerWindow(), WM_NULL, 0, 0);
}

void CSocketBase::PostReplyOk() {
    {
        CScopedSectionLock guard(&m_lock);
        // A success consumes the reply of the innermost pending wait's request.
        if (ReplyWait* w = InnermostPendingWait())
            std::erase_if(m_outstanding,
                          [w](const Outstanding& o) { return o.sequence == w->sequence; });
    }
    EndInnermostWait(WaitState::Succeeded);
}

// Unlike PostReplyOk, this leaves the request in m_outstanding, so that its real reply, if it
// still comes, is not taken for the answer to a later request of the same code.
void CSocketBase::PostReplyFail() {
    EndInnermostWait(WaitState::Failed);
}

void CSocketBase::CancelWait() {
    {
        CScopedSectionLock guard(&m_lock);
        // Announced but not started yet: the wait ends as soon as it starts.
        if (!InnermostPendingWait()) {
            // With no announced wait either, the cancel is forgotten, so it cannot end an
            // unrelated wait later.
            if (m_waitAnnounced)
                m_cancelAnnounced = true;
            return;
        }
    }
    EndInnermostWait(WaitState::Failed);
}

void CSocketBase::AbortWaits() {
    bool ended = false;
    {
        CScopedSectionLock guard(&m_lock);
        m_expectedReply = 0;
        // Outer waits are failed too, but each returns only after the loops nested in it have. One
        // wake-up is enough: as every inner loop returns, the next one out tests its own state.
        for (ReplyWait* w = m_innermostWait; w; w = w->outer) {
            if (w->state == WaitState::Pending) {
                w->state = WaitState::Failed;
                ended = true;
            }
        }
        m_outstanding.clear();
    }
    if (ended && GetCurrentThreadId() != m_ownerThread && GetTimerWindow())
        PostMessageA(GetTimerWindow(), WM_NULL, 0, 0);
}

bool CSocketBase::HasPendingWait() const {
    CScopedSectionLock guard(&m_lock);
    return InnermostPendingWait() != nullptr;
}

bool CSocketBase::WaitReply(unsigned seconds, ReplyTarget* target) {
    ReplyWait wait{0, 0, WaitState::Pending, nullptr, target};
    {
        CScopedSectionLock guard(&m_lock);
        // Both flags are consumed even if no wait starts, so a cancel counts for one wait only.
        const bool cancelled = m_cancelAnnounced;
        m_waitAnnounced = false;
        m_cancelAnnounced = false;
        if (seconds == 0 || cancelled)
            return false;
        wait.code = m_expectedReply;
        wait.sequence = ++m_waitSequence;
        wait.outer = m_innermostWait;
        m_innermostWait = &wait;
        // Code 0 gets no entry, so CompleteReply cannot end such a wait; a call like PostReplyOk
        // or CancelWait can.
        if (wait.code != 0)
            m_outstanding.push_back({wait.code, wait.sequence, &wait, nullptr});
    }
    const DWORD start = GetTickCount();
    // Multiplied in 64 bits and capped at the largest tick difference: 10 seconds give 10000,
    // while 4294968 seconds would exceed 32 bits and are cut to 4294967295.
    const uint64_t limitMs = std::min<uint64_t>(uint64_t(seconds) * 1000u, 0xFFFFFFFFu);
    bool quit = false;
    WPARAM quitCode = 0;
    for (;;) {
        {
            CScopedSectionLock guard(&m_lock);
            if (wait.state != WaitState::Pending)
                break;
        }
        // For example, from 0xFFFFFF00 to 0x00000100 gives 512 ms.
        DWORD elapsed = GetTickCount() - start; // unsigned: the tick wrap does no harm
        if (elapsed >= limitMs)
            break;
        MSG msg;
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // Sleeps no longer than the time left, then tests state and deadline again. The
            // deadline is tested only between messages, so a slow handler can make the wait run
            // over.
            plat::WaitMessageTimeout(static_cast<DWORD>(limitMs - elapsed));
            continue;
        }
        if (msg.message == WM_QUIT) {
            quit = true;
            quitCode = msg.wParam;
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    bool succeeded;
    {
        CScopedSectionLock guard(&m_lock);
        // Nested waits have returned by now, so this wait is the innermost and its outer one takes
        // its place.
        m_innermostWait = wait.outer;
        // Each SetExpectedReply belongs to one wait: what is expected now is the code of the
        // wait this one was nested in, if that still runs.
        m_expectedReply = 0;
        for (ReplyWait* w = m_innermostWait; w; w = w->outer) {
            if (w->state == WaitState::Pending) {
                m_expectedReply = w->code;
                break;
            }
        }
        // Read again under the lock: a success that came just after the deadline test still
        // counts.
        succeeded = wait.state == WaitState::Succeeded;
        wait.state = succeeded ? WaitState::Succeeded : WaitState::Failed;
        // The request keeps its place for its late reply, which then ends nothing.
        for (Outstanding& o : m_outstanding) {
            if (o.sequence == wait.sequence) {
                // The entry outlives this stack frame, so its pointer to the local wait must be
                // cleared. The callback is moved into the entry because the caller's target may be
                // gone when the late reply arrives.
                o.wait = nullptr;
                if (target)
                    o.onLate = std::move(target->onLate);
            }
        }
    }
    if (quit)
        PostQuitMessage(static_cast<int>(quitCode)); // for the loop that owns the quit
    return succeeded;
}
