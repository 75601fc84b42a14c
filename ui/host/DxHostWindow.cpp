/*
 * Hosts a tree of framework windows inside one real window. Create makes the real window, and
 * ApplyLayout builds the tree from an XML layout, sets window styles from it and paints the back
 * buffer a first time. From then on ProcessWindowMessage takes the real messages and passes input
 * through RouteMessage to the framework windows, while focus, hover and capture are read back from
 * the frame base. DoModal runs the same window in its own message loop until EndModal sets the
 * shared flag. The memory DC exists from WM_CREATE to WM_DESTROY, and painting does nothing
 * without it.
 */
#include <ui/host/DxHostWindow.h>

#include <ui/host/DxRealWnd.h>

#include <ui/core/DxWindowManager.h>
#include <ui/core/resources/DxSkinManager.h>
#include <ui/core/resources/DxSystem.h>

#include <platform/user_display.h>

#include <algorithm>
#include <cstdio>

namespace ZeDiruvu {

namespace {

// The layout of the record WM_NCCALCSIZE carries with a non-zero wParam.
struct NcCalcSizeParams {
    // On entry the first rectangle is the proposed window rectangle; on return the window system
    // takes it as the client area.
    RECT rgrc[3];
    WINDOWPOS* lppos;
};

// The sign must survive, because coordinates left of or above the origin are negative: a low word
// of 0xFFF6 is -10 here, where plain LOWORD would give 65526.
int SignedLow(LPARAM lParam) {
    return static_cast<SHORT>(LOWORD(lParam));
}
int SignedHigh(LPARAM lParam) {
    return static_cast<SHORT>(HIWORD(lParam));
}

} // namespace

CDxHostWindow::CDxHostWindow() : m_companion(this) {
    CDxWindow::SetContainer(this);
}

CDxHostWindow::~CDxHostWindow() {
    // Destroying the window sends WM_DESTROY at once, and OnDestroy needs the members, so this
    // must happen in the destructor body while they still exist. The caret bitmap and the update
    // region are not freed by OnDestroy and follow here.
    if (CDxSimpleWnd::IsWindow())
        DestroyWindow(m_hWnd);
    if (m_caretBitmap)
        DeleteObject(m_caretBitmap);
    if (m_updateRegion)
        DeleteObject(m_updateRegion);
}

// ---- Creation and layout

HWND CDxHostWindow::Create(HWND parent, LPCWSTR name, DWORD style, DWORD exStyle, int left, int top,
                           int right, int bottom, LPVOID param) {
    // A second call returns the existing window and ignores its arguments.
    if (CDxSimpleWnd::IsWindow())
        return m_hWnd;
    RECT rect{left, top, right, bottom};
    if (!CDxSimpleWnd::Create(name, style | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, exStyle, rect,
                              parent, param))
        return nullptr;
    OnCreated();
    // Drags over the real window reach the framework windows that registered a target.
    RegisterDragDrop(m_hWnd, &m_dropBridge);
    m_toolTip = std::make_unique<CDxTipCtrl>();
    // A host can work without a tooltip: on failure the pointer is reset, and its users test for
    // null.
    if (!m_toolTip->Create(m_hWnd))
        m_toolTip.reset();
    CDxWindow::SetContainer(this);
    // A failed load does not fail Create: OnLayoutLoaded still runs and the window is still
    // returned.
    if (!m_layoutFile.IsEmpty()) {
        LoadLayout();
        OnLayoutLoaded();
    }
    // A zero right or bottom means "size from the layout, centred", and left and top are then
    // overridden. This has to follow LoadLayout, which gives the window its size.
    if (right == 0 || bottom == 0) {
        RECT window;
        ::GetWindowRect(m_hWnd, &window);
        MONITORINFO info{};
        info.cbSize = sizeof info;
        if (GetMonitorInfoW(MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &info)) {
            int width = window.right - window.left;
            int height = window.bottom - window.top;
            // With a work area 1920 wide and 1040 high, a window of 400 by 300 lands at x = 760, y
            // = 370.
            int x = info.rcWork.left + (info.rcWork.right - info.rcWork.left - width) / 2;
            int y = info.rcWork.top + (info.rcWork.bottom - info.rcWork.top - height) / 2;
            ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    // Sent after the layout is loaded and the window placed, so a handler can already find the
    // windows of the tree. It is handled before Create returns.
    SendMessageW(m_hWnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(m_hWnd), 0);
    return m_hWnd;
}

HWND CDxHostWindow::CreatePopup(HWND owner, int left, int top, int right, int bottom) {
    return Create(owner, nullptr, WS_POPUP | WS_BORDER | WS_SYSMENU, 0, left, top, right, bottom,
                  nullptr);
}

BOOL CDxHostWindow::LoadLayout() {
    CDxSystem* system = CDxSystem::GetInstance();
    pugi::xml_document document;
    if (!system || !system->LoadXmlFromArchive(document, m_layoutFile))
        return FALSE;
    return ApplyLayout(document.child("window"));
}

// The document is a local and the tree is built before it goes away, so the caller's data is
// needed only during the call.
BOOL CDxHostWindow::LoadLayoutFromMemory(const void* data, size_t size) {
    pugi::xml_document document;
    if (!document.load_buffer(data, size, pugi::parse_default, pugi::encoding_utf8))
        return FALSE;
    return ApplyLayout(document.child("window"));
}

BOOL CDxHostWindow::ApplyLayout(pugi::xml_node window) {
    if (!window)
        return FALSE;
    // The current styles are read from the window as the base, and the layout's flags are added to
    // them below.
    m_style = static_cast<DWORD>(GetWindowLongPtrW(m_hWnd, GWL_STYLE));
    m_exStyle = static_cast<DWORD>(GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE));
    // Goes to the framework root, not to the real window: it tears down the previous tree so that
    // a layout can be applied to a live host.
    CDxWindow::SendMessage(WM_DESTROY);

    int width = window.attribute("width").as_int(200);
    int height = window.attribute("height").as_int(200);
    if (pugi::xml_attribute nc = window.attribute("ncRect")) {
        // The values start from the current ones, so a short list changes only what it names:
        // "4,4" sets left and top and keeps right and bottom.
        int values[4] = {m_ncRect.left, m_ncRect.top, m_ncRect.right, m_ncRect.bottom};
        std::sscanf(nc.value(), "%d,%d,%d,%d", &values[0], &values[1], &values[2], &values[3]);
        m_ncRect = RECT{values[0], values[1], values[2], values[3]};
    }
    if (pugi::xml_attribute minsize = window.attribute("minsize")) {
        int cx = m_minSize.cx, cy = m_minSize.cy;
        std::sscanf(minsize.value(), "%d,%d", &cx, &cy);
        m_minSize = SIZE{cx, cy};
    }
    m_translucent = window.attribute("translucent").as_bool(false);
    m_ownerName = window.attribute("owner").value();
    if (m_translucent)
        m_exStyle |= WS_EX_LAYERED;
    // If a layout sets both, appwin wins and toolwindow is not looked at.
    if (window.attribute("appwin").as_bool(false)) {
        m_exStyle |= WS_EX_APPWINDOW;
        m_style |= WS_SYSMENU;
    } else if (window.attribute("toolwindow").as_bool(false)) {
        m_exStyle |= WS_EX_TOOLWINDOW;
    }
    m_resizable = window.attribute("resize").as_bool(false);
    if (m_resizable)
        m_style |= WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

    // Styles are only added: a later layout without a flag does not remove it from the real
    // window.
    SetWindowLongPtrW(m_hWnd, GWL_STYLE, GetWindowLongPtrW(m_hWnd, GWL_STYLE) | m_style);
    SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE) | m_exStyle);

