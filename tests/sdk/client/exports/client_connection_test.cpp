// The life of a connection through the exported functions against the fleet-server stand-in:
// notices to callbacks on the thread that created the handle, reconnection with a new login on
// the manual clock, what ends reconnection, two handles at once, and destroying a client from
// inside its own callbacks.
#include "client_test_support.h"

#include <cstring>
#include <mutex>

namespace {

using clienttest::PumpFor;
using clienttest::PumpUntil;
using clienttest::Repeater;

// Everything a client's callbacks saw.
struct Seen {
    std::vector<int> states;
    std::vector<std::pair<std::string, int>> devStates;
    // Filled by OnDevState alone; the other callbacks do not record their thread.
    std::vector<std::thread::id> threads;
    // Holds a copy of the latest record, so a test can read it after the callback has returned.
    DevReportRecord report{};
    DevGpsRecord gps{};
    DevAlarmRecord alarm{};
    int reports = 0, fixes = 0, alarms = 0;
    // Destroyed from inside the callbacks when set.
    int destroyOnDevState = 0;
    // A state value, unlike destroyOnDevState, which is the handle to destroy. When this state
    // arrives, OnState destroys handle 1, so a test using it must own that handle. Zero turns
    // either one off.
    int destroyOnState = 0;

    static void QELNET_CALLBACK OnState(uint32_t, uint32_t, int state, void* user) {
        auto* self = static_cast<Seen*>(user);
        // Recorded before the destruction, so the state that triggered it still shows up in the
        // list.
        self->states.push_back(state);
        if (self->destroyOnState == state)
            QELNET_Client_Destroy(1);
    }
    static void QELNET_CALLBACK OnDevState(const char* devId, int online, void* user) {
        auto* self = static_cast<Seen*>(user);
        self->devStates.emplace_back(devId, online);
        self->threads.push_back(std::this_thread::get_id());
        if (self->destroyOnDevState)
            QELNET_Client_Destroy(self->destroyOnDevState);
    }
    static void QELNET_CALLBACK OnReport(const char*, const DevReportRecord* r, void* user) {
        auto* self = static_cast<Seen*>(user);
        self->report = *r;
        ++self->reports;
    }
    static void QELNET_CALLBACK OnGps(const char*, const DevGpsRecord* g, void* user) {
        auto* self = static_cast<Seen*>(user);
        self->gps = *g;
        ++self->fixes;
    }
    static void QELNET_CALLBACK OnAlarm(const char*, const DevAlarmRecord* a, void* user) {
        auto* self = static_cast<Seen*>(user);
        self->alarm = *a;
        ++self->alarms;
    }
    // Passes a raw pointer to this object as the user value of all five callbacks, so the object
    // must stay alive and in place for as long as the handle can call back.
    void Register(int handle) {
        EXPECT_EQ(QELNET_Client_SetCliConStateCB(handle, &OnState, this), 0);
        EXPECT_EQ(QELNET_Client_SetDevStateCB(handle, &OnDevState, this), 0);
        EXPECT_EQ(QELNET_Client_SetDevReportCB(handle, &OnReport, this), 0);
        EXPECT_EQ(QELNET_Client_SetDevGpsCB(handle, &OnGps, this), 0);
        EXPECT_EQ(QELNET_Client_SetDevAlarmCB(handle, &OnAlarm, this), 0);
    }
};

class ConnectionTest : public clienttest::StandInTest {
protected:
    // A handle with every callback registered, logged in as admin.
    int Watched(Seen& seen) {
        int handle = 0;
        // EXPECT rather than ASSERT, because a gtest ASSERT can't be used in a function that
        // returns a value. A failed login therefore still returns the handle, and the test goes
        // on.
        EXPECT_EQ(QELNET_Client_Create(&handle), 0);
        // Registered before the login so that its state notice is recorded too; the expected lists
        // below begin with that 1.
        seen.Register(handle);
        EXPECT_EQ(QELNET_Client_Login(handle, "127.0.0.1", Port(), "admin", "admin123"), 0);
        return handle;
    }
    // Drops the stand-in's connections and runs the loop until the client has seen it.
    void Drop(Seen& seen) {
        // Waiting for growth past this count, rather than for a certain state, also works when the
        // list already holds earlier disconnections. A failed ASSERT in here leaves just this
        // helper, not the calling test.
        size_t before = seen.states.size();
        ASSERT_TRUE(Server().Ok(R"({"fault":"drop"})"));
        ASSERT_TRUE(PumpUntil([&] { return seen.states.size() > before; }));
        EXPECT_EQ(seen.states.back(), CONSTATE_DISCONNECTED);
    }
};

TEST_F(ConnectionTest, NoticesReachTheCallbacksOnTheThreadThatCreatedTheHandle) {
    Seen seen;
    // The flags cross threads and so are atomic. The Seen object has no lock: the owner thread
    // alone changes it, and the test reads it after join.
    std::atomic<bool> loggedIn{false};
    std::atomic<bool> done{false};
    std::thread::id worker;
    std::thread owner([&] {
        worker = std::this_thread::get_id();
        int h = Watched(seen);
        loggedIn = true;
        // The alarm is sent last, so once it is in, the report and the position sent before it on
        // the same connection have been handled as well.
        PumpUntil([&] { return seen.devStates.size() == 3 && seen.alarms == 1; });
        QELNET_Client_Destroy(h);
        done = true;
    });
    // Notices sent before the login has finished would have no logged-in client to go to.
    while (!loggedIn && !done)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(Server().Ok(R"({"notice":"devstate","dev":"T001","state":0})"));
    ASSERT_TRUE(Server().Ok(R"({"notice":"devstate","dev":"T0002","state":1})"));
    ASSERT_TRUE(Server().Ok(R"({"notice":"devstate","dev":"S0300001"})"));
    ASSERT_TRUE(Server().Ok(
        R"({"notice":"report","dev":"T001","data":{"SD1Valid":1,"SD1Total":64000,"G3Signal":21}})"));
    ASSERT_TRUE(Server().Ok(
        R"({"notice":"gps","dev":"T001","data":{"Lat":"22.5431","LatDir":78,"Speed":42.5}})"));
    ASSERT_TRUE(Server().Ok(R"({"notice":"alarm","dev":"T001","data":{"Type":3,"Data":7}})"));
    owner.join();

    // A notice without "Online" reads as -1, which the caller takes as "on line".
    EXPECT_EQ(seen.devStates, (std::vector<std::pair<std::string, int>>{
                                  {"T001", 0}, {"T0002", 1}, {"S0300001", -1}}));
    for (std::thread::id id : seen.threads)
        EXPECT_EQ(id, worker);
    // The unary plus hands the macro a value instead of a reference to the record's field, and
    // turns character fields into numbers.
    EXPECT_EQ(+seen.reports, 1);
    EXPECT_EQ(+seen.report.SD1Valid, 1);
    EXPECT_EQ(+seen.report.SD1Total, 64000);
    EXPECT_EQ(+seen.report.G3Signal, 21);
    EXPECT_EQ(+seen.fixes, 1);
    EXPECT_STREQ(seen.gps.Lat, "22.5431");
    // The notice carries 78, the character code of 'N'.
    EXPECT_EQ(+seen.gps.LatDir, 'N');
    EXPECT_FLOAT_EQ(+seen.gps.Speed, 42.5f);
    EXPECT_EQ(+seen.alarms, 1);
    EXPECT_EQ(+seen.alarm.Type, 3);
    EXPECT_EQ(+seen.alarm.Data, 7);
}

TEST_F(ConnectionTest, ACallbackSetToNullIsNotCalled) {
    Seen seen;
    int h = Watched(seen);
    ASSERT_EQ(QELNET_Client_SetDevStateCB(h, nullptr, &seen), 0);
    ASSERT_TRUE(Server().Ok(R"({"notice":"devstate","dev":"T001","state":0})"));
    ASSERT_TRUE(Server().Ok(R"({"notice":"alarm","dev":"T001","data":{"Type":1}})"));
    // The alarm was sent after the device state, so its arrival shows that the state notice has
    // already been passed over.
    ASSERT_TRUE(PumpUntil([&] { return seen.alarms == 1; }));
    EXPECT_TRUE(seen.devStates.empty());
}

TEST_F(ConnectionTest, ALostConnectionIsReopenedEveryFiveSecondsWithANewLogin) {
    Seen seen;
    int h = Watched(seen);
    Drop(seen);
    // Stops 100 ms short of the interval. Pumping then gives a reconnection that comes too early
    // the chance to show itself.
    m_time.AdvanceMs(4900);
    PumpFor(50);
    EXPECT_EQ(seen.states, (std::vector<int>{1, 2}));
    m_time.AdvanceMs(100);
    ASSERT_TRUE(PumpUntil([&] { return seen.states.size() == 4; }));
    // 1 follows a successful login, 2 is the loss and 3 the start of a reconnection. Later tests
    // also see 4, after a re-login that was refused or not answered.
    EXPECT_EQ(seen.states, (std::vector<int>{1, 2, 3, 1}));
    // 0x2011 is the login request: one from Watched and one from the reconnection.
    EXPECT_EQ(Received("0x2011"), 2);
    // The new session's token goes with the requests, and the heartbeat runs again.
    DepartList departs{};
    EXPECT_EQ(QELNET_Client_QueryDepartList(h, &departs), 0);
    // The heartbeat, 0x2015, is due 30 s after the new login.
    m_time.AdvanceMs(30000);
    EXPECT_TRUE(PumpUntil([&] { return Received("0x2015") == 1; }));
}

TEST_F(ConnectionTest, AReconnectThatCannotConnectIsRetried) {
    Seen seen;
    Watched(seen);
    // The stand-in refuses the next connection by dropping it at its first request.
    ASSERT_TRUE(Server().Ok(R"({"drop_on":"0x2011","count":1})"));
    // The rule was set after the first login and counts one request, so it catches the re-login
    // and leaves the later one alone.
    Drop(seen);
    m_time.AdvanceMs(5000);
    // Connected, re-login sent, connection dropped: disconnected again, and again 5 s later.
    ASSERT_TRUE(PumpUntil([&] { return seen.states.size() >= 4; }));
    EXPECT_EQ(seen.states, (std::vector<int>{1, 2, 3, 2}));
    // The failed attempt starts a full new interval.
    m_time.AdvanceMs(5000);
    ASSERT_TRUE(PumpUntil([&] { return seen.states.back() == 1; }));
    // The first login, the dropped re-login and the one that succeeded.
    EXPECT_EQ(Received("0x2011"), 3);
}

TEST_F(ConnectionTest, AReloginWithoutReplyGivesUpAfterFiveSecondsAndRetries) {
    Seen seen;
    Watched(seen);
    ASSERT_TRUE(Server().Ok(R"({"stall":"0x2011","count":1})"));
    Drop(seen);
    {
        // The re-login waits inside the reconnect; time passes while it waits.
        m_time.AdvanceMs(5000);
        Repeater clock(Server(), "0x2011", 2, [this] { m_time.AdvanceMs(100); });
        ASSERT_TRUE(PumpUntil([&] { return seen.states.size() >= 4; }));
        // Stop returns the number of steps: at 100 ms each, giving up after 5 s takes at least 50.
        EXPECT_GE(clock.Stop() * 100, 5000);
    }
    // The client gave up by itself here, which is told as 4 and not as the 2 of a connection
    // dropped by the other side.
    EXPECT_EQ(seen.states, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(Server().Ok(R"({"cmd":"wait","open":0})")); // closed by the client
    // Giving up does not end reconnection: the next attempt follows after another interval.
    m_time.AdvanceMs(5000);
    ASSERT_TRUE(PumpUntil([&] { return seen.states.size() >= 6; }));
    EXPECT_EQ(seen.states, (std::vector<int>{1, 2, 3, 4, 3, 1}));
}

TEST_F(ConnectionTest, ARefusedReloginIsNotLoggedInAndEndsReconnection) {
    Seen seen;
    int h = Watched(seen);
    // Refuses one login, the re-login, with an error code. Unlike silence or a dropped connection,
    // this answer stops further attempts.
    ASSERT_TRUE(Server().Ok(R"({"errcode":"0x2011","value":-38,"count":1})"));
    Drop(seen);
    m_time.AdvanceMs(5000);
    ASSERT_TRUE(PumpUntil([&] { return seen.states.size() >= 4; }));
    EXPECT_EQ(seen.states, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(Server().Ok(R"({"cmd":"wait","open":0})"));
    // Twelve intervals pass, enough for any further attempt to appear in the states or in the
    // login count.
    m_time.AdvanceMs(60000);
    PumpFor(50);
    EXPECT_EQ(seen.states, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(Received("0x2011"), 2);
    // A heartbeat here would mean that the refused session was treated as logged in.
    EXPECT_EQ(Received("0x2015"), 0);
    // A new login by the caller starts over.
    EXPECT_EQ(QELNET_Client_Login(h, "127.0.0.1", Port(), "admin", "admin123"), 0);
    // A second loss shows that the new login has switched reconnection on again.
    Drop(seen);
    m_time.AdvanceMs(5000);
    ASSERT_TRUE(PumpUntil([&] { return seen.states.back() == 1; }));
}

TEST_F(ConnectionTest, ANewLoginAfterATimeOutReconnectsAgainAfterALoss) {
    Seen seen;
    int h = 0;
    ASSERT_EQ(QELNET_Client_Create(&h), 0);
    seen.Register(h);
    ASSERT_TRUE(Server().Ok(R"({"stall":"0x2011","count":1})"));
    {
        // The first login itself is stalled, so the steps begin at the first 0x2011. The login
        // call blocks this thread until its time is up.
        Repeater clock(Server(), "0x2011", 1, [this] { m_time.AdvanceMs(500); });
        ASSERT_EQ(QELNET_Client_Login(h, "127.0.0.1", Port(), "admin", "admin123"),
                  QELNET_ERR_LOGIN_TIMEOUT);
    }
    ASSERT_EQ(QELNET_Client_Login(h, "127.0.0.1", Port(), "admin", "admin123"), 0);
    Drop(seen);
    m_time.AdvanceMs(5000);
    ASSERT_TRUE(PumpUntil([&] { return seen.states.back() == 1; }));
    // The timed-out login reported no state: the leading 1 belongs to the second login.
    EXPECT_EQ(seen.states, (std::vector<int>{1, 2, 3, 1}));
}

TEST_F(ConnectionTest, LogoutThenLoginReconnectsAgainAfterALoss) {
    Seen seen;
    int h = Watched(seen);
    QELNET_Client_Logout(h);
    ASSERT_EQ(QELNET_Client_Login(h, "127.0.0.1", Port(), "admin", "admin123"), 0);
    Drop(seen);
    m_time.AdvanceMs(5000);
    ASSERT_TRUE(PumpUntil([&] { return seen.states.back() == 1; }));
    // Logging out reports nothing, so the two logins stand next to each other as 1, 1.
    EXPECT_EQ(seen.states, (std::vector<int>{1, 1, 2, 3, 1}));
}

// After a request that went unanswered, the next one moves to a new connection. The caller
// learns of it as of a loss, and its re-login ends like the re-login after a loss.
TEST_F(ConnectionTest, TheMoveToANewConnectionIsToldLikeALoss) {
    struct Case {
        const char* name;
        const char* relogin; // a rule for the re-login, or null
        int result;          // of the request that moves
        std::vector<int> states;
    };
    const Case cases[] = {
        {"accepted", nullptr, 0, {2, 3, 1}},
        {"refused", R"({"errcode":"0x2011","value":-38,"count":1})", QELNET_ERR_SEND, {2, 3, 4}},
        {"dropped", R"({"drop_on":"0x2011","count":1})", QELNET_ERR_SEND, {2, 3, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The request counts start again with each case, which is why the check for two logins at
        // the end of the loop holds every time.
        ASSERT_TRUE(Server().Ok(R"({"cmd":"reset","drop":true})"));
        clientlib::ResetForTesting();
        Seen seen;
        const int h = Watched(seen);
        // Drops the 1 of the first login, leaving what the move itself reports.
        seen.states.clear();
        ASSERT_TRUE(Server().Ok(R"({"stall":"0x2031","count":1})"));
        DepartRecord depart{};
        {
            Repeater clock(Server(), "0x2031", 1, [this] { m_time.AdvanceMs(500); });
            // The unanswered request that makes the next one change connections.
            ASSERT_EQ(QELNET_Client_QueryDepart(h, 1, &depart), QELNET_ERR_TIMEOUT);
        }
        // Set after Watched has logged in; any earlier and the rule would catch that login instead
        // of the re-login.
        if (c.relogin)
            ASSERT_TRUE(Server().Ok(c.relogin));
        // The whole move happens inside this call: disconnect, reconnect, log in again, then send.
        // The test does not advance the clock for it, so the move does not depend on the
        // five-second interval. When the re-login fails, the request is not sent and the call
        // returns a send error.
        EXPECT_EQ(QELNET_Client_QueryDepart(h, 2, &depart), c.result);
        PumpFor(50);
        EXPECT_EQ(seen.states, c.states);
        EXPECT_EQ(Received("0x2011"), 2);
    }
}

TEST_F(ConnectionTest, TwoHandlesAtOnce) {
    Seen first, second;
    int a = Watched(first);
    int b = 0;
    ASSERT_EQ(QELNET_Client_Create(&b), 0);
    second.Register(b);
    ASSERT_EQ(QELNET_Client_Login(b, "127.0.0.1", Port(), "north", "north1"), 0);
    DepartList departsA{}, departsB{};
    ASSERT_EQ(QELNET_Client_QueryDepartList(a, &departsA), 0);
    ASSERT_EQ(QELNET_Client_QueryDepartList(b, &departsB), 0);
    EXPECT_EQ(+departsA.DepartCount, 4);
    // The two logins see different department lists, 4 against 2, so a session shared between the
    // handles would show here.
    EXPECT_EQ(+departsB.DepartCount, 2);
    // A single notice reaches both clients, each through its own callbacks.
    ASSERT_TRUE(Server().Ok(R"({"notice":"devstate","dev":"T001","state":0})"));
    ASSERT_TRUE(
        PumpUntil([&] { return first.devStates.size() == 1 && second.devStates.size() == 1; }));
    // One goes, the other stays.
    QELNET_Client_Destroy(a);
    EXPECT_EQ(QELNET_Client_QueryDepartList(a, &departsA), QELNET_ERR_BAD_HANDLE);
    EXPECT_EQ(QELNET_Client_QueryDepartList(b, &departsB), 0);
    // One open connection is left, the one of the second handle.
    EXPECT_TRUE(Server().Ok(R"({"cmd":"wait","open":1})"));
}

TEST_F(ConnectionTest, DestroyInsideACallbackDuringTheClientsOwnWait) {
    Seen seen;
    int h = Watched(seen);
    // The rule below sends the notice ahead of a reply that is held back for 200 ms, so the
    // callback destroys the client while its own query is still waiting.
    seen.destroyOnDevState = h;
    ASSERT_TRUE(Server().Ok(R"({"rule":{"code":"0x2021","count":1,"delay_ms":200,)"
                            R"("before":[{"notice":"devstate","dev":"T001","state":1}]}})"));
    DepartList departs{};
    // A marker value that shows whether the ended call wrote to the caller's list.
    departs.DepartCount = 9;
    // The call resumes on a client that is gone: it ends, and touches nothing of the caller's.
    EXPECT_EQ(QELNET_Client_QueryDepartList(h, &departs), QELNET_ERR_TIMEOUT);
    EXPECT_EQ(+departs.DepartCount, 9);
    EXPECT_EQ(seen.devStates.size(), 1u);
    EXPECT_EQ(QELNET_Client_QueryDepartList(h, &departs), QELNET_ERR_BAD_HANDLE);
    EXPECT_TRUE(Server().Ok(R"({"cmd":"wait","open":0})"));
    // No callback after the destruction, and no reconnection.
    ASSERT_TRUE(Server().Ok(R"({"cmd":"wait","ms":300})"));
    // The 300 ms wait outlasts the delayed reply, so a late answer has had time to arrive before
    // the loop runs again.
    PumpFor(50);
    m_time.AdvanceMs(60000);
    PumpFor(50);
    // Destroying the client does not report a state either.
    EXPECT_EQ(seen.states, std::vector<int>{1});
}

TEST_F(ConnectionTest, DestroyInsideANoticeCallbackInTheLoop) {
    Seen seen;
    int h = Watched(seen);
    seen.destroyOnDevState = h;
    ASSERT_TRUE(Server().Ok(R"({"send":[{"notice":"devstate","dev":"T001","state":1},)"
                            R"({"notice":"devstate","dev":"T0002","state":1}]})"));
    ASSERT_TRUE(PumpUntil([&] { return !seen.devStates.empty(); }));
    // Keeps the loop running after the first notice, so that a second callback would have time to
    // come.
    PumpFor(100);
    // The second notice came in the same segment: the client was gone before it.
    EXPECT_EQ(seen.devStates.size(), 1u);
    EXPECT_TRUE(Server().Ok(R"({"cmd":"wait","open":0})"));
}

TEST_F(ConnectionTest, DestroyInsideTheStateCallbackOfAReconnect) {
    Seen seen;
    int h = Watched(seen);
    // OnState destroys handle 1 by number, so the test holds only if this is its handle.
    ASSERT_EQ(h, 1);
    seen.destroyOnState = CONSTATE_RECONNECTING;
    Drop(seen);
    m_time.AdvanceMs(5000);
    ASSERT_TRUE(PumpUntil([&] { return seen.states.size() == 3; }));
    m_time.AdvanceMs(60000);
    PumpFor(100);
    EXPECT_EQ(seen.states, (std::vector<int>{1, 2, 3}));
    // The client was destroyed on the reconnecting notice, before its re-login went out, so the
    // first login stays the only one.
    EXPECT_EQ(Received("0x2011"), 1);
}

} // namespace
