/*
 * Runs the search dialog: it offers the removable volumes, a date, a time range and four alarm
 * types, and turns the choices into a ScanCondition. OnInitDialog fills the controls, and OnSearch
 * reads them back into m_condition before it ends the dialog with IDOK. The volume list taken at
 * the start is kept in m_volumes, and the entries of the disk box refer to it by index. Rows of
 * the type list are tied to alarmTypes by their position, so the order of the rows matters
 * throughout.
 */
#include "player/recordings/DlgSearch.h"

#include "foundations/LanguageMgr.h"
#include "foundations/MessageBoxes.h"

#include <platform/dialogs.h>
#include <platform/files.h>
#include <platform/text.h>

namespace {

constexpr char kForm[] = "FORM_SEARCH";
constexpr UINT IDS_ALARM_TYPE = 32000;
// The first of four consecutive strings: rows 0 to 3 load 32001 to 32004.
constexpr UINT IDS_ALARM_FIRST = 32001;
constexpr int kTypeRows = 4;

// The default text also serves when there is no language manager, so the dialog does not depend on
// one.
CString Text(LPCSTR key, LPCWSTR defaultText) {
    if (const CLanguageMgr* lang = CSingleton<CLanguageMgr>::GetInstance())
        return lang->GetString(kForm, key, defaultText);
    return CString(defaultText);
}

// Works on its own copy of the day: the date stays, the time is replaced and the milliseconds are
// zeroed.
SYSTEMTIME At(SYSTEMTIME day, WORD hour, WORD minute, WORD second) {
    day.wHour = hour;
    day.wMinute = minute;
    day.wSecond = second;
    day.wMilliseconds = 0;
    return day;
}

} // namespace

// A volume at /media/usb labelled CARD reads "/media/usb  [CARD]"; without a label just the mount
// point is shown.
std::wstring CDlgSearch::EntryText(const RemovableVolume& volume) {
    std::wstring text = plat::WidePathFromUtf8(volume.mountPoint);
    if (!volume.label.empty())
        text += L"  [" + plat::Utf8ToWide(volume.label) + L"]";
    return text;
}

LRESULT CDlgSearch::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    CenterWindow();
    FillVolumes();
    SYSTEMTIME today{};
    m_services.localTime(&today);
    // The range starts out as the whole day, from 00:00:00 to 23:59:59.
    const SYSTEMTIME start = At(today, 0, 0, 0), end = At(today, 23, 59, 59);
    SendDlgItemMessageW(m_hWnd, IDC_SEARCH_DATE, DTM_SETSYSTEMTIME, GDT_VALID,
                        reinterpret_cast<LPARAM>(&today));
    SendDlgItemMessageW(m_hWnd, IDC_SEARCH_START, DTM_SETSYSTEMTIME, GDT_VALID,
                        reinterpret_cast<LPARAM>(&start));
    SendDlgItemMessageW(m_hWnd, IDC_SEARCH_END, DTM_SETSYSTEMTIME, GDT_VALID,
                        reinterpret_cast<LPARAM>(&end));
    // The rows have to exist before ApplyLanguage runs, since it sets the text of existing items
    // and inserts none.
    FillTypes();
    ApplyLanguage();
    return TRUE;
}

void CDlgSearch::FillVolumes() {
    m_volumes = m_services.listVolumes();
    HWND list = GetDlgItem(IDC_SEARCH_DISK);
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    for (size_t i = 0; i < m_volumes.size(); ++i) {
        const std::wstring entry = EntryText(m_volumes[i]);
        const LRESULT at =
            SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
        // The index into m_volumes travels with the entry, and OnSearch reads it back instead of
        // parsing the text. A negative result means that the entry was not added.
        if (at >= 0)
            SendMessageW(list, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(i));
    }
    // With no volumes nothing is selected, and OnSearch then answers with its message.
    if (m_volumes.empty())
        return;
    // Prefers the volume that holds the folder used last; a negative result falls back to the
    // first entry.
    const int current = VolumeHolding(m_volumes, m_services.lastFolder);
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(current < 0 ? 0 : current), 0);
}

void CDlgSearch::FillTypes() {
    HWND list = GetDlgItem(IDC_SEARCH_TYPES);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    CString caption = CLanguageMgr::LoadResString(IDS_ALARM_TYPE);
    // The list view structures take a pointer to non-const text, so the string is copied into a
    // buffer that lives until the message has been sent.
    std::wstring captionText(caption.GetString());
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.cx = 200;
    column.pszText = captionText.data();
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    for (int row = 0; row < kTypeRows; ++row) {
        std::wstring text(
            CLanguageMgr::LoadResString(IDS_ALARM_FIRST + static_cast<UINT>(row)).GetString());
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = row;
        item.pszText = text.data();
        SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        // All types start ticked, so an untouched list asks for every alarm type.
        SetTicked(row, true);
    }
}

