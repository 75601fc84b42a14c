/*
 * Drives the client's main window from layout to teardown. OnLayoutLoaded looks up the controls
 * and builds the record pages. OnInitFrame then sets the texts, fills both trees from the lists
 * held by CUserInfo and registers the SDK callbacks. After that ProcessWindowMessage is the entry
 * for clicks, tree selections, menu commands and sizing, and it hands record work on through
 * m_pages. The CUserInfo instance is shared state that can be absent, so the code asks for it
 * through Info() and tests the result.
 */
#include "manager/frame/CMainFrame.h"

#include "manager/core/ClientUtility.h"
#include "manager/core/UserInfo.h"
#include "manager/pages/CRecordPages.h"
#include "manager/pages/CTreePages.h"
#include "manager/pages/CUserInfoRecords.h"
#include "manager/trees/CDevCamTree.h"
#include "manager/trees/CUserMgrTree.h"
#include "manager/trees/ClientMenus.h"

#include <foundations/LanguageMgr.h>

#include <ui/controls/DxTabCtrl.h>
#include <ui/core/DxNotify.h>
#include <ui/core/DxWindowManager.h>

#include <platform/dialogs.h>

#include <cstdio>

using namespace ZeDiruvu;

namespace {

constexpr DWORD kFrameStyle = 0x90040000; // WS_POPUP | WS_VISIBLE | WS_THICKFRAME

// Page numbers handed to SetCurSel of the main tab, so they have to match the order of the pages
// in the layout.
enum : int { kDeviceTabPage = 0, kUserTabPage = 1 };

CStringW TableText(UINT id) {
    return CLanguageMgr::LoadResString(id);
}

} // namespace

CMainFrame::CMainFrame() {
    SetLayoutFile(L"layout\\mainframe.xml");
}

CMainFrame::~CMainFrame() = default;

HWND CMainFrame::Create() {
    return CDxHostWindow::Create(nullptr, L"MainFrame", kFrameStyle, 0, 0, 0, 100, 100, nullptr);
}

// The low byte is the minor number and everything above it the major one. For version 0x0205 the
// shift gives 2 and the mask gives 5, so the text ends in "Ver:2.05". The minor number is padded
// to two digits, and one of 100 or more takes three.
CStringW CMainFrame::VersionText(const CStringW& server, int version) {
    CStringW text;
    text.Format(L"Server: %ls Ver:%d.%02d", server.GetString(), version >> 8, version & 0xFF);
    return text;
}

CUserInfo* CMainFrame::Info() const {
    return CUserInfo::GetInstance();
}

// ---- Layout and initialisation

void CMainFrame::OnLayoutLoaded() {
    // A control that is absent or of another class leaves its pointer null instead of stopping the
    // load.
    m_deviceTree = dynamic_cast<CDevCamTree*>(FindChildById(kIdDeviceTree));
    m_userTree = dynamic_cast<CUserMgrTree*>(FindChildById(kIdUserTree));
    m_mainTab = dynamic_cast<CDxTabCtrl*>(FindChildById(kIdMainTab));
    m_deviceSide = dynamic_cast<CDxTabCtrl*>(FindChildById(kIdDeviceSide));
    m_userSide = dynamic_cast<CDxTabCtrl*>(FindChildById(kIdUserSide));
    m_deviceTabButton = FindChildById(kIdDeviceTabButton);
    m_userTabButton = FindChildById(kIdUserTabButton);

    // The record pages follow page 0 ("no page") of each side.
    if (m_deviceSide && m_deviceSide->GetPageCount() == 1)
        InsertPageLayout(m_deviceSide, L"layout\\devicepages.xml");
    // Testing for exactly one page keeps a side that already has more from getting the record
    // pages a second time.
    if (m_userSide && m_userSide->GetPageCount() == 1)
        InsertPageLayout(m_userSide, L"layout\\userpages.xml");
    // The pages need the client object (the program makes it before any window).
    if (!Info())
        return;
    // The order matters: CRecordPages gets plain pointers to the three objects made before it, so
    // they must exist first and outlive it. The members are declared in the same order, which
    // means m_pages is destroyed before the objects it was given.
    m_records = std::make_unique<CUserInfoRecords>(Info());
    m_devicePages = std::make_unique<CDevCamTreePages>(m_deviceTree);
    m_userPages = std::make_unique<CUserMgrTreePages>(m_userTree);
    PageContext context;
    context.records = m_records.get();
    context.owner = m_hWnd;
    m_pages = std::make_unique<CRecordPages>(m_deviceSide, m_userSide, context, m_devicePages.get(),
                                             m_userPages.get());
}

