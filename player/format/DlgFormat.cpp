/*
 * Steers one formatting run, from the choice of a card to the message about its result.
 * OnInitDialog sets the texts and fills m_drives together with the drop-down list; the list
 * entries carry indexes into m_drives, which Chosen turns back into a card. OnFormat then goes
 * through Chosen, the write probe, Confirm, the formatter and Report in that order, and leaves
 * early when one of the first three stops it.
 */
#include "player/format/DlgFormat.h"

#include "foundations/LanguageMgr.h"
#include "foundations/MessageBoxes.h"

#include <platform/shell.h>
#include <platform/text.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Resource ids of the two result texts, which do not go through the keys that Text looks up.
constexpr UINT IDS_FORMAT_DONE = 33201;
constexpr UINT IDS_FORMAT_FAILED = 33202;

constexpr char kForm[] = "FORM_FORMAT";

// Without a language manager the default text is used as it stands. The result is a temporary
// CString, so a pointer from its GetString() is good only until the end of the full expression
// that calls Text.
CString Text(LPCSTR key, LPCWSTR defaultText) {
    if (const CLanguageMgr* lang = CSingleton<CLanguageMgr>::GetInstance())
        return lang->GetString(kForm, key, defaultText);
    return CString(defaultText);
}

// Replaces each "{name}" of `text` by its value (the texts come from language files: no format
// directives are ever interpreted).
std::wstring Fill(std::wstring text,
                  const std::vector<std::pair<std::wstring, std::wstring>>& values) {
    for (const auto& [name, value] : values) {
        const std::wstring key = L"{" + name + L"}";
        // The search goes on behind the inserted value, so a value that contains its own key is
        // not expanded again: with the label "{label}", a search from the same place would find
        // the key for ever.
        for (size_t at = text.find(key); at != std::wstring::npos;
             at = text.find(key, at + value.size()))
            text.replace(at, key.size(), value);
    }
    return text;
}

std::wstring Wide(const std::string& text) {
    return plat::Utf8ToWide(text);
}

std::wstring LabelOf(const RemovableDrive& drive) {
    return drive.label.empty() ? std::wstring(Text("TEXT_NO_LABEL", L"no label").GetString())
                               : Wide(drive.label);
}

} // namespace

// Opens without O_EXCL, as this asks about rights only; whether the device is in use is left to
// the exclusive open in LinuxDevice::Open.
int FormatDialogServices::ProbeWriteAccess(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return errno;
    close(fd);
    return 0;
}

bool FormatDialogServices::RunsAsAdministrator() {
    // The effective user counts, so a start through sudo qualifies.
    return geteuid() == 0;
}

// An empty model or label is left out together with its blanks and brackets, so a card with
// neither shows just path and size.
std::wstring CDlgFormat::EntryText(const RemovableDrive& drive) {
    std::wstring text = Wide(drive.path) + L"  " + Wide(FormatDriveSize(drive.size));
    if (!drive.model.empty())
        text += L"  " + Wide(drive.model);
    if (!drive.label.empty())
        text += L"  [" + Wide(drive.label) + L"]";
    return text;
}

LRESULT CDlgFormat::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    CenterWindow();
    ApplyLanguage();
    FillDrives();
    return TRUE;
}

void CDlgFormat::ApplyLanguage() {
    SetWindowText(Text("WINDOW_TITLE", L"Format Disk").GetString());
    SetDlgItemText(IDC_FORMAT_GROUP, Text("STATIC_SELDISK", L"Select Disk").GetString());
    SetDlgItemText(IDC_FORMAT_DISK, Text("STATIC_DISK", L"Disk:").GetString());
    SetDlgItemText(IDC_FORMAT_START, Text("BUTTON_FORMAT", L"Format").GetString());
    SetDlgItemText(IDC_FORMAT_CLOSE, Text("BUTTON_CANCEL", L"Cancel").GetString());
}

void CDlgFormat::FillDrives() {
    // Chosen returns pointers into this vector, so a refill makes earlier ones invalid.
    m_drives = m_services.listDrives();
    HWND list = GetDlgItem(IDC_FORMAT_DRIVES);
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    for (size_t i = 0; i < m_drives.size(); ++i) {
        const std::wstring entry = EntryText(m_drives[i]);
        const LRESULT at =
            SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
        // The index travels with the entry, so the choice stays right even if the list orders its
        // entries differently. A negative `at` means the entry was not added and has nothing to
        // attach the index to.
        if (at >= 0)
            SendMessageW(list, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(i));
    }
    if (!m_drives.empty()) {
        SendMessageW(list, CB_SETCURSEL, 0, 0);
        return;
    }
    ::EnableWindow(GetDlgItem(IDC_FORMAT_START), FALSE);
    // Posted rather than shown here: this runs inside WM_INITDIALOG, before the dialog is visible,
    // and a message box would hold up its appearance.
    PostMessageW(m_hWnd, WM_TELL_NO_CARD, 0, 0);
}

