#include "manager/core/UserInfo.h"

#include "FakeSdk.h"

#include <gtest/gtest.h>

#include <cstring>

using fakesdk::Fake;

namespace {

class UserInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        fakesdk::Reset();
        CSingleton<CUserInfo>::CreateInstance();
        info = CSingleton<CUserInfo>::GetInstance();
        ASSERT_TRUE(info->Create());
        // The fixture's own Create is wiped from the record, so that tests see only their own
        // calls; the logout test relies on this when it expects no Create.
        Fake().calls.clear();
        Fake().handles.clear();
    }
    void TearDown() override { CSingleton<CUserInfo>::DestroyInstance(); }
    CUserInfo* info = nullptr;
};

TEST_F(UserInfoTest, SuccessfulLoginKeepsAccountServerRightsButNoPassword) {
    EXPECT_EQ(0, info->Login("10.0.0.1", 20000, "admin", "secret"));
    EXPECT_EQ(20000, Fake().loginPort);
    EXPECT_EQ("secret", Fake().loginPassword);
    EXPECT_EQ(CString(L"admin"), info->GetAccount());
    EXPECT_EQ(CString(L"10.0.0.1"), info->GetServerAddress());
    EXPECT_TRUE(info->IsAdministrator());
    EXPECT_EQ(3, info->GetLocalRights());
    EXPECT_EQ(0x0102, info->GetServerVersion());
    EXPECT_EQ(7, Fake().handles.back());
}

TEST_F(UserInfoTest, PortIsNarrowedTo16Bits) {
    // 0x10000 + 20000 is 85536; its low 16 bits are 20000 again.
    info->Login("h", 0x10000 + 20000, "a", "p");
    EXPECT_EQ(20000, Fake().loginPort);
}

TEST_F(UserInfoTest, FailedLoginChangesNothing) {
    ASSERT_EQ(0, info->Login("first", 20000, "admin", "pw"));
    for (int code : {-38, -34, -32, -8, -4, -35, -6, -400}) {
        Fake().loginCode = code;
        Fake().adminRights = 0;
        Fake().serverVer = 0x0300;
        EXPECT_EQ(code, info->Login("other", 20000, "someone", "x"));
        EXPECT_EQ(CString(L"admin"), info->GetAccount());
        EXPECT_EQ(CString(L"first"), info->GetServerAddress());
        EXPECT_TRUE(info->IsAdministrator());
        EXPECT_EQ(0x0102, info->GetServerVersion());
    }
}

TEST_F(UserInfoTest, NonAdministrator) {
    Fake().adminRights = 0;
    ASSERT_EQ(0, info->Login("h", 20000, "north", "pw"));
    EXPECT_FALSE(info->IsAdministrator());
}

TEST_F(UserInfoTest, ChineseTextsAreConvertedFromTheLegacyCodePage) {
    // "管理员" in code page 936.
    const char account[] = "\xB9\xDC\xC0\xED\xD4\xB1";
    ASSERT_EQ(0, info->Login("h", 20000, account, "pw"));
    EXPECT_EQ(CString(L"管理员"), info->GetAccount());
}

TEST_F(UserInfoTest, ListsAreCutToTheirCapacityAndReported) {
    for (int i = 0; i < 600; ++i)
        Fake().departs.push_back(fakesdk::Depart(i + 1, 0, "d"));
    for (int i = 0; i < 9000; ++i)
        Fake().devCams.push_back(fakesdk::Device(i + 1, 1, "T", "n", false));
    for (int i = 0; i < 200; ++i) {
        Fake().roles.push_back(fakesdk::Role(i + 1, 1, "r", 1));
        Fake().users.push_back(fakesdk::User(i + 1, 1, 1, "u", "n"));
    }
    // The stand-in writes the counts the server sent, beyond the buffers.
    Fake().departCount = 600;
    Fake().devCamCount = 9000;
    Fake().roleCount = 200;
    Fake().userCount = 200;
    ASSERT_EQ(0, info->QueryDepartList());
    ASSERT_EQ(0, info->QueryDevCamList());
    ASSERT_EQ(0, info->QueryRoleList());
    ASSERT_EQ(0, info->QueryUserList());
    EXPECT_EQ(512u, info->GetDepartList().size());
    EXPECT_EQ(8192u, info->GetDevCamList().size());
    EXPECT_EQ(128u, info->GetRoleList().size());
    EXPECT_EQ(128u, info->GetUserList().size());
    // What is left out is the server's count minus the capacity: 600 - 512 = 88, 9000 - 8192 = 808
    // and 200 - 128 = 72.
    EXPECT_EQ(88, info->GetLeftOut(CUserInfo::kDeparts));
    EXPECT_EQ(808, info->GetLeftOut(CUserInfo::kDevCams));
    EXPECT_EQ(72, info->GetLeftOut(CUserInfo::kRoles));
    EXPECT_TRUE(info->IsListFull(CUserInfo::kUsers));
    // The first entries are the ones kept, so the last ID is 512.
    EXPECT_EQ(512, info->GetDepartList().back().ID);
}

