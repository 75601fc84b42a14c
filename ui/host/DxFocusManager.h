// The keyboard focus inside one frame: the focused and saved windows (registry handles), Tab and
// Shift+Tab navigation, arrows inside radio groups, and the accelerator table.
#pragma once

#include <ui/host/DxAccelerator.h>

#include <ui/core/DxWindow.h>

#include <unordered_map>
#include <vector>

namespace ZeDiruvu {

class CDxFrame;

enum : int {
    DXFOCUS_KEYBOARD = 0,
    DXFOCUS_PROGRAM = 2,
};

class CDxFocusManager {
public:
    explicit CDxFocusManager(CDxFrame* frame) : m_frame(frame) {}
    CDxFocusManager(const CDxFocusManager&) = delete;
    CDxFocusManager& operator=(const CDxFocusManager&) = delete;

    void SetFocus(int handle) { SetFocusEx(handle, DXFOCUS_PROGRAM); }
    void SetFocusEx(int handle, int reason);
    int GetFocus() const { return m_focused; }
    int GetSaved() const { return m_saved; }
    void KillFocus() { SetFocus(0); }
    void SaveFocus();
    void RestoreFocus();
    void ValidateFocus();
    BOOL IsChanging() const { return m_changing; }
    int GetLastReason() const { return m_lastReason; }

    BOOL OnKeyDown(UINT key);
    void MoveFocus(BOOL backward);

    void AddAccelerator(const CDxAccelerator& accelerator, CDxAcceleratorTarget* target);
    BOOL RemoveAccelerator(const CDxAccelerator& accelerator, CDxAcceleratorTarget* target);
    void RemoveAcceleratorTarget(CDxAcceleratorTarget* target);
    BOOL DispatchAccelerator(const CDxAccelerator& accelerator);

private:
    void MoveInRadioGroup(CDxWindow* focused, BOOL backward);

    std::unordered_map<CDxAccelerator, std::vector<CDxAcceleratorTarget*>, CDxAcceleratorHash>
        m_accelerators;
    int m_focused = 0;
    int m_saved = 0;
    BOOL m_changing = FALSE;
    CDxFrame* m_frame;
    int m_lastReason = 0;
};

} // namespace ZeDiruvu
