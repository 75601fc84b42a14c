// The recordings of the main window: the list columns, the scans (import, search, command line),
// the file and alarm lists, and the thread that reads each recording's duration and file count.
#include "player/frame/CommandLine.h"
#include "player/frame/FrameStrings.h"
#include "player/frame/FrameTexts.h"
#include "player/frame/MainFrame.h"
#include "player/frame/WaitCursor.h"

#include "player/panes/VideoWnd.h"

#include <ui/controls/DxHeaderCtrl.h>
#include <ui/controls/DxListCtrl.h>
#include <ui/controls/DxSliderBar.h>
#include <ui/core/resources/DxAlpha.h>

#include <foundations/LanguageMgr.h>
#include <foundations/PathNames.h>

#include <platform/files.h>
#include <platform/user_display.h>

#include <algorithm>
#include <map>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

using namespace ZeDiruvu;
using namespace frame_ids;

namespace {

CString ResText(UINT id) {
    return CLanguageMgr::LoadResString(id);
}

// Column formats of the list control: centred (file and alarm lists), left (GPS list).
constexpr int kCentred = 4;
constexpr int kLeft = 1;
// The record lists' column of the description texts.
constexpr int kDescriptionColumn = 4;
// Room a text keeps in its column on each side.
constexpr int kColumnPadding = 4;

// The width `window` draws `text` with, in its own font.
int TextWidth(CDxWindow* window, const CString& text) {
    if (text.IsEmpty())
        return 0;
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc)
        return 0;
    CDxDCState state;
    window->SetupDC(dc, &state);
    RECT r{0, 0, 0, 0};
    DxDrawText(dc, text.GetString(), text.GetLength(), &r, DT_SINGLELINE | DT_CALCRECT);
    window->RestoreDCState(dc, state);
    DeleteDC(dc);
    return r.right - r.left;
}

// Widens `column` of `list` (never narrows it) so that its title, what its rows show now and
// `texts` fit.
void FitColumn(CDxListCtrl* list, int column, const std::vector<CString>& texts) {
    CDxHeaderCtrl* header = list->GetHeader();
    wchar_t title[256] = {};
    DXHDITEM item{};
    item.mask = DXHDI_TEXT;
    item.text = title;
    item.textMax = 256;
    header->GetItem(column, &item);
    int needed = TextWidth(header, title);
    for (int row = 0; row < list->GetItemCount(); ++row)
        needed = std::max(needed, TextWidth(list, list->GetItemText(row, column)));
    for (const CString& text : texts)
        needed = std::max(needed, TextWidth(list, text));
    needed += 2 * kColumnPadding;
    if (needed > header->GetItemWidth(column))
        header->SetItemWidth(column, needed);
}

// Scheduling niceness of the group-information thread (the lowest).
constexpr int kGroupInfoNice = 19;

int CompareGroupsByStart(const DXLCROW* first, const DXLCROW* second) {
    const auto* a = reinterpret_cast<const CRecordGroup*>(first->data);
    const auto* b = reinterpret_cast<const CRecordGroup*>(second->data);
    const uint64_t ka = a ? a->GetStartKey() : 0;
    const uint64_t kb = b ? b->GetStartKey() : 0;
    return ka < kb ? -1 : (ka > kb ? 1 : 0);
}

} // namespace

