/*
 * Lets the user edit the stored settings through a modal dialog. OnInitDialog copies the shared
 * CAppParam into members and controls; OnSave reads the controls back, registers the file type if
 * ticked, writes CAppParam and saves it. The language list and m_languagePaths are parallel: the
 * selected index is used directly as an index into the paths, so the list must keep the order in
 * which names were added. The folder and the registration come from injectable services, which the
 * constructor fills with the real ones where they are empty.
 */
#include "player/options/DlgOption.h"

#include "foundations/AppPaths.h"
#include "foundations/FileType.h"
#include "foundations/LanguageMgr.h"
#include "foundations/MessageBoxes.h"
#include "player/settings/AppParam.h"

#include <platform/commctrl.h>
#include <platform/dialogs.h>
#include <platform/files.h>

#include <cwctype>

namespace {

constexpr char kForm[] = "FORM_SETUP";
constexpr UINT IDS_AUDIO_FIRST = 32101; // "自动", then channels 1 to 4
// The entries take consecutive string ids, 32101 to 32105, and the list index is the stored
// channel value.
constexpr int kAudioChoices = 5;
constexpr UINT IDS_SAVE_SETTINGS_FAILED = 33004;

CString Text(LPCSTR key, LPCWSTR defaultText) {
    if (const CLanguageMgr* lang = CSingleton<CLanguageMgr>::GetInstance())
        return lang->GetString(kForm, key, defaultText);
    return CString(defaultText);
}

// Compares the last three characters only, without the dot, and ignores case.
bool EndsWithLng(const std::wstring& name) {
    if (name.size() < 3)
        return false;
    const wchar_t* tail = name.c_str() + name.size() - 3;
    return std::towlower(tail[0]) == L'l' && std::towlower(tail[1]) == L'n' &&
           std::towlower(tail[2]) == L'g';
}

} // namespace

