#include <ui/host/DxFocusManager.h>

#include <ui/host/DxFocusSearch.h>
#include <ui/host/DxFrame.h>

#include <ui/core/DxWindowManager.h>

#include <platform/user_display.h>

#include <algorithm>

namespace ZeDiruvu {

namespace {

BOOL KeyHeld(int key) {
    return (GetKeyState(key) & 0x8000) != 0;
}

} // namespace

void CDxFocusManager::SetFocusEx(int handle, int reason) {
    if (handle == m_focused)
        return;
    BOOL wasChanging = m_changing;
    m_changing = TRUE;
    m_lastReason = reason;
    CDxWindow* oldWindow = DxWindowFromId(m_focused);
    CDxWindow* newWindow = DxWindowFromId(handle);
    if (oldWindow)
        oldWindow->SendMessage(WM_KILLFOCUS, reinterpret_cast<WPARAM>(newWindow));
    if (newWindow)
        newWindow->SendMessage(WM_SETFOCUS, reinterpret_cast<WPARAM>(oldWindow));
    else
        handle = 0;
    m_focused = handle;
    m_changing = wasChanging;
}

// The real window reports one change of activation twice (WM_ACTIVATE, then WM_KILLFOCUS or
// WM_SETFOCUS): a second save finds nothing focused and keeps what the first saved, a second
// restore finds nothing saved and keeps what the first restored. A focus set while the host was
// inactive (an initial field chosen before the window showed) stays where it was set.
void CDxFocusManager::SaveFocus() {
    ValidateFocus();
    if (!m_focused)
        return;
    m_saved = m_focused;
    int had = m_focused;
    m_focused = 0;
    if (CDxWindow* window = DxWindowFromId(had))
        window->SendMessage(WM_KILLFOCUS, 0);
}

void CDxFocusManager::RestoreFocus() {
    if (!m_saved)
        return;
    if (m_focused) {
        m_saved = 0;
        return;
    }
    m_focused = m_saved;
    m_saved = 0;
    if (CDxWindow* window = DxWindowFromId(m_focused))
        window->SendMessage(WM_SETFOCUS, 0);
}

void CDxFocusManager::ValidateFocus() {
    CDxWindow* window = DxWindowFromId(m_focused);
    if (!window) {
        m_focused = 0;
        return;
    }
    for (CDxWindow* up = window; up; up = up->GetParent()) {
        if (up == m_frame)
            return;
    }
    m_focused = 0;
}

BOOL CDxFocusManager::OnKeyDown(UINT key) {
    CDxWindow* focused = DxWindowFromId(m_focused);
    // A focused window "wants Tab" when its dialog code has DLGC_WANTTAB (2).
    if (key == VK_TAB && !KeyHeld(VK_CONTROL) && !(focused && (focused->GetDlgCode() & 2))) {
        MoveFocus(KeyHeld(VK_SHIFT));
        return TRUE;
    }
    if (focused && focused->IsRadioGroupItem()) {
        if (key == VK_LEFT || key == VK_UP) {
            MoveInRadioGroup(focused, TRUE);
            return TRUE;
        }
        if (key == VK_RIGHT || key == VK_DOWN) {
            MoveInRadioGroup(focused, FALSE);
            return TRUE;
        }
    }
    CDxAccelerator accelerator(static_cast<WORD>(key), KeyHeld(VK_CONTROL), KeyHeld(VK_MENU),
                               KeyHeld(VK_SHIFT));
    return DispatchAccelerator(accelerator);
}

void CDxFocusManager::MoveInRadioGroup(CDxWindow* focused, BOOL backward) {
    int step = backward ? DXGW_PREV : DXGW_NEXT;
    for (CDxWindow* w = focused->GetWindow(step); w; w = w->GetWindow(step)) {
        if (w->IsRadioGroupItem()) {
            SetFocusEx(w->GetHandle(), DXFOCUS_KEYBOARD);
            return;
        }
    }
    CDxWindow* parent = focused->GetParent();
    if (!parent)
        return;
    for (CDxWindow* w = parent->GetWindow(backward ? DXGW_LASTCHILD : DXGW_FIRSTCHILD); w;
         w = w->GetWindow(step)) {
        if (w->IsRadioGroupItem()) {
            SetFocusEx(w->GetHandle(), DXFOCUS_KEYBOARD);
            return;
        }
    }
}

void CDxFocusManager::MoveFocus(BOOL backward) {
    ValidateFocus();
    CDxFocusSearch search(m_frame, TRUE);
    if (CDxWindow* found = search.Find(DxWindowFromId(m_focused), backward, FALSE))
        SetFocusEx(found->GetHandle(), DXFOCUS_KEYBOARD);
}

void CDxFocusManager::AddAccelerator(const CDxAccelerator& accelerator,
                                     CDxAcceleratorTarget* target) {
    m_accelerators[accelerator].push_back(target);
}

BOOL CDxFocusManager::RemoveAccelerator(const CDxAccelerator& accelerator,
                                        CDxAcceleratorTarget* target) {
    auto found = m_accelerators.find(accelerator);
    if (found == m_accelerators.end())
        return FALSE;
    auto& list = found->second;
    auto it = std::find(list.begin(), list.end(), target);
    if (it == list.end())
        return FALSE;
    list.erase(it);
    return TRUE;
}

void CDxFocusManager::RemoveAcceleratorTarget(CDxAcceleratorTarget* target) {
    for (auto& [accelerator, list] : m_accelerators) {
        auto it = std::find(list.begin(), list.end(), target);
        if (it != list.end())
            list.erase(it);
    }
}

BOOL CDxFocusManager::DispatchAccelerator(const CDxAccelerator& accelerator) {
    auto found = m_accelerators.find(accelerator);
    if (found == m_accelerators.end())
        return FALSE;
    std::vector<CDxAcceleratorTarget*> copy = found->second;
    for (CDxAcceleratorTarget* target : copy) {
        if (target->OnAccelerator(accelerator))
            return TRUE;
    }
    return FALSE;
}

} // namespace ZeDiruvu
