// The WinSock subset: IPv4 TCP sockets with WinSock's structures, constants and error numbers, and
// network events delivered as posted window messages (WSAAsyncSelect) as on Windows.
//
// This header declares its own socket structures and functions in WinSock's shape, so a source
// file includes either this header or the POSIX socket headers, never both.
//
// SOCKET values are handles, not descriptors: the low 32 bits hold the descriptor and the high 32
// bits a serial number given at creation. Linux reuses a closed descriptor at once; with the
// serial, a stale SOCKET (or a queued event of a closed socket) never matches the new socket that
// got the same descriptor, and calls on it fail with WSAENOTSOCK.
//
// Where the waiting happens: one notifier thread per process waits in epoll on every socket that
// has a WSAAsyncSelect registration and posts the events (PostMessage) to the registered window,
// whose thread receives them through its ordinary message loop or a nested wait. The WinSock
// re-enabling rules are kept: FD_READ is re-armed by the next recv, FD_WRITE by a send that would
// block, FD_ACCEPT by accept, FD_OOB by recv; FD_CONNECT is posted once with the connect error;
// FD_CLOSE once, after the data before the end of the stream has been read (or with the reset
// error). Each registration carries a generation number, so readiness seen for a registration that
// was replaced or closed meanwhile posts nothing.
#pragma once

#include <platform/types.h>

#if defined(_SYS_SOCKET_H) || defined(_NETINET_IN_H) || defined(_NETDB_H) || defined(_ARPA_INET_H)
#error "<platform/winsock.h> and the POSIX socket headers cannot be used in one source file"
#endif

using SOCKET = UINT_PTR;
// The same aliases as the C library's <sys/types.h>, so both may be seen in one file. u_long is
// therefore 64-bit here; wire and address fields use uint32_t.
using u_char = unsigned char;
using u_short = unsigned short;
using u_int = unsigned int;
using u_long = unsigned long;

#define INVALID_SOCKET (static_cast<SOCKET>(~static_cast<SOCKET>(0)))
#define SOCKET_ERROR (-1)

// Address families, socket types and protocols (the values are the same on Linux).
#define AF_UNSPEC 0
#define AF_INET 2
#define PF_INET AF_INET
#define SOCK_STREAM 1
#define SOCK_DGRAM 2
#define IPPROTO_IP 0
#define IPPROTO_TCP 6
#define IPPROTO_UDP 17

#define INADDR_ANY 0x00000000u
#define INADDR_LOOPBACK 0x7F000001u
#define INADDR_BROADCAST 0xFFFFFFFFu
#define INADDR_NONE 0xFFFFFFFFu

// Socket options (WinSock values; translated on the way to the kernel).
#define SOL_SOCKET 0xFFFF
#define SO_DEBUG 0x0001
#define SO_ACCEPTCONN 0x0002
#define SO_REUSEADDR 0x0004
#define SO_KEEPALIVE 0x0008
#define SO_DONTROUTE 0x0010
#define SO_BROADCAST 0x0020
#define SO_LINGER 0x0080
#define SO_OOBINLINE 0x0100
#define SO_SNDBUF 0x1001
#define SO_RCVBUF 0x1002
#define SO_ERROR 0x1007
#define SO_TYPE 0x1008
#define TCP_NODELAY 0x0001

#define MSG_OOB 0x1
#define MSG_PEEK 0x2
#define MSG_DONTROUTE 0x4

#define SD_RECEIVE 0
#define SD_SEND 1
#define SD_BOTH 2

#define SOMAXCONN 0x7FFFFFFF

// ioctlsocket commands.
#define FIONREAD 0x4004667Fu
#define FIONBIO 0x8004667Eu
#define SIOCATMARK 0x40047307u

// Network events of WSAAsyncSelect.
#define FD_READ 0x01
#define FD_WRITE 0x02
#define FD_OOB 0x04
#define FD_ACCEPT 0x08
#define FD_CONNECT 0x10
#define FD_CLOSE 0x20
#define FD_QOS 0x40
#define FD_ALL_EVENTS 0x3F

