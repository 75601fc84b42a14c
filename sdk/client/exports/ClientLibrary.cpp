// Life cycle of the library: initialisation, the handle table, clean-up.
#include "sdk/client/exports/ClientLibrary.h"

#include "sdk/client/CPacketManager.h"
#include "sdk/client/exports/ZORClientSDK.h"

#include <platform/winsock.h>

#include <atomic>
#include <mutex>

namespace {

// Loads of the library minus unloads (the counterpart of process attach and detach).
std::atomic<int> g_attachCount{0};
std::atomic<int> g_initialised{0};

__attribute__((constructor)) void OnLibraryLoad() {
    ++g_attachCount;
}

void CleanupLibrary() {
    // While the library is loaded the state stays: a later Init finds it ready and the handles
    // go on. At unload only the flag is cleared; the process end takes the rest, since by then
    // the objects the clients are built on may already be gone.
    if (g_attachCount.load() >= 1)
        return;
    g_initialised = 0;
}

__attribute__((destructor)) void OnLibraryUnload() {
    --g_attachCount;
    CleanupLibrary();
}

} // namespace

namespace clientlib {

bool IsInitialised() {
    return g_initialised.load() != 0;
}

std::shared_ptr<CClientSocket> FindClient(int handle) {
    CClientManager* manager = CClientManager::GetInstance();
    return manager && IsInitialised() ? manager->Find(handle) : nullptr;
}

void ResetForTesting() {
    if (CClientManager* manager = CClientManager::GetInstance())
        manager->DestroyAll();
    CClientManager::CreateInstance();
}

} // namespace clientlib

extern "C" {

QELNET_API int QELNET_Client_Init(void) {
    // Several threads may make the first call at once: one starts the library, the others wait
    // for it and find it ready. Nothing that exists is made again.
    static std::mutex startLock;
    std::lock_guard<std::mutex> guard(startLock);
    if (g_initialised.load())
        return 1;
    WSADATA data{};
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return 0;
    CPacketManager::CreateInstance();
    CClientManager::CreateInstance();
    g_initialised = 1;
    return 1;
}

QELNET_API void QELNET_Client_Cleanup(void) {
    CleanupLibrary();
}

QELNET_API int QELNET_Client_Create(int* handle) {
    if (!g_initialised.load() || !handle)
        return QELNET_ERR_NOT_INITIALISED;
    CClientManager* manager = CClientManager::GetInstance();
    if (!manager) {
        *handle = 0;
        return QELNET_ERR_NOT_INITIALISED;
    }
    return manager->Create(handle);
}

QELNET_API void QELNET_Client_Destroy(int handle) {
    if (!g_initialised.load())
        return;
    if (CClientManager* manager = CClientManager::GetInstance())
        manager->Destroy(handle);
}

QELNET_API void QELNET_Client_CancelAction(int handle) {
    clientlib::ForwardVoid(handle, [](CClientSocket& client) { client.CancelAction(); });
}

} // extern "C"
