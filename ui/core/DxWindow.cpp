/*
 * Implements the base window: a node in a tree of linked siblings that owns one reference on each
 * child and is registered under a numeric handle. SendMessage keeps the window alive while
 * ProcessMessage runs the matching handler; handlers carry show, enable and destroy down the tree.
 * m_state holds what is in force, m_show and m_disabled the window's own setting. LoadFromXml
 * builds a subtree in a fixed order: text, attributes, WM_CREATE, children. Clicks leave through
 * SendNotify, while capture and focus need a container.
 */
#include <ui/core/DxWindow.h>

#include <ui/core/DxValues.h>
#include <ui/core/DxWindowFactory.h>
#include <ui/core/DxWindowManager.h>

#include <platform/dialogs.h>
#include <platform/text.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <vector>

extern char** environ;

namespace ZeDiruvu {

namespace {

CStringW FromUtf8(const CStringA& text) {
    return CStringW(plat::Utf8ToWide(text.Str()));
}

void OpenWithDesktop(const CStringW& url) {
    // argv, no shell: the address cannot become a command.
    std::string narrow = plat::WideToUtf8(url.Str());
    // The argument vector takes writable character pointers, so the program name is an array and
    // not a literal.
    char program[] = "xdg-open";
    char* argv[] = {program, narrow.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) == 0)
        waitpid(pid, nullptr, WNOHANG);
}

DxUrlOpener g_urlOpener = &OpenWithDesktop;

// The children of a window with a reference each, so that a handler may unlink or destroy any
// of them while the caller walks the list.
class CChildSnapshot {
public:
    // Takes its references before any handler runs; the list is complete from here on, and
    // children added later are not in it.
    explicit CChildSnapshot(CDxWindow* parent) {
        for (CDxWindow* c = parent->GetWindow(DXGW_FIRSTCHILD); c; c = c->GetWindow(DXGW_NEXT)) {
            c->AddRef();
            m_children.push_back(c);
        }
    }
    ~CChildSnapshot() {
        for (CDxWindow* c : m_children)
            c->Release();
    }
    // A copy would release each child a second time.
    CChildSnapshot(const CChildSnapshot&) = delete;
    CChildSnapshot& operator=(const CChildSnapshot&) = delete;
    const std::vector<CDxWindow*>& Children() const { return m_children; }

private:
    std::vector<CDxWindow*> m_children;
};

// Strips only the space character at both ends; tabs and line breaks stay. "  a b " has begin 2
// and end 4, so three characters, "a b", are kept. Text of spaces alone gives an empty string.
CStringW TrimSpaces(const CStringW& text) {
    const std::wstring& s = text.Str();
    size_t begin = s.find_first_not_of(L' ');
    if (begin == std::wstring::npos)
        return CStringW();
    size_t end = s.find_last_not_of(L' ');
    return CStringW(s.substr(begin, end - begin + 1));
}

} // namespace

void DxSetUrlOpener(DxUrlOpener opener) {
    // Null brings the default opener back, so g_urlOpener can be called without a test.
    g_urlOpener = opener ? opener : &OpenWithDesktop;
}

bool DxIsOpenableUrl(const CStringW& url) {
    static const wchar_t* const schemes[] = {L"http://", L"https://", L"mailto:"};
    const std::wstring& s = url.Str();
    for (const wchar_t* scheme : schemes) {
        size_t n = std::wcslen(scheme);
        if (s.size() > n && wcsncasecmp(s.c_str(), scheme, n) == 0)
            return true;
    }
    return false;
}

// ---- Construction

CDxWindow::CDxWindow() {
    // The handle is what capture, focus, hit tests and timers use to name this window; the
    // destructor gives it up last.
    m_handle = DxRegisterWindow(this);
    AddEvent(DXN_CLICK);
}

CDxWindow::~CDxWindow() {
    // A window released without WM_DESTROY still gives its children back.
    CDxWindow* child = m_firstChild;
    // The list is emptied before the first Release, so this window no longer lists children that
    // are being let go.
    m_firstChild = m_lastChild = nullptr;
    while (child) {
        // Read before Release, which may delete the child. The links are cleared too, since a
        // child that someone else still references lives on without this parent.
        CDxWindow* next = child->m_nextSibling;
        child->m_parent = nullptr;
        child->m_prevSibling = child->m_nextSibling = nullptr;
        child->Release();
        child = next;
    }
    DxUnregisterWindow(m_handle);
}

BOOL CDxWindow::IsKindOf(LPCSTR tag) const {
    return DxTagEquals(GetTagName(), tag) || CDxObject::IsKindOf(tag);
}