constexpr LONG WSAMAKESELECTREPLY(WORD event, WORD error) {
    return MAKELONG(event, error);
}
constexpr LONG WSAMAKEASYNCREPLY(WORD buflen, WORD error) {
    return MAKELONG(buflen, error);
}
constexpr WORD WSAGETSELECTEVENT(LPARAM lParam) {
    return LOWORD(static_cast<DWORD_PTR>(lParam));
}
constexpr WORD WSAGETSELECTERROR(LPARAM lParam) {
    return HIWORD(static_cast<DWORD_PTR>(lParam));
}
constexpr WORD WSAGETASYNCBUFLEN(LPARAM lParam) {
    return LOWORD(static_cast<DWORD_PTR>(lParam));
}
constexpr WORD WSAGETASYNCERROR(LPARAM lParam) {
    return HIWORD(static_cast<DWORD_PTR>(lParam));
}

// Buffer size that always holds the host entry of WSAAsyncGetHostByName.
#define MAXGETHOSTSTRUCT 1024

// WinSock error numbers.
#define WSABASEERR 10000
#define WSAEINTR 10004
#define WSAEBADF 10009
#define WSAEACCES 10013
#define WSAEFAULT 10014
#define WSAEINVAL 10022
#define WSAEMFILE 10024
#define WSAEWOULDBLOCK 10035
#define WSAEINPROGRESS 10036
#define WSAEALREADY 10037
#define WSAENOTSOCK 10038
#define WSAEDESTADDRREQ 10039
#define WSAEMSGSIZE 10040
#define WSAEPROTOTYPE 10041
#define WSAENOPROTOOPT 10042
#define WSAEPROTONOSUPPORT 10043
#define WSAESOCKTNOSUPPORT 10044
#define WSAEOPNOTSUPP 10045
#define WSAEPFNOSUPPORT 10046
#define WSAEAFNOSUPPORT 10047
#define WSAEADDRINUSE 10048
#define WSAEADDRNOTAVAIL 10049
#define WSAENETDOWN 10050
#define WSAENETUNREACH 10051
#define WSAENETRESET 10052
#define WSAECONNABORTED 10053
#define WSAECONNRESET 10054
#define WSAENOBUFS 10055
#define WSAEISCONN 10056
#define WSAENOTCONN 10057
#define WSAESHUTDOWN 10058
#define WSAETOOMANYREFS 10059
#define WSAETIMEDOUT 10060
#define WSAECONNREFUSED 10061
#define WSAELOOP 10062
#define WSAENAMETOOLONG 10063
#define WSAEHOSTDOWN 10064
#define WSAEHOSTUNREACH 10065
#define WSASYSNOTREADY 10091
#define WSAVERNOTSUPPORTED 10092
#define WSANOTINITIALISED 10093
#define WSAEDISCON 10101
#define WSAHOST_NOT_FOUND 11001
#define WSATRY_AGAIN 11002
#define WSANO_RECOVERY 11003
#define WSANO_DATA 11004

struct in_addr {
    union {
        struct {
            u_char s_b1, s_b2, s_b3, s_b4;
        } S_un_b;
        struct {
            u_short s_w1, s_w2;
        } S_un_w;
        uint32_t S_addr;
    } S_un;
};
#define s_addr S_un.S_addr

struct sockaddr {
    u_short sa_family;
    char sa_data[14];
};

struct sockaddr_in {
    short sin_family;
    u_short sin_port;
    in_addr sin_addr;
    char sin_zero[8];
};

struct hostent {
    char* h_name;
    char** h_aliases;
    short h_addrtype;
    short h_length;
    char** h_addr_list;
};
#define h_addr h_addr_list[0]

struct linger {
    u_short l_onoff;
    u_short l_linger;
};

#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128
struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
};
using LPWSADATA = WSADATA*;
using LPHOSTENT = hostent*;
using LPSOCKADDR = sockaddr*;
using SOCKADDR = sockaddr;
using SOCKADDR_IN = sockaddr_in;

