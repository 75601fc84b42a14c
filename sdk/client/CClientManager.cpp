#include "sdk/client/CClientManager.h"

#include <new>
#include <vector>

CClientManager::~CClientManager() = default;

int CClientManager::Create(int* handle) {
    CScopedSectionLock guard(&m_lock);
    int next = ++m_lastHandle;
    std::shared_ptr<CClientSocket> client;
    try {
        client = std::make_shared<CClientSocket>();
        m_clients.emplace(next, client);
    } catch (const std::bad_alloc&) {
        *handle = 0;
        return QELNET_ERR_NO_MEMORY;
    }
    if (!client->GetTimerWindow()) {
        // Without its window the client would never see a timer: as good as not made.
        m_clients.erase(next);
        *handle = 0;
        return QELNET_ERR_NO_MEMORY;
    }
    *handle = next;
    return 0;
}

void CClientManager::Destroy(int handle) {
    std::shared_ptr<CClientSocket> client;
    {
        CScopedSectionLock guard(&m_lock);
        auto it = m_clients.find(handle);
        if (it == m_clients.end())
            return;
        client = std::move(it->second);
        m_clients.erase(it);
    }
    client->Shutdown();
    // The client is deleted here unless one of its calls is still running; then it goes when
    // that call returns.
}

std::shared_ptr<CClientSocket> CClientManager::Find(int handle) {
    CScopedSectionLock guard(&m_lock);
    auto it = m_clients.find(handle);
    return it == m_clients.end() ? nullptr : it->second;
}

void CClientManager::DestroyAll() {
    std::map<int, std::shared_ptr<CClientSocket>> clients;
    {
        CScopedSectionLock guard(&m_lock);
        clients.swap(m_clients);
    }
    for (auto& [handle, client] : clients) {
        client->Logout();
        client->Shutdown();
    }
}

size_t CClientManager::Count() {
    CScopedSectionLock guard(&m_lock);
    return m_clients.size();
}
