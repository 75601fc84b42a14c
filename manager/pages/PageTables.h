// The pages' field tables and the role page's rights boxes: which control shows which member.
#pragma once

#include "manager/pages/PageField.h"
#include "manager/pages/PageServices.h"

#include <cstdint>
#include <span>

// Controls of the pages that are not record members.
enum PageControlId : UINT {
    // Device side (tab 10223: page 1 department, 2 device, 3 channel).
    kDevicePagesTab = 10223,
    kDepartParent = 20102, // parent's name; data: ParentID
    kDepartCloseButton = 20151,
    kDepartSaveButton = 20152,
    kDeviceNumber = 20201, // data: the device's id
    kDeviceName = 20202,
    kDeviceCombo1 = 20203,
    kDeviceCombo2 = 20204,
    kDeviceDepart = 20210, // department's name; data: DepID
    kDeviceCloseButton = 20251,
    kDeviceSaveButton = 20252,
    kChannelNumber = 20301, // data: CamID
    kChannelName = 20302,
    kChannelDevice = 20303, // device's name; data: the device's id
    kChannelSaveButton = 20351,
    kChannelCloseButton = 20352,
    kDepartName = 20101, // data: the department's id
    // User side (tab 10224: page 1 role, 2 user).
    kUserPagesTab = 10224,
    kUserCode = 20401, // data: the user's id
    kUserName = 20402, // data: DepID
    kUserPassword = 20403,
    kUserPasswordAgain = 20404,
    kUserRole = 20411, // role's name; data: RoleID
    kUserCloseButton = 20431,
    kUserSaveButton = 20432,
    kRoleName = 20501,   // data: the role's id
    kRoleDepart = 20502, // department's name; data: DepID
    kRoleReservedBox = 20517,
    kRoleCloseButton = 20531,
    kRoleSaveButton = 20532,
};

enum PageIndex : int {
    kNoPage = 0,
    kDepartPage = 1,
    kDevicePage = 2,
    kChannelPage = 3,
    kRolePage = 1,
    kUserPage = 2,
};

extern const PageField kDepartFields[4];
extern const PageField kDeviceFields[12];
extern const PageField kChannelFields[4];
extern const PageField kUserFields[11];
extern const PageField kRoleFields[3];

// A check box of the role page and the bit it stands for.
struct RightsBox {
    UINT id;
    int32_t bit;
};
extern const RightsBox kLocalRightsBoxes[8];
extern const RightsBox kAdminRightsBoxes[6];
// The bits the boxes show; the page keeps every other bit of a queried role.
constexpr int32_t kLocalRightsShown = 0xFF;
constexpr int32_t kAdminRightsShown = 0x77;
// The administrator group, shown only for a role with administrator rights.
extern const UINT kAdminGroup[8];
