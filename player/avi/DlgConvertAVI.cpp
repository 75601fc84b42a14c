/*
 * Runs the AVI export dialog and turns its controls into one conversion at a time. Opening asks
 * for the recording's information once; the channel count and duration kept from it decide whether
 * Start is enabled and how long the progress bar is. OnStart checks the rows and the output path,
 * then hands the work to m_conversion, which answers with window messages. Stop, OK, Cancel and
 * the conversion's own end meet in EndConversion, which collects the result and passes it to
 * Report. The folder and file are kept apart and joined by OutputPath where a full path is needed.
 */
#include "player/avi/DlgConvertAVI.h"

#include "player/avi/StagedFile.h"
#include "player/avi/VideosFolder.h"

#include "foundations/FileGone.h"
#include "foundations/FolderDialogs.h"
#include "foundations/LanguageMgr.h"
#include "foundations/MessageBoxes.h"

#include <platform/files.h>
#include <platform/shell.h>

#include <cwchar>

namespace {

// Text looks up each of its keys under this form name, so a language file has to group the
// dialog's texts under it.
constexpr char kForm[] = "FORM_CONVERTAVI";

// Falls back to the built-in English text when no language manager exists. The string is returned
// by value: callers use its GetString() pointer within the same statement or copy it, since the
// pointer dies with the temporary.
CString Text(LPCSTR key, LPCWSTR defaultText) {
    if (const CLanguageMgr* lang = CSingleton<CLanguageMgr>::GetInstance())
        return lang->GetString(kForm, key, defaultText);
    return CString(defaultText);
}

// A string-table message, a line break and a language text.
std::wstring WithDetail(UINT id, LPCSTR key, LPCWSTR defaultText) {
    std::wstring text = CLanguageMgr::LoadResString(id).GetString();
    text += L"\n";
    text += Text(key, defaultText).GetString();
    return text;
}

// Why the AVI file could not be made or written, as the user can act on it; "" when the system
// gave no reason worth telling.
std::wstring Reason(DWORD systemError) {
    // Tells apart the causes a user can do something about. The codes come from the conversion's
    // systemError or from AviOutputError, so a new code given there needs a case here to be
    // explained.
    switch (systemError) {
    case ERROR_DISK_FULL:
        return Text("MESSAGE_DISK_FULL", L"The disk is full.").GetString();
    case ERROR_ACCESS_DENIED:
        return Text("MESSAGE_FOLDER_DENIED", L"The output folder cannot be written: no "
                                             L"permission, or the disk is read-only.")
            .GetString();
    // Both codes get the folder's message: the output file need not exist before the export, so
    // what was not found is the way to it.
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return Text("MESSAGE_FOLDER_MISSING", L"The output folder does not exist.").GetString();
    case ERROR_DIRECTORY_NOT_SUPPORTED:
        return Text("MESSAGE_PATH_FOLDER", L"The output path is a folder, not a file.").GetString();
    case ERROR_BAD_FILE_TYPE:
        return Text("MESSAGE_PATH_NOT_FILE",
                    L"The output path is not a regular file (it is a pipe, a device or a socket).")
            .GetString();
    case ERROR_CANT_RESOLVE_FILENAME:
        return Text("MESSAGE_PATH_LINK_LOOP", L"The output path is a loop of symbolic links.")
            .GetString();
    case ERROR_FILE_READ_ONLY:
        return Text("MESSAGE_FILE_READONLY",
                    L"The output file is read-only or protected: it cannot be replaced.")
            .GetString();
    // 0 (no known error) ends here as well; the empty text makes WithReason leave the message
    // without a second line.
    default:
        return {};
    }
}

// Why the recording could not be read: its file is no longer there, or it is no recording the
// decoder knows.
std::wstring RecordingFailure(const std::wstring& recording) {
    // Looked up when the message is built, not when the dialog opened, so a file that has
    // disappeared in the meantime gets its own wording.
    if (IsFileGone(recording.c_str()))
        return WithDetail(IDS_CONVERT_FAILED, "MESSAGE_RECORDING_GONE",
                          L"The recording's file is no longer there.");
    return WithDetail(IDS_CONVERT_FAILED, "MESSAGE_NO_RECORDING", L"The recording cannot be read.");
}

// A message followed by the reason, when there is one.
std::wstring WithReason(std::wstring text, DWORD systemError) {
    const std::wstring reason = Reason(systemError);
    if (!reason.empty())
        text += L"\n" + reason;
    return text;
}

} // namespace

