// The life cycle and the guards of the exported functions, without a server: handles, the
// initialised flag, null and over-long arguments, unknown handles, and requests on a client that
// has no connection.
#include "client_test_support.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using Results = std::vector<std::pair<std::string, int>>;

// Fixture for tests that run without a server. The manual clock is a member, so it is built before
// SetUp runs and destroyed after TearDown, and both resets happen while it exists.
class ClientLibraryTest : public ::testing::Test {
protected:
    // Init comes first because the tests need a ready library, and it reports ready with 1, not
    // with the 0 that the other calls use for success. If the assertion fails, GoogleTest skips
    // the test body. The reset then makes handles count from 1 again, which the tests with fixed
    // handle numbers rely on whatever ran before them.
    void SetUp() override {
        ASSERT_EQ(QELNET_Client_Init(), 1);
        clientlib::ResetForTesting();
    }
    // Clients left open by a test are not destroyed one by one; the reset here comes before the
    // next test's own SetUp.
    void TearDown() override { clientlib::ResetForTesting(); }
    clienttest::ManualTime m_time;
};

// SetUp has already called Init, so these are the second and third calls of this test. A repeated
// Init must answer 1 again and not report an error for being late.
TEST_F(ClientLibraryTest, InitTwiceIsReadyBothTimes) {
    EXPECT_EQ(QELNET_Client_Init(), 1);
    EXPECT_EQ(QELNET_Client_Init(), 1);
}

// A destroyed handle must stay dead: if its number were given out again, a caller holding the old
// value would silently act on a different client.
TEST_F(ClientLibraryTest, HandlesCountUpAndAreNeverReused) {
    int a = 0, b = 0, c = 0, d = 0;
    EXPECT_EQ(QELNET_Client_Create(&a), 0);
    EXPECT_EQ(QELNET_Client_Create(&b), 0);
    EXPECT_EQ(QELNET_Client_Create(&c), 0);
    // Exact numbers can be expected because SetUp has reset the library, so the first client gets
    // 1.
    EXPECT_EQ((std::vector<int>{a, b, c}), (std::vector<int>{1, 2, 3}));
    // Destroys the middle of three handles, so that a library filling gaps would hand out 2 again.
    // The next Create must give 4 instead, one past the highest number so far.
    QELNET_Client_Destroy(2);
    EXPECT_EQ(QELNET_Client_Create(&d), 0);
    EXPECT_EQ(d, 4);
    DepartList departs{};
    // The same dead handle is tried through a request and through a callback setter. Handle 3 must
    // still work afterwards, which shows that destroying 2 left its neighbour alone.
    EXPECT_EQ(QELNET_Client_QueryDepartList(2, &departs), QELNET_ERR_BAD_HANDLE);
    EXPECT_EQ(QELNET_Client_SetDevStateCB(2, nullptr, nullptr), QELNET_ERR_BAD_HANDLE);
    EXPECT_EQ(QELNET_Client_SetDevStateCB(3, nullptr, nullptr), 0);
    QELNET_Client_Destroy(2); // again: ignored
    // Handle 99 was never given out, while 2 was given out and destroyed. Destroy must put up with
    // both cases.
    QELNET_Client_Destroy(99);
}

// A null pointer here gives QELNET_ERR_NOT_INITIALISED although the library is ready, not the
// QELNET_ERR_NULL_ARG that other exports give for a missing pointer. A caller therefore cannot
// take this code as proof that Init was left out.
TEST_F(ClientLibraryTest, CreateWithoutAPointerIsRefused) {
    EXPECT_EQ(QELNET_Client_Create(nullptr), QELNET_ERR_NOT_INITIALISED);
    int handle = 0;
    EXPECT_EQ(QELNET_Client_Create(&handle), 0);
    EXPECT_EQ(handle, 1); // the refused call used up no handle
}

// Cleanup must not disturb clients that exist. After it, Init still answers 1, the handle count
// goes on (a is 1, so b is 2) and the older handle a is still accepted.
TEST_F(ClientLibraryTest, CleanupWhileLoadedKeepsTheLibraryReady) {
    int a = 0, b = 0;
    ASSERT_EQ(QELNET_Client_Create(&a), 0);
    QELNET_Client_Cleanup();
    EXPECT_EQ(QELNET_Client_Init(), 1);
    EXPECT_EQ(QELNET_Client_Create(&b), 0);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(QELNET_Client_SetDevStateCB(a, nullptr, nullptr), 0);
}

