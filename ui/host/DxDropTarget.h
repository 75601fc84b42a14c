// Drops onto framework windows. A frame owns one drop target for its real window; it finds the
// framework window under the dragged point and passes the drag on to the target that window
// registered with its container. Data and targets are our own interfaces (the display backend
// maps its drag events and MIME data onto them: CF_HDROP for "text/uri-list", CF_UNICODETEXT for
// "text/plain").
#pragma once

#include <platform/types.h>
#include <platform/user.h>

#include <map>

#ifndef DROPEFFECT_NONE
#define DROPEFFECT_NONE 0u
#define DROPEFFECT_COPY 1u
#define DROPEFFECT_MOVE 2u
#define DROPEFFECT_LINK 4u
#endif
#ifndef CF_UNICODETEXT
#define CF_UNICODETEXT 13u
#endif
#ifndef CF_HDROP
#define CF_HDROP 15u
#endif

namespace ZeDiruvu {

class CDxFrame;

// The object being dragged.
class IDxDataObject {
public:
    virtual BOOL HasFormat(UINT format) = 0;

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

} // namespace ZeDiruvu
