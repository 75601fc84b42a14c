// A non-blocking IPv4 socket whose network events arrive as messages on the thread that created
// it and become calls of its virtual event operations. All sockets of a thread share one hidden
// helper window (CAsyncEventSocketHelperWindow), which lives from the thread's first socket
// object to its last.
//
// Connect with a host name looks the name up without blocking (the result arrives as a message)
// and then connects; a dotted address connects at once. Close releases the operating-system
// socket, so the peer sees the connection end.
#pragma once

#include "sdk/client/CAsyncEventSocketHelperWindow.h"

#include <platform/winsock.h>

#include <cstdint>
#include <memory>
#include <string>

class CAsyncEventSocketLayer;
struct AsyncSocketThreadEntry;

class CAsyncEventSocket {
public:
    CAsyncEventSocket();
    // Closes the socket and releases the thread's helper window.
    virtual ~CAsyncEventSocket();
    CAsyncEventSocket(const CAsyncEventSocket&) = delete;
    CAsyncEventSocket& operator=(const CAsyncEventSocket&) = delete;

    // Accepts a pending connection into `target`, whose events then arrive on its thread.
    virtual bool Accept(CAsyncEventSocket& target, sockaddr* address = nullptr,
                        int* length = nullptr);
    // Unregisters and closes the socket, cancels a running lookup. Calls no event operation.
    virtual void Close();
    // True unless connect failed; a connect in progress is false with WSAEWOULDBLOCK.
    virtual bool Connect(const sockaddr* address, int length);
    // `address` in network byte order.
    virtual bool Connect(uint32_t address, unsigned port);
    // Dotted text: connects at once. A name: true with WSAEWOULDBLOCK while it is looked up;
    // the connect (or OnConnect with the lookup's error) follows.
    virtual bool Connect(const char* host, unsigned port);
    virtual int Receive(void* buffer, int length, int flags = 0);
    virtual int Send(const void* data, int length, int flags = 0);

    virtual void OnAccept(int error);
    virtual void OnClose(int error);
    virtual void OnConnect(int error);
    virtual void OnReceive(int error);
    virtual void OnSend(int error);
    // A lookup found `address`; true goes on to connect to it.
    virtual bool OnHostResolved(const sockaddr* address);
    virtual void OnQos(int error);
    virtual void OnTimer(unsigned id);
    virtual void RemoveAllLayers();
    virtual int OnLayerCallback(CAsyncEventSocketLayer* layer, int type, int code, WPARAM param1,
                                LPARAM param2);

    // Makes the socket: fails with WSAEALREADY when one exists.
    bool Create(unsigned port = 0, int type = SOCK_STREAM, long events = FD_ALL_EVENTS,
                const char* address = nullptr, bool reuse = false);
    // `address` as dotted text (an invalid one fails with WSAEINVAL), null for any.
    bool Bind(unsigned port, const char* address = nullptr);
    bool AsyncSelect(long events = FD_ALL_EVENTS);
    bool Listen(int backlog = 5);
    // On success the socket is released and the object holds none.
    bool ShutDown(int how = SD_SEND);
    bool GetPeerName(sockaddr* address, int* length);
    bool GetPeerName(std::string& address, unsigned& port);
    bool GetSockName(sockaddr* address, int* length);
    bool GetSockName(std::string& address, unsigned& port);
    bool GetSockOpt(int option, void* value, int* length, int level = SOL_SOCKET);
    bool SetSockOpt(int option, const void* value, int length, int level = SOL_SOCKET);
    bool IOCtl(long command, u_long* argument);
    static int GetLastError() { return WSAGetLastError(); }
    SOCKET GetSocketHandle() const { return m_socket; }
    // Null before the object's first socket.
    HWND GetHelperWindowHandle() const;
    long GetEventMask() const { return m_events; }
    // This thread's helper window, null before the object's first socket.
    const CAsyncEventSocketHelperWindow* GetHelperWindow() const { return Helper(); }

    // Adopts an open socket (0 and INVALID_SOCKET refused) and selects `events` for it.
    bool Attach(SOCKET socket, long events = FD_ALL_EVENTS);
    // Unregisters the socket and hands it back; the object keeps none.
    SOCKET Detach();
    // Posts `event` as if the network had signalled it. Fails without a socket.
    bool TriggerEvent(long event, int error);

    // Adds a layer at the end of the chain; only while the object has no socket. With layers,
    // Create, Accept, the Connect forms, Receive, Send, Listen, GetPeerName and ShutDown go to
    // the first layer, and the network events to the last one. Close forgets the chain. The
    // layers are not owned.
    bool AddLayer(CAsyncEventSocketLayer* layer);
    bool HasLayers() const { return m_firstLayer != nullptr; }

private:
    friend class CAsyncEventSocketHelperWindow;
    friend class CAsyncEventSocketLayer;

    // The socket of a layered object, made by the last layer: registered, selected for every
    // event on behalf of the chain, bound. Closes the object on failure.
    bool CreateLayeredSocket(unsigned port, int type, long events, const char* address);
    // True when `layer` is in this object's chain.
    bool HasLayer(const void* layer) const;

    bool AttachHelperWindow();
    void ReleaseHelperWindow();
    CAsyncEventSocketHelperWindow* Helper() const;
    void CancelLookup();
    // Called by the helper window when this socket's lookup ended.
    void HostLookupDone(WPARAM handle, LPARAM reply);

    SOCKET m_socket = INVALID_SOCKET;
    int m_slot = -1;
    long m_events = 0;
    std::unique_ptr<char[]> m_lookupBuffer;
    HANDLE m_lookupHandle = nullptr;
    unsigned m_lookupPort = 0;
    AsyncSocketThreadEntry* m_threadEntry = nullptr;
    CAsyncEventSocketLayer* m_firstLayer = nullptr;
    CAsyncEventSocketLayer* m_lastLayer = nullptr;
};
