// The WTL-shaped message loop and application module: a loop per thread with message filters
// (PreTranslateMessage sees every message before it is translated and dispatched; TRUE consumes
// it) and idle handlers (OnIdle after the queue ran empty), and a module that keeps each thread's
// loop so that windows created on that thread can register with it.
//
//     CMessageLoop loop;
//     _Module.AddMessageLoop(&loop);
//     ... create the frame, which calls _Module.GetMessageLoop()->AddMessageFilter(this) ...
//     int code = loop.Run();
//     _Module.RemoveMessageLoop();
#pragma once

#include <platform/user.h>

#include <algorithm>
#include <map>
#include <mutex>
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

class CMessageLoop {
public:
    BOOL AddMessageFilter(CMessageFilter* filter) { return Add(m_filters, filter); }
    BOOL RemoveMessageFilter(CMessageFilter* filter) { return Remove(m_filters, filter); }
    BOOL AddIdleHandler(CIdleHandler* handler) { return Add(m_idleHandlers, handler); }
    BOOL RemoveIdleHandler(CIdleHandler* handler) { return Remove(m_idleHandlers, handler); }

    // Runs until WM_QUIT and returns its wParam (-1 when GetMessage fails).
    int Run() {
        BOOL doIdle = TRUE;
        int idleCount = 0;
        for (;;) {
            while (doIdle && !::PeekMessageW(&m_msg, nullptr, 0, 0, PM_NOREMOVE)) {
                if (!OnIdle(idleCount++))
                    doIdle = FALSE;
            }
            const BOOL got = ::GetMessageW(&m_msg, nullptr, 0, 0);
            if (got == -1)
                return -1;
            if (!got)
                break;
            if (!PreTranslateMessage(&m_msg)) {
                ::TranslateMessage(&m_msg);
                ::DispatchMessageW(&m_msg);
            }
            if (IsIdleMessage(&m_msg)) {
                doIdle = TRUE;
                idleCount = 0;
            }
        }
        return static_cast<int>(m_msg.wParam);
    }

    // The filters, newest first, until one consumes the message.
    virtual BOOL PreTranslateMessage(MSG* msg) {
        const std::vector<CMessageFilter*> filters = m_filters; // a filter may remove itself
        for (auto it = filters.rbegin(); it != filters.rend(); ++it)
            if (*it && (*it)->PreTranslateMessage(msg))
                return TRUE;
        return FALSE;
    }

    virtual BOOL OnIdle(int /*idleCount*/) {
        const std::vector<CIdleHandler*> handlers = m_idleHandlers;
        for (CIdleHandler* handler : handlers)
            if (handler)
                handler->OnIdle();
        return FALSE; // once per idle period
    }

    static BOOL IsIdleMessage(const MSG* msg) {
        // Mouse moves and the timer/paint traffic do not start a new idle period.
        switch (msg->message) {
        case WM_MOUSEMOVE:
        case WM_PAINT:
        case 0x0118: // WM_SYSTIMER (caret blink)
            return FALSE;
        default:
            return TRUE;
        }
    }

protected:
    MSG m_msg{};

private:
    template <typename T> static BOOL Add(std::vector<T*>& list, T* item) {
        if (!item)
            return FALSE;
        list.push_back(item);
        return TRUE;
    }
    template <typename T> static BOOL Remove(std::vector<T*>& list, T* item) {
        auto it = std::find(list.begin(), list.end(), item);
        if (it == list.end())
            return FALSE;
        list.erase(it);
        return TRUE;
    }

    std::vector<CMessageFilter*> m_filters;
    std::vector<CIdleHandler*> m_idleHandlers;
};

// The application module: the instance handle and one message loop per thread.
class CAppModule {
public:
    virtual ~CAppModule() = default;

    HRESULT Init(void* /*objectMap*/, HINSTANCE instance) {
        m_instance = instance;
        return S_OK;
    }
    void Term() {
        std::lock_guard lock(m_lock);
        m_loops.clear();
    }
    HINSTANCE GetModuleInstance() const { return m_instance; }

    BOOL AddMessageLoop(CMessageLoop* loop) {
        std::lock_guard lock(m_lock);
        return m_loops.emplace(::GetCurrentThreadId(), loop).second ? TRUE : FALSE;
    }
    BOOL RemoveMessageLoop() {
        std::lock_guard lock(m_lock);
        return m_loops.erase(::GetCurrentThreadId()) != 0 ? TRUE : FALSE;
    }
    // The calling thread's loop, NULL when it has none.
    CMessageLoop* GetMessageLoop(DWORD threadId = ::GetCurrentThreadId()) const {
        std::lock_guard lock(m_lock);
        auto it = m_loops.find(threadId);
        return it != m_loops.end() ? it->second : nullptr;
    }

private:
    HINSTANCE m_instance = nullptr;
    mutable std::mutex m_lock;
    std::map<DWORD, CMessageLoop*> m_loops;
};