// m_conversion copies its decoder calls from the member m_services, not from the parameter, which
// has been moved from by then. This relies on m_services being declared before m_conversion in the
// class, as members are initialised in declaration order.
CDlgConvertAVI::CDlgConvertAVI(AviExportSource source, IAviExportFrame* frame,
                               AviExportServices services)
    : m_source(std::move(source)), m_frame(frame), m_services(std::move(services)),
      m_conversion(m_services.decoder) {
    // A caller's defaultFolder function, when set, takes the place of the user's videos folder.
    m_folder = m_services.defaultFolder ? m_services.defaultFolder() : UserVideosFolder();
}

// Either kind of slash at the end counts as a separator: "/" and "out.avi" give "/out.avi",
// "/videos" and "out.avi" give "/videos/out.avi". An empty folder gives the bare file name,
// without a leading slash that would point it at the root.
std::wstring CDlgConvertAVI::OutputPath(const std::wstring& folder, const std::wstring& file) {
    if (folder.empty() || folder.back() == L'/' || folder.back() == L'\\')
        return folder + file;
    return folder + L"/" + file;
}

// Hours are not wrapped at 24 and carry no leading zero: 3725 seconds give 1, 62 % 60 = 2 and 5,
// shown as "1:02:05".
std::wstring CDlgConvertAVI::DurationText(uint32_t seconds) {
    wchar_t text[32];
    std::swprintf(text, 32, L"%d:%02d:%02d", int(seconds / 3600), int(seconds / 60 % 60),
                  int(seconds % 60));
    return text;
}

// FillChannelList has to run before ShowOutput and SetConverting: it sets m_duration, which the
// first shows, and m_channels, which the second needs to decide on Start.
LRESULT CDlgConvertAVI::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    CenterWindow(::GetParent(m_hWnd));
    HWND list = GetDlgItem(IDC_CONVERT_CHANNELS);
    ::SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    CString column = CLanguageMgr::LoadResString(IDS_CONVERT_CHANNEL);
    LVCOLUMNW lvc{};
    lvc.mask = LVCF_TEXT | LVCF_WIDTH;
    lvc.cx = 200;
    // The list view's structure serves reading and writing alike and so wants a non-const pointer;
    // inserting a column only reads the text. The local string keeps it alive during the call.
    lvc.pszText = const_cast<LPWSTR>(column.GetString());
    ::SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&lvc));
    FillChannelList();
    ApplyLanguage();
    ShowOutput();
    // The codec is part of the program here: nothing to install.
    ::ShowWindow(GetDlgItem(IDC_CONVERT_INSTALL_CODEC), SW_HIDE);
    SetConverting(false);
    // Said once the dialog shows, so the user sees what it is about: a recording kept per channel,
    // or one whose file is no longer there or cannot be read, has no channel to convert.
    if (m_channels == 0)
        PostMessageW(m_hWnd, WM_CONVERT_REFUSED, 0, 0);
    return TRUE;
}

void CDlgConvertAVI::ApplyLanguage() {
    SetWindowText(Text("WINDOW_TITLE", L"Convert AVI").GetString());
    const struct {
        int id;
        LPCSTR key;
        LPCWSTR text;
    } items[] = {
        {IDC_CONVERT_STATIC_FILELIST, "STATIC_FILELIST", L"File List"},
        {IDC_CONVERT_STATIC_FILETIME, "STATIC_FILETIME", L"File Time:"},
        {IDC_CONVERT_STATIC_SELTIME, "STATIC_SELTIME", L"Select Time:"},
        {IDC_CONVERT_STATIC_TOTIME, "STATIC_TOTIME", L"To"},
        {IDC_CONVERT_STATIC_SELAUDIO, "STATIC_SELAUDIO", L"Select Audio:"},
        {IDC_CONVERT_STATIC_PROGRESS, "STATIC_PROGRESS", L"Progress:"},
        {IDC_CONVERT_STATIC_FOLDER, "STATIC_OUTPUTFOLDER", L"Output Folder:"},
        {IDC_CONVERT_STATIC_FILE, "STATIC_OUTPUTFILE", L"Output File:"},
        {IDC_CONVERT_INSTALL_CODEC, "BUTTON_INSTALLCODEC", L"Install Codec"},
        {IDC_CONVERT_START, "BUTTON_START", L"Start"},
        {IDC_CONVERT_STOP, "BUTTON_STOP", L"Stop"},
        {IDC_CONVERT_CLOSE, "BUTTON_CANCEL", L"Cancel"},
    };
    // A control missing from the table keeps the text of the dialog template; the third column is
    // used when no language manager exists.
    for (const auto& item : items)
        SetDlgItemText(item.id, Text(item.key, item.text).GetString());
}

