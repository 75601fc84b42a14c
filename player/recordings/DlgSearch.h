// The search dialog (dialog 129): a removable volume, a day, a start and an end time of day and
// the four alarm types. "Search" (IDOK) fills the condition: the chosen volume's mount point as
// the root and the choices as the filter (ScanCondition::Accepts); "Select all" ticks every alarm
// type; "Cancel" or Esc ends with IDCANCEL and leaves the condition empty.
#pragma once

#include "player/recordings/RemovableVolumes.h"
#include "player/recordings/ScanCondition.h"

#include <platform/atl_dialog.h>
#include <platform/files.h>

#include <functional>
#include <string>
#include <vector>

constexpr int IDD_SEARCH = 129;
constexpr int IDC_SEARCH_DISK = 1000;
constexpr int IDC_SEARCH_DATE = 1002;
constexpr int IDC_SEARCH_START = 1003;
constexpr int IDC_SEARCH_END = 1004;
constexpr int IDC_SEARCH_TYPES = 1005;
constexpr int IDC_SEARCH_GROUP = 1031;
constexpr int IDC_SEARCH_SELECTALL = 3;

struct SearchDialogServices {
    std::function<std::vector<RemovableVolume>()> listVolumes = [] {
        return ListRemovableVolumes();
    };
    std::function<void(SYSTEMTIME*)> localTime = [](SYSTEMTIME* now) { GetLocalTime(now); };
    // The folder opened last: the volume that holds it is chosen first.
    std::string lastFolder;
};

class CDlgSearch : public CDialogImpl<CDlgSearch> {
public:
    enum { IDD = IDD_SEARCH };

    explicit CDlgSearch(SearchDialogServices services = {}) : m_services(std::move(services)) {}

    BEGIN_MSG_MAP(CDlgSearch)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(IDOK, OnSearch)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    COMMAND_ID_HANDLER(IDC_SEARCH_SELECTALL, OnSelectAll)
    END_MSG_MAP()

    LRESULT OnInitDialog(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnSearch(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnCancel(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnSelectAll(WORD code, WORD id, HWND control, BOOL& handled);

    // The scan's condition, read by the caller after IDOK.
    ScanCondition m_condition;

    // The text of a volume's entry: its mount point, and its label when it has one.
    static std::wstring EntryText(const RemovableVolume& volume);

private:
    void ApplyLanguage();
    void FillVolumes();
    void FillTypes();
    void SetTicked(int row, bool ticked);
    bool Ticked(int row) const;

    SearchDialogServices m_services;
    std::vector<RemovableVolume> m_volumes;
};
