/*
 * Keeps the table that turns integer handles into CDxWindow pointers, and builds timers and a
 * per-thread active window on top of it. The free Dx functions reach the singletons and fall back
 * to 0, FALSE or nullptr when one does not exist. A timer callback goes from system id to handle
 * to window, so a timer that fires late finds no window instead of a stale pointer. Each manager
 * guards its own data with a lock; where two are needed, the registry lock is taken before the
 * timer lock.
 */
#include <ui/core/DxWindowManager.h>

#include <ui/core/DxWindow.h>

#include <platform/sync.h>

#include <cassert>

namespace ZeDiruvu {

int CDxWindowManager::Register(CDxWindow* window) {
    CScopedSectionLock lock(&m_lock);
    // The increment comes first, so the first window gets 1 and 0 stays free to mean "no window".
    // With m_lastHandle at 41 the new handle is 42.
    int handle = ++m_lastHandle;
    Add(handle, window);
    return handle;
}

BOOL CDxWindowManager::Unregister(int handle) {
    CScopedSectionLock lock(&m_lock);
    BOOL removed = Remove(handle) ? TRUE : FALSE;
    // Runs with the registry lock held and takes the timer lock inside it, which fixes the lock
    // order for the other code here. Timers are killed even when the handle was not registered.
    DxKillAllTimersEx(handle);
    return removed;
}

CDxWindow* CDxWindowManager::FromId(int handle) {
    if (handle == 0)
        return nullptr;
    CScopedSectionLock lock(&m_lock);
    CDxWindow** window = Find(handle);
    return window ? *window : nullptr;
}

void CDxWindowManager::SetLastHandle(int last) {
    CScopedSectionLock lock(&m_lock);
    m_lastHandle = last;
}

BOOL CDxTimerEx::SetTimer(int handle, UINT id, UINT elapse) {
    // Setting the same handle and id again replaces the timer, so the list holds one entry per
    // pair and KillTimer can stop at its first match.
    KillTimer(handle, id);
    UINT_PTR systemId = ::SetTimer(nullptr, id, elapse, &CDxTimerEx::TimerProc);
    if (systemId == 0)
        return FALSE;
    CScopedSectionLock lock(&m_lock);
    // The entry is the only link from the system's id back to the window. TimerProc is called from
    // this thread's message loop, so it cannot run before the entry is stored.
    m_entries.push_back(Entry{systemId, handle, id});
    return TRUE;
}

void CDxTimerEx::KillTimer(int handle, UINT id) {
    CScopedSectionLock lock(&m_lock);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->handle == handle && it->id == id) {
            ::KillTimer(nullptr, it->systemId);
            m_entries.erase(it);
            return;
        }
    }
}

void CDxTimerEx::KillAllTimers(int handle) {
    CScopedSectionLock lock(&m_lock);
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->handle == handle) {
            ::KillTimer(nullptr, it->systemId);
            // erase returns the element after the removed one, so the iterator advances by itself
            // only in the other branch.
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
}

int CDxTimerEx::GetTimerCount() const {
    CScopedSectionLock lock(&m_lock);
    return static_cast<int>(m_entries.size());
}

void CALLBACK CDxTimerEx::TimerProc(HWND, UINT, UINT_PTR systemId, DWORD) {
    CDxTimerEx* self = GetInstance();
    if (!self)
        return;
    int handle = 0;
    UINT id = 0;
    {
        // The lock covers only the lookup. DxWindowFromId takes the registry lock, and Unregister
        // takes the two in the opposite order, so holding this one across the call could deadlock.
        CScopedSectionLock lock(&self->m_lock);
        for (auto& entry : self->m_entries) {
            if (entry.systemId == systemId) {
                handle = entry.handle;
                id = entry.id;
                break;
            }
        }
    }
    // If no entry matched, handle is still 0, which FromId answers with nullptr, and the tick is
    // dropped.
    if (CDxWindow* window = DxWindowFromId(handle))
        window->SendMessage(WM_DXTIMER, id, 0);
}