void ListLanguageFiles(const CString& folder, std::vector<CString>& names,
                       std::vector<CString>& paths) {
    // Appends to both vectors in step and leaves them untouched when nothing matches. On Windows
    // the pattern can also match a file's short name, so the long name is tested again below.
    WIN32_FIND_DATAW data{};
    const CString pattern = folder + L"*.lng";
    HANDLE find = FindFirstFileW(pattern.GetString(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L".." || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
            !EndsWithLng(name))
            continue;
        // A name of exactly "lng" has no dot to drop: it shows as empty, as the name minus four.
        names.emplace_back(name.size() >= 4 ? name.substr(0, name.size() - 4).c_str() : L"");
        paths.push_back(folder + name.c_str());
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

int FindLanguageEntry(const std::vector<CString>& paths, const CString& path) {
    for (size_t i = 0; i < paths.size(); ++i)
        if (paths[i] == path)
            return static_cast<int>(i);
    // 0 is also the answer for an empty list, where no entry 0 exists; the caller has to check for
    // that first.
    return 0;
}

// Each service is defaulted on its own, so a caller can replace one and keep the other.
CDlgOption::CDlgOption(OptionDialogServices services) : m_services(std::move(services)) {
    if (!m_services.languageFolder)
        m_services.languageFolder = [] { return GetAppDirectory() + L"Language/"; };
    if (!m_services.registerFileType) {
        m_services.registerFileType = [] {
            const CString dir = GetAppDirectory();
            RegisterFileType(L".h264", GetExeFileName(TRUE), L"toskfile", dir + L"FileType.ico, 0",
                             L"h264 file");
        };
    }
}

LRESULT CDlgOption::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    CenterWindow(::GetParent(m_hWnd));
    for (int id : {IDC_OPTION_AUDIO, IDC_OPTION_AUDIOGROUP, IDC_OPTION_DIRECTX})
        ::ShowWindow(GetDlgItem(id), SW_HIDE);
    ::EnableWindow(GetDlgItem(IDC_OPTION_AUDIO), FALSE);

    FillLanguages();
    const CAppParam* param = CSingleton<CAppParam>::GetInstance();
    // Without CAppParam the members keep their initial values: correction on, track off.
    if (param) {
        m_gpsCalib = param->m_gpsCalib;
        m_gpsTrack = param->m_gpsTrack;
    }
    // Copied now because OnSave overwrites the setting before LanguageInUse needs the old value.
    m_storedLanguage = param ? param->m_language : CString();
    if (!m_languagePaths.empty()) {
        const int entry = param ? FindLanguageEntry(m_languagePaths, param->m_language) : 0;
        SendDlgItemMessageW(m_hWnd, IDC_OPTION_LANGUAGE, CB_SETCURSEL, entry, 0);
    }
    FillAudioChannels(param ? param->m_audioChannel : 0);
    CheckDlgButton(IDC_OPTION_GPSCALIB, m_gpsCalib ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_OPTION_GPSTRACK, m_gpsTrack ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_OPTION_FILETYPE, m_fileType ? BST_CHECKED : BST_UNCHECKED);
    ApplyLanguage();
    return TRUE;
}

void CDlgOption::FillLanguages() {
    std::vector<CString> names;
    // ListLanguageFiles only appends, so old paths would shift the indexes against the list.
    m_languagePaths.clear();
    ListLanguageFiles(m_services.languageFolder(), names, m_languagePaths);
    for (const CString& name : names)
        SendDlgItemMessageW(m_hWnd, IDC_OPTION_LANGUAGE, CB_ADDSTRING, 0,
                            reinterpret_cast<LPARAM>(name.GetString()));
}

void CDlgOption::FillAudioChannels(int selected) {
    for (int i = 0; i < kAudioChoices; ++i) {
        const CString text = CLanguageMgr::LoadResString(IDS_AUDIO_FIRST + static_cast<UINT>(i));
        SendDlgItemMessageW(m_hWnd, IDC_OPTION_AUDIO, CB_ADDSTRING, 0,
                            reinterpret_cast<LPARAM>(text.GetString()));
    }
    // The list is hidden but still matters: OnSave reads the channel back from it, so the stored
    // one must be selected here to survive a save.
    SendDlgItemMessageW(m_hWnd, IDC_OPTION_AUDIO, CB_SETCURSEL, selected, 0);
}

// Each text falls back to the English default beside its key when the language manager is absent.
void CDlgOption::ApplyLanguage() {
    SetWindowText(Text("WINDOW_TITLE", L"Setup").GetString());
    const struct {
        int id;
        LPCSTR key;
        LPCWSTR defaultText;
    } texts[] = {
        {IDC_OPTION_SYSPARM, "STATIC_SYSPARM", L"System Param"},
        {IDC_OPTION_SYSLANG, "STATIC_SYSLANG", L"Language:"},
        {IDC_OPTION_MAPPARM, "STATIC_MAPPARM", L"Map Param"},
        {IDC_OPTION_GPSTRACK, "STATIC_GPSTRACK", L"Gps Track"},
        {IDC_OPTION_GPSCALIB, "STATIC_GPSCALIB", L"Gps Calib"},
        {IDC_OPTION_FILEASSOC, "STATIC_FILEASSOC", L"File Associate"},
        {IDOK, "BUTTON_OK", L"Save"},
        {IDCANCEL, "BUTTON_CANCEL", L"Cancel"},
    };
    for (const auto& t : texts)
        SetDlgItemText(t.id, Text(t.key, t.defaultText).GetString());
}

LRESULT CDlgOption::OnSave(WORD, WORD, HWND, BOOL&) {
    m_gpsCalib = IsDlgButtonChecked(IDC_OPTION_GPSCALIB) == BST_CHECKED ? 1 : 0;
    m_gpsTrack = IsDlgButtonChecked(IDC_OPTION_GPSTRACK) == BST_CHECKED ? 1 : 0;
    m_fileType = IsDlgButtonChecked(IDC_OPTION_FILETYPE) == BST_CHECKED ? 1 : 0;
    const auto audio =
        static_cast<int>(SendDlgItemMessageW(m_hWnd, IDC_OPTION_AUDIO, CB_GETCURSEL, 0, 0));
    const auto language =
        static_cast<int>(SendDlgItemMessageW(m_hWnd, IDC_OPTION_LANGUAGE, CB_GETCURSEL, 0, 0));
    // Runs before the settings are written and does not depend on whether saving them succeeds.
    if (m_fileType)
        m_services.registerFileType();
    if (CAppParam* param = CSingleton<CAppParam>::GetInstance()) {
        param->m_audioChannel = audio;
        param->m_gpsCalib = m_gpsCalib;
        param->m_gpsTrack = m_gpsTrack;
        // CB_GETCURSEL gives -1 when nothing is selected, as with an empty language folder; the
        // stored language then stays. The sign is tested before the cast, which would turn -1 into
        // a huge index.
        if (language >= 0 && static_cast<size_t>(language) < m_languagePaths.size())
            param->m_language = m_languagePaths[static_cast<size_t>(language)];
        // A failed save only warns: the new values stay in the shared CAppParam and the dialog
        // still closes with IDOK.
        if (!param->Save())
            ShowMessageById(m_hWnd, IDS_SAVE_SETTINGS_FAILED, MB_ICONWARNING);
        // The texts were read at start-up: another language shows from the next start.
        if (param->m_language != LanguageInUse())
            ShowMessage(m_hWnd,
                        Text("MESSAGE_RESTART",
                             L"The new language is used from the next start of the player.")
                            .GetString(),
                        MB_ICONINFORMATION);
    }
    EndDialog(IDOK);
    return 0;
}

// Prefers the path of the file actually loaded, since the stored setting may have changed since
// start-up. The restart notice therefore comes up again on a second save in the same run.
CString CDlgOption::LanguageInUse() const {
    const CLanguageMgr* lang = CSingleton<CLanguageMgr>::GetInstance();
    if (lang && !lang->GetPath().IsEmpty())
        return lang->GetPath();
    return m_storedLanguage;
}

LRESULT CDlgOption::OnCancel(WORD, WORD, HWND, BOOL&) {
    EndDialog(IDCANCEL);
    return 0;
}
