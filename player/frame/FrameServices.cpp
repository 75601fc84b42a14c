/*
 * Builds the table of callbacks through which the main window opens dialogs, shows messages and
 * scans folders. Default fills a fresh table, and Program keeps one for the process and hands it
 * out by reference, so an entry replaced there holds for later callers. The dialog entries create
 * their dialog on the stack and return when it closes.
 */
#include "player/frame/FrameServices.h"

#include "player/avi/DlgConvertAVI.h"
#include "player/format/DlgFormat.h"
#include "player/recordings/DlgSearch.h"
#include "player/recordings/DlgWait.h"
#include "player/recordings/RecordGroup.h"

#include <foundations/FolderDialogs.h>
#include <foundations/LanguageMgr.h>
#include <foundations/MessageBoxes.h>

#include <platform/shell.h>

#include <vector>

namespace {

constexpr DWORD kSavePathChars = 1024;

bool SaveSnapshotDialog(HWND parent, CString& path) {
    std::vector<wchar_t> buffer(kSavePathChars, L'\0');
    const std::wstring proposed = path.GetString();
    // copy adds no terminator; the zero-filled buffer supplies it. A longer proposal is cut to
    // 1023 characters so that the last one stays zero.
    proposed.copy(buffer.data(), std::min<size_t>(proposed.size(), kSavePathChars - 1));
    // The filter is a list of pairs, shown text and pattern, each ended by a NUL, with an empty
    // string closing the list.
    static const wchar_t kFilter[] = L"Bitmap Files (*.bmp)\0*.bmp\0\0";
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = parent;
    ofn.lpstrFilter = kFilter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = kSavePathChars;
    ofn.lpstrDefExt = L"bmp";
    ofn.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    // On cancel or failure `path` keeps the proposed name.
    if (!GetSaveFileNameW(&ofn))
        return false;
    buffer.back() = L'\0';
    path = buffer.data();
    return true;
}

} // namespace

FrameServices FrameServices::Default() {
    FrameServices s;
    s.format = [](HWND parent) {
        CDlgFormat dialog;
        dialog.DoModal(parent);
    };
    s.convertAvi = [](HWND parent, CRecordGroup* group, IAviExportFrame* frame) {
        AviExportSource source;
        source.filePath = group->GetFilePath().GetString();
        source.perChannel = group->IsPerChannel() != FALSE;
        // The start key's digits: year, 00, month, day, hour, minute, second.
        const uint64_t key = group->GetStartKey();
        source.start.wYear = WORD(key / 1000000000000ull);
        source.start.wMonth = WORD(key / 100000000ull % 100);
        source.start.wDay = WORD(key / 1000000ull % 100);
        source.start.wHour = WORD(key / 10000ull % 100);
        source.start.wMinute = WORD(key / 100ull % 100);
        source.start.wSecond = WORD(key % 100);
        CDlgConvertAVI dialog(source, frame);
        dialog.DoModal(parent);
    };
    s.search = [](HWND parent, ScanCondition& condition) {
        CDlgSearch dialog;
        // The caller's condition is overwritten only on OK, so a cancelled search leaves it as it
        // was.
        if (dialog.DoModal(parent) != IDOK)
            return false;
        condition = dialog.m_condition;
        return true;
    };
    s.browseFolder = [](HWND parent, CString& folder) { return BrowseForFolder(parent, folder); };
    s.scan = [](HWND parent, const ScanCondition& condition, RecordGroupList& groups) {
        CDlgWait dialog(condition, groups);
        dialog.DoModal(parent);
    };
    // Unlike `scan`, this gets a worker that already exists, so the dialog is made from it and
    // takes no condition or group list.
    s.showScan = [](HWND parent, CScanWorker& running) {
        CDlgWait dialog(running);
        dialog.DoModal(parent);
    };
    s.saveSnapshotAs = SaveSnapshotDialog;
    s.message = [](UINT stringId, UINT type) { return ShowMessageById(stringId, type); };
    s.messageText = [](const CString& text, UINT type) { return ShowMessage(text, type); };
    return s;
}

FrameServices& FrameServices::Program() {
    // Built on the first call and kept until the process ends. `about` and `options` are still
    // empty then, and calling an empty std::function throws, so they must be set before use.
    static FrameServices services = Default();
    return services;
}