void CMainFrame::InitListColumns() {
    struct Column {
        UINT stringId;
        int width;
    };
    static constexpr Column kRecordColumns[] = {
        {frame_strings::kColumnDate, 80},        {frame_strings::kColumnTime, 60},
        {frame_strings::kColumnDuration, 60},    {frame_strings::kColumnFiles, 36},
        {frame_strings::kColumnDescription, 80},
    };
    for (CDxListCtrl* list : {m_fileList, m_alarmList}) {
        if (!list)
            continue;
        int index = 0;
        for (const Column& c : kRecordColumns)
            list->InsertColumn(index++, ResText(c.stringId).GetString(), c.width, kCentred);
    }
    if (m_gpsList) {
        m_gpsList->InsertColumn(0, ResText(frame_strings::kGpsColumnName).GetString(), 100, kLeft);
        m_gpsList->InsertColumn(1, ResText(frame_strings::kGpsColumnValue).GetString(), 180, kLeft);
        for (UINT id : {frame_strings::kGpsRowPlate, frame_strings::kGpsRowLatitude,
                        frame_strings::kGpsRowLongitude, frame_strings::kGpsRowSpeed})
            m_gpsList->InsertItem(m_gpsList->GetItemCount(), ResText(id).GetString(), -1);
    }
    m_currentList = m_fileList;
    if (m_pauseButton)
        m_pauseButton->ShowWindow(FALSE, TRUE);
    ShowSpeedLevel(0);
    EnableSliders(FALSE);
    if (m_fullBar)
        m_fullBar->ShowWindow(FALSE, TRUE);
}

void CMainFrame::FitListColumns() {
    std::vector<CString> descriptions;
    for (UINT id :
         {frame_strings::kDescFrontDoor, frame_strings::kDescBackDoor, frame_strings::kDescBrake,
          frame_strings::kDescManual, frame_strings::kDescNormal})
        descriptions.push_back(ResText(id));
    for (CDxListCtrl* list : {m_fileList, m_alarmList, m_gpsList}) {
        if (!list || !list->GetHeader())
            continue;
        const bool records = list != m_gpsList;
        for (int c = 0; c < list->GetColumnCount(); ++c)
            FitColumn(list, c,
                      records && c == kDescriptionColumn ? descriptions : std::vector<CString>{});
        list->UpdateScrollBars();
    }
}

// ---- Scans

void CMainFrame::ClearGroups() {
    StopPlayback();
    StopGroupInfoThread();
    // The video window lets go of its recording before the groups go: its panes' repaints (in
    // the scan's wait dialog) ask about the current group.
    if (m_videoWnd)
        m_videoWnd->Close();
    if (m_fileList)
        m_fileList->DeleteAllItems();
    if (m_alarmList)
        m_alarmList->DeleteAllItems();
    m_groupRows.clear();
    m_groups.clear();
}

void CMainFrame::ScanInto(const ScanCondition& condition) {
    if (m_services.scan)
        m_services.scan(GetActiveWindow(), condition, m_groups);
    FillRecordLists();
}

void CMainFrame::OnImport() {
    CString folder;
    {
        WaitCursor wait;
        if (!m_services.browseFolder || !m_services.browseFolder(GetActiveWindow(), folder))
            return;
    }
    ClearGroups();
    ScanCondition condition;
    condition.rootPath = folder;
    ScanInto(condition);
    if (m_groups.empty())
        Tell("MESSAGE_NO_RECORDINGS", L"No recordings were found.");
}

void CMainFrame::OnSearch() {
    ScanCondition condition;
    if (!m_services.search || !m_services.search(GetActiveWindow(), condition))
        return;
    ClearGroups();
    ScanInto(condition);
    if (m_groups.empty())
        Tell("MESSAGE_NO_RECORDINGS", L"No recordings were found.");
}

namespace {

// The path a command line names (its first argument) in the full, normal form the scan writes;
// empty without an argument (the program's own folder is no recording folder).
CString CommandLinePath(LPCWSTR commandLine) {
    const std::vector<std::wstring> args = SplitCommandLine(commandLine);
    if (args.empty() || args[0].empty())
        return CString();
    return CString(FullCommandLinePath(args[0]).c_str());
}

// The folder a command line's path is scanned in: the path itself when it names a folder (with or
// without a separator at its end), else the folder the file lies in.
CString ScanFolderOf(const CString& path) {
    const DWORD attributes = GetFileAttributesW(path.GetString());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return GetFolderOfPath(path);
    const wchar_t last = path[path.GetLength() - 1];
    return last == L'/' || last == L'\\' ? path : path + L"/";
}

} // namespace

