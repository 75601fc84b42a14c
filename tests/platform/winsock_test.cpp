// The WinSock functions on real loopback sockets, with the event messages caught before they
// reach a window.
#include "platform/net/SocketTable.h"

#include <platform/winsock.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Posted {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// Guards g_posted, which Capture fills on the notifier's thread while the test reads it on its
// own.
std::mutex g_lock;
std::condition_variable g_cv;
std::deque<Posted> g_posted;

// Stands in for the real posting of window messages while a test runs. It keeps the arrival order,
// and TRUE reports the message as posted.
BOOL Capture(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    std::lock_guard guard(g_lock);
    g_posted.push_back({hwnd, msg, wParam, lParam});
    g_cv.notify_all();
    return TRUE;
}

// The handles are only compared, so they need no real window: n = 1 gives 0x1001, and different
// numbers give different handles.
HWND FakeWindow(int n) {
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1000 + n));
}

constexpr UINT kMsg = 0x503;

// Gives each test a started WinSock, an empty message queue and the Capture poster. Helpers create
// and connect sockets, and Next, Drain and ExpectEvent read what was posted.
class WinSockTest : public ::testing::Test {
protected:
    void SetUp() override {
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
        plat::SetSocketMessagePoster(&Capture);
        // A message left by an earlier test would otherwise be returned by the first Next() of
        // this one.
        std::lock_guard guard(g_lock);
        g_posted.clear();
    }
    // The order matters: sockets are closed first, then Flush lets the notifier finish with them
    // while Capture is still installed, and only then are the poster and the resolver put back. A
    // tracked socket that the test has already closed just makes closesocket fail with
    // WSAENOTSOCK, since its handle does not pass to a newer socket.
    void TearDown() override {
        for (SOCKET s : m_open)
            closesocket(s);
        plat::net::SocketTable::Instance().Flush();
        plat::SetSocketMessagePoster(nullptr);
        plat::SetHostResolverForTesting(nullptr);
        WSACleanup();
    }

    // Hands the socket back so that the call can wrap its creation. Tracked sockets are closed by
    // TearDown, also when an ASSERT ends the test early.
    SOCKET Track(SOCKET s) {
        m_open.push_back(s);
        return s;
    }

