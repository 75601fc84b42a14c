// Heap payloads carried in a posted message's wParam. Ownership travels with the message: the
// sender keeps it when the post fails (a window that is gone), the receiver takes it when the
// message arrives, and a window that ends with such messages still queued frees them first
// (DrainPosted), because its queue drops them when it is destroyed.
#pragma once

#include <platform/user.h>

#include <memory>

template <typename T> bool PostOwned(HWND target, UINT message, std::unique_ptr<T> payload) {
    T* raw = payload.release();
    if (PostMessageW(target, message, reinterpret_cast<WPARAM>(raw), 0))
        return true;
    delete raw;
    return false;
}

template <typename T> std::unique_ptr<T> TakePosted(WPARAM wParam) {
    return std::unique_ptr<T>(reinterpret_cast<T*>(wParam));
}

// Removes `message` for `target` from the calling thread's queue and frees the payloads; the
// number freed. Call it on the window's thread once nothing posts any more.
template <typename T> int DrainPosted(HWND target, UINT message) {
    int freed = 0;
    MSG msg;
    while (PeekMessageW(&msg, target, message, message, PM_REMOVE)) {
        TakePosted<T>(msg.wParam);
        ++freed;
    }
    return freed;
}