CString CMainFrame::CommandLineFolder(LPCWSTR commandLine) {
    const CString path = CommandLinePath(commandLine);
    return path.IsEmpty() ? CString() : ScanFolderOf(path);
}

void CMainFrame::SetScanAhead(std::unique_ptr<CScanAhead> scan) {
    m_scanAhead = std::move(scan);
}

void CMainFrame::OpenCommandLine(LPCWSTR commandLine) {
    // A scan started ahead serves only the command line of its folder.
    std::unique_ptr<CScanAhead> ahead = std::move(m_scanAhead);
    const CString path = CommandLinePath(commandLine);
    if (path.IsEmpty())
        return;
    ClearGroups();
    ScanCondition condition;
    condition.rootPath = ScanFolderOf(path);
    if (ahead && ahead->Root() == condition.rootPath) {
        if (m_services.showScan)
            m_services.showScan(GetActiveWindow(), ahead->Worker());
        m_groups = ahead->TakeGroups();
    } else {
        ahead.reset(); // stopped: the folder is walked afresh
        if (m_services.scan)
            m_services.scan(GetActiveWindow(), condition, m_groups);
    }
    const auto holds = [&path](const CRecordGroup* group) {
        return group->IsPerChannel() ? group->HasChannelFile(path.GetString()) != FALSE
                                     : group->GetFilePath() == path;
    };
    // The recording the row search below finds (the one group that holds the file, when the
    // current list shows it) starts before the rows are made: its decoders open and read while
    // the lists fill. Nothing is drawn in between, so the window shows what the search and play
    // after the fill show; a recording that cannot be opened is left to that play, which tells.
    CRecordGroup* started = nullptr;
    if (m_currentList == m_fileList || m_currentList == m_alarmList) {
        for (const auto& group : m_groups) {
            if (!holds(group.get()))
                continue;
            if ((m_currentList == m_fileList || group->IsAlarm()) && StartRecordGroup(group.get()))
                started = group.get();
            break;
        }
    }
    FillRecordLists();
    if (!m_currentList)
        return;
    bool found = false;
    for (int row = 0; row < m_currentList->GetItemCount() && !found; ++row) {
        auto* group = reinterpret_cast<CRecordGroup*>(m_currentList->GetItemData(row));
        if (!group)
            break;
        found = holds(group);
        if (found) {
            m_currentList->SetCurSel(row);
            if (group != started)
                PlayRecordGroup(group);
        }
    }
    // A start no row of the list leads to does not go on.
    if (started && !found)
        StopPlayback();
}

void CMainFrame::SetGroupsForTesting(RecordGroupList groups) {
    ClearGroups();
    m_groups = std::move(groups);
    FillRecordLists();
}

// ---- The lists

void CMainFrame::AddRecordRow(CDxListCtrl* list, CRecordGroup* group, int value,
                              const CString& description) {
    // The list lays itself out once for all rows (FillRecordLists), not once per row.
    const int row =
        list->InsertItem(list->GetItemCount(),
                         frame_texts::FormatDate(group->GetDateToken()).GetString(), value, FALSE);
    if (row < 0)
        return;
    list->SetItemText(row, 1, frame_texts::FormatTime(group->GetTimeToken()).GetString());
    list->SetItemText(row, 2, group->GetDurationText().GetString());
    list->SetItemText(row, 3, group->GetFileCountText().GetString());
    list->SetItemText(row, 4, description.GetString());
    list->SetItemData(row, reinterpret_cast<LONG_PTR>(group));
}

void CMainFrame::FillRecordLists() {
    // Each description is read from the string table once per fill, not once per row.
    std::map<UINT, CString> descriptions;
    const auto description = [&descriptions](UINT id) -> const CString& {
        auto it = descriptions.find(id);
        if (it == descriptions.end())
            it = descriptions.emplace(id, ResText(id)).first;
        return it->second;
    };
    for (const auto& owned : m_groups) {
        CRecordGroup* group = owned.get();
        if (group->IsAlarm()) {
            const CString& text =
                description(frame_texts::DescriptionStringId(group->GetAlarmType()));
            if (m_alarmList)
                AddRecordRow(m_alarmList, group, 0, text);
            if (m_fileList)
                AddRecordRow(m_fileList, group, 0, text);
        } else if (m_fileList) {
            AddRecordRow(m_fileList, group, -1, description(frame_strings::kDescNormal));
        }
    }
    for (CDxListCtrl* list : {m_fileList, m_alarmList}) {
        if (!list)
            continue;
        list->UpdateScrollBars();
        list->SortItems(CompareGroupsByStart);
    }
    IndexGroupRows();
    StartGroupInfoThread();
}