TEST_F(UserInfoTest, FullListIsReportedEvenWhenTheCountIsCapped) {
    for (int i = 0; i < 128; ++i)
        Fake().users.push_back(fakesdk::User(i + 1, 1, 1, "u", "n"));
    ASSERT_EQ(0, info->QueryUserList());
    // With exactly 128 users nothing is known to be missing, but a server that caps its count
    // would look the same. A full list is therefore reported on its own, apart from the number
    // left out.
    EXPECT_TRUE(info->IsListFull(CUserInfo::kUsers));
    EXPECT_EQ(0, info->GetLeftOut(CUserInfo::kUsers));
    Fake().users.pop_back();
    // Without this the second query would append its 127 users to the 128 already held.
    info->ClearLists();
    ASSERT_EQ(0, info->QueryUserList());
    EXPECT_FALSE(info->IsListFull(CUserInfo::kUsers));
}

TEST_F(UserInfoTest, DeviceRequestCarriesExactlyTheCachedDepartments) {
    Fake().departs = {fakesdk::Depart(4, 0, "a"), fakesdk::Depart(9, 4, "b"),
                      fakesdk::Depart(2, 0, "c")};
    // The departments must be fetched first, as the device request takes its IDs from the cached
    // list. They go out in list order, neither sorted nor limited to top departments.
    ASSERT_EQ(0, info->QueryDepartList());
    ASSERT_EQ(0, info->QueryDevCamList());
    EXPECT_EQ((std::vector<int>{4, 9, 2}), Fake().sentDepartIds);
}

TEST_F(UserInfoTest, SecondQueryAppends) {
    Fake().roles = {fakesdk::Role(1, 1, "a", 1), fakesdk::Role(2, 1, "b", 0)};
    ASSERT_EQ(0, info->QueryRoleList());
    ASSERT_EQ(0, info->QueryRoleList());
    // Two roles fetched twice give four entries: a query neither clears the list nor drops
    // duplicates, so a refresh needs ClearLists first.
    ASSERT_EQ(4u, info->GetRoleList().size());
    EXPECT_EQ(2, info->GetRoleList().back().ID);
}

TEST_F(UserInfoTest, FailedQueryKeepsEarlierEntries) {
    Fake().users = {fakesdk::User(1, 1, 1, "a", "A")};
    ASSERT_EQ(0, info->QueryUserList());
    // Results are set by function name, and this one takes effect only from the second query on.
    Fake().codes["QueryUserList"] = -6;
    EXPECT_EQ(-6, info->QueryUserList());
    EXPECT_EQ(1u, info->GetUserList().size());
}

TEST_F(UserInfoTest, LogoutEmptiesEverythingAndKeepsTheHandle) {
    Fake().departs = {fakesdk::Depart(1, 0, "a")};
    Fake().devCams = {fakesdk::Device(1, 1, "T1", "t", true)};
    Fake().roles = {fakesdk::Role(1, 1, "a", 1)};
    Fake().users = {fakesdk::User(1, 1, 1, "a", "A")};
    ASSERT_EQ(0, info->Login("srv", 20000, "admin", "pw"));
    ASSERT_EQ(0, info->QueryDepartList());
    ASSERT_EQ(0, info->QueryDevCamList());
    ASSERT_EQ(0, info->QueryRoleList());
    ASSERT_EQ(0, info->QueryUserList());
    info->Logout();
    EXPECT_EQ(1, Fake().Count("Logout"));
    EXPECT_TRUE(info->GetDepartList().empty());
    EXPECT_TRUE(info->GetDevCamList().empty());
    EXPECT_TRUE(info->GetRoleList().empty());
    EXPECT_TRUE(info->GetUserList().empty());
    EXPECT_FALSE(info->IsAdministrator());
    EXPECT_EQ(0, info->GetLocalRights());
    EXPECT_TRUE(info->GetAccount().IsEmpty());
    // The server address outlives the logout, while account, rights and lists are emptied.
    EXPECT_EQ(CString(L"srv"), info->GetServerAddress());
    ASSERT_EQ(0, info->Login("srv", 20000, "admin", "pw"));
    EXPECT_EQ(7, Fake().handles.back());
    // The second login reuses handle 7: Logout ends the session but does not destroy the client
    // object, so no new Create is needed.
    EXPECT_EQ(0, Fake().Count("Create"));
}

TEST_F(UserInfoTest, DestroyCancelsThenDestroys) {
    info->Destroy();
    // Must stop the test when it fails, since the unsigned size() - 2 below would wrap around on a
    // shorter list.
    ASSERT_GE(Fake().calls.size(), 2u);
    // Running actions are cancelled while the handle still exists; Destroy has to be the last
    // call.
    EXPECT_EQ("CancelAction", Fake().calls[Fake().calls.size() - 2]);
    EXPECT_EQ("Destroy", Fake().calls.back());
    EXPECT_EQ(7, Fake().handles.back());
}

TEST_F(UserInfoTest, ForwardersPutTheHandleFirstAndPassCodesThrough) {
    // Functions without a code set here return 0, as the last two calls show.
    Fake().codes["AddDepart"] = -41;
    Fake().codes["DeleteRole"] = -1;
    DepartRecord depart = {};
    int newId = 0;
    EXPECT_EQ(-41, info->AddDepart(&newId, &depart));
    EXPECT_EQ(-1, info->DeleteRole(3));
    DevCamRecord cam = {};
    EXPECT_EQ(0, info->ModifyDevCam(&cam));
    EXPECT_EQ(0, info->QueryUser("admin", nullptr));
    // Covers all four calls above, the failing ones included.
    for (int handle : Fake().handles)
        EXPECT_EQ(7, handle);
}

} // namespace
