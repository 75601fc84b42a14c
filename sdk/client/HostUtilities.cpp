/*
 * Gives the host program narrow-text access to folders, files, its own path, random numbers and
 * network adapters. Incoming narrow paths are converted from the ANSI code page first, to wide
 * text for the folder functions and to UTF-8 for direct stat and fopen calls. The executable's
 * folder and file name are both cut from one full path at its last separator. Random values come
 * from a generator held per thread, so calls share no state across threads. The adapter list is
 * gathered by name first and then flattened into the fixed-size result.
 */
#include "sdk/client/HostUtilities.h"

#include "foundations/FileTree.h"

#include <platform/files.h>
#include <platform/text.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

// A narrow path of the ANSI code page as the file system spells it.
std::string LocalPath(const char* path) {
    return plat::Utf8Path(plat::AnsiToWide(path));
}

CString WidePath(const char* path) {
    return CString(plat::AnsiToWide(path).c_str());
}

std::string ModulePath() {
    std::vector<char> buffer(256);
    for (;;) {
        const DWORD n =
            GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return {};
        // A result that fills the buffer may be cut, so it is not accepted: 255 or 256 characters
        // from the first 256-byte buffer lead to another try with 512.
        if (n < buffer.size() - 1)
            return std::string(buffer.data(), n);
        buffer.resize(buffer.size() * 2);
    }
}

size_t LastSeparator(const std::string& path) {
    return path.find_last_of("/\\");
}

std::mt19937& Generator() {
    thread_local std::mt19937 generator{std::random_device{}()};
    return generator;
}

struct Adapter {
    std::string name;
    unsigned char mac[6] = {};
    size_t macLength = 0;
    std::vector<std::string> addresses;
};

// Finds the adapter by name or appends a new one. The reference holds only until the next append,
// which may move the vector's elements, so callers use it at once.
Adapter& AdapterNamed(std::vector<Adapter>& adapters, const char* name) {
    for (Adapter& a : adapters)
        if (a.name == name)
            return a;
    adapters.emplace_back();
    adapters.back().name = name;
    return adapters.back();
}

// Text longer than the field is cut to N - 1 bytes, which leaves room for the NUL.
template <size_t N> void CopyBounded(char (&out)[N], const std::string& text) {
    const size_t n = std::min(text.size(), N - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

} // namespace

bool IsDirectoryPathA(const char* path) {
    return path && IsDirectoryPath(WidePath(path));
}

void CreateDirectoryTreeA(const char* path) {
    if (path)
        CreateDirectoryTree(WidePath(path));
}

void DeleteFolderTreeA(const char* folder) {
    if (folder)
        DeleteFolderTree(WidePath(folder));
}

std::string GetExeDirectoryA() {
    const std::string path = ModulePath();
    const size_t at = LastSeparator(path);
    // Taking at + 1 characters keeps the separator: "/opt/app/host" gives "/opt/app/".
    return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

std::string GetExeFileNameA(int full) {
    const std::string path = ModulePath();
    if (full)
        return path;
    const size_t at = LastSeparator(path);
    return at == std::string::npos ? path : path.substr(at + 1);
}

int64_t GetFilePosition(HANDLE file) {
    if (!file || file == INVALID_HANDLE_VALUE)
        return -1;
    // The low half of a valid position can equal INVALID_SET_FILE_POINTER, as at 0x1FFFFFFFF. Only
    // the last error tells that from a failure, so a stale one must be cleared before the call.
    SetLastError(NO_ERROR);
    LONG high = 0;
    const DWORD low = SetFilePointer(file, 0, &high, FILE_CURRENT);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR)
        return -1;
    // The high half goes through DWORD so that its sign is not extended; high 1 and low 5 give
    // 4294967301.
    return static_cast<int64_t>((static_cast<uint64_t>(static_cast<DWORD>(high)) << 32) | low);
}

bool GetFileSizeByName(const char* path, uint64_t* size) {
    if (!path || !*path)
        return false;
    struct stat info;
    if (::stat(LocalPath(path).c_str(), &info) != 0)
        return false;
    // A folder or other non-regular file still counts as found, with size 0.
    if (size)
        *size = S_ISREG(info.st_mode) ? static_cast<uint64_t>(info.st_size) : 0;
    return true;
}

bool ReadFileExact(const char* path, void* buffer, size_t count) {
    if (!path || (!buffer && count))
        return false;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(LocalPath(path).c_str(), "rb"),
                                               &std::fclose);
    if (!file)
        return false;
    // A file longer than count also succeeds, since reading stops there. With count 0 the file
    // must still open.
    return std::fread(buffer, 1, count, file.get()) == count;
}

