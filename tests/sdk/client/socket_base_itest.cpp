// The connection class against a scripted stand-in server on 127.0.0.1: framing on the wire,
// split and coalesced segments, compressed and large bodies, framing errors, closes and resets,
// the send queue, and reply waits (time-outs on the manual clock, late and foreign replies,
// nested waits, cancels, WM_QUIT).
#include "peer_process.h"
#include "transport_test_support.h"

#include "sdk/client/BodyCompression.h"
#include "sdk/client/bsp/Bsp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using transport::ClockWindow;
using transport::PumpUntil;
using transport::TestConnection;

namespace {

// Runs the connection class against a peer process that follows a JSON script, and checks both
// what the client recorded and what the peer reports. Script builds one list of steps per
// connection, and peer.Go releases a named "wait" step, which lets a test fix the order of events.
// A reply wait takes three calls in order: send, SetExpectedReply, WaitReply. The fixture installs
// a manual clock, so time-outs come only when something advances it. This start value lies 4096 ms
// below the wrap, so a 10 s wait crosses it.
constexpr uint64_t kStartMs = 0xFFFFF000u; // the 32-bit tick counter wraps during the tests

// Lower-case hex without spaces, as the peer prints it.
std::string Hex(const std::string& bytes) {
    // The loop variable is unsigned because a negative char would give a negative index after the
    // shift. Byte 0xA0 becomes "a0".
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// A request body written with the SDK's encoder.
bool SendLogin(TestConnection& c, const char* user) {
    // The encoder writes into this stack buffer, so it has to live until SendMessage returns.
    // Command 0x2011 is the 8209 that the scripts wait for in their "expect" steps.
    char buffer[512];
    bsp::BStruct body;
    body.InitWrite(buffer, sizeof(buffer));
    body["UserName"] = user;
    body["Seq"] = 7;
    return c.SendMessage(0x2011, body);
}

// Command 8210 is 0x2012, the reply the tests wait for. `seq` tells one reply from another, and
// `extra` lands inside the JSON object after the fields, so it must begin with a comma, as in
// `,"split":[12,1]`.
std::string ReplyStep(int seq, const char* extra = "") {
    return std::string(R"({"op":"send","cmd":8210,"fields":[["ErrCode","i32",0],["Seq","i32",)") +
           std::to_string(seq) + "]]" + extra + "}";
}

class SocketBaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Installed before any connection exists, so that every time a test measures comes from
        // the same clock.
        plat::SetClock(&m_clock);
        CPacketManager::CreateInstance();
        // Gives a test 3000 steps of 10 ms, about 30 s of real time. After that it moves the
        // manual clock on by an hour every 100 ms, far beyond the 10 s waits, so a stuck WaitReply
        // times out and returns false.
        m_watchdog = std::thread([this] {
            // A test that waits for something that never comes fails instead of hanging.
            for (int i = 0; i < 3000 && !m_stop; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            while (!m_stop) {
                m_clock.AdvanceMs(3'600'000);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    }
    // The watchdog uses m_clock, so it is stopped and joined before the clock is uninstalled and
    // the fixture destroyed.
    void TearDown() override {
        m_stop = true;
        m_watchdog.join();
        CPacketManager::DestroyInstance();
        plat::SetClock(nullptr);
    }

    // The start is passed in microseconds; kStartMs is a 64-bit value, so the product does not
    // overflow.
    plat::ManualClock m_clock{kStartMs * 1000};
    std::atomic<bool> m_stop{false};
    std::thread m_watchdog;
};

// Each argument holds the comma-separated steps of one connection and becomes an array of its own:
// {"x", "y"} gives {"connections":[[x],[y]]}. A test that connects twice needs two entries, even
// if their steps are the same.
std::string Script(std::initializer_list<std::string> connections) {
    std::string s = R"({"connections":[)";
    bool first = true;
    for (const std::string& c : connections) {
        s += (first ? "[" : ",[") + c + "]";
        first = false;
    }
    return s + "]}";
}

// Checks both directions byte by byte. The expected bytes come from the wire helpers and not from
// the SDK's encoder, so an error in the encoder cannot hide in the comparison.
TEST_F(SocketBaseTest, RequestAndReplyOnTheWire) {
    PeerProcess peer(Script({R"({"op":"expect","cmd":8209},)" + ReplyStep(1)}));
    ASSERT_NE(peer.Port(), 0);
    TestConnection c;
    ASSERT_TRUE(c.ConnectTo("127.0.0.1", peer.Port()));
    EXPECT_TRUE(c.IsConnected());
    ASSERT_TRUE(SendLogin(c, "admin"));
    c.SetExpectedReply(0x2012);
    EXPECT_TRUE(c.WaitReply(10));
    // The request as the peer read it, against an encoding made from the layout table.
    std::string want = wire::Entry("UserName", "admin") + wire::Entry("Seq", wire::I32(7));
    EXPECT_EQ(peer.WaitFor("recv"), "recv 0 8209 " + Hex(want));
    ASSERT_EQ(c.completed.size(), 1u);
    EXPECT_EQ(c.completed[0],
              wire::Entry("ErrCode", wire::I32(0)) + wire::Entry("Seq", wire::I32(1)));
}

// Five packets arrive in three ways: a reply cut into pieces, three packets sent together, and
// another cut reply. The decimal commands 40962, 40964 and 12310 are 0xA002, 0xA004 and 0x3016 in
// the list below. The 70,000-byte body is longer than a 16-bit length could express, and the empty
// one checks that a packet without a body is still delivered.
TEST_F(SocketBaseTest, SplitAndCoalescedSegmentsGiveThePacketsInOrder) {
    PeerProcess peer(
        Script({ReplyStep(1, R"(,"split":[5,7,3])") + "," +
                R"({"op":"send_many","packets":[{"cmd":40962,"hex":""},{"cmd":40964,"hex":"0102"},)"
                R"({"cmd":12310,"fill":[65,70000]}]},)" +
                ReplyStep(2, R"(,"split":[12,1])")}));
    TestConnection c;
    ASSERT_TRUE(c.ConnectTo("127.0.0.1", peer.Port()));
    ASSERT_TRUE(PumpUntil([&] { return c.packets.size() == 5; }));
    std::vector<uint16_t> commands;
    for (auto& p : c.packets)
        commands.push_back(p.command);
    EXPECT_EQ(commands, (std::vector<uint16_t>{0x2012, 0xA002, 0xA004, 0x3016, 0x2012}));
    EXPECT_EQ(c.packets[1].body, "");
    EXPECT_EQ(c.packets[2].body, "\x01\x02");
    EXPECT_EQ(c.packets[3].body, std::string(70000, 'A'));
    EXPECT_EQ(c.packets[4].body,
              wire::Entry("ErrCode", wire::I32(0)) + wire::Entry("Seq", wire::I32(2)));
}

// Packets are handed on as they came, still compressed, with flags 2 marking the first one; the
// test inflates the bodies itself.
TEST_F(SocketBaseTest, CompressedAndLargeBodies) {
    PeerProcess peer(Script(
        {R"({"op":"send","cmd":8232,"compress":true,"fields":[["Count","i32",3],["Name","str","gps"]]},)"
         R"({"op":"send","cmd":20482,"fill":[90,1999999]},)"
         R"({"op":"send","cmd":20484,"compress":true,"fill":[71,2000000]})"}));
    TestConnection c;
    ASSERT_TRUE(c.ConnectTo("127.0.0.1", peer.Port()));
    ASSERT_TRUE(PumpUntil([&] { return c.packets.size() == 3; }));
    ASSERT_EQ(c.packets[0].flags, 2);
    // Has to hold the largest inflated body used here, 2,000,000 bytes; both InflateBody calls
    // write into it.
    std::vector<char> out(MAX_PACKET_BODY);
    int length = 0;
    ASSERT_TRUE(InflateBody(out.data(), &length, c.packets[0].body.data(),
                            static_cast<int>(c.packets[0].body.size())));
    EXPECT_EQ(std::string(out.data(), length),
              wire::Entry("Count", wire::I32(3)) + wire::Entry("Name", "gps"));
    EXPECT_EQ(c.packets[1].body.size(), 1999999u) << "bodies above 512,000 bytes are accepted";
    ASSERT_TRUE(InflateBody(out.data(), &length, c.packets[2].body.data(),
                            static_cast<int>(c.packets[2].body.size())));
    EXPECT_EQ(length, 2000000);
    // None of these sizes may count as a framing error, which would have closed the connection.
    EXPECT_TRUE(c.closeErrors.empty());
}

// Each row sends a good reply, then a damaged packet. The over-long one announces 2,000,001 bytes
// but carries only one, so it has to be refused from its header, without waiting for the rest. The
// "drain" step keeps the peer's side open, so the close seen at the end is the client's.
TEST_F(SocketBaseTest, AFramingErrorClosesTheConnection) {
    struct Row {
        const char* name;
        std::string bad;
    } rows[] = {
        {"wrong magic", R"({"op":"send","cmd":8210,"magic":305419896,"hex":"00"})"},
        {"body over the limit", R"({"op":"send","cmd":8210,"length":2000001,"hex":"00"})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PeerProcess peer(Script({ReplyStep(1) + "," + row.bad + R"(,{"op":"drain"})"}));
        TestConnection c;
        ASSERT_TRUE(c.ConnectTo("127.0.0.1", peer.Port()));
        ASSERT_TRUE(PumpUntil([&] { return !c.closeErrors.empty(); }));
        EXPECT_EQ(c.closeErrors[0], WSAECONNABORTED);
        ASSERT_EQ(c.packets.size(), 1u) << "the good packet before the damage is handed on";
        EXPECT_EQ(c.GetSocketHandle(), INVALID_SOCKET);
        EXPECT_EQ(peer.WaitFor("eof"), "eof 0") << "the server sees the close";
    }
}

// The peer waits for the request before it hangs up. An orderly close is reported with error 0 and
// a reset with WSAECONNRESET; both make WaitReply return false. The test never advances the clock,
// so the result does not come from a time-out.
TEST_F(SocketBaseTest, PeerCloseAndResetEndTheWait) {
    struct Row {
        const char* name;
        const char* step;
        int error;
    } rows[] = {{"close", R"({"op":"close"})", 0}, {"reset", R"({"op":"reset"})", WSAECONNRESET}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PeerProcess peer(Script({std::string(R"({"op":"expect","cmd":8209},)") + row.step}));
        TestConnection c;
        ASSERT_TRUE(c.ConnectTo("127.0.0.1", peer.Port()));
        ASSERT_TRUE(SendLogin(c, "u"));
        c.SetExpectedReply(0x2012);
        EXPECT_FALSE(c.WaitReply(10));
        ASSERT_EQ(c.closeErrors.size(), 1u);
        EXPECT_EQ(c.closeErrors[0], row.error);
        EXPECT_EQ(c.GetConnState(), CONN_STATE_CLOSED);
    }
}

// The clock starts at 0xFFFFF000, so 10,000 ms later the 32-bit counter shows 10,000 - 4096 =
// 5904. The later value is smaller than `before`, yet the unsigned difference is still exactly
// 10,000.
TEST_F(SocketBaseTest, SilenceTimesOutOnTheManualClockAcrossTheTickWrap) {
    PeerProcess peer(Script({R"({"op":"expect","cmd":8209},{"op":"drain"})"}));
    TestConnection c;
    ClockWindow clock(m_clock);
    ASSERT_TRUE(c.ConnectTo("127.0.0.1", peer.Port()));
    ASSERT_TRUE(SendLogin(c, "u"));
    c.SetExpectedReply(0x2012);
    DWORD before = GetTickCount();
    // Steps given to ClockWindow run in order, and only once WaitReply serves messages. The wait
    // therefore first reaches 9999 ms, is checked as still pending, and ends with the last
    // millisecond.
    clock.Advance(9999);
    clock.Later([&] { EXPECT_TRUE(c.HasPendingWait()) << "not over before 10 s"; });
    clock.Advance(1);
    EXPECT_FALSE(c.WaitReply(10));
    EXPECT_EQ(GetTickCount() - before, 10000u);
    EXPECT_LT(GetTickCount(), before) << "the tick counter wrapped during the wait";
    EXPECT_FALSE(c.WaitReply(0)) << "WaitReply(0) ends at once";
}

// The peer holds the first reply until the wait for it has timed out. When released, it is
// recorded as a packet but completes nothing, and the next request is completed only by the reply
// with Seq 2.
TEST_F(SocketBaseTest, ALateReplyEndsNoLaterWait) {
    PeerProcess peer(Script({R"({"op":"expect","cmd":8209},{"op":"wait","name":"late"},)" +
                             ReplyStep(1) + R"(,{"op":"expect","cmd":8209},)" + ReplyStep(2)}));
    TestConnection c;
    ClockWindow clock(m_clock);
    ASSERT_TRUE(c.ConnectTo("127.0.0.1", peer.Port()));
    ASSERT_TRUE(SendLogin(c, "first"));
    c.SetExpectedReply(0x2012);
    // 11,000 ms is past the 10 s limit, so the wait below ends although the peer is still holding
    // the reply.
    clock.Advance(11000);
    EXPECT_FALSE(c.WaitReply(10)) << "the first reply is held back";
    EXPECT_EQ(c.GetExpectedReply(), 0) << "an ended wait expects nothing any more";
    peer.Go("late");
    ASSERT_TRUE(PumpUntil([&] { return c.packets.size() == 1; }));
    EXPECT_TRUE(c.completed.empty()) << "the late reply completes nothing";
    ASSERT_TRUE(SendLogin(c, "second"));
    c.SetExpectedReply(0x2012);
    EXPECT_TRUE(c.WaitReply(10));
    ASSERT_EQ(c.completed.size(), 1u);
    EXPECT_EQ(c.completed[0],
              wire::Entry("ErrCode", wire::I32(0)) + wire::Entry("Seq", wire::I32(2)));
}

// Both replies carry command 0x2012 and arrive during the second wait, so the command alone cannot
// tell them apart. The first to arrive answers the request that timed out and must be passed over;
// only Seq 2 may complete the second one.
TEST_F(SocketBaseTest, ALateReplyInFlightWhenTheNextRequestStartsIsStillTheOldOne) {
    // The old reply arrives only after the second request has started waiting.
    PeerProcess peer(Script({R"({"op":"expect","cmd":8209},{"op":"expect","cmd":8209},)" +
                             ReplyStep(1) + "," + ReplyStep(2)}));
    TestConnection c;
    ClockWindow clock(m_clock);
    ASSERT_TRUE(c.ConnectTo("127.0.0.1", peer.Port()));
    ASSERT_TRUE(SendLogin(c, "first"));
    c.SetExpectedReply(0x2012);
    clock.Advance(10000);
    EXPECT_FALSE(c.WaitReply(10));
    ASSERT_TRUE(SendLogin(c, "second"));
    c.SetExpectedReply(0x2012);
    EXPECT_TRUE(c.WaitReply(10));
    ASSERT_EQ(c.completed.size(), 1u);
    EXPECT_EQ(c.completed[0],
              wire::Entry("ErrCode", wire::I32(0)) + wire::Entry("Seq", wire::I32(2)));
}

// Both connections are served by the same thread, so b's reply is handled while a waits. It has
// the very command a expects, but it came in on b, and so it must not end a's wait.
TEST_F(SocketBaseTest, AnotherConnectionsReplyEndsNothing) {
    PeerProcess peer(
        Script({R"({"op":"expect","cmd":8209},{"op":"wait","name":"a"},)" + ReplyStep(1),
                R"({"op":"wait","name":"b"},)" + ReplyStep(9) + R"(,{"op":"drain"})"}));
    TestConnection a, b;
    ASSERT_TRUE(a.ConnectTo("127.0.0.1", peer.Port()));
    ASSERT_TRUE(b.ConnectTo("127.0.0.1", peer.Port()));
    ASSERT_TRUE(SendLogin(a, "a"));
    a.SetExpectedReply(0x2012);
    // A handler set here calls MatchReply itself. Releasing a's reply from inside it proves that
    // b's packet was handled first.
    b.onPacket = [&](CPacket* p) {
        b.MatchReply(p); // b expects nothing: ends nothing
        peer.Go("a");    // only now may a's reply come
    };
    // Released only after a has announced its request and b's handler is in place.
    peer.Go("b");
    EXPECT_TRUE(a.WaitReply(10));
    ASSERT_EQ(b.packets.size(), 1u);
    EXPECT_TRUE(b.completed.empty());
    ASSERT_EQ(a.completed.size(), 1u);
    EXPECT_EQ(a.completed[0],
              wire::Entry("ErrCode", wire::I32(0)) + wire::Entry("Seq", wire::I32(1)));
}

// The commands in order: 0x2011 goes out, the notice 0xA002 comes in, its handler sends 0x2013,
// then 0x2012 answers the outer request and 0x2014 the inner one. Each reply may end only the wait
// that expects it.
TEST_F(SocketBaseTest, AWaitInsideACallbackInsideAWait) {
    // A notice arrives first; its handler makes a request and waits. The outer request's reply
    // comes while the inner one waits, then the inner reply.
    PeerProcess peer(Script(
        {R"({"op":"expect","cmd":8209},{"op":"send","cmd":40962,"hex":""},)"
         R"({"op":"expect","cmd":8211},)" +
         ReplyStep(1) + R"(,{"op":"wait","name":"inner"},{"op":"send","cmd":8212,"hex":""})"}));
    TestConnection c;
    ASSERT_TRUE(c.ConnectTo("127.0.0.1", peer.Port()));
    bool innerResult = false;
    // Starts true and turns false when the outer reply reaches the handler, so the final check
    // shows that the handler did see that reply.
    bool outerDoneDuringInner = true;
    c.onPacket = [&](CPacket* p) {
        // This branch runs inside the outer WaitReply and starts a second one on the same
        // connection. It returns without MatchReply, as the notice answers no request.
        if (p->GetCommand() == 0xA002) {
            char buffer[64];
            bsp::BStruct body;
            body.InitWrite(buffer, sizeof(buffer));
            // On failure, ASSERT_TRUE leaves only this lambda, not the test.
            ASSERT_TRUE(c.SendMessage(0x2013, body));
            c.SetExpectedReply(0x2014);
            innerResult = c.WaitReply(10);
            return;
        }
        c.MatchReply(p);
        if (p->GetCommand() == 0x2012) {
            outerDoneDuringInner = false;
            // The peer holds 0x2014 until now, so the outer reply is certain to be matched while
            // the inner wait is still running.
            peer.Go("inner");
        }
    };
    ASSERT_TRUE(SendLogin(c, "u"));
    c.SetExpectedReply(0x2012);
    EXPECT_TRUE(c.WaitReply(10)) << "the outer reply, taken inside the inner wait, ends the outer";
    EXPECT_TRUE(innerResult) << "the outer reply did not end the inner wait";
    EXPECT_FALSE(outerDoneDuringInner);
    ASSERT_EQ(c.completed.size(), 2u);
}

// b's wait runs nested inside a's. Cancelling a must leave b waiting for its own reply; a's
// WaitReply can return false only after b's has returned to it.
TEST_F(SocketBaseTest, ACancelEndsOnlyTheWaitOfItsConnection) {
    PeerProcess peer(Script({R"({"op":"expect","cmd":8209},{"op":"drain"})",
                             R"({"op":"wait","name":"notice"},{"op":"send","cmd":40962,"hex":""},)"
                             R"({"op":"expect","cmd":8209},{"op":"wait","name":"b"},)" +
                                 ReplyStep(5)}));
    TestConnection a, b;
    ClockWindow clock(m_clock);
    ASSERT_TRUE(a.ConnectTo("127.0.0.1", peer.Port()));
    ASSERT_TRUE(b.ConnectTo("127.0.0.1", peer.Port()));
    bool innerResult = false;
    b.onPacket = [&](CPacket* p) {
        if (p->GetCommand() == 0xA002) {
            // Inside a's wait: b waits too, and a is cancelled meanwhile.
            ASSERT_TRUE(SendLogin(b, "b"));
            b.SetExpectedReply(0x2012);
            // Queued and not called directly, so that the cancel runs while b.WaitReply is serving
            // messages. b's reply is released after the cancel, which shows that b was still
            // waiting then.
            clock.Later([&] {
                a.CancelWait();
                peer.Go("b");
            });
            innerResult = b.WaitReply(10);
            return;
        }
        b.MatchReply(p);
    };
    ASSERT_TRUE(SendLogin(a, "a"));
    a.SetExpectedReply(0x2012);
    // a has already announced its request, and b's notice is handled only when a.WaitReply serves
    // messages, which gives the nesting this test needs.
    peer.Go("notice");
    EXPECT_FALSE(a.WaitReply(10)) << "cancelled";
    EXPECT_TRUE(innerResult) << "the cancel of a did not end b's wait";
}

// The connecting thread is busy in WaitReply and the test never advances the clock, so only the
// cancel is meant to end the wait.
TEST_F(SocketBaseTest, ACancelFromAnotherThreadWakesTheWait) {
    PeerProcess peer(Script({R"({"op":"expect","cmd":8209},{"op":"drain"})"}));
    TestConnection c;
    ASSERT_TRUE(c.ConnectTo("127.0.0.1", peer.Port()));
    ASSERT_TRUE(SendLogin(c, "u"));
    c.SetExpectedReply(0x2012);
    std::thread canceller([&] {
        // Holds the cancel back until the connection reports a pending wait.
        while (!c.HasPendingWait())
            std::this_thread::yield();
        c.CancelWait();
    });
    EXPECT_FALSE(c.WaitReply(10));
    canceller.join();
}

// A cancel counts from the moment SetExpectedReply announces the request, even if WaitReply has
// not been called yet.
TEST_F(SocketBaseTest, ACancelFromAnotherThreadBeforeTheWaitStartsEndsItAtOnce) {
    PeerProcess peer(Script({R"({"op":"expect","cmd":8209},{"op":"drain"})"}));
    TestConnection c;
    ClockWindow clock(m_clock);
    ASSERT_TRUE(c.ConnectTo("127.0.0.1", peer.Port()));
    ASSERT_TRUE(SendLogin(c, "u"));
    c.SetExpectedReply(0x2012);
    // The cancel lands after the request was announced and before its wait runs.
    std::thread([&] { c.CancelWait(); }).join();
    clock.Advance(10000); // only a wait that does not end at once would take this
    const DWORD before = GetTickCount();
    EXPECT_FALSE(c.WaitReply(10));
    EXPECT_EQ(GetTickCount() - before, 0u) << "the wait ran instead of ending at once";
    // A cancel with no request announced leaves nothing behind for the next wait.
    MSG msg;
    // Serves what the first half left in the queue, so that it does not run inside the second
    // wait.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
    std::thread([&] { c.CancelWait(); }).join();
    ASSERT_TRUE(SendLogin(c, "v"));
    c.SetExpectedReply(0x2012);
    clock.Advance(10000);
    EXPECT_FALSE(c.WaitReply(10));
    EXPECT_GE(GetTickCount() - before, 10000u) << "ended by a cancel that came before";
}

// WaitReply serves the thread's messages and so takes WM_QUIT out of the queue. It has to post it
// again with the same exit code, here 7, or the message loop outside would never learn that it
// should end.
TEST_F(SocketBaseTest, WmQuitEndsTheWaitAndIsPostedAgain) {
    PeerProcess peer(Script({R"({"op":"drain"})"}));
    TestConnection c;
    ASSERT_TRUE(c.ConnectTo("127.0.0.1", peer.Port()));
    c.SetExpectedReply(0x2012);
    PostQuitMessage(7);
    EXPECT_FALSE(c.WaitReply(10));
    MSG msg;
    // Also removes the message, so it does not stay in this thread's queue for the tests that
    // follow.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 7u);
}

// The peer reads nothing until it is released, so the system's buffers fill up first and then the
// connection's own queue. A packet is either accepted whole or refused whole, and `accepted`
// counts the ones the peer must report.
TEST_F(SocketBaseTest, ShortSendsAreFinishedOnWriteAndAFullQueueRefuses) {
    PeerProcess peer(Script({R"({"op":"wait","name":"read"},{"op":"expect_all"})"}));
    TestConnection c;
    ASSERT_TRUE(c.ConnectTo("127.0.0.1", peer.Port()));
    std::vector<char> body(400000, 'q');
    int accepted = 0;
    // At most 200 packets of 400,000 bytes, 80 MB in all, are offered; the loop is expected to
    // stop earlier, at the first refusal.
    for (int i = 0; i < 200; ++i) {
        if (!c.SendBody(0x3017, body.data(), static_cast<uint32_t>(body.size())))
            break;
        ++accepted;
    }
    EXPECT_LT(accepted, 200) << "the queue has a limit";
    EXPECT_GT(c.GetSendQueueLength(), 0u) << "some bytes wait for FD_WRITE";
    EXPECT_FALSE(c.SendBody(0x3017, body.data(), static_cast<uint32_t>(body.size())))
        << "still full";
    peer.Go("read");
    // The queue empties only while messages are pumped, because the rest of the data is sent from
    // write events.
    ASSERT_TRUE(PumpUntil([&] { return c.GetSendQueueLength() == 0; }));
    EXPECT_TRUE(c.SendBody(0x3017, body.data(), 10));
    ++accepted;
    // The last packet must have left the queue before the close, or the peer's count could come
    // out one short.
    ASSERT_TRUE(PumpUntil([&] { return c.GetSendQueueLength() == 0; }));
    c.CloseByClient();
    // A refused packet that had reached the wire would raise this number, and a lost one would
    // lower it.
    EXPECT_EQ(peer.WaitFor("count"), "count 0 " + std::to_string(accepted))
        << "every packet arrived whole";
}

// Tests both sides of the limit: one byte over the capacity is refused, exactly the capacity is
// sent. Both calls use the same connection, so a refusal must not close it.
TEST_F(SocketBaseTest, ABodyOverTheSendAreaIsNotSent) {
    PeerProcess peer(Script({R"({"op":"drain"})"}));
    TestConnection c;
    ASSERT_TRUE(c.ConnectTo("127.0.0.1", peer.Port()));
    std::vector<char> body(PACKET_BODY_CAPACITY + 1, 'x');
    EXPECT_FALSE(c.SendBody(0x2011, body.data(), PACKET_BODY_CAPACITY + 1));
    EXPECT_TRUE(c.SendBody(0x2011, body.data(), PACKET_BODY_CAPACITY));
}

// Two "drain" scripts, as the same object connects twice. The peer's "eof" is awaited first, so
// the check for close notifications comes when the close has taken full effect.
TEST_F(SocketBaseTest, CloseByClientReleasesTheSocket) {
    PeerProcess peer(Script({R"({"op":"drain"})", R"({"op":"drain"})"}));
    TestConnection c;
    ASSERT_TRUE(c.ConnectTo("127.0.0.1", peer.Port()));
    c.CloseByClient();
    EXPECT_EQ(c.IsClosedByClient(), 1);
    EXPECT_EQ(peer.WaitFor("eof"), "eof 0") << "the server sees the close";
    EXPECT_TRUE(c.closeErrors.empty()) << "a local close raises no close notification";
    ASSERT_TRUE(c.ConnectTo("127.0.0.1", peer.Port())) << "and the connection can be made again";
    EXPECT_EQ(c.IsClosedByClient(), 0) << "a successful connect clears the mark";
}

// Covers a name that needs a lookup and a port that refuses. The refused connect has to return
// false and also report WSAECONNREFUSED through the callback, exactly once.
TEST_F(SocketBaseTest, ConnectByNameAndRefusedConnect) {
    PeerProcess peer(Script({R"({"op":"drain"})"}));
    TestConnection c;
    ASSERT_TRUE(c.ConnectTo("localhost", peer.Port()));
    EXPECT_EQ(c.GetServerAddress(), inet_addr("127.0.0.1"));
    c.CloseByClient();

    // A port nobody listens on: an ephemeral port just released.
    SOCKET probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = inet_addr("127.0.0.1");
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    int len = sizeof(a);
    // Stores the port the system chose in `a`, which is still read after the probe socket is
    // closed.
    getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len);
    closesocket(probe);
    TestConnection d;
    EXPECT_FALSE(d.ConnectTo("127.0.0.1", ntohs(a.sin_port)));
    ASSERT_EQ(d.connectErrors.size(), 1u);
    EXPECT_EQ(d.connectErrors[0], WSAECONNREFUSED);
    EXPECT_FALSE(d.IsConnected());
}

// While the server's name is looked up, the connecting thread goes on serving its messages: the
// lookup answers only once a message posted to that thread's window has been handled.
struct LookupProbe {
    // The resolver is installed as a plain function pointer without a context argument, so all
    // state is static. The flags are atomic because the lookup and the window procedure are
    // expected to run on different threads.
    static inline HWND window = nullptr;
    static inline std::atomic<bool> served{false};
    static inline std::atomic<bool> servedDuringLookup{false};
    // Messages other than WM_USER go to the default procedure; without that, CreateWindowExA would
    // fail, since the window must answer its creation messages.
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        if (msg != WM_USER)
            return DefWindowProcA(hwnd, msg, wParam, lParam);
        served = true;
        return 0;
    }
    // Posts a message and waits up to 500 x 10 ms, 5 s, for it to be handled. If the lookup ran on
    // the connecting thread, that thread would sleep here and `served` would stay false. The
    // address is returned in either case, so such a failure shows in `servedDuringLookup` and not
    // as a failed connect.
    static int Resolve(const char*, uint32_t* addresses, int capacity, int* count) {
        PostMessageA(window, WM_USER, 0, 0);
        for (int i = 0; i < 500 && !served; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Taken as a snapshot, since the message might still be handled after the lookup and set
        // `served` too late to count.
        servedDuringLookup = served.load();
        if (capacity < 1)
            return WSANO_DATA;
        addresses[0] = static_cast<uint32_t>(inet_addr("127.0.0.1"));
        *count = 1;
        return 0;
    }
};

TEST_F(SocketBaseTest, TheServersNameIsLookedUpWhileTheConnectingThreadServesItsMessages) {
    PeerProcess peer(Script({R"({"op":"drain"})"}));
    WNDCLASSA wc{};
    wc.lpfnWndProc = &LookupProbe::Proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "SocketBaseLookupProbe";
    RegisterClassA(&wc);
    // Created on the thread that connects, because a posted message is handled by the thread that
    // owns the window.
    LookupProbe::window = CreateWindowExA(0, "SocketBaseLookupProbe", "", 0, 0, 0, 0, 0, nullptr,
                                          nullptr, wc.hInstance, nullptr);
    ASSERT_NE(LookupProbe::window, nullptr);
    // Installed only once the window exists, as Resolve posts to it.
    plat::SetHostResolverForTesting(&LookupProbe::Resolve);
    TestConnection c;
    // Names under .invalid are reserved and never resolve in DNS, so the address can come only
    // from the probe. The result is kept and checked after the cleanup, so a failed connect does
    // not leave the resolver installed for later tests.
    const bool connected = c.ConnectTo("fleet.invalid", peer.Port());
    plat::SetHostResolverForTesting(nullptr);
    DestroyWindow(LookupProbe::window);
    EXPECT_TRUE(connected);
    EXPECT_TRUE(LookupProbe::servedDuringLookup.load());
    EXPECT_EQ(c.GetServerAddress(), inet_addr("127.0.0.1"));
    c.CloseByClient();
}

} // namespace
