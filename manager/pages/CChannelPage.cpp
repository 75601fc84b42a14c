#include "manager/pages/CChannelPage.h"

#include "manager/pages/PageMessages.h"
#include "manager/pages/PageTables.h"

#include <platform/shell.h>

#include <algorithm>
#include <cstring>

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
    ShowDeviceNumber(item, &record);
    m_shown = record;
    m_item = item;
    FillFields(Page(), kChannelFields, &record);
    SetData(kChannelNumber, record.CamID);
    SetText(kChannelDevice, parentText);
    SetData(kChannelDevice, record.DevRecID);
    SetMode(Mode::Existing);
}

void CChannelPage::OnDeviceGone(int id, const char* number) {
    if (GetMode() == Mode::None)
        return;
    if (m_shown.DevRecID == id || (number && *number && m_item.number == number)) {
        m_item = PageItem();
        Close(kChannelFields, {kChannelDevice});
    }
}

void CChannelPage::OnDeviceRenamed(const char* number, LPCWSTR text) {
    if (GetMode() != Mode::None && number && *number && m_item.number == number)
        SetText(kChannelDevice, text);
}

void CChannelPage::ShowDeviceNumber(const PageItem& item, DevCamRecord* record) {
    // A camera record of a device with a four-character number carries the device's id in the
    // number's place (DevRecID then holds it too): the text would be raw bytes. The tree knows
    // the number; saving it sends the record as the server sent it, since the id replaces a
    // four-character number on the wire again.
    if (!item.number.IsEmpty()) {
        std::memset(record->DevID, 0, sizeof record->DevID);
        std::memcpy(record->DevID, item.number.GetString(),
                    std::min<size_t>(item.number.GetLength(), sizeof record->DevID - 1));
    } else if (record->DevRecID != -1) {
        std::memset(record->DevID, 0, sizeof record->DevID);
    }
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
