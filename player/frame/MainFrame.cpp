// The main window itself: creation, the layout's controls and real windows, the message map,
// pages, full screen, keys, notifications, language texts, timers and the hand-off from a
// second instance. The recordings and playback behind the controls are in MainFrameLists.cpp
// and MainFramePlayback.cpp.
#include "player/frame/MainFrame.h"

#include "player/frame/CommandLine.h"
#include "player/frame/FrameStrings.h"
#include "player/frame/FrameTexts.h"
#include "player/frame/VolumeAccess.h"
#include "player/frame/WaitCursor.h"

#include "player/map/WebMapWnd.h"
#include "player/panes/GpsCallbacks.h"
#include "player/panes/VideoWnd.h"
#include "player/settings/AppParam.h"

#include <ui/controls/DxIconWnd.h>
#include <ui/controls/DxListCtrl.h>
#include <ui/controls/DxSliderBar.h>
#include <ui/controls/DxTabCtrl.h>
#include <ui/host/DxRealWnd.h>
#include <ui/host/DxSplitWnd.h>

#include <foundations/LanguageMgr.h>

#include <platform/clock.h>
#include <platform/shell.h>
#include <platform/user_display.h>

#include <memory>

using namespace ZeDiruvu;
using namespace frame_ids;

namespace {

CMainFrame* g_mainFrame = nullptr;

// The longest text a second instance hands over, in UTF-16 units with its terminator.
constexpr size_t kCopyDataUnits = 4096;
// A normal close ends the program's loop with this code.
constexpr int kQuitCode = 0;
// The icon resource of the main window.
constexpr int kMainIcon = 128;

// The video window as the object of its layout node (the node deletes it with the window).
struct VideoWndObject : CDxRealWndObject {
    explicit VideoWndObject(IPlaybackDecoders& decoders) : wnd(decoders) {}
    CVideoWnd wnd;
};

CString LanguageText(LPCSTR key, LPCWSTR fallback) {
    if (CLanguageMgr* languages = CLanguageMgr::GetInstance())
        return languages->GetString("FORM_MAIN", key, fallback);
    return CString(fallback);
}

} // namespace

CMainFrame* GetMainFrame() {
    return g_mainFrame;
}

CMainFrame::CMainFrame(FrameServices services, IPlaybackDecoders& decoders)
    : m_services(std::move(services)), m_decoders(decoders) {
    SetLayoutFile(L"layout\\mainframe.xml");
    g_mainFrame = this;
}

CMainFrame::~CMainFrame() {
    StopGroupInfoThread();
    if (CDxSimpleWnd::IsWindow())
        DestroyWindow(m_hWnd);
    if (g_mainFrame == this)
        g_mainFrame = nullptr;
}

BOOL CMainFrame::Create() {
    // Made hidden and shown by FitToScreen, once the layout is built and placed: the window comes
    // on the screen with its frame painted at its full size, not as an empty 800 x 600 window
    // first.
    if (!CDxHostWindow::Create(nullptr, L"MainFrame", WS_POPUP | WS_BORDER | WS_SYSMENU, 0, 0, 0,
                               800, 600, nullptr))
        return FALSE;
    SetMainIcon();
    FitToScreen();
    return TRUE;
}

void CMainFrame::SetMainIcon() {
    // Without its file the window simply has no icon.
    const int edge = GetSystemMetrics(SM_CXICON);
    m_icon.reset(
        static_cast<HICON>(LoadImageW(nullptr, DxGetIconResourcePath(kMainIcon).GetString(),
                                      IMAGE_ICON, edge, edge, LR_LOADFROMFILE)));
    if (m_icon)
        SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon.get()));
}

void CMainFrame::FitToScreen() {
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                   GetSystemMetrics(SM_CYSCREEN), SWP_SHOWWINDOW);
}

template <typename T> T* CMainFrame::Bind(UINT id, LPCSTR tag) const {
    CDxWindow* window = CDxWindow::FindChildById(id);
    if (!window || (tag && !window->IsKindOf(tag)))
        return nullptr;
    return static_cast<T*>(window);
}

