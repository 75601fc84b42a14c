/*
 * Keeps the process's live windows in one map from handle to shared Window, guarded by a single
 * reader-writer lock. InsertWindow issues the handle and publishes the window; EraseWindow ends
 * its lookup, though holders of a shared pointer keep the object alive. The list functions return
 * copies, so callers can walk them while windows come and go.
 */
#include "WindowTable.h"

#include <algorithm>
#include <unordered_map>

namespace plat::user {
namespace {

struct Table {
    std::shared_mutex lock;
    std::unordered_map<uintptr_t, std::shared_ptr<Window>> windows;
    uintptr_t lastHandle = 0x10000;
};

// Never destroyed: threads that outlive main's static destructors may still post.
Table& TheTable() {
    static Table* table = new Table;
    return *table;
}

} // namespace

std::shared_mutex& WindowLock() {
    return TheTable().lock;
}

HWND InsertWindow(const std::shared_ptr<Window>& window) {
    Table& t = TheTable();
    std::unique_lock lock(t.lock);
    // Raised before use, so the first window gets 0x10002.
    t.lastHandle += 2;
    window->hwnd = reinterpret_cast<HWND>(t.lastHandle);
    t.windows[t.lastHandle] = window;
    return window->hwnd;
}

void EraseWindow(HWND hwnd) {
    Table& t = TheTable();
    std::unique_lock lock(t.lock);
    t.windows.erase(reinterpret_cast<uintptr_t>(hwnd));
}

// The raw pointer is good only while the caller holds WindowLock(); taking the lock here would
// lock it twice.
Window* FindWindowLocked(HWND hwnd) {
    Table& t = TheTable();
    auto it = t.windows.find(reinterpret_cast<uintptr_t>(hwnd));
    return it != t.windows.end() ? it->second.get() : nullptr;
}

// Takes the lock itself, so it must not be called with WindowLock() held.
std::shared_ptr<Window> FindWindowByHandle(HWND hwnd) {
    if (!hwnd)
        return nullptr;
    Table& t = TheTable();
    std::shared_lock lock(t.lock);
    auto it = t.windows.find(reinterpret_cast<uintptr_t>(hwnd));
    return it != t.windows.end() ? it->second : nullptr;
}

std::vector<HWND> WindowsOfThread(DWORD threadId) {
    Table& t = TheTable();
    std::shared_lock lock(t.lock);
    std::vector<HWND> out;
    for (auto& [handle, window] : t.windows)
        if (window->threadId == threadId)
            out.push_back(window->hwnd);
    return out;
}

std::vector<HWND> TopLevelWindows() {
    Table& t = TheTable();
    std::shared_lock lock(t.lock);
    std::vector<HWND> out;
    for (auto& [handle, window] : t.windows)
        if (!(window->style & WS_CHILD) && !window->messageOnly && !window->destroying)
            out.push_back(window->hwnd);
    std::sort(out.begin(), out.end()); // oldest first: handles only grow
    return out;
}

} // namespace plat::user
