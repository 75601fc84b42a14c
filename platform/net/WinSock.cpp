// The WinSock functions over the socket table and the system calls.
#include <platform/winsock.h>

#include "PosixSockets.h"
#include "SocketTable.h"

#include <cstring>

using plat::net::SocketEntry;
using plat::net::SocketPhase;
using plat::net::SocketTable;
namespace sys = plat::net::sys;

namespace {

SocketTable& Table() {
    return SocketTable::Instance();
}

int Descriptor(SOCKET s) {
    return Table().Descriptor(s);
}

} // namespace

// Any requested version is accepted and echoed back, while the highest is always given as 2.2: a
// request for MAKEWORD(1, 1) returns wVersion 0x0101 and wHighVersion 0x0202. A null `data` is
// reported through the return value alone; the last error stays as it was.
int WSAStartup(WORD versionRequested, LPWSADATA data) {
    if (!data)
        return WSAEFAULT;
    std::memset(data, 0, sizeof(*data));
    data->wVersion = versionRequested;
    data->wHighVersion = MAKEWORD(2, 2);
    std::strcpy(data->szDescription, "WinSock 2.2");
    std::strcpy(data->szSystemStatus, "Running");
    return 0;
}

// WSAStartup counts nothing, so there is nothing to undo: sockets still open stay in the table
// until closesocket.
int WSACleanup() {
    return 0;
}

// WinSock errors share the thread's Win32 last error, so a later call can overwrite them. That is
// why the functions below read the error right after the system call and put it back before they
// fail.
int WSAGetLastError() {
    return static_cast<int>(GetLastError());
}

void WSASetLastError(int error) {
    SetLastError(static_cast<DWORD>(error));
}

SOCKET socket(int af, int type, int protocol) {
    int fd = sys::Socket(af, type, protocol);
    if (fd < 0)
        return INVALID_SOCKET;
    // On success the table owns the descriptor. When it gives no handle, nobody else could close
    // the descriptor, so it is closed here.
    SOCKET s = Table().Add(fd, SocketPhase::Idle, false);
    if (s == INVALID_SOCKET)
        sys::Close(fd);
    return s;
}

int bind(SOCKET s, const sockaddr* name, int namelen) {
    int fd = Descriptor(s);
    // The failed lookup has already set WSAENOTSOCK; only the return value is left to give. The
    // other functions that look up a descriptor rely on this too.
    if (fd < 0)
        return SOCKET_ERROR;
    return sys::Bind(fd, name, namelen) == 0 ? 0 : SOCKET_ERROR;
}

int connect(SOCKET s, const sockaddr* name, int namelen) {
    int fd = Descriptor(s);
    if (fd < 0)
        return SOCKET_ERROR;
    int rc = sys::Connect(fd, name, namelen);
    int error = WSAGetLastError();
    // The error counts only when rc is not 0, since a successful call may leave an old one behind.
    // The two codes listed mean that the connection is still being made; after any other failure
    // the phase stays as it was.
    if (rc == 0 || error == WSAEWOULDBLOCK || error == WSAEINPROGRESS) {
        // A blocking socket with rc 0 becomes Connected. A non-blocking one becomes Connecting
        // both with rc 0 and with WSAEWOULDBLOCK.
        Table().Update(s, [rc](SocketEntry& e) {
            // A non-blocking connect reports its end through FD_CONNECT, even when it was
            // done at once.
            e.phase =
                (rc == 0 && !e.nonBlocking) ? SocketPhase::Connected : SocketPhase::Connecting;
        });
    }
    if (rc != 0) {
        WSASetLastError(error);
        return SOCKET_ERROR;
    }
    return 0;
}

int listen(SOCKET s, int backlog) {
    int fd = Descriptor(s);
    if (fd < 0)
        return SOCKET_ERROR;
    if (sys::Listen(fd, backlog) != 0)
        return SOCKET_ERROR;
    // The phase changes only after the system call has succeeded, so a failed listen leaves the
    // entry and its watch alone.
    Table().Update(s, [](SocketEntry& e) { e.phase = SocketPhase::Listening; });
    return 0;
}

SOCKET accept(SOCKET s, sockaddr* addr, int* addrlen) {
    bool nonBlocking = false;
    int fd = -1;
    // This update changes nothing: it reads the descriptor and the mode together under one lock,
    // and its false result means an unknown handle.
    if (!Table().Update(s, [&](SocketEntry& e) {
            fd = e.fd;
            nonBlocking = e.nonBlocking;
        }))
        return INVALID_SOCKET;
    // The call is made outside the table's lock, so a blocking accept does not hold up the other
    // sockets.
    int nfd = sys::Accept(fd, addr, addrlen, nonBlocking);
    int error = WSAGetLastError();
    // Reported after a failed accept as well as a good one. The update may touch the last error,
    // hence the copy taken just before.
    Table().Update(s, [](SocketEntry& e) { e.select.OnAccept(); });
    if (nfd < 0) {
        WSASetLastError(error);
        return INVALID_SOCKET;
    }
    // AddAccepted, not Add, because the new socket takes over the listener's event registration.
    // The descriptor is still ours to close if no handle comes back.
    SOCKET accepted = Table().AddAccepted(s, nfd);
    if (accepted == INVALID_SOCKET)
        sys::Close(nfd);
    return accepted;
}