void CDlgSearch::ApplyLanguage() {
    SetWindowText(Text("WINDOW_TITLE", L"Search").GetString());
    static constexpr struct {
        int id;
        const char* key;
        const wchar_t* text;
    } kCaptions[] = {
        {IDC_SEARCH_GROUP, "STATIC_CONDITION", L"Condition"},
        {1032, "STATIC_DISK", L"Disk:"},
        {1033, "STATIC_DATE", L"Date:"},
        {1034, "STATIC_STIME", L"Start Time:"},
        {1035, "STATIC_ETIME", L"End Time:"},
        {1036, "STATIC_TYPE", L"Type:"},
        {IDC_SEARCH_SELECTALL, "BUTTON_SELECTALL", L"Select All"},
        {IDOK, "BUTTON_SEARCH", L"Search"},
        {IDCANCEL, "BUTTON_CANCEL", L"Cancel"},
    };
    for (const auto& caption : kCaptions)
        SetDlgItemText(caption.id, Text(caption.key, caption.text).GetString());
    // In the order of the rows: entry 0 names the type that OnSearch stores in alarmTypes[0], so
    // reordering this table would put names on the wrong flags. These texts replace the ones
    // FillTypes loaded.
    static constexpr struct {
        const char* key;
        const wchar_t* text;
    } kRows[kTypeRows] = {{"ALARMTYPE_FDOOR", L"Front Door"},
                          {"ALARMTYPE_RDOOR", L"Back Door"},
                          {"ALARMTYPE_BREAK", L"Break"},
                          {"ALARMTYPE_MANUAL", L"Manual"}};
    HWND list = GetDlgItem(IDC_SEARCH_TYPES);
    for (int row = 0; row < kTypeRows; ++row) {
        std::wstring text(Text(kRows[row].key, kRows[row].text).GetString());
        LVITEMW item{};
        item.iSubItem = 0;
        item.pszText = text.data();
        SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(&item));
    }
}

void CDlgSearch::SetTicked(int row, bool ticked) {
    LVITEMW item{};
    // The mask limits the change to the check box image, leaving selection and focus as they are.
    // In a list view with check boxes image 1 is the empty box and image 2 the ticked one, held in
    // bits 12 to 15: 0x1000 and 0x2000.
    item.stateMask = LVIS_STATEIMAGEMASK;
    item.state = INDEXTOSTATEIMAGEMASK(ticked ? 2 : 1);
    SendDlgItemMessageW(m_hWnd, IDC_SEARCH_TYPES, LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                        reinterpret_cast<LPARAM>(&item));
}

bool CDlgSearch::Ticked(int row) const {
    const LRESULT state = SendDlgItemMessageW(m_hWnd, IDC_SEARCH_TYPES, LVM_GETITEMSTATE,
                                              static_cast<WPARAM>(row), LVIS_STATEIMAGEMASK);
    return (static_cast<UINT>(state) & LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2);
}

LRESULT CDlgSearch::OnSearch(WORD, WORD, HWND, BOOL&) {
    const LRESULT sel = SendDlgItemMessageW(m_hWnd, IDC_SEARCH_DISK, CB_GETCURSEL, 0, 0);
    // No selection becomes -1 without asking for item data. The test below also catches an index
    // outside m_volumes, and the dialog stays open so that the user can choose again.
    const LRESULT index = sel < 0 ? -1
                                  : SendDlgItemMessageW(m_hWnd, IDC_SEARCH_DISK, CB_GETITEMDATA,
                                                        static_cast<WPARAM>(sel), 0);
    if (index < 0 || static_cast<size_t>(index) >= m_volumes.size()) {
        ShowMessage(m_hWnd,
                    Text("MESSAGE_NODISK", L"Insert a card from a recorder and choose its disk.")
                        .GetString(),
                    MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    const RemovableVolume& volume = m_volumes[static_cast<size_t>(index)];
    // Collected in a local object and copied to m_condition in one step, just before the dialog
    // ends; cancelling or a missing disk leaves m_condition unchanged.
    ScanCondition condition;
    condition.rootPath = plat::WidePathFromUtf8(volume.mountPoint).c_str();
    condition.disk = condition.rootPath;
    condition.filter = true;
    // Each control fills a complete SYSTEMTIME. The start and end controls were given today's date
    // with their times, and the day to search comes from the date control.
    SendDlgItemMessageW(m_hWnd, IDC_SEARCH_DATE, DTM_GETSYSTEMTIME, 0,
                        reinterpret_cast<LPARAM>(&condition.date));
    SendDlgItemMessageW(m_hWnd, IDC_SEARCH_START, DTM_GETSYSTEMTIME, 0,
                        reinterpret_cast<LPARAM>(&condition.startTime));
    SendDlgItemMessageW(m_hWnd, IDC_SEARCH_END, DTM_GETSYSTEMTIME, 0,
                        reinterpret_cast<LPARAM>(&condition.endTime));
    for (int row = 0; row < kTypeRows; ++row)
        condition.alarmTypes[static_cast<size_t>(row)] = Ticked(row) ? TRUE : FALSE;
    m_condition = condition;
    EndDialog(IDOK);
    return 0;
}

LRESULT CDlgSearch::OnCancel(WORD, WORD, HWND, BOOL&) {
    EndDialog(IDCANCEL);
    return 0;
}

LRESULT CDlgSearch::OnSelectAll(WORD, WORD, HWND, BOOL&) {
    // Only ever sets ticks: pressing the button again with all rows ticked changes nothing.
    for (int row = 0; row < kTypeRows; ++row)
        SetTicked(row, true);
    return 0;
}
