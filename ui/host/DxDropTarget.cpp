/*
 * Carries a drag from the platform to the window under the cursor. CDxHostDropBridge wraps the
 * platform's data object and passes each call on through m_frame; CDxFrameDropTarget finds the
 * window at the point and turns the frame's single drag into enter, over, leave and drop calls for
 * the registered targets. CDxDropTarget is such a target: it picks a format on entry, asks its
 * On... methods for an effect and fetches the data again for the drop. State set on entry lasts
 * until leave or drop, which clear it.
 */
#include <ui/host/DxDropTarget.h>

#include <ui/host/DxFrame.h>

#include <platform/user_display.h>

#include <algorithm>

namespace ZeDiruvu {

// Reduces a set of allowed effects to one. The modifier keys demand a certain effect and get
// DROPEFFECT_NONE if it is not allowed: Shift with only copy allowed gives none. Without modifiers
// the first allowed of copy, move and link wins, so move and link together give move.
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
    // One window id holds one target, so a replacement has to revoke the old one first. The map
    // keeps the bare pointer, which must stay valid until Revoke.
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
    // Id 0 stands for no window. Callers look the target up on each call and keep only the id, so
    // a target revoked in mid-drag is simply no longer found.
    return windowId && found != m_targets.end() ? found->second : nullptr;
}

void CDxFrameDropTarget::DragEnter(IDxDataObject* data, DWORD keys, POINT screen, DWORD* effect) {
    // Kept for the whole drag, because DragOver has to hand it to each window the cursor enters
    // later.
    m_data = data;
    DragOver(keys, screen, effect);
}

void CDxFrameDropTarget::DragOver(DWORD keys, POINT screen, DWORD* effect) {
    POINT client = screen;
    if (HWND hwnd = m_frame->GetHwnd())
        ScreenToClient(hwnd, &client);
    int window = m_frame->WindowFromPoint(client.x, client.y, 0);
    DWORD allowed = effect ? *effect : DROPEFFECT_NONE;
    // On entry the value holds the effects the source allows, on return the chosen one. It starts
    // as none, and the allowed set is put back only when a target is there to narrow it.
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
    // The old window is left before the new one is entered, and m_current changes in between, so
    // at most one target is inside a drag at a time.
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
    // The drop goes to the window found by the last DragEnter or DragOver; the point is not looked
    // up again. That target gets no DragLeave and has to end its own drag state in Drop.
    if (IDxDropTarget* target = TargetOf(m_current))
        target->Drop(data, keys, screen, effect);
    else if (effect)
        *effect = DROPEFFECT_NONE;
    m_current = 0;
    m_data = nullptr;
}

// ---- CDxDropTarget

CDxDropTarget::~CDxDropTarget() {
    ReleaseStgMedium(&m_medium);
}

void CDxDropTarget::AddFormat(const FORMATETC* format) {
    if (format)
        m_formats.push_back(*format);
}

void CDxDropTarget::AddFormat(CLIPFORMAT format) {
    m_formats.push_back(FORMATETC{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL});
}

POINT CDxDropTarget::ToClient(POINT screen) const {
    if (m_hwnd)
        ScreenToClient(m_hwnd, &screen);
    return screen;
}

void CDxDropTarget::Clear() {
    m_accepted = FALSE;
    m_chosen = FORMATETC{};
    ReleaseStgMedium(&m_medium);
}

DWORD CDxDropTarget::OnDragEnter(const FORMATETC&, const STGMEDIUM&, DWORD, int, int) {
    // The base class refuses: unless a subclass overrides these methods, the effect becomes none
    // and a drop is not taken.
    return DROPEFFECT_NONE;
}

DWORD CDxDropTarget::OnDragOver(const FORMATETC&, const STGMEDIUM&, DWORD, int, int) {
    return DROPEFFECT_NONE;
}

BOOL CDxDropTarget::OnDrop(const FORMATETC&, const STGMEDIUM&, DWORD, int, int) {
    return FALSE;
}

void CDxDropTarget::DragEnter(IDxDataObject* data, DWORD keys, POINT point, DWORD* effect) {
    Clear();
    if (!data || !effect) {
        if (effect)
            *effect = DROPEFFECT_NONE;
        return;
    }
    // The order of the AddFormat calls is the order of preference, since the first format the
    // source can deliver is taken. Its medium is then held in m_medium until Clear releases it.
    for (const FORMATETC& format : m_formats) {
        STGMEDIUM medium{};
        if (data->GetData(&format, &medium) == S_OK) {
            m_chosen = format;
            m_medium = medium;
            m_accepted = TRUE;
            break;
        }
    }
    if (!m_accepted) {
        *effect = DROPEFFECT_NONE;
        return;
    }
    // The window's answer serves as the allowed set: copy and move together become move while
    // Shift is held.
    const POINT client = ToClient(point);
    *effect =
        DxNarrowDropEffect(keys, OnDragEnter(m_chosen, m_medium, keys, client.x, client.y), TRUE);
}

void CDxDropTarget::DragOver(DWORD keys, POINT point, DWORD* effect) {
    if (!effect)
        return;
    // The window is asked again on each move with the data fetched on entry. Without a global
    // memory handle only the keys and the incoming effect decide.
    if (m_accepted && m_chosen.cfFormat && m_medium.hGlobal) {
        const POINT client = ToClient(point);
        *effect = DxNarrowDropEffect(keys, OnDragOver(m_chosen, m_medium, keys, client.x, client.y),
                                     TRUE);
        return;
    }
    *effect = DxNarrowDropEffect(keys, *effect, m_accepted);
}