    if (m_translucent) {
        SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE,
                          GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE) | WS_EX_LAYERED);
        // Created once and kept for later layouts. The host is its owner, and the extended styles
        // keep it from taking activation or a taskbar button.
        if (!m_companion.IsWindow()) {
            m_companion.Create(L"dummyLayeredWnd", WS_POPUP, WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW,
                               RECT{0, 0, 10, 10}, m_hWnd, nullptr);
        }
        if (m_companion.IsWindow()) {
            HWND companion = m_companion.m_hWnd;
            SetWindowLongPtrW(companion, GWL_EXSTYLE,
                              GetWindowLongPtrW(companion, GWL_EXSTYLE) | WS_EX_LAYERED);
            // Alpha 0 makes the companion invisible to the user, yet it must be shown, since a
            // hidden window gets no WM_PAINT and the host would not be rendered through it.
            SetLayeredWindowAttributes(companion, 0, 0, LWA_ALPHA);
            ::ShowWindow(companion, SW_SHOWNOACTIVATE);
        }
    }

    RECT client = GetClientRectOrEmpty(m_hWnd);
    // The layout's size counts only when the window was created without one; a size passed to
    // Create wins.
    if (IsRectEmpty(&client)) {
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, width, height,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        client = GetClientRectOrEmpty(m_hWnd);
    }
    // The skins are created before the tree is loaded, so that they exist when the windows'
    // attributes are read. OnDestroy removes them by the same owner name.
    if (!m_ownerName.IsEmpty()) {
        if (CDxSkinManager* skins = CDxSkinManager::GetInstance())
            skins->CreateSkins(m_ownerName);
    }
    CDxWindow::LoadFromXml(window.child("body"));
    // Set after the body is loaded, so these values replace a position or skin that the body
    // element gave for the root.
    CDxWindow::SetAttribute("pos", "0,0,-0,-0", TRUE);
    CDxWindow::SetAttribute("skin", window.attribute("skin").value(), TRUE);
    CDxWindow::MoveWindow(client);
    CDxWindow::SendMessage(WM_ENABLE, 1);
    CDxWindow::SendMessage(WM_SHOWWINDOW, 1);

    EnsureBackBuffer();
    InvalidateAll();
    // Fills the buffer right away, before any WM_PAINT. InvalidateAll has already requested a full
    // repaint, so the next Render draws the tree again.
    if (m_memDC && m_backBuffer)
        CDxWindow::Paint(m_memDC->GetDC(), nullptr);
    return TRUE;
}