// The trees are filled before the callbacks are set, so the first device-state notice meets a tree
// that has its items. Without a client object the window still opens, with empty trees and no
// status texts.
void CMainFrame::OnInitFrame() {
    // kFrameStyle lacks these bits. They give the window its system menu and its minimise and
    // maximise commands, although the visible caption buttons are controls of the layout.
    SetWindowLongPtrW(m_hWnd, GWL_STYLE,
                      GetWindowLongPtrW(m_hWnd, GWL_STYLE) | WS_SYSMENU | WS_MAXIMIZEBOX |
                          WS_MINIMIZEBOX);
    const CStringW title = TableText(kTextTitle);
    SetWindowTextW(m_hWnd, title.GetString());
    SetControlText(kIdTitle, title);
    SetControlText(kIdDeviceTabButton, TableText(kTextDeviceTab));
    SetControlText(kIdUserTabButton, TableText(kTextUserTab));
    if (m_pages)
        m_pages->InitFields();
    FillTrees();
    if (CUserInfo* info = Info()) {
        info->SetMessageCB(&CMainFrame::MessageCallBack, this);
        info->SetDevStateCB(&CMainFrame::DevStateCallBack, this);
        // Lets OnFrameDestroy take back callbacks only when this frame has set them.
        m_callbacksSet = true;
    }
    ShowDeviceTab();
    if (CUserInfo* info = Info()) {
        SetControlText(kIdServerStatus,
                       VersionText(info->GetServerAddress(), info->GetServerVersion()));
        SetControlText(kIdAccountStatus, info->GetAccount());
    }
    UpdateCaptionButtons();
    // A direct call could open a modal message box in the middle of WM_INITDIALOG. Posting lets
    // the initialisation return first.
    PostMessageW(m_hWnd, kMsgTellFullLists, 0, 0);
}

// Collects one line for each full list and shows them in a single box. With the department and
// user lists full, false gives two lines, while true gives just the department line.
void CMainFrame::TellFullLists(bool devicesOnly) {
    CUserInfo* info = Info();
    if (!info)
        return;
    const struct {
        CUserInfo::ListKind kind;
        UINT text;
    } lists[] = {{CUserInfo::kDeparts, kTextDepartsFull},
                 {CUserInfo::kDevCams, kTextDevicesFull},
                 {CUserInfo::kRoles, kTextRolesFull},
                 {CUserInfo::kUsers, kTextUsersFull}};
    CStringW text;
    for (const auto& list : lists) {
        // A refresh reads only departments and devices again, so a warning about roles or users
        // would just repeat the one given at the start.
        if (devicesOnly && list.kind != CUserInfo::kDeparts && list.kind != CUserInfo::kDevCams)
            continue;
        if (!info->IsListFull(list.kind))
            continue;
        if (!text.IsEmpty())
            text += L"\n";
        text += TableText(list.text);
    }
    if (!text.IsEmpty())
        ShowMessage(m_hWnd, text.GetString(), MB_ICONWARNING);
}

