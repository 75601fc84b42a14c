// The WTL-shaped message loop of a GUI thread: message filters see each message before it is
// translated and dispatched (last added first; TRUE consumes it), idle handlers run when the
// queue has run empty. A thread's loop is found through plat::ThreadMessageLoop (what
// CAppModule::GetMessageLoop answers), so a window can add its filter to the loop it runs in.
#pragma once

#include <platform/user.h>

#include <algorithm>
#include <vector>

class CMessageFilter {
public:
    virtual BOOL PreTranslateMessage(MSG* msg) = 0;

protected:
    ~CMessageFilter() = default;
};

class CIdleHandler {
public:
    virtual BOOL OnIdle() = 0;

protected:
    ~CIdleHandler() = default;
};

class CMessageLoop;

namespace plat {

inline CMessageLoop*& ThreadMessageLoopSlot() {
    thread_local CMessageLoop* loop = nullptr;
    return loop;
}
// The loop registered for the calling thread, or null.
inline CMessageLoop* ThreadMessageLoop() {
    return ThreadMessageLoopSlot();
}

} // namespace plat

class CMessageLoop {
public:
    // Registers itself as the calling thread's loop while it lives (the previous one comes back).
    CMessageLoop() : m_previous(plat::ThreadMessageLoopSlot()) {
        plat::ThreadMessageLoopSlot() = this;
    }
    ~CMessageLoop() {
        if (plat::ThreadMessageLoopSlot() == this)
            plat::ThreadMessageLoopSlot() = m_previous;
    }
    CMessageLoop(const CMessageLoop&) = delete;
    CMessageLoop& operator=(const CMessageLoop&) = delete;

    BOOL AddMessageFilter(CMessageFilter* filter) {
        if (!filter)
            return FALSE;
        m_filters.push_back(filter);
        return TRUE;
    }
    BOOL RemoveMessageFilter(CMessageFilter* filter) { return Remove(m_filters, filter); }
    BOOL AddIdleHandler(CIdleHandler* handler) {
        if (!handler)
            return FALSE;
        m_idleHandlers.push_back(handler);
        return TRUE;
    }
    BOOL RemoveIdleHandler(CIdleHandler* handler) { return Remove(m_idleHandlers, handler); }
    size_t GetFilterCount() const { return m_filters.size(); }

    // Last added first; a filter may remove itself (or others) while it runs.
    BOOL PreTranslateMessage(MSG* msg) {
        std::vector<CMessageFilter*> filters = m_filters;
        for (auto it = filters.rbegin(); it != filters.rend(); ++it) {
            if (std::find(m_filters.begin(), m_filters.end(), *it) == m_filters.end())
                continue;
            if ((*it)->PreTranslateMessage(msg))
                return TRUE;
        }
        return FALSE;
    }
    BOOL OnIdle() {
        std::vector<CIdleHandler*> handlers = m_idleHandlers;
        BOOL more = FALSE;
        for (CIdleHandler* h : handlers) {
            if (std::find(m_idleHandlers.begin(), m_idleHandlers.end(), h) != m_idleHandlers.end())
                more |= h->OnIdle();
        }
        return more;
    }

    // Runs until WM_QUIT; its wParam is the result.
    int Run() {
        MSG msg{};
        for (;;) {
            while (!PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
                if (!OnIdle())
                    break;
            }
            const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
            if (got == -1)
                continue;
            if (!got)
                break;
            // One message of the loop, filtered first.
            if (!PreTranslateMessage(&msg)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
        return static_cast<int>(msg.wParam);
    }

private:
    template <typename T> static BOOL Remove(std::vector<T*>& list, T* item) {
        auto it = std::find(list.begin(), list.end(), item);
        if (it == list.end())
            return FALSE;
        list.erase(it);
        return TRUE;
    }

    CMessageLoop* m_previous;
    std::vector<CMessageFilter*> m_filters;
    std::vector<CIdleHandler*> m_idleHandlers;
};