int send(SOCKET s, const char* buf, int len, int flags) {
    int fd = Descriptor(s);
    if (fd < 0)
        return SOCKET_ERROR;
    int n = sys::Send(fd, buf, len, flags);
    int error = WSAGetLastError();
    // A send that would block, or took only part of the data, re-arms FD_WRITE.
    if ((n < 0 && error == WSAEWOULDBLOCK) || (n >= 0 && n < len))
        Table().Update(s, [](SocketEntry& e) { e.select.OnSendWouldBlock(); });
    if (n < 0) {
        WSASetLastError(error);
        return SOCKET_ERROR;
    }
    // May be less than `len`: when 600 of 1000 bytes were taken, 600 is returned and the caller
    // must send the other 400 itself.
    return n;
}

int recv(SOCKET s, char* buf, int len, int flags) {
    int fd = Descriptor(s);
    if (fd < 0)
        return SOCKET_ERROR;
    int n = sys::Recv(fd, buf, len, flags);
    int error = WSAGetLastError();
    // Runs whatever recv returned: data, 0 or an error. A result of 0, which on a stream socket
    // can mean that the peer has finished sending, is passed on as a success.
    Table().Update(s, [](SocketEntry& e) { e.select.OnRecv(); });
    if (n < 0) {
        WSASetLastError(error);
        return SOCKET_ERROR;
    }
    return n;
}

int shutdown(SOCKET s, int how) {
    int fd = Descriptor(s);
    if (fd < 0)
        return SOCKET_ERROR;
    // The handle stays in the table; closesocket is still needed to release it.
    return sys::Shutdown(fd, how) == 0 ? 0 : SOCKET_ERROR;
}

int closesocket(SOCKET s) {
    // The handle goes before the descriptor is closed. The other way round, the system could give
    // the same number to a new file while the table still led to it. The handle is gone even if
    // the close then fails.
    int fd = Table().Remove(s);
    if (fd < 0)
        return SOCKET_ERROR;
    return sys::Close(fd) == 0 ? 0 : SOCKET_ERROR;
}

int getpeername(SOCKET s, sockaddr* name, int* namelen) {
    int fd = Descriptor(s);
    if (fd < 0)
        return SOCKET_ERROR;
    return sys::GetPeerName(fd, name, namelen) == 0 ? 0 : SOCKET_ERROR;
}

int getsockname(SOCKET s, sockaddr* name, int* namelen) {
    int fd = Descriptor(s);
    if (fd < 0)
        return SOCKET_ERROR;
    return sys::GetSockName(fd, name, namelen) == 0 ? 0 : SOCKET_ERROR;
}

int getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen) {
    int fd = Descriptor(s);
    if (fd < 0)
        return SOCKET_ERROR;
    return sys::GetSockOpt(fd, level, optname, optval, optlen) == 0 ? 0 : SOCKET_ERROR;
}

int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) {
    int fd = Descriptor(s);
    if (fd < 0)
        return SOCKET_ERROR;
    return sys::SetSockOpt(fd, level, optname, optval, optlen) == 0 ? 0 : SOCKET_ERROR;
}

int ioctlsocket(SOCKET s, long cmd, u_long* argp) {
    if (!argp) {
        WSASetLastError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    // Failure is the starting value, so only a case that finishes its work reports success.
    int result = SOCKET_ERROR;
    int error = 0;
    // The whole command runs under the table's lock, so the window check, the change of mode and
    // the recorded mode cannot interleave with another update of the entry.
    bool known = Table().Update(s, [&](SocketEntry& e) {
        // A command with its top bit set can be sign-extended in a 64-bit long: 0x80000001 arrives
        // as 0xFFFFFFFF80000001. The mask brings back the 32-bit value that the labels are
        // compared with.
        switch (static_cast<unsigned long>(cmd) & 0xFFFFFFFFu) {
        case FIONREAD:
            *argp = sys::BytesReadable(e.fd);
            result = 0;
            break;
        case FIONBIO:
            // A socket with event messages stays non-blocking, as WinSock insists.
            if (*argp == 0 && e.hwnd) {
                error = WSAEINVAL;
                break;
            }
            if (sys::SetNonBlocking(e.fd, *argp != 0) != 0) {
                error = WSAGetLastError();
                break;
            }
            // Recorded only once the descriptor has really changed, because connect and accept go
            // by this flag.
            e.nonBlocking = *argp != 0;
            result = 0;
            break;
        default:
            error = WSAEINVAL;
            break;
        }
    });
    // The last error is already WSAENOTSOCK here; going on would overwrite it with the 0 still in
    // `error`.
    if (!known)
        return SOCKET_ERROR;
    if (result != 0)
        WSASetLastError(error);
    return result;
}

u_long inet_addr(const char* cp) {
    uint32_t address = 0;
    if (!sys::ParseIPv4(cp, &address))
        return INADDR_NONE;
    return address;
}

char* inet_ntoa(in_addr in) {
    thread_local char text[16];
    sys::FormatIPv4(in.s_addr, text);
    return text;
}

int WSAAsyncSelect(SOCKET s, HWND hwnd, UINT msg, long events) {
    return Table().Select(s, hwnd, msg, events) ? 0 : SOCKET_ERROR;
}

namespace plat {

bool CreateSocketPair(SOCKET pair[2]) {
    int fds[2];
    if (!pair || sys::SocketPair(fds) != 0)
        return false;
    // Both ends start as Connected and blocking, since no connect call will ever move their phase
    // on.
    pair[0] = SocketTable::Instance().Add(fds[0], net::SocketPhase::Connected, false);
    pair[1] = SocketTable::Instance().Add(fds[1], net::SocketPhase::Connected, false);
    return pair[0] != INVALID_SOCKET && pair[1] != INVALID_SOCKET;
}

// The table keeps ownership. A caller that closed this descriptor would leave the entry with a
// number the system may give out again.
int SocketDescriptor(SOCKET s) {
    return SocketTable::Instance().Descriptor(s);
}

} // namespace plat
