// Host-name lookups: the blocking gethostbyname and WSAAsyncGetHostByName, which looks up on a
// worker thread and posts the end to the caller's window.
#include <platform/winsock.h>

#include "PosixSockets.h"
#include "SocketTable.h"

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr int kMaxAddresses = 32;

// Atomic because lookup threads read it while another thread may replace it. Null selects the
// system resolver.
std::atomic<plat::HostResolver> g_resolver{nullptr};

int Resolve(const char* name, uint32_t* addresses, int capacity, int* count) {
    *count = 0;
    if (plat::HostResolver hook = g_resolver.load())
        return hook(name, addresses, capacity, count);
    return plat::net::sys::ResolveIPv4(name, addresses, capacity, count);
}

// Rounds v up to a multiple of a: for 13 and 8, 20 / 8 * 8 is 16.
size_t AlignUp(size_t v, size_t a) {
    return (v + a - 1) / a * a;
}

// Lays out a host entry in `buf`: the hostent, the alias list (empty), the address list, the
// addresses and the name. Returns the length needed; writes only when it fits.
size_t LayOutHost(char* buf, size_t buflen, const char* name, const uint32_t* addresses,
                  int count) {
    // Offsets from the start of the buffer, aligned for pointers relative to its address.
    uintptr_t base = reinterpret_cast<uintptr_t>(buf);
    size_t pad = AlignUp(base, alignof(hostent)) - base;
    size_t hostOff = pad;
    size_t aliasOff = AlignUp(hostOff + sizeof(hostent), alignof(char*));
    size_t listOff = aliasOff + sizeof(char*);
    // One slot more than count, for the null that ends the list.
    size_t addrOff = listOff + sizeof(char*) * static_cast<size_t>(count + 1);
    size_t nameOff = addrOff + 4u * static_cast<size_t>(count);
    size_t needed = nameOff + std::strlen(name) + 1;
    // A null buffer makes this a pure measurement, which gethostbyname uses to trim its list.
    if (!buf || needed > buflen)
        return needed;
    auto* host = reinterpret_cast<hostent*>(buf + hostOff);
    auto** aliases = reinterpret_cast<char**>(buf + aliasOff);
    auto** list = reinterpret_cast<char**>(buf + listOff);
    char* addrs = buf + addrOff;
    char* text = buf + nameOff;
    aliases[0] = nullptr;
    for (int i = 0; i < count; ++i) {
        // Copied byte for byte, so the caller sees the addresses in the byte order the resolver
        // gave.
        std::memcpy(addrs + 4 * i, &addresses[i], 4);
        list[i] = addrs + 4 * i;
    }
    list[count] = nullptr;
    std::strcpy(text, name);
    host->h_name = text;
    host->h_aliases = aliases;
    host->h_addrtype = AF_INET;
    host->h_length = 4;
    host->h_addr_list = list;
    return needed;
}

// The name is a copy, so the caller may release its own at once. The buffer is the caller's and
// must stay valid until the message arrives or a cancel succeeds.
struct Lookup {
    HWND hwnd;
    UINT msg;
    std::string name;
    char* buf;
    int buflen;
};

// Guards g_lookups and g_lastHandle, and is also held while a worker fills the caller's buffer.
std::mutex g_lookupsLock;
std::map<uintptr_t, std::shared_ptr<Lookup>> g_lookups; // running lookups by handle
uintptr_t g_lastHandle = 0;