// The exception among the callback setters: the others give QELNET_ERR_BAD_HANDLE for an unknown
// handle. That is why SetMessageCB is tested on its own and does not appear in the table of the
// next test.
TEST_F(ClientLibraryTest, SetMessageCallbackSucceedsEvenForAnUnknownHandle) {
    EXPECT_EQ(QELNET_Client_SetMessageCB(12345, nullptr, nullptr), 0);
}

// Every export with a result, called with a handle that was never given out.
TEST_F(ClientLibraryTest, AnUnknownHandleGivesMinusFourHundred) {
    // No client is created in this test and SetUp has reset the library, so 77 cannot belong to
    // anyone.
    const int h = 77;
    // Real objects are passed wherever a pointer is required, because a null there would be
    // reported first as QELNET_ERR_NULL_ARG and the handle check would not be reached.
    DepartList departs{};
    // Stays null on purpose: QueryDevCamList and AddDevice must get as far as the handle check
    // without a camera list.
    DevCamList* cams = nullptr;
    DepartRecord depart{};
    DeviceRecord device{};
    DevCamRecord cam{};
    UserRecord user{};
    RoleRecord role{};
    int id = 0;
    unsigned task = 0;
    int times[2] = {0, 0};
    // A lambda without captures converts to a plain function pointer. It goes to SetDevStateCB
    // while the other setters get null, and the expected result is the same for both.
    auto cb = [](const char*, int, void*) {};
    // The calls run in order while the list is being built, before the first check. One wrong
    // result therefore does not keep the remaining exports from being called.
    const Results results = {
        {"Login", QELNET_Client_Login(h, "127.0.0.1", 1, "a", "b")},
        {"SetDevStateCB", QELNET_Client_SetDevStateCB(h, cb, nullptr)},
        {"SetDevReportCB", QELNET_Client_SetDevReportCB(h, nullptr, nullptr)},
        {"SetDevGpsCB", QELNET_Client_SetDevGpsCB(h, nullptr, nullptr)},
        {"SetDevAlarmCB", QELNET_Client_SetDevAlarmCB(h, nullptr, nullptr)},
        {"SetCliConStateCB", QELNET_Client_SetCliConStateCB(h, nullptr, nullptr)},
        {"SetRealDataCB", QELNET_Client_SetRealDataCB(h, nullptr, nullptr)},
        {"SetRealDataExpCB", QELNET_Client_SetRealDataExpCB(h, nullptr, nullptr)},
        {"SetDevFileDataCB", QELNET_Client_SetDevFileDataCB(h, nullptr, nullptr)},
        {"SetDevFileOverCB", QELNET_Client_SetDevFileOverCB(h, nullptr, nullptr)},
        {"SetDevFileExpCB", QELNET_Client_SetDevFileExpCB(h, nullptr, nullptr)},
        {"SetDownRecDataCB", QELNET_Client_SetDownRecDataCB(h, nullptr, nullptr)},
        {"SetDownRecOverCB", QELNET_Client_SetDownRecOverCB(h, nullptr, nullptr)},
        {"SetSmsCliDataCB", QELNET_Client_SetSmsCliDataCB(h, nullptr, nullptr)},
        {"ModifyPassword", QELNET_Client_ModifyPassword(h, "a", "b", "c")},
        {"QueryDepartList", QELNET_Client_QueryDepartList(h, &departs)},
        {"QueryDevCamList", QELNET_Client_QueryDevCamList(h, &departs, cams)},
        {"QueryUserList", QELNET_Client_QueryUserList(h, nullptr)},
        {"QueryRoleList", QELNET_Client_QueryRoleList(h, nullptr)},
        {"QueryDepart", QELNET_Client_QueryDepart(h, 1, &depart)},
        {"AddDepart", QELNET_Client_AddDepart(h, &depart, &id)},
        {"ModifyDepart", QELNET_Client_ModifyDepart(h, &depart)},
        {"DeleteDepart", QELNET_Client_DeleteDepart(h, 1, 0)},
        {"QueryDevice", QELNET_Client_QueryDevice(h, 1, &device)},
        {"AddDevice", QELNET_Client_AddDevice(h, &device, &id, cams)},
        {"ModifyDevice", QELNET_Client_ModifyDevice(h, &device)},
        {"DeleteDevice", QELNET_Client_DeleteDevice(h, 1, 0)},
        {"QueryDevCam", QELNET_Client_QueryDevCam(h, 1, &cam)},
        {"ModifyDevCam", QELNET_Client_ModifyDevCam(h, &cam)},
        {"QueryUser", QELNET_Client_QueryUser(h, "admin", &user)},
        {"AddUser", QELNET_Client_AddUser(h, &user, &id)},
        {"ModifyUser", QELNET_Client_ModifyUser(h, &user)},
        {"DeleteUser", QELNET_Client_DeleteUser(h, "admin")},
        {"QueryRole", QELNET_Client_QueryRole(h, 1, &role)},
        {"AddRole", QELNET_Client_AddRole(h, &role, &id)},
        {"ModifyRole", QELNET_Client_ModifyRole(h, &role)},
        {"DeleteRole", QELNET_Client_DeleteRole(h, 1)},
        {"DownDevFile", QELNET_Client_DownDevFile(h, "T001", "/a", "/tmp/x", &task)},
        {"StopDevFile", QELNET_Client_StopDevFile(h, 1)},
        {"GetDevFileSize", QELNET_Client_GetDevFileSize(h, 1, &id)},
        {"DownRecFile", QELNET_Client_DownRecFile(h, "T001", "/a", "/tmp/x", &task)},
        {"GetDownRecSize", QELNET_Client_GetDownRecSize(h, 1, &id)},
        {"QueryDevSms", QELNET_Client_QueryDevSms(h, "T001", nullptr)},
        {"DeleteDevSms", QELNET_Client_DeleteDevSms(h, 1)},
        {"ClearDevSms", QELNET_Client_ClearDevSms(h, "T001")},
        {"StartRealPlay", QELNET_Client_StartRealPlay(h, "T001", 1, &id)},
        {"RealPlayReady", QELNET_Client_RealPlayReady(h, 5)},
        {"StopRealPlay", QELNET_Client_StopRealPlay(h, "T001", 1)},
        {"PTZControl", QELNET_Client_PTZControl(h, "T001", 1, 0, 0, 0)},
        {"CapturePicture", QELNET_Client_CapturePicture(h, "T001")},
        {"GetDvrConfig", QELNET_Client_GetDvrConfig(h, "T001", nullptr)},
        {"ResetDvrConfig", QELNET_Client_ResetDvrConfig(h, "T001", 0)},
        {"PlayBackFile", QELNET_Client_PlayBackFile(h, "T001", "f", 0)},
        {"PausePlayBack", QELNET_Client_PausePlayBack(h, 0)},
        {"SetPosPlayBack", QELNET_Client_SetPosPlayBack(h, 0, 0)},
        {"StartVoiceTalk", QELNET_Client_StartVoiceTalk(h, "T001")},
        {"SerialStart", QELNET_Client_SerialStart(h, "T001", 0, 0)},
        {"SyncServerTime", QELNET_Client_SyncServerTime(h, "T001")},
        {"QueryServerLog", QELNET_Client_QueryServerLog(h, times, times, nullptr)},
        {"QueryDevGpsLog", QELNET_Client_QueryDevGpsLog(h, "T001", times, times, nullptr)},
    };
    // EXPECT rather than ASSERT, so one run names each export that gives a different code.
    for (const auto& [name, result] : results)
        EXPECT_EQ(result, QELNET_ERR_BAD_HANDLE) << name;
}

