// A panel that owns the mouse and keyboard state of its subtree: it turns a real window's raw
// input into emulated messages for the right windows (capture, hover, the non-client part of the
// window under the pointer) and holds the subtree's focus manager.
#pragma once

#include <ui/host/DxDropTarget.h>
#include <ui/host/DxFocusManager.h>

#include <ui/core/DxContainer.h>
#include <ui/core/DxPanel.h>

namespace ZeDiruvu {

class CDxFrame : public CDxPanel, public CDxContainer {
public:
    CDxFrame() : m_focusManager(this), m_dropTarget(this) {}

    // The entry for raw input; the frame's handled flag tells whether it took the message.
    virtual LRESULT RouteMessage(UINT message, WPARAM wParam, LPARAM lParam);
    virtual void RouteMouseMove(WPARAM keys, int x, int y);
    virtual void RouteMouseLeave();
    virtual BOOL RouteSetCursor(POINT* point);
    virtual LRESULT RouteMouseMessage(UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT RouteToFocus(UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT RouteKeyDown(UINT key, UINT repeat, UINT flags);
    virtual void OnActivate(UINT state);

    CDxFocusManager* GetFocusManager() { return &m_focusManager; }
    CDxFrameDropTarget* GetDropTarget() { return &m_dropTarget; }
    BOOL IsNonClient() const { return m_nonClient; }

    // ---- CDxContainer: what the frame keeps itself
    BOOL RegisterDropTarget(int windowId, IDxDropTarget* target) override;
    BOOL RevokeDropTarget(int windowId) override;
    int GetCapture() override { return m_capture; }
    BOOL ReleaseCapture() override;
    int SetCapture(int windowId) override;
    void SetFocus(int windowId) override { m_focusManager.SetFocus(windowId); }
    int GetHoverWindow() override { return m_hover; }
    int GetFocus() override { return m_focusManager.GetFocus(); }

protected:
    int m_capture = 0;
    int m_hover = 0;
    BOOL m_nonClient = FALSE;
    CDxFocusManager m_focusManager;
    CDxFrameDropTarget m_dropTarget;
};

} // namespace ZeDiruvu