CDxWindow* CMainFrame::GetControl(UINT id) const {
    return CDxWindow::FindChildById(id);
}

void CMainFrame::OnLayoutLoaded() {
    m_fileList = Bind<CDxListCtrl>(kFileList, CDxListCtrl::GetTagName());
    m_alarmList = Bind<CDxListCtrl>(kAlarmList, CDxListCtrl::GetTagName());
    m_gpsList = Bind<CDxListCtrl>(kGpsList, CDxListCtrl::GetTagName());
    m_posSlider = Bind<CDxSliderBar>(kPosition, CDxSliderBar::GetTagName());
    m_fullPosSlider = Bind<CDxSliderBar>(kFullPosition, CDxSliderBar::GetTagName());
    m_importButton = GetControl(kImport);
    m_searchButton = GetControl(kSearch);
    m_currentList = m_fileList;
    m_pageSplit = Bind<CDxSplitWnd>(kPageSplit, CDxSplitWnd::GetTagName());
    m_fullSplitA = Bind<CDxSplitWnd>(kFullScreenSplitA, CDxSplitWnd::GetTagName());
    m_fullSplitB = Bind<CDxSplitWnd>(kFullScreenSplitB, CDxSplitWnd::GetTagName());
    m_videoArea = GetControl(kVideoArea);
    m_fullBar = GetControl(kFullScreenBar);
    for (size_t i = 0; i < m_speedButtons.size(); ++i)
        m_speedButtons[i] = GetControl(kSpeedFastest - static_cast<UINT>(i));
    m_volume = GetControl(kVolume);
    m_fullVolume = GetControl(kFullVolume);
    m_playButton = GetControl(kPlay);
    m_pauseButton = GetControl(kPause);
    m_listTab = Bind<CDxTabCtrl>(kListTab, CDxTabCtrl::GetTagName());
}

HWND CMainFrame::CreateRealWnd(CDxRealWnd* node) {
    if (!node)
        return nullptr;
    DXREALWNDPARAMS* params = node->GetCreateParams();
    const RECT rect = node->GetRect();
    const DWORD style = params->style | WS_CLIPCHILDREN;
    const CStringA name(node->GetName() ? node->GetName() : "");
    if (name == kVideoWndNode) {
        auto object = std::make_unique<VideoWndObject>(m_decoders);
        CVideoWnd& video = object->wnd;
        video.SetNotifyWindow(m_hWnd);
        video.onRightClick = [this] { ToggleFullScreen(); };
        if (!video.CreateChild(params->wndName.GetString(), style, params->exStyle, rect, m_hWnd,
                               node->GetID(), nullptr))
            return nullptr;
        video.SetBkColor(RGB(0, 0, 0));
        m_videoWnd = &video;
        node->SetUserObject(object.release());
        return m_videoWnd->m_hWnd;
    }
    if (name == kMapWndNode) {
        auto map = std::make_unique<CWebMapWnd>();
        if (!map->Create(m_hWnd, rect, L"about:blank", style, params->exStyle, node->GetID()))
            return nullptr;
        m_mapWnd = map.get();
        node->SetUserObject(map.release());
        m_mapWnd->LoadMap();
        return m_mapWnd->m_hWnd;
    }
    return CDxHostWindow::CreateRealWnd(node);
}

int CMainFrame::DestroyRealWnd(CDxRealWnd* node) {
    if (node && node->GetUserObject()) {
        const CStringA name(node->GetName() ? node->GetName() : "");
        if (name == kVideoWndNode)
            m_videoWnd = nullptr;
        if (name == kMapWndNode)
            m_mapWnd = nullptr;
    }
    return CDxHostWindow::DestroyRealWnd(node);
}

// ---- The message map