// Required pointers are checked before the handle, so an unknown handle still gives -11.
TEST_F(ClientLibraryTest, RequiredNullPointersGiveMinusEleven) {
    // A live handle is needed beside the unknown one: with 999 alone the test could not show that
    // the null check also works for a client that exists.
    int h = 0;
    ASSERT_EQ(QELNET_Client_Create(&h), 0);
    int id = 0;
    unsigned task = 0;
    int times[2] = {0, 0};
    // The same table runs for a live handle and for 999. With 999 both the handle and an argument
    // are wrong, and the expected QELNET_ERR_NULL_ARG fixes which of the two is reported.
    for (int handle : {h, 999}) {
        // Each row leaves out one required argument and fills in the other required ones. In
        // RealPlayReady the number 0 counts as missing in the same way; with 5 and an unknown
        // handle the previous test gets QELNET_ERR_BAD_HANDLE instead.
        const Results results = {
            {"Login server", QELNET_Client_Login(handle, nullptr, 1, "a", "b")},
            {"Login user", QELNET_Client_Login(handle, "127.0.0.1", 1, nullptr, "b")},
            {"Login password", QELNET_Client_Login(handle, "127.0.0.1", 1, "a", nullptr)},
            {"ModifyPassword", QELNET_Client_ModifyPassword(handle, "a", nullptr, "c")},
            {"QueryDevCamList", QELNET_Client_QueryDevCamList(handle, nullptr, nullptr)},
            {"AddDepart", QELNET_Client_AddDepart(handle, nullptr, &id)},
            {"ModifyDepart", QELNET_Client_ModifyDepart(handle, nullptr)},
            {"AddDevice", QELNET_Client_AddDevice(handle, nullptr, &id, nullptr)},
            {"ModifyDevice", QELNET_Client_ModifyDevice(handle, nullptr)},
            {"ModifyDevCam", QELNET_Client_ModifyDevCam(handle, nullptr)},
            {"QueryUser", QELNET_Client_QueryUser(handle, nullptr, nullptr)},
            {"AddUser", QELNET_Client_AddUser(handle, nullptr, &id)},
            {"ModifyUser", QELNET_Client_ModifyUser(handle, nullptr)},
            {"DeleteUser", QELNET_Client_DeleteUser(handle, nullptr)},
            {"AddRole", QELNET_Client_AddRole(handle, nullptr, &id)},
            {"ModifyRole", QELNET_Client_ModifyRole(handle, nullptr)},
            {"DownDevFile", QELNET_Client_DownDevFile(handle, "T001", "/a", nullptr, &task)},
            {"DownRecFile", QELNET_Client_DownRecFile(handle, "T001", "/a", "/tmp/x", nullptr)},
            {"GetDownRecSize", QELNET_Client_GetDownRecSize(handle, 1, nullptr)},
            {"StartRealPlay", QELNET_Client_StartRealPlay(handle, "T001", 1, nullptr)},
            {"RealPlayReady 0", QELNET_Client_RealPlayReady(handle, 0)},
            {"RomUpdate", QELNET_Client_RomUpdate(handle, nullptr)},
            {"FindFile", QELNET_Client_FindFile(handle, nullptr, nullptr)},
            {"SetDvrConfig", QELNET_Client_SetDvrConfig(handle, "T001", nullptr)},
            {"QueryUsrLnkLog", QELNET_Client_QueryUsrLnkLog(handle, "a", nullptr, times, nullptr)},
        };
        for (const auto& [name, result] : results)
            EXPECT_EQ(result, QELNET_ERR_NULL_ARG) << name << " handle " << handle;
        // Kept out of the table because a missing device id has a code of its own here,
        // QELNET_ERR_NULL_DEVID. It too is reported before the unknown handle.
        EXPECT_EQ(QELNET_Client_SyncServerTime(handle, nullptr), QELNET_ERR_NULL_DEVID);
    }
}

