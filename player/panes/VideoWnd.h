// The video window: four panes (CVideoItem) and the player's one bridge to the decoder libraries
// for playback. A per-channel recording plays as the window's QelDecoder sync group, one channel
// file per pane (at most four); a single-file recording plays in TOSKDecoder's player, its
// channels in panes 1 to 4. GPS records and the end of playback go to the notify window (the main
// frame; the parent unless set) as WM_GPS_DATA and WM_PLAY_FILE_END.
//
// All operations run on the window's thread.
#pragma once

#include "player/panes/PlaybackDecoders.h"
#include "player/panes/VideoItem.h"
#include "player/recordings/RecordGroup.h"

#include <ui/host/DxAtlWnd.h>

#include <array>
#include <functional>
#include <memory>

constexpr UINT WM_PLAY_FILE_END = 0x8401;

class CVideoWnd : public ZeDiruvu::CAtlWnd {
public:
    enum PlayState { kStopped = 0, kPlaying = 1, kPaused = 2 };
    static constexpr int kPaneCount = 4;

    explicit CVideoWnd(IPlaybackDecoders& decoders = LibraryDecoders());
    ~CVideoWnd() override;

    BOOL ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

    // Opens a recording; it becomes the current one. A recording still open in the decoders is
    // released first (and the state becomes stopped); otherwise the play state is not changed. The
    // panes' last pictures are forgotten. On failure nothing of it stays in the decoders (files
    // added to the sync group are released).
    BOOL Open(CRecordGroup* group);
    // Why the last Open failed: a file of the recording is no longer there, or it is there but
    // could not be opened as a recording. kOpened after an Open that succeeded.
    enum OpenFailure { kOpened = 0, kNotARecording = 1, kFileGone = 2 };
    OpenFailure GetOpenFailure() const { return m_openFailure; }
    // Stops and forgets the current recording: nothing of it stays in the decoders or here, so
    // its group may go. Whoever deletes the group that is current calls this first.
    void Close();
    void Play();
    void Stop();
    void Pause();
    void Resume();
    int GetPlayState() const { return m_playState; }
    int GetPos();
    void SetPos(int seconds);
    void SetSpeed(int level);
    int GetSpeed();
    void SetVolume(int volume);
    int GetVolume();
    void RefreshPlay(int index);

    // 0: every pane over the whole client area; 1: a 2 x 2 grid.
    void SetLayoutMode(int mode);
    int GetLayoutMode() const { return m_layoutMode; }
    void SelectPane(CVideoItem* pane);
    // 1..4: that pane selected and maximised; 0: all panes.
    void ShowSinglePane(int index);
    void MaximisePane(CVideoItem* pane, BOOL on);
    // The selected pane's last picture as a BMP file; `path` null: "capture.bmp" in the user's
    // private temporary folder. FALSE without a selected pane or a picture in it: the caller
    // tells the user.
    BOOL CapturePicture(LPCWSTR path = nullptr);

    // Pane 1..4, null for another index or a pane that could not be made.
    CVideoItem* GetPane(int index) const;
    CVideoItem* GetSelectedPane() const { return m_selected; }
    CVideoItem* GetMaximisedPane() const { return m_maximised; }
    CRecordGroup* GetCurrentGroup() const { return m_current; }
    int GetSyncGroup() const { return m_syncGroup; }

    // Where GPS records and the end of playback are posted (the parent when not set).
    void SetNotifyWindow(HWND window) { m_notify = window; }
    // What a right click on a pane does (the main frame's full-screen toggle).
    std::function<void()> onRightClick;

private:
    LRESULT OnCreate();
    void OnDestroy();
    void Layout();
    HWND NotifyWindow() const;
    // Releases what the decoders hold of the last recording opened.
    void ReleaseDecoders();
    // On failure `failed` is the file the decoders could not open (empty when none was tried).
    BOOL OpenChannelFiles(CRecordGroup* group, CString& failed);
    BOOL OpenSingleFile(CRecordGroup* group, CString& failed);

    IPlaybackDecoders& m_decoders;
    std::array<std::unique_ptr<CVideoItem>, kPaneCount> m_panes;
    int m_syncGroup = 0;
    int m_layoutMode = 1;
    CVideoItem* m_maximised = nullptr;
    CVideoItem* m_selected = nullptr;
    int m_speed = 0;
    int m_playState = kStopped;
    CRecordGroup* m_current = nullptr;
    HWND m_notify = nullptr;
    bool m_syncFilesAdded = false;
    bool m_fileOpen = false;
    OpenFailure m_openFailure = kOpened;
};