// ---- Tree

void CDxWindow::InsertChild(CDxWindow* child, CDxWindow* after) {
    // Adds no reference: the parent takes over the one the caller holds, and DestroyChild or the
    // destructor releases it. The child must not be in another list at this point, as its sibling
    // links are overwritten. The parent and container are set before the child is linked.
    child->m_parent = this;
    child->m_prevSibling = child->m_nextSibling = nullptr;
    OnChildInserted(child);
    // Null, the current last child, or a window that belongs to another parent all mean append.
    // The sentinel DX_INSERT_FIRST is no real window, so it is ruled out before after->m_parent is
    // read.
    if (after == nullptr || after == m_lastChild ||
        (after != DX_INSERT_FIRST && after->m_parent != this)) {
        child->m_prevSibling = m_lastChild;
        if (m_lastChild)
            m_lastChild->m_nextSibling = child;
        else
            m_firstChild = child;
        m_lastChild = child;
    } else if (after == DX_INSERT_FIRST) {
        child->m_nextSibling = m_firstChild;
        if (m_firstChild)
            m_firstChild->m_prevSibling = child;
        else
            m_lastChild = child;
        m_firstChild = child;
    } else {
        // The last child was handled by the append branch, so after->m_nextSibling cannot be null
        // here.
        child->m_prevSibling = after;
        child->m_nextSibling = after->m_nextSibling;
        after->m_nextSibling->m_prevSibling = child;
        after->m_nextSibling = child;
    }
    ++m_childCount;
}

// Only unlinks: the parent's reference is not released and m_parent still points here, so the
// caller decides what becomes of the child. BringToTop and SetParent rely on this to link the same
// window again without a change in its count.
BOOL CDxWindow::RemoveChild(CDxWindow* child) {
    if (!child)
        return FALSE;
    // The list is searched instead of trusting m_parent, because a window already unlinked may
    // still name this parent. Unlinking it twice would spoil the ends of the list and the count.
    CDxWindow* c = m_firstChild;
    while (c && c != child)
        c = c->m_nextSibling;
    if (!c)
        return FALSE;
    if (child->m_prevSibling)
        child->m_prevSibling->m_nextSibling = child->m_nextSibling;
    else
        m_firstChild = child->m_nextSibling;
    if (child->m_nextSibling)
        child->m_nextSibling->m_prevSibling = child->m_prevSibling;
    else
        m_lastChild = child->m_prevSibling;
    child->m_prevSibling = child->m_nextSibling = nullptr;
    --m_childCount;
    return TRUE;
}

BOOL CDxWindow::DestroyChild(CDxWindow* child) {
    if (!child || child->m_parent != this)
        return FALSE;
    // The handler may drop the last other reference, and the child is still used after the
    // message.
    CDxRefHolder<CDxWindow> hold(child);
    // Sent while the child is still linked, so its handlers can reach the parent and the
    // container.
    child->SendMessage(WM_DESTROY);
    if (!RemoveChild(child))
        return FALSE; // a WM_DESTROY handler took it out already
    // Out of the tree: it must not reach its old parent or host again.
    child->m_parent = nullptr;
    child->SetContainer(nullptr);
    child->Release();
    return TRUE;
}

void CDxWindow::SetParent(CDxWindow* parent) {
    // The reference of the old parent moves along with the window; with a null parent it is left
    // to whoever holds the window.
    if (m_parent)
        m_parent->RemoveChild(this);
    if (!parent) {
        m_parent = nullptr;
        return;
    }
    parent->InsertChild(this, nullptr);
    // The current state follows the new parent, while m_show keeps the window's own wish.
    if (parent->IsVisible(TRUE) && m_show)
        ModifyState(0, DXSTATE_HIDDEN, FALSE);
    else
        ModifyState(DXSTATE_HIDDEN, 0, FALSE);
}

void CDxWindow::BringToTop() {
    // The last child counts as topmost, the order in which HitTest looks, so being last already
    // leaves nothing to do.
    if (!m_parent || m_parent->m_lastChild == this)
        return;
    CDxWindow* parent = m_parent;
    parent->RemoveChild(this);
    parent->InsertChild(this, nullptr);
}

void CDxWindow::SetContainer(CDxContainer* container) {
    // The whole subtree is updated, so a branch moved to another host never keeps a mix of
    // containers.
    m_container = container;
    for (CDxWindow* c = m_firstChild; c; c = c->m_nextSibling)
        c->SetContainer(container);
}

