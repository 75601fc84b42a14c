/*
 * Fills the department tree with devices and their channels and keeps the devices' icons and texts
 * up to date. The departments must be in place first, then each device before its channels, since
 * every entry looks up its parent when it is added. Devices enter the index by device number, and
 * later changes to a device or a channel start from that lookup. New devices take the same path
 * from a DeviceRecord instead of a list entry.
 */
#include "manager/trees/CDevCamTree.h"

#include "manager/trees/ClientMenus.h"
#include "manager/trees/RecordText.h"
#include "manager/trees/TextCut.h"

#include <foundations/LanguageMgr.h>

#include <algorithm>

using namespace ZeDiruvu;

namespace {

// Makes the record copy that the item will own, so the caller's entry is not needed afterwards.
// Name and number are cut to the sizes of the copy; devices pass channel 0, as only channels have
// a number of their own.
ItemDescriptor DevCamDescriptor(int16_t kind, int16_t added, int32_t id, const char* name,
                                size_t nameSize, const char* devNum, size_t devNumSize,
                                uint8_t channel) {
    DevCamCopy copy;
    copy.id = id;
    CopyTextCut(copy.name, sizeof copy.name, name, nameSize);
    CopyTextCut(copy.devNum, sizeof copy.devNum, devNum, devNumSize);
    copy.channel = channel;
    return ItemDescriptor{kind, added, copy};
}

} // namespace

CStringW CDevCamTree::RootText() {
    return CLanguageMgr::LoadResString(IDS_ALL_DEVICES);
}

void CDevCamTree::AddDevCamEntry(const DevCamItem& entry) {
    // A nonzero Master marks the device itself; any other entry is a channel of the device with
    // the same DevID.
    if (entry.Master) {
        HTREEITEM depart = FindDepart(entry.DepID);
        if (!depart)
            return;
        HTREEITEM item = InsertRecordItem(
            RecordText(entry.Name), entry.Online ? kIconDeviceOnline : kIconDeviceOffline, depart,
            DevCamDescriptor(kItemDevice, 0, entry.ID, entry.Name, sizeof entry.Name, entry.DevID,
                             sizeof entry.DevID, 0));
        // The index keeps the first item of a number. If two devices come with the number "A1",
        // both are shown, but channels and later lookups for "A1" go to the first.
        AddDeviceIndex(entry.DevID, item);
        return;
    }
    HTREEITEM device = FindDevice(entry.DevID);
    if (!device)
        return;
    // Channels get no index entry: FindChannel walks the children of the device and compares the
    // channel number.
    InsertRecordItem(RecordText(entry.Name),
                     entry.Online ? kIconChannelOnline : kIconChannelOffline, device,
                     DevCamDescriptor(kItemChannel, 0, entry.ID, entry.Name, sizeof entry.Name,
                                      entry.DevID, sizeof entry.DevID, entry.Port));
}

void CDevCamTree::OnDeviceState(const char* devNum, int online) {
    SetDeviceImage(devNum, online ? kIconDeviceOnline : kIconDeviceOffline);
}

BOOL CDevCamTree::SetDeviceImage(const char* devNum, int image) {
    // The image is set for both the normal and the selected state, so selecting a device does not
    // hide whether it is on line.
    HTREEITEM item = FindDevice(devNum);
    return item ? SetItemImage(item, image, image) : FALSE;
}

BOOL CDevCamTree::SetDeviceText(const char* devNum, LPCWSTR text) {
    return SetFoundText(FindDevice(devNum), text);
}

BOOL CDevCamTree::SetChannelText(const char* devNum, int channel, LPCWSTR text) {
    return SetFoundText(FindChannel(devNum, static_cast<uint8_t>(channel)), text);
}

HTREEITEM CDevCamTree::AddDeviceItem(const DeviceRecord& record, const DevCamList* channels) {
    // There is no fallback to the root here, unlike for departments: a device must have a
    // department above it.
    HTREEITEM depart = FindDepart(record.DepID);
    if (!depart)
        return nullptr;
    HTREEITEM device = InsertRecordItem(RecordText(record.Name), kIconDeviceOffline, depart,
                                        DevCamDescriptor(kItemDevice, 1, record.ID, record.Name,
                                                         sizeof record.Name, record.DevID,
                                                         sizeof record.DevID, 0));
    if (!device)
        return nullptr;
    // Index the device as soon as it exists, so that it can be found by number like those from the
    // list.
    AddDeviceIndex(record.DevID, device);
    if (channels) {
        // The count comes with the list, so it is held within the array: -1 gives no channels, and
        // a count above DEV_CAM_LIST_CAPACITY stops at the last element.
        const int count = std::clamp<int32_t>(channels->DevCnt, 0, DEV_CAM_LIST_CAPACITY);
        for (int i = 0; i < count; ++i) {
            const DevCamItem& entry = channels->Items[i];
            // The number is taken from the device's record and not from the entry, so that the key
            // of each channel leads back to this device. The icon is off line whatever the entry's
            // Online says, to match the device.
            InsertRecordItem(RecordText(entry.Name), kIconChannelOffline, device,
                             DevCamDescriptor(kItemChannel, 0, entry.ID, entry.Name,
                                              sizeof entry.Name, record.DevID, sizeof record.DevID,
                                              entry.Port));
        }
    }
    // Expanding comes after the channels are inserted, when the device has children to show.
    Expand(device, TVE_EXPAND);
    SelectItem(device);
    EnsureVisible(device);
    return device;
}

BOOL CDevCamTree::DeleteDeviceItem(const char* devNum) {
    HTREEITEM item = FindDevice(devNum);
    return item ? DeleteItem(item) : FALSE;
}

bool CDevCamTree::GetItemMenu(const ItemDescriptor& descriptor, UINT* menu,
                              UINT* removeCommand) const {
    *removeCommand = 0;
    if (descriptor.kind == kItemRoot || descriptor.kind == kItemDepart) {
        *menu = IDR_MENU_DEPART_DEVICE;
        // A device needs a department to go under, so the root's menu loses the command; the
        // caller reads 0 as nothing to remove.
        if (descriptor.kind == kItemRoot)
            *removeCommand = ID_DEVICE_ADD;
        return true;
    }
    if (descriptor.kind == kItemDevice) {
        *menu = IDR_MENU_DEVICE;
        return true;
    }
    // Channels and other kinds have no menu; `menu` is left unset, so it may be read only after
    // true.
    return false;
}

BOOL CDevCamTree::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_RBUTTONDOWN) {
        // The holder stays in scope until the handler has returned and its result is stored.
        // Members are not touched after that.
        CDxRefHolder<CDevCamTree> hold(this);
        m_msgHandled = TRUE;
        *result = OnItemRButtonDown(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return TRUE;
    }
    return CDepartTree::ProcessMessage(message, wParam, lParam, result);
}
