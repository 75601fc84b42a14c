/*
 * Shows a device queried by id or a blank one to add under a department, and saves or deletes it
 * through the record service. The data of the number control holds the device's id and the data of
 * the department control holds the department's id; Save reads both back. An addition also
 * receives the list of channels made for the device, which is numbered before the tree gets it.
 * Once the server has accepted a change, the tree follows.
 */
#include "manager/pages/CDevicePage.h"

#include "manager/core/ClientUtility.h"
#include "manager/pages/PageMessages.h"
#include "manager/pages/PageTables.h"
#include "manager/pages/RecordText.h"

#include <ui/controls/DxComboBox.h>
#include <ui/controls/DxRichEdit.h>

#include <ui/controls/DxTabCtrl.h>

#include <platform/shell.h>

#include <algorithm>
#include <cstring>
#include <memory>

using namespace ZeDiruvu;

namespace {

void SetComboSelection(CDxWindow* control, int index) {
    // The kind is tested first because the cast is unchecked; a missing control or one of another
    // kind is left alone.
    if (control && control->IsKindOf(CDxComboBox::GetTagName()))
        static_cast<CDxComboBox*>(control)->SetCurSel(index);
}

} // namespace

CDevicePage::CDevicePage(CDxTabCtrl* tab, const PageContext& context, IDevicePageTree* tree)
    : CRecordPage(tab, kDevicePage, context, kDeviceSaveButton), m_tree(tree) {}

void CDevicePage::Show(LPCWSTR parentText, const PageItem& item) {
    Switch();
    DeviceRecord record{};
    if (Records().QueryDevice(item.id, &record) != 0) {
        ShowUnreadable(kDeviceFields, {kDeviceDepart});
        return;
    }
    m_shown = record;
    FillFields(Page(), kDeviceFields, &record);
    SetData(kDeviceNumber, record.ID);
    SetText(kDeviceDepart, parentText);
    SetData(kDeviceDepart, record.DepID);
    // The number is locked for an existing device: Save finds the tree item by DevID, so an edited
    // number would no longer match it. ShowNew unlocks the field again.
    SetFieldReadOnly(Control(kDeviceNumber), true);
    SetMode(Mode::Existing);
}

void CDevicePage::ShowNew(const PageItem& depart) {
    Switch();
    m_shown = DeviceRecord{};
    if (depart.kind != PageItem::kDepart) {
        // No department to add to: nothing of an earlier record may stay savable.
        ClearFields(Page(), kDeviceFields);
        SetText(kDeviceDepart, L"");
        SetData(kDeviceDepart, 0);
        SetData(kDeviceNumber, 0);
        SetMode(Mode::None);
        return;
    }
    SetFieldReadOnly(Control(kDeviceNumber), false);
    ClearFields(Page(), kDeviceFields);
    SetData(kDeviceNumber, 0);
    // The same fixed selections that CRecordPages::InitFields sets: item 1 in the first box and
    // item 0 in the second.
    SetComboSelection(Control(kDeviceCombo1), 1);
    SetComboSelection(Control(kDeviceCombo2), 0);
    SetText(20205, L"1");
    SetText(20206, L"4");
    SetText(kDeviceDepart, CStringW(depart.name));
    SetData(kDeviceDepart, depart.id);
    SetText(20211, Records().GetAccount());
    SetText(20212, TodayText());
    Focus(kDeviceNumber);
    SetMode(Mode::New);
}

