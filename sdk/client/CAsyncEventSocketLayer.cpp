/*
 * Implements the base layer of a chain between a socket object and WinSock. Operations go down
 * through the Next functions until the last layer calls WinSock on the owner's handle; events
 * enter through CallEvent and go up through the On functions to the owner. Each layer keeps its
 * own connection state and first serious error, which decide whether events and transfers pass.
 * The socket handle belongs to the owner, so closing a layer resets only the layer.
 */
#include "sdk/client/CAsyncEventSocketLayer.h"

#include "sdk/client/CAsyncEventSocket.h"

#include <cstring>
#include <memory>

// Makes the layer the end of the chain. Links left from an earlier chain are overwritten, so a
// layer can be added again after Close.
void CAsyncEventSocketLayer::Init(CAsyncEventSocketLayer* previous, CAsyncEventSocket* owner) {
    m_previous = previous;
    m_owner = owner;
    m_next = nullptr;
}

CAsyncEventSocketLayer* CAsyncEventSocketLayer::AddLayer(CAsyncEventSocketLayer* layer,
                                                         CAsyncEventSocket* owner) {
    // Walks to the end, so the new layer is linked behind the last one. The returned pointer
    // becomes the owner's m_lastLayer.
    if (m_next)
        return m_next->AddLayer(layer, owner);
    m_next = layer;
    layer->Init(this, owner);
    return layer;
}

SOCKET CAsyncEventSocketLayer::Handle() const {
    return m_owner ? m_owner->GetSocketHandle() : INVALID_SOCKET;
}

// Reports real changes only, after storing the new state, so a callback that queries the layer
// sees the new value. The callback gets the new state as code and the old one as param1.
void CAsyncEventSocketLayer::SetLayerState(int state) {
    int old = m_state;
    m_state = state;
    if (old != state)
        DoLayerCallback(LAYERCALLBACK_STATECHANGE, state, static_cast<WPARAM>(old), 0);
}

int CAsyncEventSocketLayer::DoLayerCallback(int type, int code, WPARAM param1, LPARAM param2) {
    if (!m_owner)
        return 0;
    // State changes happen between a WinSock call and the caller's look at its error, as in
    // ConnectNext. Without the restore, a callback could replace WSAEWOULDBLOCK and make a pending
    // connect look failed.
    int saved = WSAGetLastError();
    int result = m_owner->OnLayerCallback(this, type, code, param1, param2);
    WSASetLastError(saved);
    return result;
}

// Delivers an event to this layer if its state allows it; an FD_WRITE that comes before
// FD_CONNECT, for example, is dropped.
void CAsyncEventSocketLayer::CallEvent(int event, int error) {
    // After an error the layer ignores further events until CloseNext clears it.
    if (m_criticalError != 0)
        return;
    m_criticalError = error;
    switch (event) {
    case FD_READ:
    case FD_ASYNCSOCK_RECEIVE:
        if (m_state != LAYER_CONNECTED)
            return;
        if (error)
            SetLayerState(LAYER_ABORTED);
        OnReceive(error);
        break;
    case FD_WRITE:
        if (m_state != LAYER_CONNECTED)
            return;
        if (error)
            SetLayerState(LAYER_ABORTED);
        OnSend(error);
        break;
    case FD_ACCEPT:
        if (m_state != LAYER_LISTENING)
            return;
        SetLayerState(error ? LAYER_ABORTED : LAYER_CONNECTED);
        OnAccept(error);
        break;
    case FD_CONNECT:
        if (m_state != LAYER_CONNECTING)
            return;
        // The state changes before OnConnect is called, so that operation may already send;
        // CheckTransferState would refuse it while connecting.
        SetLayerState(error ? LAYER_ABORTED : LAYER_CONNECTED);
        OnConnect(error);
        break;
    case FD_CLOSE:
        if (m_state != LAYER_CONNECTED)
            return;
        SetLayerState(error ? LAYER_ABORTED : LAYER_CLOSED);
        OnClose(error);
        break;
    default:
        break;
    }
}

// Posts an event to this layer or, with passUp, to the one above. State and error change at once,
// while the event itself arrives later through the message loop.
bool CAsyncEventSocketLayer::TriggerEvent(int event, int error, bool passUp) {
    if (!m_owner || m_owner->GetSocketHandle() == INVALID_SOCKET) {
        WSASetLastError(WSAENOTSOCK);
        return false;
    }
    if (event == FD_CLOSE) {
        if (error) {
            SetLayerState(LAYER_ABORTED);
            m_criticalError = error;
        } else {
            SetLayerState(LAYER_CLOSED);
        }
    } else if (event == FD_CONNECT && error) {
        SetLayerState(LAYER_ABORTED);
        m_criticalError = error;
    }
    auto record = std::make_unique<AsyncSocketLayerEvent>();
    // For the first layer m_previous is null, which makes the helper window call the owner itself,
    // filtered by its mask.
    record->layer = passUp ? m_previous : this;
    record->eventAndError = static_cast<LPARAM>(
        static_cast<DWORD>(WSAMAKESELECTREPLY(static_cast<WORD>(event), static_cast<WORD>(error))));
    // If posting fails, the record is still owned here and is freed on return.
    if (!PostMessageA(m_owner->GetHelperWindowHandle(), WM_ASYNCSOCK_LAYER_EVENT,
                      reinterpret_cast<WPARAM>(m_owner), reinterpret_cast<LPARAM>(record.get())))
        return false;
    record.release(); // the helper window frees it
    return true;
}

