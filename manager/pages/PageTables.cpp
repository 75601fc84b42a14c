/*
 * Ties the controls of the record pages to record members. Each PAGE_FIELD row names the record
 * type, the control id, the kind of conversion, the member and whether the control is editable or
 * only shown. The rights boxes are kept apart from the field rows, because many boxes share one
 * number and each stands for a single bit of it.
 */
#include "manager/pages/PageTables.h"

const PageField kDepartFields[4] = {
    PAGE_FIELD(DepartRecord, 20101, Text, Name, kEditable),
    PAGE_FIELD(DepartRecord, 20103, Text, Memo, kEditable),
    PAGE_FIELD(DepartRecord, 20104, Text, Creator, kShown),
    PAGE_FIELD(DepartRecord, 20105, Date, CreateDate, kShown),
};

// 20201 is editable on a new device only; on an existing one it is read-only and its text stays
// the queried one, so its bytes are kept.
const PageField kDeviceFields[12] = {
    PAGE_FIELD(DeviceRecord, 20201, Text, DevID, kEditable),
    PAGE_FIELD(DeviceRecord, 20202, Text, Name, kEditable),
    PAGE_FIELD(DeviceRecord, 20205, Int8, SCam, kShown),
    PAGE_FIELD(DeviceRecord, 20206, Int8, TCam, kShown),
    PAGE_FIELD(DeviceRecord, 20207, Text, Admin, kEditable),
    PAGE_FIELD(DeviceRecord, 20208, Text, AdminTel, kEditable),
    PAGE_FIELD(DeviceRecord, 20213, Text, Owner, kEditable),
    PAGE_FIELD(DeviceRecord, 20209, Text, Memo, kEditable),
    PAGE_FIELD(DeviceRecord, 20211, Text, Creator, kShown),
    PAGE_FIELD(DeviceRecord, 20212, Date, CreateDate, kShown),
    PAGE_FIELD(DeviceRecord, 20214, Text, GpsLng, kEditable),
    PAGE_FIELD(DeviceRecord, 20215, Text, GpsLat, kEditable),
};

// The device number and the channel number say which camera the record is, so they are only shown;
// the name and the memo are what the user can change.
const PageField kChannelFields[4] = {
    PAGE_FIELD(DevCamRecord, 20305, Text, DevID, kShown),
    PAGE_FIELD(DevCamRecord, 20301, Int32, Number, kShown),
    PAGE_FIELD(DevCamRecord, 20302, Text, Name, kEditable),
    PAGE_FIELD(DevCamRecord, 20304, Text, Memo, kEditable),
};

// Phone is one field: the record sends it as one text from its first byte.
const PageField kUserFields[11] = {
    PAGE_FIELD(UserRecord, 20401, Text, Code, kEditable),
    PAGE_FIELD(UserRecord, 20402, Text, Name, kEditable),
    PAGE_FIELD(UserRecord, 20403, Text, Pwd, kEditable),
    PAGE_FIELD(UserRecord, 20405, Int32, LoginTimes, kShown),
    PAGE_FIELD(UserRecord, 20406, Text, Phone, kEditable),
    PAGE_FIELD(UserRecord, 20408, Text, EMail, kEditable),
    PAGE_FIELD(UserRecord, 20409, Text, Addr, kEditable),
    PAGE_FIELD(UserRecord, 20410, Date, ExpireDate, kShown),
    PAGE_FIELD(UserRecord, 20412, Text, Memo, kEditable),
    PAGE_FIELD(UserRecord, 20413, Text, Creator, kShown),
    PAGE_FIELD(UserRecord, 20414, Date, CreateDate, kShown),
};

// The role's rights have no row here: they go through the two box tables below.
const PageField kRoleFields[3] = {
    PAGE_FIELD(RoleRecord, 20501, Text, Name, kEditable),
    PAGE_FIELD(RoleRecord, 20518, Text, Creator, kShown),
    PAGE_FIELD(RoleRecord, 20519, Date, CreateDate, kShown),
};

// The eight bits add up to 0xFF, which is kLocalRightsShown. A box added or removed here needs the
// same change in that mask, since the mask decides which bits come from the boxes and which are
// kept from the queried role.
const RightsBox kLocalRightsBoxes[8] = {
    {20503, 0x01}, {20504, 0x02}, {20505, 0x04}, {20506, 0x08},
    {20507, 0x10}, {20508, 0x20}, {20509, 0x40}, {20510, 0x80},
};

// No box stands for 0x08, so the bits add up to 0x07 + 0x70 = 0x77, the value of
// kAdminRightsShown. Bit 0x08 of a queried role is therefore among those the page keeps.
const RightsBox kAdminRightsBoxes[6] = {
    {20511, 0x01}, {20512, 0x02}, {20513, 0x04}, {20514, 0x10}, {20515, 0x20}, {20516, 0x40},
};

// The six boxes above plus 20525 and 20526, which have no bit in kAdminRightsBoxes.
const UINT kAdminGroup[8] = {20511, 20512, 20513, 20525, 20514, 20515, 20516, 20526};
