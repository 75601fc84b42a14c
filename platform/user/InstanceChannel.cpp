// Named mutexes between processes and WM_COPYDATA to another process's window.
//
// A named mutex is a lock file "<name>.lock" in the user's instance folder ($XDG_RUNTIME_DIR/
// qel-instance, else /tmp/qel-instance-<uid>; a real folder of this user closed to others). The
// process that holds its flock owns the name; CreateMutexW in any other process returns a mutex
// of its own with ERROR_ALREADY_EXISTS. The owner also listens on "<name>.sock" beside the lock,
// and a thread of the layer answers two requests there:
//
//   request  "QELW" | op u8 (1 find, 2 copy data) | title length u32 | title (UTF-8)
//            op 2 only: dwData u64 | data length u32 | data (UTF-8)
//   reply    status u8 (0 no such window, 1 done, 2 refused) | result i64
//
// Integers are little-endian; titles are at most 4 KiB and data at most 64 KiB, anything larger
// or not UTF-8 is refused. FindWindowW looks at this process's windows first and then asks every
// socket in the folder; a window found elsewhere gets a remote handle, on which SendMessageW
// delivers only WM_COPYDATA. Between processes the data is UTF-16 text, as the programs send it
// (cbData / 2 units, NULs included); it travels as UTF-8 and the receiver's window gets it back
// as UTF-16 in a COPYDATASTRUCT of its own, sent to it on its own thread.
#include "WindowTable.h"

#include <platform/files.h>
#include <platform/sync.h>
#include <platform/text.h>
#include <platform/user.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace plat::user {
namespace {

constexpr char kMagic[4] = {'Q', 'E', 'L', 'W'};
constexpr uint8_t kOpFind = 1;
constexpr uint8_t kOpCopyData = 2;
constexpr uint8_t kStatusNoWindow = 0;
constexpr uint8_t kStatusDone = 1;
constexpr uint8_t kStatusRefused = 2;
constexpr uint32_t kMaxTitle = 4096;
constexpr uint32_t kMaxData = 64 * 1024;
// A peer gets this long for each read or write of a request or reply; the copy-data reply, which
// comes after the receiving window has handled the message, gets the longer time.
constexpr int kIoTimeoutMs = 2000;
constexpr int kReplyTimeoutMs = 60000;

// ---- the folder -----------------------------------------------------------------------------

bool IsPrivateFolder(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    return (st.st_mode & 077) == 0 || ::chmod(path.c_str(), 0700) == 0;
}

// Empty when no private folder can be had: names then stay inside the process.
std::string InstanceFolder() {
    std::string folder;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        folder = std::string(runtime) + "/qel-instance";
        ::mkdir(folder.c_str(), 0700);
        if (IsPrivateFolder(folder))
            return folder;
    }
    folder = "/tmp/qel-instance-" + std::to_string(::geteuid());
    ::mkdir(folder.c_str(), 0700);
    return IsPrivateFolder(folder) ? folder : std::string();
}

// The name as a file name: letters, digits, '-', '_' and '.' kept, every other byte as "%XX".
std::string FileNameOf(LPCWSTR name) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : WideToUtf8(name)) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_' || (c == '.' && !out.empty())) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    // Socket paths are short (108 bytes): a long name keeps its start and a hash of the rest.
    if (out.size() > 60) {
        uint64_t hash = 1469598103934665603ull; // FNV-1a
        for (unsigned char c : out)
            hash = (hash ^ c) * 1099511628211ull;
        char tail[20];
        std::snprintf(tail, sizeof tail, "-%016llx", static_cast<unsigned long long>(hash));
        out = out.substr(0, 40) + tail;
    }
    return out;
}

