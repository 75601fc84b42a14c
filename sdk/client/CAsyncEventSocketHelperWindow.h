// The hidden window of one thread that receives the event messages of every CAsyncEventSocket
// made on that thread. The message number names the socket's slot: WM_ASYNCSOCK_SOCKET_EVENT +
// slot, so an event finds its socket without a search. The slot table starts at 512 slots and
// grows by 512 (when 10 are left) up to 47,869, which keeps every message below 0xC000.
#pragma once

#include <platform/user.h>
#include <platform/winsock.h>

#include <vector>

class CAsyncEventSocket;

#define WM_ASYNCSOCK_LAYER_EVENT 0x0501
#define WM_ASYNCSOCK_HOST_RESOLVED 0x0502
#define WM_ASYNCSOCK_SOCKET_EVENT 0x0503

// The private event number that calls OnReceive without the readable-bytes check.
#define FD_ASYNCSOCK_RECEIVE 0x8000

// What WM_ASYNCSOCK_LAYER_EVENT carries in lParam (the window procedure frees it).
struct AsyncSocketLayerEvent {
    void* layer; // the layer to call, or null for the socket itself
    LPARAM eventAndError;
};

class CAsyncEventSocketHelperWindow {
public:
    static constexpr int kInitialSlots = 512;
    static constexpr int kSlotGrowth = 512;
    static constexpr int kMaxSlots = 47869;

    CAsyncEventSocketHelperWindow();
    virtual ~CAsyncEventSocketHelperWindow();
    CAsyncEventSocketHelperWindow(const CAsyncEventSocketHelperWindow&) = delete;
    CAsyncEventSocketHelperWindow& operator=(const CAsyncEventSocketHelperWindow&) = delete;

    HWND GetHwnd() const { return m_hWnd; }
    // Registers the socket in a free slot (true at once when `slot` is already set).
    bool AddSocket(CAsyncEventSocket* socket, int& slot);
    void RemoveSocket(CAsyncEventSocket* socket, int& slot);
    int GetCapacity() const { return static_cast<int>(m_slots.size()); }
    int GetUsedSlots() const { return m_used; }

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void OnSocketEvent(UINT message, WPARAM wParam, LPARAM lParam);
    void OnLayerEvent(WPARAM wParam, LPARAM lParam);
    void OnHostResolved(WPARAM wParam, LPARAM lParam);

    HWND m_hWnd = nullptr;
    std::vector<CAsyncEventSocket*> m_slots;
    int m_used = 0;
    int m_next = 0;
};
