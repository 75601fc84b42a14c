// The connection to the server: sends messages as packets, cuts the received stream back into
// packets (OnPacket), and lets a caller wait for a reply in a nested message loop.
//
// Sending: a packet goes out whole or not at all as far as the peer can tell. What the socket
// does not take at once waits in the connection's send queue and goes out on FD_WRITE; if the
// queue would grow past its limit, or the socket fails, the message is refused, and a packet
// already partly on the wire closes the connection rather than leave the stream out of step.
//
// Receiving: one receive buffer and one reassembler per connection. A wrong magic or an
// over-long body is a framing error: the connection is closed through OnClose(WSAECONNABORTED),
// the same path as a connection lost on the network.
//
// Waiting: WaitReply runs a nested message loop until its own wait is completed, its deadline
// passes (on the platform clock, 32-bit tick arithmetic) or WM_QUIT arrives (which is posted
// again for the outer loop). Each wait belongs to its connection and expects one reply code:
//   SendMessage(request); SetExpectedReply(reply code); ok = WaitReply(10);
// and the reply handler calls CompleteReply(code, ok, record), which ends only the oldest
// request of this connection that expects that code and copies the record into that wait's own
// reply area, so nested requests of one code each get their own answer. A reply nobody waits
// for (foreign or repeated) ends nothing. A request whose wait ended without its reply keeps its
// place until that reply comes (it takes exactly one reply, whenever it arrives) or the
// connection closes; HasLateReply tells the client that a reply may still come that no request
// of this connection could tell from its own. PostReplyOk / PostReplyFail end this connection's
// innermost pending wait whatever it expects (a connect result, a socket error, a cancel);
// AbortWaits ends all of them (the connection is gone). Waits nest: a handler inside a wait may
// start another request.
//
// A cancel (any thread) ends the pending wait, or, between SetExpectedReply and the start of
// the wait it announces, makes that wait end at once.
#pragma once

#include "foundations/LockSection.h"
#include "sdk/client/CAsyncEventSocket.h"
#include "sdk/client/CPacket.h"
#include "sdk/client/CPacketReassembler.h"
#include "sdk/client/CTimerWnd.h"
#include "sdk/client/WipingAllocator.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

namespace bsp {
class BStruct;
}

// Connection states.
constexpr uint8_t CONN_STATE_NONE = 0;
constexpr uint8_t CONN_STATE_CONNECTED = 1;
constexpr uint8_t CONN_STATE_CLOSED = 0xFF;

// Where a wait's reply goes: the record of its own request, and what to do with the reply when it
// comes only after the wait has ended.
struct ReplyTarget {
    void* area = nullptr;
    size_t size = 0;
    std::function<void(const void* record)> onLate;
};

class CSocketBase : public CAsyncEventSocket, public CTimerWnd {
public:
    // Bytes a connection may hold back for sending before SendMessage refuses more.
    static constexpr size_t kMaxSendQueue = 8u * PACKET_BODY_CAPACITY;
    // Bytes read per receive notification.
    static constexpr size_t kReceiveChunk = 256u * 1024u;

    CSocketBase();
    ~CSocketBase() override;

    // Frames and sends a structure body. False when no packet can be made, the body exceeds
    // PACKET_BODY_CAPACITY, there is no connection, the send queue is full or the socket failed.
    bool SendMessage(uint16_t command, const bsp::BStruct& body);
    // The same for a body given as bytes.
    bool SendBody(uint16_t command, const char* body, uint32_t length);

    // Closes any socket, creates a new one and connects to the server text and port. True when
    // the connect started (the result arrives through OnConnect).
    virtual bool ConnectToServer();
    // Marks the close as the client's own and closes (no close notification).
    virtual void CloseByClient();
    void SetClosedByClient(int closed) { m_closedByClient = closed; }
    int IsClosedByClient() const { return m_closedByClient; }
    bool IsConnected() const { return m_connState == CONN_STATE_CONNECTED; }
    uint8_t GetConnState() const { return m_connState; }

    void OnClose(int error) override;
    void OnConnect(int error) override;
    void OnReceive(int error) override;
    void OnSend(int error) override;
    bool OnHostResolved(const sockaddr* address) override;
    void Close() override;

