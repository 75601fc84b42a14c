// Playback control of the main window: play, pause, stop, previous and next, continuing with the
// next row at the end of a recording, speed levels, the position sliders and their timer, and the
// two volume controls.
#include "player/frame/FrameTexts.h"
#include "player/frame/MainFrame.h"
#include "player/frame/VolumeAccess.h"
#include "player/frame/WaitCursor.h"

#include "player/map/WebMapWnd.h"
#include "player/panes/VideoWnd.h"

#include <ui/controls/DxListCtrl.h>
#include <ui/controls/DxSliderBar.h>

#include <platform/clock.h>
#include <platform/user_display.h>

using namespace ZeDiruvu;
using namespace frame_ids;

namespace {

constexpr char kVehicleId[] = "Car";

} // namespace

void CMainFrame::SetLabel(UINT id, LPCWSTR text) {
    if (CDxWindow* label = GetControl(id))
        label->SetText(CStringW(text));
}

void CMainFrame::ShowPlaying(BOOL playing) {
    if (m_playButton)
        m_playButton->ShowWindow(!playing, TRUE);
    if (m_pauseButton)
        m_pauseButton->ShowWindow(playing, TRUE);
}

void CMainFrame::EnableSliders(BOOL enable) {
    for (CDxSliderBar* slider : {m_posSlider, m_fullPosSlider})
        if (slider)
            slider->EnableWindow(enable, TRUE);
}

BOOL CMainFrame::PlayRecordGroup(CRecordGroup* group) {
    if (!group || !m_videoWnd)
        return FALSE;
    if (!StartRecordGroup(group)) {
        // The panes show no picture now (of this or an earlier recording): the user is told why.
        if (m_videoWnd->GetOpenFailure() != CVideoWnd::kFileGone)
            Tell("MESSAGE_OPEN_FAILED", L"The recording cannot be opened.");
        else if (group->IsPerChannel())
            Tell("MESSAGE_CHANNEL_FILE_GONE",
                 L"The recording cannot be opened: one of its channel files is no longer there.");
        else
            Tell("MESSAGE_FILE_GONE",
                 L"The recording cannot be opened: its file is no longer there.");
        return FALSE;
    }
    return TRUE;
}

BOOL CMainFrame::StartRecordGroup(CRecordGroup* group) {
    if (!group || !m_videoWnd || !m_videoWnd->Open(group))
        return FALSE;
    // Opening may have told the group its duration (a per-channel recording the list's refresh
    // could not read while it played): the rows show it too.
    OnGroupInfoReady(group);
    SetDuration(group->GetDuration());
    m_videoWnd->SetLayoutMode(1);
    // The play of this recording has not begun: an end message still queued is of one before.
    DropEndsOfPlay();
    m_videoWnd->Play();
    m_videoWnd->SetVolume(GetVolumeOf(kVolume));
    ShowPlaying(TRUE);
    EnableSliders(TRUE);
    StartPosTimer();
    m_userStop = FALSE;
    return TRUE;
}

CRecordGroup* CMainFrame::GetSelectedGroup(BOOL advance) {
    if (!m_currentList)
        return nullptr;
    int row = m_currentList->GetCurSel();
    if (advance) {
        if (row < 0 || row >= m_currentList->GetItemCount() - 1)
            return nullptr;
        m_currentList->SetCurSel(++row);
    }
    if (row < 0)
        return nullptr;
    return reinterpret_cast<CRecordGroup*>(m_currentList->GetItemData(row));
}

BOOL CMainFrame::PlaySelected(BOOL advance) {
    CRecordGroup* group = GetSelectedGroup(advance);
    if (!group || !PlayRecordGroup(group))
        return FALSE;
    if (m_mapWnd) {
        m_mapWnd->InsertVehicle(kVehicleId);
        m_mapWnd->SetVehicleName(kVehicleId, kVehicleId);
    }
    SetListRow(m_gpsList, 0, 1, group->GetPlateText().GetString());
    return TRUE;
}

void CMainFrame::StopPlayback() {
    StopPosTimer();
    if (m_videoWnd)
        m_videoWnd->Stop();
    // The decoder's threads have ended with its Stop: an end message they posted is queued by now.
    DropEndsOfPlay();
    ShowPlaying(FALSE);
    ResetPosition();
    if (m_mapWnd)
        m_mapWnd->DeleteVehicle(kVehicleId);
}

void CMainFrame::ResetPosition() {
    for (CDxSliderBar* slider : {m_posSlider, m_fullPosSlider}) {
        if (slider) {
            slider->SetPos(0);
            slider->EnableWindow(FALSE, TRUE);
        }
    }
    for (UINT id : {kStartLabel, kPositionLabel, kFullPositionLabel, kDurationLabel})
        SetLabel(id, frame_texts::kResetTime);
}

