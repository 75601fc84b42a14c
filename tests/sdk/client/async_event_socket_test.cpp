// The asynchronous socket and its per-thread helper window, on loopback.
#include "transport_test_support.h"

#include "sdk/client/CAsyncEventSocket.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

using transport::PumpUntil;

namespace {

// A socket that logs each event operation with its error code, in the order of arrival. The kinds
// differ by case: 'C' is a connect and 'c' a close. It also accepts and reads, so that a test can
// follow a whole connection.
class Recorder : public CAsyncEventSocket {
public:
    std::vector<std::pair<char, int>> events; // 'a'ccept 'c'lose 'C'onnect 'r'eceive 's'end
    bool throwOnReceive = false;
    std::unique_ptr<Recorder> accepted;

    void OnAccept(int e) override {
        events.push_back({'a', e});
        // Holds one peer at a time; a further connection would destroy the Recorder accepted
        // before it.
        accepted = std::make_unique<Recorder>();
        Accept(*accepted);
    }
    void OnClose(int e) override { events.push_back({'c', e}); }
    void OnConnect(int e) override { events.push_back({'C', e}); }
    void OnReceive(int e) override {
        events.push_back({'r', e});
        // The event is logged before the throw, so Count still includes a handler that failed.
        if (throwOnReceive)
            throw std::runtime_error("handler failed");
        char buf[256];
        // The bytes are thrown away, but they must be read: Windows signals FD_READ again only
        // after a receive call.
        Receive(buf, sizeof(buf));
    }
    void OnSend(int e) override { events.push_back({'s', e}); }
    bool Has(char kind) const {
        for (auto& e : events)
            if (e.first == kind)
                return true;
        return false;
    }
    int Count(char kind) const {
        int n = 0;
        for (auto& e : events)
            n += e.first == kind;
        return n;
    }
};

// Handles what is queued at the moment and returns without waiting. That suits events posted by
// TriggerEvent; events that depend on the network need PumpUntil.
void Drain() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// A listening Recorder on 127.0.0.1 and its port; accepted sockets inherit its events.
unsigned Listen(Recorder& listener) {
    // Port 0 lets the system choose a free port, which GetSockName reads back below. These checks
    // are expectations because an assertion cannot be used in a function that returns a value.
    EXPECT_TRUE(listener.Create(0, SOCK_STREAM, FD_ACCEPT | FD_READ | FD_CLOSE, "127.0.0.1"));
    EXPECT_TRUE(listener.Listen());
    std::string text;
    unsigned port = 0;
    EXPECT_TRUE(listener.GetSockName(text, port));
    EXPECT_EQ(text, "127.0.0.1");
    return port;
}

// A second Create fails with WSAEALREADY and leaves the first socket in place. Close makes the
// object usable again, and a failed Bind leaves its reason in GetLastError.
TEST(AsyncEventSocketTest, CreateTwiceFailsAndCloseThenCreateGivesANewSocket) {
    Recorder s;
    EXPECT_EQ(s.GetHelperWindowHandle(), nullptr);
    ASSERT_TRUE(s.Create());
    SOCKET first = s.GetSocketHandle();
    EXPECT_NE(s.GetHelperWindowHandle(), nullptr);
    EXPECT_FALSE(s.Create());
    EXPECT_EQ(s.GetLastError(), WSAEALREADY);
    EXPECT_EQ(s.GetSocketHandle(), first);
    s.Close();
    EXPECT_EQ(s.GetSocketHandle(), INVALID_SOCKET);
    ASSERT_TRUE(s.Create());
    EXPECT_NE(s.GetSocketHandle(), first);
    EXPECT_FALSE(s.Bind(0, "not an address"));
    EXPECT_EQ(s.GetLastError(), WSAEINVAL);
}

// Sockets created on one thread share a helper window. Its life is tied to the socket objects: it
// survives the destruction of a and goes with b.
TEST(AsyncEventSocketTest, OneHelperWindowPerThreadLivingWithItsSockets) {
    auto a = std::make_unique<Recorder>();
    auto b = std::make_unique<Recorder>();
    ASSERT_TRUE(a->Create());
    ASSERT_TRUE(b->Create());
    HWND helper = a->GetHelperWindowHandle();
    EXPECT_EQ(b->GetHelperWindowHandle(), helper);
    a.reset();
    EXPECT_TRUE(IsWindow(helper));
    b.reset();
    EXPECT_FALSE(IsWindow(helper)) << "the last socket object takes the window with it";
    HWND other = nullptr;
    // A thread gets a helper window of its own. The socket is created and destroyed inside the
    // thread, and the handle is read after the join.
    std::thread t([&] {
        Recorder c;
        ASSERT_TRUE(c.Create());
        other = c.GetHelperWindowHandle();
    });
    t.join();
    EXPECT_NE(other, nullptr);
}

// The table starts at 512 slots. After 502 sockets ten are left, so the 503rd makes it grow to
// 1024 before taking its slot.
TEST(AsyncEventSocketTest, TheSlotTableGrowsBy512WhenTenAreLeft) {
    std::vector<std::unique_ptr<Recorder>> sockets;
    for (int i = 0; i < 502; ++i) {
        sockets.push_back(std::make_unique<Recorder>());
        ASSERT_TRUE(sockets.back()->Create(0, SOCK_STREAM, FD_READ)) << i;
    }
    EXPECT_EQ(sockets.back()->GetHelperWindow()->GetCapacity(), 512);
    sockets.push_back(std::make_unique<Recorder>());
    ASSERT_TRUE(sockets.back()->Create(0, SOCK_STREAM, FD_READ)) << "the 503rd socket";
    EXPECT_EQ(sockets.back()->GetHelperWindow()->GetCapacity(), 1024);
    EXPECT_EQ(sockets.back()->GetHelperWindow()->GetUsedSlots(), 503);
}

// Each slot uses a window message of its own, WM_ASYNCSOCK_SOCKET_EVENT plus the slot number. The
// highest must stay below 0xC000, where the messages registered by name begin, and this limits the
// table.
TEST(AsyncEventSocketTest, AThreadNeverGetsMoreThan47869Slots) {
    CAsyncEventSocketHelperWindow helper;
    // The table only stores the objects; stand-ins do.
    std::vector<char> standIns(CAsyncEventSocketHelperWindow::kMaxSlots + 1);
    // -1 means that no slot is held; AddSocket fills in the number and RemoveSocket sets it back.
    std::vector<int> slots(standIns.size(), -1);
    for (int i = 0; i < CAsyncEventSocketHelperWindow::kMaxSlots; ++i)
        ASSERT_TRUE(helper.AddSocket(reinterpret_cast<CAsyncEventSocket*>(&standIns[i]), slots[i]));
    EXPECT_EQ(helper.GetCapacity(), CAsyncEventSocketHelperWindow::kMaxSlots);
    EXPECT_LT(WM_ASYNCSOCK_SOCKET_EVENT + helper.GetCapacity() - 1, 0xC000);
    int last = -1;
    EXPECT_FALSE(helper.AddSocket(reinterpret_cast<CAsyncEventSocket*>(&standIns.back()), last));
    // In a full table the slot freed here is the one available, so the object refused above must
    // now receive number 7.
    helper.RemoveSocket(reinterpret_cast<CAsyncEventSocket*>(&standIns[7]), slots[7]);
    EXPECT_EQ(slots[7], -1);
    EXPECT_TRUE(helper.AddSocket(reinterpret_cast<CAsyncEventSocket*>(&standIns.back()), last));
    EXPECT_EQ(last, 7);
}

TEST(AsyncEventSocketTest, ConnectAcceptReceiveAndClose) {
    Recorder listener;
    unsigned port = Listen(listener);
    Recorder client;
    ASSERT_TRUE(client.Create());
    // With a numeric address Connect returns false and WSAEWOULDBLOCK while the attempt is
    // running. The outcome arrives later through OnConnect, where error 0 means connected.
    EXPECT_FALSE(client.Connect("127.0.0.1", port)) << "a connect in progress";
    EXPECT_EQ(client.GetLastError(), WSAEWOULDBLOCK);
    // The accept and the connect are separate messages that may be handled in either order, so the
    // test waits for both.
    ASSERT_TRUE(PumpUntil([&] { return client.Has('C') && listener.accepted; }));
    EXPECT_EQ(client.events[0], std::make_pair('C', 0));
    std::string peer;
    unsigned peerPort = 0;
    ASSERT_TRUE(client.GetPeerName(peer, peerPort));
    EXPECT_EQ(peer, "127.0.0.1");
    EXPECT_EQ(peerPort, port);
    ASSERT_EQ(client.Send("ping", 4), 4);
    ASSERT_TRUE(PumpUntil([&] { return listener.accepted->Has('r'); }));
    client.Close();
    ASSERT_TRUE(PumpUntil([&] { return listener.accepted->Has('c'); }))
        << "Close releases the socket: the peer sees the end";
    EXPECT_FALSE(client.Has('c')) << "Close calls no event operation";
}

// An FD_READ without an error calls OnReceive only if something can be read, and nothing can on an
// unconnected socket. An FD_READ with an error skips that check, as does FD_ASYNCSOCK_RECEIVE,
// which makes the count 2.
TEST(AsyncEventSocketTest, ReadWithNothingReadableCallsNothing) {
    Recorder s;
    ASSERT_TRUE(s.Create());
    s.TriggerEvent(FD_READ, 0);
    Drain();
    EXPECT_FALSE(s.Has('r'));
    s.TriggerEvent(FD_READ, WSAECONNRESET);
    s.TriggerEvent(FD_ASYNCSOCK_RECEIVE, 0);
    Drain();
    EXPECT_EQ(s.Count('r'), 2) << "an error, and the private receive event, do call it";
    // Without Create there is no socket to send the event to, and TriggerEvent reports that.
    Recorder none;
    EXPECT_FALSE(none.TriggerEvent(FD_READ, 0));
}

// The first FD_CLOSE is still queued when its socket is closed and replaced, and it must not be
// taken for an event of the new one. The second, triggered for the current handle, does arrive,
// which shows that close events still work on this object.
TEST(AsyncEventSocketTest, AnEventOfAReplacedSocketIsIgnored) {
    Recorder s;
    ASSERT_TRUE(s.Create());
    s.TriggerEvent(FD_CLOSE, 0);
    s.Close();
    ASSERT_TRUE(s.Create()); // may take the same slot; the handle differs
    Drain();
    EXPECT_FALSE(s.Has('c'));
    s.TriggerEvent(FD_CLOSE, 0);
    Drain();
    EXPECT_TRUE(s.Has('c'));
}

// An exception that left the handler would travel through DispatchMessageA into Drain and end the
// test. Two events are queued so that the second shows the socket still being served after the
// first failure.
TEST(AsyncEventSocketTest, AnExceptionInAHandlerIsSwallowed) {
    Recorder s;
    ASSERT_TRUE(s.Create());
    s.throwOnReceive = true;
    s.TriggerEvent(FD_ASYNCSOCK_RECEIVE, 0);
    s.TriggerEvent(FD_ASYNCSOCK_RECEIVE, 0);
    Drain();
    EXPECT_EQ(s.Count('r'), 2);
}

// A resolver that finds no address for any name, so the failing lookup needs no network.
int Unknown(const char*, uint32_t*, int, int* count) {
    *count = 0;
    return WSAHOST_NOT_FOUND;
}

TEST(AsyncEventSocketTest, ANameIsLookedUpFirst) {
    Recorder listener;
    unsigned port = Listen(listener);
    Recorder client;
    ASSERT_TRUE(client.Create());
    // With a name Connect returns true, because a lookup was started, yet the last error is
    // WSAEWOULDBLOCK as with a numeric address. The later connect event reports the result of both
    // steps.
    EXPECT_TRUE(client.Connect("localhost", port));
    EXPECT_EQ(client.GetLastError(), WSAEWOULDBLOCK);
    ASSERT_TRUE(PumpUntil([&] { return client.Has('C'); }));
    EXPECT_EQ(client.events[0], std::make_pair('C', 0));

    plat::SetHostResolverForTesting(&Unknown);
    Recorder lost;
    ASSERT_TRUE(lost.Create());
    EXPECT_TRUE(lost.Connect("nowhere.invalid", port));
    ASSERT_TRUE(PumpUntil([&] { return lost.Has('C'); }));
    // A failed lookup is reported through OnConnect, with the resolver's error as the code.
    EXPECT_EQ(lost.events[0], std::make_pair('C', WSAHOST_NOT_FOUND));
    plat::SetHostResolverForTesting(nullptr);
}

// The lookup may finish after Close, and its result must not reach the socket as a connect event.
TEST(AsyncEventSocketTest, CloseCancelsARunningLookup) {
    Recorder s;
    ASSERT_TRUE(s.Create());
    EXPECT_TRUE(s.Connect("localhost", 9));
    s.Close();
    Drain();
    EXPECT_TRUE(s.events.empty());
}

TEST(AsyncEventSocketTest, AttachAndDetach) {
    SOCKET pair[2];
    ASSERT_TRUE(plat::CreateSocketPair(pair));
    Recorder a;
    // Both INVALID_SOCKET and 0 are refused, and the object remains free for the valid handle that
    // follows.
    EXPECT_FALSE(a.Attach(INVALID_SOCKET));
    EXPECT_FALSE(a.Attach(0));
    ASSERT_TRUE(a.Attach(pair[0], FD_READ | FD_CLOSE));
    ASSERT_EQ(send(pair[1], "x", 1, 0), 1);
    ASSERT_TRUE(PumpUntil([&] { return a.Has('r'); }));
    // Detach hands the socket back without closing it, so the caller owns it again and closes it
    // below, along with the other end, which was never attached.
    SOCKET back = a.Detach();
    EXPECT_EQ(back, pair[0]);
    EXPECT_EQ(a.GetSocketHandle(), INVALID_SOCKET);
    closesocket(back);
    closesocket(pair[1]);
}

} // namespace
