// The channel page (page 3 of the device side's tab control): shows a camera channel and saves
// its name and memo.
#pragma once

#include "manager/pages/CRecordPage.h"

class CChannelPage : public CRecordPage {
public:
    CChannelPage(ZeDiruvu::CDxTabCtrl* tab, const PageContext& context, IDevicePageTree* tree);

    void Show(LPCWSTR parentText, const PageItem& item);
    void Save();

private:
    IDevicePageTree* m_tree;
    DevCamRecord m_shown{};
    PageItem m_item; // the tree item shown: its device number finds it again
};