BOOL CDxHostWindow::PreTranslateMessage(MSG* msg) {
    if (m_toolTip && m_toolTip->IsWindow())
        m_toolTip->RelayEvent(msg);
    // The filter added last is asked first, and the first one to return TRUE consumes the message.
    for (auto it = m_filters.rbegin(); it != m_filters.rend(); ++it) {
        if ((*it)->PreTranslateMessage(msg))
            return TRUE;
    }
    return FALSE;
}

// ---- Modal run

int CDxHostWindow::DoModal(HWND owner, const RECT* rect) {
    // Without an owner from the caller, the thread's recorded active window is used, and after
    // that the system's.
    if (!owner)
        owner = DxGetThreadActiveWnd();
    if (!owner)
        owner = GetActiveWindow();
    BOOL disabledOwner = FALSE;
    // Only an owner that was enabled is disabled and later enabled again. In nested runs the inner
    // dialog thus leaves an owner alone that an outer one had already disabled.
    if (owner && owner != GetDesktopWindow() && IsWindowEnabled(owner)) {
        ::EnableWindow(owner, FALSE);
        disabledOwner = TRUE;
    }
    // Cleared before the window is created, not after: an EndModal called during WM_INITDIALOG
    // stays in force, and the loop then returns at once.
    m_endModal = FALSE;
    // Without a rectangle all four values are zero, which makes Create centre the window.
    RECT area = rect ? *rect : RECT{0, 0, 0, 0};
    if (!CDxSimpleWnd::IsWindow())
        CreatePopup(owner, area.left, area.top, area.right, area.bottom);
    if (!CDxSimpleWnd::IsWindow()) {
        if (disabledOwner)
            ::EnableWindow(owner, TRUE);
        return 0;
    }
    // The previous value is kept and put back at the end, so that nested modal runs unwind in
    // order.
    HWND previousActive = DxSetThreadActiveWnd(m_hWnd);
    DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE));
    ::ShowWindow(m_hWnd, (exStyle & WS_EX_TOOLWINDOW) ? SW_SHOWNOACTIVATE : SW_SHOWNORMAL);

    m_inModalLoop = TRUE;
    RunModalLoop();
    m_inModalLoop = FALSE;
    m_endModal = FALSE;

    // The dialog is hidden first but destroyed last. The owner has to be enabled before the
    // destruction, otherwise the window system could not activate it and might pick another
    // application's window.
    if (CDxSimpleWnd::IsWindow())
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                       SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (disabledOwner)
        ::EnableWindow(owner, TRUE);
    // Activation goes back to the owner only if the dialog still has it, so a window the user
    // switched to meanwhile is not robbed of it.
    if (owner && ::IsWindow(owner) && GetActiveWindow() == m_hWnd)
        SetActiveWindow(owner);
    DxSetThreadActiveWnd(previousActive);
    if (CDxSimpleWnd::IsWindow())
        DestroyWindow(m_hWnd);
    return m_modalResult;
}