void CDxWindow::OnChildInserted(CDxWindow* child) {
    child->SetContainer(m_container);
}

CDxWindow* CDxWindow::GetRoot() {
    CDxWindow* w = this;
    while (w->m_parent)
        w = w->m_parent;
    return w;
}

CDxWindow* CDxWindow::GetWindow(int relation) const {
    switch (relation) {
    case DXGW_FIRSTCHILD:
        return m_firstChild;
    case DXGW_LASTCHILD:
        return m_lastChild;
    case DXGW_PREV:
        return m_prevSibling;
    case DXGW_NEXT:
        return m_nextSibling;
    case DXGW_PARENT:
        return m_parent;
    case DXGW_OWNER:
        return m_owner;
    default:
        return nullptr;
    }
}

CDxWindow* CDxWindow::GetChildById(UINT id) const {
    // Looks at direct children only; FindChildById goes through the whole subtree.
    for (CDxWindow* c = m_firstChild; c; c = c->m_nextSibling) {
        if (c->m_id == id)
            return c;
    }
    return nullptr;
}

// Depth first, each window before its own children: with duplicate ids the first in document order
// wins. The search does not consider this window itself.
CDxWindow* CDxWindow::FindChildById(UINT id) const {
    for (CDxWindow* c = m_firstChild; c; c = c->m_nextSibling) {
        if (c->m_id == id)
            return c;
        if (CDxWindow* found = c->FindChildById(id))
            return found;
    }
    return nullptr;
}

CDxWindow* CDxWindow::FindChildByName(LPCSTR name) const {
    if (!name)
        return nullptr;
    for (CDxWindow* c = m_firstChild; c; c = c->m_nextSibling) {
        // Unnamed windows are passed over, so an empty name finds nothing.
        if (!c->m_name.IsEmpty() && c->m_name == name)
            return c;
        if (CDxWindow* found = c->FindChildByName(name))
            return found;
    }
    return nullptr;
}

CDxWindow* CDxWindow::GetCheckedRadio() const {
    for (CDxWindow* c = m_firstChild; c; c = c->m_nextSibling) {
        if (c->IsKindOf("radiobox") && c->IsChecked())
            return c;
    }
    return nullptr;
}

void CDxWindow::CheckRadioChild(CDxWindow* radio) {
    CDxWindow* checked = GetCheckedRadio();
    // Also covers null with nothing checked. Otherwise the old button is cleared before the new
    // one is set, so two are never checked at once through this call, and null just clears the
    // choice.
    if (checked == radio)
        return;
    if (checked)
        checked->ModifyState(0, DXSTATE_CHECKED, TRUE);
    if (radio)
        radio->ModifyState(DXSTATE_CHECKED, 0, TRUE);
}

// ---- Id, data, text

LONG_PTR CDxWindow::SetData(LONG_PTR data) {
    LONG_PTR previous = m_data;
    m_data = data;
    return previous;
}

void CDxWindow::SetText(const CStringW& text) {
    if (text == m_text)
        return; // nothing shown changes
    // The first Invalidate covers the old rectangle; if the size depends on the text, the position
    // is worked out again and the new rectangle is repainted too. A position with four values is
    // fixed, so text cannot change it.
    m_text = text;
    if (IsVisible(TRUE))
        Invalidate();
    if ((m_layoutFlags & (DXLF_WIDTH_AUTO | DXLF_HEIGHT_AUTO)) && m_pos.count != 4) {
        RecalcPosition();
        if (IsVisible(TRUE))
            Invalidate();
    }
}

BOOL CDxWindow::IsBackgroundTransparent() {
    if (m_container && m_container->IsLayered())
        return TRUE;
    return !m_skin || m_style.crBg == DX_COLOR_NONE;
}

// ---- State

DWORD CDxWindow::ModifyState(DWORD add, DWORD remove, BOOL redraw) {
    DWORD old = m_state;
    // Bits are removed before others are added, so a bit given in both masks ends up set. The hook
    // sees the finished state and runs even when nothing changed.
    m_state = (m_state & ~remove) | add;
    OnStateChanged(old, m_state);
    if (redraw && HasStateVisuals())
        Invalidate();
    return old;
}

void CDxWindow::OnStateChanged(DWORD, DWORD) {}

BOOL CDxWindow::IsVisible(BOOL current) const {
    // With current set, the answer includes what hidden ancestors impose; otherwise it is the
    // window's own setting, which may be TRUE under a hidden parent.
    return current ? (m_state & DXSTATE_HIDDEN) == 0 : m_show;
}

