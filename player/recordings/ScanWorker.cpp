/*
 * Runs the folder scanner on a thread of its own and turns its reports into window messages.
 * m_postLock covers the target together with the kept folder and end flag, so a report is either
 * posted or found by Tell.
 */
#include "player/recordings/ScanWorker.h"

#include "player/recordings/PostedPayload.h"

#include <utility>

CScanWorker::CScanWorker(ScanCondition condition, RecordGroupList& groups)
    : m_scanner(std::move(condition), groups) {}

CScanWorker::~CScanWorker() {
    RequestStop();
    Join();
}

bool CScanWorker::Start(HWND target) {
    if (m_started)
        return false;
    // Set before the thread exists, so no lock is needed here.
    m_target = target;
    return StartAhead();
}

bool CScanWorker::StartAhead() {
    if (m_started)
        return false;
    // Never reset: one worker makes one scan.
    m_started = true;
    m_scanner.onFolder = [this](const std::wstring& pattern) { PostFolder(pattern); };
    m_thread = std::thread([this] { PostFinished(m_scanner.Run()); });
    return true;
}

void CScanWorker::Tell(HWND target) {
    std::lock_guard<std::mutex> lock(m_postLock);
    // PostFinished takes the same lock, so an end that comes before this is posted below, and a
    // later one finds the target set.
    m_target = target;
    if (!m_untoldFolder.empty())
        PostOwned(target, WM_SCAN_FOLDER,
                  std::make_unique<std::wstring>(std::exchange(m_untoldFolder, {})));
    if (m_ended)
        PostMessageW(target, WM_SCAN_FINISHED, 0, 0);
}

void CScanWorker::PostFolder(const std::wstring& pattern) {
    std::lock_guard<std::mutex> lock(m_postLock);
    // Without a target only the newest folder is kept, each one replacing the last.
    if (m_target)
        PostOwned(m_target, WM_SCAN_FOLDER, std::make_unique<std::wstring>(pattern));
    else
        m_untoldFolder = pattern;
}

void CScanWorker::PostFinished(BOOL completed) {
    std::lock_guard<std::mutex> lock(m_postLock);
    m_completed = completed;
    m_ended = true;
    if (m_target)
        PostMessageW(m_target, WM_SCAN_FINISHED, 0, 0);
}

void CScanWorker::Join() {
    if (m_thread.joinable())
        m_thread.join();
}

void CScanWorker::Shutdown() {
    RequestStop();
    // Joining comes before draining, since a thread still running could queue another folder text
    // that nobody would free.
    Join();
    if (m_target)
        DrainPosted<std::wstring>(m_target, WM_SCAN_FOLDER);
}
