// The pages' messages (ids of the program's string table) and how they are shown.
#pragma once

#include <platform/types.h>

enum PageMessage : UINT {
    kMsgConfirmDeleteDepart = 40001,
    kMsgDepartDeleteFailed = 40002,
    kMsgDepartNameEmpty = 40003,
    kMsgDepartSaveFailed = 40004,
    kMsgDepartExists = 40005,
    kMsgDepartAdded = 40006,
    kMsgDepartModified = 40007,
    kMsgDepartHasChildren = 40008,
    kMsgConfirmDeleteDevice = 40011,
    kMsgDeviceDeleteFailed = 40012,
    kMsgDeviceNumberEmpty = 40013,
    kMsgDeviceNameEmpty = 40014,
    kMsgDeviceSaveFailed = 40015,
    kMsgDeviceExists = 40016,
    kMsgDeviceAdded = 40017,
    kMsgDeviceModified = 40018,
    kMsgChannelModified = 40031,
    kMsgChannelSaveFailed = 40032,
    kMsgUserCodeEmpty = 40051,
    kMsgUserNameEmpty = 40052,
    kMsgUserAddFailed = 40053,
    kMsgUserExists = 40054,
    kMsgUserAdded = 40055,
    kMsgUserModified = 40056,
    kMsgUserModifyFailed = 40057,
    kMsgPasswordsDiffer = 40058,
    kMsgRoleNameEmpty = 40059,
    kMsgRoleExists = 40060,
    kMsgRoleModifyFailed = 40061,
    kMsgRoleModified = 40062,
    kMsgRoleAdded = 40063,
    kMsgRoleAddFailed = 40064,
    kMsgConfirmDeleteUser = 40065,
    kMsgUserDeleteFailed = 40066,
    kMsgConfirmDeleteRole = 40067,
    kMsgRoleDeleteFailed = 40068,
    kMsgPasswordEmpty = 40069,
    // The record could not be read: the page is cleared and cannot save.
    kMsgQueryFailed = 40090,
    // A text does not fit its record field in the legacy code page.
    kMsgTextTooLong = 40091,
};

// A message box with the program's caption, the text of the string id and the type; the button.
int ShowPageMessage(HWND owner, UINT id, UINT type);