    virtual void OnSocketError(int error) = 0;
    // One complete received packet; it is freed when the call returns.
    virtual void OnPacket(CPacket* packet) = 0;

    // ---- Waiting for replies ----
    // Announces the wait that follows (and the reply code it expects).
    void SetExpectedReply(int code);
    int GetExpectedReply() const;
    // Ends the wait of the oldest request of this connection that expects `code` and copies
    // `record` (`size` bytes) into its reply area (returned in *filled); false when no wait
    // ended. The late reply of an ended wait is handed to its onLate instead.
    bool CompleteReply(int code, bool ok, const void* record = nullptr, size_t size = 0,
                       void** filled = nullptr);
    // True when a request whose wait has ended may still be answered.
    bool HasLateReply() const;
    // Forgets the ended requests of `code` (their replies are never read).
    void ForgetLateReplies(int code);
    // End this connection's innermost pending wait with success / failure and clear the
    // expected code. Without a pending wait nothing is kept for a later one.
    void PostReplyOk();
    void PostReplyFail();
    // Ends every pending wait of this connection with failure and forgets the requests.
    void AbortWaits();
    // Ends this connection's innermost pending wait as cancelled, or the announced one as soon
    // as it starts; any thread may call it.
    void CancelWait();
    // Any thread.
    bool HasPendingWait() const;
    // The nested wait: true only when this wait was completed with success. A reply that ends it
    // is copied into target->area.
    bool WaitReply(unsigned seconds, ReplyTarget* target = nullptr);

    // ---- Server address (filled by the client connection) ----
    // False (nothing changed) for a null text or one of 100 bytes or more.
    bool SetServer(const char* text, uint16_t port);
    const char* GetServerText() const { return m_serverText; }
    uint16_t GetServerPort() const { return m_serverPort; }
    uint32_t GetServerAddress() const { return m_serverAddress; }
    uint32_t m_heartbeatReplyTick = 0;

    size_t GetSendQueueLength() const { return m_sendQueue.size() - m_sendQueueHead; }

protected:
    enum class WaitState { Pending, Succeeded, Failed };
    struct ReplyWait {
        int code;
        uint64_t sequence;
        WaitState state;
        ReplyWait* outer;
        ReplyTarget* target;
    };

    // Sends what the queue holds; false on a socket error (the queue is then dropped).
    bool FlushSendQueue();
    void DispatchPackets();
    void OnFramingError();
    void EndInnermostWait(WaitState state);
    ReplyWait* InnermostPendingWait() const;

    uint8_t m_connState = CONN_STATE_NONE;
    mutable CLockSection m_lock;
    int m_expectedReply = 0;
    char m_serverText[100] = {};
    uint32_t m_serverAddress = 0;
    uint16_t m_serverPort = 0;
    int m_closedByClient = 0;

private:
    CPacketReassembler m_reassembler;
    std::vector<char> m_receiveBuffer;
    // Wipes the bytes of the queue that are no longer wanted (from `keep` on) and drops them.
    void ShrinkSendQueue(size_t keep);

    // Bytes not yet taken by the socket, from m_sendQueueHead; a request may carry a password,
    // so no byte of it is left behind in memory.
    std::vector<char, WipingAllocator<char>> m_sendQueue;
    size_t m_sendQueueHead = 0;
    // Requests that expect a reply code, oldest first. Replies of one code arrive in the order
    // of their requests, so a reply belongs to the oldest entry of its code. An entry whose wait
    // has ended (time-out, cancel) stays to take its late reply, which then ends nothing.
    struct Outstanding {
        int code;
        uint64_t sequence;
        ReplyWait* wait; // null once the wait has ended
        std::function<void(const void* record)> onLate;
    };

    bool m_waitAnnounced = false;   // SetExpectedReply ran; its wait has not started yet
    bool m_cancelAnnounced = false; // a cancel came for the announced wait
    ReplyWait* m_innermostWait = nullptr;
    uint64_t m_waitSequence = 0;
    std::deque<Outstanding> m_outstanding;
    DWORD m_ownerThread = 0;
};