// The copy data on the wire. A WM_COPYDATA block between processes is UTF-16 text, as the
// programs of this system send it (cbData / 2 units, NULs included); on the wire it is UTF-8,
// with lone U+DC80..U+DCFF (which stand for the undecodable bytes of a file name) as those bytes
// and other lone surrogates as U+FFFD. The receiver gets UTF-16 again.
std::string Utf16ToWire(const unsigned char* bytes, size_t count) {
    std::string out;
    auto unit = [bytes](size_t i) {
        return static_cast<uint32_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    };
    for (size_t i = 0; i < count; ++i) {
        const uint32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count && unit(i + 1) >= 0xDC00 &&
            unit(i + 1) <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
            ++i;
        } else if (u >= 0xDC80 && u <= 0xDCFF) {
            out += static_cast<char>(u - 0xDC00);
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

// The UTF-16 units of wire text (bytes that are no UTF-8 as U+DC80..U+DCFF).
std::vector<char16_t> WireToUtf16(const std::string& wire) {
    std::vector<char16_t> out;
    for (wchar_t wc : WidePathFromUtf8(wire)) {
        const auto c = static_cast<uint32_t>(wc);
        if (c >= 0x10000 && c <= 0x10FFFF) {
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c > 0x10FFFF ? 0xFFFD : c));
        }
    }
    return out;
}

// ---- socket I/O -----------------------------------------------------------------------------

bool WaitFd(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    for (;;) {
        const int r = ::poll(&p, 1, timeoutMs);
        if (r > 0)
            return true;
        if (r == 0 || errno != EINTR)
            return false;
    }
}