BOOL CMainFrame::ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                      LRESULT& result) {
    result = 0;
    switch (message) {
    case WM_CLOSE:
        OnClose();
        break; // the host closes the window
    case WM_DESTROY:
        OnDestroy();
        break;
    case WM_TIMER:
        OnTimer(static_cast<UINT_PTR>(wParam));
        break;
    case WM_COPYDATA:
        result = OnCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
        return TRUE;
    case WM_INITDIALOG:
        result = OnInitLayout();
        return TRUE;
    case WM_GPS_DATA:
        OnGpsData(reinterpret_cast<void*>(wParam));
        return TRUE;
    case WM_PLAY_FILE_END:
        OnPlayFileEnd();
        return TRUE;
    case WM_GROUP_INFO_READY:
        OnGroupInfoReady(reinterpret_cast<CRecordGroup*>(wParam));
        return TRUE;
    case WM_OPEN_HANDED_OVER:
        OnOpenHandedOver();
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == ID_APP_ABOUT) {
            ShowAbout();
            return TRUE;
        }
        break;
    case WM_NOTIFY:
        if (wParam == DX_NOTIFY_ID && lParam) {
            BOOL handled = TRUE;
            result = OnDxNotify(reinterpret_cast<const DXNMHDR*>(lParam), handled);
            if (handled)
                return TRUE;
        }
        break;
    default:
        break;
    }
    return CDxHostWindow::ProcessWindowMessage(hwnd, message, wParam, lParam, result);
}

LRESULT CMainFrame::OnInitLayout() {
    const LRESULT result = DefWindowProc(WM_INITDIALOG, reinterpret_cast<WPARAM>(m_hWnd), 0);
    SetWindowLongPtrW(m_hWnd, GWL_STYLE,
                      GetWindowLongPtrW(m_hWnd, GWL_STYLE) | WS_SYSMENU | WS_MINIMIZEBOX);
    if (CMessageLoop* loop = plat::ThreadMessageLoop()) {
        loop->AddMessageFilter(this);
        loop->AddIdleHandler(this);
    }
    SetWindowTextW(m_hWnd, CLanguageMgr::LoadResString(frame_strings::kWindowTitle).GetString());
    InitListColumns();
    ShowMapPage();
    ShowVideoPage();
    ApplyLanguageTexts();
    FitListColumns();
    ::SetTimer(m_hWnd, IDT_MAP_LOAD, kMapLoadPeriod, nullptr);
    return result;
}

void CMainFrame::OnClose() {
    StopPlayback();
}

void CMainFrame::OnDestroy() {
    StopPosTimer();
    ::KillTimer(m_hWnd, IDT_MAP_LOAD);
    StopGroupInfoThread();
    if (CMessageLoop* loop = plat::ThreadMessageLoop()) {
        loop->RemoveMessageFilter(this);
        loop->RemoveIdleHandler(this);
    }
    PostQuitMessage(kQuitCode);
    m_icon.reset(); // the window no longer shows it
}

void CMainFrame::OnTimer(UINT_PTR id) {
    if (id == IDT_PLAY_POS) {
        OnPosTimer();
    } else if (id == IDT_END_HELD) {
        OnEndHeldTimer();
    } else if (id == IDT_MAP_LOAD) {
        ::KillTimer(m_hWnd, IDT_MAP_LOAD);
        if (m_mapWnd && m_mapWnd->IsMapLoaded()) {
            m_mapWnd->SetCenter(13);
            m_mapCentred = TRUE;
        } else {
            ::SetTimer(m_hWnd, IDT_MAP_LOAD, kMapLoadPeriod, nullptr);
        }
    }
}