static_assert(sizeof(in_addr) == 4);
static_assert(sizeof(sockaddr) == 16);
static_assert(sizeof(sockaddr_in) == 16);

// Start-up and clean-up have nothing to do here; they succeed.
int WSAStartup(WORD versionRequested, LPWSADATA data);
int WSACleanup();
// The per-thread last error (the same value as GetLastError, as on Windows).
int WSAGetLastError();
void WSASetLastError(int error);

SOCKET socket(int af, int type, int protocol);
int bind(SOCKET s, const sockaddr* name, int namelen);
int connect(SOCKET s, const sockaddr* name, int namelen);
int listen(SOCKET s, int backlog);
SOCKET accept(SOCKET s, sockaddr* addr, int* addrlen);
// Sends never raise SIGPIPE; a broken connection is an error number.
int send(SOCKET s, const char* buf, int len, int flags);
int recv(SOCKET s, char* buf, int len, int flags);
int shutdown(SOCKET s, int how);
int closesocket(SOCKET s);
int getpeername(SOCKET s, sockaddr* name, int* namelen);
int getsockname(SOCKET s, sockaddr* name, int* namelen);
int getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen);
int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen);
int ioctlsocket(SOCKET s, long cmd, u_long* argp);

// Dotted IPv4 text to an address in network byte order; INADDR_NONE when the text is not one.
u_long inet_addr(const char* cp);
// The dotted text of an address, in a per-thread buffer.
char* inet_ntoa(in_addr in);
// Blocking lookup of an IPv4 host; the entry lives in a per-thread buffer until the next call.
hostent* gethostbyname(const char* name);

constexpr u_short htons(u_short v) {
    return static_cast<u_short>((v >> 8) | (v << 8));
}
constexpr u_short ntohs(u_short v) {
    return htons(v);
}
constexpr uint32_t htonl(uint32_t v) {
    return ((v & 0xFFu) << 24) | ((v & 0xFF00u) << 8) | ((v >> 8) & 0xFF00u) | (v >> 24);
}
constexpr uint32_t ntohl(uint32_t v) {
    return htonl(v);
}

// Asks for the events in `events` (FD_*) to be posted to `hwnd` as `msg` with wParam = the socket
// and lParam = WSAMAKESELECTREPLY(event, error). Sets the socket non-blocking. A zero `events` or
// null window cancels the registration. A new call replaces the previous one.
int WSAAsyncSelect(SOCKET s, HWND hwnd, UINT msg, long events);

// Looks up `name` on a worker thread. When done, the host entry is laid out in `buf` and `msg` is
// posted to `hwnd` with wParam = the returned handle and lParam = WSAMAKEASYNCREPLY(needed
// length, error). Returns null (with the error set) when the lookup cannot start.
HANDLE WSAAsyncGetHostByName(HWND hwnd, UINT msg, const char* name, char* buf, int buflen);
// Cancels a running lookup: its buffer is not written and nothing is posted afterwards.
int WSACancelAsyncRequest(HANDLE asyncTaskHandle);

namespace plat {

// The WinSock error number for an errno value.
int WsaErrorFromErrno(int err);

// A connected pair of stream sockets (AF_UNIX), for tests and benchmarks.
bool CreateSocketPair(SOCKET pair[2]);

// The descriptor behind a socket handle, or -1 for a handle that names no open socket.
int SocketDescriptor(SOCKET s);

// Where the notifier delivers events: PostMessage unless a test installs its own function
// (nullptr restores PostMessage).
using SocketMessagePoster = BOOL (*)(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void SetSocketMessagePoster(SocketMessagePoster poster);

// Host lookups of WSAAsyncGetHostByName and gethostbyname go through this function when set
// (tests use it for failures and slow lookups). Returns 0 and the IPv4 addresses in network byte
// order, or a WinSock error number.
using HostResolver = int (*)(const char* name, uint32_t* addresses, int capacity, int* count);
void SetHostResolverForTesting(HostResolver resolver);

} // namespace plat