bool CDevicePage::Save() {
    if (GetMode() == Mode::None)
        return false;
    CPageWaitCursor wait;
    if (Text(kDeviceNumber).IsEmpty()) {
        Message(kMsgDeviceNumberEmpty, MB_ICONERROR);
        Focus(kDeviceNumber);
        return false;
    }
    if (Text(kDeviceName).IsEmpty()) {
        Message(kMsgDeviceNameEmpty, MB_ICONERROR);
        Focus(kDeviceName);
        return false;
    }
    bool modify = GetMode() == Mode::Existing;
    // A modification starts from the queried record and keeps what the page does not edit; an
    // addition starts from zeros and has no baseline to compare with.
    DeviceRecord record = modify ? m_shown : DeviceRecord{};
    if (!ReadChecked(kDeviceFields, &record, modify ? &m_shown : nullptr))
        return false;
    record.DepID = static_cast<int32_t>(Data(kDeviceDepart));
    int result;
    std::unique_ptr<DevCamList> channels;
    if (modify) {
        record.ID = static_cast<int32_t>(Data(kDeviceNumber));
        result = Records().ModifyDevice(record);
    } else {
        record.ID = 0;
        record.Valid = 1;
        StoreRecordText(Records().GetAccount(), record.Creator, sizeof record.Creator);
        channels = std::make_unique<DevCamList>();
        // With the list zeroed, DevCnt is 0 unless the call fills it in, and the loop in
        // NumberChannels then does nothing.
        std::memset(channels.get(), 0, sizeof(DevCamList));
        result = Records().AddDevice(&record.ID, record, channels.get());
    }
    if (result != 0) {
        // Result -51 selects the message about an existing device, any other non-zero result the
        // general one. Both return before the tree and m_shown change.
        Message(result == -51 ? kMsgDeviceExists : kMsgDeviceSaveFailed, MB_ICONERROR);
        return false;
    }
    if (modify) {
        m_shown = record;
        m_tree->SetDeviceText(record.DevID, Text(kDeviceName));
        Message(kMsgDeviceModified, MB_ICONINFORMATION);
    } else {
        // Must run before AddDevice, because the tree takes the channel numbers from this list and
        // SetChannelText later looks a channel up by its number.
        NumberChannels(*channels);
        m_tree->AddDevice(record, *channels);
        SetAdded(record.ID);
        Message(kMsgDeviceAdded, MB_ICONINFORMATION);
    }
    return true;
}

void CDevicePage::NumberChannels(DevCamList& list) {
    // The count comes from the reply, so it is clamped to the array: a negative count gives no
    // passes, and one above DEV_CAM_LIST_CAPACITY stops at the last item.
    int count = std::clamp<int>(list.DevCnt, 0, DEV_CAM_LIST_CAPACITY);
    for (int i = 0; i < count; ++i) {
        DevCamItem& entry = list.Items[i];
        // The reply names the channels only; their numbers come from the channels' own records
        // (the reply's order when a record cannot be read), so the tree can find them later.
        DevCamRecord camera{};
        int number = Records().QueryDevCam(entry.ID, &camera) == 0 ? camera.Number : i + 1;
        // Port keeps the low byte, so 258 becomes 2. CChannelPage::Save masks the number with 0xFF
        // and so arrives at the same key.
        entry.Port = static_cast<uint8_t>(number);
    }
}

bool CDevicePage::DeleteSelected(PageItem* deleted) {
    PageItem item;
    if (!m_tree->GetSelection(&item) || item.kind != PageItem::kDevice)
        return false;
    if (Message(kMsgConfirmDeleteDevice, MB_YESNO | MB_ICONWARNING) != IDYES)
        return false;
    if (Records().DeleteDevice(item.id) != 0) {
        Message(kMsgDeviceDeleteFailed, MB_ICONERROR);
        return false;
    }
    // The tree finds a device by its number, the pages by its id; item is a local copy that
    // supplies both after the tree item is gone.
    m_tree->DeleteDevice(item.number.GetString());
    OnDeviceGone(item.id);
    if (deleted)
        *deleted = item;
    return true;
}

void CDevicePage::OnDeviceGone(int id) {
    if (ShowsRecord(id, m_shown.ID))
        Close(kDeviceFields, {kDeviceDepart});
}

void CDevicePage::OnDepartGone(int id) {
    // Also reached for a blank page that would add to the deleted department; without closing it,
    // Save would send a DepID that no longer exists.
    if (GetMode() != Mode::None && id != 0 && Data(kDeviceDepart) == id)
        Close(kDeviceFields, {kDeviceDepart});
}

void CDevicePage::OnDepartRenamed(int id, LPCWSTR text) {
    if (GetMode() != Mode::None && id != 0 && Data(kDeviceDepart) == id)
        SetText(kDeviceDepart, text);
}
