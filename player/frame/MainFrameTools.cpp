// What the main window does with a GPS record, a snapshot and the AVI export.
#include "player/frame/FileMove.h"
#include "player/frame/FrameStrings.h"
#include "player/frame/FrameTexts.h"
#include "player/frame/MainFrame.h"

#include "player/map/WebMapWnd.h"
#include "player/panes/VideoWnd.h"

#include "decoder/common/MediaFormat.h"

#include <ui/controls/DxListCtrl.h>

#include <foundations/AppPaths.h>
#include <foundations/LanguageMgr.h>
#include <foundations/TextParse.h>

#include <platform/files.h>
#include <platform/shell.h>
#include <platform/stream.h>
#include <platform/user_display.h>

#include <cstring>

using namespace ZeDiruvu;

namespace {

constexpr char kVehicleId[] = "Car";

// "%f" of a raw DDDMM.MMMM value, as decimal degrees ("%.4f").
CString DegreesText(double raw) {
    CString text;
    text.Format(L"%f", raw);
    CString degrees;
    DegMinToDegrees(text, degrees);
    return degrees;
}

CString MainFormText(LPCSTR key, LPCWSTR fallback) {
    if (CLanguageMgr* languages = CLanguageMgr::GetInstance())
        return languages->GetString("FORM_MAIN", key, fallback);
    return CString(fallback);
}

// Why a snapshot could not be put where the user chose, as the user can act on it (the move's
// last error); empty when the system gave no reason worth telling.
CString SaveFailureReason(DWORD error) {
    switch (error) {
    case ERROR_FILE_READ_ONLY:
        return MainFormText("MESSAGE_SNAPSHOT_FILE_READONLY",
                            L"The chosen file is read-only or protected: it cannot be replaced.");
    case ERROR_ACCESS_DENIED:
        return MainFormText("MESSAGE_SNAPSHOT_FOLDER_DENIED",
                            L"The chosen folder cannot be written: no permission, or the disk is "
                            L"read-only.");
    case ERROR_PATH_NOT_FOUND:
        return MainFormText("MESSAGE_SNAPSHOT_FOLDER_MISSING",
                            L"The chosen folder does not exist.");
    case ERROR_DIRECTORY_NOT_SUPPORTED:
        return MainFormText("MESSAGE_SNAPSHOT_PATH_FOLDER",
                            L"The chosen path is a folder, not a file.");
    case ERROR_DISK_FULL:
        return MainFormText("MESSAGE_SNAPSHOT_DISK_FULL", L"The disk is full.");
    case ERROR_FILENAME_EXCED_RANGE:
        return MainFormText("MESSAGE_SNAPSHOT_NAME_TOO_LONG",
                            L"The file name or a folder name in the chosen path is too long.");
    default:
        return CString();
    }
}

} // namespace

void CMainFrame::OnGpsData(void* block) {
    if (!block)
        return;
    GpsRecord record{};
    std::memcpy(&record, GlobalLock(block), sizeof record);
    float knots = 0;
    std::memcpy(&knots, record.Speed, sizeof knots);
    if (m_mapWnd) {
        m_mapWnd->UpdateVehicle(kVehicleId, record.Longitude, record.Latitude, knots, TRUE);
        m_mapWnd->SelectVehicle(kVehicleId, FALSE);
    }
    const CString latitude = DegreesText(record.Latitude);
    const CString longitude = DegreesText(record.Longitude);
    SetListRow(m_gpsList, 1, 1, longitude.GetString());
    SetListRow(m_gpsList, 2, 1, latitude.GetString());
    SetListRow(m_gpsList, 3, 1, frame_texts::FormatSpeed(knots).GetString());
    GlobalFree(block);
}

void CMainFrame::OnSnapshot() {
    // The picture goes first to a file of the user's private temporary folder; a file left there
    // by an earlier snapshot must never pass for this one.
    const CString temp = GetCaptureFilePath();
    DeleteFileW(temp.GetString());
    if (!m_videoWnd || !m_videoWnd->CapturePicture(temp.GetString()) ||
        GetFileAttributesW(temp.GetString()) == INVALID_FILE_ATTRIBUTES) {
        if (m_services.message)
            m_services.message(frame_strings::kCaptureFailed, MB_ICONERROR);
        return;
    }
    SYSTEMTIME now{};
    GetLocalTime(&now);
    CString path;
    path.Format(L"%d_%02d_%02d_", now.wYear, now.wMonth, now.wDay);
    if (!m_services.saveSnapshotAs || !m_services.saveSnapshotAs(GetActiveWindow(), path)) {
        DeleteFileW(temp.GetString());
        return;
    }
    // The dialog asked before it chose a file that is there and may be written; one that may not
    // is chosen without a question and is not replaced (the message says why).
    if (!MoveReplacingFile(temp.GetString(), path.GetString())) {
        // The string table's message, and on a line of its own why, when the system says.
        CString text = CLanguageMgr::LoadResString(frame_strings::kSnapshotSaveFailed);
        const CString reason = SaveFailureReason(GetLastError());
        DeleteFileW(temp.GetString());
        if (!reason.IsEmpty())
            text += L"\n" + reason;
        if (m_services.messageText)
            m_services.messageText(text, MB_ICONERROR);
    }
}

void CMainFrame::OnConvertAvi() {
    CRecordGroup* group = GetSelectedGroup(FALSE);
    if (!group || !m_services.convertAvi)
        return;
    m_exportOpen = true;
    m_services.convertAvi(GetActiveWindow(), group, this);
    m_exportOpen = false;
    // A second instance's command line that came while the dialog was open.
    if (!m_handedOver.IsEmpty()) {
        StopPlayback();
        if (!PostMessageW(m_hWnd, frame_ids::WM_OPEN_HANDED_OVER, 0, 0))
            OnOpenHandedOver();
    }
}