std::wstring AnsiToWideStrict(const std::string& text) {
    std::wstring out;
    return plat::AnsiToWideStrict(text, out) ? out : std::wstring();
}

std::string WideToAnsiString(const std::wstring& text) {
    return plat::WideToAnsi(text);
}

char* WideToUtf8Alloc(const std::wstring& text) {
    std::string utf8;
    if (!plat::WideToUtf8Strict(text, utf8))
        return nullptr;
    // The array is zeroed and two bytes longer than the text, so the copy below needs no
    // terminator of its own.
    char* out = new char[utf8.size() + 2]();
    std::memcpy(out, utf8.data(), utf8.size());
    return out;
}

char* AnsiToUtf8Alloc(const std::string& text) {
    return WideToUtf8Alloc(AnsiToWideStrict(text));
}

std::wstring Utf8OrAnsiToWide(const char* text) {
    if (!text)
        return {};
    std::wstring out;
    // UTF-8 goes first because its multi-byte sequences can also pass as ANSI characters, which
    // would give wrong text without any error.
    if (plat::Utf8ToWideStrict(text, out))
        return out;
    if (plat::AnsiToWideStrict(text, out))
        return out;
    return {};
}

uint16_t Random16() {
    return static_cast<uint16_t>(Generator()() & 0xFFFF);
}

uint32_t Random32() {
    // The first draw becomes the upper half: 0x1234 and then 0x5678 give 0x12345678.
    const uint32_t high = Random16();
    return high << 16 | Random16();
}

bool GetNetworkAdapters(NetworkAdapterList* list) {
    if (!list)
        return false;
    // Cleared before the system is asked, so a failure leaves Count at 0.
    std::memset(list, 0, sizeof *list);
    ifaddrs* head = nullptr;
    if (::getifaddrs(&head) != 0)
        return false;
    std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> owner(head, &::freeifaddrs);

    // Adapters in the order the system lists them, each with its hardware address and IPv4s.
    std::vector<Adapter> adapters;
    for (ifaddrs* it = head; it; it = it->ifa_next) {
        if (!it->ifa_name || !it->ifa_addr || (it->ifa_flags & IFF_LOOPBACK))
            continue;
        // The hardware address and each IPv4 address arrive as separate records, joined here by
        // adapter name.
        if (it->ifa_addr->sa_family == AF_PACKET) {
            const auto* link = reinterpret_cast<const sockaddr_ll*>(it->ifa_addr);
            Adapter& adapter = AdapterNamed(adapters, it->ifa_name);
            // A hardware address longer than six bytes is cut to fit mac, and with it the text
            // field.
            adapter.macLength = std::min<size_t>(link->sll_halen, sizeof adapter.mac);
            std::memcpy(adapter.mac, link->sll_addr, adapter.macLength);
        } else if (it->ifa_addr->sa_family == AF_INET) {
            char text[INET_ADDRSTRLEN] = {};
            const auto* in = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
            if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
                AdapterNamed(adapters, it->ifa_name).addresses.push_back(text);
        }
    }

    int index = 0;
    for (const Adapter& adapter : adapters) {
        // An adapter without addresses never enters this loop and so takes up no entry.
        for (size_t k = 0; k < adapter.addresses.size() && index < NETWORK_ADAPTER_MAX; ++k) {
            NetworkAdapterEntry& entry = list->Entries[index];
            // Each step writes two digits and a NUL that the next step overwrites. Six bytes end
            // with the NUL at offset 12, the last of MacAddress.
            if (k == 0)
                for (size_t b = 0; b < adapter.macLength; ++b)
                    std::snprintf(entry.MacAddress + 2 * b, 3, "%.2X", adapter.mac[b]);
            CopyBounded(entry.IpAddress, adapter.addresses[k]);
            list->Count = ++index;
        }
    }
    return true;
}