// Handing events up: to the previous layer, or to the owner when it asked for the event.

void CAsyncEventSocketLayer::OnAccept(int error) {
    if (m_previous)
        m_previous->OnAccept(error);
    else if (m_owner && (m_owner->GetEventMask() & FD_ACCEPT))
        m_owner->OnAccept(error);
}

void CAsyncEventSocketLayer::OnClose(int error) {
    if (m_previous)
        m_previous->OnClose(error);
    else if (m_owner && (m_owner->GetEventMask() & FD_CLOSE))
        m_owner->OnClose(error);
}

void CAsyncEventSocketLayer::OnConnect(int error) {
    if (m_previous)
        m_previous->OnConnect(error);
    else if (m_owner && (m_owner->GetEventMask() & FD_CONNECT))
        m_owner->OnConnect(error);
}

void CAsyncEventSocketLayer::OnReceive(int error) {
    if (m_previous)
        m_previous->OnReceive(error);
    else if (m_owner && (m_owner->GetEventMask() & FD_READ))
        m_owner->OnReceive(error);
}

void CAsyncEventSocketLayer::OnSend(int error) {
    if (m_previous)
        m_previous->OnSend(error);
    else if (m_owner && (m_owner->GetEventMask() & FD_WRITE))
        m_owner->OnSend(error);
}

// The operations of the base layer only pass the call on.

bool CAsyncEventSocketLayer::Accept(CAsyncEventSocket& target, sockaddr* address, int* length) {
    return AcceptNext(target, address, length);
}

void CAsyncEventSocketLayer::Close() {
    CloseNext();
}

bool CAsyncEventSocketLayer::Connect(const sockaddr* address, int length) {
    return ConnectNext(address, length);
}

bool CAsyncEventSocketLayer::Connect(const char* host, unsigned port) {
    return ConnectNext(host, port);
}

bool CAsyncEventSocketLayer::Create(unsigned port, int type, long events, const char* address) {
    return CreateNext(port, type, events, address);
}

bool CAsyncEventSocketLayer::GetPeerName(std::string& address, unsigned& port) {
    return GetPeerNameNext(address, port);
}

bool CAsyncEventSocketLayer::GetPeerName(sockaddr* address, int* length) {
    return GetPeerNameNext(address, length);
}

bool CAsyncEventSocketLayer::Listen(int value) {
    return ListenNext(value);
}

int CAsyncEventSocketLayer::Receive(void* buffer, int length, int flags) {
    return ReceiveNext(buffer, length, flags);
}

int CAsyncEventSocketLayer::Send(const void* data, int length, int flags) {
    return SendNext(data, length, flags);
}

bool CAsyncEventSocketLayer::ShutDown(int how) {
    return ShutDownNext(how);
}

// Forwarding to the next layer, or to WinSock at the bottom of the chain.

bool CAsyncEventSocketLayer::CheckTransferState() const {
    // The stored error is given again for each later transfer, so the caller learns the original
    // cause.
    if (m_criticalError != 0) {
        WSASetLastError(m_criticalError);
        return false;
    }
    switch (m_state) {
    case LAYER_NOSOCKET:
        WSASetLastError(WSAENOTSOCK);
        return false;
    case LAYER_UNCONNECTED:
    case LAYER_CONNECTING:
    case LAYER_LISTENING:
        WSASetLastError(WSAENOTCONN);
        return false;
    // LAYER_CLOSED passes, so data that arrived before the peer closed can still be read.
    default:
        return true;
    }
}

int CAsyncEventSocketLayer::SendNext(const void* data, int length, int flags) {
    // Each layer checks its own state before passing data on, so a transfer fails at the first
    // layer that is not ready and goes no further.
    if (!CheckTransferState())
        return SOCKET_ERROR;
    if (m_next)
        return m_next->Send(data, length, flags);
    return send(Handle(), static_cast<const char*>(data), length, flags);
}

int CAsyncEventSocketLayer::ReceiveNext(void* buffer, int length, int flags) {
    if (!CheckTransferState())
        return SOCKET_ERROR;
    if (m_next)
        return m_next->Receive(buffer, length, flags);
    return recv(Handle(), static_cast<char*>(buffer), length, flags);
}

bool CAsyncEventSocketLayer::ShutDownNext(int how) {
    // Before a connection exists this fails with WSAENOTCONN, and the owner then keeps its socket.
    if (!CheckTransferState())
        return false;
    if (m_next)
        return m_next->ShutDown(how);
    return shutdown(Handle(), how) != SOCKET_ERROR;
}