BOOL CDxWindow::IsDisabled(BOOL current) const {
    return current ? (m_state & DXSTATE_DISABLED) != 0 : m_disabled;
}

void CDxWindow::SetCheck(BOOL check) {
    if (check)
        ModifyState(DXSTATE_CHECKED, 0, TRUE);
    else
        ModifyState(0, DXSTATE_CHECKED, TRUE);
}

void CDxWindow::ShowWindow(BOOL show, BOOL redraw) {
    // Goes through the message so that overrides, descendants and focus are handled; status 0
    // marks it as the window's own setting, not one passed down by a parent.
    SendMessage(WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    if (redraw)
        Invalidate();
}

void CDxWindow::EnableWindow(BOOL enable, BOOL redraw) {
    SendMessage(WM_ENABLE, enable ? TRUE : FALSE, 0);
    if (redraw)
        Invalidate();
}

BOOL CDxWindow::ShowChildById(UINT id, BOOL show) {
    CDxWindow* w = FindChildById(id);
    if (!w)
        return FALSE;
    w->ShowWindow(show, TRUE);
    return TRUE;
}

BOOL CDxWindow::IsChildVisibleById(UINT id, BOOL current) const {
    CDxWindow* w = FindChildById(id);
    return w ? w->IsVisible(current) : FALSE;
}

BOOL CDxWindow::IsChildCheckedById(UINT id) const {
    CDxWindow* w = FindChildById(id);
    return w ? w->IsChecked() : FALSE;
}

BOOL CDxWindow::CheckChildById(UINT id, BOOL check) {
    CDxWindow* w = FindChildById(id);
    if (!w)
        return FALSE;
    // The repaint is asked for separately, so it happens even when HasStateVisuals would make
    // ModifyState skip it.
    w->ModifyState(check ? DWORD(DXSTATE_CHECKED) : 0u, check ? 0u : DWORD(DXSTATE_CHECKED), FALSE);
    w->Invalidate();
    return TRUE;
}

BOOL CDxWindow::EnableChildById(UINT id, BOOL enable) {
    CDxWindow* w = FindChildById(id);
    if (!w)
        return FALSE;
    // Touches the state bits of this one window only: m_disabled stays as it was and no WM_ENABLE
    // goes to its children.
    if (enable)
        w->ModifyState(0, DXSTATE_DISABLED, FALSE);
    else
        w->ModifyState(DXSTATE_DISABLED, DXSTATE_HOVER, FALSE);
    w->Invalidate();
    return TRUE;
}

BOOL CDxWindow::IsChildEnabledById(UINT id, BOOL current) const {
    CDxWindow* w = FindChildById(id);
    return w && !w->IsDisabled(current);
}

// ---- Mouse, focus, timers

int CDxWindow::GetCapture() {
    return m_container ? m_container->GetCapture() : 0;
}

int CDxWindow::SetCapture() {
    return m_container ? m_container->SetCapture(m_handle) : 0;
}

BOOL CDxWindow::ReleaseCapture() {
    return m_container ? m_container->ReleaseCapture() : FALSE;
}

void CDxWindow::SetFocus() {
    if (m_container)
        m_container->SetFocus(m_handle);
}

BOOL CDxWindow::SetTimer(UINT id, UINT elapse) {
    if (!m_container)
        return FALSE;
    // The host window has one set of timer ids for all its children, so the handle is packed in
    // with the id; KillTimer must pack the same pair. The leading :: is needed because the member
    // hides the platform function of that name.
    return ::SetTimer(m_container->GetHwnd(), DxPackTimerId(m_handle, id), elapse, nullptr) != 0;
}

BOOL CDxWindow::KillTimer(UINT id) {
    if (!m_container)
        return FALSE;
    return ::KillTimer(m_container->GetHwnd(), DxPackTimerId(m_handle, id));
}

BOOL CDxWindow::SetTimerEx(UINT id, UINT elapse) {
    return DxSetTimerEx(m_handle, id, elapse);
}

void CDxWindow::KillTimerEx(UINT id) {
    DxKillTimerEx(m_handle, id);
}

BOOL CDxWindow::OnSetCursor() {
    // The style's cursor, the arrow when it names none.
    LPCWSTR cursor = m_style.cursor ? MAKEINTRESOURCEW(m_style.cursor) : IDC_ARROW;
    ::SetCursor(LoadCursorW(nullptr, cursor));
    return TRUE;
}

BOOL CDxWindow::GetToolTipInfo(int lastHandle, int* handle, RECT* rect, CStringW* text) {
    // The tip of this window is the one already shown, so there is nothing new to report. Each
    // output pointer may be null.
    if (lastHandle == m_handle)
        return FALSE;
    if (handle)
        *handle = m_handle;
    if (rect)
        *rect = m_rect;
    if (text)
        *text = m_tip;
    return TRUE;
}

int CDxWindow::HitTest(int x, int y, UINT flags) {
    POINT pt{x, y};
    if (!PtInRect(&m_rect, pt))
        return 0;
    RECT client;
    GetClientRect(&client);
    if (PtInRect(&client, pt)) {
        // Runs from the last child, the topmost, so that overlapping siblings resolve to the one
        // in front. A hidden or message-transparent child is skipped with its whole subtree, and
        // children are tried only inside the client area; elsewhere the window itself is hit.
        for (CDxWindow* c = m_lastChild; c; c = c->m_prevSibling) {
            if (!c->IsVisible(TRUE) || c->IsMsgTransparent())
                continue;
            if (int hit = c->HitTest(x, y, flags))
                return hit;
        }
    }
    return m_handle;
}

// ---- Messages

LRESULT CDxWindow::SendMessage(UINT message, WPARAM wParam, LPARAM lParam, BOOL* handled) {
    // A handler may destroy this window, for example through a click notification, yet the fields
    // below are still written once it returns.
    CDxRefHolder<CDxWindow> hold(this);
    DXMSG msg{message, wParam, lParam};
    const DXMSG* previous = m_currentMsg;
    m_currentMsg = &msg;
    // Messages nest: OnMouseHover sends WM_NCPAINT from within a message. Saving and restoring the
    // flag and the current message keeps the inner one from changing what the outer one sees.
    BOOL savedHandled = m_msgHandled;
    m_msgHandled = FALSE;
    LRESULT result = 0;
    ProcessMessage(message, wParam, lParam, &result);
    if (handled)
        *handled = m_msgHandled;
    m_msgHandled = savedHandled;
    m_currentMsg = previous;
    return result;
}

BOOL CDxWindow::DefProcessMessage(UINT, WPARAM, LPARAM, LRESULT*) {
    return FALSE;
}

BOOL CDxWindow::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // One handler per message; the handler may clear the flag to let the message go on.
    auto run = [&](LRESULT value) {
        *result = value;
        // Reads the flag after the handler has run: the argument of run is evaluated first, so a
        // handler that cleared it sends the message on to DefProcessMessage with its value already
        // in the result.
        return m_msgHandled != FALSE;
    };
    int x = GET_X_LPARAM(lParam);
    int y = GET_Y_LPARAM(lParam);
    m_msgHandled = TRUE;
    switch (message) {
    case WM_ERASEBKGND:
        if (run(OnEraseBkgnd(reinterpret_cast<HDC>(wParam))))
            return TRUE;
        break;
    case WM_PAINT:
        if (run(OnPaint(reinterpret_cast<HDC>(wParam))))
            return TRUE;
        break;
    case WM_NCPAINT:
        if (run(OnNcPaint(reinterpret_cast<HDC>(wParam))))
            return TRUE;
        break;
    case WM_CREATE:
        if (run(OnCreate()))
            return TRUE;
        break;
    case WM_DESTROY:
        if (run(OnDestroy()))
            return TRUE;
        break;
    case WM_WINDOWPOSCHANGED:
        if (run(OnWindowPosChanged(reinterpret_cast<const RECT*>(lParam))))
            return TRUE;
        break;
    case WM_SHOWWINDOW:
        if (run(OnShowWindow(static_cast<BOOL>(wParam), lParam)))
            return TRUE;
        break;
    case WM_ENABLE:
        if (run(OnEnable(static_cast<BOOL>(wParam), lParam)))
            return TRUE;
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: // the second press of a double click presses as the first
        if (run(OnLButtonDown(wParam, x, y)))
            return TRUE;
        break;
    case WM_LBUTTONUP:
        if (run(OnLButtonUp(wParam, x, y)))
            return TRUE;
        break;
    case WM_MOUSEMOVE:
        if (run(OnMouseMove(wParam, x, y)))
            return TRUE;
        break;
    case WM_MOUSEHOVER:
        if (run(OnMouseHover()))
            return TRUE;
        break;
    case WM_MOUSELEAVE:
        if (run(OnMouseLeave()))
            return TRUE;
        break;
    case WM_MOUSEWHEEL:
        if (run(OnMouseWheel(wParam, lParam)))
            return TRUE;
        break;
    case WM_SETFOCUS:
        if (run(OnSetFocus()))
            return TRUE;
        break;
    case WM_KILLFOCUS:
        if (run(OnKillFocus()))
            return TRUE;
        break;
    default:
        break;
    }
    // Reached for messages without a handler and for those a handler let go; DefProcessMessage has
    // to set the flag again if it deals with them.
    m_msgHandled = FALSE;
    return DefProcessMessage(message, wParam, lParam, result);
}

