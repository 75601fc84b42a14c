/*
 * Gathers the message and record codecs into one constant table, so that generic code can encode
 * or decode a type it knows only by name or by position. Two macros build the entries: each wraps
 * a typed encoder and decoder in adapters that take void pointers, and stores them beside the
 * field spec and the record size. Callers either walk the whole table through a span or look up
 * one entry by name, then call its function pointers with a record of the matching type. The table
 * is never modified, so lookups share no changing state.
 */
#include "sdk/messages/MessageCatalog.h"

#include "sdk/messages/AccountMessages.h"
#include "sdk/messages/DepartMessages.h"
#include "sdk/messages/DeviceMessages.h"
#include "sdk/messages/DeviceNotices.h"
#include "sdk/messages/DeviceServiceMessages.h"
#include "sdk/messages/DownloadMessages.h"
#include "sdk/messages/DvrConfigMessages.h"
#include "sdk/messages/FileSearchMessages.h"
#include "sdk/messages/ListQueries.h"
#include "sdk/messages/LogMessages.h"
#include "sdk/messages/LoginMessages.h"
#include "sdk/messages/OrgRecordCodecs.h"
#include "sdk/messages/RealPlayMessages.h"
#include "sdk/messages/SmsMessages.h"

#include <cstring>

// Everything in an entry derives from the one type name: LoginReq yields the text "LoginReq", the
// address of kLoginReqSpec, sizeof(LoginReq), and calls to EncodeLoginReq and DecodeLoginReq. A
// type therefore has to keep this naming pattern to be listed. The lambdas capture nothing, which
// is what lets them convert to the plain function pointers of CatalogEntry. Their casts from void
// are unchecked: the caller must pass a suitably aligned record of exactly this type, with at
// least the entry's size in bytes. The codec's own result is passed through unchanged.
#define QEL_CATALOG_MESSAGE(Name)                                                                  \
    CatalogEntry {                                                                                 \
#Name, &k##Name##Spec, sizeof(Name), false,                                                \
            [](const void* record, bsp::BStruct* body) {                                           \
                return Encode##Name(static_cast<const Name*>(record), body);                       \
            },                                                                                     \
            [](bsp::BStruct* body, void* record) {                                                 \
                return Decode##Name(body, static_cast<Name*>(record));                             \
            }       \
    }

// Record codecs return void, so these adapters supply the 1 that the shared function pointer type
// needs. That 1 is a constant and says nothing about which keys the body held; isRecord is true so
// that callers can tell it from a real result. Choosing the wrong macro is caught in one direction
// only: a void codec under QEL_CATALOG_MESSAGE does not compile, because its lambda would return
// void, while a message codec under this macro compiles and silently loses its result.
#define QEL_CATALOG_RECORD(Name)                                                                   \
    CatalogEntry {                                                                                 \
#Name, &k##Name##Spec, sizeof(Name), true,                                                 \
            [](const void* record, bsp::BStruct* body) {                                           \
                Encode##Name(static_cast<const Name*>(record), body);                              \
                return 1;                                                                          \
            },                                                                                     \
            [](bsp::BStruct* body, void* record) {                                                 \
                Decode##Name(body, static_cast<Name*>(record));                                    \
                return 1;                                                                          \
            }       \
    }