void CMainFrame::OnPlayClicked() {
    if (!m_videoWnd)
        return;
    switch (m_videoWnd->GetPlayState()) {
    case CVideoWnd::kStopped:
        PlaySelected(FALSE);
        break;
    case CVideoWnd::kPaused:
        m_videoWnd->Resume();
        ShowPlaying(TRUE);
        EnableSliders(TRUE);
        StartPosTimer();
        break;
    default:
        break;
    }
}

void CMainFrame::OnPauseClicked() {
    if (!m_videoWnd || m_videoWnd->GetPlayState() != CVideoWnd::kPlaying)
        return;
    m_videoWnd->Pause();
    ShowPlaying(FALSE);
    EnableSliders(FALSE);
    StopPosTimer();
}

void CMainFrame::OnStopClicked() {
    m_userStop = TRUE;
    StopPlayback();
}

void CMainFrame::SelectPrevious() {
    if (!m_currentList)
        return;
    const int row = m_currentList->GetCurSel();
    if (row <= 0)
        return;
    m_userStop = TRUE;
    StopPlayback();
    m_currentList->SetCurSel(row - 1);
    PlaySelected(FALSE);
}

void CMainFrame::SelectNext() {
    if (!m_currentList)
        return;
    const int row = m_currentList->GetCurSel(); // -1 without a selection: row 0 comes next
    if (row >= m_currentList->GetItemCount() - 1)
        return;
    m_userStop = TRUE;
    StopPlayback();
    m_currentList->SetCurSel(row + 1);
    PlaySelected(FALSE);
}

void CMainFrame::OnPlayFileEnd() {
    // While the AVI export dialog is open, the decoder the panes share belongs to the export: the
    // end of the panes' recording (one that came as the export stopped them too) opens nothing
    // in it.
    if (m_userStop || m_exportOpen)
        return;
    // Not at once: the loop reads the window system's input only while its queue is empty, so
    // a key or a press the user made before the end may still wait there. The end is held for
    // a look, and longer while the user holds the button; what the user did meanwhile decides.
    m_endHeld = TRUE;
    ::SetTimer(m_hWnd, IDT_END_HELD, kEndHeldPeriod, nullptr);
}

void CMainFrame::OnEndHeldTimer() {
    // A key or a press that reached the window system before this moment goes first, however
    // late the loop gets to it, and so does a double click begun (its first click may have
    // highlighted the row it plays): the end waits for the next tick.
    if (UserHoldsButton() || DoubleClickMayFollow() || ::GetInputState())
        return;
    ::KillTimer(m_hWnd, IDT_END_HELD);
    if (!m_endHeld)
        return;
    m_endHeld = FALSE;
    if (m_userStop || m_exportOpen)
        return;
    StopPlayback();
    PlaySelected(TRUE);
}

bool CMainFrame::UserHoldsButton() {
    return (::GetKeyState(VK_LBUTTON) & 0x8000) != 0;
}

bool CMainFrame::DoubleClickMayFollow() const {
    return m_singlePressAt && ::GetTickCount() - *m_singlePressAt <= ::GetDoubleClickTime();
}

bool CMainFrame::DropEndsOfPlay() {
    bool dropped = m_endHeld != FALSE;
    // As a Win32 caller drops them: PeekMessage with the message as its range, for this window.
    if (m_hWnd) {
        MSG msg;
        while (::PeekMessageW(&msg, m_hWnd, WM_PLAY_FILE_END, WM_PLAY_FILE_END, PM_REMOVE))
            dropped = true;
        ::KillTimer(m_hWnd, IDT_END_HELD);
    }
    m_endHeld = FALSE;
    return dropped;
}

void CMainFrame::OnListDblClk() {
    WaitCursor wait;
    if (!m_currentList || m_currentList->GetItemCount() == 0)
        return;
    m_userStop = TRUE;
    StopPlayback();
    PlaySelected(FALSE);
}

void CMainFrame::OnTabChanged(int index) {
    m_currentList = index == 0 ? m_fileList : (index == 1 ? m_alarmList : nullptr);
}

// ---- Speed

void CMainFrame::ShowSpeedLevel(int level) {
    const UINT checked = frame_texts::SpeedButtonId(level);
    for (CDxWindow* button : m_speedButtons)
        if (button)
            button->SetCheck(checked != 0 && button->GetID() == checked);
}

void CMainFrame::SetSpeedLevel(int level) {
    ShowSpeedLevel(level);
    if (m_videoWnd)
        m_videoWnd->SetSpeed(level);
}