LRESULT CDxWindow::OnCreate() {
    return 0;
}

LRESULT CDxWindow::OnDestroy() {
    CChildSnapshot snapshot(this);
    for (CDxWindow* child : snapshot.Children()) {
        // The handler of an earlier child may have destroyed or moved this one, in which case it
        // is no longer ours to destroy.
        if (child->m_parent == this)
            DestroyChild(child);
    }
    return 0;
}

LRESULT CDxWindow::OnShowWindow(BOOL show, LPARAM status) {
    // Status 1 means the change comes from the parent and must not overwrite m_show. A child with
    // m_show FALSE therefore stays hidden when its parent is shown, while one shown under a hidden
    // parent records the wish and appears once the parent does.
    if (status != 1)
        m_show = show;
    else if (show && !m_show)
        show = FALSE;
    if (show && m_parent && !m_parent->IsVisible(TRUE))
        show = FALSE;
    // Set before the children are told, because each child checks IsVisible(TRUE) of its parent.
    if (show)
        ModifyState(0, DXSTATE_HIDDEN, FALSE);
    else
        ModifyState(DXSTATE_HIDDEN, 0, FALSE);
    CChildSnapshot snapshot(this);
    for (CDxWindow* child : snapshot.Children())
        child->SendMessage(WM_SHOWWINDOW, show, 1);
    // A hidden window must not go on receiving keys, so the focus is given up.
    if (!show && m_container && m_container->GetFocus() == m_handle)
        m_container->SetFocus(0);
    return 0;
}