bool ReadAll(int fd, void* data, size_t size, int timeoutMs) {
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        if (!WaitFd(fd, POLLIN, timeoutMs))
            return false;
        const ssize_t n = ::recv(fd, p, size, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        if (!WaitFd(fd, POLLOUT, kIoTimeoutMs))
            return false;
        const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

template <typename T> void PutLE(std::string& out, T value) {
    for (size_t i = 0; i < sizeof(T); ++i)
        out += static_cast<char>((static_cast<uint64_t>(value) >> (8 * i)) & 0xFF);
}

template <typename T> bool GetLE(int fd, T* value, int timeoutMs) {
    unsigned char bytes[sizeof(T)];
    if (!ReadAll(fd, bytes, sizeof(T), timeoutMs))
        return false;
    uint64_t v = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        v |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    *value = static_cast<T>(v);
    return true;
}

bool ReadText(int fd, uint32_t max, std::string* text) {
    uint32_t length = 0;
    if (!GetLE(fd, &length, kIoTimeoutMs) || length > max)
        return false;
    text->resize(length);
    return length == 0 || ReadAll(fd, text->data(), length, kIoTimeoutMs);
}

bool FillAddress(const std::string& path, sockaddr_un* address) {
    std::memset(address, 0, sizeof(*address));
    address->sun_family = AF_UNIX;
    if (path.size() >= sizeof(address->sun_path))
        return false;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

int Connect(const std::string& path) {
    sockaddr_un address;
    if (!FillAddress(path, &address))
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// ---- this process's windows -----------------------------------------------------------------

bool ClassMatches(HWND hwnd, LPCWSTR className) {
    if (!className || !className[0])
        return true;
    auto window = FindWindowByHandle(hwnd);
    return window && window->cls && window->cls == FindWindowClass(className);
}

HWND FindLocalWindow(LPCWSTR className, LPCWSTR title) {
    for (HWND hwnd : TopLevelWindows()) {
        auto window = FindWindowByHandle(hwnd);
        if (!window)
            continue;
        std::wstring text;
        {
            std::shared_lock lock(WindowLock());
            text = window->title;
        }
        if (title && text != title)
            continue;
        if (ClassMatches(hwnd, className))
            return hwnd;
    }
    return nullptr;
}

// ---- the listening side ---------------------------------------------------------------------

// One connection: read the request, answer it. Runs on the listener's thread; the copy data is
// sent to the window, so its procedure runs on the window's own thread.
void Serve(int fd) {
    char magic[4];
    uint8_t op = 0;
    std::string title;
    if (!ReadAll(fd, magic, 4, kIoTimeoutMs) || std::memcmp(magic, kMagic, 4) != 0 ||
        !GetLE(fd, &op, kIoTimeoutMs) || !ReadText(fd, kMaxTitle, &title))
        return;
    std::wstring wideTitle;
    uint8_t status = kStatusRefused;
    int64_t result = 0;
    if (plat::Utf8ToWideStrict(title, wideTitle)) {
        HWND target = FindLocalWindow(nullptr, wideTitle.c_str());
        status = target ? kStatusDone : kStatusNoWindow;
        if (op == kOpCopyData) {
            uint64_t dwData = 0;
            std::string data;
            std::vector<char16_t> text;
            if (!GetLE(fd, &dwData, kIoTimeoutMs) || !ReadText(fd, kMaxData, &data)) {
                status = kStatusRefused;
            } else if (target) {
                text = WireToUtf16(data);
                COPYDATASTRUCT cds{static_cast<ULONG_PTR>(dwData),
                                   static_cast<DWORD>(text.size() * sizeof(char16_t)),
                                   text.empty() ? nullptr : text.data()};
                result = SendMessageW(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
            }
        } else if (op != kOpFind) {
            status = kStatusRefused;
        }
    }
    std::string reply;
    PutLE<uint8_t>(reply, status);
    PutLE<int64_t>(reply, result);
    WriteAll(fd, reply);
}

struct Listener {
    int fd = -1;
    std::string path;
};

void ListenLoop(int listenFd) {
    for (;;) {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return; // the socket was shut down: the name was given up
        }
        // Only this user's processes may hand over anything.
        ucred peer{};
        socklen_t length = sizeof(peer);
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
            peer.uid == ::geteuid())
            Serve(fd);
        ::close(fd);
    }
}

// Binds "<name>.sock" (the lock is held, so an old socket there is stale) and starts the thread.
Listener StartListener(const std::string& path) {
    Listener listener;
    sockaddr_un address;
    if (!FillAddress(path, &address))
        return listener;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return listener;
    ::unlink(path.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(fd, 8) != 0) {
        ::close(fd);
        return listener;
    }
    ::chmod(path.c_str(), 0600);
    // Detached: it ends when the socket is shut down; a request still being served (its window's
    // thread may be the one closing the mutex) never holds up the close.
    std::thread(ListenLoop, fd).detach();
    listener.fd = fd;
    listener.path = path;
    return listener;
}

// The mutex behind a name: the flock on the lock file while this process holds it.
class NamedMutex final : public Mutex {
public:
    NamedMutex(bool owned, int lockFd, Listener listener)
        : Mutex(owned), m_lockFd(lockFd), m_listener(std::move(listener)) {}
    ~NamedMutex() override {
        if (m_listener.fd >= 0) {
            ::unlink(m_listener.path.c_str());
            ::shutdown(m_listener.fd, SHUT_RDWR); // ends the accept; the thread closes nothing
        }
        if (m_lockFd >= 0)
            ::close(m_lockFd); // releases the flock
    }

private:
    int m_lockFd;
    Listener m_listener;
};

// ---- remote windows -------------------------------------------------------------------------

struct RemoteWindow {
    std::string socketPath;
    std::string title;
};

std::mutex g_remoteLock;
std::vector<RemoteWindow> g_remotes; // handle = kRemoteBase + 2 * index

constexpr uintptr_t kRemoteBase = uintptr_t{0x7E} << 48;

const RemoteWindow* FindRemote(HWND hwnd, RemoteWindow* copy) {
    const auto value = reinterpret_cast<uintptr_t>(hwnd);
    if (value < kRemoteBase || (value - kRemoteBase) % 2 != 0)
        return nullptr;
    std::lock_guard lock(g_remoteLock);
    const size_t index = (value - kRemoteBase) / 2;
    if (index >= g_remotes.size())
        return nullptr;
    *copy = g_remotes[index];
    return copy;
}

HWND AddRemote(RemoteWindow remote) {
    std::lock_guard lock(g_remoteLock);
    for (size_t i = 0; i < g_remotes.size(); ++i)
        if (g_remotes[i].socketPath == remote.socketPath && g_remotes[i].title == remote.title)
            return reinterpret_cast<HWND>(kRemoteBase + 2 * i);
    g_remotes.push_back(std::move(remote));
    return reinterpret_cast<HWND>(kRemoteBase + 2 * (g_remotes.size() - 1));
}

// Sends a request and reads the reply: false when the peer could not be reached or answered
// nothing usable.
bool Request(const std::string& socketPath, const std::string& request, int replyTimeoutMs,
             uint8_t* status, int64_t* result) {
    const int fd = Connect(socketPath);
    if (fd < 0)
        return false;
    const bool ok = WriteAll(fd, request) && GetLE(fd, status, replyTimeoutMs) &&
                    GetLE(fd, result, kIoTimeoutMs);
    ::close(fd);
    return ok;
}

std::string Header(uint8_t op, const std::string& title) {
    std::string out(kMagic, 4);
    PutLE<uint8_t>(out, op);
    PutLE<uint32_t>(out, static_cast<uint32_t>(title.size()));
    out += title;
    return out;
}

HWND FindRemoteWindow(LPCWSTR title) {
    std::string utf8Title;
    if (!title || !WideToUtf8Strict(title, utf8Title) || utf8Title.size() > kMaxTitle)
        return nullptr;
    const std::string folder = InstanceFolder();
    if (folder.empty())
        return nullptr;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return nullptr;
    std::vector<std::string> sockets;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".sock") == 0)
            sockets.push_back(folder + "/" + name);
    }
    ::closedir(dir);
    for (const std::string& path : sockets) {
        uint8_t status = 0;
        int64_t result = 0;
        if (Request(path, Header(kOpFind, utf8Title), kIoTimeoutMs, &status, &result) &&
            status == kStatusDone)
            return AddRemote(RemoteWindow{path, utf8Title});
    }
    return nullptr;
}

} // namespace