BOOL CMainFrame::OnCopyData(const COPYDATASTRUCT* data) {
    // A minimised player is shown again: bringing an icon to the top would show nothing.
    if (IsIconic(m_hWnd))
        ::ShowWindow(m_hWnd, SW_RESTORE);
    ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    SetForegroundWindow(m_hWnd);
    if (!data)
        return FALSE;
    // The text is whatever a local process sent: at most cbData bytes of it are read, up to the
    // first NUL, and a size that is no whole number of UTF-16 units is refused.
    const CString text = CopyDataText(data->lpData, data->cbData, kCopyDataUnits);
    if (text.IsEmpty())
        return TRUE; // an empty hand-off only raises the window
    if (m_exportOpen) {
        // The export plays its recording in the decoder the panes share: nothing may reach it
        // until the dialog has closed (OnConvertAvi opens the text then).
        m_handedOver = text;
        return TRUE;
    }
    StopPlayback();
    // The second instance waits for this answer: the scan, the lists and the play, with any
    // message box they bring, come after it, from the frame's own queue. A text handed over
    // while one waits there takes its place.
    const bool queued = !m_handedOver.IsEmpty();
    m_handedOver = text;
    if (!queued && !PostMessageW(m_hWnd, WM_OPEN_HANDED_OVER, 0, 0))
        OnOpenHandedOver();
    return TRUE;
}

void CMainFrame::OnOpenHandedOver() {
    if (m_exportOpen)
        return; // kept until the AVI export dialog has closed
    const CString text = m_handedOver;
    m_handedOver.Empty();
    if (!text.IsEmpty())
        OpenCommandLine(text.GetString());
}

void CMainFrame::Tell(LPCSTR key, LPCWSTR fallback) {
    if (m_services.messageText)
        m_services.messageText(LanguageText(key, fallback), MB_OK | MB_ICONEXCLAMATION);
}

void CMainFrame::ShowAbout() {
    if (m_services.about)
        m_services.about(GetActiveWindow());
}

// ---- Pages and full screen

void CMainFrame::ShowVideoPage() {
    if (m_pageSplit)
        m_pageSplit->ShowSinglePane(0);
    for (UINT id : {kPageVideo, kPageMap, kPageVideoMap})
        if (CDxWindow* button = GetControl(id))
            button->SetCheck(id == kPageVideo);
}

void CMainFrame::ShowMapPage() {
    if (m_pageSplit)
        m_pageSplit->ShowSinglePane(1);
    for (UINT id : {kPageVideo, kPageMap, kPageVideoMap})
        if (CDxWindow* button = GetControl(id))
            button->SetCheck(id == kPageMap);
}

void CMainFrame::ShowVideoMapPage() {
    if (m_pageSplit) {
        m_pageSplit->ShowSinglePane(-1);
        const RECT rect = m_pageSplit->GetRect();
        const int width = rect.right - rect.left;
        m_pageSplit->SetPaneInfo(0, (width / 3) * 2, 100, 1);
        m_pageSplit->SetPaneInfo(1, width / 3, 100, 0);
    }
    for (UINT id : {kPageVideo, kPageMap, kPageVideoMap})
        if (CDxWindow* button = GetControl(id))
            button->SetCheck(id == kPageVideoMap);
}

void CMainFrame::EnterFullScreen() {
    if (m_fullScreen)
        return;
    if (m_fullSplitA)
        m_fullSplitA->ShowSinglePane(1);
    if (m_fullSplitB)
        m_fullSplitB->ShowSinglePane(0);
    if (m_fullBar) {
        m_fullBar->ShowWindow(TRUE, TRUE);
        m_fullBar->Invalidate();
    }
    m_fullScreen = TRUE;
}

void CMainFrame::LeaveFullScreen() {
    if (!m_fullScreen)
        return;
    if (m_fullSplitA)
        m_fullSplitA->ShowSinglePane(-1);
    if (m_fullSplitB)
        m_fullSplitB->ShowSinglePane(-1);
    if (m_videoArea)
        m_videoArea->Invalidate();
    if (m_posSlider)
        m_posSlider->Invalidate();
    if (m_fullBar) {
        m_fullBar->ShowWindow(FALSE, TRUE);
        m_fullBar->Invalidate();
    }
    m_fullScreen = FALSE;
}

void CMainFrame::ToggleFullScreen() {
    if (m_fullScreen)
        LeaveFullScreen();
    else
        EnterFullScreen();
}

// ---- Keys