LRESULT CDxWindow::OnEnable(BOOL enable, LPARAM status) {
    // Follows the pattern of OnShowWindow: m_disabled holds the window's own setting, and status 1
    // marks a change passed down. A child disabled on its own stays disabled when the parent is
    // enabled again.
    if (status != 1)
        m_disabled = !enable;
    else if (enable && m_disabled)
        enable = FALSE;
    if (enable && m_parent && m_parent->IsDisabled(TRUE))
        enable = FALSE;
    if (enable)
        ModifyState(0, DXSTATE_DISABLED, FALSE);
    else
        ModifyState(DXSTATE_DISABLED, DXSTATE_HOVER, FALSE);
    CChildSnapshot snapshot(this);
    for (CDxWindow* child : snapshot.Children())
        child->SendMessage(WM_ENABLE, enable, 1);
    if (!enable && m_container && m_container->GetFocus() == m_handle)
        m_container->SetFocus(0);
    return 0;
}

LRESULT CDxWindow::OnLButtonDown(WPARAM, int, int) {
    // With the capture the release arrives here even if the mouse has left, which OnLButtonUp
    // needs to tell a click.
    SetCapture();
    ModifyState(DXSTATE_PUSHED, 0, TRUE);
    return 0;
}

LRESULT CDxWindow::OnLButtonUp(WPARAM, int x, int y) {
    // A click is a press and a release both on the window: it was pressed when it holds the
    // capture that its press took. A release it gets without that clicks nothing.
    if (!HasCapture()) {
        if (m_state & DXSTATE_PUSHED)
            ModifyState(0, DXSTATE_PUSHED, TRUE);
        return 0;
    }
    ReleaseCapture();
    POINT pt{x, y};
    // A release outside the rectangle ends the press without a click.
    if (!PtInRect(&m_rect, pt))
        return 0;
    ModifyState(0, DXSTATE_PUSHED, TRUE);
    // A link takes precedence over the id: a window with an href sends no click notification, even
    // when the address is not openable.
    if (!m_href.IsEmpty()) {
        if (DxIsOpenableUrl(m_href))
            g_urlOpener(m_href);
    } else if (m_id != 0) {
        DXNMCOMMON notify{};
        notify.hwndFrom = nullptr;
        notify.idFrom = m_id;
        notify.code = DXN_CLICK;
        notify.id = m_id;
        notify.param = m_data;
        // The handler may destroy this window or its parent: nothing of them is touched after.
        SendNotify(&notify);
    }
    return 0;
}

LRESULT CDxWindow::OnMouseMove(WPARAM, int, int) {
    return 0;
}

