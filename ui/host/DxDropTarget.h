// Drops onto framework windows. A frame owns one drop target for its real window; it finds the
// framework window under the dragged point and passes the drag on to the target that window
// registered with its container. Data and targets are our own interfaces (the display backend
// maps its drag events and MIME data onto them: CF_HDROP for "text/uri-list", CF_UNICODETEXT for
// "text/plain"); every host registers its real window's drops (RegisterDragDrop) with its frame.
// CDxDropTarget is a ready-made per-window target that picks a data format and the effect;
// CEnumFormatEtc enumerates a list of formats.
#pragma once

#include <platform/dragdrop.h>
#include <platform/types.h>
#include <platform/user.h>

#include <map>
#include <vector>

namespace ZeDiruvu {

class CDxFrame;

// The object being dragged.
class IDxDataObject {
public:
    virtual BOOL HasFormat(UINT format) = 0;
    // S_OK and a new block in `medium` (the caller releases it with ReleaseStgMedium) when the
    // format is offered; DV_E_FORMATETC otherwise.
    virtual HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) {
        (void)format;
        if (medium)
            *medium = STGMEDIUM{};
        return DV_E_FORMATETC;
    }

protected:
    ~IDxDataObject() = default;
};

// What a framework window registers to take drops; `point` is in screen coordinates, `effect`
// holds the allowed effects on entry and the chosen one on return.
class IDxDropTarget {
public:
    virtual void DragEnter(IDxDataObject* data, DWORD keys, POINT point, DWORD* effect) = 0;
    virtual void DragOver(DWORD keys, POINT point, DWORD* effect) = 0;
    virtual void DragLeave() = 0;
    virtual void Drop(IDxDataObject* data, DWORD keys, POINT point, DWORD* effect) = 0;

protected:
    ~IDxDropTarget() = default;
};

// The effect the keys pick among the allowed ones: Ctrl+Shift link, Ctrl copy, Shift move, else
// the first of copy, move, link; none when it is not allowed or nothing was accepted.
DWORD DxNarrowDropEffect(DWORD keys, DWORD allowed, BOOL accepted);

class CDxFrameDropTarget {
public:
    explicit CDxFrameDropTarget(CDxFrame* frame) : m_frame(frame) {}
    ~CDxFrameDropTarget() { DragLeave(); }
    CDxFrameDropTarget(const CDxFrameDropTarget&) = delete;
    CDxFrameDropTarget& operator=(const CDxFrameDropTarget&) = delete;

    // False when the window already has a target (the first one stays).
    BOOL Register(int windowId, IDxDropTarget* target);
    BOOL Revoke(int windowId);

    void DragEnter(IDxDataObject* data, DWORD keys, POINT screen, DWORD* effect);
    void DragOver(DWORD keys, POINT screen, DWORD* effect);
    void DragLeave();
    void Drop(IDxDataObject* data, DWORD keys, POINT screen, DWORD* effect);

    int GetCurrentWindow() const { return m_current; }

private:
    IDxDropTarget* TargetOf(int windowId) const;

    CDxFrame* m_frame;
    std::map<int, IDxDropTarget*> m_targets;
    IDxDataObject* m_data = nullptr;
    int m_current = 0;
};

// A per-window target: the first of its formats that the dragged object offers is chosen, and
// the hooks decide the allowed effects and take the drop. Owned by whoever registers it.
class CDxDropTarget : public IDxDropTarget {
public:
    CDxDropTarget() = default;
    virtual ~CDxDropTarget();
    CDxDropTarget(const CDxDropTarget&) = delete;
    CDxDropTarget& operator=(const CDxDropTarget&) = delete;

    void AddFormat(const FORMATETC* format);
    // {format, no target device, DVASPECT_CONTENT, index -1, TYMED_HGLOBAL}.
    void AddFormat(CLIPFORMAT format);
    // The window whose client coordinates the hooks get.
    void SetHwnd(HWND hwnd) { m_hwnd = hwnd; }

    void DragEnter(IDxDataObject* data, DWORD keys, POINT point, DWORD* effect) override;
    void DragOver(DWORD keys, POINT point, DWORD* effect) override;
    void DragLeave() override;
    void Drop(IDxDataObject* data, DWORD keys, POINT point, DWORD* effect) override;

    BOOL IsAccepted() const { return m_accepted; }
    const FORMATETC& GetChosenFormat() const { return m_chosen; }

protected:
    // The effects the window allows at (x, y), client coordinates.
    virtual DWORD OnDragEnter(const FORMATETC& format, const STGMEDIUM& medium, DWORD keys, int x,
                              int y);
    virtual DWORD OnDragOver(const FORMATETC& format, const STGMEDIUM& medium, DWORD keys, int x,
                             int y);
    // True when the drop was taken.
    virtual BOOL OnDrop(const FORMATETC& format, const STGMEDIUM& medium, DWORD effect, int x,
                        int y);
    virtual void OnDragLeave() {}

private:
    POINT ToClient(POINT screen) const;
    void Clear();

    HWND m_hwnd = nullptr;
    std::vector<FORMATETC> m_formats;
    BOOL m_accepted = FALSE;
    FORMATETC m_chosen = {};
    STGMEDIUM m_medium = {};
};

// Enumerates a copy of a list of formats. The reference count starts at 0; Release deletes the
// enumerator when it reaches 0.
class CEnumFormatEtc {
public:
    CEnumFormatEtc(const FORMATETC* formats, size_t count);
    ULONG AddRef() { return ++m_references; }
    ULONG Release();

    // Up to `count` formats from the cursor into `out`; S_OK only when all were delivered.
    // `fetched` may be NULL only when one format is asked for.
    HRESULT Next(ULONG count, FORMATETC* out, ULONG* fetched);
    // S_FALSE (and the cursor stays) when cursor + count reaches or passes the end.
    HRESULT Skip(ULONG count);
    HRESULT Reset();
    // A new enumerator over the same formats at the same place, with one reference.
    HRESULT Clone(CEnumFormatEtc** out);

private:
    ~CEnumFormatEtc() = default;

    std::vector<FORMATETC> m_formats;
    ULONG m_references = 0;
    size_t m_cursor = 0;
};

// Carries the drags over a host's real window (registered with RegisterDragDrop) to its frame.
class CDxHostDropBridge final : public ::IDropTarget {
public:
    explicit CDxHostDropBridge(CDxFrameDropTarget* frame) : m_frame(frame) {}
    HRESULT DragEnter(::IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override;
    HRESULT DragOver(DWORD keys, POINTL point, DWORD* effect) override;
    HRESULT DragLeave() override;
    HRESULT Drop(::IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override;

private:
    // The dragged object as the framework's windows see it.
    class Data final : public IDxDataObject {
    public:
        BOOL HasFormat(UINT format) override;
        HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) override;
        ::IDataObject* source = nullptr;
    };

    CDxFrameDropTarget* m_frame;
    Data m_data;
};

} // namespace ZeDiruvu
