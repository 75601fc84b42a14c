/*
 * Carries out WinSock-style socket calls on plain descriptors through the POSIX API, converting
 * flags, option names and error numbers on the way. Failing socket calls go through Fail for a bad
 * argument or FailErrno for a system error, and both set the thread's last error and give -1.
 * WsaErrorFromErrno is the one place where errno values become WinSock numbers. TakePendingError
 * and ResolveIPv4 return an error number directly instead, while BytesReadable and PollNow report
 * a failure as nothing found. No state is kept here between calls.
 */
#include "PosixSockets.h"

#include <platform/types.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

// WinSock numbers, repeated here because this file cannot see <platform/winsock.h>.
namespace {
enum : int {
    kWsaEINTR = 10004,
    kWsaEBADF = 10009,
    kWsaEACCES = 10013,
    kWsaEFAULT = 10014,
    kWsaEINVAL = 10022,
    kWsaEMFILE = 10024,
    kWsaEWOULDBLOCK = 10035,
    kWsaEINPROGRESS = 10036,
    kWsaEALREADY = 10037,
    kWsaENOTSOCK = 10038,
    kWsaEDESTADDRREQ = 10039,
    kWsaEMSGSIZE = 10040,
    kWsaEPROTOTYPE = 10041,
    kWsaENOPROTOOPT = 10042,
    kWsaEPROTONOSUPPORT = 10043,
    kWsaESOCKTNOSUPPORT = 10044,
    kWsaEOPNOTSUPP = 10045,
    kWsaEPFNOSUPPORT = 10046,
    kWsaEAFNOSUPPORT = 10047,
    kWsaEADDRINUSE = 10048,
    kWsaEADDRNOTAVAIL = 10049,
    kWsaENETDOWN = 10050,
    kWsaENETUNREACH = 10051,
    kWsaENETRESET = 10052,
    kWsaECONNABORTED = 10053,
    kWsaECONNRESET = 10054,
    kWsaENOBUFS = 10055,
    kWsaEISCONN = 10056,
    kWsaENOTCONN = 10057,
    kWsaESHUTDOWN = 10058,
    kWsaETIMEDOUT = 10060,
    kWsaECONNREFUSED = 10061,
    kWsaELOOP = 10062,
    kWsaENAMETOOLONG = 10063,
    kWsaEHOSTDOWN = 10064,
    kWsaEHOSTUNREACH = 10065,
    // The four lookup errors from here on are produced only by ResolveIPv4; no errno value maps to
    // them.
    kWsaHOST_NOT_FOUND = 11001,
    kWsaTRY_AGAIN = 11002,
    kWsaNO_RECOVERY = 11003,
    kWsaNO_DATA = 11004,
};

// WinSock option values (see <platform/winsock.h>).
enum : int {
    // Differs from the Linux SOL_SOCKET, so a level must pass through SystemOption before it
    // reaches the kernel.
    kSolSocket = 0xFFFF,
    kSoAcceptConn = 0x0002,
    kSoReuseAddr = 0x0004,
    kSoKeepAlive = 0x0008,
    kSoDontRoute = 0x0010,
    kSoBroadcast = 0x0020,
    kSoLinger = 0x0080,
    kSoOobInline = 0x0100,
    kSoSndBuf = 0x1001,
    kSoRcvBuf = 0x1002,
    kSoError = 0x1007,
    kSoType = 0x1008,
    kIpProtoTcp = 6,
    kTcpNoDelay = 0x0001,
    kMsgOob = 0x1,
    kMsgPeek = 0x2,
    kMsgDontRoute = 0x4,
};

// Gives -1 so that a caller can set the error and leave in one return statement.
int Fail(int wsaError) {
    SetLastError(static_cast<DWORD>(wsaError));
    return -1;
}

// Must run right after the failing call, before anything else can overwrite errno.
int FailErrno() {
    return Fail(plat::WsaErrorFromErrno(errno));
}

} // namespace