    // A listening socket on 127.0.0.1 with an ephemeral port.
    SOCKET Listener(u_short* port) {
        SOCKET s = Track(socket(AF_INET, SOCK_STREAM, 0));
        EXPECT_NE(s, INVALID_SOCKET);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
        EXPECT_EQ(listen(s, 5), 0);
        // The zeroed sin_port made bind pick a free port; getsockname reads back which one, so
        // tests do not depend on a fixed port.
        int len = sizeof(a);
        EXPECT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&a), &len), 0);
        *port = ntohs(a.sin_port);
        return s;
    }

    static sockaddr_in Loopback(u_short port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = inet_addr("127.0.0.1");
        a.sin_port = htons(port);
        return a;
    }

    // The next posted message, waiting for it (the notifier runs on its own thread).
    Posted Next() {
        std::unique_lock guard(g_lock);
        // The predicate is checked before waiting, so a message that came earlier is returned at
        // once. The long limit is spent only when a message is missing; the caller then gets a
        // zeroed Posted.
        bool got = g_cv.wait_for(guard, std::chrono::seconds(20), [] { return !g_posted.empty(); });
        EXPECT_TRUE(got) << "no event message";
        if (!got)
            return {};
        Posted p = g_posted.front();
        g_posted.pop_front();
        return p;
    }

    // Everything posted once the notifier has handled what is ready now.
    std::vector<Posted> Drain() {
        // Flush must come before g_lock is taken: the notifier posts through Capture, which needs
        // the same lock, so holding it here would block the very work being waited for.
        plat::net::SocketTable::Instance().Flush();
        std::lock_guard guard(g_lock);
        std::vector<Posted> all(g_posted.begin(), g_posted.end());
        g_posted.clear();
        return all;
    }

    // Takes one message off the front, so a row of these calls also checks the order of posting.
    // Window and message number are not compared; tests that care about them use Next().
    void ExpectEvent(SOCKET s, WORD event, WORD error = 0) {
        Posted p = Next();
        EXPECT_EQ(p.wParam, static_cast<WPARAM>(s));
        EXPECT_EQ(WSAGETSELECTEVENT(p.lParam), event);
        EXPECT_EQ(WSAGETSELECTERROR(p.lParam), error);
    }

    // A connected client (with events to window 1) and the accepted server side.
    void Connect(SOCKET* client, SOCKET* server, long events = FD_ALL_EVENTS) {
        u_short port;
        SOCKET l = Listener(&port);
        *client = Track(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        // Registering for events makes the client non-blocking, so the connect below may end with
        // WSAEWOULDBLOCK and finish later; both outcomes are accepted.
        ASSERT_EQ(WSAAsyncSelect(*client, FakeWindow(1), kMsg, events), 0);
        sockaddr_in a = Loopback(port);
        int rc = connect(*client, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        ASSERT_TRUE(rc == 0 || WSAGetLastError() == WSAEWOULDBLOCK);
        // The opening events are consumed here, FD_CONNECT before FD_WRITE, so that the test
        // starts with an empty queue. A mask without them, such as FD_READ alone, waits for
        // neither.
        if (events & FD_CONNECT)
            ExpectEvent(*client, FD_CONNECT, 0);
        if (events & FD_WRITE)
            ExpectEvent(*client, FD_WRITE, 0);
        *server = Track(accept(l, nullptr, nullptr));
        ASSERT_NE(*server, INVALID_SOCKET);
    }

    std::vector<SOCKET> m_open;
};

// The left column holds Linux errno numbers. Several share one WinSock error: EAGAIN and
// EINPROGRESS both become WSAEWOULDBLOCK, which is what WinSock reports for a non-blocking connect
// under way, and EPIPE becomes a reset like ECONNRESET.
TEST(WinSockErrors, ErrnoMapsToWinSockNumbers) {
    struct {
        int err;
        int wsa;
    } rows[] = {
        {0, 0},
        {11 /* EAGAIN */, WSAEWOULDBLOCK},
        {115 /* EINPROGRESS */, WSAEWOULDBLOCK},
        {111 /* ECONNREFUSED */, WSAECONNREFUSED},
        {104 /* ECONNRESET */, WSAECONNRESET},
        {32 /* EPIPE */, WSAECONNRESET},
        {98 /* EADDRINUSE */, WSAEADDRINUSE},
        {99 /* EADDRNOTAVAIL */, WSAEADDRNOTAVAIL},
        {107 /* ENOTCONN */, WSAENOTCONN},
        {106 /* EISCONN */, WSAEISCONN},
        {110 /* ETIMEDOUT */, WSAETIMEDOUT},
        {113 /* EHOSTUNREACH */, WSAEHOSTUNREACH},
        {101 /* ENETUNREACH */, WSAENETUNREACH},
        {22 /* EINVAL */, WSAEINVAL},
        {88 /* ENOTSOCK */, WSAENOTSOCK},
        {9 /* EBADF */, WSAENOTSOCK},
        {24 /* EMFILE */, WSAEMFILE},
        {114 /* EALREADY */, WSAEALREADY},
    };
    for (auto r : rows)
        EXPECT_EQ(plat::WsaErrorFromErrno(r.err), r.wsa) << "errno " << r.err;
}

TEST(WinSockText, AddressesAndByteOrder) {
    // The expected values assume a little-endian host, where conversion to network order swaps the
    // bytes: 0x1234 becomes 0x3412.
    EXPECT_EQ(htons(0x1234), 0x3412);
    EXPECT_EQ(ntohs(htons(8000)), 8000);
    EXPECT_EQ(htonl(0x01020304u), 0x04030201u);
    EXPECT_EQ(inet_addr("127.0.0.1"), htonl(0x7F000001u));
    // Octet by octet 192 is 0xC0, 168 is 0xA8, 1 is 0x01 and 200 is 0xC8.
    EXPECT_EQ(inet_addr("192.168.1.200"), htonl(0xC0A801C8u));
    // inet_addr parses dotted numbers and looks up no names, so "localhost" fails like an empty
    // string, an octet above 255 or a null pointer.
    EXPECT_EQ(inet_addr("localhost"), INADDR_NONE);
    EXPECT_EQ(inet_addr(""), INADDR_NONE);
    EXPECT_EQ(inet_addr("1.2.3.256"), INADDR_NONE);
    EXPECT_EQ(inet_addr(nullptr), INADDR_NONE);
    in_addr a;
    a.s_addr = htonl(0x0A000102u);
    EXPECT_STREQ(inet_ntoa(a), "10.0.1.2");
    // The event sits in the low word and the error in the high word. Lookup replies are packed
    // alike, with the buffer length 100 low and the error high.
    EXPECT_EQ(WSAMAKESELECTREPLY(FD_CLOSE, WSAECONNRESET), (WSAECONNRESET << 16) | FD_CLOSE);
    EXPECT_EQ(WSAGETASYNCERROR(WSAMAKEASYNCREPLY(100, WSAHOST_NOT_FOUND)), WSAHOST_NOT_FOUND);
    EXPECT_EQ(WSAGETASYNCBUFLEN(WSAMAKEASYNCREPLY(100, WSAHOST_NOT_FOUND)), 100);
}

TEST_F(WinSockTest, StaleHandlesNeverReachTheSocketThatReusesTheirDescriptor) {
    SOCKET a = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_NE(a, INVALID_SOCKET);
    // Read while the handle is still valid, to compare with the descriptor that the next socket
    // receives.
    int fd = plat::SocketDescriptor(a);
    ASSERT_EQ(closesocket(a), 0);
    SOCKET b = Track(socket(AF_INET, SOCK_STREAM, 0));
    ASSERT_EQ(plat::SocketDescriptor(b), fd) << "the kernel reuses the lowest free descriptor";
    // The two sockets share a descriptor number but not a handle, which is how a call through the
    // old handle can be told from one meant for b.
    EXPECT_NE(a, b);
    EXPECT_EQ(closesocket(a), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    char c;
    EXPECT_EQ(recv(a, &c, 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    EXPECT_EQ(plat::SocketDescriptor(b), fd) << "b is still open";
    EXPECT_EQ(closesocket(INVALID_SOCKET), SOCKET_ERROR);
}

TEST_F(WinSockTest, OptionsAndIoctls) {
    SOCKET s = Track(socket(AF_INET, SOCK_STREAM, 0));
    BOOL on = TRUE;
    EXPECT_EQ(
        setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof(on)), 0);
    int value = 0, len = sizeof(value);
    EXPECT_EQ(getsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<char*>(&value), &len), 0);
    EXPECT_NE(value, 0);
    // The length is both input and output, so it is set again before each new query.
    len = sizeof(value);
    EXPECT_EQ(getsockopt(s, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&value), &len), 0);
    EXPECT_EQ(value, SOCK_STREAM);
    EXPECT_EQ(getsockopt(s, SOL_SOCKET, 0x7777, reinterpret_cast<char*>(&value), &len),
              SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOPROTOOPT);
    u_long arg = 1;
    EXPECT_EQ(ioctlsocket(s, FIONBIO, &arg), 0);
    EXPECT_EQ(ioctlsocket(s, FIONREAD, &arg), 0);
    // The variable held 1 before the call, so zero shows that FIONREAD stored the count of unread
    // bytes.
    EXPECT_EQ(arg, 0u);
    // With event messages the socket must stay non-blocking.
    ASSERT_EQ(WSAAsyncSelect(s, FakeWindow(1), kMsg, FD_READ), 0);
    arg = 0;
    EXPECT_EQ(ioctlsocket(s, FIONBIO, &arg), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
    sockaddr_in bad = Loopback(1);
    bad.sin_addr.s_addr = inet_addr("203.0.113.9"); // not an address of this machine
    EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&bad), sizeof(bad)), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEADDRNOTAVAIL);
}

