// One layer in a chain between a CAsyncEventSocket (the owner) and the network. The owner hands
// its calls to the first layer; each layer passes them on to the next one and the last layer to
// WinSock on the owner's socket. Network events travel the other way: the owner's helper window
// gives them to the last layer, and each layer hands them up to the previous one and the first
// layer to the owner (filtered by the owner's event mask). A derived layer changes the data or
// the course of the connection by replacing some of the operations and event handlers.
//
// Everything runs on the owner's thread.
#pragma once

#include <platform/winsock.h>

#include <cstdint>
#include <string>

class CAsyncEventSocket;

// Layer states.
enum LayerState {
    LAYER_NOSOCKET = 0,
    LAYER_UNCONNECTED = 1,
    LAYER_CONNECTING = 2,
    LAYER_LISTENING = 3,
    LAYER_CONNECTED = 4,
    LAYER_CLOSED = 5,
    LAYER_ABORTED = 6,
};

// Callback types of CAsyncEventSocket::OnLayerCallback.
// LAYERCALLBACK_STATECHANGE: code = new state, param1 = old state, param2 = 0.
// LAYERCALLBACK_LAYERSPECIFIC: code and parameters defined by the layer.
#define LAYERCALLBACK_STATECHANGE 0
#define LAYERCALLBACK_LAYERSPECIFIC 1

class CAsyncEventSocketLayer {
public:
    CAsyncEventSocketLayer() = default;
    virtual ~CAsyncEventSocketLayer() = default;
    CAsyncEventSocketLayer(const CAsyncEventSocketLayer&) = delete;
    CAsyncEventSocketLayer& operator=(const CAsyncEventSocketLayer&) = delete;

    // Operations, called by the owner on the first layer or by the previous layer.
    virtual bool Accept(CAsyncEventSocket& target, sockaddr* address, int* length);
    virtual void Close();
    virtual bool Connect(const sockaddr* address, int length);
    virtual bool Connect(const char* host, unsigned port);
    virtual bool Create(unsigned port, int type, long events, const char* address);
    virtual bool GetPeerName(std::string& address, unsigned& port);
    virtual bool GetPeerName(sockaddr* address, int* length);
    virtual bool Listen(int value);
    virtual int Receive(void* buffer, int length, int flags = 0);
    virtual int Send(const void* data, int length, int flags = 0);
    virtual bool ShutDown(int how);

    // Links the layer in: `previous` is the layer above it (null for the first layer).
    void Init(CAsyncEventSocketLayer* previous, CAsyncEventSocket* owner);
    // Appends `layer` at the end of the chain; returns it (the new last layer).
    CAsyncEventSocketLayer* AddLayer(CAsyncEventSocketLayer* layer, CAsyncEventSocket* owner);

    CAsyncEventSocketLayer* GetNextLayer() const { return m_next; }
    int GetLayerState() const { return m_state; }
    int GetCriticalError() const { return m_criticalError; }

    // Delivers a network event (FD_*) to this layer. Once an event has carried an error the
    // layer ignores every later one.
    void CallEvent(int event, int error);

protected:
    // Event handlers; by default each hands the event up.
    virtual void OnAccept(int error);
    virtual void OnClose(int error);
    virtual void OnConnect(int error);
    virtual void OnReceive(int error);
    virtual void OnSend(int error);

    // Posts `event` for later delivery on the owner's thread: to the previous layer (or the
    // owner when this is the first layer) with `passUp`, else to this layer. Fails when the owner
    // has no socket.
    bool TriggerEvent(int event, int error, bool passUp);

    void SetLayerState(int state);
    // Reports to the owner's OnLayerCallback; the WinSock last error is the same afterwards.
    int DoLayerCallback(int type, int code, WPARAM param1, LPARAM param2);

    bool AcceptNext(CAsyncEventSocket& target, sockaddr* address, int* length);
    void CloseNext();
    bool ConnectNext(const sockaddr* address, int length);
    // Resolves a name with a blocking lookup on the calling thread.
    bool ConnectNext(const char* host, unsigned port);
    bool CreateNext(unsigned port, int type, long events, const char* address);
    bool GetPeerNameNext(std::string& address, unsigned& port);
    bool GetPeerNameNext(sockaddr* address, int* length);
    bool ListenNext(int value);
    int ReceiveNext(void* buffer, int length, int flags = 0);
    int SendNext(const void* data, int length, int flags = 0);
    bool ShutDownNext(int how);

    // The IPv4 address (network byte order) of a dotted text or, failing that, of a name by a
    // blocking lookup. False when neither gives one.
    static bool ResolveHost(const char* host, uint32_t& address);

    CAsyncEventSocket* Owner() const { return m_owner; }

private:
    // The checks of Send, Receive and ShutDown: false (with the last error set) unless the
    // layer is connected, closed or aborted and has no critical error.
    bool CheckTransferState() const;
    // The owner's socket handle.
    SOCKET Handle() const;

    CAsyncEventSocket* m_owner = nullptr;
    int m_state = LAYER_NOSOCKET;
    int m_criticalError = 0;
    CAsyncEventSocketLayer* m_next = nullptr;
    CAsyncEventSocketLayer* m_previous = nullptr;
};