void CDxDropTarget::DragLeave() {
    // Called before Clear, so the chosen format and its data are still held while the window
    // reacts.
    OnDragLeave();
    Clear();
}

void CDxDropTarget::Drop(IDxDataObject* data, DWORD keys, POINT point, DWORD* effect) {
    DWORD allowed = effect ? *effect : DROPEFFECT_NONE;
    DWORD result = DROPEFFECT_NONE;
    if (data && m_accepted && m_chosen.cfFormat) {
        // A null `effect` leaves `allowed` at none, so the data is not fetched and OnDrop is not
        // called.
        const DWORD narrowed = DxNarrowDropEffect(keys, allowed, TRUE);
        STGMEDIUM fresh{};
        if (narrowed != DROPEFFECT_NONE && data->GetData(&m_chosen, &fresh) == S_OK) {
            const POINT client = ToClient(point);
            // A drop the window did not take is not reported as done.
            if (OnDrop(m_chosen, fresh, narrowed, client.x, client.y))
                result = narrowed;
            // The fresh medium is released as soon as OnDrop returns, so a window that needs the
            // data later has to copy it.
            ReleaseStgMedium(&fresh);
        }
    }
    if (effect)
        *effect = result;
    Clear();
}

// ---- CEnumFormatEtc

CEnumFormatEtc::CEnumFormatEtc(const FORMATETC* formats, size_t count) {
    if (formats)
        m_formats.assign(formats, formats + count);
}

ULONG CEnumFormatEtc::Release() {
    // Kept in a local because the members are gone after `delete this`.
    ULONG left = m_references > 0 ? --m_references : 0;
    if (left == 0)
        delete this;
    return left;
}

HRESULT CEnumFormatEtc::Next(ULONG count, FORMATETC* out, ULONG* fetched) {
    if (fetched)
        *fetched = 0;
    if (count == 0 || !out)
        return S_FALSE;
    // Without `fetched` the caller could not learn how many items it got, so only single items are
    // handed out then.
    if (m_cursor >= m_formats.size() || (!fetched && count > 1))
        return S_FALSE;
    ULONG copied = 0;
    // With three formats, the cursor at 2 and a count of 2, one item is copied, `fetched` becomes
    // 1 and the result is S_FALSE.
    while (copied < count && m_cursor < m_formats.size())
        out[copied++] = m_formats[m_cursor++];
    if (fetched)
        *fetched = copied;
    return copied == count ? S_OK : S_FALSE;
}

HRESULT CEnumFormatEtc::Skip(ULONG count) {
    if (m_cursor + count >= m_formats.size())
        return S_FALSE;
    m_cursor += count;
    return S_OK;
}

HRESULT CEnumFormatEtc::Reset() {
    m_cursor = 0;
    return S_OK;
}

HRESULT CEnumFormatEtc::Clone(CEnumFormatEtc** out) {
    if (!out)
        return E_POINTER;
    auto* clone = new CEnumFormatEtc(m_formats.data(), m_formats.size());
    // The copy goes on from the same position, but from then on the two cursors move
    // independently.
    clone->m_cursor = m_cursor;
    clone->AddRef();
    *out = clone;
    return S_OK;
}

// ---- CDxHostDropBridge

BOOL CDxHostDropBridge::Data::HasFormat(UINT format) {
    if (!source)
        return FALSE;
    // QueryGetData only asks whether the format is available, so no data is transferred.
    FORMATETC query{static_cast<CLIPFORMAT>(format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    return source->QueryGetData(&query) == S_OK;
}

HRESULT CDxHostDropBridge::Data::GetData(const FORMATETC* format, STGMEDIUM* medium) {
    // The source is null between drags; the medium is then emptied, so the caller does not find
    // stale handles in it.
    if (!source) {
        if (medium)
            *medium = STGMEDIUM{};
        return DV_E_FORMATETC;
    }
    return source->GetData(format, medium);
}

HRESULT CDxHostDropBridge::DragEnter(::IDataObject* data, DWORD keys, POINTL point, DWORD* effect) {
    // The frame side sees the address of the same wrapper throughout, and only the source inside
    // it changes from drag to drag.
    m_data.source = data;
    m_frame->DragEnter(&m_data, keys, POINT{point.x, point.y}, effect);
    return S_OK;
}

HRESULT CDxHostDropBridge::DragOver(DWORD keys, POINTL point, DWORD* effect) {
    m_frame->DragOver(keys, POINT{point.x, point.y}, effect);
    return S_OK;
}

HRESULT CDxHostDropBridge::DragLeave() {
    m_frame->DragLeave();
    // Cleared after the call, so the data can still be read while the target handles the leave.
    m_data.source = nullptr;
    return S_OK;
}

HRESULT CDxHostDropBridge::Drop(::IDataObject* data, DWORD keys, POINTL point, DWORD* effect) {
    m_data.source = data;
    m_frame->Drop(&m_data, keys, POINT{point.x, point.y}, effect);
    m_data.source = nullptr;
    return S_OK;
}

} // namespace ZeDiruvu