LRESULT CDxWindow::OnMouseHover() {
    // The capture shows that the button went down on this window, so coming back with the button
    // held presses it again; OnMouseLeave undoes this in the same way.
    if (GetCapture() == m_handle)
        ModifyState(DXSTATE_PUSHED, 0, FALSE);
    ModifyState(DXSTATE_HOVER, 0, TRUE);
    // The state change repaints the window itself; the non-client part is asked for on its own.
    SendMessage(WM_NCPAINT, 0, 0);
    return 0;
}

LRESULT CDxWindow::OnMouseLeave() {
    if (GetCapture() == m_handle)
        ModifyState(0, DXSTATE_PUSHED, FALSE);
    ModifyState(0, DXSTATE_HOVER, TRUE);
    SendMessage(WM_NCPAINT, 0, 0);
    return 0;
}

LRESULT CDxWindow::OnMouseWheel(WPARAM wParam, LPARAM lParam) {
    // Climbs parent by parent until a window handles the wheel in its own way; at the root the
    // result is 0.
    return m_parent ? m_parent->SendMessage(WM_MOUSEWHEEL, wParam, lParam) : 0;
}

LRESULT CDxWindow::OnSetFocus() {
    Invalidate();
    return 0;
}

LRESULT CDxWindow::OnKillFocus() {
    Invalidate();
    return 0;
}

// ---- Notifications

LRESULT CDxWindow::SendNotify(DXNMHDR* notify) {
    // An event handler may destroy this window, and m_owner and m_container are read afterwards.
    CDxRefHolder<CDxWindow> hold(this);
    CDxEventArgs args(notify, this);
    // Handlers attached to this window come first and can stop the notification. Otherwise it goes
    // to the owner, which repeats these steps, and to the container only when there is no owner.
    // The parent is not asked as such.
    FireEvent(notify->code, args);
    if (args.nHandled)
        return 0;
    if (m_owner)
        return m_owner->SendNotify(notify);
    if (m_container)
        return m_container->SendNotify(notify);
    return 0;
}

// ---- Attributes and loading

int CDxWindow::SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) {
    LPCSTR v = value.GetString();
    // Result 0 means the change needs a repaint, 1 that it does not, and a negative value that the
    // attribute was refused.
    int result = 1;
    if (name == "skin") {
        m_skin = DxGetSkin(v);
        result = 0;
    } else if (name == "ncskin") {
        m_ncSkin = DxGetSkin(v);
        result = 0;
    } else if (name == "name") {
        m_name = value;
        // An id already given is kept, while an id attribute read later still replaces the one
        // looked up here.
        if (m_id == 0)
            m_id = DxLookupNameId(v);
    } else if (name == "class") {
        DxApplyStyleClass(v, &m_style);
        result = 0;
    } else if (int styled = m_style.SetAttribute(name, value, loading); styled >= 0) {
        // A result of 0 or more means the style took the name; a negative one lets the search go
        // on with the names below.
        result = styled;
    } else if (name == "id") {
        m_id = static_cast<UINT>(DxParseInt(v));
    } else if (name == "data") {
        m_data = DxParseInt(v);
    } else if (name == "state") {
        // Replaces all bits at once without OnStateChanged. The own settings are brought in line,
        // or the next show or enable from a parent would bring back a window declared hidden or
        // disabled.
        m_state = static_cast<DWORD>(DxParseInt(v));
        if (m_state & DXSTATE_HIDDEN)
            m_show = FALSE;
        if (m_state & DXSTATE_DISABLED)
            m_disabled = TRUE;
    } else if (name == "href") {
        m_href = DxExpandStringRefs(FromUtf8(value));
    } else if (name == "tip") {
        m_tip = DxExpandStringRefs(FromUtf8(value));
    } else if (name == "pos") {
        DXPOSITION pos{};
        // Parsed into a local first, so a bad value leaves the old position untouched.
        if (!DxParsePosition(v, &pos))
            return E_FAIL;
        m_pos = pos;
        // Two values give only a place, so both dimensions become automatic; the masks clear any
        // earlier size mode first.
        if (m_pos.count == 2)
            m_layoutFlags = (m_layoutFlags & ~(DXLF_WIDTH_MASK | DXLF_HEIGHT_MASK)) |
                            DXLF_WIDTH_AUTO | DXLF_HEIGHT_AUTO;
        // During loading no repaint is wanted; later on, 0 makes OnAttributeChanged work out the
        // position again.
        result = loading ? 1 : 0;
    } else if (name == "show") {
        m_show = DxParseInt(v) != 0;
    } else if (name == "msgtransparent") {
        m_msgTransparent = DxParseInt(v) != 0;
    } else if (name == "sep") {
        m_sep = DxParseInt(v);
    } else if (name == "maxwidth") {
        m_maxWidth = DxParseInt(v);
    } else if (name == "clipclient") {
        m_clipClient = DxParseInt(v) != 0;
    } else if (name == "tabstop") {
        m_tabStop = DxParseInt(v) != 0;
    } else if (name == "pos2type") {
        static const char* const words[] = {"lefttop", "righttop", "center", "leftbottom",
                                            "rightbottom"};
        int type = -1;
        for (int i = 0; i < 5; ++i) {
            // The index of the word is what is stored: "center" gives 2. An unknown word leaves
            // type at -1 and is refused.
            if (value == words[i])
                type = i;
        }
        if (type < 0)
            return E_FAIL;
        m_pos2Type = type;
    } else {
        return OnUnknownAttribute(name, value, loading);
    }
    OnAttributeChanged(name, loading, result);
    return result;
}