int plat::WsaErrorFromErrno(int err) {
    switch (err) {
    // Zero must stay zero: GetSockOpt and TakePendingError also pass SO_ERROR values through here,
    // where 0 means no error is pending.
    case 0:
        return 0;
    case EINTR:
        return kWsaEINTR;
    // A descriptor that is not open is reported as "not a socket", since callers deal in sockets
    // and not in files.
    case EBADF:
        return kWsaENOTSOCK;
    case EACCES:
    case EPERM:
        return kWsaEACCES;
    case EFAULT:
        return kWsaEFAULT;
    case EINVAL:
        return kWsaEINVAL;
    case EMFILE:
    case ENFILE:
        return kWsaEMFILE;
    // EWOULDBLOCK is the same number as EAGAIN on Linux, so a second case for it would not
    // compile.
    case EAGAIN:
        return kWsaEWOULDBLOCK;
    // A non-blocking connect that has started gives EINPROGRESS; WinSock callers expect
    // WSAEWOULDBLOCK there, and Connect relies on this case for it.
    case EINPROGRESS:
        return kWsaEWOULDBLOCK;
    case EALREADY:
        return kWsaEALREADY;
    case ENOTSOCK:
        return kWsaENOTSOCK;
    case EDESTADDRREQ:
        return kWsaEDESTADDRREQ;
    case EMSGSIZE:
        return kWsaEMSGSIZE;
    case EPROTOTYPE:
        return kWsaEPROTOTYPE;
    case ENOPROTOOPT:
        return kWsaENOPROTOOPT;
    case EPROTONOSUPPORT:
        return kWsaEPROTONOSUPPORT;
    case ESOCKTNOSUPPORT:
        return kWsaESOCKTNOSUPPORT;
    case EOPNOTSUPP:
        return kWsaEOPNOTSUPP;
    case EPFNOSUPPORT:
        return kWsaEPFNOSUPPORT;
    case EAFNOSUPPORT:
        return kWsaEAFNOSUPPORT;
    case EADDRINUSE:
        return kWsaEADDRINUSE;
    case EADDRNOTAVAIL:
        return kWsaEADDRNOTAVAIL;
    case ENETDOWN:
        return kWsaENETDOWN;
    case ENETUNREACH:
        return kWsaENETUNREACH;
    case ENETRESET:
        return kWsaENETRESET;
    case ECONNABORTED:
        return kWsaECONNABORTED;
    case ECONNRESET:
    // Sending on a stream that can no longer be written gives EPIPE; it arrives as an error and
    // not as a signal because SystemFlags adds MSG_NOSIGNAL.
    case EPIPE:
        return kWsaECONNRESET;
    case ENOBUFS:
    case ENOMEM:
        return kWsaENOBUFS;
    case EISCONN:
        return kWsaEISCONN;
    case ENOTCONN:
        return kWsaENOTCONN;
    case ESHUTDOWN:
        return kWsaESHUTDOWN;
    case ETIMEDOUT:
        return kWsaETIMEDOUT;
    case ECONNREFUSED:
        return kWsaECONNREFUSED;
    case ELOOP:
        return kWsaELOOP;
    case ENAMETOOLONG:
        return kWsaENAMETOOLONG;
    case EHOSTDOWN:
        return kWsaEHOSTDOWN;
    case EHOSTUNREACH:
        return kWsaEHOSTUNREACH;
    // An errno without a counterpart still becomes an error, so a failure never turns into 0.
    default:
        return kWsaEINVAL;
    }
}