void CMainFrame::RefreshDevices() {
    CUserInfo* info = Info();
    if (!info || !m_deviceTree)
        return;
    {
        // The block limits the life of this object to the fetch and the rebuild. It is gone before
        // TellFullLists can open its message, and ShowDeviceSelection makes one of its own.
        CPageWaitCursor wait;
        // Any result but 0 is a failure. Returning here, before the tree is touched, leaves the
        // items, the selection and the open page as they were.
        if (info->RefreshDeviceLists() != 0) {
            ShowMessageById(m_hWnd, kTextRefreshFailed, MB_ICONERROR);
            return;
        }
        // The new tree keeps the old one's expanded items and selection where they still are.
        const TreeViewState view = m_deviceTree->GetViewState();
        // The view state has to be taken before this call, which replaces the items, and can be
        // put back only after it.
        m_deviceTree->BuildDeviceTree(info->GetDepartList(), info->GetDevCamList());
        m_deviceTree->RestoreViewState(view);
        m_deviceTree->Invalidate();
    }
    // The page follows the selection kept (none for the root, where a selection that is gone
    // falls back), as a click on it shows it: a click on the selected item changes nothing.
    ShowDeviceSelection();
    TellFullLists(true);
}

// The department list feeds both trees. RefreshDevices later repeats only the device half of this
// work.
void CMainFrame::FillTrees() {
    CUserInfo* info = Info();
    if (!info)
        return;
    if (m_deviceTree)
        m_deviceTree->BuildDeviceTree(info->GetDepartList(), info->GetDevCamList());
    if (m_userTree)
        m_userTree->BuildUserTree(info->GetDepartList(), info->GetRoleList(), info->GetUserList());
}

// An id that the layout does not have is passed over silently.
void CMainFrame::SetControlText(UINT id, const CStringW& text) {
    if (CDxWindow* window = FindChildById(id)) {
        window->SetText(text);
        window->Invalidate();
    }
}

// ---- SDK callbacks

void CMainFrame::MessageCallBack(int a, int b, int c, void* user) {
    // The user value is the frame pointer registered in OnInitFrame, which brings the static
    // callback back to its object. A null value drops the notice.
    if (user)
        static_cast<CMainFrame*>(user)->OnSdkMessage(a, b, c);
}

void CMainFrame::DevStateCallBack(const char* devNum, int online, void* user) {
    if (user)
        static_cast<CMainFrame*>(user)->OnDevState(devNum, online);
}

void CMainFrame::OnDevState(const char* devNum, int online) {
    if (m_deviceTree)
        m_deviceTree->OnDeviceState(devNum, online);
}

// ---- Tabs and pages

void CMainFrame::ShowDeviceTab() {
    // The tab buttons are controls apart from the tab itself, so both checks are set here, leaving
    // just one of them checked.
    if (m_mainTab)
        m_mainTab->SetCurSel(kDeviceTabPage);
    if (m_deviceTabButton)
        m_deviceTabButton->SetCheck(TRUE);
    if (m_userTabButton)
        m_userTabButton->SetCheck(FALSE);
}

void CMainFrame::ShowUserTab() {
    if (m_mainTab)
        m_mainTab->SetCurSel(kUserTabPage);
    if (m_deviceTabButton)
        m_deviceTabButton->SetCheck(FALSE);
    if (m_userTabButton)
        m_userTabButton->SetCheck(TRUE);
}

// An item without a parent gives an empty string. The tree itself must not be null.
CStringW CMainFrame::ParentText(CIndexTree* tree, HTREEITEM item) const {
    CStringW text;
    if (HTREEITEM parent = tree->GetParentItem(item))
        tree->GetItemText(parent, text);
    return text;
}

// Reads the selected item and lets the page of its kind show it, together with the text of its
// parent. When no item can be read, the page stays as it is. An item of a kind without a page
// hides the current one.
void CMainFrame::ShowDeviceSelection() {
    PageItem item;
    if (!m_deviceTree || !m_pages || !GetSelectedPageItem(m_deviceTree, &item))
        return;
    CPageWaitCursor wait;
    const CStringW parent = ParentText(m_deviceTree, m_deviceTree->GetSelectedItem());
    switch (item.kind) {
    case PageItem::kDepart:
        m_pages->Depart().Show(parent, item);
        break;
    case PageItem::kDevice:
        m_pages->Device().Show(parent, item);
        break;
    case PageItem::kChannel:
        m_pages->Channel().Show(parent, item);
        break;
    default:
        m_pages->HideDevicePage();
        break;
    }
}

