// The player's main window: a host window built from "layout\mainframe.xml" of the skin archive.
// It makes the video and map windows of the layout, binds the layout's controls by id, shows the
// video, map or combined page and the full-screen view, turns keys and control notifications
// into commands, and owns the recordings of the last scan: the file and alarm lists, the
// duration refresh on a thread of its own, playback control, speed, position, volume, the GPS
// display, snapshots and the AVI export.
//
// Everything runs on the thread that created the window; the decoders and the group-information
// thread reach it only through posted messages (WM_PLAY_FILE_END, WM_GPS_DATA,
// WM_GROUP_INFO_READY).
#pragma once

#include "player/frame/FrameIds.h"
#include "player/frame/FrameServices.h"

#include "player/avi/DlgConvertAVI.h"
#include "player/panes/PlaybackDecoders.h"
#include "player/recordings/FolderScan.h"
#include "player/recordings/RecordGroup.h"
#include "player/recordings/ScanAhead.h"

#include <ui/host/DxHostWindow.h>

#include <platform/atl_loop.h>
#include <platform/gdi.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <unordered_map>

namespace ZeDiruvu {
class CDxListCtrl;
class CDxSliderBar;
class CDxSplitWnd;
class CDxTabCtrl;
} // namespace ZeDiruvu

class CVideoWnd;
class CWebMapWnd;

