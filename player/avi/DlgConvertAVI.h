// The AVI export dialog (dialog 131): the recording's channels and duration, the audio channel,
// the output folder and file, and Start/Stop of the conversion with its progress (one step a
// second of video). Only recordings of the single-file format are converted; for a recording kept
// as one file per channel, and for one whose file is no longer there or is no recording, the
// dialog says so as it opens (the latter two as Start would) and Start stays disabled. The ticked
// channel rows go into the mosaic (the others stay black), the audio choice names the sound, and
// the time pickers show the recording's start and end. Before a conversion starts the main frame
// stops the video panes' playback (the decoder plays one recording at a time).
//
// A file is replaced only with the user's consent, asked once: the save dialog ("...") asks about
// the file chosen there, and Start asks only about a file at the output path that the user has not
// agreed to replace, or that changed since (another file, its size or its times); No leaves the
// file and the dialog as they were. A file that may not be written (read-only, protected) is never
// asked about: choosing it, or Start with it as the output, says that it cannot be replaced.
//
// Outcomes: "finished" (33104) only when the whole recording was written; a stop by the user
// says that it stopped; write errors and a recording that cannot be read (also one whose file went
// after the dialog opened) are failures (33103), the latter saying whether the recording's file is
// no longer there or is no recording.
// There is no codec to install here: that button stays hidden.
#pragma once

#include "player/avi/AviConversion.h"
#include "player/avi/ReplaceConsent.h"

#include <platform/atl_dialog.h>

#include <functional>
#include <string>

constexpr int IDD_CONVERTAVI = 131;
constexpr int IDC_CONVERT_CHANNELS = 1007;
constexpr int IDC_CONVERT_AUDIO = 1008;
constexpr int IDC_CONVERT_BROWSE_FOLDER = 1006;
constexpr int IDC_CONVERT_OPEN_FOLDER = 1009;
constexpr int IDC_CONVERT_CHOOSE_FILE = 1010;
constexpr int IDC_CONVERT_DURATION = 1013;
constexpr int IDC_CONVERT_FROM = 1014;
constexpr int IDC_CONVERT_TO = 1015;
constexpr int IDC_CONVERT_PROGRESS = 1016;
constexpr int IDC_CONVERT_FOLDER = 1017;
constexpr int IDC_CONVERT_FILE = 1018;
constexpr int IDC_CONVERT_START = 1023;
constexpr int IDC_CONVERT_INSTALL_CODEC = 1024;
constexpr int IDC_CONVERT_STOP = 4;
constexpr int IDC_CONVERT_CLOSE = 2;
constexpr int IDC_CONVERT_STATIC_TOTIME = 1004;
constexpr int IDC_CONVERT_STATIC_FILELIST = 1038;
constexpr int IDC_CONVERT_STATIC_FILETIME = 1039;
constexpr int IDC_CONVERT_STATIC_SELTIME = 1040;
constexpr int IDC_CONVERT_STATIC_SELAUDIO = 1041;
constexpr int IDC_CONVERT_STATIC_PROGRESS = 1042;
constexpr int IDC_CONVERT_STATIC_FOLDER = 1043;
constexpr int IDC_CONVERT_STATIC_FILE = 1044;

// Posted by the conversion: a second of video written; the conversion ended by itself. Posted by
// the dialog to itself once it is open: the recording cannot be converted.
constexpr UINT WM_CONVERT_PROGRESS = 0x8402;
constexpr UINT WM_CONVERT_ENDED = 0x8403;
constexpr UINT WM_CONVERT_REFUSED = 0x8404;

// String table ids.
constexpr UINT IDS_CONVERT_CHANNEL = 33101;
constexpr UINT IDS_CONVERT_NO_CODEC = 33102;
constexpr UINT IDS_CONVERT_FAILED = 33103;
constexpr UINT IDS_CONVERT_FINISHED = 33104;

// The recording the dialog converts (of the main frame's recording group).
struct AviExportSource {
    std::wstring filePath;   // the single file
    bool perChannel = false; // kept as one file per channel: not convertible
    SYSTEMTIME start{};      // when it began (its name's date and time); wYear 0: unknown
};

