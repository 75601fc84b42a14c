// The formatter dialog (dialog 165): the removable cards in a drop-down list, "format" formats
// the chosen card as FAT32 after the user confirmed it, "close" or Esc ends the dialog with 2.
// Without a card "format" is disabled and the dialog says so once it shows.
// What it reaches outside (the card list, the formatter, the check of the rights to write the
// device) comes through FormatDialogServices, so tests run it on image files.
#pragma once

#include "player/format/FormatVolume.h"
#include "player/format/RemovableDrives.h"

#include <platform/atl_dialog.h>

#include <functional>
#include <string>
#include <vector>

// Control ids of dialog 165.
constexpr int IDD_FORMAT = 165;
constexpr int IDC_FORMAT_DRIVES = 1008;
constexpr int IDC_FORMAT_GROUP = 1003;
constexpr int IDC_FORMAT_DISK = 1032;
constexpr int IDC_FORMAT_START = 1;
constexpr int IDC_FORMAT_CLOSE = 2;

struct FormatDialogServices {
    std::function<std::vector<RemovableDrive>()> listDrives = [] {
        return ListFormattableDrives();
    };
    std::function<BOOL(const std::string& path, FormatReport* report)> format = FormatDriveFat32;
    // 0 when the process may open the device for writing, the errno of the refusal otherwise.
    std::function<int(const std::string& path)> probeWrite = ProbeWriteAccess;
    std::function<bool()> isAdministrator = RunsAsAdministrator;

    static int ProbeWriteAccess(const std::string& path);
    static bool RunsAsAdministrator();
};

class CDlgFormat : public CDialogImpl<CDlgFormat> {
public:
    enum { IDD = IDD_FORMAT };

    explicit CDlgFormat(FormatDialogServices services = {}) : m_services(std::move(services)) {}

    // Posted once the dialog shows when it found no card: it says so.
    static constexpr UINT WM_TELL_NO_CARD = WM_APP + 1;

    BEGIN_MSG_MAP(CDlgFormat)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_TELL_NO_CARD, OnTellNoCard)
    COMMAND_ID_HANDLER(IDC_FORMAT_START, OnFormat)
    COMMAND_ID_HANDLER(IDC_FORMAT_CLOSE, OnClose)
    END_MSG_MAP()

    LRESULT OnInitDialog(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnTellNoCard(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnFormat(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnClose(WORD code, WORD id, HWND control, BOOL& handled);

    // The text of a card's entry in the list: path, size, model and label.
    static std::wstring EntryText(const RemovableDrive& drive);

private:
    void ApplyLanguage();
    void FillDrives();
    // The chosen card; null without a valid choice.
    const RemovableDrive* Chosen() const;
    bool Confirm(const RemovableDrive& drive);
    void Report(BOOL formatted, const FormatReport& report);

    FormatDialogServices m_services;
    std::vector<RemovableDrive> m_drives;
};