// Leaves m_channels at 0 for a recording kept per channel and when the information cannot be read;
// that zero is what disables Start and makes OnInitDialog post the refusal. The list and the audio
// box are filled in the same order, so row i and audio entry i both stand for channel i + 1.
void CDlgConvertAVI::FillChannelList() {
    m_channels = 0;
    uint32_t duration = 0;
    if (!m_source.perChannel) {
        MediaFileInfoEx info{};
        if (m_services.getFileInfo && m_services.getFileInfo(m_source.filePath.c_str(), &info)) {
            duration = info.Duration;
            // The list offers four channels at most: a recording with 16 shows rows 1 to 4.
            // TickedRows counts on this small number when it shifts a bit for each row.
            m_channels = std::min<uint32_t>(info.ChannelCount, 4);
            m_duration = DurationText(duration);
        }
    }
    HWND list = GetDlgItem(IDC_CONVERT_CHANNELS);
    HWND audio = GetDlgItem(IDC_CONVERT_AUDIO);
    const CString label = CLanguageMgr::LoadResString(IDS_CONVERT_CHANNEL);
    for (uint32_t i = 0; i < m_channels; ++i) {
        wchar_t text[128];
        std::swprintf(text, 128, L"%ls_%d", label.GetString(), int(i + 1));
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = int(i);
        item.pszText = text;
        const LRESULT row =
            ::SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        // Every channel goes into the mosaic until it is unticked.
        LVITEMW state{};
        // State image 2 is the ticked box, 1 the empty one. It is set by a message of its own
        // after the insertion, because a list with check boxes gives a new row the empty box.
        state.stateMask = LVIS_STATEIMAGEMASK;
        state.state = INDEXTOSTATEIMAGEMASK(2);
        ::SendMessageW(list, LVM_SETITEMSTATE, WPARAM(row), reinterpret_cast<LPARAM>(&state));
        ::SendMessageW(audio, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    ::SendMessageW(audio, CB_SETCURSEL, 0, 0);
    // The range is the duration in seconds and the step is 1, so one progress message a second of
    // video brings the bar to its end: 90 seconds take 90 steps.
    HWND progress = GetDlgItem(IDC_CONVERT_PROGRESS);
    ::SendMessageW(progress, PBM_SETRANGE32, 0, LPARAM(duration));
    ::SendMessageW(progress, PBM_SETPOS, 0, 0);
    ::SendMessageW(progress, PBM_SETSTEP, 1, 0);
    ShowTimes(duration);
}

// Works out the end by adding the duration to the start as a 64-bit FILETIME, which carries over
// midnight, month ends and leap days without calendar rules here.
void CDlgConvertAVI::ShowTimes(uint32_t durationSeconds) {
    SYSTEMTIME start = m_source.start;
    FILETIME begin{};
    if (start.wYear == 0 || !SystemTimeToFileTime(&start, &begin))
        return; // unknown: the pickers keep what they show
    // FILETIME counts 100 ns.
    const uint64_t at = ((uint64_t(begin.dwHighDateTime) << 32) | begin.dwLowDateTime) +
                        uint64_t(durationSeconds) * 10000000ull;
    // The low half comes first in FILETIME; the cast to DWORD cuts off the upper 32 bits, which
    // the shift then supplies as the high half.
    FILETIME endTime{DWORD(at), DWORD(at >> 32)};
    SYSTEMTIME end{};
    FileTimeToSystemTime(&endTime, &end);
    // SystemTimeToFileTime ignores the day of the week, so the start from the source may lack it;
    // converting back fills it in.
    FileTimeToSystemTime(&begin, &start); // with its day of the week
    ::SendMessageW(GetDlgItem(IDC_CONVERT_FROM), DTM_SETSYSTEMTIME, GDT_VALID,
                   reinterpret_cast<LPARAM>(&start));
    ::SendMessageW(GetDlgItem(IDC_CONVERT_TO), DTM_SETSYSTEMTIME, GDT_VALID,
                   reinterpret_cast<LPARAM>(&end));
}

// Rows 0 and 2 ticked give binary 101, that is 5; no tick gives 0, which OnStart refuses. The row
// number is used as the bit number, so the rows must stay in the order FillChannelList inserted
// them.
unsigned CDlgConvertAVI::TickedRows() const {
    HWND list = ::GetDlgItem(m_hWnd, IDC_CONVERT_CHANNELS);
    unsigned rows = 0;
    for (uint32_t i = 0; i < m_channels; ++i) {
        const LRESULT state = ::SendMessageW(list, LVM_GETITEMSTATE, i, LVIS_STATEIMAGEMASK);
        if ((state & LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2))
            rows |= 1u << i;
    }
    return rows;
}

void CDlgConvertAVI::ShowOutput() {
    SetDlgItemText(IDC_CONVERT_DURATION, m_duration.c_str());
    SetDlgItemText(IDC_CONVERT_FOLDER, m_folder.c_str());
    SetDlgItemText(IDC_CONVERT_FILE, m_file.c_str());
}

// Start also needs a channel, so it stays disabled after the end of a conversion or at opening
// when the recording has none.
void CDlgConvertAVI::SetConverting(bool converting) {
    ::EnableWindow(GetDlgItem(IDC_CONVERT_START), !converting && m_channels > 0);
    ::EnableWindow(GetDlgItem(IDC_CONVERT_STOP), converting);
}

LRESULT CDlgConvertAVI::OnConvertProgress(UINT, WPARAM, LPARAM, BOOL&) {
    ::SendMessageW(GetDlgItem(IDC_CONVERT_PROGRESS), PBM_STEPIT, 0, 0);
    return 0;
}

// Goes the way of the Stop button: a conversion that ended by itself still has to be collected
// through Stop. EndConversion does nothing when none is running.
LRESULT CDlgConvertAVI::OnStopRequest(UINT, WPARAM, LPARAM, BOOL&) {
    EndConversion();
    return 0;
}

LRESULT CDlgConvertAVI::OnRefused(UINT, WPARAM, LPARAM, BOOL&) {
    if (!m_source.perChannel) {
        ShowMessage(m_hWnd, RecordingFailure(m_source.filePath).c_str(), MB_OK | MB_ICONERROR);
        return 0;
    }
    ShowMessage(m_hWnd,
                Text("MESSAGE_PER_CHANNEL",
                     L"This recording is kept as one file per channel; only recordings "
                     L"kept in a single file can be converted to AVI.")
                    .GetString(),
                MB_OK | MB_ICONWARNING);
    return 0;
}

// The conversion is ended and its result shown while the window still exists: it posts to this
// window, and the report uses it as its owner.
LRESULT CDlgConvertAVI::OnOK(WORD, WORD, HWND, BOOL&) {
    EndConversion();
    EndDialog(IDOK);
    return 0;
}

LRESULT CDlgConvertAVI::OnCancel(WORD, WORD, HWND, BOOL&) {
    EndConversion();
    EndDialog(IDCANCEL);
    return 0;
}

// A cancelled choice changes nothing. Consent given earlier is not dropped here, as MayReplace
// checks the newly joined path at Start.
LRESULT CDlgConvertAVI::OnBrowseFolder(WORD, WORD, HWND, BOOL&) {
    CString folder(m_folder.c_str());
    if (BrowseForFolder(m_hWnd, folder)) {
        m_folder = folder.GetString();
        ShowOutput();
    }
    return 0;
}

LRESULT CDlgConvertAVI::OnOpenFolder(WORD, WORD, HWND, BOOL&) {
    // The shell opens existing folders only, with the desktop's file manager.
    ShellExecuteW(m_hWnd, L"open", m_folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return 0;
}

LRESULT CDlgConvertAVI::OnChooseFile(WORD, WORD, HWND, BOOL&) {
    wchar_t path[MAX_PATH] = {};
    // One character less than the buffer is copied, and the buffer starts zeroed, so the text
    // stays terminated even when a long path is cut.
    std::wcsncpy(path, OutputPath(m_folder, m_file).c_str(), MAX_PATH - 1);
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = ::GetActiveWindow();
    // Pairs of label and pattern, separated by nulls and closed by an empty entry; the pointer
    // must lead to the whole literal, as an ordinary string copy would stop at the first null.
    ofn.lpstrFilter = L"AVI files\0*.avi\0\0";
    ofn.lpstrFile = path;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrInitialDir = m_folder.c_str();
    ofn.lpstrDefExt = L"avi";
    ofn.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    if (!GetSaveFileNameW(&ofn))
        return 0;
    const std::wstring chosen = path;
    const std::string chosenFile = plat::Utf8Path(chosen);
    if (CStagedFile::ReplacesAFile(chosenFile)) {
        // The save dialog returns a file that may not be written without asking: it cannot be
        // replaced, and the output stays as it was.
        if (const int err = CStagedFile::CheckTarget(chosenFile); err != 0) {
            ShowMessage(m_hWnd, WithReason(chosen, AviOutputError(err)).c_str(),
                        MB_OK | MB_ICONWARNING);
            return 0;
        }
        // The save dialog asked, and the user agreed to replace it.
        m_consent.Note(chosenFile);
    } else {
        // The chosen path replaces no file, so an agreement about an earlier choice must not carry
        // over to it.
        m_consent.Forget();
    }
    // The chosen file in the chosen folder.
    const size_t slash = chosen.find_last_of(L"/\\");
    if (slash == std::wstring::npos) {
        m_file = chosen;
    } else {
        // A file directly in the root has its slash at 0, where the substring would be empty and
        // lose the root. Otherwise "/videos/a.avi" splits at 7 into "/videos" and "a.avi", which
        // OutputPath joins to the same path the consent was noted for.
        m_folder = slash == 0 ? L"/" : chosen.substr(0, slash);
        m_file = chosen.substr(slash + 1);
    }
    ShowOutput();
    return 0;
}

LRESULT CDlgConvertAVI::OnInstallCodec(WORD, WORD, HWND, BOOL&) {
    return 0; // nothing to install (the button is hidden)
}

// Everything that can turn the user back without trying comes first: channels, ticks and the
// question about replacing. Playback is stopped after these, so a No leaves it running.
LRESULT CDlgConvertAVI::OnStart(WORD, WORD, HWND, BOOL&) {
    if (m_conversion.IsRunning() || m_source.perChannel)
        return 0;
    if (m_channels == 0) {
        ShowMessage(m_hWnd, RecordingFailure(m_source.filePath).c_str(), MB_OK | MB_ICONERROR);
        return 0;
    }
    const unsigned rows = TickedRows();
    if (rows == 0) {
        ShowMessage(
            m_hWnd,
            Text("MESSAGE_NO_CHANNEL", L"Tick at least one channel to convert.").GetString(),
            MB_OK | MB_ICONWARNING);
        return 0;
    }
    if (!MayReplace(OutputPath(m_folder, m_file)))
        return 0;
    // The rows are handed over before Start, so that the conversion has them when it begins.
    m_conversion.SetChannelRows(rows);
    if (m_frame)
        m_frame->StopPlayback();
    // The box counts from 0 and the conversion's audio channel from 1: entry 2 becomes channel 3.
    // CB_ERR is negative and falls back to channel 1.
    const LRESULT audio = ::SendMessageW(GetDlgItem(IDC_CONVERT_AUDIO), CB_GETCURSEL, 0, 0);
    ::SendMessageW(GetDlgItem(IDC_CONVERT_PROGRESS), PBM_SETPOS, 0, 0);
    int error = AVIWRITER_OK;
    DWORD systemError = 0;
    if (!m_conversion.Start(m_source.filePath, OutputPath(m_folder, m_file),
                            audio >= 0 ? int(audio) + 1 : 1, m_hWnd, WM_CONVERT_PROGRESS,
                            WM_CONVERT_ENDED, &error, &systemError)) {
        if (error == AVIWRITER_NO_COMPRESSOR)
            ShowMessageById(m_hWnd, IDS_CONVERT_NO_CODEC, MB_OK | MB_ICONERROR);
        else
            ShowMessage(
                m_hWnd,
                WithReason(CLanguageMgr::LoadResString(IDS_CONVERT_FAILED).GetString(), systemError)
                    .c_str(),
                MB_OK | MB_ICONERROR);
        return 0;
    }
    // Set after Start has succeeded, so a failed one leaves the buttons as they were. Messages
    // posted by the conversion wait in the queue until this handler returns, so an early end
    // cannot be handled before this line.
    SetConverting(true);
    return 0;
}

// Asks the cheap and final questions first: no file, then a file that cannot be replaced, then
// consent from the save dialog, and the user last. A Yes given here is not noted in m_consent and
// holds for this Start alone.
bool CDlgConvertAVI::MayReplace(const std::wstring& path) {
    const std::string file = plat::Utf8Path(path);
    if (!CStagedFile::ReplacesAFile(file))
        return true;
    // Checked before asking: a file that cannot be replaced is not asked about.
    if (const int err = CStagedFile::CheckTarget(file); err != 0) {
        ShowMessage(m_hWnd,
                    WithReason(CLanguageMgr::LoadResString(IDS_CONVERT_FAILED).GetString(),
                               AviOutputError(err))
                        .c_str(),
                    MB_OK | MB_ICONERROR);
        return false;
    }
    if (m_consent.Covers(file))
        return true;
    const std::wstring text =
        path + L"\n" +
        Text("MESSAGE_REPLACE", L"This file already exists. Do you want to replace it?")
            .GetString();
    return ShowMessage(m_hWnd, text.c_str(), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

LRESULT CDlgConvertAVI::OnStop(WORD, WORD, HWND, BOOL&) {
    EndConversion();
    return 0;
}

// The buttons are put back before Report, whose message box keeps the handler waiting until the
// user closes it. The first check depends on IsRunning still being true after a conversion has
// ended by itself; otherwise its result would never be shown.
void CDlgConvertAVI::EndConversion() {
    if (!m_conversion.IsRunning())
        return;
    const AviConversionResult result = m_conversion.Stop();
    SetConverting(false);
    Report(result);
}

void CDlgConvertAVI::Report(const AviConversionResult& result) {
    switch (result.outcome) {
    case AviConversionOutcome::Finished:
        ShowMessageById(m_hWnd, IDS_CONVERT_FINISHED, MB_OK | MB_ICONINFORMATION);
        break;
    case AviConversionOutcome::Stopped:
        ShowMessage(m_hWnd,
                    Text("MESSAGE_STOPPED", L"The conversion was stopped: the AVI file holds the "
                                            L"part converted until then.")
                        .GetString(),
                    MB_OK | MB_ICONINFORMATION);
        break;
    case AviConversionOutcome::StoppedEmpty:
        ShowMessage(m_hWnd,
                    Text("MESSAGE_STOPPED_EMPTY",
                         L"The conversion was stopped before anything was converted: no AVI file "
                         L"was written, the output file is as it was.")
                        .GetString(),
                    MB_OK | MB_ICONINFORMATION);
        break;
    // The one outcome that uses systemError; WithReason adds the cause as a third line when Reason
    // knows it.
    case AviConversionOutcome::WriteFailed:
        ShowMessage(m_hWnd,
                    WithReason(WithDetail(IDS_CONVERT_FAILED, "MESSAGE_WRITE_FAILED",
                                          L"The AVI file could not be written completely; the "
                                          L"unfinished file was deleted."),
                               result.systemError)
                        .c_str(),
                    MB_OK | MB_ICONERROR);
        break;
    // None is reported like a recording that could not be opened, so a result without an outcome
    // is not passed over in silence.
    case AviConversionOutcome::OpenFailed:
    case AviConversionOutcome::None:
        ShowMessage(m_hWnd, RecordingFailure(m_source.filePath).c_str(), MB_OK | MB_ICONERROR);
        break;
    }
}