HANDLE OpenNamedMutex(bool initialOwner, LPCWSTR name) {
    const std::string folder = InstanceFolder();
    if (folder.empty())
        return ToHandle(new Mutex(initialOwner));
    const std::string base = folder + "/" + FileNameOf(name);
    const int fd =
        ::open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return ToHandle(new Mutex(initialOwner));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        // Another process holds the name: as on Windows, a handle and ERROR_ALREADY_EXISTS (the
        // initial ownership is not granted then).
        HANDLE handle = ToHandle(new Mutex(false));
        SetLastError(ERROR_ALREADY_EXISTS);
        return handle;
    }
    HANDLE handle = ToHandle(new NamedMutex(initialOwner, fd, StartListener(base + ".sock")));
    SetLastError(ERROR_SUCCESS);
    return handle;
}

bool IsRemoteWindow(HWND hwnd) {
    RemoteWindow copy;
    return FindRemote(hwnd, &copy) != nullptr;
}

LRESULT SendToRemoteWindow(HWND hwnd, UINT message, LPARAM lParam) {
    RemoteWindow remote;
    if (!FindRemote(hwnd, &remote)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (message != WM_COPYDATA || !cds) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const size_t units = cds->lpData ? cds->cbData / 2 : 0;
    const std::string data = Utf16ToWire(static_cast<const unsigned char*>(cds->lpData), units);
    if (data.size() > kMaxData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string request = Header(kOpCopyData, remote.title);
    PutLE<uint64_t>(request, cds->dwData);
    PutLE<uint32_t>(request, static_cast<uint32_t>(data.size()));
    request += data;
    uint8_t status = 0;
    int64_t result = 0;
    if (!Request(remote.socketPath, request, kReplyTimeoutMs, &status, &result) ||
        status != kStatusDone) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return static_cast<LRESULT>(result);
}

} // namespace plat::user

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
    if (HWND local = plat::user::FindLocalWindow(className, windowName))
        return local;
    // Other processes are asked by title only.
    if (!windowName || (className && className[0]))
        return nullptr;
    return plat::user::FindRemoteWindow(windowName);
}
