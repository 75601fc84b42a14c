// The system calls behind the WinSock functions, on plain descriptors. Kept apart because the
// POSIX socket headers and <platform/winsock.h> cannot meet in one source file. Every failing call
// returns -1 and sets the thread's last error to the WinSock number.
#pragma once

#include <cstdint>

namespace plat {
// Also declared in <platform/winsock.h>.
int WsaErrorFromErrno(int err);
} // namespace plat

namespace plat::net::sys {

// WinSock level/option pairs as given by the caller; the translation is inside.
int Socket(int af, int type, int protocol);
int Bind(int fd, const void* address, int length);
// 0 when connected at once, -1 with WSAEWOULDBLOCK while in progress on a non-blocking socket.
int Connect(int fd, const void* address, int length);
int Listen(int fd, int backlog);
// The new descriptor (close-on-exec; non-blocking when `nonBlocking`).
int Accept(int fd, void* address, int* length, bool nonBlocking);
int Send(int fd, const void* data, int length, int flags);
int Recv(int fd, void* data, int length, int flags);
int Shutdown(int fd, int how);
int Close(int fd);
int GetPeerName(int fd, void* address, int* length);
int GetSockName(int fd, void* address, int* length);
int GetSockOpt(int fd, int level, int name, char* value, int* length);
int SetSockOpt(int fd, int level, int name, const char* value, int length);
int SetNonBlocking(int fd, bool nonBlocking);
int SocketPair(int fds[2]);

// FIONREAD; 0 on failure.
uint32_t BytesReadable(int fd);
// The pending error (SO_ERROR, which clears it) as a WinSock number.
int TakePendingError(int fd);

// What a zero-time poll of the descriptor found.
struct PollResult {
    bool readable, writable, urgent, hangUp, peerClosed, failed;
};
PollResult PollNow(int fd);

// inet_addr / inet_ntoa on network-order addresses.
bool ParseIPv4(const char* text, uint32_t* address);
void FormatIPv4(uint32_t address, char text[16]);
// Blocking IPv4 lookup: 0 and the addresses, or a WinSock error number.
int ResolveIPv4(const char* name, uint32_t* addresses, int capacity, int* count);

} // namespace plat::net::sys
