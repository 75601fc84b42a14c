#include <ui/host/DxDropTarget.h>

#include <ui/host/DxFrame.h>

#include <platform/user_display.h>

namespace ZeDiruvu {

DWORD DxNarrowDropEffect(DWORD keys, DWORD allowed, BOOL accepted) {
    if (!accepted)
        return DROPEFFECT_NONE;
    BOOL ctrl = (keys & MK_CONTROL) != 0;
    BOOL shift = (keys & MK_SHIFT) != 0;
    DWORD wanted;
    if (ctrl && shift)
        wanted = DROPEFFECT_LINK;
    else if (ctrl)
        wanted = DROPEFFECT_COPY;
    else if (shift)
        wanted = DROPEFFECT_MOVE;
    else {
        for (DWORD effect : {DROPEFFECT_COPY, DROPEFFECT_MOVE, DROPEFFECT_LINK}) {
            if (allowed & effect)
                return effect;
        }
        return DROPEFFECT_NONE;
    }
    return (allowed & wanted) ? wanted : DROPEFFECT_NONE;
}

BOOL CDxFrameDropTarget::Register(int windowId, IDxDropTarget* target) {
    if (!target || m_targets.count(windowId))
        return FALSE;
    m_targets[windowId] = target;
    return TRUE;
}

BOOL CDxFrameDropTarget::Revoke(int windowId) {
    return m_targets.erase(windowId) != 0;
}

IDxDropTarget* CDxFrameDropTarget::TargetOf(int windowId) const {
    auto found = m_targets.find(windowId);
    return windowId && found != m_targets.end() ? found->second : nullptr;
}

void CDxFrameDropTarget::DragEnter(IDxDataObject* data, DWORD keys, POINT screen, DWORD* effect) {
    m_data = data;
    DragOver(keys, screen, effect);
}

void CDxFrameDropTarget::DragOver(DWORD keys, POINT screen, DWORD* effect) {
    POINT client = screen;
    if (HWND hwnd = m_frame->GetHwnd())
        ScreenToClient(hwnd, &client);
    int window = m_frame->WindowFromPoint(client.x, client.y, 0);
    DWORD allowed = effect ? *effect : DROPEFFECT_NONE;
    if (effect)
        *effect = DROPEFFECT_NONE;
    if (window == m_current) {
        if (IDxDropTarget* target = TargetOf(m_current)) {
            if (effect)
                *effect = allowed;
            target->DragOver(keys, screen, effect);
        }
        return;
    }
    if (IDxDropTarget* previous = TargetOf(m_current))
        previous->DragLeave();
    m_current = window;
    if (IDxDropTarget* target = TargetOf(m_current)) {
        if (effect)
            *effect = allowed;
        target->DragEnter(m_data, keys, screen, effect);
    }
}

void CDxFrameDropTarget::DragLeave() {
    if (IDxDropTarget* target = TargetOf(m_current))
        target->DragLeave();
    m_current = 0;
    m_data = nullptr;
}

void CDxFrameDropTarget::Drop(IDxDataObject* data, DWORD keys, POINT screen, DWORD* effect) {
    if (IDxDropTarget* target = TargetOf(m_current))
        target->Drop(data, keys, screen, effect);
    else if (effect)
        *effect = DROPEFFECT_NONE;
    m_current = 0;
    m_data = nullptr;
}

} // namespace ZeDiruvu
