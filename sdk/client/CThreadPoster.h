// Runs functions on the thread that built the object: any thread may post one, and it runs inside
// the owner thread's message loop (or a nested wait there). A hidden window receives the posts;
// what is still queued when the object goes is dropped.
#pragma once

#include "foundations/LockSection.h"

#include <platform/user.h>

#include <deque>
#include <functional>

class CThreadPoster {
public:
    CThreadPoster();
    ~CThreadPoster();
    CThreadPoster(const CThreadPoster&) = delete;
    CThreadPoster& operator=(const CThreadPoster&) = delete;

    // Queues the function for the owner thread; false when the window could not be made.
    bool Post(std::function<void()> function);

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void RunQueued();

    HWND m_hWnd = nullptr;
    CLockSection m_lock;
    std::deque<std::function<void()>> m_queue;
};