void CDxHostWindow::RunModalLoop() {
    for (;;) {
        // Tested before each message, because the previous one may have ended the run or destroyed
        // the window.
        if (m_endModal || !CDxSimpleWnd::IsWindow())
            return;
        MSG msg;
        // The message is looked at without removing it, so that WM_QUIT can be left in the queue.
        // With an empty queue the thread sleeps in WaitMessage.
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            WaitMessage();
            continue;
        }
        // WM_QUIT ends the run and stays in the queue for the application's loop.
        if (msg.message == WM_QUIT)
            return;
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == -1)
            continue;
        if (got == 0)
            return;
        if (!PreTranslateMessage(&msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

void CDxHostWindow::EndModal(int result) {
    // The result is stored before the flag that ends the loop. The window itself stays; DoModal
    // hides and destroys it.
    m_modalResult = result;
    m_endModal = TRUE;
    // Setting the flag does not wake a loop that sleeps in WaitMessage; the empty message does. It
    // is posted to the calling thread, so EndModal must be called on the thread that runs the
    // loop.
    PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
}

// ---- Container operations that are not painting

LRESULT CDxHostWindow::SendNotify(DXNMHDR* notify) {
    // Only the real-window codes carry the common record's fields: every other record may be no
    // longer than its header.
    auto node = [notify] {
        return reinterpret_cast<CDxRealWnd*>(static_cast<DXNMCOMMON*>(notify)->param);
    };
    // The real-window codes are answered here directly. Other notifications go to the real window
    // as WM_NOTIFY, marked with DX_NOTIFY_ID so that the message map can tell them from those of
    // real controls.
    switch (notify->code) {
    case DXN_REALWND_CREATE:
        return reinterpret_cast<LRESULT>(CreateRealWnd(node()));
    case DXN_REALWND_CREATED:
        return OnRealWndCreated(node());
    case DXN_REALWND_DESTROY:
        DestroyRealWnd(node());
        return 0;
    case DXN_REALWND_MOVE:
        MoveRealWnd(node());
        return 0;
    default:
        break;
    }
    if (!CDxSimpleWnd::IsWindow())
        return 0;
    // Sent, not posted, so the sender's record has to live only until this call returns.
    return SendMessageW(m_hWnd, WM_NOTIFY, DX_NOTIFY_ID, reinterpret_cast<LPARAM>(notify));
}

int CDxHostWindow::GetCapture() {
    // Another window can take the real capture while the frame still holds an id, so the id counts
    // only while the real capture is with this window.
    if (!m_hWnd || ::GetCapture() != m_hWnd)
        return 0;
    return CDxFrame::GetCapture();
}

BOOL CDxHostWindow::ReleaseCapture() {
    if (!CDxFrame::ReleaseCapture())
        return FALSE;
    ::ReleaseCapture();
    if (CDxSimpleWnd::IsWindow()) {
        POINT cursor{0, 0};
        GetCursorPos(&cursor);
        ScreenToClient(m_hWnd, &cursor);
        // While the capture was held, the pointer may have moved over another window. The posted
        // move makes the frame look again without waiting for the user to move the mouse.
        PostMessageW(m_hWnd, WM_MOUSEMOVE, 0,
                     static_cast<LPARAM>(static_cast<DWORD>(static_cast<WORD>(cursor.x)) |
                                         (static_cast<DWORD>(static_cast<WORD>(cursor.y)) << 16)));
    }
    return TRUE;
}

int CDxHostWindow::SetCapture(int windowId) {
    // Both captures are needed: the real one brings mouse input from outside the window, and the
    // frame's id says which framework window gets it.
    if (m_hWnd)
        ::SetCapture(m_hWnd);
    return CDxFrame::SetCapture(windowId);
}

// ---- The real window's message map

BOOL CDxHostWindow::ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                         LRESULT& result) {
    // Messages count as handled unless a handler clears the flag. The return value below reads it,
    // and FALSE hands the message to the default processing.
    CDxSimpleWnd::SetMsgHandled(TRUE);
    switch (message) {
    case WM_SIZE:
        result = OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
        break;
    case WM_PRINT:
        result = OnPrint(reinterpret_cast<HDC>(wParam), lParam);
        break;
    case WM_PAINT:
        result = OnPaint();
        break;
    case WM_CREATE:
        result = OnCreate();
        break;
    case WM_DESTROY:
        result = OnDestroy();
        break;
    case WM_ERASEBKGND:
        // Claims the background as erased. The paint copies finished pixels over it, and erasing
        // first would flicker.
        result = 1;
        break;
    case WM_MOUSELEAVE:
        result = OnMouseLeave();
        break;
    case WM_SYSCOMMAND:
        result = OnSysCommand(static_cast<UINT>(wParam));
        break;
    case WM_MOUSEMOVE:
        // TrackMouseEvent reports one leave and then stops, so it is armed again on the first move
        // after each WM_MOUSELEAVE, which clears the flag.
        if (!m_trackingLeave) {
            TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd, 0};
            m_trackingLeave = TrackMouseEvent(&track);
        }
        result = OnMouseMessage(message, wParam, lParam);
        break;
    case WM_LBUTTONDBLCLK:
        RouteMessage(message, wParam, lParam);
        result = 0;
        break;
    // The real window takes the keyboard focus before the click is routed, so the frame has heard
    // of its activation by the time the click arrives.
    case WM_LBUTTONDOWN:
        ::SetFocus(hwnd);
        RouteMessage(message, wParam, lParam);
        result = 0;
        break;
    case WM_MOUSEWHEEL:
        result = OnMouseWheel(wParam, SignedLow(lParam), SignedHigh(lParam));
        break;
    case WM_ACTIVATE:
        RouteMessage(WM_ACTIVATE, wParam, lParam);
        result = 0;
        break;
    // Gaining or losing the real focus is passed to the frame as activation with state 1 or 0, the
    // same path WM_ACTIVATE takes.
    case WM_SETFOCUS:
        RouteMessage(WM_ACTIVATE, 1, 0);
        result = 0;
        break;
    case WM_KILLFOCUS:
        RouteMessage(WM_ACTIVATE, 0, 0);
        result = 0;
        break;
    case WM_SETCURSOR:
        result = OnSetCursor(reinterpret_cast<HWND>(wParam), LOWORD(lParam));
        break;
    case WM_TIMER:
        result = OnTimer(wParam);
        break;
    case WM_NCACTIVATE:
        // Answered without the default processing, which would draw a standard caption over the
        // window's own picture. A nonzero result lets the activation change go ahead.
        result = 1;
        break;
    case WM_NCCALCSIZE:
        result = OnNcCalcSize(wParam != 0, lParam);
        break;
    case WM_NCHITTEST:
        result = OnNcHitTest(SignedLow(lParam), SignedHigh(lParam));
        break;
    case WM_GETMINMAXINFO:
        result = OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam));
        break;
    case WM_DX_MESSAGEFILTER:
        result = OnMessageFilter(wParam != 0, reinterpret_cast<CDxMessageFilter*>(lParam));
        break;
    case WM_CLOSE:
        result = OnClose();
        break;
    case WM_CONTEXTMENU:
        // Returning FALSE directly leaves the request to the default processing.
        if (!OnContextMenu(wParam, lParam))
            return FALSE;
        result = 0;
        break;
    case WM_NOTIFY:
        if (wParam == DX_NOTIFY_ID) {
            result = OnNotify(wParam, reinterpret_cast<DXNMHDR*>(lParam));
            break;
        }
        return DxReflectCustomDraw(message, lParam, result);
    default:
        // Takes the mouse messages without a case of their own, such as WM_LBUTTONUP (0x202). The
        // range below does the same for the keyboard messages.
        if (message >= 0x200 && message <= 0x20D) {
            result = OnMouseMessage(message, wParam, lParam);
        } else if (message >= 0x100 && message <= 0x109) {
            result = OnKeyMessage(message, wParam, lParam);
        } else {
            return FALSE;
        }
        break;
    }
    return CDxSimpleWnd::IsMsgHandled();
}

