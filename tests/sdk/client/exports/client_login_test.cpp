// Login through the exported functions against the fleet-server stand-in: every result the
// management client reads, what a refused login leaves behind, and the session values.
#include "client_test_support.h"

namespace {

using clienttest::PumpFor;
using clienttest::PumpUntil;
using clienttest::Repeater;

// Records the connection states that the clients of a test report, so that a test can check which
// states came and also that none did.
class LoginTest : public clienttest::StandInTest {
protected:
    // Static because the library takes a plain function pointer; the user pointer brings the
    // fixture back. Each call adds one entry to all three vectors, so the same index describes the
    // same event.
    static void QELNET_CALLBACK RecordState(uint32_t address, uint32_t port, int state,
                                            void* user) {
        auto* self = static_cast<LoginTest*>(user);
        self->m_states.push_back(state);
        self->m_addresses.push_back(address);
        self->m_ports.push_back(port);
    }
    // The callback is set before the caller can log in, so states raised during Login are recorded
    // too. EXPECT is used because ASSERT cannot stand in a function that returns a value.
    int NewClient() {
        int handle = 0;
        EXPECT_EQ(QELNET_Client_Create(&handle), 0);
        EXPECT_EQ(QELNET_Client_SetCliConStateCB(handle, &RecordState, this), 0);
        return handle;
    }
    std::vector<int> m_states;
    std::vector<uint32_t> m_addresses;
    std::vector<uint32_t> m_ports;
};

TEST_F(LoginTest, ResultsTheManagementClientReads) {
    struct Case {
        const char* user;
        const char* password;
        int expected;
    };
    const Case cases[] = {
        {"admin", "admin123", 0},
        {"admin", "wrong", SRV_ERR_BAD_PASSWORD},
        {"nobody", "x", SRV_ERR_NO_SUCH_USER},
    };
    // Each case gets a new client, so a login accepted or refused earlier cannot affect the next
    // result.
    for (const Case& c : cases) {
        int h = NewClient();
        EXPECT_EQ(QELNET_Client_Login(h, "127.0.0.1", Port(), c.user, c.password), c.expected)
            << c.user << "/" << c.password;
    }
}

TEST_F(LoginTest, AnAcceptedLoginStoresTheSessionAndRaisesLoggedIn) {
    int h = NewClient();
    ASSERT_EQ(QELNET_Client_Login(h, "127.0.0.1", Port(), "admin", "admin123"), 0);
    EXPECT_EQ(m_states, std::vector<int>{CONSTATE_LOGGED_IN});
    EXPECT_EQ(m_addresses, std::vector<uint32_t>{0u}); // a dotted address is not looked up
    EXPECT_EQ(m_ports, std::vector<uint32_t>{Port()});
    // The getters give 0 for a client without a session, so the non-zero values below can only
    // have come from the accepted login.
    int admin = 0, local = 0, version = 0, appVer = 0, appDate = 0;
    QELNET_Client_GetRights(h, &admin, &local);
    QELNET_Client_GetServerVer(h, &version);
    QELNET_Client_GetAppInfo(h, &appVer, &appDate);
    EXPECT_EQ(admin, 65535);
    EXPECT_EQ(local, 65535);
    EXPECT_EQ(version, 131328);
    EXPECT_EQ(appVer, 66051);
    EXPECT_EQ(appDate, 20240115);
    // What went on the wire: the account, its password and a client type of 0.
    std::string login = Server().Control(R"({"cmd":"received","code":"0x2011"})");
    EXPECT_NE(login.find("\"UsrCode\": \"admin\""), std::string::npos) << login;
    EXPECT_NE(login.find("\"CliType\": 0"), std::string::npos) << login;
    // Requests carry the session: the stand-in checks Token and UsrID.
    DepartList departs{};
    EXPECT_EQ(QELNET_Client_QueryDepartList(h, &departs), 0);
}

// The first client stays logged in while the second tries the same account with the same password;
// logging it out earlier would take away the reason for the refusal.
TEST_F(LoginTest, TheLoginLimitIsPassedThrough) {
    int first = NewClient();
    int second = NewClient();
    ASSERT_EQ(QELNET_Client_Login(first, "127.0.0.1", Port(), "single", "single1"), 0);
    EXPECT_EQ(QELNET_Client_Login(second, "127.0.0.1", Port(), "single", "single1"),
              SRV_ERR_LOGIN_LIMIT);
}

TEST_F(LoginTest, AServerErrorCodeIsPassedThrough) {
    // The account and password used below are valid, so the error can only come from this scripted
    // answer, which applies to one request.
    ASSERT_TRUE(Server().Ok(R"({"errcode":"0x2011","value":-4,"count":1})"));
    int h = NewClient();
    EXPECT_EQ(QELNET_Client_Login(h, "127.0.0.1", Port(), "admin", "admin123"),
              SRV_ERR_CONNECT_TIMEOUT);
}

TEST_F(LoginTest, NoListenerGivesConnectFailedAndMinusEight) {
    // A port that was just free: nothing listens there.
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves the port at 0, which makes bind pick a free one. getsockname reads
    // it back in network byte order, hence ntohs, and the socket is closed before Login tries the
    // port.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    socklen_t length = sizeof(addr);
    getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &length);
    unsigned short freePort = ntohs(addr.sin_port);
    close(probe);

