/*
 * Turns the network events of a WinSock socket into calls of virtual event operations. Create or
 * Attach joins the object to its thread's helper window, takes a slot there and has WinSock post
 * events under that slot's message number; the helper then calls OnReceive, OnConnect and the
 * rest. Object, slot table and handle must agree, so giving up a socket also clears its slot. With
 * layers present, calls enter the chain at the first layer. A locked process-wide list holds the
 * windows, counted by the objects that use them.
 */
#include "sdk/client/CAsyncEventSocket.h"

#include "foundations/LockSection.h"
#include "sdk/client/CAsyncEventSocketLayer.h"

#include <platform/sync.h>

#include <cstring>
#include <list>

// One entry per thread that has socket objects.
struct AsyncSocketThreadEntry {
    std::unique_ptr<CAsyncEventSocketHelperWindow> window;
    // Counts objects, not open sockets: an object is counted from its first successful
    // AttachHelperWindow until its destructor, so Close and a second Create leave the number
    // alone.
    int count = 0;
    DWORD threadId = 0;
};

namespace {

constexpr int kLookupBufferSize = MAXGETHOSTSTRUCT;

// The process-wide list of helper windows and its lock.
CLockSection& HelperLock() {
    static CLockSection lock;
    return lock;
}

std::list<AsyncSocketThreadEntry>& HelperList() {
    // A std::list because each socket keeps a raw pointer to its entry; the pointers must stay
    // valid while other threads add and remove theirs.
    static std::list<AsyncSocketThreadEntry> list;
    return list;
}

} // namespace

CAsyncEventSocket::CAsyncEventSocket() = default;

CAsyncEventSocket::~CAsyncEventSocket() {
    // Close must come first: it needs the helper window to clear the slot, which holds a raw
    // pointer to this object.
    Close();
    ReleaseHelperWindow();
}

// Joins the object to the calling thread's window, making the window if the thread has none. Later
// calls return at once, so an object counts once and stays with the thread of its first call.
bool CAsyncEventSocket::AttachHelperWindow() {
    if (m_threadEntry)
        return true;
    CScopedSectionLock guard(&HelperLock());
    DWORD self = GetCurrentThreadId();
    for (AsyncSocketThreadEntry& e : HelperList()) {
        if (e.threadId == self) {
            ++e.count;
            m_threadEntry = &e;
            return true;
        }
    }
    auto window = std::make_unique<CAsyncEventSocketHelperWindow>();
    // Without a window nothing has been listed or counted yet, so a later call can try again.
    if (!window->GetHwnd())
        return false;
    HelperList().push_front(AsyncSocketThreadEntry{std::move(window), 1, self});
    m_threadEntry = &HelperList().front();
    return true;
}

// Drops this object's share. With three objects on a thread the count goes 3, 2, 1 and the window
// stays; at 0 the entry goes and its window with it. Windows lets only the creating thread destroy
// a window, so a thread's last socket object must die on that thread.
void CAsyncEventSocket::ReleaseHelperWindow() {
    if (!m_threadEntry)
        return;
    CScopedSectionLock guard(&HelperLock());
    AsyncSocketThreadEntry* entry = m_threadEntry;
    m_threadEntry = nullptr;
    if (--entry->count > 0)
        return;
    // Compares addresses, so exactly the entry this object was counted in is removed.
    HelperList().remove_if([entry](const AsyncSocketThreadEntry& e) { return &e == entry; });
}

CAsyncEventSocketHelperWindow* CAsyncEventSocket::Helper() const {
    return m_threadEntry ? m_threadEntry->window.get() : nullptr;
}

HWND CAsyncEventSocket::GetHelperWindowHandle() const {
    CAsyncEventSocketHelperWindow* helper = Helper();
    return helper ? helper->GetHwnd() : nullptr;
}

