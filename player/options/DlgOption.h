// The options dialog (dialog 130): the language file (from the program's "Language" folder), the
// GPS correction and GPS track switches and the file association of recordings. Save (IDOK)
// writes the settings (CAppParam) and tells the user when they could not be stored; Cancel or
// Esc changes nothing. The audio channel list, its group and the DirectX switch are hidden.
// Saving another language than the one the texts come from says that it shows from the next
// start (the language file is read once, at start-up).
//
// The ".h264" box is ticked when the dialog opens; saving with it ticked makes the player the
// opener of ".h264" recordings for this user (RegisterFileType: a MIME type, a desktop entry and
// the default association). Its state is not stored.
#pragma once

#include <platform/atl_dialog.h>
#include <platform/cstring.h>

#include <functional>
#include <vector>

constexpr int IDD_OPTION = 130;
constexpr int IDC_OPTION_AUDIO = 1002;
constexpr int IDC_OPTION_DIRECTX = 1005;
constexpr int IDC_OPTION_LANGUAGE = 1008;
constexpr int IDC_OPTION_FILETYPE = 1012;
constexpr int IDC_OPTION_GPSCALIB = 1013;
constexpr int IDC_OPTION_GPSTRACK = 1014;
constexpr int IDC_OPTION_SYSPARM = 1024;
constexpr int IDC_OPTION_SYSLANG = 1025;
constexpr int IDC_OPTION_FILEASSOC = 1026;
constexpr int IDC_OPTION_MAPPARM = 1027;
constexpr int IDC_OPTION_AUDIOGROUP = 1028;

struct OptionDialogServices {
    // The folder of the language files, with its trailing separator.
    std::function<CString()> languageFolder;
    // Makes the player the opener of ".h264" files.
    std::function<void()> registerFileType;
};

// The language files of a folder (with its trailing separator): entries matching "*.lng" that are
// no folders and whose last three characters are "lng" in any case, in the folder's order.
// `names` gets each name without its last four characters, `paths` the full paths.
void ListLanguageFiles(const CString& folder, std::vector<CString>& names,
                       std::vector<CString>& paths);

// The entry whose full path is exactly `path`; 0 (the first entry) when none is.
int FindLanguageEntry(const std::vector<CString>& paths, const CString& path);

class CDlgOption : public CDialogImpl<CDlgOption> {
public:
    enum { IDD = IDD_OPTION };

    explicit CDlgOption(OptionDialogServices services = {});

    BEGIN_MSG_MAP(CDlgOption)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(IDOK, OnSave)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    END_MSG_MAP()

    LRESULT OnInitDialog(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnSave(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnCancel(WORD code, WORD id, HWND control, BOOL& handled);

    // The full paths of the listed language files, parallel to list 1008.
    std::vector<CString> m_languagePaths;
    int m_gpsCalib = 1;
    int m_gpsTrack = 0;
    int m_fileType = 1;

private:
    void FillLanguages();
    void FillAudioChannels(int selected);
    void ApplyLanguage();
    // The language file the player's texts come from: the one loaded at start-up, or the stored
    // choice when none was loaded.
    CString LanguageInUse() const;

    OptionDialogServices m_services;
    CString m_storedLanguage; // as the dialog opened
};