// The memory DC starts without a bitmap, since the final size may not be known yet; OnSize or
// EnsureBackBuffer supplies one.
LRESULT CDxHostWindow::OnCreate() {
    HDC screen = ::GetDC(nullptr);
    m_memDC = std::make_unique<CDxMemDC>(screen, static_cast<HBITMAP>(nullptr));
    ::ReleaseDC(nullptr, screen);
    return 0;
}

LRESULT CDxHostWindow::OnDestroy() {
    RevokeDragDrop(m_hWnd);
    // Ends a drag that is still over the window, before the windows it may refer to are torn down.
    GetDropTarget()->DragLeave();
    if (m_toolTip) {
        if (m_toolTip->IsWindow())
            DestroyWindow(m_toolTip->m_hWnd);
        m_toolTip.reset();
    }
    if (m_companion.IsWindow())
        DestroyWindow(m_companion.m_hWnd);
    // The tree goes down while the memory DC and the skins still exist, so that windows can use
    // them while they handle the message.
    CDxWindow::SendMessage(WM_DESTROY);
    if (m_backBuffer) {
        // No null check is needed, because CreateBackBuffer makes a buffer only when there is a
        // memory DC. The bitmap is deselected so that it can be deleted.
        m_memDC->SelectBitmap(nullptr);
        DeleteObject(m_backBuffer);
        m_backBuffer = nullptr;
    }
    m_memDC.reset();
    if (!m_ownerName.IsEmpty()) {
        if (CDxSkinManager* skins = CDxSkinManager::GetInstance())
            skins->RemoveSkinsByOwner(m_ownerName);
    }
    m_trackingLeave = FALSE;
    return 0;
}

LRESULT CDxHostWindow::OnMouseLeave() {
    m_trackingLeave = FALSE;
    RouteMessage(WM_MOUSELEAVE, 0, 0);
    return 0;
}

LRESULT CDxHostWindow::OnSysCommand(UINT command) {
    // The window system uses the low four bits of the command for itself, so they are masked off:
    // 0xF063 still counts as SC_CLOSE (0xF060). The posted WM_CLOSE then reaches OnClose.
    if ((command & 0xFFF0) == SC_CLOSE) {
        PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
        return 0;
    }
    CDxSimpleWnd::SetMsgHandled(FALSE);
    return 0;
}