bool CAsyncEventSocket::Create(unsigned port, int type, long events, const char* address,
                               bool reuse) {
    if (m_socket != INVALID_SOCKET) {
        WSASetLastError(WSAEALREADY);
        return false;
    }
    if (!AttachHelperWindow()) {
        WSASetLastError(WSANOTINITIALISED);
        return false;
    }
    if (m_firstLayer)
        return m_firstLayer->Create(port, type, events, address);
    SOCKET s = socket(AF_INET, type, 0);
    if (s == INVALID_SOCKET)
        return false;
    // Set before AddSocket and AsyncSelect: AsyncSelect reports success without selecting anything
    // while there is no socket or no slot.
    m_socket = s;
    if (!Helper()->AddSocket(this, m_slot)) {
        Close();
        WSASetLastError(WSAENOBUFS);
        return false;
    }
    if (!AsyncSelect(events)) {
        // Close makes WinSock calls that can overwrite the last error, so the cause is kept and
        // put back for the caller.
        int error = WSAGetLastError();
        Close();
        WSASetLastError(error);
        return false;
    }
    // SO_REUSEADDR affects a bind that follows it, so it has to be set before Bind.
    if (reuse) {
        BOOL on = TRUE;
        if (!SetSockOpt(SO_REUSEADDR, &on, sizeof(on))) {
            int error = WSAGetLastError();
            Close();
            WSASetLastError(error);
            return false;
        }
    }
    if (!Bind(port, address)) {
        int error = WSAGetLastError();
        Close();
        WSASetLastError(error);
        return false;
    }
    return true;
}

bool CAsyncEventSocket::Bind(unsigned port, const char* address) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // Only the low 16 bits of the port count: 80 stays 80, and 65616 also becomes 80.
    a.sin_port = htons(static_cast<u_short>(port));
    if (address) {
        u_long ip = inet_addr(address);
        if (ip == INADDR_NONE) {
            WSASetLastError(WSAEINVAL);
            return false;
        }
        a.sin_addr.s_addr = static_cast<uint32_t>(ip);
    } else {
        a.sin_addr.s_addr = htonl(INADDR_ANY);
    }
    return bind(m_socket, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) != SOCKET_ERROR;
}

// Stores the mask even when nothing is selected yet. WSAAsyncSelect also switches the socket to
// non-blocking mode, whatever the mask.
bool CAsyncEventSocket::AsyncSelect(long events) {
    m_events = events;
    // A layered socket stays selected for every event; the mask filters what reaches the object.
    if (m_socket == INVALID_SOCKET || m_slot < 0 || !Helper() || m_firstLayer)
        return true;
    return WSAAsyncSelect(m_socket, Helper()->GetHwnd(),
                          static_cast<UINT>(WM_ASYNCSOCK_SOCKET_EVENT + m_slot),
                          events) != SOCKET_ERROR;
}

void CAsyncEventSocket::Close() {
    // Layers are told first, while the owner still has its socket and chain; they reset their own
    // state, and the handle itself is closed below.
    if (m_firstLayer)
        m_firstLayer->Close();
    if (m_socket != INVALID_SOCKET) {
        // With the slot emptied, an event message still queued for this socket finds no object and
        // is dropped.
        if (Helper())
            Helper()->RemoveSocket(this, m_slot);
        closesocket(m_socket);
        m_socket = INVALID_SOCKET;
    }
    m_slot = -1;
    // Once the chain is forgotten, HasLayer turns away layer events that are still queued.
    RemoveAllLayers();
    CancelLookup();
}

void CAsyncEventSocket::CancelLookup() {
    if (m_lookupHandle) {
        // WinSock writes the reply into m_lookupBuffer, so the request is cancelled before the
        // buffer is freed. A reply already queued matches no socket once the handle is null.
        WSACancelAsyncRequest(m_lookupHandle);
        m_lookupHandle = nullptr;
    }
    m_lookupBuffer.reset();
}

bool CAsyncEventSocket::Accept(CAsyncEventSocket& target, sockaddr* address, int* length) {
    if (m_firstLayer)
        return m_firstLayer->Accept(target, address, length);
    SOCKET s = accept(m_socket, address, length);
    if (s == INVALID_SOCKET)
        return false;
    // The target's own mask wins if it is non-zero; otherwise it takes the listener's. A failed
    // Attach does not close the handle, so that is done here.
    if (!target.Attach(s, target.m_events ? target.m_events : m_events)) {
        int error = WSAGetLastError();
        closesocket(s);
        WSASetLastError(error);
        return false;
    }
    return true;
}

