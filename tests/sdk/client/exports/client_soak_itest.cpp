// A thousand requests against a stand-in that misbehaves at random: dropped, reset and stalled
// connections, garbage, late, split, repeated, truncated, compressed and incomplete replies, and
// refusals. Nothing may crash, and every call must return one of the specified codes. A request
// that the server received while no scripted fault was in force has been answered, and must not
// time out. Time runs fast on the manual clock, so waits and reconnections happen many times
// over.
#include "client_test_support.h"

#include <cstring>
#include <random>
#include <set>

namespace {

using clienttest::PumpFor;

// The results a call may give in this test. Any other value fails the request that returned it, so
// a new result code has to be added here as well.
const std::set<int> kSpecified = {0,
                                  QELNET_ERR_NOT_INITIALISED,
                                  QELNET_ERR_TIMEOUT,
                                  QELNET_ERR_NO_MEMORY,
                                  QELNET_ERR_SEND,
                                  QELNET_ERR_NULL_ARG,
                                  QELNET_ERR_LOGIN_TIMEOUT,
                                  QELNET_ERR_BAD_HANDLE,
                                  QELNET_ERR_NO_RESULT,
                                  SRV_ERR_CONNECT_TIMEOUT,
                                  SRV_ERR_EXISTS,
                                  SRV_ERR_NO_SUCH_USER,
                                  SRV_ERR_LOGIN_LIMIT,
                                  SRV_ERR_BAD_PASSWORD,
                                  SRV_ERR_DEPART_EXISTS,
                                  SRV_ERR_DEVICE_EXISTS,
                                  SRV_ERR_ROLE_EXISTS};

// The request code of each kind of call below (a login does not time out).
const char* const kRequestOfKind[] = {"0x2021", "0x2027", "0x2023", "0x2029", "0x2031",
                                      "0x2033", "0x2035", "0x2041", "0x2049", "0x2051",
                                      "0x2053", "0x2071", "0x2073"};

// Runs the manual clock from a thread of its own, because the test thread is blocked inside the
// calls whose waits have to run out.
class SoakTest : public clienttest::StandInTest {
protected:
    void SetUp() override {
        StandInTest::SetUp();
        // Set before the thread starts, or its loop could see false and end at once.
        m_run = true;
        // Time runs at about 200 times real time.
        m_fastClock = std::thread([this] {
            while (m_run) {
                // Each step of 2 ms adds 400 ms, so a request wait of 10000 ms is over after 25
                // steps, about 50 ms of real time.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                m_time.AdvanceMs(400);
            }
        });
    }
    // The thread is joined before the base class cleans up, because it still uses m_time until
    // then. A std::thread destroyed while joinable would also end the whole process.
    void TearDown() override {
        m_run = false;
        m_fastClock.join();
        StandInTest::TearDown();
    }
    // Atomic because the test thread clears it while the clock thread reads it.
    std::atomic<bool> m_run{false};
    std::thread m_fastClock;
};

// Takes the callbacks of both handles. The counts are only printed at the end, since they depend
// on timing.
struct Counters {
    int states = 0;
    int notices = 0;
    static void QELNET_CALLBACK OnState(uint32_t, uint32_t, int, void* user) {
        ++static_cast<Counters*>(user)->states;
    }
    static void QELNET_CALLBACK OnDevState(const char*, int, void* user) {
        ++static_cast<Counters*>(user)->notices;
    }
};

TEST_F(SoakTest, AThousandRequestsWithRandomFaults) {
    // A fixed seed gives the same choices on each run of a build. What they lead to still varies
    // with the timing of threads and connections.
    std::mt19937 random(20240115);
    // Gives 0 to n - 1, so n must be positive. One more call anywhere shifts all the choices after
    // it.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    Counters counters;
    int handles[2] = {0, 0};
    // Slot 0 belongs to admin and slot 1 to north. The login result is not checked, because a
    // scripted fault may hit the login too; a handle left without a session is logged in again at
    // the end of a later round.
    auto make = [&](int slot) {
        ASSERT_EQ(QELNET_Client_Create(&handles[slot]), 0);
        QELNET_Client_SetCliConStateCB(handles[slot], &Counters::OnState, &counters);
        QELNET_Client_SetDevStateCB(handles[slot], &Counters::OnDevState, &counters);
        QELNET_Client_Login(handles[slot], "127.0.0.1", Port(), slot ? "north" : "admin",
                            slot ? "north1" : "admin123");
    };
    make(0);
    make(1);

    const char* requestCodes[] = {"0x2021", "0x2023", "0x2027", "0x2029", "0x2031",
                                  "0x2033", "0x2035", "0x2041", "0x2049", "0x2051",
                                  "0x2053", "0x2071", "0x2073", "0x2011", "*"};
    // Pieces of JSON that are pasted into the rule built below, so each is one or more key-value
    // pairs without outer braces. The fifth gives, for example,
    // {"rule":{"code":"0x2021","count":1,"delay_ms":30}}.
    const std::string faults[] = {
        R"("action":"stall")",
        R"("action":"drop")",
        R"("action":"rst")",
        R"("action":"garbage","bytes":40)",
        R"("delay_ms":30)",
        R"("split":[5,7],"gap_ms":2)",
        R"("chunk":3,"gap_ms":1)",
        R"("repeat":3)",
        R"("truncate":20)",
        R"("compress":true)",
        R"("omit":["ErrCode"])",
        R"("errcode":-4)",
        R"("then":"drop")",
        R"("before":[{"notice":"devstate","dev":"T001","state":0}])",
        R"("after":[{"notice":"devstate","dev":"T0002","state":1}])",
    };

    // The lists live across all rounds, so a device query works with whatever department list an
    // earlier round left behind.
    auto departs = std::make_unique<DepartList>();
    auto devcams = std::make_unique<DevCamList>();
    auto users = std::make_unique<UserList>();
    auto roles = std::make_unique<RoleList>();
    std::map<int, int> results;
    bool ruleInForce = false; // a scripted fault may still hold back or lose a reply
    for (int i = 0; i < 1000; ++i) {
        bool connectionFault = false;
        if (pick(4) == 0) {
            // Stays set beyond this round, because a rule waits until a request with its code
            // arrives, which may be many rounds later. Only the clear at the end of a round resets
            // it.
            ruleInForce = true;
            std::string rule = std::string(R"({"rule":{"code":")") +
                               requestCodes[pick(std::size(requestCodes))] + R"(","count":1,)" +
                               faults[pick(std::size(faults))] + "}}";
            ASSERT_TRUE(Server().Ok(rule)) << rule;
        }
        if (pick(40) == 0) {
            Server().Ok(pick(2) ? R"({"fault":"drop"})" : R"({"fault":"garbage","bytes":17})");
            connectionFault = true;
        }
        // About one round in sixty replaces a handle completely, whatever rules or faults are then
        // in force.
        if (pick(60) == 0) {
            int slot = pick(2);
            QELNET_Client_Destroy(handles[slot]);
            make(slot);
        }
        int h = handles[pick(2)];
        // Read before the call, so that the check after it looks only at requests received from
        // here on and not at older ones with the same code.
        const long seq = Number(Server().Control(R"({"cmd":"stats"})"), "seq");
        DepartRecord depart{};
        DeviceRecord device{};
        DevCamRecord cam{};
        UserRecord user{};
        RoleRecord role{};
        int id = 0;
        int result = 0;
        // Kinds 0 to 12 are requests and must keep the order of kRequestOfKind, which is indexed
        // with this number. 13 logs in, 14 logs out and 15 only pumps.
        const int kind = pick(16);
        switch (kind) {
        case 0:
            result = QELNET_Client_QueryDepartList(h, departs.get());
            break;
        case 1:
            // The list may come from a refused or incomplete reply, where a missing count reads as
            // -1, or may have grown through the departments added by kind 5.
            departs->DepartCount = std::clamp(departs->DepartCount, 0, 4);
            result = QELNET_Client_QueryDevCamList(h, departs.get(), devcams.get());
            break;
        case 2:
            result = QELNET_Client_QueryUserList(h, users.get());
            break;
        case 3:
            result = QELNET_Client_QueryRoleList(h, roles.get());
            break;
        case 4:
            // Ids 1 to 5: the fifth exists only once a department has been added, so known and
            // unknown ids both occur.
            result = QELNET_Client_QueryDepart(h, 1 + pick(5), &depart);
            break;
        case 5:
            depart.ParentID = 1;
            // Only 20 names for the whole run, so that both new and already existing departments
            // are met.
            std::snprintf(depart.Name, sizeof(depart.Name), "Soak %d", pick(20));
            result = QELNET_Client_AddDepart(h, &depart, &id);
            break;
        case 6:
            depart.ID = 3;
            depart.ParentID = 1;
            // Writes the department's usual name back, so repeating it does not change what other
            // rounds read.
            std::strcpy(depart.Name, "South depot");
            result = QELNET_Client_ModifyDepart(h, &depart);
            break;
        case 7:
            result = QELNET_Client_QueryDevice(h, 1 + pick(4), &device);
            break;
        case 8:
            result = QELNET_Client_QueryDevCam(h, 11 + pick(4), &cam);
            break;
        case 9:
            // No user ghost is ever added in this run, so this choice asks for the refusal of an
            // unknown user.
            result = QELNET_Client_QueryUser(h, pick(2) ? "admin" : "ghost", &user);
            break;
        case 10:
            std::snprintf(user.Code, sizeof(user.Code), "soak%d", pick(10));
            user.DepID = 1;
            user.RoleID = 1;
            result = QELNET_Client_AddUser(h, &user, &id);
            break;
        case 11:
            result = QELNET_Client_QueryRole(h, 1 + pick(4), &role);
            break;
        case 12:
            role.DepID = 1;
            std::snprintf(role.Name, sizeof(role.Name), "Soak role %d", pick(10));
            result = QELNET_Client_AddRole(h, &role, &id);
            break;
        case 13:
            // Logs in again on a handle that may already have a session, in slot 1 even under
            // another account. One login in four has a wrong password.
            result = QELNET_Client_Login(h, "127.0.0.1", Port(), "admin",
                                         pick(4) ? "admin123" : "wrong");
            break;
        case 14:
            // Returns nothing to check, so result stays 0. Later requests on this handle may find
            // no session, which the login at the end of the round repairs.
            QELNET_Client_Logout(h);
            break;
        default:
            PumpFor(5);
            break;
        }
        EXPECT_TRUE(kSpecified.count(result)) << "request " << i << " gave " << result;
        // A timeout is accepted while a rule or connection fault may have cost the reply. Without
        // one it is accepted only if the server never got the request, that is, if its log since
        // seq shows no session for this code.
        if (result == QELNET_ERR_TIMEOUT && !ruleInForce && !connectionFault &&
            kind < static_cast<int>(std::size(kRequestOfKind))) {
            const std::string received = Server().Control(
                std::string(R"({"cmd":"received","code":")") + kRequestOfKind[kind] +
                R"(","since":)" + std::to_string(seq) + "}");
            EXPECT_EQ(received.find("\"session\""), std::string::npos)
                << "request " << i << " timed out although the server answered it: " << received;
        }
        ++results[result];
        // A client that has lost its session logs in again, as the management client would.
        if (result == QELNET_ERR_SEND || result == QELNET_ERR_LOGIN_TIMEOUT)
            QELNET_Client_Login(h, "127.0.0.1", Port(), h == handles[1] ? "north" : "admin",
                                h == handles[1] ? "north1" : "admin123");
        // Without this, the strict check on timeouts would never apply again after the first rule.
        // It stands at the end so that the flag still holds for the request just judged.
        if (pick(10) == 0) {
            ASSERT_TRUE(Server().Ok(R"({"clear":"*"})"));
            ruleInForce = false;
        }
    }
    // Both handles go before counters leaves scope, since their callbacks hold a pointer to it.
    QELNET_Client_Destroy(handles[0]);
    QELNET_Client_Destroy(handles[1]);
    std::string summary;
    for (auto [code, count] : results)
        summary += std::to_string(code) + ":" + std::to_string(count) + " ";
    std::printf("results %s\nstate callbacks %d, notices %d\n", summary.c_str(), counters.states,
                counters.notices);
    EXPECT_GT(results[0], 100); // it did real work in between
}

} // namespace
