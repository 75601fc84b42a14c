// The scan thread of the scan dialog: walks the condition's root and tells a target window what
// it does. Posted to the target:
//
//   WM_SCAN_FOLDER    0x9431  wParam: new std::wstring, the folder's search pattern (the receiver
//                             owns it: TakePosted<std::wstring>)
//   WM_SCAN_FINISHED  0x9430  the walk has ended, completely or stopped (always posted last)
//
// The groups list belongs to the caller; the thread appends to it until it ends, so the caller
// reads it only after WM_SCAN_FINISHED or Join.
#pragma once

#include "player/recordings/FolderScan.h"

#include <platform/types.h>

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
    CFolderScanner m_scanner;
    HWND m_target = nullptr;
    std::thread m_thread;
    bool m_started = false;
    BOOL m_completed = FALSE;
};