// Only roles and users have a page on this side. Any other kind, kDepart included, hides the page.
void CMainFrame::ShowUserSelection() {
    PageItem item;
    if (!m_userTree || !m_pages || !GetSelectedPageItem(m_userTree, &item))
        return;
    CPageWaitCursor wait;
    const CStringW parent = ParentText(m_userTree, m_userTree->GetSelectedItem());
    switch (item.kind) {
    case PageItem::kRole:
        m_pages->Role().Show(parent, item);
        break;
    case PageItem::kUser:
        m_pages->User().Show(parent, item);
        break;
    default:
        m_pages->HideUserPage();
        break;
    }
}

// ---- Notifications, commands and window messages

void CMainFrame::OnClick(UINT id) {
    switch (id) {
    case kIdClose:
        // Posted, so that the button's click notification has returned before the window begins to
        // close.
        PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
        return;
    case kIdMaximize:
        // This comes back through WM_SYSCOMMAND in ProcessWindowMessage, which also switches the
        // maximise and restore buttons afterwards.
        SendMessageW(m_hWnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
        return;
    case kIdRestore:
        SendMessageW(m_hWnd, WM_SYSCOMMAND, SC_RESTORE, 0);
        return;
    case kIdMinimize:
        SendMessageW(m_hWnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        return;
    case kIdDeviceTabButton:
        ShowDeviceTab();
        return;
    case kIdUserTabButton:
        ShowUserTab();
        return;
    default:
        // Ids the frame does not know are taken to be buttons of the record pages.
        if (m_pages)
            m_pages->OnClick(id);
        return;
    }
}

LRESULT CMainFrame::OnFrameNotify(DXNMHDR* notify) {
    if (notify->code == DXN_CLICK) {
        OnClick(static_cast<UINT>(notify->idFrom));
    } else if (notify->code == DXN_TREE_SELCHANGED) {
        if (notify->idFrom == kIdDeviceTree)
            ShowDeviceSelection();
        else if (notify->idFrom == kIdUserTree)
            ShowUserSelection();
    }
    return 0;
}

// The add commands use the selected item as the starting point of the new record and do nothing
// when none can be read. The delete commands leave the choice of record to m_pages. Without pages
// no command runs, not even the refresh.
void CMainFrame::OnMenuCommand(UINT id) {
    if (!m_pages)
        return;
    PageItem item;
    switch (id) {
    case ID_DEPART_ADD:
        if (GetSelectedPageItem(m_deviceTree, &item))
            m_pages->Depart().ShowNew(item);
        break;
    case ID_DEPART_DELETE:
        m_pages->DeleteDepart();
        break;
    case ID_DEVICE_ADD:
        if (GetSelectedPageItem(m_deviceTree, &item))
            m_pages->Device().ShowNew(item);
        break;
    case ID_DEVICE_DELETE:
        m_pages->DeleteDevice();
        break;
    case ID_DEVICE_REFRESH:
        RefreshDevices();
        break;
    case ID_ROLE_ADD_ADMIN:
    case ID_ROLE_ADD_VIDEO:
        // Both role commands share this path, and the flag tells them apart: true for
        // ID_ROLE_ADD_ADMIN, false for ID_ROLE_ADD_VIDEO.
        if (GetSelectedPageItem(m_userTree, &item))
            m_pages->Role().ShowNew(item, id == ID_ROLE_ADD_ADMIN);
        break;
    case ID_ROLE_DELETE:
        m_pages->DeleteRole();
        break;
    case ID_USER_ADD:
        if (GetSelectedPageItem(m_userTree, &item))
            m_pages->User().ShowNew(item);
        break;
    case ID_USER_DELETE:
        m_pages->DeleteUser();
        break;
    default:
        break;
    }
}

void CMainFrame::OnMinMaxInfo(MINMAXINFO* info) {
    if (!info)
        return;
    info->ptMinTrackSize.x = kMinWidth;
    info->ptMinTrackSize.y = kMinHeight;
}

void CMainFrame::UpdateCaptionButtons() {
    // A minimised window does not count as zoomed, even if it will come back maximised. Updating
    // now would show the wrong button, so the last state is kept until the window is restored.
    if (!m_hWnd || IsIconic(m_hWnd))
        return;
    const BOOL zoomed = IsZoomed(m_hWnd);
    if (CDxWindow* restore = FindChildById(kIdRestore))
        restore->ShowWindow(zoomed);
    if (CDxWindow* maximize = FindChildById(kIdMaximize))
        maximize->ShowWindow(!zoomed);
}

void CMainFrame::OnFrameDestroy() {
    if (CUserInfo* info = Info()) {
        info->CancelAction();
        if (m_callbacksSet) {
            info->SetDevStateCB(nullptr, nullptr);
            info->SetMessageCB(nullptr, nullptr);
            m_callbacksSet = false;
        }
    }
    // Stands outside the test for the client object, so the message loop ends even when there is
    // none.
    PostQuitMessage(1);
}

// TRUE means the message is dealt with and result holds the answer. Cases that break fall through
// to the base class at the end.
BOOL CMainFrame::ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                      LRESULT& result) {
    switch (message) {
    case WM_INITDIALOG:
        CDxHostWindow::ProcessWindowMessage(hwnd, message, wParam, lParam, result);
        OnInitFrame();
        result = TRUE;
        return TRUE;
    case WM_NOTIFY:
        // Only notifications with this id carry a DXNMHDR, so the cast depends on this test.
        if (wParam == DX_NOTIFY_ID && lParam) {
            result = OnFrameNotify(reinterpret_cast<DXNMHDR*>(lParam));
            return TRUE;
        }
        break;
    case WM_COMMAND:
        // Menu commands have zero in both places. An accelerator puts 1 in the high word and a
        // control sends its handle in lParam, and both go to the base class.
        if (HIWORD(wParam) == 0 && lParam == 0) {
            OnMenuCommand(LOWORD(wParam));
            result = 0;
            return TRUE;
        }
        break;
    case WM_GETMINMAXINFO:
        // The base class goes first, so that the frame's minimum size is what remains in the
        // structure.
        CDxHostWindow::ProcessWindowMessage(hwnd, message, wParam, lParam, result);
        OnMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam));
        result = 0;
        return TRUE;
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of wParam itself, so they are masked off: 0xF063 becomes
        // 0xF060, which is SC_CLOSE. Closing goes to the base class. Other commands run to their
        // end in DefWindowProcW, after which the buttons can follow the new state.
        if ((wParam & 0xFFF0) == SC_CLOSE)
            break;
        result = DefWindowProcW(hwnd, message, wParam, lParam);
        UpdateCaptionButtons();
        return TRUE;
    case WM_ACTIVATE:
    case WM_SETFOCUS: {
        if (message == WM_ACTIVATE && LOWORD(wParam) == WA_INACTIVE)
            break;
        // A field given the focus while the window was inactive (the first field of a page opened
        // from a tree's menu, a field a message box named) keeps it: activation alone gives back
        // the window that had the focus before.
        const int pending = GetFocusManager()->GetFocus();
        const BOOL handled =
            CDxHostWindow::ProcessWindowMessage(hwnd, message, wParam, lParam, result);
        // Puts the focus back only if there was one, the base class has moved it and the control
        // still exists. The id is looked up again because the control may have gone in the
        // meantime.
        if (pending && GetFocusManager()->GetFocus() != pending && DxWindowFromId(pending))
            GetFocusManager()->SetFocus(pending);
        return handled;
    }
    case WM_SIZE: {
        const BOOL handled =
            CDxHostWindow::ProcessWindowMessage(hwnd, message, wParam, lParam, result);
        // Catches changes of state that do not pass through WM_SYSCOMMAND, such as the program
        // maximising the window.
        UpdateCaptionButtons();
        return handled;
    }
    case kMsgTellFullLists:
        TellFullLists(false);
        result = 0;
        return TRUE;
    case WM_DESTROY:
        // Breaks instead of returning, so the base class still gets WM_DESTROY for its own
        // teardown.
        OnFrameDestroy();
        break;
    default:
        break;
    }
    return CDxHostWindow::ProcessWindowMessage(hwnd, message, wParam, lParam, result);
}