LRESULT CDxHostWindow::OnMouseMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // Routed first, so that the hover window read for the tooltip below is the one under the
    // pointer now.
    RouteMessage(message, wParam, lParam);
    if (!m_toolTip || !m_toolTip->IsWindow())
        return 0;
    CDxWindow* hovered = DxWindowFromId(CDxFrame::GetHoverWindow());
    if (!hovered || hovered->IsDisabled(TRUE)) {
        m_toolTip->Show(FALSE);
        return 0;
    }
    int tool = 0;
    RECT rect{0, 0, 0, 0};
    CStringW text;
    // The current tool goes in for comparison, and the tip is updated only when the hovered window
    // reports new information.
    if (hovered->GetToolTipInfo(m_toolTip->GetCurrentTool(), &tool, &rect, &text)) {
        m_toolTip->SetCurrentTool(tool);
        m_toolTip->SetToolInfo(rect.left, rect.top, rect.right, rect.bottom, text, TRUE);
    }
    return 0;
}

LRESULT CDxHostWindow::OnMouseWheel(WPARAM wParam, int screenX, int screenY) {
    POINT point{screenX, screenY};
    // The wheel message carries screen coordinates, unlike the other mouse messages, so they are
    // converted before routing.
    ScreenToClient(m_hWnd, &point);
    // Each coordinate goes through WORD before packing: an x of -5 becomes 0xFFFB in the low word
    // and does not spill into y.
    RouteMessage(WM_MOUSEWHEEL, wParam,
                 static_cast<LPARAM>(static_cast<DWORD>(static_cast<WORD>(point.x)) |
                                     (static_cast<DWORD>(static_cast<WORD>(point.y)) << 16)));
    return 0;
}

LRESULT CDxHostWindow::OnKeyMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SYSKEYDOWN || message == WM_SYSKEYUP) {
        CDxWindow* focused = DxWindowFromId(CDxFrame::GetFocus());
        // System keys are routed only if the focused window sets this bit in its dialog code.
        // Otherwise they stay with the default processing, which keeps Alt+F4 and the menu keys
        // working.
        if (!focused || !(focused->GetDlgCode() & 0x80000000u)) {
            CDxSimpleWnd::SetMsgHandled(FALSE);
            return 0;
        }
    }
    RouteMessage(message, wParam, lParam);
    if (message == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE))
        OnDialogKey(static_cast<UINT>(wParam));
    // The key goes on to the window system's default handling too, which turns the menu key into
    // a context-menu request (Shift+F10 comes as a system key, above).
    if (message == WM_KEYDOWN || message == WM_KEYUP)
        CDxSimpleWnd::SetMsgHandled(FALSE);
    return 0;
}

BOOL CDxHostWindow::OnContextMenu(WPARAM wParam, LPARAM lParam) {
    const DWORD point = static_cast<DWORD>(lParam);
    // A position of -1 marks a request from the keyboard, which has no point and so goes to the
    // focused window. Requests with a real position are left to the default processing.
    if (point != 0xFFFFFFFFu)
        return FALSE;
    CDxWindow* focused = DxWindowFromId(CDxFrame::GetFocus());
    if (!focused)
        return FALSE;
    BOOL handled = FALSE;
    // The window's handled flag, not its result, decides whether the request is used up.
    focused->SendMessage(WM_CONTEXTMENU, wParam, lParam, &handled);
    return handled;
}

BOOL CDxHostWindow::OnDialogKey(UINT key) {
    // A focused window that wants every key keeps Enter and Esc; a focused button clicks itself
    // on Enter.
    if (CDxWindow* focused = DxWindowFromId(CDxFrame::GetFocus())) {
        if (focused->GetDlgCode() & DLGC_WANTALLKEYS)
            return FALSE;
        if (key == VK_RETURN && focused->IsKindOf("button"))
            return FALSE;
    }
    // 1 and 2 are the standard OK and Cancel ids. OnKeyMessage passes only Enter and Esc, so
    // anything but Enter is Esc here.
    const UINT id = key == VK_RETURN ? 1 : 2;
    CDxWindow* button = CDxWindow::FindChildById(id);
    // A hidden or disabled button is not clicked. The click is sent through the button itself, as
    // a notification with the button's own data.
    if (button && button->IsVisible() && !button->IsDisabled()) {
        DXNMCOMMON notify{};
        notify.idFrom = id;
        notify.code = DXN_CLICK;
        notify.id = id;
        notify.param = button->GetData();
        button->SendNotify(&notify);
        return TRUE;
    }
    // Without a usable Cancel button, Esc still ends a modal run but does nothing in a modeless
    // window.
    if (key == VK_ESCAPE && m_inModalLoop) {
        OnCancel();
        return TRUE;
    }
    // A dialog without an OK button hears Enter as WM_COMMAND IDOK, as from an edit (which has
    // sent it already when it has the focus).
    if (key == VK_RETURN && m_inModalLoop && CDxSimpleWnd::IsWindow()) {
        CDxWindow* focused = DxWindowFromId(CDxFrame::GetFocus());
        if (!(focused && focused->IsKindOf("richedit"))) {
            SendMessageW(m_hWnd, WM_COMMAND, 1, 0);
            return TRUE;
        }
    }
    return FALSE;
}