namespace plat::net::sys {
namespace {

// Builds the kernel flags from the WinSock ones: 0x2 becomes MSG_NOSIGNAL | MSG_PEEK. Bits other
// than the three tested here are dropped silently. MSG_NOSIGNAL is always added, because SIGPIPE
// would by default end the process when a peer has gone.
int SystemFlags(int flags) {
    int out = MSG_NOSIGNAL;
    if (flags & kMsgOob)
        out |= MSG_OOB;
    if (flags & kMsgPeek)
        out |= MSG_PEEK;
    if (flags & kMsgDontRoute)
        out |= MSG_DONTROUTE;
    return out;
}

// A descriptor whose flags cannot be read counts as blocking.
bool IsNonBlocking(int fd) {
    int fl = fcntl(fd, F_GETFL);
    return fl >= 0 && (fl & O_NONBLOCK);
}

// A WinSock option as a (level, name) the kernel knows; false when it has no counterpart.
bool SystemOption(int level, int name, int* sysLevel, int* sysName) {
    // For example, level 0xFFFF with name 0x1001 becomes SOL_SOCKET with SO_SNDBUF. An unknown
    // name returns false after the level has been written, so callers must ignore both outputs on
    // false.
    if (level == kSolSocket) {
        *sysLevel = SOL_SOCKET;
        switch (name) {
        case kSoAcceptConn:
            *sysName = SO_ACCEPTCONN;
            return true;
        case kSoReuseAddr:
            *sysName = SO_REUSEADDR;
            return true;
        case kSoKeepAlive:
            *sysName = SO_KEEPALIVE;
            return true;
        case kSoDontRoute:
            *sysName = SO_DONTROUTE;
            return true;
        case kSoBroadcast:
            *sysName = SO_BROADCAST;
            return true;
        case kSoLinger:
            *sysName = SO_LINGER;
            return true;
        case kSoOobInline:
            *sysName = SO_OOBINLINE;
            return true;
        case kSoSndBuf:
            *sysName = SO_SNDBUF;
            return true;
        case kSoRcvBuf:
            *sysName = SO_RCVBUF;
            return true;
        case kSoError:
            *sysName = SO_ERROR;
            return true;
        case kSoType:
            *sysName = SO_TYPE;
            return true;
        default:
            return false;
        }
    }
    // TCP_NODELAY is the only option accepted outside the socket level; the same name number under
    // another level is refused.
    if (level == kIpProtoTcp && name == kTcpNoDelay) {
        *sysLevel = IPPROTO_TCP;
        *sysName = TCP_NODELAY;
        return true;
    }
    return false;
}

// The sockaddr lengths WinSock callers pass are ints; negative ones are refused.
bool ValidLength(const int* length) {
    // A null pointer is refused too. The sign check matters because callers cast the value to the
    // unsigned socklen_t, where -1 would become a huge buffer size.
    return length && *length >= 0;
}

} // namespace

// Only IPv4 stream and datagram sockets can be made.
int Socket(int af, int type, int protocol) {
    if (af != AF_INET)
        return Fail(kWsaEAFNOSUPPORT);
    // Compared exactly, before SOCK_CLOEXEC is mixed in, so a caller cannot slip in extra type
    // bits.
    if (type != SOCK_STREAM && type != SOCK_DGRAM)
        return Fail(kWsaESOCKTNOSUPPORT);
    // Close-on-exec is set in the same call, so a program started by another thread at that moment
    // cannot inherit the descriptor.
    int fd = ::socket(af, type | SOCK_CLOEXEC, protocol);
    return fd < 0 ? FailErrno() : fd;
}

// The address must be at least a whole sockaddr_in; a longer length goes to the kernel as given.
int Bind(int fd, const void* address, int length) {
    if (!address || length < static_cast<int>(sizeof(sockaddr_in)))
        return Fail(kWsaEFAULT);
    return ::bind(fd, static_cast<const sockaddr*>(address), static_cast<socklen_t>(length)) == 0
               ? 0
               : FailErrno();
}

int Connect(int fd, const void* address, int length) {
    if (!address || length < static_cast<int>(sizeof(sockaddr_in)))
        return Fail(kWsaEFAULT);
    // Not retried on EINTR, unlike Accept, Send and Recv: the attempt is still running, and a
    // second connect would report EALREADY or EISCONN instead of the result.
    int rc = ::connect(fd, static_cast<const sockaddr*>(address), static_cast<socklen_t>(length));
    if (rc == 0)
        return 0;
    // An interrupted blocking connect goes on in the background, like one in progress.
    if (errno == EINTR && !IsNonBlocking(fd))
        return Fail(kWsaEINPROGRESS);
    return FailErrno();
}

int Listen(int fd, int backlog) {
    // WinSock's own SOMAXCONN is 0x7fffffff, so "as many as possible" ends up as the system's
    // limit here; negative values do too.
    if (backlog > SOMAXCONN || backlog < 0)
        backlog = SOMAXCONN;
    return ::listen(fd, backlog) == 0 ? 0 : FailErrno();
}

// The address is optional: when it is null, length is neither read nor written. Otherwise length
// holds the buffer size on entry and the address size on return.
int Accept(int fd, void* address, int* length, bool nonBlocking) {
    if (address && !ValidLength(length))
        return Fail(kWsaEFAULT);
    socklen_t len = address ? static_cast<socklen_t>(*length) : 0;
    int nfd;
    do {
        // On Linux an accepted socket does not take over the listener's O_NONBLOCK, so the mode is
        // given here explicitly.
        nfd = ::accept4(fd, static_cast<sockaddr*>(address), address ? &len : nullptr,
                        SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0));
    } while (nfd < 0 && errno == EINTR);
    if (nfd < 0)
        return FailErrno();
    // Written only on success, so a failed accept leaves the caller's size as it was.
    if (address)
        *length = static_cast<int>(len);
    return nfd;
}

