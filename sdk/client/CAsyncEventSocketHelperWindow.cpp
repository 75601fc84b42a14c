/*
 * Receives one thread's socket messages in a hidden window and hands each to the right socket or
 * layer. WindowProc sorts messages into three kinds: network events, found by slot number; layer
 * events, which carry a heap record; and finished name lookups, found by request handle. Messages
 * can outlive what they refer to, so each handler checks the slot table before it uses a socket.
 * The owning thread must run a message loop, or no event is delivered.
 */
#include "sdk/client/CAsyncEventSocketHelperWindow.h"

#include "sdk/client/CAsyncEventSocket.h"
#include "sdk/client/CAsyncEventSocketLayer.h"

#include <algorithm>
#include <memory>

namespace {
const char kClassName[] = "CAsyncEventSocket Helper Window";
}

CAsyncEventSocketHelperWindow::CAsyncEventSocketHelperWindow() : m_slots(kInitialSlots, nullptr) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA wc{};
    wc.style = 0;
    wc.lpfnWndProc = &CAsyncEventSocketHelperWindow::WindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = kClassName;
    RegisterClassA(&wc); // registered once per process; later calls fail harmlessly
    m_hWnd = CreateWindowExA(0, kClassName, kClassName, 0, 0, 0, 0, 0, nullptr, nullptr, instance,
                             nullptr);
    // The object is tied to the window only after creation, so messages sent during
    // CreateWindowExA find a null pointer, which WindowProc allows for. If creation failed,
    // GetHwnd stays null and AttachHelperWindow discards the object.
    if (m_hWnd)
        SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

CAsyncEventSocketHelperWindow::~CAsyncEventSocketHelperWindow() {
    if (m_hWnd) {
        // Layer events still queued for the window carry records that only it frees.
        MSG pending;
        while (PeekMessageA(&pending, m_hWnd, WM_ASYNCSOCK_LAYER_EVENT, WM_ASYNCSOCK_LAYER_EVENT,
                            PM_REMOVE))
            delete reinterpret_cast<AsyncSocketLayerEvent*>(pending.lParam);
        // Cleared first, so messages sent while the window is being destroyed no longer reach this
        // object.
        SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, 0);
        DestroyWindow(m_hWnd);
    }
}

bool CAsyncEventSocketHelperWindow::AddSocket(CAsyncEventSocket* socket, int& slot) {
    if (slot != -1)
        return true;
    int capacity = static_cast<int>(m_slots.size());
    // Grows before the table is full: at 512 slots the 502nd used slot makes the next call extend
    // it to 1024. The last step is cut to kMaxSlots, and the table does not shrink.
    if (m_used >= capacity - 10 && capacity < kMaxSlots) {
        m_slots.resize(static_cast<size_t>(std::min(capacity + kSlotGrowth, kMaxSlots)), nullptr);
        capacity = static_cast<int>(m_slots.size());
    }
    // The search starts after the slot given out last and wraps round. A slot just freed is
    // therefore usually left empty for a while, and late messages for it find nothing.
    for (int i = 0; i < capacity; ++i) {
        int candidate = (m_next + i) % capacity;
        if (!m_slots[static_cast<size_t>(candidate)]) {
            m_slots[static_cast<size_t>(candidate)] = socket;
            slot = candidate;
            m_next = (candidate + 1) % capacity;
            ++m_used;
            return true;
        }
    }
    return false;
}

void CAsyncEventSocketHelperWindow::RemoveSocket(CAsyncEventSocket* socket, int& slot) {
    // The slot is cleared only if it still holds this socket, so a repeated call neither evicts
    // another socket nor lowers m_used twice.
    if (slot >= 0 && slot < static_cast<int>(m_slots.size()) &&
        m_slots[static_cast<size_t>(slot)] == socket) {
        m_slots[static_cast<size_t>(slot)] = nullptr;
        --m_used;
    }
    slot = -1;
}