BOOL CMainFrame::PreTranslateMessage(MSG* msg) {
    if (!msg)
        return FALSE;
    // Whichever window of the thread takes it: a press in a list is a double click's first half.
    if (msg->message == WM_LBUTTONDOWN)
        m_singlePressAt = ::GetTickCount();
    else if (msg->message == WM_LBUTTONDBLCLK)
        m_singlePressAt.reset();
    if (msg->message != WM_KEYDOWN)
        return FALSE;
    switch (msg->wParam) {
    case VK_SPACE:
        // Space pauses and resumes; that is all it does then (it does not also press the
        // button that has the focus). While nothing plays it goes on to the focused window.
        if (m_videoWnd && m_videoWnd->GetPlayState() == CVideoWnd::kPaused) {
            OnPlayClicked();
            return TRUE;
        }
        if (m_videoWnd && m_videoWnd->GetPlayState() == CVideoWnd::kPlaying) {
            OnPauseClicked();
            return TRUE;
        }
        return FALSE;
    case VK_UP:
        SelectPrevious();
        return TRUE;
    case VK_DOWN:
        SelectNext();
        return TRUE;
    case VK_LEFT:
        SpeedDown();
        return FALSE;
    case VK_RIGHT:
        SpeedUp();
        return FALSE;
    case VK_ESCAPE:
        LeaveFullScreen();
        return FALSE;
    case VK_F12:
        ToggleFullScreen();
        return FALSE;
    case VK_F1:
        // The About box has no menu to live in here: F1 opens it.
        PostMessageW(m_hWnd, WM_COMMAND, ID_APP_ABOUT, 0);
        return TRUE;
    case '1':
    case '2':
    case '3':
    case '4':
        if (m_videoWnd)
            m_videoWnd->ShowSinglePane(static_cast<int>(msg->wParam - '0'));
        return FALSE;
    case '5':
        if (m_videoWnd)
            m_videoWnd->ShowSinglePane(0);
        return FALSE;
    default:
        return FALSE;
    }
}

// ---- Notifications