class CMainFrame : public ZeDiruvu::CDxHostWindow,
                   public CMessageFilter,
                   public CIdleHandler,
                   public IAviExportFrame {
public:
    // `decoders` plays the recordings (the decoder libraries unless a test gives its own).
    explicit CMainFrame(FrameServices services = FrameServices::Program(),
                        IPlaybackDecoders& decoders = LibraryDecoders());
    ~CMainFrame() override;
    CMainFrame(const CMainFrame&) = delete;
    CMainFrame& operator=(const CMainFrame&) = delete;

    // The whole-screen window "MainFrame"; FALSE when it cannot be created.
    BOOL Create();
    void FitToScreen();

    BOOL ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;
    void OnLayoutLoaded() override;
    HWND CreateRealWnd(ZeDiruvu::CDxRealWnd* node) override;
    int DestroyRealWnd(ZeDiruvu::CDxRealWnd* node) override;
    // The keyboard table (every message of the thread's loop; only WM_KEYDOWN is looked at).
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnIdle() override { return FALSE; }

    // ---- Pages and full screen
    void ShowVideoPage();
    void ShowMapPage();
    void ShowVideoMapPage();
    void EnterFullScreen();
    void LeaveFullScreen();
    void ToggleFullScreen();
    BOOL IsFullScreen() const { return m_fullScreen; }

    // ---- Recordings
    // The first argument of a command line: the folder it names, or the folder of the file it
    // names, is scanned, and the recording holding that file is selected and played. An empty
    // command line changes nothing.
    void OpenCommandLine(LPCWSTR commandLine);
    // The folder OpenCommandLine scans for a command line: the folder its argument names, or the
    // folder of the file it names (empty without an argument).
    static CString CommandLineFolder(LPCWSTR commandLine);
    // A scan of a command line's folder started ahead (at the program's start): the next
    // OpenCommandLine of that folder shows it and takes its groups instead of walking the folder
    // again; one of another folder drops it.
    void SetScanAhead(std::unique_ptr<CScanAhead> scan);
    void OnImport();
    void OnSearch();
    void ClearGroups();
    void FillRecordLists();
    const RecordGroupList& GetGroups() const { return m_groups; }
    // Tests: recordings as if a scan had found them (the lists are cleared and filled).
    void SetGroupsForTesting(RecordGroupList groups);
    void StopGroupInfoThread();
    BOOL IsGroupInfoThreadRunning() const { return m_groupInfoStop.load() == 0; }

    // ---- Playback
    BOOL PlayRecordGroup(CRecordGroup* group);
    // PlayRecordGroup without telling the user when the recording cannot be opened.
    BOOL StartRecordGroup(CRecordGroup* group);
    CRecordGroup* GetSelectedGroup(BOOL advance);
    BOOL PlaySelected(BOOL advance);
    void StopPlayback() override;
    void OnPlayClicked();
    void OnPauseClicked();
    void OnStopClicked();
    void SelectPrevious();
    void SelectNext();
    // The end of the playing recording (WM_PLAY_FILE_END): the next row plays, unless the user
    // stopped. Not at once: input the window system holds comes first, and while the user holds
    // the mouse button down in the window (a click, a double click or a drag of the position bar
    // under way) the end waits for the release: what the user did on the playing recording
    // decides.
    void OnPlayFileEnd();
    void OnListDblClk();
    void OnTabChanged(int index);
    void SpeedUp();
    void SpeedDown();
    void SetSpeedLevel(int level);
    void ShowSpeedLevel(int level);
    void OnSnapshot();
    void OnConvertAvi();

    // ---- What tests look at
    CVideoWnd* GetVideoWnd() const { return m_videoWnd; }
    CWebMapWnd* GetMapWnd() const { return m_mapWnd; }
    ZeDiruvu::CDxListCtrl* GetFileList() const { return m_fileList; }
    ZeDiruvu::CDxListCtrl* GetAlarmList() const { return m_alarmList; }
    ZeDiruvu::CDxListCtrl* GetGpsList() const { return m_gpsList; }
    ZeDiruvu::CDxListCtrl* GetCurrentList() const { return m_currentList; }
    ZeDiruvu::CDxWindow* GetControl(UINT id) const;
    BOOL IsUserStop() const { return m_userStop; }
    BOOL IsPosTimerRunning() const { return m_posTimerRunning; }
    BOOL IsMapCentred() const { return m_mapCentred; }
    const FrameServices& Services() const { return m_services; }
    FrameServices& Services() { return m_services; }

private:
    template <typename T> T* Bind(UINT id, LPCSTR tag) const;

    // The window's big icon: icon resource 128, kept until the window is gone.
    void SetMainIcon();

    // ---- Messages
    LRESULT OnInitLayout();
    void OnClose();
    void OnDestroy();
    void OnTimer(UINT_PTR id);
    // A second instance's command line: the window comes to the front and playback stops at
    // once; the command line is opened from a posted message, after the sender has its answer.
    // While the AVI export dialog is open (its conversion plays in the decoder the panes share)
    // the window only comes to the front: the command line is kept and opened once the dialog
    // has closed.
    BOOL OnCopyData(const COPYDATASTRUCT* data);
    void OnOpenHandedOver();
    LRESULT OnDxNotify(const ZeDiruvu::DXNMHDR* notify, BOOL& handled);
    BOOL OnClick(UINT id);
    void OnGpsData(void* record);
    void OnGroupInfoReady(CRecordGroup* group);
    void IndexGroupRows();
    // The row of `group` in `list` (index `which`: 0 the file list, 1 the alarm list), or -1.
    int GroupRow(ZeDiruvu::CDxListCtrl* list, size_t which, const CRecordGroup* group) const;
    void ApplyLanguageTexts();
    void ShowAbout();
    // Tells the user of a failure of what they asked for: the text of `key` in the main form of
    // the language file (`fallback` without one), in a message box.
    void Tell(LPCSTR key, LPCWSTR fallback);

    // ---- Lists
    void InitListColumns();
    // Widens the lists' columns to their titles and texts in the chosen language (the default
    // widths suit the Chinese texts): after the language texts.
    void FitListColumns();
    void AddRecordRow(ZeDiruvu::CDxListCtrl* list, CRecordGroup* group, int value,
                      const CString& description);
    void StartGroupInfoThread();
    void GroupInfoThreadProc();
    void ScanInto(const ScanCondition& condition);

    // ---- Playback helpers
    void ShowPlaying(BOOL playing);
    void EnableSliders(BOOL enable);
    void SetDuration(uint32_t seconds);
    // The sliders' range and the duration label, the position kept.
    void ShowDuration(uint32_t seconds);
    void ResetPosition();
    void StartPosTimer();
    void StopPosTimer();
    void OnPosTimer();
    // Every end of the play the panes had until now goes unheeded: those the decoder posted
    // before its play was stopped, replaced or moved (its Stop or SetPos has returned) are taken
    // out of the queue, and one held back for the user's release is forgotten. True when there
    // was one.
    bool DropEndsOfPlay();
    // The playing recording once more, from `position`: a seek after the decoder's play ended.
    void PlayAgainFrom(int position);
    // The user holds the left mouse button down (as far as the window system has told).
    static bool UserHoldsButton();
    // The user's last left press may yet become a double click: its second press can still come.
    bool DoubleClickMayFollow() const;
    void OnEndHeldTimer();
    void OnSliderNotify(UINT subCode, int position, UINT senderId);
    void OnVolumeNotify(UINT senderId);
    int GetVolumeOf(UINT id) const;
    void SetLabel(UINT id, LPCWSTR text);
    void SetListRow(ZeDiruvu::CDxListCtrl* list, int row, int column, LPCWSTR text);

    struct IconDeleter {
        void operator()(HICON icon) const { DestroyIcon(icon); }
    };

    FrameServices m_services;
    IPlaybackDecoders& m_decoders;
    std::unique_ptr<std::remove_pointer_t<HICON>, IconDeleter> m_icon;

    CVideoWnd* m_videoWnd = nullptr;
    CWebMapWnd* m_mapWnd = nullptr;
    ZeDiruvu::CDxListCtrl* m_fileList = nullptr;
    ZeDiruvu::CDxListCtrl* m_alarmList = nullptr;
    ZeDiruvu::CDxListCtrl* m_gpsList = nullptr;
    ZeDiruvu::CDxSliderBar* m_posSlider = nullptr;
    ZeDiruvu::CDxSliderBar* m_fullPosSlider = nullptr;
    ZeDiruvu::CDxWindow* m_importButton = nullptr;
    ZeDiruvu::CDxWindow* m_searchButton = nullptr;
    ZeDiruvu::CDxListCtrl* m_currentList = nullptr;
    ZeDiruvu::CDxSplitWnd* m_pageSplit = nullptr;
    ZeDiruvu::CDxSplitWnd* m_fullSplitA = nullptr;
    ZeDiruvu::CDxSplitWnd* m_fullSplitB = nullptr;
    ZeDiruvu::CDxWindow* m_videoArea = nullptr;
    ZeDiruvu::CDxWindow* m_fullBar = nullptr;
    std::array<ZeDiruvu::CDxWindow*, 9> m_speedButtons{}; // 10509 down to 10501
    ZeDiruvu::CDxWindow* m_volume = nullptr;
    ZeDiruvu::CDxWindow* m_fullVolume = nullptr;
    ZeDiruvu::CDxWindow* m_playButton = nullptr;
    ZeDiruvu::CDxWindow* m_pauseButton = nullptr;
    ZeDiruvu::CDxTabCtrl* m_listTab = nullptr;

    RecordGroupList m_groups;
    std::unique_ptr<CScanAhead> m_scanAhead;
    // A second instance's command line waiting for WM_OPEN_HANDED_OVER, or for the AVI export
    // dialog to close (empty: none).
    CString m_handedOver;
    // The AVI export dialog is open: a hand-over waits until it has closed.
    bool m_exportOpen = false;
    // Each listed group's row in the file and the alarm list (-1: none), set when the lists are
    // filled; a row found elsewhere is looked for by a walk.
    std::unordered_map<const CRecordGroup*, std::array<int, 2>> m_groupRows;
    std::thread m_groupInfoThread;
    std::atomic<int> m_groupInfoStop{1};

    BOOL m_posTimerRunning = FALSE;
    BOOL m_userStop = FALSE;
    // An end of the playing recording waits (for a look at the input, or for the release of the
    // mouse button): it is acted on unless what the user did meanwhile stopped or moved the play.
    BOOL m_endHeld = FALSE;
    // When the last left press that a second one would make a double click was taken from the
    // queue (GetTickCount); none after a double click.
    std::optional<DWORD> m_singlePressAt;
    BOOL m_fullScreen = FALSE;
    BOOL m_mapCentred = FALSE;
};

// The running main frame (the last one created and not yet destroyed), or null.
CMainFrame* GetMainFrame();