LRESULT CDxHostWindow::OnSetCursor(HWND hwnd, UINT hitCode) {
    // The message may come up from a real child window, whose cursor is not chosen here.
    if (hwnd != m_hWnd)
        return 0;
    // Outside the client area the default processing picks the cursor, such as the sizing arrows
    // for the codes OnNcHitTest returns.
    if (hitCode != HTCLIENT)
        return DefWindowProcW(m_hWnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd),
                              MAKELPARAM(hitCode, 0));
    // WM_SETCURSOR carries no position, so the pointer is asked for and converted to client
    // coordinates.
    POINT cursor{0, 0};
    GetCursorPos(&cursor);
    ScreenToClient(m_hWnd, &cursor);
    LRESULT answer =
        RouteMessage(WM_SETCURSOR, 0,
                     static_cast<LPARAM>(static_cast<DWORD>(static_cast<WORD>(cursor.x)) |
                                         (static_cast<DWORD>(static_cast<WORD>(cursor.y)) << 16)));
    return answer ? TRUE : FALSE;
}

LRESULT CDxHostWindow::OnTimer(UINT_PTR id) {
    CDxWindow* window = nullptr;
    UINT timer = 0;
    // Sorts the timer id: one that is not the framework's goes to the default processing, and
    // otherwise the window and its own timer number are filled in.
    DxTimerRoute route = DxDispatchWindowTimer(m_hWnd, id, this, &window, &timer);
    if (route == DxTimerRoute::NotFramework) {
        CDxSimpleWnd::SetMsgHandled(FALSE);
        return 0;
    }
    // Timer 1 of the root is the caret blink started by ShowCaret. Each tick inverts the caret
    // once and flips the flag that says whether it is in the buffer.
    if (route == DxTimerRoute::RootFrame && timer == 1) {
        DrawCaret(m_caretPos.x, m_caretPos.y, TRUE);
        m_caretDrawn = !m_caretDrawn;
    }
    return 0;
}

// Makes the client area cover the whole window, so no frame is drawn even when the sizing styles
// are set. An early return does the same, since it leaves the proposed window rectangle untouched
// as the client area.
LRESULT CDxHostWindow::OnNcCalcSize(BOOL calcRects, LPARAM lParam) {
    if (!calcRects || !lParam)
        return 0;
    auto* params = reinterpret_cast<NcCalcSizeParams*>(lParam);
    WINDOWPOS* pos = params->lppos;
    if (!pos || (pos->flags & SWP_NOSIZE))
        return 0;
    RECT window;
    ::GetWindowRect(m_hWnd, &window);
    // With SWP_NOMOVE the position fields do not count, so the current position is used. A move to
    // 100,50 with a size of 400 by 300 gives 100,50,500,350.
    int x = (pos->flags & SWP_NOMOVE) ? window.left : pos->x;
    int y = (pos->flags & SWP_NOMOVE) ? window.top : pos->y;
    params->rgrc[0] = RECT{x, y, x + pos->cx, y + pos->cy};
    return 0;
}

LRESULT CDxHostWindow::OnNcHitTest(int screenX, int screenY) {
    // A window that cannot be resized is all client area, so the whole surface takes part in the
    // framework's own input.
    if (!m_resizable)
        return HTCLIENT;
    POINT point{screenX, screenY};
    ScreenToClient(m_hWnd, &point);
    const RECT& frame = CDxWindow::GetRect();
    int r = frame.right, b = frame.bottom;
    // m_ncRect holds the width of the sizing band on each side. In a window of 300 by 200 with
    // bands of 4, the point 298,198 is the bottom right corner, 298,100 the right edge, and
    // 296,100 still client area.
    BOOL bottom = point.y > b - m_ncRect.bottom;
    BOOL top = point.y < m_ncRect.top;
    if (point.x > r - m_ncRect.right)
        return bottom ? HTBOTTOMRIGHT : top ? HTTOPRIGHT : HTRIGHT;
    if (point.x < m_ncRect.left)
        return bottom ? HTBOTTOMLEFT : top ? HTTOPLEFT : HTLEFT;
    return bottom ? HTBOTTOM : top ? HTTOP : HTCLIENT;
}

