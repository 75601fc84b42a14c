// Before QELNET_Client_Init every export refuses: -1 from those with a result, nothing from the
// others. (A program of its own: nothing in it may initialise the library.)
#include "sdk/client/exports/ZORClientSDK.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(NotInitialised, EveryExportWithAResultGivesMinusOne) {
    int handle = 7;
    DepartList departs{};
    int times[2] = {0, 0};
    const std::vector<std::pair<const char*, int>> results = {
        {"Create", QELNET_Client_Create(&handle)},
        {"Login", QELNET_Client_Login(1, "127.0.0.1", 1, "a", "b")},
        {"Login null texts", QELNET_Client_Login(1, nullptr, 1, nullptr, nullptr)},
        {"SetDevStateCB", QELNET_Client_SetDevStateCB(1, nullptr, nullptr)},
        {"SetMessageCB", QELNET_Client_SetMessageCB(1, nullptr, nullptr)},
        {"QueryDepartList", QELNET_Client_QueryDepartList(1, &departs)},
        {"QueryDevCamList null", QELNET_Client_QueryDevCamList(1, nullptr, nullptr)},
        {"AddDepart null", QELNET_Client_AddDepart(1, nullptr, nullptr)},
        {"DeleteUser null", QELNET_Client_DeleteUser(1, nullptr)},
        {"DownDevFile", QELNET_Client_DownDevFile(1, nullptr, nullptr, nullptr, nullptr)},
        {"GetDevFileSize", QELNET_Client_GetDevFileSize(1, 1, nullptr)},
        {"RealPlayReady 0", QELNET_Client_RealPlayReady(1, 0)},
        {"SyncServerTime null", QELNET_Client_SyncServerTime(1, nullptr)},
        {"RomUpdate", QELNET_Client_RomUpdate(1, "x")},
        {"PausePlayBack", QELNET_Client_PausePlayBack(1, 0)},
        {"QueryServerLog", QELNET_Client_QueryServerLog(1, times, times, nullptr)},
    };
    for (const auto& [name, result] : results)
        EXPECT_EQ(result, QELNET_ERR_NOT_INITIALISED) << name;
    EXPECT_EQ(handle, 7); // untouched

    // Those without a result do nothing (and must not crash).
    int rights = 5;
    QELNET_Client_GetRights(1, &rights, nullptr);
    QELNET_Client_Logout(1);
    QELNET_Client_Destroy(1);
    QELNET_Client_CancelAction(1);
    QELNET_Client_StopDownRec(1, 1);
    QELNET_Client_SmsCliReg(1);
    QELNET_Client_Cleanup();
    EXPECT_EQ(rights, 5);
}

} // namespace