// What the dialog needs of the player's main frame.
class IAviExportFrame {
public:
    virtual ~IAviExportFrame() = default;
    // Stops the video panes' playback and closes their recording in TOSKDecoder; the frame shows
    // the stopped state (buttons, position timer).
    virtual void StopPlayback() = 0;
};

struct AviExportServices {
    std::function<BOOL(const wchar_t* path, MediaFileInfoEx* info)> getFileInfo = QEL_GetFileInfoEx;
    AviDecoderCalls decoder;
    std::function<std::wstring()> defaultFolder;
};

class CDlgConvertAVI : public CDialogImpl<CDlgConvertAVI> {
public:
    enum { IDD = IDD_CONVERTAVI };

    CDlgConvertAVI(AviExportSource source, IAviExportFrame* frame, AviExportServices services = {});

    BEGIN_MSG_MAP(CDlgConvertAVI)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_CONVERT_PROGRESS, OnConvertProgress)
    MESSAGE_HANDLER(WM_CONVERT_ENDED, OnStopRequest)
    MESSAGE_HANDLER(WM_CONVERT_REFUSED, OnRefused)
    COMMAND_ID_HANDLER(IDOK, OnOK)
    COMMAND_ID_HANDLER(IDC_CONVERT_CLOSE, OnCancel)
    COMMAND_ID_HANDLER(IDC_CONVERT_BROWSE_FOLDER, OnBrowseFolder)
    COMMAND_ID_HANDLER(IDC_CONVERT_OPEN_FOLDER, OnOpenFolder)
    COMMAND_ID_HANDLER(IDC_CONVERT_CHOOSE_FILE, OnChooseFile)
    COMMAND_ID_HANDLER(IDC_CONVERT_INSTALL_CODEC, OnInstallCodec)
    COMMAND_ID_HANDLER(IDC_CONVERT_START, OnStart)
    COMMAND_ID_HANDLER(IDC_CONVERT_STOP, OnStop)
    END_MSG_MAP()

    LRESULT OnInitDialog(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnConvertProgress(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    // The conversion ended by itself: collect and report it as Stop does.
    LRESULT OnStopRequest(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    // Says why the recording cannot be converted: it is kept per channel, its file is no longer
    // there, or it is no recording.
    LRESULT OnRefused(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnOK(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnCancel(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnBrowseFolder(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnOpenFolder(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnChooseFile(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnInstallCodec(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnStart(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnStop(WORD code, WORD id, HWND control, BOOL& handled);

    // The folder, a separator unless it ends with one, and the file.
    static std::wstring OutputPath(const std::wstring& folder, const std::wstring& file);
    // "%d:%02d:%02d" of a duration in seconds.
    static std::wstring DurationText(uint32_t seconds);

    const std::wstring& OutputFolder() const { return m_folder; }
    const std::wstring& OutputFile() const { return m_file; }
    BOOL IsConverting() const { return m_conversion.IsRunning(); }

private:
    void ApplyLanguage();
    void FillChannelList();
    void ShowTimes(uint32_t durationSeconds);
    // The ticked rows: bit i for row i.
    unsigned TickedRows() const;
    void ShowOutput();
    void SetConverting(bool converting);
    // Whether the file at `path` may be replaced: true when no file is there, the user agreed to
    // replace this file as it is, or answers Yes now (No is the default answer); a file that may
    // not be written is refused with the reason, without a question.
    bool MayReplace(const std::wstring& path);
    // Ends a running conversion (stopped by the user or ended by itself) and reports it.
    void EndConversion();
    void Report(const AviConversionResult& result);

    AviExportSource m_source;
    IAviExportFrame* m_frame;
    AviExportServices m_services;
    std::wstring m_folder;
    std::wstring m_file = L"out.avi";
    std::wstring m_duration;
    uint32_t m_channels = 0;
    CAviConversion m_conversion;
    CReplaceConsent m_consent; // the file the user agreed to replace in the save dialog
};