LRESULT CDxHostWindow::OnGetMinMaxInfo(MINMAXINFO* info) {
    // A window that touches no monitor gets null here, and the system's values stay as they are.
    HMONITOR monitor = m_hWnd ? MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONULL) : nullptr;
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    if (!info || !monitor || !GetMonitorInfoW(monitor, &mi))
        return 0;
    const RECT& work = mi.rcWork;
    const RECT& bounds = mi.rcMonitor;
    // The position is relative to the monitor, and the window reaches one pixel past the work area
    // on each side. With a 40 pixel bar on top of a 1920 by 1080 monitor, it is placed at -1,39
    // with a size of 1922 by 1042.
    info->ptMaxPosition.x = std::abs(work.left - bounds.left) - 1;
    info->ptMaxPosition.y = std::abs(work.top - bounds.top) - 1;
    info->ptMaxSize.x = std::abs(work.right - work.left) + 2;
    info->ptMaxSize.y = std::abs(work.bottom - work.top) + 2;
    // The same size limits dragging, so the user cannot make the window larger than when it is
    // maximized.
    info->ptMaxTrackSize = info->ptMaxSize;
    info->ptMinTrackSize.x = m_minSize.cx;
    info->ptMinTrackSize.y = m_minSize.cy;
    return 0;
}

LRESULT CDxHostWindow::OnMessageFilter(BOOL add, CDxMessageFilter* filter) {
    if (add) {
        // The list keeps the bare pointer and nothing here deletes it, so a filter must be removed
        // before it is destroyed.
        m_filters.push_back(filter);
    } else {
        auto it = std::find(m_filters.begin(), m_filters.end(), filter);
        // Removing an unknown filter does nothing; one that was added twice must be removed twice.
        if (it != m_filters.end())
            m_filters.erase(it);
    }
    return 0;
}

LRESULT CDxHostWindow::OnClose() {
    // During a modal run closing only ends the loop, with the Cancel result 2, and DoModal
    // destroys the window. Otherwise the default processing destroys it.
    if (m_inModalLoop) {
        EndModal(2);
        return 0;
    }
    CDxSimpleWnd::SetMsgHandled(FALSE);
    return 0;
}

LRESULT CDxHostWindow::OnNotify(UINT_PTR, DXNMHDR* notify) {
    // Clicks with the ids 2 and 1 become OnCancel and OnOK. Other notifications are reported as
    // unhandled.
    if (notify && notify->code == DXN_CLICK) {
        auto* common = reinterpret_cast<DXNMCOMMON*>(notify);
        if (common->id == 2) {
            OnCancel();
            return 1;
        }
        if (common->id == 1) {
            OnOK();
            return 1;
        }
    }
    CDxSimpleWnd::SetMsgHandled(FALSE);
    return 0;
}

// ---- Real child windows: the defaults

HWND CDxHostWindow::CreateRealWnd(CDxRealWnd* node) {
    if (!node || !CDxSimpleWnd::IsWindow())
        return nullptr;
    DXREALWNDPARAMS* params = node->GetCreateParams();
    const RECT& rect = node->GetRect();
    // The node's rectangle is already in client coordinates of the host. Its id becomes the
    // control id, so messages from the real child can be matched to the node.
    return CreateWindowExW(
        params->exStyle, params->wndClass.GetString(), params->wndName.GetString(), params->style,
        rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, m_hWnd,
        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(node->GetID())), nullptr, nullptr);
}

int CDxHostWindow::OnRealWndCreated(CDxRealWnd*) {
    return 0;
}

int CDxHostWindow::DestroyRealWnd(CDxRealWnd* node) {
    if (!node)
        return 0;
    HWND child = node->GetHwnd(FALSE);
    // The real window is destroyed before its user object, so the object still exists while the
    // child handles its last messages.
    if (child && ::IsWindow(child))
        DestroyWindow(child);
    if (CDxRealWndObject* object = node->GetUserObject()) {
        // Detached from the node before it is deleted, so that nothing can reach it through the
        // node during its destructor.
        node->SetUserObject(nullptr);
        delete object;
    }
    return 0;
}

int CDxHostWindow::MoveRealWnd(CDxRealWnd* node) {
    HWND child = node ? node->GetHwnd(FALSE) : nullptr;
    if (!child || !::IsWindow(child))
        return 0;
    // The child follows the node's client rectangle, which leaves the node's own border visible
    // around it. Stacking order and activation are not touched.
    RECT client;
    node->GetClientRect(&client);
    return ::SetWindowPos(child, nullptr, client.left, client.top, client.right - client.left,
                          client.bottom - client.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace ZeDiruvu