bool CAsyncEventSocket::Connect(const sockaddr* address, int length) {
    if (m_firstLayer)
        return m_firstLayer->Connect(address, length);
    return connect(m_socket, address, length) != SOCKET_ERROR;
}

bool CAsyncEventSocket::Connect(uint32_t address, unsigned port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = address;
    a.sin_port = htons(static_cast<u_short>(port));
    // Goes through the virtual sockaddr form, which does the routing to the layers.
    return Connect(reinterpret_cast<const sockaddr*>(&a), sizeof(a));
}

bool CAsyncEventSocket::Connect(const char* host, unsigned port) {
    if (!host) {
        WSASetLastError(WSAEINVAL);
        return false;
    }
    if (m_firstLayer)
        return m_firstLayer->Connect(host, port);
    u_long ip = inet_addr(host);
    if (ip != INADDR_NONE)
        return Connect(static_cast<uint32_t>(ip), port);
    if (!Helper()) {
        WSASetLastError(WSANOTINITIALISED);
        return false;
    }
    // An object runs one lookup at a time; a new name replaces the one in progress.
    CancelLookup();
    m_lookupBuffer = std::make_unique<char[]>(kLookupBufferSize);
    m_lookupPort = port;
    m_lookupHandle = WSAAsyncGetHostByName(Helper()->GetHwnd(), WM_ASYNCSOCK_HOST_RESOLVED, host,
                                           m_lookupBuffer.get(), kLookupBufferSize);
    if (!m_lookupHandle) {
        m_lookupBuffer.reset();
        return false;
    }
    WSASetLastError(WSAEWOULDBLOCK);
    return true;
}