LRESULT CDlgFormat::OnTellNoCard(UINT, WPARAM, LPARAM, BOOL&) {
    ShowMessage(m_hWnd,
                Text("MESSAGE_NO_CARD", L"No removable card was found. Insert the recorder's "
                                        L"card, then open this window again.")
                    .GetString(),
                MB_OK | MB_ICONEXCLAMATION);
    return 0;
}

// Maps the selected position to an index in m_drives through the item data. Both messages answer
// with a negative value on failure, and the range check keeps a wrong index away from the vector.
const RemovableDrive* CDlgFormat::Chosen() const {
    HWND list = GetDlgItem(IDC_FORMAT_DRIVES);
    const LRESULT sel = SendMessageW(list, CB_GETCURSEL, 0, 0);
    if (sel < 0)
        return nullptr;
    const LRESULT index = SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(sel), 0);
    if (index < 0 || static_cast<size_t>(index) >= m_drives.size())
        return nullptr;
    return &m_drives[static_cast<size_t>(index)];
}

bool CDlgFormat::Confirm(const RemovableDrive& drive) {
    const std::wstring text =
        Fill(Text("MESSAGE_CONFIRM", L"Formatting erases everything on {device} ({size}, {model}, "
                                     L"label: {label}). Format it now?")
                 .GetString(),
             {{L"device", Wide(drive.path)},
              {L"size", Wide(FormatDriveSize(drive.size))},
              {L"model", drive.model.empty() ? L"?" : Wide(drive.model)},
              {L"label", LabelOf(drive)}});
    // MB_DEFBUTTON2 makes No the default button, so pressing Enter by reflex erases nothing.
    return ShowMessage(m_hWnd, text.c_str(), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

LRESULT CDlgFormat::OnFormat(WORD, WORD, HWND, BOOL&) {
    const RemovableDrive* drive = Chosen();
    if (!drive)
        return 0;
    // The rights are probed before the question, so the user does not confirm a job that would
    // then be refused. Only EACCES and EPERM without root stop here; another error, say ENOENT for
    // a card pulled out, goes on to Confirm and is left for the formatter to report.
    const int refused = m_services.probeWrite(drive->path);
    if ((refused == EACCES || refused == EPERM) && !m_services.isAdministrator()) {
        const std::wstring text = Fill(
            Text("MESSAGE_NEED_ADMIN",
                 L"Formatting a card needs administrator rights, which the player does not have. "
                 L"Close the player and start it as root (for example: sudo TOSKPlayer), or ask "
                 L"your administrator to give your account write access to {device}.")
                .GetString(),
            {{L"device", Wide(drive->path)}});
        ShowMessage(m_hWnd, text.c_str(), MB_OK | MB_ICONWARNING);
        return 0;
    }
    if (!Confirm(*drive))
        return 0;
    FormatReport report;
    BOOL formatted = FALSE;
    {
        // The inner block ends the wait cursor before Report opens its message box.
        plat::WaitCursor wait;
        formatted = m_services.format(drive->path, &report);
    }
    Report(formatted, report);
    return 0;
}

// TRUE with an outcome other than Formatted gets the warning box. On failure the text grows line
// by line: a partition with too few clusters shows the failure text and then "too few clusters for
// FAT32", without the line about an unusable card, since nothing was written.
void CDlgFormat::Report(BOOL formatted, const FormatReport& report) {
    if (formatted && report.outcome == FormatOutcome::Formatted) {
        ShowMessageById(m_hWnd, IDS_FORMAT_DONE, MB_ICONINFORMATION);
        return;
    }
    if (formatted) { // formatted, but the card was not released cleanly
        CString text = CLanguageMgr::LoadResString(IDS_FORMAT_DONE);
        text += L"\n";
        text += Text("MESSAGE_FORMAT_WARNING", L"The card could not be released cleanly: remove "
                                               L"it safely and check it before use.");
        ShowMessage(m_hWnd, text.GetString(), MB_ICONWARNING);
        return;
    }
    CString text = CLanguageMgr::LoadResString(IDS_FORMAT_FAILED);
    if (report.outcome == FormatOutcome::WriteFailed) {
        text += L"\n";
        text += Text("MESSAGE_CARD_UNUSABLE", L"Writing to the card failed part-way: the card is "
                                              L"now unusable until it is formatted again.");
    }
    if (!report.detail.empty()) {
        text += L"\n";
        text += Wide(report.detail).c_str();
    }
    ShowMessage(m_hWnd, text.GetString(), MB_ICONERROR);
}

LRESULT CDlgFormat::OnClose(WORD, WORD, HWND, BOOL&) {
    // Id 2 is also IDCANCEL, the command a dialog gets for Esc, so key and button share this
    // handler.
    EndDialog(IDC_FORMAT_CLOSE);
    return 0;
}
