/*
 * Owns the four panes and steers whichever decoder holds the current recording. Open releases the
 * previous recording, hands the new files and the pane windows to a decoder and makes the group
 * current; the playback calls then choose the sync group or the single-file player by asking that
 * group IsPerChannel. Two flags, m_syncFilesAdded and m_fileOpen, record what the decoders still
 * hold, and ReleaseDecoders acts on them. Stop releases the files as well, so a stopped recording
 * has to go through Open before it can play again.
 */
#include "player/panes/VideoWnd.h"

#include "foundations/AppPaths.h"
#include "foundations/FileGone.h"
#include "player/panes/GpsCallbacks.h"

#include <ui/core/resources/DxDC.h>

#include <platform/user_display.h>

#include <cstdio>
#include <vector>

CVideoWnd::CVideoWnd(IPlaybackDecoders& decoders) : m_decoders(decoders) {
    SetBkColor(RGB(0, 0, 0));
}

CVideoWnd::~CVideoWnd() {
    // The window is destroyed here, while the object is still a CVideoWnd: once the base
    // destructor runs, virtual calls no longer reach this class and OnDestroy would be missed.
    if (IsWindow())
        DestroyWindow(m_hWnd);
}

BOOL CVideoWnd::ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                     LRESULT& result) {
    switch (message) {
    case WM_CREATE:
        result = OnCreate();
        return TRUE;
    case WM_DESTROY:
        OnDestroy();
        break;
    case WM_SIZE:
        result = DefWindowProc(message, wParam, lParam);
        Layout();
        return TRUE;
    default:
        break;
    }
    return CAtlWnd::ProcessWindowMessage(hwnd, message, wParam, lParam, result);
}

LRESULT CVideoWnd::OnCreate() {
    m_syncGroup = m_decoders.SyncGroupCreate();
    // Panes are numbered from 1 although the array starts at 0. A pane whose window cannot be
    // created is dropped and its slot stays null, which is why the loops over m_panes test each
    // entry.
    for (int i = 0; i < kPaneCount; ++i) {
        auto pane = std::make_unique<CVideoItem>(this, i + 1);
        if (pane->Create(m_hWnd, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                         kPaneControlId))
            m_panes[size_t(i)] = std::move(pane);
    }
    m_layoutMode = 1;
    if (CVideoItem* first = GetPane(1)) {
        first->SetSelected(TRUE);
        m_selected = first;
    }
    return 0;
}

void CVideoWnd::OnDestroy() {
    // The decoders stop drawing into the panes before the panes go.
    ReleaseDecoders();
    m_playState = kStopped;
    if (m_syncGroup)
        m_decoders.SyncGroupDestroy(m_syncGroup);
    m_syncGroup = 0;
    // These are plain pointers into m_panes, so they are cleared before the panes are deleted.
    m_selected = m_maximised = nullptr;
    for (auto& pane : m_panes) {
        if (pane && pane->IsWindow())
            DestroyWindow(pane->m_hWnd);
        pane.reset();
    }
}

// Clearing each flag makes a second call do nothing, so Open, Stop, Close and OnDestroy can call
// this in any state. The sync group itself survives and takes the files of the next recording.
void CVideoWnd::ReleaseDecoders() {
    if (m_syncFilesAdded && m_syncGroup)
        m_decoders.SyncGroupStop(m_syncGroup); // the group's files go with the stop
    m_syncFilesAdded = false;
    if (m_fileOpen)
        m_decoders.FileClose();
    m_fileOpen = false;
}

// The result is handed to the decoder while a recording is being opened, so a window set later
// takes effect with the next Open.
HWND CVideoWnd::NotifyWindow() const {
    return m_notify ? m_notify : ::GetParent(m_hWnd);
}

CVideoItem* CVideoWnd::GetPane(int index) const {
    if (index < 1 || index > kPaneCount)
        return nullptr;
    return m_panes[size_t(index - 1)].get();
}