void CMainFrame::SpeedUp() {
    if (!m_videoWnd)
        return;
    const int level = m_videoWnd->GetSpeed();
    if (level < -4 || level > 4)
        return;
    m_videoWnd->SetSpeed(level < 4 ? level + 1 : 4);
    ShowSpeedLevel(m_videoWnd->GetSpeed());
}

void CMainFrame::SpeedDown() {
    if (!m_videoWnd)
        return;
    const int level = m_videoWnd->GetSpeed();
    if (level < -4 || level > 4)
        return;
    m_videoWnd->SetSpeed(level > -4 ? level - 1 : -4);
    ShowSpeedLevel(m_videoWnd->GetSpeed());
}

// ---- Position

void CMainFrame::SetDuration(uint32_t seconds) {
    ShowDuration(seconds);
    // Another recording: a thumb held since the one before lets go. Its drag measured the old
    // recording; the new one plays from its start until a new press.
    for (CDxSliderBar* slider : {m_posSlider, m_fullPosSlider}) {
        if (slider) {
            slider->EndDrag();
            slider->SetPos(0);
        }
    }
}

void CMainFrame::ShowDuration(uint32_t seconds) {
    const int range = seconds > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(seconds);
    for (CDxSliderBar* slider : {m_posSlider, m_fullPosSlider})
        if (slider)
            slider->SetRange(0, range);
    SetLabel(kDurationLabel, frame_texts::FormatDuration(seconds).GetString());
}

void CMainFrame::StartPosTimer() {
    if (m_posTimerRunning)
        return;
    ::SetTimer(m_hWnd, IDT_PLAY_POS, kPlayPosPeriod, nullptr);
    m_posTimerRunning = TRUE;
}

void CMainFrame::StopPosTimer() {
    if (m_hWnd)
        ::KillTimer(m_hWnd, IDT_PLAY_POS);
    m_posTimerRunning = FALSE;
}

void CMainFrame::OnPosTimer() {
    if (!m_videoWnd)
        return;
    const int position = m_videoWnd->GetPos();
    // A thumb the user holds stays under the pointer: its drag sets the position.
    for (CDxSliderBar* slider : {m_posSlider, m_fullPosSlider})
        if (slider && !slider->IsDragging())
            slider->SetPos(position);
    const CString text = frame_texts::FormatDuration(position < 0 ? 0u : uint32_t(position));
    SetLabel(kPositionLabel, text.GetString());
    SetLabel(kFullPositionLabel, text.GetString());
}

void CMainFrame::OnSliderNotify(UINT subCode, int position, UINT senderId) {
    CDxSliderBar* other = senderId == kPosition ? m_fullPosSlider : m_posSlider;
    if (other)
        other->SetPos(position);
    if (subCode != 2 || !m_videoWnd)
        return;
    StopPosTimer();
    m_videoWnd->Pause();
    m_videoWnd->SetPos(position);
    // The user moved the play: an end it reached before (queued, or held for the release) is
    // not acted on. Paused, the decoder posts none for the new position yet.
    if (DropEndsOfPlay())
        PlayAgainFrom(position);
    else
        m_videoWnd->Resume();
    StartPosTimer();
}

void CMainFrame::PlayAgainFrom(int position) {
    // The decoder posted the end of its play, which it does only once the play is over: the
    // new position shows, but nothing plays on from it. The recording is opened and played
    // again from there, the sliders left as they are (a drag held on them goes on).
    CRecordGroup* group = m_videoWnd->GetCurrentGroup();
    m_videoWnd->Stop();
    DropEndsOfPlay();
    if (!group || !m_videoWnd->Open(group)) {
        StopPlayback();
        return;
    }
    m_videoWnd->Play();
    m_videoWnd->SetVolume(GetVolumeOf(kVolume));
    m_videoWnd->Pause();
    m_videoWnd->SetPos(position);
    m_videoWnd->Resume();
}

// ---- Volume

int CMainFrame::GetVolumeOf(UINT id) const {
    CDxWindow* control = GetControl(id);
    const VolumeAccess& access = VolumeAccess::Program();
    return control && access.get ? access.get(control) : 50;
}

void CMainFrame::OnVolumeNotify(UINT senderId) {
    const int volume = GetVolumeOf(senderId);
    if (m_videoWnd)
        m_videoWnd->SetVolume(volume);
    CDxWindow* other = senderId == kVolume ? m_fullVolume : m_volume;
    const VolumeAccess& access = VolumeAccess::Program();
    if (other && access.set)
        access.set(other, volume);
}

void CMainFrame::SetListRow(CDxListCtrl* list, int row, int column, LPCWSTR text) {
    if (list)
        list->SetItemText(row, column, text);
}
