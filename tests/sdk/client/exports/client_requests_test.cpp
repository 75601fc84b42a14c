// Requests through the exported functions against the fleet-server stand-in: lists filled into
// the caller's buffers, add/modify/delete round trips of every record, waits on the manual clock,
// late and damaged replies, notices during a wait, and cancel.
#include "client_test_support.h"

#include <cstring>
#include <set>

namespace {

using clienttest::Later;
using clienttest::PumpUntil;
using clienttest::Repeater;

// Each test starts with one handle, m_h, already logged in. Tests that need a second account or
// session open it themselves next to m_h.
class RequestTest : public clienttest::StandInTest {
protected:
    void SetUp() override {
        StandInTest::SetUp();
        if (!HasFatalFailure())
            m_h = LoggedIn();
    }
    int m_h = 0;
};

// The list records are kept on the heap. The memset clears every byte, padding included, so that
// two records filled alike can later be compared with memcmp. T must be a plain record, because
// its members are overwritten without a constructor.
template <typename T> std::unique_ptr<T> Zeroed() {
    auto p = std::make_unique<T>();
    std::memset(static_cast<void*>(p.get()), 0, sizeof(T));
    return p;
}

TEST_F(RequestTest, ListsAreFilledIntoTheCallersBuffers) {
    auto departs = Zeroed<DepartList>();
    ASSERT_EQ(QELNET_Client_QueryDepartList(m_h, departs.get()), 0);
    // The unary plus here and below hands the macro a temporary int instead of a reference to the
    // record's field, and makes a narrow field print as a number when the check fails.
    ASSERT_EQ(+departs->DepartCount, 4);
    std::set<std::string> names;
    for (int i = 0; i < departs->DepartCount; ++i)
        names.insert(departs->Items[i].Name);
    // Comparing sets leaves the order of the reply open. A name sent twice would still be noticed:
    // with four entries counted, the set would hold only three names.
    EXPECT_EQ(names, (std::set<std::string>{"Head office", "North depot", "South depot",
                                            "North night shift"}));
    EXPECT_EQ(+departs->Items[0].ID, 1);
    EXPECT_EQ(+departs->Items[0].ParentID, 0);

    auto devcams = Zeroed<DevCamList>();
    // The department list is input here: its entries choose whose devices come back, so it has to
    // be filled by the query above first.
    ASSERT_EQ(QELNET_Client_QueryDevCamList(m_h, departs.get(), devcams.get()), 0);
    // Three devices, each followed by its cameras: 1 + 4, 1 + 2, 1 + 1.
    ASSERT_EQ(+devcams->DevCnt, 10);
    // Master is non-zero on a device row and 0 on a camera row, so the ten rows split into 3
    // devices and 4 + 2 + 1 = 7 cameras.
    int devices = 0;
    for (int i = 0; i < devcams->DevCnt; ++i)
        devices += devcams->Items[i].Master != 0;
    EXPECT_EQ(devices, 3);
    const DevCamItem& bus = devcams->Items[0];
    EXPECT_STREQ(bus.DevID, "T001");
    EXPECT_STREQ(bus.Name, "Bus 101");
    EXPECT_EQ(+bus.Master, 1);
    EXPECT_EQ(+bus.Online, 1);
    EXPECT_STREQ(bus.GpsLng, "113.9412");
    // Row 1 directly follows the bus, so it is the first of the bus's four cameras.
    EXPECT_EQ(+devcams->Items[1].Master, 0);
    EXPECT_EQ(+devcams->Items[1].Port, 1);
    EXPECT_EQ(+devcams->Items[1].ID, 11);
    EXPECT_STREQ(devcams->Items[1].Name, "Front");

    auto users = Zeroed<UserList>();
    ASSERT_EQ(QELNET_Client_QueryUserList(m_h, users.get()), 0);
    EXPECT_EQ(+users->UserCount, 3);
    EXPECT_STREQ(users->Items[0].Code, "admin");
    auto roles = Zeroed<RoleList>();
    ASSERT_EQ(QELNET_Client_QueryRoleList(m_h, roles.get()), 0);
    EXPECT_EQ(+roles->RoleCount, 3);
    EXPECT_STREQ(roles->Items[0].Name, "Administrators");
    EXPECT_EQ(+roles->Items[0].AdminRights, 65535);
}

// The admin's list has four departments. This user gets two of them, so Head office and South
// depot must be missing, while m_h stays logged in beside it.
TEST_F(RequestTest, ListsFollowTheLoggedInUsersDepartment) {
    int north = LoggedIn("north", "north1");
    auto departs = Zeroed<DepartList>();
    ASSERT_EQ(QELNET_Client_QueryDepartList(north, departs.get()), 0);
    ASSERT_EQ(+departs->DepartCount, 2);
    EXPECT_STREQ(departs->Items[0].Name, "North depot");
    EXPECT_STREQ(departs->Items[1].Name, "North night shift");
}

TEST_F(RequestTest, ACompressedDeviceListInflatesLikeAPlainOne) {
    auto departs = Zeroed<DepartList>();
    ASSERT_EQ(QELNET_Client_QueryDepartList(m_h, departs.get()), 0);
    auto plain = Zeroed<DevCamList>();
    ASSERT_EQ(QELNET_Client_QueryDevCamList(m_h, departs.get(), plain.get()), 0);
    // Set only after the plain query, because the rule covers a single 0x2028 reply and would
    // otherwise be used up by the first list.
    ASSERT_TRUE(Server().Ok(R"({"compress":"0x2028","count":1})"));
    auto packed = Zeroed<DevCamList>();
    ASSERT_EQ(QELNET_Client_QueryDevCamList(m_h, departs.get(), packed.get()), 0);
    // Compares the whole records, including the slots behind DevCnt. That works because both
    // buffers started as zeros, and it also catches bytes that inflating might leave behind the
    // last row.
    EXPECT_EQ(std::memcmp(plain.get(), packed.get(), sizeof(DevCamList)), 0);
}

TEST_F(RequestTest, DeviceListCountsOutsideTheListAreBounded) {
    auto departs = Zeroed<DepartList>();
    departs->DepartCount = 100000; // more than a list holds: only its 512 slots are read
    // Only the first slot names a department. The other 511 that are read hold ID 0 and add no
    // devices, so the result is (1 + 4) + (1 + 2) = 8 rows.
    departs->Items[0].ID = 2;
    auto devcams = Zeroed<DevCamList>();
    ASSERT_EQ(QELNET_Client_QueryDevCamList(m_h, departs.get(), devcams.get()), 0);
    EXPECT_EQ(+devcams->DevCnt, 8); // department 2: T001 and T0002 with their cameras
    // Looks at the request as the server got it: the count was cut from 100000 to 512 before
    // sending, not by the server.
    std::string request = Server().Control(R"({"cmd":"received","code":"0x2027","last":1})");
    EXPECT_NE(request.find("\"DepartCount\": 512"), std::string::npos) << request;
    // A negative count is no error but an empty selection. DevCnt still holds 8 from the call
    // before, so the 0 below proves that the list was written again.
    departs->DepartCount = -3;
    EXPECT_EQ(QELNET_Client_QueryDevCamList(m_h, departs.get(), devcams.get()), 0);
    EXPECT_EQ(+devcams->DevCnt, 0);
}

TEST_F(RequestTest, DepartmentRoundTrip) {
    DepartRecord depart{};
    depart.ParentID = 1;
    std::strcpy(depart.Name, "West depot");
    std::strcpy(depart.Memo, "new");
    depart.CreateDate = 20240301;
    std::strcpy(depart.Creator, "admin");
    int id = -1;
    ASSERT_EQ(QELNET_Client_AddDepart(m_h, &depart, &id), 0);
    // Four departments exist at the start, so a new one must get a higher id. The starting value
    // of -1 would fail here if the call left id alone.
    EXPECT_GT(id, 4);
    // The same name again is refused, and a caller that does not want the id may pass null.
    EXPECT_EQ(QELNET_Client_AddDepart(m_h, &depart, nullptr), SRV_ERR_DEPART_EXISTS);

    DepartRecord read{};
    ASSERT_EQ(QELNET_Client_QueryDepart(m_h, id, &read), 0);
    EXPECT_EQ(+read.ID, id);
    EXPECT_EQ(+read.ParentID, 1);
    EXPECT_STREQ(read.Name, "West depot");
    EXPECT_STREQ(read.Memo, "new");
    EXPECT_EQ(+read.CreateDate, 20240301);

    // The record goes back as it was read, so its ID tells the server which department to change,
    // and the other fields keep their values.
    std::strcpy(read.Name, "West depot 2");
    ASSERT_EQ(QELNET_Client_ModifyDepart(m_h, &read), 0);
    DepartRecord again{};
    ASSERT_EQ(QELNET_Client_QueryDepart(m_h, id, &again), 0);
    EXPECT_STREQ(again.Name, "West depot 2");

    ASSERT_EQ(QELNET_Client_DeleteDepart(m_h, id, 0), 0);
    DepartRecord gone{};
    // Filled beforehand so that an untouched buffer would show. A refusal overwrites the caller's
    // record, whereas a timeout leaves it alone, as ASilentServerGivesMinusSixAfterTheWait checks.
    std::strcpy(gone.Name, "stale");
    EXPECT_EQ(QELNET_Client_QueryDepart(m_h, id, &gone), -1);
    // The failure reply carries no record: the missing keys read as -1 and empty texts, never
    // as the previous reply's department.
    EXPECT_EQ(+gone.ID, -1);
    EXPECT_STREQ(gone.Name, "");
}

TEST_F(RequestTest, DeviceAndCameraRoundTrip) {
    DeviceRecord device{};
    device.DepID = 3;
    std::strcpy(device.DevID, "V777");
    std::strcpy(device.Name, "Van 7");
    device.Valid = 1;
    // TCam sets how many cameras the server creates with the device. They come back in the same
    // call as CH1 and CH2, in the device's own department 3.
    device.TCam = 2;
    std::strcpy(device.GpsLng, "114.1");
    int id = 0;
    auto cams = Zeroed<DevCamList>();
    ASSERT_EQ(QELNET_Client_AddDevice(m_h, &device, &id, cams.get()), 0);
    EXPECT_GT(id, 3);
    ASSERT_EQ(+cams->DevCnt, 2);
    EXPECT_STREQ(cams->Items[0].Name, "CH1");
    EXPECT_STREQ(cams->Items[1].Name, "CH2");
    EXPECT_EQ(+cams->Items[0].DepID, 3);
    // Both outputs, the id and the camera list, may be null.
    EXPECT_EQ(QELNET_Client_AddDevice(m_h, &device, nullptr, nullptr), SRV_ERR_DEVICE_EXISTS);

    DeviceRecord read{};
    ASSERT_EQ(QELNET_Client_QueryDevice(m_h, id, &read), 0);
    EXPECT_STREQ(read.DevID, "V777");
    EXPECT_STREQ(read.Name, "Van 7");
    EXPECT_EQ(+read.TCam, 2);
    std::strcpy(read.Name, "Van 7b");
    ASSERT_EQ(QELNET_Client_ModifyDevice(m_h, &read), 0);
    ASSERT_EQ(QELNET_Client_QueryDevice(m_h, id, &read), 0);
    EXPECT_STREQ(read.Name, "Van 7b");

    // A camera of the new device; its number text is four characters long.
    DevCamRecord cam{};
    ASSERT_EQ(QELNET_Client_QueryDevCam(m_h, cams->Items[0].ID, &cam), 0);
    EXPECT_STREQ(cam.Name, "CH1");
    EXPECT_EQ(+cam.CamID, +cams->Items[0].ID);
    std::strcpy(cam.Name, "Dashboard");
    // A text of exactly four characters fills the same four bytes as a record id, which is the
    // case checked on the wire below.
    std::strcpy(cam.DevID, "V777");
    ASSERT_EQ(QELNET_Client_ModifyDevCam(m_h, &cam), 0);
    DevCamRecord again{};
    ASSERT_EQ(QELNET_Client_QueryDevCam(m_h, cam.CamID, &again), 0);
    EXPECT_STREQ(again.Name, "Dashboard");
    // The four-character device number gave way to the device's record id on the wire.
    EXPECT_EQ(+cam.DevRecID, id);
    // Eight hex digits and the terminator. The id is written lowest byte first, so id 4 would read
    // 04000000, while the text V777 would have gone out as 56373737.
    char hex[9];
    std::snprintf(hex, sizeof(hex), "%02x%02x%02x%02x", id & 0xFF, (id >> 8) & 0xFF,
                  (id >> 16) & 0xFF, (id >> 24) & 0xFF);
    std::string request = Server().Control(R"({"cmd":"received","code":"0x204B","last":1})");
    EXPECT_NE(request.find(std::string("\"DevID\": {\"hex\": \"") + hex + "\"}"), std::string::npos)
        << request;

    ASSERT_EQ(QELNET_Client_DeleteDevice(m_h, id, 0), 0);
    // The device was readable under this id until the delete, so -1 now shows that the delete took
    // effect on the server.
    EXPECT_EQ(QELNET_Client_QueryDevice(m_h, id, &read), -1);
    // An unknown camera: the previous reply's data is not handed out again.
    DevCamRecord none{};
    EXPECT_EQ(QELNET_Client_QueryDevCam(m_h, 9999, &none), -1);
    EXPECT_STREQ(none.Name, "");
}

TEST_F(RequestTest, UserRoundTrip) {
    UserRecord user{};
    user.DepID = 2;
    user.RoleID = 2;
    std::strcpy(user.Code, "kim");
    std::strcpy(user.Name, "Kim Driver");
    std::strcpy(user.Pwd, "kim-pass");
    std::strcpy(user.Phone, "555-0444");
    user.ExpireDate = 20301231;
    // Starts at -1 so that the 0 expected below can only have been written by the call.
    int id = -1;
    ASSERT_EQ(QELNET_Client_AddUser(m_h, &user, &id), 0);
    EXPECT_EQ(id, 0); // the reply carries no id
    EXPECT_EQ(QELNET_Client_AddUser(m_h, &user, &id), SRV_ERR_EXISTS);

    UserRecord read{};
    // Users are looked up and deleted by their code, not by a number, which is why the missing id
    // above does no harm.
    ASSERT_EQ(QELNET_Client_QueryUser(m_h, "kim", &read), 0);
    EXPECT_STREQ(read.Name, "Kim Driver");
    EXPECT_STREQ(read.Phone, "555-0444");
    EXPECT_EQ(+read.ExpireDate, 20301231);
    std::strcpy(read.Name, "Kim D.");
    ASSERT_EQ(QELNET_Client_ModifyUser(m_h, &read), 0);
    ASSERT_EQ(QELNET_Client_QueryUser(m_h, "kim", &read), 0);
    EXPECT_STREQ(read.Name, "Kim D.");

    int other = 0;
    ASSERT_EQ(QELNET_Client_Create(&other), 0);
    // A login on a fresh handle, after ModifyUser: changing the name has left the password given
    // to AddUser in force.
    EXPECT_EQ(QELNET_Client_Login(other, "127.0.0.1", Port(), "kim", "kim-pass"), 0);

    ASSERT_EQ(QELNET_Client_DeleteUser(m_h, "kim"), 0);
    // A missing user has an error code of its own. A missing department, device, camera or role
    // gives -1.
    EXPECT_EQ(QELNET_Client_QueryUser(m_h, "kim", &read), SRV_ERR_NO_SUCH_USER);
}

TEST_F(RequestTest, RoleRoundTrip) {
    RoleRecord role{};
    role.DepID = 3;
    std::strcpy(role.Name, "Night watch");
    role.AdminRights = 1;
    role.LocalRights = 7;
    int id = 0;
    ASSERT_EQ(QELNET_Client_AddRole(m_h, &role, &id), 0);
    EXPECT_GT(id, 3);
    // The refusal differs by call: adding a role under a taken name gives SRV_ERR_EXISTS, while
    // renaming one to a taken name, below, gives SRV_ERR_ROLE_EXISTS.
    EXPECT_EQ(QELNET_Client_AddRole(m_h, &role, nullptr), SRV_ERR_EXISTS);
    RoleRecord read{};
    ASSERT_EQ(QELNET_Client_QueryRole(m_h, id, &read), 0);
    EXPECT_STREQ(read.Name, "Night watch");
    EXPECT_EQ(+read.LocalRights, 7);
    std::strcpy(read.Name, "Viewers"); // the name of role 3 in the same department
    EXPECT_EQ(QELNET_Client_ModifyRole(m_h, &read), SRV_ERR_ROLE_EXISTS);
    // The refused rename has not harmed the role: it can still be deleted by its id.
    ASSERT_EQ(QELNET_Client_DeleteRole(m_h, id), 0);
    EXPECT_EQ(QELNET_Client_QueryRole(m_h, id, &read), -1);
}

TEST_F(RequestTest, PasswordChange) {
    // A wrong old password changes nothing, or the next call could not succeed with admin123.
    EXPECT_EQ(QELNET_Client_ModifyPassword(m_h, "admin", "bad", "x"), SRV_ERR_BAD_PASSWORD);
    ASSERT_EQ(QELNET_Client_ModifyPassword(m_h, "admin", "admin123", "s3cret"), 0);
    int other = 0;
    ASSERT_EQ(QELNET_Client_Create(&other), 0);
    // The second handle shows what the server now accepts. Its refused login does not spoil it,
    // since the same handle logs in with the new password next.
    EXPECT_EQ(QELNET_Client_Login(other, "127.0.0.1", Port(), "admin", "admin123"),
              SRV_ERR_BAD_PASSWORD);
    EXPECT_EQ(QELNET_Client_Login(other, "127.0.0.1", Port(), "admin", "s3cret"), 0);
}

TEST_F(RequestTest, ANewPasswordLongerThanALoginCanCarryIsRefused) {
    // The login record carries at most 22 characters: a longer password could never log in.
    const std::string longest(22, 'p');
    const std::string tooLong(30, 'p');
    // The refusal comes from the client and shares its code with a null argument.
    EXPECT_EQ(QELNET_Client_ModifyPassword(m_h, "admin", "admin123", tooLong.c_str()),
              QELNET_ERR_NULL_ARG);
    // Has to be checked before the valid change below, which sends a request with this very code.
    EXPECT_EQ(Received("0x2017"), 0) << "refused before sending";
    ASSERT_EQ(QELNET_Client_ModifyPassword(m_h, "admin", "admin123", longest.c_str()), 0);
    int other = 0;
    ASSERT_EQ(QELNET_Client_Create(&other), 0);
    // Logging in with all 22 characters proves that the longest accepted password is not cut short
    // on either path.
    EXPECT_EQ(QELNET_Client_Login(other, "127.0.0.1", Port(), "admin", longest.c_str()), 0);
}

TEST_F(RequestTest, ASilentServerGivesMinusSixAfterTheWait) {
    // The request code to stall, the shortest time on the manual clock before the call may give
    // up, and the call itself.
    struct Case {
        const char* code;
        unsigned waitMs;
        std::function<int()> call;
    };
    DepartRecord depart{};
    // Marks in the caller's buffers: 42 is not the department asked for, and neither mark may
    // change when no reply comes.
    depart.ID = 42;
    auto departs = Zeroed<DepartList>();
    departs->DepartCount = 1;
    departs->Items[0].ID = 1;
    auto devcams = Zeroed<DevCamList>();
    devcams->DevCnt = 5;
    const Case cases[] = {
        {"0x2031", 10000, [&] { return QELNET_Client_QueryDepart(m_h, 1, &depart); }},
        {"0x2027", 20000,
         [&] { return QELNET_Client_QueryDevCamList(m_h, departs.get(), devcams.get()); }},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Server().Ok(std::string(R"({"stall":")") + c.code + R"(","count":1})"));
        // Moves the clock by 100 ms a step once the server has the request. Stop() gives the
        // number of steps, so a wait of 10000 ms needs at least 100 of them and one of 20000 ms at
        // least 200. More are allowed, because the clock may step on before it is stopped.
        Repeater clock(Server(), c.code, 1, [this] { m_time.AdvanceMs(100); });
        EXPECT_EQ(c.call(), QELNET_ERR_TIMEOUT) << c.code;
        EXPECT_GE(clock.Stop() * 100, static_cast<int>(c.waitMs)) << c.code;
    }
    // The caller's buffers are left as they were.
    EXPECT_EQ(+depart.ID, 42);
    EXPECT_EQ(+devcams->DevCnt, 5);
}

TEST_F(RequestTest, ALateReplyEndsNoOtherRequest) {
    // The reply is held back for 300 ms while the clock below takes 500 ms steps, so the 10000 ms
    // wait is over after about 20 steps, before the reply arrives.
    ASSERT_TRUE(Server().Ok(R"({"rule":{"code":"0x2031","count":1,"delay_ms":300}})"));
    DepartRecord depart{};
    Repeater clock(Server(), "0x2031", 1, [this] { m_time.AdvanceMs(500); });
    EXPECT_EQ(QELNET_Client_QueryDepart(m_h, 1, &depart), QELNET_ERR_TIMEOUT);
    // The clock must stand still before the next request, or it would run out that wait as well.
    clock.Stop();
    // The late reply (department 1) is on its way while the next request waits for its own.
    ASSERT_TRUE(Server().Ok(R"({"cmd":"wait","ms":500})"));
    ASSERT_EQ(QELNET_Client_QueryDepart(m_h, 2, &depart), 0);
    // Both requests expect the same reply code, so taking the late reply for the second one would
    // show as department 1 here.
    EXPECT_EQ(+depart.ID, 2);
    EXPECT_STREQ(depart.Name, "North depot");
}

TEST_F(RequestTest, EmptyAndDamagedRepliesAreIgnoredAndTheWaitGoesOn) {
    // Holds back the server's own answer, so that only the three replies sent by hand can reach
    // the waiting call: one empty, one of three damaged bytes, and one complete.
    ASSERT_TRUE(Server().Ok(R"({"stall":"0x2031","count":1})"));
    Later replies(Server(), "0x2031", 1, [] {
        Server().Ok(R"({"send":[{"cmd":"0x2032","body_hex":""},)"
                    R"({"cmd":"0x2032","body_hex":"ffff01"},)"
                    R"({"cmd":"0x2032","fields":[["ErrCode","i32",0],["ID","i32",9],)"
                    R"(["Name","str","Sent by hand"]]}]})");
    });
    DepartRecord depart{};
    ASSERT_EQ(QELNET_Client_QueryDepart(m_h, 1, &depart), 0);
    // Department 1 was asked for and 9 is handed out: the values can only come from the third
    // reply, and its ID is not compared with the request.
    EXPECT_EQ(+depart.ID, 9);
    EXPECT_STREQ(depart.Name, "Sent by hand");
}

TEST_F(RequestTest, AReplyWithoutErrCodeGivesMinusOne) {
    ASSERT_TRUE(Server().Ok(R"({"omit":"0x2032","keys":["ErrCode"],"count":1})"));
    DepartRecord depart{};
    EXPECT_EQ(QELNET_Client_QueryDepart(m_h, 2, &depart), -1);
    // The result is -1 only because ErrCode is missing. The fields that did arrive are still
    // written to the caller's record.
    EXPECT_EQ(+depart.ID, 2);
}

// Collects device state notices in the order they arrive. With cancelHandle set it also cancels
// that handle's request from inside the callback; 0 means only collect.
struct Notices {
    std::vector<std::pair<std::string, int>> states;
    int cancelHandle = 0;
    // Static because the library takes a plain function pointer; the object comes back through the
    // user argument. The device id is copied into a string, so the list does not depend on the
    // caller's buffer.
    static void QELNET_CALLBACK OnState(const char* devId, int online, void* user) {
        auto* self = static_cast<Notices*>(user);
        self->states.emplace_back(devId, online);
        if (self->cancelHandle)
            QELNET_Client_CancelAction(self->cancelHandle);
    }
};

TEST_F(RequestTest, ANoticeDuringAWaitIsDeliveredAndTheWaitGoesOn) {
    Notices notices;
    ASSERT_EQ(QELNET_Client_SetDevStateCB(m_h, &Notices::OnState, &notices), 0);
    // The notice goes out ahead of the reply to this very request, so it arrives while the call is
    // waiting.
    ASSERT_TRUE(Server().Ok(R"({"rule":{"code":"0x2021","count":1,)"
                            R"("before":[{"notice":"devstate","dev":"T0002","state":1}]}})"));
    auto departs = Zeroed<DepartList>();
    ASSERT_EQ(QELNET_Client_QueryDepartList(m_h, departs.get()), 0);
    EXPECT_EQ(+departs->DepartCount, 4);
    EXPECT_EQ(notices.states, (std::vector<std::pair<std::string, int>>{{"T0002", 1}}));
}

TEST_F(RequestTest, CancelFromInsideTheWaitEndsTheCall) {
    Notices notices;
    notices.cancelHandle = m_h;
    ASSERT_EQ(QELNET_Client_SetDevStateCB(m_h, &Notices::OnState, &notices), 0);
    // No reply comes and the test never moves the manual clock, so only the cancel can end the
    // call. It gives the same code as a timeout.
    ASSERT_TRUE(Server().Ok(R"({"stall":"0x2021","count":1})"));
    // Sent only after the server has the request, so the callback and its cancel run while the
    // call is pending.
    Later notice(Server(), "0x2021", 1,
                 [] { Server().Ok(R"({"notice":"devstate","dev":"T001","state":0})"); });
    auto departs = Zeroed<DepartList>();
    EXPECT_EQ(QELNET_Client_QueryDepartList(m_h, departs.get()), QELNET_ERR_TIMEOUT);
    notice.Join();
    EXPECT_EQ(notices.states.size(), 1u);
    // A cancel with nothing pending leaves nothing behind for the next call.
    QELNET_Client_CancelAction(m_h);
    DepartRecord depart{};
    EXPECT_EQ(QELNET_Client_QueryDepart(m_h, 3, &depart), 0);
    EXPECT_STREQ(depart.Name, "South depot");
}

TEST_F(RequestTest, CancelFromAnotherThreadEndsTheCall) {
    ASSERT_TRUE(Server().Ok(R"({"stall":"0x2031","count":1})"));
    // The cancel is repeated because a single one could come before the wait has begun, and a
    // cancel with nothing pending has no effect on the next call.
    Repeater cancel(Server(), "0x2031", 1, [this] { QELNET_Client_CancelAction(m_h); });
    DepartRecord depart{};
    EXPECT_EQ(QELNET_Client_QueryDepart(m_h, 1, &depart), QELNET_ERR_TIMEOUT);
}

TEST_F(RequestTest, ALostConnectionEndsTheWaitAtOnce) {
    // The server closes the connection on receiving the request. The test does not advance the
    // clock, so the timeout code here stands for the lost connection and not for elapsed time.
    ASSERT_TRUE(Server().Ok(R"({"drop_on":"0x2021","count":1})"));
    auto departs = Zeroed<DepartList>();
    EXPECT_EQ(QELNET_Client_QueryDepartList(m_h, departs.get()), QELNET_ERR_TIMEOUT);
}

} // namespace