namespace codec {
namespace {

// A new message needs its header included above and one line here. A misspelled name fails to
// compile, but a message left out goes unnoticed by the compiler and is simply absent from the
// span and from lookups. Names should stay unique, since a lookup stops at the first match. The
// size is that of the C++ type, not of the encoded body: PTZPresetReq has an empty body, yet its
// entry still gives the full size of the record it inherits, and DepartRecord gives its packed 335
// bytes.
const CatalogEntry kCatalog[] = {
    // Login and heartbeat.
    QEL_CATALOG_MESSAGE(LoginReq),
    QEL_CATALOG_MESSAGE(LoginRsp),
    QEL_CATALOG_MESSAGE(LogoutReq),
    QEL_CATALOG_MESSAGE(HeartbeatReq),
    QEL_CATALOG_MESSAGE(HeartbeatRsp),
    QEL_CATALOG_MESSAGE(ModifyPasswordReq),
    QEL_CATALOG_MESSAGE(ModifyPasswordRsp),
    // Device notices.
    QEL_CATALOG_RECORD(DevReportRecord),
    QEL_CATALOG_RECORD(DevGpsRecord),
    QEL_CATALOG_RECORD(DevAlarmRecord),
    QEL_CATALOG_MESSAGE(DevStateNtf),
    QEL_CATALOG_MESSAGE(DevReportNtf),
    QEL_CATALOG_MESSAGE(DevGpsNtf),
    QEL_CATALOG_MESSAGE(DevAlarmNtf),
    // Department, device and camera records.
    QEL_CATALOG_RECORD(DepartRecord),
    QEL_CATALOG_RECORD(DeviceRecord),
    QEL_CATALOG_RECORD(DevCamRecord),
    // List queries.
    QEL_CATALOG_MESSAGE(QueryDepartListReq),
    QEL_CATALOG_MESSAGE(QueryDepartListRsp),
    QEL_CATALOG_MESSAGE(QueryUserListReq),
    QEL_CATALOG_MESSAGE(QueryUserListRsp),
    QEL_CATALOG_MESSAGE(QueryDevCamListReq),
    QEL_CATALOG_MESSAGE(QueryDevCamListRsp),
    QEL_CATALOG_MESSAGE(QueryRoleListReq),
    QEL_CATALOG_MESSAGE(QueryRoleListRsp),
    // Departments.
    QEL_CATALOG_MESSAGE(QueryDepartReq),
    QEL_CATALOG_MESSAGE(QueryDepartRsp),
    QEL_CATALOG_MESSAGE(AddDepartReq),
    QEL_CATALOG_MESSAGE(AddDepartRsp),
    QEL_CATALOG_MESSAGE(ModifyDepartReq),
    QEL_CATALOG_MESSAGE(ModifyDepartRsp),
    QEL_CATALOG_MESSAGE(DeleteDepartReq),
    QEL_CATALOG_MESSAGE(DeleteDepartRsp),
    // Devices and cameras.
    QEL_CATALOG_MESSAGE(QueryDeviceReq),
    QEL_CATALOG_MESSAGE(QueryDeviceRsp),
    QEL_CATALOG_MESSAGE(AddDeviceReq),
    QEL_CATALOG_MESSAGE(AddDeviceRsp),
    QEL_CATALOG_MESSAGE(ModifyDeviceReq),
    QEL_CATALOG_MESSAGE(ModifyDeviceRsp),
    QEL_CATALOG_MESSAGE(DeleteDeviceReq),
    QEL_CATALOG_MESSAGE(DeleteDeviceRsp),
    QEL_CATALOG_MESSAGE(QueryDevCamReq),
    QEL_CATALOG_MESSAGE(QueryDevCamRsp),
    QEL_CATALOG_MESSAGE(ModifyDevCamReq),
    QEL_CATALOG_MESSAGE(ModifyDevCamRsp),
    // Users and roles.
    QEL_CATALOG_RECORD(UserRecord),
    QEL_CATALOG_RECORD(RoleRecord),
    QEL_CATALOG_MESSAGE(QueryUserReq),
    QEL_CATALOG_MESSAGE(QueryUserRsp),
    QEL_CATALOG_MESSAGE(AddUserReq),
    QEL_CATALOG_MESSAGE(AddUserRsp),
    QEL_CATALOG_MESSAGE(ModifyUserReq),
    QEL_CATALOG_MESSAGE(ModifyUserRsp),
    QEL_CATALOG_MESSAGE(DeleteUserReq),
    QEL_CATALOG_MESSAGE(DeleteUserRsp),
    QEL_CATALOG_MESSAGE(QueryRoleReq),
    QEL_CATALOG_MESSAGE(QueryRoleRsp),
    QEL_CATALOG_MESSAGE(AddRoleReq),
    QEL_CATALOG_MESSAGE(AddRoleRsp),
    QEL_CATALOG_MESSAGE(ModifyRoleReq),
    QEL_CATALOG_MESSAGE(ModifyRoleRsp),
    QEL_CATALOG_MESSAGE(DeleteRoleReq),
    QEL_CATALOG_MESSAGE(DeleteRoleRsp),
    // SMS alarm-notification rules.
    QEL_CATALOG_RECORD(DevSmsRecord),
    QEL_CATALOG_MESSAGE(QueryDevSmsReq),
    QEL_CATALOG_MESSAGE(QueryDevSmsRsp),
    QEL_CATALOG_MESSAGE(AddDevSmsReq),
    QEL_CATALOG_MESSAGE(AddDevSmsRsp),
    QEL_CATALOG_MESSAGE(DeleteDevSmsReq),
    QEL_CATALOG_MESSAGE(DeleteDevSmsRsp),
    QEL_CATALOG_MESSAGE(ClearDevSmsReq),
    QEL_CATALOG_MESSAGE(ClearDevSmsRsp),
    // Live video and PTZ.
    QEL_CATALOG_MESSAGE(StartRealPlayReq),
    QEL_CATALOG_MESSAGE(StartRealPlayRsp),
    QEL_CATALOG_MESSAGE(StopRealPlayReq),
    QEL_CATALOG_MESSAGE(RealDataExpNtf),
    QEL_CATALOG_MESSAGE(RealPlayReadyReq),
    QEL_CATALOG_MESSAGE(PTZControlReq),
    QEL_CATALOG_MESSAGE(PTZControlWithSpeedReq),
    QEL_CATALOG_MESSAGE(PTZPresetReq),
    QEL_CATALOG_MESSAGE(PTZCruiseReq),
    // DVR configuration.
    QEL_CATALOG_RECORD(DvrConfigRecord),
    QEL_CATALOG_MESSAGE(GetDvrConfigReq),
    QEL_CATALOG_MESSAGE(GetDvrConfigRsp),
    QEL_CATALOG_MESSAGE(SetDvrConfigReq),
    QEL_CATALOG_MESSAGE(SetDvrConfigRsp),
    QEL_CATALOG_MESSAGE(ResetDvrConfigReq),
    QEL_CATALOG_MESSAGE(ResetDvrConfigRsp),
    // Device-file and recorded-file downloads.
    QEL_CATALOG_MESSAGE(DownDevFileReq),
    QEL_CATALOG_MESSAGE(DownDevFileRsp),
    QEL_CATALOG_MESSAGE(StopDevFileReq),
    QEL_CATALOG_MESSAGE(DevFileExpNtf),
    QEL_CATALOG_MESSAGE(DevFileNoticeNtf),
    QEL_CATALOG_MESSAGE(DevFileOverNtf),
    QEL_CATALOG_MESSAGE(DownRecFileReq),
    QEL_CATALOG_MESSAGE(DownRecFileRsp),
    QEL_CATALOG_MESSAGE(StopDownRecReq),
    QEL_CATALOG_MESSAGE(DownRecOverNtf),
    // Server time, playback, voice, serial port and the SMS client.
    QEL_CATALOG_MESSAGE(ServerTimeReq),
    QEL_CATALOG_MESSAGE(SyncServerTimeReq),
    QEL_CATALOG_MESSAGE(PlayBackFileReq),
    QEL_CATALOG_MESSAGE(StartVoiceTalkReq),
    QEL_CATALOG_MESSAGE(StopVoiceTalkReq),
    QEL_CATALOG_MESSAGE(SerialStartReq),
    QEL_CATALOG_MESSAGE(SmsCliRegReq),
    QEL_CATALOG_MESSAGE(SmsCliDataNtf),
    // Codec pairs without a command code.
    QEL_CATALOG_MESSAGE(SpareDevReq),
    QEL_CATALOG_MESSAGE(SpareDevRsp),
    QEL_CATALOG_MESSAGE(SpareDevNtf),
    QEL_CATALOG_MESSAGE(SparePortReq),
    QEL_CATALOG_MESSAGE(SparePortRsp),
    QEL_CATALOG_MESSAGE(SparePortNtf),
    // Picture capture and recorded-file search.
    QEL_CATALOG_RECORD(FileItem),
    QEL_CATALOG_MESSAGE(CapturePictureReq),
    QEL_CATALOG_MESSAGE(CapturePictureRsp),
    QEL_CATALOG_MESSAGE(FindFileReq),
    QEL_CATALOG_MESSAGE(FindFileRsp),
    // Log queries.
    QEL_CATALOG_RECORD(UsrLnkLogItem),
    QEL_CATALOG_RECORD(UsrActLogItem),
    QEL_CATALOG_RECORD(DevLnkLogItem),
    QEL_CATALOG_RECORD(DevActLogItem),
    QEL_CATALOG_RECORD(DevAlmLogItem),
    QEL_CATALOG_RECORD(DevFluxLogItem),
    QEL_CATALOG_MESSAGE(QueryServerLogReq),
    QEL_CATALOG_MESSAGE(QueryServerLogRsp),
    QEL_CATALOG_MESSAGE(QueryUsrLnkLogReq),
    QEL_CATALOG_MESSAGE(QueryUsrLnkLogRsp),
    QEL_CATALOG_MESSAGE(QueryUsrActLogReq),
    QEL_CATALOG_MESSAGE(QueryUsrActLogRsp),
    QEL_CATALOG_MESSAGE(QueryDevLnkLogReq),
    QEL_CATALOG_MESSAGE(QueryDevLnkLogRsp),
    QEL_CATALOG_MESSAGE(QueryDevActLogReq),
    QEL_CATALOG_MESSAGE(QueryDevActLogRsp),
    QEL_CATALOG_MESSAGE(QueryDevAlmLogReq),
    QEL_CATALOG_MESSAGE(QueryDevAlmLogRsp),
    QEL_CATALOG_MESSAGE(QueryDevFluxLogReq),
    QEL_CATALOG_MESSAGE(QueryDevFluxLogRsp),
    QEL_CATALOG_MESSAGE(QueryDevGpsLogReq),
    QEL_CATALOG_MESSAGE(QueryDevGpsLogRsp),
};

} // namespace

// The span only refers to the table and owns nothing. The table has static storage, so the span
// and pointers to its entries stay valid until the program ends.
std::span<const CatalogEntry> MessageCatalog() {
    // The span takes its length from the array type, so adding or removing an entry needs no
    // separate count.
    return kCatalog;
}

// Scans the table from the start and compares whole names with case taken into account:
// "HeartbeatRsp" is found at index 4 after four mismatches, while "heartbeatrsp" or "Heartbeat"
// gives null. The cost grows with the table, so code that uses an entry repeatedly can keep the
// returned pointer.
const CatalogEntry* FindCatalogEntry(const char* name) {
    // The null test comes before strcmp, which must not be given a null pointer. With a null name
    // no entry can match, and the loop runs out to the null result below.
    for (const auto& entry : kCatalog)
        if (name && std::strcmp(entry.name, name) == 0)
            return &entry;
    // An unknown name is an ordinary outcome, so callers must check the result before using its
    // spec or function pointers.
    return nullptr;
}

} // namespace codec