HWND CDxThreadActiveWndManager::SetActive(HWND hwnd) {
    CScopedSectionLock lock(&m_mapLock);
    // Indexing creates a null entry for a thread seen for the first time, so its first call
    // returns nullptr as the previous window.
    HWND& entry = m_map[GetCurrentThreadId()];
    HWND previous = entry;
    entry = hwnd;
    return previous;
}

HWND CDxThreadActiveWndManager::GetActive() {
    CScopedSectionLock lock(&m_mapLock);
    // Uses find rather than indexing so that a mere query adds no entry for the thread.
    auto it = m_map.find(GetCurrentThreadId());
    return it == m_map.end() ? nullptr : it->second;
}

int DxRegisterWindow(CDxWindow* window) {
    CDxWindowManager* manager = CDxWindowManager::GetInstance();
    return manager ? manager->Register(window) : 0;
}

BOOL DxUnregisterWindow(int handle) {
    CDxWindowManager* manager = CDxWindowManager::GetInstance();
    if (!manager) {
        // Timers live in another singleton, which may exist without the registry, so they are
        // still cleaned up here.
        DxKillAllTimersEx(handle);
        return FALSE;
    }
    return manager->Unregister(handle);
}

CDxWindow* DxWindowFromId(int handle) {
    CDxWindowManager* manager = CDxWindowManager::GetInstance();
    return manager ? manager->FromId(handle) : nullptr;
}

BOOL DxSetTimerEx(int handle, UINT id, UINT elapse) {
    CDxTimerEx* timers = CDxTimerEx::GetInstance();
    return timers ? timers->SetTimer(handle, id, elapse) : FALSE;
}

void DxKillTimerEx(int handle, UINT id) {
    if (CDxTimerEx* timers = CDxTimerEx::GetInstance())
        timers->KillTimer(handle, id);
}

void DxKillAllTimersEx(int handle) {
    if (CDxTimerEx* timers = CDxTimerEx::GetInstance())
        timers->KillAllTimers(handle);
}

HWND DxSetThreadActiveWnd(HWND hwnd) {
    CDxThreadActiveWndManager* manager = CDxThreadActiveWndManager::GetInstance();
    return manager ? manager->SetActive(hwnd) : nullptr;
}

HWND DxGetThreadActiveWnd() {
    CDxThreadActiveWndManager* manager = CDxThreadActiveWndManager::GetInstance();
    return manager ? manager->GetActive() : nullptr;
}

void DxLockPaint() {
    if (CDxThreadActiveWndManager* manager = CDxThreadActiveWndManager::GetInstance())
        manager->LockPaint();
}

void DxUnlockPaint() {
    if (CDxThreadActiveWndManager* manager = CDxThreadActiveWndManager::GetInstance())
        manager->UnlockPaint();
}

DxTimerRoute DxDispatchWindowTimer(HWND hwnd, UINT_PTR systemId, CDxWindow* rootFrame,
                                   CDxWindow** window, UINT* id) {
    if (!DxIsWindowTimerId(systemId))
        return DxTimerRoute::NotFramework;
    // For example 0x83000005 unpacks to handle 5 and timer id 3. Ids come back modulo 128, so a
    // timer packed with id 130 is delivered as 2.
    CDxWindow* target = DxWindowFromId(DxTimerHandle(systemId));
    UINT timerId = DxTimerWindowId(systemId);
    if (window)
        *window = target;
    if (id)
        *id = timerId;
    // Tested before the root frame comparison, so a null rootFrame cannot match a window that is
    // gone. The outputs are already written by now, with `window` set to null.
    if (!target) {
        ::KillTimer(hwnd, systemId);
        return DxTimerRoute::Killed;
    }
    if (target == rootFrame)
        return DxTimerRoute::RootFrame;
    target->SendMessage(WM_TIMER, timerId, 0);
    return DxTimerRoute::Delivered;
}

} // namespace ZeDiruvu