// ---- The group-information thread

void CMainFrame::StartGroupInfoThread() {
    StopGroupInfoThread();
    if (m_groups.empty())
        return;
    m_groupInfoStop = 0;
    m_groupInfoThread = std::thread([this] { GroupInfoThreadProc(); });
}

void CMainFrame::GroupInfoThreadProc() {
    // The refresh is background work: it yields to the decoders and the window's own thread, so
    // that a folder of many recordings does not hold back the first pictures.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kGroupInfoNice);
    // The array does not change while the thread runs: ClearGroups joins it first.
    for (size_t i = 0; i < m_groups.size() && m_groupInfoStop.load() == 0; ++i) {
        CRecordGroup* group = m_groups[i].get();
        group->RefreshFileInfo();
        PostMessageW(m_hWnd, WM_GROUP_INFO_READY, reinterpret_cast<WPARAM>(group), 0);
    }
    m_groupInfoStop = 1;
}

void CMainFrame::StopGroupInfoThread() {
    if (!m_groupInfoThread.joinable())
        return;
    m_groupInfoStop = 1;
    m_groupInfoThread.join();
}

void CMainFrame::IndexGroupRows() {
    m_groupRows.clear();
    const std::array<CDxListCtrl*, 2> lists{m_fileList, m_alarmList};
    for (size_t i = 0; i < lists.size(); ++i) {
        if (!lists[i])
            continue;
        for (int row = 0; row < lists[i]->GetItemCount(); ++row) {
            const auto* group = reinterpret_cast<const CRecordGroup*>(lists[i]->GetItemData(row));
            auto [it, added] = m_groupRows.try_emplace(group, std::array<int, 2>{-1, -1});
            it->second[i] = row;
        }
    }
}

int CMainFrame::GroupRow(CDxListCtrl* list, size_t which, const CRecordGroup* group) const {
    auto it = m_groupRows.find(group);
    if (it == m_groupRows.end())
        return -1; // not listed: a group of an earlier scan
    const int row = it->second[which];
    if (row >= 0 && row < list->GetItemCount() &&
        reinterpret_cast<const CRecordGroup*>(list->GetItemData(row)) == group)
        return row;
    // The row moved since the lists were filled: walk the list.
    for (int r = 0; r < list->GetItemCount(); ++r)
        if (reinterpret_cast<const CRecordGroup*>(list->GetItemData(r)) == group)
            return r;
    return -1;
}

void CMainFrame::OnGroupInfoReady(CRecordGroup* group) {
    if (!group)
        return;
    // A message about a group of an earlier scan finds no row: every row's group is current.
    const std::array<CDxListCtrl*, 2> lists{m_fileList, m_alarmList};
    for (size_t i = 0; i < lists.size(); ++i) {
        if (!lists[i])
            continue;
        const int row = GroupRow(lists[i], i, group);
        if (row < 0)
            continue;
        lists[i]->SetItemText(row, 2, group->GetDurationText().GetString());
        lists[i]->SetItemText(row, 3, group->GetFileCountText().GetString());
    }
    // A recording that started before its duration was read (one a command line names plays
    // before the list's information thread reaches it): the position bar and the duration label
    // take the duration now, or the bar would stand still at 0 through the whole play.
    if (m_videoWnd && group == m_videoWnd->GetCurrentGroup() &&
        m_videoWnd->GetPlayState() != CVideoWnd::kStopped)
        ShowDuration(group->GetDuration());
}