void CAsyncEventSocket::HostLookupDone(WPARAM, LPARAM reply) {
    // The members are cleared before any event operation runs, so OnConnect or OnHostResolved may
    // start a new lookup without touching this reply. The local buffer keeps the hostent alive,
    // whose pointers lead into it.
    std::unique_ptr<char[]> buffer = std::move(m_lookupBuffer);
    m_lookupHandle = nullptr;
    int error = WSAGETASYNCERROR(reply);
    if (error != 0) {
        OnConnect(error);
        return;
    }
    const auto* host = reinterpret_cast<const hostent*>(buffer.get());
    if (!host || !host->h_addr_list || !host->h_addr_list[0]) {
        OnConnect(WSANO_DATA);
        return;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    std::memcpy(&a.sin_addr.s_addr, host->h_addr_list[0], 4);
    a.sin_port = htons(static_cast<u_short>(m_lookupPort));
    // The object is used again after a true result, so an override that destroys it must return
    // false.
    if (!OnHostResolved(reinterpret_cast<const sockaddr*>(&a)))
        return;
    if (!Connect(reinterpret_cast<const sockaddr*>(&a), sizeof(a))) {
        int connectError = WSAGetLastError();
        // WSAEWOULDBLOCK means the connect is under way and FD_CONNECT will report its end; any
        // other error gets no event, so it is reported here.
        if (connectError != WSAEWOULDBLOCK)
            OnConnect(connectError);
    }
}

int CAsyncEventSocket::Receive(void* buffer, int length, int flags) {
    if (m_firstLayer)
        return m_firstLayer->Receive(buffer, length, flags);
    // The result is WinSock's own: 0 when the peer has closed a stream, SOCKET_ERROR with
    // WSAEWOULDBLOCK when nothing has arrived yet.
    return recv(m_socket, static_cast<char*>(buffer), length, flags);
}

int CAsyncEventSocket::Send(const void* data, int length, int flags) {
    if (m_firstLayer)
        return m_firstLayer->Send(data, length, flags);
    return send(m_socket, static_cast<const char*>(data), length, flags);
}

void CAsyncEventSocket::OnAccept(int) {}
void CAsyncEventSocket::OnClose(int) {}
void CAsyncEventSocket::OnConnect(int) {}
void CAsyncEventSocket::OnReceive(int) {}
void CAsyncEventSocket::OnSend(int) {}
bool CAsyncEventSocket::OnHostResolved(const sockaddr*) {
    return true;
}
void CAsyncEventSocket::OnQos(int) {}
void CAsyncEventSocket::OnTimer(unsigned) {}

void CAsyncEventSocket::RemoveAllLayers() {
    m_firstLayer = nullptr;
    m_lastLayer = nullptr;
}

int CAsyncEventSocket::OnLayerCallback(CAsyncEventSocketLayer*, int, int, WPARAM, LPARAM) {
    return 1;
}

bool CAsyncEventSocket::Listen(int backlog) {
    if (m_firstLayer)
        return m_firstLayer->Listen(backlog);
    return listen(m_socket, backlog) != SOCKET_ERROR;
}

bool CAsyncEventSocket::ShutDown(int how) {
    // A failed shutdown leaves the socket open and registered, so the caller can still use or
    // close it.
    if (m_firstLayer ? !m_firstLayer->ShutDown(how) : shutdown(m_socket, how) == SOCKET_ERROR)
        return false;
    // The object holds no socket afterwards; release it rather than leave it open.
    if (Helper())
        Helper()->RemoveSocket(this, m_slot);
    closesocket(m_socket);
    m_socket = INVALID_SOCKET;
    return true;
}

bool CAsyncEventSocket::GetPeerName(sockaddr* address, int* length) {
    if (m_firstLayer)
        return m_firstLayer->GetPeerName(address, length);
    return getpeername(m_socket, address, length) != SOCKET_ERROR;
}

bool CAsyncEventSocket::GetSockName(sockaddr* address, int* length) {
    return getsockname(m_socket, address, length) != SOCKET_ERROR;
}

namespace {

bool AddressText(const sockaddr_in& a, std::string& address, unsigned& port) {
    // inet_ntoa returns a buffer that later calls reuse, so the text is copied at once.
    address = inet_ntoa(a.sin_addr);
    port = ntohs(a.sin_port);
    return true;
}

} // namespace

bool CAsyncEventSocket::GetPeerName(std::string& address, unsigned& port) {
    if (m_firstLayer)
        return m_firstLayer->GetPeerName(address, port);
    sockaddr_in a{};
    int length = sizeof(a);
    // On failure the second call is skipped and the caller's address and port keep their values.
    return GetPeerName(reinterpret_cast<sockaddr*>(&a), &length) && AddressText(a, address, port);
}

bool CAsyncEventSocket::GetSockName(std::string& address, unsigned& port) {
    sockaddr_in a{};
    int length = sizeof(a);
    return GetSockName(reinterpret_cast<sockaddr*>(&a), &length) && AddressText(a, address, port);
}

bool CAsyncEventSocket::GetSockOpt(int option, void* value, int* length, int level) {
    return getsockopt(m_socket, level, option, static_cast<char*>(value), length) != SOCKET_ERROR;
}

bool CAsyncEventSocket::SetSockOpt(int option, const void* value, int length, int level) {
    return setsockopt(m_socket, level, option, static_cast<const char*>(value), length) !=
           SOCKET_ERROR;
}

bool CAsyncEventSocket::IOCtl(long command, u_long* argument) {
    return ioctlsocket(m_socket, command, argument) != SOCKET_ERROR;
}

bool CAsyncEventSocket::Attach(SOCKET socket, long events) {
    // 0 is refused as well because the helper window drops event messages whose handle is 0.
    if (socket == 0 || socket == INVALID_SOCKET) {
        WSASetLastError(WSAENOTSOCK);
        return false;
    }
    if (m_socket != INVALID_SOCKET) {
        WSASetLastError(WSAEALREADY);
        return false;
    }
    if (!AttachHelperWindow()) {
        WSASetLastError(WSANOTINITIALISED);
        return false;
    }
    m_socket = socket;
    if (!Helper()->AddSocket(this, m_slot)) {
        // On failure the handle is forgotten but not closed: the caller still owns it, as Accept
        // relies on.
        m_socket = INVALID_SOCKET;
        WSASetLastError(WSAENOBUFS);
        return false;
    }
    if (!AsyncSelect(events)) {
        int error = WSAGetLastError();
        Helper()->RemoveSocket(this, m_slot);
        m_socket = INVALID_SOCKET;
        WSASetLastError(error);
        return false;
    }
    return true;
}

SOCKET CAsyncEventSocket::Detach() {
    SOCKET s = m_socket;
    if (s == INVALID_SOCKET)
        return s;
    // Ends the event messages for this handle. The socket stays in non-blocking mode, which the
    // new owner has to expect.
    WSAAsyncSelect(s, nullptr, 0, 0);
    if (Helper())
        Helper()->RemoveSocket(this, m_slot);
    m_socket = INVALID_SOCKET;
    return s;
}

// Posts rather than calls, so the event operation runs later from the message loop. Without layers
// the event mask is not consulted, and a posted FD_READ still needs readable bytes to reach
// OnReceive.
bool CAsyncEventSocket::TriggerEvent(long event, int error) {
    if (m_socket == INVALID_SOCKET || m_slot < 0 || !Helper()) {
        WSASetLastError(WSAENOTSOCK);
        return false;
    }
    if (m_firstLayer) {
        // Delivered by the helper window to the object's own event operations by its mask.
        auto record = std::make_unique<AsyncSocketLayerEvent>();
        record->layer = nullptr;
        // The event goes in the low word and the error in the high one: FD_CONNECT (0x10) with
        // error 10061 (0x274D) gives 0x274D0010. The DWORD step prevents sign extension in a
        // 64-bit LPARAM.
        record->eventAndError = static_cast<LPARAM>(static_cast<DWORD>(
            WSAMAKESELECTREPLY(static_cast<WORD>(event), static_cast<WORD>(error))));
        if (!PostMessageA(Helper()->GetHwnd(), WM_ASYNCSOCK_LAYER_EVENT,
                          reinterpret_cast<WPARAM>(this), reinterpret_cast<LPARAM>(record.get())))
            return false;
        record.release(); // the helper window frees it
        return true;
    }
    return PostMessageA(Helper()->GetHwnd(), static_cast<UINT>(WM_ASYNCSOCK_SOCKET_EVENT + m_slot),
                        static_cast<WPARAM>(m_socket),
                        static_cast<LPARAM>(static_cast<DWORD>(WSAMAKESELECTREPLY(
                            static_cast<WORD>(event), static_cast<WORD>(error))))) != FALSE;
}

bool CAsyncEventSocket::AddLayer(CAsyncEventSocketLayer* layer) {
    if (!layer || m_socket != INVALID_SOCKET) {
        WSASetLastError(layer ? WSAEISCONN : WSAEINVAL);
        return false;
    }
    if (m_firstLayer) {
        // Adding A and then B leaves A first and B last: calls run from A to B to WinSock, events
        // from B to A to this object.
        m_lastLayer = m_firstLayer->AddLayer(layer, this);
    } else {
        layer->Init(nullptr, this);
        m_firstLayer = m_lastLayer = layer;
    }
    return true;
}

bool CAsyncEventSocket::HasLayer(const void* layer) const {
    // `layer` is only compared, not followed, so a pointer from an old message may be tested here.
    for (const CAsyncEventSocketLayer* l = m_firstLayer; l; l = l->GetNextLayer())
        if (l == layer)
            return true;
    return false;
}

bool CAsyncEventSocket::CreateLayeredSocket(unsigned port, int type, long events,
                                            const char* address) {
    if (!AttachHelperWindow()) {
        WSASetLastError(WSANOTINITIALISED);
        return false;
    }
    SOCKET s = socket(AF_INET, type, 0);
    if (s == INVALID_SOCKET)
        return false;
    m_socket = s;
    int error = 0;
    if (!Helper()->AddSocket(this, m_slot))
        error = WSAENOBUFS;
    else if (!AsyncSelect(events) ||
             WSAAsyncSelect(m_socket, Helper()->GetHwnd(),
                            static_cast<UINT>(WM_ASYNCSOCK_SOCKET_EVENT + m_slot),
                            FD_ALL_EVENTS) == SOCKET_ERROR ||
             !Bind(port, address))
        error = WSAGetLastError();
    if (error == 0)
        return true;
    // Close also resets the layers and forgets the chain, so they must be added again before
    // another layered Create.
    Close();
    WSASetLastError(error);
    return false;
}
