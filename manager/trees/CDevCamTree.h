// "devcamtree": the device tab's tree of departments, their devices (the recorders) and each
// device's camera channels. Icons show the online state; device-state notices change the device's
// icon. Devices are added under the department of their record and found by device number.
#pragma once

#include "manager/trees/CDepartTree.h"

// Frames of the tree's "iconskin".
enum DevCamIcon {
    kIconDepart = 0,
    kIconDeviceOnline = 1,
    kIconDeviceOffline = 2,
    kIconChannelOnline = 3,
    kIconChannelOffline = 4,
};

// String of the root: "all devices".
constexpr UINT IDS_ALL_DEVICES = 31001;

class CDevCamTree : public CDepartTree {
public:
    static LPCSTR GetTagName() { return "devcamtree"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    LPCSTR GetBaseClassName() const override { return CDepartTree::GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override {
        return ZeDiruvu::DxTagEquals(GetTagName(), tag) || CDepartTree::IsKindOf(tag);
    }
    BOOL ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    // Empties the tree and fills it: the departments, each device under its department (skipped
    // when the department is unknown), each channel under its device (skipped when the device
    // is unknown or comes later). Entries are DevCamItem entries or pointers to them.
    template <class DepartList, class DevCamList>
    void BuildDeviceTree(const DepartList& departs, const DevCamList& devcams) {
        BuildDepartTree(RootText(), departs);
        for (const auto& entry : devcams)
            AddDevCamEntry(ListEntry(entry));
    }

    // The device's icon: on line (1) when `online` is not 0, else off line (2). The channels
    // keep theirs.
    void OnDeviceState(const char* devNum, int online);
    BOOL SetDeviceImage(const char* devNum, int image);
    BOOL SetDeviceText(const char* devNum, LPCWSTR text);
    BOOL SetChannelText(const char* devNum, int channel, LPCWSTR text);

    // A device added after login, under the department of record.DepID, with the channels the
    // server made for it (may be null); off line, selected, expanded when it has channels. Null
    // (nothing added) when the department is not in the tree.
    HTREEITEM AddDeviceItem(const DeviceRecord& record, const DevCamList* channels);
    // Deletes the device (the first with that number) and its channels.
    BOOL DeleteDeviceItem(const char* devNum);

protected:
    static CStringW RootText();
    void AddDevCamEntry(const DevCamItem& entry);
    // Root and departments: menu 131 (the root without "add device"); devices: menu 132.
    bool GetItemMenu(const ItemDescriptor& descriptor, UINT* menu,
                     UINT* removeCommand) const override;
};