// Returns the number of bytes taken, which can be less than length. Null data is accepted only
// with length 0.
int Send(int fd, const void* data, int length, int flags) {
    if (length < 0 || (!data && length > 0))
        return Fail(kWsaEFAULT);
    ssize_t n;
    // EINTR means that nothing was sent yet, so repeating the call cannot send bytes twice.
    do {
        n = ::send(fd, data, static_cast<size_t>(length), SystemFlags(flags));
    } while (n < 0 && errno == EINTR);
    return n < 0 ? FailErrno() : static_cast<int>(n);
}

// For a non-zero length on a stream, 0 means the peer has ended its side; an empty non-blocking
// socket gives -1 with WSAEWOULDBLOCK instead.
int Recv(int fd, void* data, int length, int flags) {
    if (length < 0 || (!data && length > 0))
        return Fail(kWsaEFAULT);
    ssize_t n;
    do {
        // MSG_NOSIGNAL has a meaning only for sending, so it is taken out again.
        n = ::recv(fd, data, static_cast<size_t>(length), SystemFlags(flags) & ~MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? FailErrno() : static_cast<int>(n);
}

int Shutdown(int fd, int how) {
    // The values 0, 1 and 2 mean receive, send and both in WinSock and POSIX alike, so how is
    // passed on unchanged.
    if (how < 0 || how > 2)
        return Fail(kWsaEINVAL);
    return ::shutdown(fd, how) == 0 ? 0 : FailErrno();
}

// Not repeated on EINTR: Linux has already released the descriptor by then, and a second close
// could hit a new one with the same number.
int Close(int fd) {
    return ::close(fd) == 0 ? 0 : FailErrno();
}

int GetPeerName(int fd, void* address, int* length) {
    if (!address || !ValidLength(length))
        return Fail(kWsaEFAULT);
    // The kernel works on a copy, so the caller's length changes only on success.
    socklen_t len = static_cast<socklen_t>(*length);
    if (::getpeername(fd, static_cast<sockaddr*>(address), &len) != 0)
        return FailErrno();
    *length = static_cast<int>(len);
    return 0;
}

int GetSockName(int fd, void* address, int* length) {
    if (!address || !ValidLength(length))
        return Fail(kWsaEFAULT);
    socklen_t len = static_cast<socklen_t>(*length);
    if (::getsockname(fd, static_cast<sockaddr*>(address), &len) != 0)
        return FailErrno();
    *length = static_cast<int>(len);
    return 0;
}

// On entry length is the size of value, on success the number of bytes written: 4, or 1 for a
// small buffer.
int GetSockOpt(int fd, int level, int name, char* value, int* length) {
    if (!value || !length || *length < 1)
        return Fail(kWsaEFAULT);
    int sysLevel, sysName;
    if (!SystemOption(level, name, &sysLevel, &sysName))
        return Fail(kWsaENOPROTOOPT);
    if (sysLevel == SOL_SOCKET && sysName == SO_LINGER) {
        // WinSock's linger is two 16-bit fields, 4 bytes in all, while the kernel's is two ints.
        // On with 30 seconds is written as the pair {1, 30}.
        if (*length < 4)
            return Fail(kWsaEFAULT);
        ::linger l{};
        socklen_t len = sizeof(l);
        if (::getsockopt(fd, SOL_SOCKET, SO_LINGER, &l, &len) != 0)
            return FailErrno();
        uint16_t pair[2] = {static_cast<uint16_t>(l.l_onoff != 0),
                            static_cast<uint16_t>(l.l_linger)};
        std::memcpy(value, pair, 4);
        *length = 4;
        return 0;
    }
    int v = 0;
    socklen_t len = sizeof(v);
    if (::getsockopt(fd, sysLevel, sysName, &v, &len) != 0)
        return FailErrno();
    // The kernel stores an errno value here: ECONNREFUSED, 111 on Linux, must come out as 10061.
    // Reading the option also clears it.
    if (sysLevel == SOL_SOCKET && sysName == SO_ERROR)
        v = plat::WsaErrorFromErrno(v);
    if (*length >= 4) {
        std::memcpy(value, &v, 4);
        *length = 4;
    } else {
        // A buffer of 1 to 3 bytes gets a truth value. Copying the low byte would turn 8192
        // (0x2000) into 0.
        value[0] = static_cast<char>(v != 0);
        *length = 1;
    }
    return 0;
}

int SetSockOpt(int fd, int level, int name, const char* value, int length) {
    if (!value || length < 1)
        return Fail(kWsaEFAULT);
    int sysLevel, sysName;
    if (!SystemOption(level, name, &sysLevel, &sysName))
        return Fail(kWsaENOPROTOOPT);
    // These three can only be read; they are refused here as unknown options before the kernel
    // sees them.
    if (sysName == SO_ERROR || sysName == SO_TYPE || sysName == SO_ACCEPTCONN)
        return Fail(kWsaENOPROTOOPT);
    if (sysLevel == SOL_SOCKET && sysName == SO_LINGER) {
        if (length < 4)
            return Fail(kWsaEFAULT);
        uint16_t pair[2];
        // Copied bytewise because value is a char pointer and need not be aligned for 16-bit
        // access.
        std::memcpy(pair, value, 4);
        ::linger l{pair[0] != 0, pair[1]};
        return ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof(l)) == 0 ? 0 : FailErrno();
    }
    int v = 0;
    // The kernel expects a full int for these options. A shorter value is widened from its first
    // byte, unsigned, so 0xFF becomes 255 and not -1.
    if (length >= 4)
        std::memcpy(&v, value, 4);
    else
        v = static_cast<unsigned char>(value[0]);
    return ::setsockopt(fd, sysLevel, sysName, &v, sizeof(v)) == 0 ? 0 : FailErrno();
}

int SetNonBlocking(int fd, bool nonBlocking) {
    int fl = fcntl(fd, F_GETFL);
    if (fl < 0)
        return FailErrno();
    // Only O_NONBLOCK changes and the other status flags are kept; the second fcntl is skipped
    // when the mode is already right.
    int want = nonBlocking ? (fl | O_NONBLOCK) : (fl & ~O_NONBLOCK);
    if (want != fl && fcntl(fd, F_SETFL, want) != 0)
        return FailErrno();
    return 0;
}

int SocketPair(int fds[2]) {
    // Both ends come back already connected and close-on-exec. They are Unix-domain sockets, not
    // IPv4 ones.
    return ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0 ? 0 : FailErrno();
}

// The end of a stream gives 0 as well, so a caller needs the readable flag from PollNow to tell it
// from an idle socket.
uint32_t BytesReadable(int fd) {
    int n = 0;
    if (::ioctl(fd, FIONREAD, &n) != 0 || n < 0)
        return 0;
    return static_cast<uint32_t>(n);
}

int TakePendingError(int fd) {
    int v = 0;
    socklen_t len = sizeof(v);
    // When the query itself fails, that failure is returned as the socket's error; the thread's
    // last error is not touched.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &v, &len) != 0)
        return plat::WsaErrorFromErrno(errno);
    return plat::WsaErrorFromErrno(v);
}

// POLLERR, POLLHUP and POLLNVAL are reported without being asked for. When poll fails or finds
// nothing, all fields stay false.
PollResult PollNow(int fd) {
    pollfd p{fd, POLLIN | POLLOUT | POLLPRI | POLLRDHUP, 0};
    PollResult r{};
    if (::poll(&p, 1, 0) <= 0)
        return r;
    r.readable = p.revents & POLLIN;
    r.writable = p.revents & POLLOUT;
    r.urgent = p.revents & POLLPRI;
    r.hangUp = p.revents & POLLHUP;
    // POLLRDHUP alone means the peer stopped sending and writing may still work; POLLHUP means
    // both directions are over, which implies it.
    r.peerClosed = p.revents & (POLLRDHUP | POLLHUP);
    r.failed = p.revents & (POLLERR | POLLNVAL);
    return r;
}

bool ParseIPv4(const char* text, uint32_t* address) {
    in_addr a{};
    if (!text || ::inet_aton(text, &a) == 0)
        return false;
    *address = a.s_addr;
    return true;
}

void FormatIPv4(uint32_t address, char text[16]) {
    in_addr a{};
    a.s_addr = address;
    if (!::inet_ntop(AF_INET, &a, text, 16))
        text[0] = '\0';
}

int ResolveIPv4(const char* name, uint32_t* addresses, int capacity, int* count) {
    *count = 0;
    if (!name || !*name)
        return kWsaHOST_NOT_FOUND;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Fixing one socket type keeps getaddrinfo from listing each address once for every type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    int rc = ::getaddrinfo(name, nullptr, &hints, &list);
    switch (rc) {
    case 0:
        break;
    case EAI_AGAIN:
        return kWsaTRY_AGAIN;
    case EAI_FAIL:
        return kWsaNO_RECOVERY;
    // The name is known but has no IPv4 address, which differs from an unknown name.
    case EAI_NODATA:
    case EAI_ADDRFAMILY:
        return kWsaNO_DATA;
    case EAI_MEMORY:
        return kWsaENOBUFS;
    default:
        return kWsaHOST_NOT_FOUND;
    }
    // Stops at capacity; further addresses are dropped without an error.
    for (addrinfo* ai = list; ai && *count < capacity; ai = ai->ai_next) {
        if (ai->ai_family != AF_INET || !ai->ai_addr)
            continue;
        uint32_t a = reinterpret_cast<const sockaddr_in*>(ai->ai_addr)->sin_addr.s_addr;
        bool seen = false;
        // Repeated addresses are kept once, in order of first appearance: a list of A, A, B fills
        // two slots.
        for (int i = 0; i < *count; ++i)
            seen = seen || addresses[i] == a;
        if (!seen)
            addresses[(*count)++] = a;
    }
    ::freeaddrinfo(list);
    return *count > 0 ? 0 : kWsaNO_DATA;
}

} // namespace plat::net::sys