void CVideoWnd::Layout() {
    const RECT client = ZeDiruvu::GetClientRectOrEmpty(m_hWnd);
    // An empty client area, as in a minimised window, leaves the panes at their last rectangles.
    if (client.right <= client.left || client.bottom <= client.top)
        return;
    // Halves are rounded down: a client area of 641 x 481 gives cells of 320 x 240 and leaves the
    // last column and row to the window's black background.
    const LONG w = client.right / 2, h = client.bottom / 2;
    const RECT grid[kPaneCount] = {
        {0, 0, w, h}, {w, 0, 2 * w, h}, {0, h, w, 2 * h}, {w, h, 2 * w, 2 * h}};
    for (int i = 0; i < kPaneCount; ++i)
        if (CVideoItem* pane = m_panes[size_t(i)].get())
            pane->SetRect(m_layoutMode == 0 ? client : grid[i]);
    // SetRect has just put the maximised pane into its cell and stored that as its normal
    // rectangle; Move covers the client area again without changing the stored one.
    if (m_maximised)
        m_maximised->Move(client);
}

void CVideoWnd::SetLayoutMode(int mode) {
    m_layoutMode = mode;
    Layout();
}

BOOL CVideoWnd::Open(CRecordGroup* group) {
    // Set in advance, so that the early returns, and failures not put down to a vanished file,
    // report this reason.
    m_openFailure = kNotARecording;
    if (!group)
        return FALSE;
    if (m_syncFilesAdded || m_fileOpen) {
        // Nothing of an earlier recording stays in the group or the player: it stops here.
        ReleaseDecoders();
        m_playState = kStopped;
    }
    // Nor in the panes: a pane this recording does not draw into, or a recording that cannot be
    // opened, shows black rather than a picture of another recording.
    for (auto& pane : m_panes)
        if (pane)
            pane->ClearPicture();
    BOOL opened = FALSE;
    CString failed;
    {
        // Not while the list's information thread has one of the files open.
        const auto files = group->LockFiles();
        opened =
            group->IsPerChannel() ? OpenChannelFiles(group, failed) : OpenSingleFile(group, failed);
    }
    if (!opened) {
        ReleaseDecoders();
        // The decoders say only that a file did not open: a file that is not there any more is
        // told apart from one that is there but is no recording they know.
        if (IsFileGone(failed.GetString()))
            m_openFailure = kFileGone;
        return FALSE;
    }
    m_current = group;
    m_openFailure = kOpened;
    return TRUE;
}

BOOL CVideoWnd::OpenChannelFiles(CRecordGroup* group, CString& failed) {
    std::vector<CString> files;
    group->GetChannelFiles(files);
    if (files.empty())
        return FALSE;
    // Files beyond the fourth have no pane and are not added.
    const size_t count = std::min<size_t>(files.size(), kPaneCount);
    for (size_t i = 0; i < count; ++i) {
        CVideoItem* pane = m_panes[i].get();
        if (!pane)
            return FALSE;
        MediaFileInfo info{};
        const int number = m_decoders.SyncGroupAddFile(m_syncGroup, files[i].GetString(),
                                                       pane->m_hWnd, &kPaneMargins, &info);
        if (number == 0) {
            failed = files[i];
            return FALSE;
        }
        // Set after each file rather than after the loop: if the third file fails, the first two
        // are already in the group, and the flag makes Open's ReleaseDecoders stop it and drop
        // them.
        m_syncFilesAdded = true;
        if (i == 0)
            group->NoteChannelFileInfo(info);
        wchar_t title[64];
        // For pane 2 showing 704 x 576 at 25 frames per second the title reads "!2! 704x576x25".
        std::swprintf(title, 64, L"!%d! %dx%dx%d", pane->GetIndex(), int(info.Width),
                      int(info.Height), int(info.FramesPerSecond));
        pane->SetTitle(title);
    }
    const HWND notify = NotifyWindow();
    m_decoders.SyncGroupSetGpsCallback(m_syncGroup, &SyncGroupGpsDataCallBack, notify);
    m_decoders.SyncGroupSetFileEndMsg(m_syncGroup, notify, WM_PLAY_FILE_END);
    return TRUE;
}