void CAsyncEventSocketHelperWindow::OnSocketEvent(UINT message, WPARAM wParam, LPARAM lParam) {
    // Message 0x0505 gives slot 2. WindowProc admits numbers up to kMaxSlots, but the table may be
    // smaller, hence the size check.
    size_t slot = message - WM_ASYNCSOCK_SOCKET_EVENT;
    if (slot >= m_slots.size() || wParam == 0 || lParam == 0)
        return;
    CAsyncEventSocket* socket = m_slots[slot];
    // A late event of a closed or replaced socket names a handle the slot no longer has.
    if (!socket || static_cast<SOCKET>(wParam) == INVALID_SOCKET ||
        static_cast<SOCKET>(wParam) != socket->m_socket)
        return;
    int event = WSAGETSELECTEVENT(lParam);
    int error = WSAGETSELECTERROR(lParam);
    if (socket->m_lastLayer) {
        if (event == FD_READ) {
            u_long readable = 0;
            if (ioctlsocket(socket->m_socket, FIONREAD, &readable) == SOCKET_ERROR)
                error = WSAGetLastError();
            // The bytes may already have been read by an earlier call, which leaves a read event
            // with nothing behind it; it is dropped unless there is an error to report.
            if (readable == 0 && error == 0)
                return;
        }
        // Events enter the chain at the last layer, the one nearest WinSock, and move up from
        // there.
        socket->m_lastLayer->CallEvent(event, error);
        return;
    }
    switch (event) {
    case FD_READ: {
        u_long readable = 0;
        if (ioctlsocket(socket->m_socket, FIONREAD, &readable) == SOCKET_ERROR)
            error = WSAGetLastError();
        if (readable > 0 || error != 0)
            socket->OnReceive(error);
        break;
    }
    case FD_WRITE:
        socket->OnSend(error);
        break;
    case FD_ACCEPT:
        socket->OnAccept(error);
        break;
    case FD_CONNECT:
        socket->OnConnect(error);
        break;
    case FD_CLOSE:
        socket->OnClose(error);
        break;
    case FD_QOS:
        socket->OnQos(error);
        break;
    case FD_ASYNCSOCK_RECEIVE:
        socket->OnReceive(error);
        break;
    default:
        break;
    }
}

void CAsyncEventSocketHelperWindow::OnLayerEvent(WPARAM wParam, LPARAM lParam) {
    // Takes ownership at once, so the record is freed on every return and when an event operation
    // throws.
    std::unique_ptr<AsyncSocketLayerEvent> record(reinterpret_cast<AsyncSocketLayerEvent*>(lParam));
    auto* socket = reinterpret_cast<CAsyncEventSocket*>(wParam);
    if (!record || !socket)
        return;
    // The socket must still be one of this window's.
    if (std::find(m_slots.begin(), m_slots.end(), socket) == m_slots.end() ||
        socket->m_socket == INVALID_SOCKET)
        return;
    int event = WSAGETSELECTEVENT(record->eventAndError);
    int error = WSAGETSELECTERROR(record->eventAndError);
    if (record->layer) {
        // Only a layer that is still in the socket's chain (the chain is forgotten on Close).
        if (socket->HasLayer(record->layer))
            static_cast<CAsyncEventSocketLayer*>(record->layer)->CallEvent(event, error);
        return;
    }
    // A layered socket is selected for all events, so the caller's mask is applied here.
    // FD_ASYNCSOCK_RECEIVE has no mask bit of its own and follows FD_READ.
    long mask = socket->m_events;
    switch (event) {
    case FD_READ:
    case FD_ASYNCSOCK_RECEIVE:
        if (mask & FD_READ)
            socket->OnReceive(error);
        break;
    case FD_WRITE:
        if (mask & FD_WRITE)
            socket->OnSend(error);
        break;
    case FD_ACCEPT:
        if (mask & FD_ACCEPT)
            socket->OnAccept(error);
        break;
    case FD_CONNECT:
        if (mask & FD_CONNECT)
            socket->OnConnect(error);
        break;
    case FD_CLOSE:
        if (mask & FD_CLOSE)
            socket->OnClose(error);
        break;
    case FD_QOS:
        if (mask & FD_QOS)
            socket->OnQos(error);
        break;
    default:
        break;
    }
}

void CAsyncEventSocketHelperWindow::OnHostResolved(WPARAM wParam, LPARAM lParam) {
    for (CAsyncEventSocket* socket : m_slots) {
        if (socket && socket->m_lookupHandle &&
            reinterpret_cast<WPARAM>(socket->m_lookupHandle) == wParam) {
            socket->HostLookupDone(wParam, lParam);
            // The loop must end here: the call may add sockets and so reallocate m_slots, or
            // destroy the socket.
            return;
        }
    }
}

// The handlers' object is not touched after they return, because an event operation may destroy
// the thread's last socket object and this window with it.
LRESULT CALLBACK CAsyncEventSocketHelperWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam,
                                                           LPARAM lParam) {
    try {
        auto* self = reinterpret_cast<CAsyncEventSocketHelperWindow*>(
            GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        if (message == WM_ASYNCSOCK_LAYER_EVENT) {
            if (self)
                self->OnLayerEvent(wParam, lParam);
            else
                delete reinterpret_cast<AsyncSocketLayerEvent*>(lParam);
            return 0;
        }
        if (message == WM_ASYNCSOCK_HOST_RESOLVED) {
            if (self)
                self->OnHostResolved(wParam, lParam);
            return 0;
        }
        // The range ends just below 0x0503 + 47869 = 0xC000, where Windows' registered message
        // numbers begin.
        if (message >= WM_ASYNCSOCK_SOCKET_EVENT &&
            message < WM_ASYNCSOCK_SOCKET_EVENT + static_cast<UINT>(kMaxSlots)) {
            if (self)
                self->OnSocketEvent(message, wParam, lParam);
            return 0;
        }
    } catch (...) {
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}