TEST_F(WinSockTest, BindingAPortInUseFails) {
    u_short port;
    // The listener stays open until TearDown, which keeps the port taken during the second bind.
    Listener(&port);
    SOCKET s = Track(socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in a = Loopback(port);
    EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEADDRINUSE);
}

// FD_READ is posted once and armed again by recv. The second send therefore posts nothing,
// although 10 bytes are waiting; reading 4 leaves 6 and brings a new message, and reading those 6
// leaves nothing to announce.
TEST_F(WinSockTest, ConnectPostsConnectAndWriteThenReadOnceUntilRecv) {
    SOCKET client, server;
    Connect(&client, &server);
    ASSERT_EQ(send(server, "hello", 5, 0), 5);
    ExpectEvent(client, FD_READ);
    ASSERT_EQ(send(server, "again", 5, 0), 5);
    EXPECT_TRUE(Drain().empty()) << "FD_READ waits for a recv";
    u_long n = 0;
    EXPECT_EQ(ioctlsocket(client, FIONREAD, &n), 0);
    EXPECT_EQ(n, 10u);
    char buf[4];
    EXPECT_EQ(recv(client, buf, 4, 0), 4);
    ExpectEvent(client, FD_READ); // six bytes are left
    char rest[16];
    EXPECT_EQ(recv(client, rest, sizeof(rest), 0), 6);
    EXPECT_TRUE(Drain().empty());
    EXPECT_EQ(recv(client, rest, sizeof(rest), 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
}

TEST_F(WinSockTest, CloseComesAfterTheLastBytesAreRead) {
    SOCKET client, server;
    Connect(&client, &server);
    ASSERT_EQ(send(server, "bye", 3, 0), 3);
    // Only the sending side is shut, so the client sees an orderly end of stream while the server
    // socket itself stays open.
    ASSERT_EQ(shutdown(server, SD_SEND), 0);
    ExpectEvent(client, FD_READ);
    EXPECT_TRUE(Drain().empty()) << "no FD_CLOSE while data is unread";
    char buf[8];
    EXPECT_EQ(recv(client, buf, sizeof(buf), 0), 3);
    ExpectEvent(client, FD_CLOSE, 0);
    // Zero bytes means the peer has finished sending, unlike the SOCKET_ERROR with WSAEWOULDBLOCK
    // of an open connection that has no data.
    EXPECT_EQ(recv(client, buf, sizeof(buf), 0), 0);
    EXPECT_TRUE(Drain().empty()) << "FD_CLOSE is made once";
}

TEST_F(WinSockTest, AResetClosesWithItsError) {
    SOCKET client, server;
    Connect(&client, &server);
    linger l{1, 0}; // close with a reset
    ASSERT_EQ(
        setsockopt(server, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof(l)), 0);
    ASSERT_EQ(closesocket(server), 0);
    // The reset travels in the error word of FD_CLOSE; an orderly close carries 0 there.
    ExpectEvent(client, FD_CLOSE, WSAECONNRESET);
    char buf[4];
    EXPECT_EQ(send(client, buf, 4, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET) << "no SIGPIPE, an error number";
}

TEST_F(WinSockTest, RefusedConnectReportsItsError) {
    u_short port;
    SOCKET l = Listener(&port);
    // Closing the listener leaves a port number that was valid a moment ago but has nobody
    // listening, so a connect to it is refused.
    closesocket(l);
    // Drops the handle closed just above, the only one tracked so far.
    m_open.clear();
    SOCKET s = Track(socket(AF_INET, SOCK_STREAM, 0));
    ASSERT_EQ(WSAAsyncSelect(s, FakeWindow(2), kMsg + 1, FD_ALL_EVENTS), 0);
    sockaddr_in a = Loopback(port);
    int rc = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    if (rc == SOCKET_ERROR && WSAGetLastError() == WSAECONNREFUSED)
        return; // refused at once, also a WinSock outcome
    ASSERT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    Posted p = Next();
    EXPECT_EQ(p.hwnd, FakeWindow(2));
    EXPECT_EQ(p.msg, kMsg + 1);
    EXPECT_EQ(WSAGETSELECTEVENT(p.lParam), FD_CONNECT);
    EXPECT_EQ(WSAGETSELECTERROR(p.lParam), WSAECONNREFUSED);
    EXPECT_TRUE(Drain().empty()) << "a failed connect makes nothing else";
}

TEST_F(WinSockTest, WriteIsReArmedByASendThatWouldBlock) {
    SOCKET client, server;
    Connect(&client, &server);
    std::vector<char> chunk(1 << 16, 'x');
    int sent;
    // Nobody reads on the server side, so the loop ends once the buffers between the two sockets
    // are full. A partial send still returns a positive count and goes round again.
    while ((sent = send(client, chunk.data(), static_cast<int>(chunk.size()), 0)) > 0) {
    }
    ASSERT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    EXPECT_TRUE(Drain().empty()) << "no FD_WRITE while the buffer is full";
    // Drain the peer until FD_WRITE comes.
    u_long off = 0;
    // With blocking reads recv waits for data instead of failing, so any result other than a
    // positive count is an error here.
    ASSERT_EQ(ioctlsocket(server, FIONBIO, &off), 0);
    std::vector<char> sink(1 << 20);
    for (;;) {
        int n = recv(server, sink.data(), static_cast<int>(sink.size()), 0);
        ASSERT_GT(n, 0);
        // As in Drain, Flush runs before the lock is taken. Each pass frees some room and then
        // lets the notifier decide whether the client has become writable. The guard ends with the
        // pass, also on break, so ExpectEvent can lock again.
        plat::net::SocketTable::Instance().Flush();
        std::lock_guard guard(g_lock);
        if (!g_posted.empty())
            break;
    }
    ExpectEvent(client, FD_WRITE);
}

TEST_F(WinSockTest, AcceptPostsOnceUntilAcceptedAndTheNewSocketInheritsEvents) {
    u_short port;
    SOCKET l = Listener(&port);
    ASSERT_EQ(WSAAsyncSelect(l, FakeWindow(3), kMsg, FD_ACCEPT | FD_READ | FD_WRITE), 0);
    SOCKET c1 = Track(socket(AF_INET, SOCK_STREAM, 0));
    SOCKET c2 = Track(socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in a = Loopback(port);
    // These clients have no event registration. Their connects complete in the listener's backlog
    // without an accept, so both connections are pending before the first one is taken.
    ASSERT_EQ(connect(c1, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0); // blocking
    ASSERT_EQ(connect(c2, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    ExpectEvent(l, FD_ACCEPT);
    // Two connections are waiting, but FD_ACCEPT stays silent until accept is called.
    EXPECT_TRUE(Drain().empty());
    sockaddr_in peer{};
    int len = sizeof(peer);
    SOCKET s1 = Track(accept(l, reinterpret_cast<sockaddr*>(&peer), &len));
    ASSERT_NE(s1, INVALID_SOCKET);
    EXPECT_EQ(peer.sin_addr.s_addr, inet_addr("127.0.0.1"));
    // The second pending connection re-posts FD_ACCEPT; the accepted socket gets FD_WRITE.
    std::vector<Posted> got = Drain();
    // The two messages belong to different sockets and may come in either order, so they are
    // searched for instead of being expected in turn.
    bool acceptAgain = false, writeOnAccepted = false;
    for (const Posted& p : got) {
        acceptAgain |= p.wParam == l && WSAGETSELECTEVENT(p.lParam) == FD_ACCEPT;
        writeOnAccepted |= p.wParam == s1 && WSAGETSELECTEVENT(p.lParam) == FD_WRITE;
    }
    EXPECT_TRUE(acceptAgain);
    EXPECT_TRUE(writeOnAccepted);
    u_long nb = 0;
    EXPECT_EQ(ioctlsocket(s1, FIONBIO, &nb), SOCKET_ERROR) << "inherited: stays non-blocking";
}

TEST_F(WinSockTest, EventsOfAClosedSocketNeverNameItsSuccessor) {
    SOCKET client, server;
    // The mask has neither FD_CONNECT nor FD_WRITE, so Connect consumes no messages and the next
    // one must be FD_READ.
    Connect(&client, &server, FD_READ | FD_CLOSE);
    ASSERT_EQ(send(server, "x", 1, 0), 1);
    Posted first = Next();
    EXPECT_EQ(first.wParam, static_cast<WPARAM>(client));
    int fd = plat::SocketDescriptor(client);
    closesocket(client);
    SOCKET next = Track(socket(AF_INET, SOCK_STREAM, 0));
    // Makes sure the new socket really took over the old descriptor; otherwise differing handles
    // would prove nothing.
    ASSERT_EQ(plat::SocketDescriptor(next), fd);
    EXPECT_NE(static_cast<WPARAM>(next), first.wParam)
        << "a window that compares wParam with its socket drops the old event";
}

TEST_F(WinSockTest, ReplacingTheRegistrationMovesTheEvents) {
    SOCKET client, server;
    Connect(&client, &server, FD_READ);
    // A second registration replaces the first instead of adding to it: window 1 no longer hears
    // of this socket.
    ASSERT_EQ(WSAAsyncSelect(client, FakeWindow(9), kMsg + 9, FD_READ), 0);
    ASSERT_EQ(send(server, "x", 1, 0), 1);
    Posted p = Next();
    EXPECT_EQ(p.hwnd, FakeWindow(9));
    EXPECT_EQ(p.msg, kMsg + 9);
    ASSERT_EQ(WSAAsyncSelect(client, nullptr, 0, 0), 0); // cancel
    char b;
    // The byte is known to have arrived, since FD_READ was posted for it. This recv would arm
    // FD_READ again, so the silence after "y" shows that the registration is gone.
    EXPECT_EQ(recv(client, &b, 1, 0), 1);
    ASSERT_EQ(send(server, "y", 1, 0), 1);
    EXPECT_TRUE(Drain().empty());
}

TEST_F(WinSockTest, SocketPairCarriesData) {
    SOCKET pair[2];
    ASSERT_TRUE(plat::CreateSocketPair(pair));
    // CreateSocketPair fills an array, so its sockets are tracked by hand after it succeeds.
    Track(pair[0]);
    Track(pair[1]);
    ASSERT_EQ(WSAAsyncSelect(pair[1], FakeWindow(4), kMsg, FD_READ | FD_CLOSE), 0);
    ASSERT_EQ(send(pair[0], "abc", 3, 0), 3);
    ExpectEvent(pair[1], FD_READ);
    char buf[8];
    EXPECT_EQ(recv(pair[1], buf, sizeof(buf), 0), 3);
    // The three bytes have been read by now, so nothing holds back FD_CLOSE.
    closesocket(pair[0]);
    ExpectEvent(pair[1], FD_CLOSE, 0);
}

// ---- Host lookups ----

int FailingResolver(const char*, uint32_t*, int, int* count) {
    *count = 0;
    // A resolver returns 0 or a WinSock error number; the tests find this one again in the lookup
    // message and in WSAGetLastError.
    return WSAHOST_NOT_FOUND;
}

int TwoAddresses(const char*, uint32_t* addresses, int capacity, int* count) {
    // Checked before anything is written, so a short array is not overrun.
    if (capacity < 2)
        return WSANO_RECOVERY;
    addresses[0] = htonl(0x0A000001u);
    addresses[1] = htonl(0x0A000002u);
    *count = 2;
    return 0;
}

TEST_F(WinSockTest, AsyncLookupOfLocalhostLaysOutAHostEntry) {
    std::vector<char> buf(MAXGETHOSTSTRUCT);
    HANDLE h = WSAAsyncGetHostByName(FakeWindow(5), 0x502, "localhost", buf.data(),
                                     static_cast<int>(buf.size()));
    ASSERT_NE(h, nullptr);
    Posted p = Next();
    EXPECT_EQ(p.hwnd, FakeWindow(5));
    EXPECT_EQ(p.msg, 0x502u);
    // The request handle comes back in wParam, which lets a window tell several lookups apart.
    EXPECT_EQ(p.wParam, reinterpret_cast<WPARAM>(h));
    ASSERT_EQ(WSAGETASYNCERROR(p.lParam), 0);
    EXPECT_LE(WSAGETASYNCBUFLEN(p.lParam), buf.size());
    auto* host = reinterpret_cast<hostent*>(buf.data());
    EXPECT_EQ(host->h_addrtype, AF_INET);
    EXPECT_EQ(host->h_length, 4);
    ASSERT_NE(host->h_addr_list[0], nullptr);
    uint32_t a;
    std::memcpy(&a, host->h_addr, 4);
    // Any address in 127.x.x.x is accepted: 0x7F000001 shifted right by 24 bits is 127.
    EXPECT_EQ(ntohl(a) >> 24, 127u);
    EXPECT_STREQ(host->h_name, "localhost");
    // The entry's pointers must lead into the caller's buffer, since that is the only storage
    // handed over with the result.
    EXPECT_GE(host->h_addr_list[0], buf.data());
    EXPECT_LT(host->h_addr_list[0], buf.data() + buf.size());
    // The request has finished, so there is nothing left to cancel.
    EXPECT_EQ(WSACancelAsyncRequest(h), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEALREADY);
}

TEST_F(WinSockTest, AsyncLookupReportsFailuresAndShortBuffers) {
    plat::SetHostResolverForTesting(&FailingResolver);
    char buf[MAXGETHOSTSTRUCT];
    HANDLE h = WSAAsyncGetHostByName(FakeWindow(5), 0x502, "nowhere.invalid", buf, sizeof(buf));
    ASSERT_NE(h, nullptr);
    Posted p = Next();
    EXPECT_EQ(WSAGETASYNCERROR(p.lParam), WSAHOST_NOT_FOUND);

    plat::SetHostResolverForTesting(&TwoAddresses);
    // Sixteen bytes cannot hold the hostent together with its address list, its name and two
    // addresses.
    char small[16];
    h = WSAAsyncGetHostByName(FakeWindow(5), 0x502, "two", small, sizeof(small));
    p = Next();
    EXPECT_EQ(WSAGETASYNCERROR(p.lParam), WSAENOBUFS);
    EXPECT_GT(WSAGETASYNCBUFLEN(p.lParam), sizeof(small)) << "the length that would fit";

    // The blocking lookup uses the same replaced resolver, so it returns both addresses, and a
    // null pointer ends the list after them.
    hostent* host = gethostbyname("two");
    ASSERT_NE(host, nullptr);
    in_addr second;
    std::memcpy(&second, host->h_addr_list[1], 4);
    EXPECT_STREQ(inet_ntoa(second), "10.0.0.2");
    EXPECT_EQ(host->h_addr_list[2], nullptr);
    plat::SetHostResolverForTesting(&FailingResolver);
    EXPECT_EQ(gethostbyname("x"), nullptr);
    EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND);
}

std::mutex g_gateLock;
std::condition_variable g_gateCv;
// Guarded by g_gateLock. Nothing sets it back to false, so GatedResolver blocks only until the
// first opening and passes straight through afterwards.
bool g_gateOpen = false;

// Holds a lookup in progress until the test opens the gate, then answers like TwoAddresses.
int GatedResolver(const char* name, uint32_t* addresses, int capacity, int* count) {
    std::unique_lock guard(g_gateLock);
    g_gateCv.wait(guard, [] { return g_gateOpen; });
    return TwoAddresses(name, addresses, capacity, count);
}

TEST_F(WinSockTest, CancelledLookupWritesNothingAndPostsNothing) {
    plat::SetHostResolverForTesting(&GatedResolver);
    // The filler makes any write into the buffer visible.
    std::vector<char> buf(MAXGETHOSTSTRUCT, 'z');
    HANDLE h = WSAAsyncGetHostByName(FakeWindow(6), 0x502, "slow", buf.data(),
                                     static_cast<int>(buf.size()));
    ASSERT_NE(h, nullptr);
    // The gate is still shut, so the request cannot have completed and the cancel must succeed.
    EXPECT_EQ(WSACancelAsyncRequest(h), 0);
    {
        // Changing the flag under the resolver's lock keeps a wake-up from being lost between its
        // check of the flag and its wait.
        std::lock_guard guard(g_gateLock);
        g_gateOpen = true;
    }
    g_gateCv.notify_all();
    // A later lookup completes; the cancelled one, started first, must have posted nothing.
    HANDLE h2 = WSAAsyncGetHostByName(FakeWindow(6), 0x502, "next", buf.data() + 512, 512);
    Posted p = Next();
    EXPECT_EQ(p.wParam, reinterpret_cast<WPARAM>(h2));
    // The second lookup was given the part from offset 512 on, so these first 16 bytes could
    // change only through the cancelled one.
    EXPECT_EQ(std::string(buf.data(), 16), std::string(16, 'z'));
    EXPECT_EQ(WSACancelAsyncRequest(nullptr), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
}

} // namespace
