// Which request a reply belongs to, against a stand-in scripted per case: a reply that never
// comes costs only its own request, a late reply never hands its data to another request (also
// when the server answers out of order), and requests nested inside a wait each get their own
// answer.
#include "client_test_support.h"

#include <cstring>
#include <string>

namespace {

using clienttest::Later;
using clienttest::PumpUntil;
using clienttest::Repeater;

class ReplyMatchingTest : public clienttest::StandInTest {
protected:
    void SetUp() override {
        StandInTest::SetUp();
        if (!HasFatalFailure())
            m_h = LoggedIn();
    }
    // Moves the clock on quickly once the request of `code` has arrived, so that its wait runs
    // out.
    int TimedOut(const char* code, const std::function<int()>& call) {
        Repeater clock(Server(), code, static_cast<int>(Received(code)) + 1,
                       [this] { m_time.AdvanceMs(500); });
        return call();
    }
    static long Accepted() { return Number(Server().Control(R"({"cmd":"stats"})"), "accepted"); }

    int m_h = 0;
};

// What a device-state callback does inside a pending wait.
struct Nested {
    int handle = 0;
    std::function<void()> action;
    int calls = 0;
    static void QELNET_CALLBACK OnState(const char*, int, void* user) {
        auto* self = static_cast<Nested*>(user);
        if (self->calls++ == 0 && self->action)
            self->action();
    }
};

TEST_F(ReplyMatchingTest, AnUnansweredRequestCostsOnlyItself) {
    ASSERT_TRUE(Server().Ok(R"({"stall":"0x2071","count":1})"));
    RoleRecord role{};
    EXPECT_EQ(TimedOut("0x2071", [&] { return QELNET_Client_QueryRole(m_h, 99, &role); }),
              QELNET_ERR_TIMEOUT);
    // Time goes on while the next ones wait: a request that is answered must not run out.
    Repeater clock(Server(), "0x2071", 2, [this] { m_time.AdvanceMs(20); });
    for (int i = 0; i < 2; ++i) {
        RoleRecord read{};
        EXPECT_EQ(QELNET_Client_QueryRole(m_h, 2, &read), 0) << i;
        EXPECT_STREQ(read.Name, "Dispatchers") << i;
    }
}

TEST_F(ReplyMatchingTest, ALateReplyThatArrivesWhileNothingWaitsIsTakenByNoOne) {
    Nested marker;
    ASSERT_EQ(QELNET_Client_SetDevStateCB(m_h, &Nested::OnState, &marker), 0);
    ASSERT_TRUE(Server().Ok(R"({"stall":"0x2031","count":1})"));
    DepartRecord depart{};
    EXPECT_EQ(TimedOut("0x2031", [&] { return QELNET_Client_QueryDepart(m_h, 1, &depart); }),
              QELNET_ERR_TIMEOUT);
    // The late reply, then a notice that shows it has been read.
    ASSERT_TRUE(Server().Ok(R"({"send":[{"cmd":"0x2032","fields":[["ErrCode","i32",0],)"
                            R"(["ID","i32",1],["Name","str","Late"]]},)"
                            R"({"notice":"devstate","dev":"T001","state":1}]})"));
    ASSERT_TRUE(PumpUntil([&] { return marker.calls == 1; }));
    const long accepted = Accepted();
    for (int id : {2, 3}) {
        ASSERT_EQ(QELNET_Client_QueryDepart(m_h, id, &depart), 0);
        EXPECT_EQ(+depart.ID, id);
    }
    EXPECT_EQ(Accepted(), accepted) << "the late reply has come: the connection stays";
}

TEST_F(ReplyMatchingTest, ALateReplyOvertakenByTheNextAnswerIsNotTakenForIt) {
    // The first answer is held back; the next request is answered at once, then the first.
    ASSERT_TRUE(Server().Ok(R"({"rule":{"code":"0x2031","count":1,"delay_ms":400}})"));
    DepartRecord depart{};
    EXPECT_EQ(TimedOut("0x2031", [&] { return QELNET_Client_QueryDepart(m_h, 1, &depart); }),
              QELNET_ERR_TIMEOUT);
    ASSERT_EQ(QELNET_Client_QueryDepart(m_h, 2, &depart), 0);
    EXPECT_EQ(+depart.ID, 2);
    EXPECT_STREQ(depart.Name, "North depot");
    // The session goes on on the new connection.
    ASSERT_TRUE(Server().Ok(R"({"cmd":"wait","ms":600})"));
    ASSERT_EQ(QELNET_Client_QueryDepart(m_h, 3, &depart), 0);
    EXPECT_EQ(+depart.ID, 3);
}

TEST_F(ReplyMatchingTest, AnswersOutOfOrderReachTheirOwnRequests) {
    // The department answer is held back while a role request made inside its wait is answered.
    ASSERT_TRUE(Server().Ok(R"({"rule":{"code":"0x2031","count":1,"delay_ms":300}})"));
    RoleRecord role{};
    int roleResult = 1;
    Nested nested;
    nested.action = [&] { roleResult = QELNET_Client_QueryRole(m_h, 2, &role); };
    ASSERT_EQ(QELNET_Client_SetDevStateCB(m_h, &Nested::OnState, &nested), 0);
    Later notice(Server(), "0x2031", 1,
                 [] { Server().Ok(R"({"notice":"devstate","dev":"T001","state":1})"); });
    DepartRecord depart{};
    ASSERT_EQ(QELNET_Client_QueryDepart(m_h, 1, &depart), 0);
    notice.Join();
    EXPECT_EQ(+depart.ID, 1);
    EXPECT_STREQ(depart.Name, "Head office");
    EXPECT_EQ(roleResult, 0);
    EXPECT_STREQ(role.Name, "Dispatchers");
}

TEST_F(ReplyMatchingTest, NestedRequestsOfOneCodeEachGetTheirOwnAnswer) {
    // The outer request's answer comes behind a notice whose callback asks for another
    // department and waits for it.
    ASSERT_TRUE(Server().Ok(R"({"rule":{"code":"0x2031","count":1,)"
                            R"("before":[{"notice":"devstate","dev":"T001","state":1}]}})"));
    DepartRecord inner{};
    int innerResult = 1;
    Nested nested;
    nested.action = [&] { innerResult = QELNET_Client_QueryDepart(m_h, 2, &inner); };
    ASSERT_EQ(QELNET_Client_SetDevStateCB(m_h, &Nested::OnState, &nested), 0);
    DepartRecord outer{};
    ASSERT_EQ(QELNET_Client_QueryDepart(m_h, 1, &outer), 0);
    EXPECT_EQ(nested.calls, 1);
    EXPECT_EQ(+outer.ID, 1);
    EXPECT_STREQ(outer.Name, "Head office");
    EXPECT_EQ(innerResult, 0);
    EXPECT_EQ(+inner.ID, 2);
    EXPECT_STREQ(inner.Name, "North depot");
}

TEST_F(ReplyMatchingTest, ALiveVideoStartAcceptedAfterItsWaitIsStoppedAgain) {
    ASSERT_TRUE(Server().Ok(R"({"rule":{"code":"0x3011","count":1,"delay_ms":300}})"));
    int cam = 0;
    EXPECT_EQ(TimedOut("0x3011", [&] { return QELNET_Client_StartRealPlay(m_h, "T001", 2, &cam); }),
              QELNET_ERR_TIMEOUT);
    // The acceptance arrives later: the channel is closed again, and no media is asked for.
    EXPECT_TRUE(PumpUntil([] { return Received("0x3013") == 1; }, 5000));
    const std::string stop = Server().Control(R"({"cmd":"received","code":"0x3013","last":1})");
    EXPECT_NE(stop.find("T001"), std::string::npos) << stop;
    EXPECT_EQ(Number(stop, "DevPort"), 2) << stop;
    EXPECT_EQ(Received("0x3017"), 0);
}

} // namespace
