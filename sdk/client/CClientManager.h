// The handle table of the client library: handles 1, 2, 3 ... in the order of creation, never
// reused, each standing for one CClientSocket.
//
// The table holds the clients by shared_ptr and Find hands out a shared_ptr, so a client that is
// destroyed while one of its calls runs (from its own callback, from a message dispatched inside
// its wait, or from another thread) lives on until that call has returned; Destroy shuts it down
// at once (no callbacks, waits ended, connection closed) and takes it out of the table.
#pragma once

#include "foundations/LockSection.h"
#include "foundations/Singleton.h"
#include "sdk/client/CClientSocket.h"

#include <map>
#include <memory>

class CClientManager : public CSingleton<CClientManager> {
public:
    CClientManager() = default;
    ~CClientManager() override;

    // 0 and the new handle in *handle; QELNET_ERR_NO_MEMORY (and *handle 0) when the client
    // cannot be made. The handle number is used up either way.
    int Create(int* handle);
    // Unknown handles are ignored.
    void Destroy(int handle);
    // The client of a handle, or null.
    std::shared_ptr<CClientSocket> Find(int handle);
    // Sends the logout of every client and destroys them all.
    void DestroyAll();
    size_t Count();

private:
    CLockSection m_lock;
    std::map<int, std::shared_ptr<CClientSocket>> m_clients;
    int m_lastHandle = 0;
};
