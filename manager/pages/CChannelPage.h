// The channel page (page 3 of the device side's tab control): shows a camera channel and saves
// its name and memo.
#pragma once

#include "manager/pages/CRecordPage.h"

class CChannelPage : public CRecordPage {
public:
    CChannelPage(ZeDiruvu::CDxTabCtrl* tab, const PageContext& context, IDevicePageTree* tree);

    void Show(LPCWSTR parentText, const PageItem& item);
    void Save();

    // The device deleted: the page of one of its channels closes.
    void OnDeviceGone(int id, const char* number);
    // The device renamed: its name follows.
    void OnDeviceRenamed(const char* number, LPCWSTR text);

private:
    // The record's device number text replaced by the tree item's (never the id's raw bytes).
    static void ShowDeviceNumber(const PageItem& item, DevCamRecord* record);

    IDevicePageTree* m_tree;
    DevCamRecord m_shown{};
    PageItem m_item; // the tree item shown: its device number finds it again
};
