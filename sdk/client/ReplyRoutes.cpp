/*
 * Maps a reply code to the size of its record and the function that decodes a body into it. The
 * rows form one constant table built at compile time, and a lookup is a binary search over it. The
 * search relies on strictly rising codes, which a compile-time check enforces. Decoders for
 * different record types share one table because each is wrapped in a function that takes an
 * untyped record pointer.
 */
#include "sdk/client/ReplyRoutes.h"

#include "sdk/client/CommandCode.h"
#include "sdk/messages/AccountMessages.h"
#include "sdk/messages/DepartMessages.h"
#include "sdk/messages/DeviceMessages.h"
#include "sdk/messages/DownloadMessages.h"
#include "sdk/messages/DvrConfigMessages.h"
#include "sdk/messages/FileSearchMessages.h"
#include "sdk/messages/ListQueries.h"
#include "sdk/messages/LogMessages.h"
#include "sdk/messages/LoginMessages.h"
#include "sdk/messages/RealPlayMessages.h"
#include "sdk/messages/SmsMessages.h"

#include <algorithm>
#include <array>

namespace {

// Gives every decoder the one signature that ReplyRoute stores. The decoder is a template
// argument, so each record type gets its own plain function, and a decoder for another record type
// does not compile.
template <typename Rsp, int (*Decode)(bsp::BStruct*, Rsp*)>
int DecodeAs(bsp::BStruct* body, void* record) {
    // The cast is unchecked: the caller must pass a record of the type in the same row, with at
    // least the row's size in bytes.
    return Decode(body, static_cast<Rsp*>(record));
}

// Builds a row from the code and the record type alone. The decoder's name is pasted together, so
// AddUserRsp selects DecodeAddUserRsp, and size and decoder cannot name different records.
#define QEL_REPLY_ROUTE(code, Rsp)                                                                 \
    ReplyRoute {                                                                                   \
        code, sizeof(Rsp), &DecodeAs<Rsp, Decode##Rsp>                                             \
    }

// Sorted by code.
constexpr auto kRoutes = std::to_array<ReplyRoute>({
    QEL_REPLY_ROUTE(CMD_MODIFY_PASSWORD_RSP, ModifyPasswordRsp),
    QEL_REPLY_ROUTE(CMD_QUERY_DEPART_LIST_RSP, QueryDepartListRsp),
    QEL_REPLY_ROUTE(CMD_QUERY_USER_LIST_RSP, QueryUserListRsp),
    QEL_REPLY_ROUTE(CMD_QUERY_DEV_CAM_LIST_RSP, QueryDevCamListRsp),
    QEL_REPLY_ROUTE(CMD_QUERY_ROLE_LIST_RSP, QueryRoleListRsp),
    QEL_REPLY_ROUTE(CMD_QUERY_DEPART_RSP, QueryDepartRsp),
    QEL_REPLY_ROUTE(CMD_ADD_DEPART_RSP, AddDepartRsp),
    QEL_REPLY_ROUTE(CMD_MODIFY_DEPART_RSP, ModifyDepartRsp),
    QEL_REPLY_ROUTE(CMD_DELETE_DEPART_RSP, DeleteDepartRsp),
    QEL_REPLY_ROUTE(CMD_QUERY_DEVICE_RSP, QueryDeviceRsp),
    QEL_REPLY_ROUTE(CMD_ADD_DEVICE_RSP, AddDeviceRsp),
    QEL_REPLY_ROUTE(CMD_MODIFY_DEVICE_RSP, ModifyDeviceRsp),
    QEL_REPLY_ROUTE(CMD_DELETE_DEVICE_RSP, DeleteDeviceRsp),
    QEL_REPLY_ROUTE(CMD_QUERY_DEV_CAM_RSP, QueryDevCamRsp),
    QEL_REPLY_ROUTE(CMD_MODIFY_DEV_CAM_RSP, ModifyDevCamRsp),
    QEL_REPLY_ROUTE(CMD_QUERY_USER_RSP, QueryUserRsp),
    QEL_REPLY_ROUTE(CMD_ADD_USER_RSP, AddUserRsp),
    QEL_REPLY_ROUTE(CMD_MODIFY_USER_RSP, ModifyUserRsp),
    QEL_REPLY_ROUTE(CMD_DELETE_USER_RSP, DeleteUserRsp),
    QEL_REPLY_ROUTE(CMD_QUERY_ROLE_RSP, QueryRoleRsp),
    QEL_REPLY_ROUTE(CMD_ADD_ROLE_RSP, AddRoleRsp),
    QEL_REPLY_ROUTE(CMD_MODIFY_ROLE_RSP, ModifyRoleRsp),
    QEL_REPLY_ROUTE(CMD_DELETE_ROLE_RSP, DeleteRoleRsp),
    // Device services, downloads and logs.
    QEL_REPLY_ROUTE(CMD_QUERY_DEV_SMS_RSP, QueryDevSmsRsp),
    QEL_REPLY_ROUTE(CMD_ADD_DEV_SMS_RSP, AddDevSmsRsp),
    QEL_REPLY_ROUTE(CMD_DELETE_DEV_SMS_RSP, DeleteDevSmsRsp),
    QEL_REPLY_ROUTE(CMD_CLEAR_DEV_SMS_RSP, ClearDevSmsRsp),
    QEL_REPLY_ROUTE(CMD_START_REAL_PLAY_RSP, StartRealPlayRsp),
    QEL_REPLY_ROUTE(CMD_CAPTURE_PICTURE_RSP, CapturePictureRsp),
    QEL_REPLY_ROUTE(CMD_FIND_FILE_RSP, FindFileRsp),
    QEL_REPLY_ROUTE(CMD_DOWN_DEV_FILE_RSP, DownDevFileRsp),
    QEL_REPLY_ROUTE(CMD_GET_DVR_CONFIG_RSP, GetDvrConfigRsp),
    QEL_REPLY_ROUTE(CMD_SET_DVR_CONFIG_RSP, SetDvrConfigRsp),
    QEL_REPLY_ROUTE(CMD_RESET_DVR_CONFIG_RSP, ResetDvrConfigRsp),
    QEL_REPLY_ROUTE(CMD_QUERY_SERVER_LOG_RSP, QueryServerLogRsp),
    QEL_REPLY_ROUTE(CMD_QUERY_USR_LNK_LOG_RSP, QueryUsrLnkLogRsp),
    QEL_REPLY_ROUTE(CMD_QUERY_USR_ACT_LOG_RSP, QueryUsrActLogRsp),
    QEL_REPLY_ROUTE(CMD_QUERY_DEV_LNK_LOG_RSP, QueryDevLnkLogRsp),
    QEL_REPLY_ROUTE(CMD_QUERY_DEV_ACT_LOG_RSP, QueryDevActLogRsp),
    QEL_REPLY_ROUTE(CMD_QUERY_DEV_ALM_LOG_RSP, QueryDevAlmLogRsp),
    QEL_REPLY_ROUTE(CMD_QUERY_DEV_FLUX_LOG_RSP, QueryDevFluxLogRsp),
    QEL_REPLY_ROUTE(CMD_QUERY_DEV_GPS_LOG_RSP, QueryDevGpsLogRsp),
    QEL_REPLY_ROUTE(CMD_DOWN_REC_FILE_RSP, DownRecFileRsp),
});

// Compares neighbours with >=, so a duplicate code fails as well as a falling one; of two equal
// codes the search would reach only the first.
constexpr bool SortedByCode() {
    for (size_t i = 1; i < kRoutes.size(); ++i)
        if (kRoutes[i - 1].code >= kRoutes[i].code)
            return false;
    return true;
}
// The order is that of the numeric values, not of the names. A row put in the wrong place stops
// the build instead of making lookups miss.
static_assert(SortedByCode(), "reply routes must stay sorted by code");

} // namespace

const ReplyRoute* FindReplyRoute(uint16_t code) {
    // Finds the first row whose code is not less than the wanted one, which may be a higher code
    // or the end.
    auto it = std::lower_bound(kRoutes.begin(), kRoutes.end(), code,
                               [](const ReplyRoute& r, uint16_t c) { return r.code < c; });
    // With codes 10, 20 and 30, a search for 25 stops at 30 and gives null, and 31 reaches the
    // end. The pointer refers to the constant table, so it stays valid and must not be freed.
    return it != kRoutes.end() && it->code == code ? &*it : nullptr;
}