BOOL CVideoWnd::OpenSingleFile(CRecordGroup* group, CString& failed) {
    HWND panes[kPaneCount] = {};
    // The decoder takes the panes by position, so a pane that could not be made is passed as a
    // null window and the others keep their channels.
    for (int i = 0; i < kPaneCount; ++i)
        panes[i] = m_panes[size_t(i)] ? m_panes[size_t(i)]->m_hWnd : nullptr;
    const CString path = group->GetFilePath();
    if (!m_decoders.FileOpen(path.GetString(), &kPaneMargins, panes[0], panes[1], panes[2],
                             panes[3])) {
        failed = path;
        return FALSE;
    }
    m_fileOpen = true;
    const HWND notify = NotifyWindow();
    m_decoders.FileSetGpsCallback(&FileGpsDataCallBack, notify);
    m_decoders.FileSetFileEndMsg(notify, WM_PLAY_FILE_END);
    for (int i = 0; i < kPaneCount; ++i) {
        if (CVideoItem* pane = m_panes[size_t(i)].get()) {
            wchar_t title[8];
            std::swprintf(title, 8, L"!%d!", i + 1);
            pane->SetTitle(title);
        }
    }
    return TRUE;
}

void CVideoWnd::Play() {
    if (!m_current || m_playState == kPlaying)
        return;
    // SelectPane returns early for the pane already selected. Clearing the pointer makes the call
    // below go through, so the decoder is told the active channel at each start, even if pane 1
    // was selected before.
    m_selected = nullptr;
    if (m_current->IsPerChannel()) {
        m_decoders.SyncGroupPlay(m_syncGroup);
        m_playState = kPlaying;
        SelectPane(GetPane(1));
        // m_speed outlives a recording, so the level chosen last is applied again to each one that
        // starts.
        m_decoders.SyncGroupSetSpeed(m_syncGroup, m_speed);
        return;
    }
    if (m_decoders.FilePlay()) {
        m_playState = kPlaying;
        SelectPane(GetPane(1));
    }
    m_decoders.FileSetSpeed(m_speed);
}

void CVideoWnd::Stop() {
    if (!m_current || m_playState == kStopped)
        return;
    // The group stays current and the panes keep their last pictures; the files leave the decoders
    // and the titles are emptied.
    ReleaseDecoders();
    m_playState = kStopped;
    for (auto& pane : m_panes)
        if (pane)
            pane->ClearTitle();
}

void CVideoWnd::Close() {
    Stop();
    // Stop returns early for a recording that was opened but not played, so its files are released
    // here.
    ReleaseDecoders();
    m_playState = kStopped;
    m_current = nullptr;
}

void CVideoWnd::Pause() {
    if (!m_current || m_playState == kPaused)
        return;
    if (m_current->IsPerChannel())
        m_decoders.SyncGroupPause(m_syncGroup);
    else
        m_decoders.FilePause();
    m_playState = kPaused;
}

void CVideoWnd::Resume() {
    if (!m_current || m_playState == kPlaying)
        return;
    if (m_current->IsPerChannel())
        m_decoders.SyncGroupResume(m_syncGroup);
    else
        m_decoders.FileResume();
    m_playState = kPlaying;
}

int CVideoWnd::GetPos() {
    if (!m_current)
        return 0;
    return m_current->IsPerChannel() ? m_decoders.SyncGroupGetPos(m_syncGroup)
                                     : m_decoders.FileGetPos();
}

void CVideoWnd::SetPos(int seconds) {
    if (!m_current)
        return;
    if (m_current->IsPerChannel())
        m_decoders.SyncGroupSetPos(m_syncGroup, seconds);
    else
        m_decoders.FileSetPos(seconds);
}