BOOL CMainFrame::OnClick(UINT id) {
    struct Row {
        UINT id;
        void (CMainFrame::*action)();
    };
    static constexpr Row kRows[] = {
        {kPageVideo, &CMainFrame::ShowVideoPage},
        {kPageMap, &CMainFrame::ShowMapPage},
        {kPageVideoMap, &CMainFrame::ShowVideoMapPage},
        {kPrevious, &CMainFrame::SelectPrevious},
        {kFullPrevious, &CMainFrame::SelectPrevious},
        {kNext, &CMainFrame::SelectNext},
        {kFullNext, &CMainFrame::SelectNext},
        {kPlay, &CMainFrame::OnPlayClicked},
        {kPause, &CMainFrame::OnPauseClicked},
        {kStop, &CMainFrame::OnStopClicked},
        {kEnterFullScreen, &CMainFrame::EnterFullScreen},
        {kLeaveFullScreen, &CMainFrame::LeaveFullScreen},
        {kSnapshot, &CMainFrame::OnSnapshot},
        {kConvertAvi, &CMainFrame::OnConvertAvi},
        {kImport, &CMainFrame::OnImport},
        {kSearch, &CMainFrame::OnSearch},
    };
    for (const Row& row : kRows) {
        if (row.id == id) {
            (this->*row.action)();
            return TRUE;
        }
    }
    int level = 0;
    if (frame_texts::SpeedLevelOfButton(id, &level)) {
        SetSpeedLevel(level);
        return TRUE;
    }
    switch (id) {
    case kClose:
        PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
        return TRUE;
    case kMinimise:
        SendMessageW(m_hWnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        return TRUE;
    case kOnePane:
    case kFourPanes:
        if (m_videoWnd)
            m_videoWnd->SetLayoutMode(id == kOnePane ? 0 : 1);
        return TRUE;
    case kOptions:
        if (m_services.options)
            m_services.options(GetActiveWindow());
        // The map's trails follow the "GPS track" switch at once.
        if (m_mapWnd)
            m_mapWnd->ShowTrack(GpsTrackEnabled());
        return TRUE;
    case kFormat:
        if (m_services.format)
            m_services.format(GetActiveWindow());
        return TRUE;
    case kReloadMap:
        if (m_mapWnd) {
            WaitCursor wait;
            m_mapWnd->Refresh();
        }
        return TRUE;
    default:
        return FALSE;
    }
}

LRESULT CMainFrame::OnDxNotify(const DXNMHDR* notify, BOOL& handled) {
    const UINT id = static_cast<UINT>(notify->idFrom);
    handled = TRUE;
    switch (notify->code) {
    case DXN_CLICK:
        handled = OnClick(id);
        return 0;
    case DXN_SLIDER:
        if (id == kPosition || id == kFullPosition) {
            const auto* slider = static_cast<const DXNMSLIDER*>(notify);
            OnSliderNotify(slider->nSubCode, slider->nPos, id);
            return 0;
        }
        break;
    case DXN_VOLUME_CHANGED:
        if (id == kVolume || id == kFullVolume) {
            OnVolumeNotify(id);
            return 0;
        }
        break;
    case DXN_TAB_SELCHANGED:
        if (id == kListTab) {
            OnTabChanged(static_cast<const DXNMTABSEL*>(notify)->newSel);
            return 0;
        }
        break;
    case DXN_LIST_DBLCLK:
        if (id == kFileList || id == kAlarmList) {
            OnListDblClk();
            return 0;
        }
        break;
    default:
        break;
    }
    handled = FALSE;
    return 0;
}

// ---- Language

void CMainFrame::ApplyLanguageTexts() {
    struct Text {
        UINT id;
        LPCSTR key;
        LPCWSTR fallback;
    };
    static constexpr Text kTexts[] = {
        {kPageVideo, "PAGEBUTTON_VIDEO", L"Video"},      {kPageMap, "PAGEBUTTON_MAP", L"Map"},
        {kPageVideoMap, "PAGEBUTTON_ALL", L"Video/Map"}, {kImport, "LISTBUTTON_IMPORT", L"Import"},
        {kSearch, "LISTBUTTON_SEARCH", L"Search"},       {kSpeedCaption, "STATIC_SPEED", L"Speed:"},
        {kVolumeCaption, "STATIC_VOLUME", L"Volume:"},
    };
    for (const Text& t : kTexts)
        if (CDxWindow* window = GetControl(t.id))
            window->SetText(LanguageText(t.key, t.fallback));
    if (m_listTab) {
        m_listTab->SetItemTitle(0, LanguageText("TABCOL_FILELIST", L"File").GetString());
        m_listTab->SetItemTitle(1, LanguageText("TABCOL_ALARMLIST", L"Alarm").GetString());
    }
    struct Cell {
        int row; // -1: a column title
        int column;
        LPCSTR key;
        LPCWSTR fallback;
    };
    static constexpr Cell kFileColumns[] = {
        {-1, 0, "FILELIST_DATE", L"Date"},         {-1, 1, "FILELIST_TIME", L"Time"},
        {-1, 2, "FILELIST_DURATION", L"Duration"}, {-1, 3, "FILELIST_CHNFILE", L"File"},
        {-1, 4, "FILELIST_REMARK", L"File"},
    };
    static constexpr Cell kGpsCells[] = {
        {-1, 0, "GPSLIST_NAME", L"Name"},  {-1, 1, "GPSLIST_VALUE", L"Value"},
        {0, 0, "GPSLIST_CARID", L"CarID"}, {1, 0, "GPSLIST_GPSLNG", L"Lng"},
        {2, 0, "GPSLIST_GPSLAT", L"Lat"},  {3, 0, "GPSLIST_GPSSPEED", L"Speed"},
    };
    auto apply = [](CDxListCtrl* list, const auto& cells) {
        if (!list)
            return;
        for (const Cell& c : cells) {
            const CString text = LanguageText(c.key, c.fallback);
            if (c.row < 0)
                list->SetColumnText(c.column, text.GetString());
            else
                list->SetItemText(c.row, c.column, text.GetString());
        }
    };
    apply(m_fileList, kFileColumns);
    apply(m_gpsList, kGpsCells);
}