// An over-long text gives the same code as a null one, so a caller cannot tell the two apart by
// the result. Cutting the text instead would send a request for a different account or server.
TEST_F(ClientLibraryTest, OverLongTextsAreRefusedNotCut) {
    int h = 0;
    ASSERT_EQ(QELNET_Client_Create(&h), 0);
    // The lengths are 100 characters for the server, 21 for the account, 23 for the password and
    // 101 for the first argument of ModifyPassword. A change to the limits in the library has to
    // be matched here.
    const std::string server100(100, '1');
    const std::string user21(21, 'u');
    const std::string password23(23, 'p');
    const std::string code101(101, 'c');
    // Each call has one over-long text and short values for the rest, so the refusal can only come
    // from that text. The account limit is checked in three exports that take an account: Login,
    // QueryUser and DeleteUser.
    EXPECT_EQ(QELNET_Client_Login(h, server100.c_str(), 1, "a", "b"), QELNET_ERR_NULL_ARG);
    EXPECT_EQ(QELNET_Client_Login(h, "127.0.0.1", 1, user21.c_str(), "b"), QELNET_ERR_NULL_ARG);
    EXPECT_EQ(QELNET_Client_Login(h, "127.0.0.1", 1, "a", password23.c_str()), QELNET_ERR_NULL_ARG);
    EXPECT_EQ(QELNET_Client_QueryUser(h, user21.c_str(), nullptr), QELNET_ERR_NULL_ARG);
    EXPECT_EQ(QELNET_Client_DeleteUser(h, user21.c_str()), QELNET_ERR_NULL_ARG);
    EXPECT_EQ(QELNET_Client_ModifyPassword(h, code101.c_str(), "a", "b"), QELNET_ERR_NULL_ARG);
}