    int h = NewClient();
    EXPECT_EQ(QELNET_Client_Login(h, "127.0.0.1", freePort, "admin", "admin123"), QELNET_ERR_SEND);
    EXPECT_EQ(m_states, std::vector<int>{CONSTATE_CONNECT_FAILED});
}

TEST_F(LoginTest, ASilentServerGivesMinusThirtyFiveAfterTenSeconds) {
    ASSERT_TRUE(Server().Ok(R"({"stall":"0x2011","count":1})"));
    int h = NewClient();
    // Time moves on in 100 ms steps from when the request is out until the call returns.
    Repeater clock(Server(), "0x2011", 1, [this] { m_time.AdvanceMs(100); });
    EXPECT_EQ(QELNET_Client_Login(h, "127.0.0.1", Port(), "admin", "admin123"),
              QELNET_ERR_LOGIN_TIMEOUT);
    // Stop gives the number of 100 ms steps made, so at least 100 of them (100 * 100 = 10000) must
    // have passed before Login gave up.
    EXPECT_GE(clock.Stop() * 100, 10000); // not before the 10 s were over
    // The connection was closed by the client: no disconnect state, no reconnection.
    EXPECT_TRUE(Server().Ok(R"({"cmd":"wait","open":0})"));
    // Another minute on the manual clock, then some pumping, gives a reconnection the chance to
    // show itself. The single 0x2011 counted below proves that there was no second login.
    m_time.AdvanceMs(60000);
    PumpFor(100);
    EXPECT_TRUE(m_states.empty());
    EXPECT_EQ(Received("0x2011"), 1);
}

TEST_F(LoginTest, ARefusedLoginIsNoSession) {
    int h = NewClient();
    ASSERT_EQ(QELNET_Client_Login(h, "127.0.0.1", Port(), "admin", "wrong"), SRV_ERR_BAD_PASSWORD);
    // No "logged in", no heartbeat, and the connection is not kept.
    EXPECT_TRUE(m_states.empty());
    EXPECT_TRUE(Server().Ok(R"({"cmd":"wait","open":0})"));
    // 31 s is just past the 30 s heartbeat interval, so a client that wrongly counted as logged in
    // would have sent one by now.
    m_time.AdvanceMs(31000);
    PumpFor(100);
    EXPECT_EQ(Received("0x2015"), 0);
    // Starts at -1 so that the 0 is seen to be written by GetRights. The second output may be
    // null.
    int admin = -1;
    QELNET_Client_GetRights(h, &admin, nullptr);
    EXPECT_EQ(admin, 0);
    // A request has no connection to go out on.
    EXPECT_EQ(QELNET_Client_QueryDepartList(h, nullptr), QELNET_ERR_SEND);
}

TEST_F(LoginTest, HeartbeatsEveryThirtySecondsOnlyWhileLoggedIn) {
    int h = NewClient();
    ASSERT_EQ(QELNET_Client_Login(h, "127.0.0.1", Port(), "admin", "admin123"), 0);
    for (int beat = 1; beat <= 3; ++beat) {
        // Checks both sides of each interval: 29 s after the last beat nothing new may have come,
        // and 1 s later the next one must. For beat 2 that means one heartbeat at 59 s and two at
        // 60 s.
        m_time.AdvanceMs(29000);
        PumpFor(30);
        EXPECT_EQ(Received("0x2015"), beat - 1);
        m_time.AdvanceMs(1000);
        ASSERT_TRUE(PumpUntil([&] { return Received("0x2015") == beat; }));
    }
    std::string beat = Server().Control(R"({"cmd":"received","code":"0x2015","last":1})");
    EXPECT_NE(beat.find("\"UsrID\": \"1\""), std::string::npos) << beat;
    QELNET_Client_Logout(h);
    EXPECT_TRUE(Server().Ok(R"({"cmd":"wait","open":0})"));
    // 90 s would be time for three more heartbeats, so a count that is still 3 shows that Logout
    // stopped them.
    m_time.AdvanceMs(90000);
    PumpFor(50);
    EXPECT_EQ(Received("0x2015"), 3);
    EXPECT_EQ(Received("0x2013"), 1);
}

TEST_F(LoginTest, AHostNameIsLookedUpAndItsAddressReported) {
    int h = NewClient();
    ASSERT_EQ(QELNET_Client_Login(h, "localhost", Port(), "admin", "admin123"), 0);
    // ASSERT, because the next line reads the first element. The address is reported in network
    // byte order, so loopback is compared through htonl.
    ASSERT_EQ(m_addresses.size(), 1u);
    EXPECT_EQ(m_addresses[0], htonl(INADDR_LOOPBACK));
}

TEST_F(LoginTest, CancelEndsAPendingLogin) {
    ASSERT_TRUE(Server().Ok(R"({"stall":"0x2011","count":1})"));
    int h = NewClient();
    // The cancel is tied to the arrival of the login request, since before that there is no
    // pending login to end. The manual clock is not moved in this test, so the timeout code below
    // comes from the cancel and not from the 10 s running out.
    Repeater cancel(Server(), "0x2011", 1, [h] { QELNET_Client_CancelAction(h); });
    EXPECT_EQ(QELNET_Client_Login(h, "127.0.0.1", Port(), "admin", "admin123"),
              QELNET_ERR_LOGIN_TIMEOUT);
}

} // namespace
