// The scan thread of the scan dialog: walks the condition's root and tells a target window what
// it does. Posted to the target:
//
//   WM_SCAN_FOLDER    0x9431  wParam: new std::wstring, the folder's search pattern (the receiver
//                             owns it: TakePosted<std::wstring>)
//   WM_SCAN_FINISHED  0x9430  the walk has ended, completely or stopped (always posted last)
//
// The groups list belongs to the caller; the thread appends to it until it ends, so the caller
// reads it only after WM_SCAN_FINISHED or Join.
//
// A scan may start before there is a window to tell (StartAhead): it keeps the folder it reads
// and its end until Tell names the window, which then gets that folder and, once the walk has
// ended, WM_SCAN_FINISHED.
#pragma once

#include "player/recordings/FolderScan.h"

#include <platform/types.h>

#include <mutex>
#include <string>
#include <thread>

constexpr UINT WM_SCAN_FINISHED = 0x9430;
constexpr UINT WM_SCAN_FOLDER = 0x9431;

class CScanWorker {
public:
    CScanWorker(ScanCondition condition, RecordGroupList& groups);
    // Stops and joins.
    ~CScanWorker();
    CScanWorker(const CScanWorker&) = delete;
    CScanWorker& operator=(const CScanWorker&) = delete;

    // Starts the thread, posting to `target`. False when it already ran.
    bool Start(HWND target);
    // Starts the thread with no window to post to yet. False when it already ran.
    bool StartAhead();
    // The window the thread posts to from now on: it is sent the folder being read (or the last
    // one read) and, when the walk has ended already, WM_SCAN_FINISHED.
    void Tell(HWND target);
    bool Started() const { return m_started; }
    void RequestStop() { m_scanner.RequestStop(); }
    // Waits for the thread's end (no limit: a folder read that hangs holds it).
    void Join();
    // On the target's thread before it is destroyed: stops, joins and frees the folder texts
    // still queued for it.
    void Shutdown();

    bool Running() const { return m_thread.joinable(); }
    // FALSE when the walk was stopped; valid after the end.
    BOOL Completed() const { return m_completed; }
    const CFolderScanner& Scanner() const { return m_scanner; }

private:
    // On the thread: posts to the target, or keeps what it would post until there is one.
    void PostFolder(const std::wstring& pattern);
    void PostFinished(BOOL completed);

    CFolderScanner m_scanner;
    std::mutex m_postLock; // the target and what waits for it
    HWND m_target = nullptr;
    std::wstring m_untoldFolder;
    bool m_ended = false;
    std::thread m_thread;
    bool m_started = false;
    BOOL m_completed = FALSE;
};