void CVideoWnd::SetSpeed(int level) {
    if (!m_current)
        return;
    if (m_current->IsPerChannel())
        m_decoders.SyncGroupSetSpeed(m_syncGroup, level);
    else
        m_decoders.FileSetSpeed(level);
    // Remembered for the next Play. Without a current recording the early return leaves the old
    // level in place.
    m_speed = level;
}

int CVideoWnd::GetSpeed() {
    if (!m_current)
        return 0;
    return m_current->IsPerChannel() ? m_decoders.SyncGroupGetSpeed(m_syncGroup)
                                     : m_decoders.FileGetSpeed();
}

void CVideoWnd::SetVolume(int volume) {
    if (!m_current)
        return;
    // Keeps the low 16 bits, so the decoders get a value from 0 to 65535: 65541 becomes 5 and -1
    // becomes 65535.
    const int value = static_cast<uint16_t>(volume);
    if (m_current->IsPerChannel())
        m_decoders.SyncGroupSetVolume(m_syncGroup, value);
    else
        m_decoders.FileSetVolume(value);
}

int CVideoWnd::GetVolume() {
    if (!m_current)
        return 0;
    return m_current->IsPerChannel() ? m_decoders.SyncGroupGetVolume(m_syncGroup)
                                     : m_decoders.FileGetVolume();
}

// Called by a pane while it erases its background, with its own number from 1 to 4, which serves
// as the file number in the group or the channel of the single file.
void CVideoWnd::RefreshPlay(int index) {
    if (!m_current)
        return;
    if (m_current->IsPerChannel())
        m_decoders.SyncGroupRefreshPlay(m_syncGroup, index);
    else
        m_decoders.FileRefreshPlay(index);
}

void CVideoWnd::SelectPane(CVideoItem* pane) {
    if (!pane || pane == m_selected)
        return;
    for (auto& each : m_panes)
        if (each)
            each->SetSelected(FALSE);
    // Without a recording only the frame colours change; Play tells the decoder the active pane
    // later.
    if (m_current) {
        if (m_current->IsPerChannel())
            m_decoders.SyncGroupSetActive(m_syncGroup, pane->GetIndex());
        else
            m_decoders.FileSetActivePort(pane->GetIndex());
    }
    pane->SetSelected(TRUE);
    m_selected = pane;
}

void CVideoWnd::MaximisePane(CVideoItem* pane, BOOL on) {
    const RECT client = ZeDiruvu::GetClientRectOrEmpty(m_hWnd);
    if (pane && on) {
        // The stored normal rectangle is left alone by Move, so Restore can bring the pane back to
        // its cell.
        m_maximised = pane;
        pane->Move(client);
        for (auto& each : m_panes)
            if (each && each.get() != pane)
                ShowWindow(each->m_hWnd, SW_HIDE);
        return;
    }
    if (pane) {
        pane->Restore();
    } else if (m_maximised) {
        m_maximised->Restore();
    }
    m_maximised = nullptr;
    // The pane just restored was visible all along and is skipped; with a null pane all of them
    // are shown.
    for (auto& each : m_panes)
        if (each && (!pane || each.get() != pane))
            ShowWindow(each->m_hWnd, SW_SHOW);
}

void CVideoWnd::ShowSinglePane(int index) {
    // Everything is restored first, because an earlier maximise may have hidden the wanted pane
    // and maximising does not show it again. With index 0 GetPane gives null and all panes simply
    // stay visible.
    MaximisePane(nullptr, FALSE);
    if (CVideoItem* pane = GetPane(index)) {
        SelectPane(pane);
        MaximisePane(pane, TRUE);
    }
}

BOOL CVideoWnd::CapturePicture(LPCWSTR path) {
    if (!m_selected)
        return FALSE;
    if (path)
        return m_selected->CapturePicture(path);
    const CString capture = GetCaptureFilePath();
    return m_selected->CapturePicture(capture.GetString());
}