bool CAsyncEventSocketLayer::ConnectNext(const sockaddr* address, int length) {
    bool result = m_next ? m_next->Connect(address, length)
                         : connect(Handle(), address, length) != SOCKET_ERROR;
    // A non-blocking connect normally returns false with WSAEWOULDBLOCK, which counts as
    // connecting. The lowest layer changes state first, then those above as the calls return.
    if (result || WSAGetLastError() == WSAEWOULDBLOCK)
        SetLayerState(LAYER_CONNECTING);
    return result;
}

// Gives an IPv4 address in network byte order and leaves `address` alone on failure. Unlike the
// owner's lookup without layers, gethostbyname blocks the thread until it has an answer.
bool CAsyncEventSocketLayer::ResolveHost(const char* host, uint32_t& address) {
    if (!host || !*host)
        return false;
    u_long dotted = inet_addr(host);
    if (dotted != INADDR_NONE) {
        address = static_cast<uint32_t>(dotted);
        return true;
    }
    const hostent* entry = gethostbyname(host);
    // Exactly four bytes are copied below, so an entry with another address length is refused.
    if (!entry || !entry->h_addr_list || !entry->h_addr_list[0] || entry->h_length != 4)
        return false;
    std::memcpy(&address, entry->h_addr_list[0], 4);
    return true;
}

bool CAsyncEventSocketLayer::ConnectNext(const char* host, unsigned port) {
    bool result;
    if (m_next) {
        result = m_next->Connect(host, port);
    } else {
        uint32_t ip = 0;
        if (!ResolveHost(host, ip)) {
            // Any lookup failure is reported as WSAEINVAL, in place of the resolver's own error.
            WSASetLastError(WSAEINVAL);
            return false;
        }
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<u_short>(port));
        a.sin_addr.s_addr = ip;
        result =
            connect(Handle(), reinterpret_cast<const sockaddr*>(&a), sizeof(a)) != SOCKET_ERROR;
    }
    if (result || WSAGetLastError() == WSAEWOULDBLOCK)
        SetLayerState(LAYER_CONNECTING);
    return result;
}

bool CAsyncEventSocketLayer::ListenNext(int value) {
    bool result = m_next ? m_next->Listen(value) : listen(Handle(), value) != SOCKET_ERROR;
    if (result)
        SetLayerState(LAYER_LISTENING);
    return result;
}

bool CAsyncEventSocketLayer::AcceptNext(CAsyncEventSocket& target, sockaddr* address, int* length) {
    if (m_next)
        return m_next->Accept(target, address, length);
    SOCKET s = accept(Handle(), address, length);
    if (s == INVALID_SOCKET)
        return false;
    // Same choice as in the owner's Accept: a non-zero mask of the target wins. m_owner cannot be
    // null here, since without an owner Handle gives INVALID_SOCKET and accept fails.
    long events = target.GetEventMask() ? target.GetEventMask() : m_owner->GetEventMask();
    if (!target.Attach(s, events)) {
        int error = WSAGetLastError();
        // A failed Attach leaves the accepted handle with the caller, so it is closed here.
        closesocket(s);
        WSASetLastError(error);
        return false;
    }
    return true;
}

bool CAsyncEventSocketLayer::GetPeerNameNext(std::string& address, unsigned& port) {
    if (m_next)
        return m_next->GetPeerName(address, port);
    sockaddr_in a{};
    int length = sizeof(a);
    if (getpeername(Handle(), reinterpret_cast<sockaddr*>(&a), &length) == SOCKET_ERROR)
        return false;
    // The outputs are written only after success. inet_ntoa's buffer is reused by later calls, so
    // its text is copied into the string.
    port = ntohs(a.sin_port);
    address = inet_ntoa(a.sin_addr);
    return true;
}

bool CAsyncEventSocketLayer::GetPeerNameNext(sockaddr* address, int* length) {
    if (m_next)
        return m_next->GetPeerName(address, length);
    return getpeername(Handle(), address, length) != SOCKET_ERROR;
}

bool CAsyncEventSocketLayer::CreateNext(unsigned port, int type, long events, const char* address) {
    bool result;
    if (m_next) {
        result = m_next->Create(port, type, events, address);
    } else {
        // The last layer asks the owner to make the socket, since handle and slot live there. If
        // that fails after the socket was opened, the owner's Close has already put the layers
        // back to LAYER_NOSOCKET.
        result = m_owner && m_owner->CreateLayeredSocket(port, type, events, address);
    }
    if (result)
        SetLayerState(LAYER_UNCONNECTED);
    return result;
}

// Resets the chain from this layer down. The system socket stays open until the owner's Close,
// which calls this first and then closes the handle.
void CAsyncEventSocketLayer::CloseNext() {
    SetLayerState(LAYER_NOSOCKET);
    // A new connection starts without the error of the old one.
    m_criticalError = 0;
    if (m_next)
        m_next->Close();
}