void RunLookup(uintptr_t handle, std::shared_ptr<Lookup> lookup) {
    uint32_t addresses[kMaxAddresses];
    int count = 0;
    int error = Resolve(lookup->name.c_str(), addresses, kMaxAddresses, &count);
    size_t needed = 0;
    {
        // Finding the entry, erasing it and filling the buffer happen under one lock. A cancel
        // therefore either comes first, and nothing is written or posted, or finds the entry gone
        // and fails.
        std::lock_guard guard(g_lookupsLock);
        auto it = g_lookups.find(handle);
        if (it == g_lookups.end())
            return; // cancelled: the buffer may be gone
        g_lookups.erase(it);
        if (error == 0) {
            needed = LayOutHost(lookup->buf, static_cast<size_t>(lookup->buflen),
                                lookup->name.c_str(), addresses, count);
            if (needed > static_cast<size_t>(lookup->buflen))
                error = WSAENOBUFS;
        }
    }
    // When the buffer is too small, the reply still carries the length needed, so the caller can
    // retry with a larger one. It is 0 if the name was not resolved.
    WORD length = static_cast<WORD>(needed > 0xFFFF ? 0xFFFF : needed);
    plat::SocketMessagePoster post = plat::net::CurrentPoster();
    post(lookup->hwnd, lookup->msg, static_cast<WPARAM>(handle),
         static_cast<LPARAM>(
             static_cast<DWORD>(WSAMAKEASYNCREPLY(length, static_cast<WORD>(error)))));
}

} // namespace

HANDLE WSAAsyncGetHostByName(HWND hwnd, UINT msg, const char* name, char* buf, int buflen) {
    if (!name || !buf || buflen <= 0) {
        WSASetLastError(WSAEFAULT);
        return nullptr;
    }
    auto lookup = std::make_shared<Lookup>(Lookup{hwnd, msg, name, buf, buflen});
    uintptr_t handle;
    {
        std::lock_guard guard(g_lookupsLock);
        // Counting starts at 1, which keeps a null handle for failure.
        handle = ++g_lastHandle;
        // Must be registered before the thread starts, or a quick worker would find no entry and
        // take itself for cancelled.
        g_lookups[handle] = lookup;
    }
    try {
        std::thread(RunLookup, handle, lookup).detach();
    } catch (...) {
        // No worker exists to remove the entry, so it is taken out here.
        std::lock_guard guard(g_lookupsLock);
        g_lookups.erase(handle);
        WSASetLastError(WSAENOBUFS);
        return nullptr;
    }
    return reinterpret_cast<HANDLE>(handle);
}

int WSACancelAsyncRequest(HANDLE asyncTaskHandle) {
    auto handle = reinterpret_cast<uintptr_t>(asyncTaskHandle);
    std::lock_guard guard(g_lookupsLock);
    if (g_lookups.erase(handle) == 1)
        return 0;
    // Handles are issued in rising order, so one up to g_lastHandle did exist and has finished or
    // been cancelled. With g_lastHandle at 3, handle 2 gives WSAEALREADY and handle 7 gives
    // WSAEINVAL.
    WSASetLastError(handle != 0 && handle <= g_lastHandle ? WSAEALREADY : WSAEINVAL);
    return SOCKET_ERROR;
}

hostent* gethostbyname(const char* name) {
    struct Entry {
        alignas(hostent) char buf[MAXGETHOSTSTRUCT];
    };
    // The result points into this per-thread entry: the caller must not free it, and the next
    // successful call on the same thread overwrites it.
    thread_local Entry entry;
    if (!name) {
        WSASetLastError(WSAEFAULT);
        return nullptr;
    }
    uint32_t addresses[kMaxAddresses];
    int count = 0;
    int error = Resolve(name, addresses, kMaxAddresses, &count);
    if (error != 0) {
        WSASetLastError(error);
        return nullptr;
    }
    // A long name gets fewer addresses rather than no entry.
    while (count > 0 && LayOutHost(nullptr, 0, name, addresses, count) > sizeof(entry.buf))
        --count;
    // Reached with count 0 when the resolver gave no address or the name leaves no room for even
    // one.
    if (count == 0 ||
        LayOutHost(entry.buf, sizeof(entry.buf), name, addresses, count) > sizeof(entry.buf)) {
        WSASetLastError(WSANO_RECOVERY);
        return nullptr;
    }
    return reinterpret_cast<hostent*>(entry.buf);
}

namespace plat {

// Affects lookups that have yet to reach Resolve, including those already started on a worker.
// Passing null restores the system resolver.
void SetHostResolverForTesting(HostResolver resolver) {
    g_resolver.store(resolver);
}

} // namespace plat