void CDxWindow::OnAttributeChanged(CStringA name, BOOL loading, int result) {
    if (loading || result != 0)
        return;
    // For a new position this marks the old rectangle, and the call after RecalcPosition marks the
    // new one.
    Invalidate();
    if (name == "pos" && m_parent) {
        RecalcPosition();
        Invalidate();
    }
}

BOOL CDxWindow::LoadFromXml(pugi::xml_node node) {
    if (!node) {
        // The parent may have held the last reference, so nothing of this window is touched after
        // this call.
        if (m_parent)
            m_parent->DestroyChild(this);
        return FALSE;
    }
    CStringW text;
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        // Only the first text or CDATA node counts; text after it is ignored.
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
            text = CStringW(plat::Utf8ToWide(c.value()));
            break;
        }
    }
    if (!text.IsEmpty()) {
        text = TrimSpaces(text);
        if (!text.IsEmpty())
            text = DxExpandStringRefs(text);
    }
    m_text = text;
    // Cleared before the attributes are loaded, because a pos attribute sets both.
    m_layoutFlags = 0;
    m_pos.count = 0;

    CDxObject::LoadFromXml(node);

    // The skin named by the style is a fallback: one set by the window's own attribute is kept.
    if (!m_skin && !m_style.skin.IsEmpty())
        m_skin = DxGetSkin(m_style.skin);
    if (!m_ncSkin && !m_style.ncSkin.IsEmpty())
        m_ncSkin = DxGetSkin(m_style.ncSkin);
    // Changes the state in force only, so m_show still tells whether the window appears once its
    // parent does.
    if (!m_show || (m_parent && !m_parent->IsVisible(TRUE)))
        ModifyState(DXSTATE_HIDDEN, 0, FALSE);
    if (m_pos.count != 4)
        ReadSizeFromXml(node);

    // Comes after the attributes, so handlers see their values, and before the children, so a
    // refusal has no subtree to undo.
    if (SendMessage(WM_CREATE) != 0) {
        if (m_parent)
            m_parent->DestroyChild(this); // may delete this window
        return FALSE;
    }
    CreateChildren(node.first_child());
    return TRUE;
}

BOOL CDxWindow::CreateChildren(pugi::xml_node first) {
    CDxWindowFactoryManager* factories = CDxWindowFactoryManager::GetInstance();
    if (!factories)
        return TRUE;
    for (pugi::xml_node element = first; element; element = element.next_sibling()) {
        if (element.type() != pugi::node_element)
            continue;
        CDxWindow* child = factories->CreateWindow(element.name());
        // An element without a registered class is skipped together with everything inside it.
        if (!child)
            continue;
        // Inserted before loading, since LoadFromXml reads the parent's visibility and needs the
        // parent to destroy a window that fails. After loading the pointer is not used again, as
        // the child may be gone.
        InsertChild(child, nullptr);
        child->LoadFromXml(element);
    }
    return TRUE;
}

CDxWindow* CDxWindow::AppendChildrenFromXml(const char* xml) {
    pugi::xml_document doc;
    if (!xml || !doc.load_string(xml))
        return nullptr;
    CDxWindow* lastBefore = m_lastChild;
    // Starts at the first top-level node, so the text may hold several elements side by side.
    CreateChildren(doc.first_child());
    // An empty rectangle means there is no area yet in which to place the children.
    if (!IsRectEmpty(&m_rect)) {
        LayoutChildren();
        Invalidate();
    }
    // With several new children the last one is returned; null means that the last child is still
    // the same as before.
    return m_lastChild != lastBefore ? m_lastChild : nullptr;
}

} // namespace ZeDiruvu