// Nothing is connected: a request cannot be sent and returns at once (no wait runs, so the
// manual clock never moves and the call still returns).
TEST_F(ClientLibraryTest, RequestsWithoutAConnectionAreNotSent) {
    int h = 0;
    ASSERT_EQ(QELNET_Client_Create(&h), 0);
    DepartList departs{};
    // A marker value: if the failed query cleared or filled the list, the count would no longer be
    // 3.
    departs.DepartCount = 3;
    DepartRecord depart{};
    UserRecord user{};
    // The arguments pass the earlier checks, so the missing connection is what is reported. The
    // null camera list and the null id for AddUser are accepted as well, which shows that these
    // outputs are optional.
    const Results results = {
        {"QueryDepartList", QELNET_Client_QueryDepartList(h, &departs)},
        {"QueryDevCamList", QELNET_Client_QueryDevCamList(h, &departs, nullptr)},
        {"QueryDepart", QELNET_Client_QueryDepart(h, 1, &depart)},
        {"ModifyPassword", QELNET_Client_ModifyPassword(h, "admin", "a", "b")},
        {"AddUser", QELNET_Client_AddUser(h, &user, nullptr)},
        {"DeleteRole", QELNET_Client_DeleteRole(h, 1)},
    };
    for (const auto& [name, result] : results)
        EXPECT_EQ(result, QELNET_ERR_SEND) << name;
    // The unary plus hands EXPECT_EQ a temporary copy of the count, not a reference to the field
    // itself, which a packed struct would not allow.
    EXPECT_EQ(+departs.DepartCount, 3); // untouched
    // Logout without a connection sends nothing and does nothing else.
    QELNET_Client_Logout(h);
    // Starting at -5 shows that the getters really write: without a session they must set 0, not
    // leave the caller's variables as they were.
    int admin = -5, local = -5, version = -5, appVer = -5, appDate = -5;
    QELNET_Client_GetRights(h, &admin, &local);
    QELNET_Client_GetServerVer(h, &version);
    QELNET_Client_GetAppInfo(h, &appVer, &appDate);
    // Comparing the five values as one vector prints them all together when one of them is wrong.
    EXPECT_EQ((std::vector<int>{admin, local, version, appVer, appDate}),
              (std::vector<int>{0, 0, 0, 0, 0}));
    QELNET_Client_GetRights(h, nullptr, nullptr); // skipped
}

// The device-service exports are in place but send nothing yet: each reports a specified code,
// none pretends success; the playback controls, which send nothing by design, succeed.
TEST_F(ClientLibraryTest, DeviceServiceExportsReportWhatTheyDid) {
    int h = 0;
    ASSERT_EQ(QELNET_Client_Create(&h), 0);
    int id = 0;
    unsigned task = 0;
    int times[2] = {20240101, 0};
    // The same exports gave QELNET_ERR_BAD_HANDLE for an unknown handle. Here the handle is live,
    // so they get past that check and must report that nothing was sent.
    const Results notSent = {
        {"QueryDevSms", QELNET_Client_QueryDevSms(h, "T001", nullptr)},
        {"StartRealPlay", QELNET_Client_StartRealPlay(h, "T001", 1, &id)},
        {"CapturePicture", QELNET_Client_CapturePicture(h, "T001")},
        {"SyncServerTime", QELNET_Client_SyncServerTime(h, "T001")},
        {"QueryDevGpsLog", QELNET_Client_QueryDevGpsLog(h, "T001", times, times, nullptr)},
    };
    for (const auto& [name, result] : notSent)
        EXPECT_EQ(result, QELNET_ERR_SEND) << name;
    EXPECT_EQ(task, 0u);
    EXPECT_EQ(QELNET_Client_StopDevFile(h, 1), 0); // no reply is awaited
    // No download was started on this client, so task 1 does not exist. That has its own code,
    // different from the one for an unknown handle.
    EXPECT_EQ(QELNET_Client_GetDevFileSize(h, 1, &id), QELNET_ERR_NO_TASK);
    EXPECT_EQ(QELNET_Client_GetDownRecSize(h, 1, &id), QELNET_ERR_NO_TASK);
    // h is a live handle here, so from RomUpdate this code does not mean that the client is
    // unknown. With null data the same export gives QELNET_ERR_NULL_ARG.
    EXPECT_EQ(QELNET_Client_RomUpdate(h, "data"), QELNET_ERR_BAD_HANDLE);
    // Both playback controls succeed without a connection, but they still check the handle: with
    // an unknown one they give QELNET_ERR_BAD_HANDLE.
    EXPECT_EQ(QELNET_Client_PausePlayBack(h, 1), 0);
    EXPECT_EQ(QELNET_Client_SetPosPlayBack(h, 1, 50), 0);
    // No result is checked for these two; they just have to return on a client that has nothing
    // running.
    QELNET_Client_StopDownRec(h, 1);
    QELNET_Client_SmsCliReg(h);
}

} // namespace
