#include "manager/pages/CChannelPage.h"

#include "manager/pages/PageMessages.h"
#include "manager/pages/PageTables.h"

#include <platform/shell.h>

CChannelPage::CChannelPage(ZeDiruvu::CDxTabCtrl* tab, const PageContext& context,
                           IDevicePageTree* tree)
    : CRecordPage(tab, kChannelPage, context, kChannelSaveButton), m_tree(tree) {}

void CChannelPage::Show(LPCWSTR parentText, const PageItem& item) {
    Switch();
    DevCamRecord record{};
    if (Records().QueryDevCam(item.id, &record) != 0) {
        m_item = PageItem();
        ShowUnreadable(kChannelFields, {kChannelDevice});
        return;
    }
    m_shown = record;
    m_item = item;
    FillFields(Page(), kChannelFields, &record);
    SetData(kChannelNumber, record.CamID);
    SetText(kChannelDevice, parentText);
    SetData(kChannelDevice, record.DevRecID);
    SetMode(Mode::Existing);
}

void CChannelPage::Save() {
    if (GetMode() == Mode::None)
        return;
    CPageWaitCursor wait;
    // The library reads a whole record (335 bytes): it starts from the queried one.
    DevCamRecord record = m_shown;
    if (!ReadChecked(kChannelFields, &record, &m_shown))
        return;
    record.CamID = static_cast<int32_t>(Data(kChannelNumber));
    record.DevRecID = static_cast<int32_t>(Data(kChannelDevice));
    if (Records().ModifyDevCam(record) != 0) {
        Message(kMsgChannelSaveFailed, MB_ICONERROR);
        return;
    }
    m_shown = record;
    // The tree knows the channel by its device's number and the channel's number; the record's
    // device text is not always the number (the server may send the device's id in its place).
    m_tree->SetChannelText(m_item.number.GetString(), record.Number & 0xFF, Text(kChannelName));
    Message(kMsgChannelModified, MB_ICONINFORMATION);
}
