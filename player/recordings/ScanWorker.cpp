#include "player/recordings/ScanWorker.h"

#include "player/recordings/PostedPayload.h"

CScanWorker::CScanWorker(ScanCondition condition, RecordGroupList& groups)
    : m_scanner(std::move(condition), groups) {}

CScanWorker::~CScanWorker() {
    RequestStop();
    Join();
}

bool CScanWorker::Start(HWND target) {
    if (m_started)
        return false;
    m_started = true;
    m_target = target;
    m_scanner.onFolder = [target](const std::wstring& pattern) {
        PostOwned(target, WM_SCAN_FOLDER, std::make_unique<std::wstring>(pattern));
    };
    m_thread = std::thread([this] {
        m_completed = m_scanner.Run();
        PostMessageW(m_target, WM_SCAN_FINISHED, 0, 0);
    });
    return true;
}

void CScanWorker::Join() {
    if (m_thread.joinable())
        m_thread.join();
}

void CScanWorker::Shutdown() {
    RequestStop();
    Join();
    if (m_target)
        DrainPosted<std::wstring>(m_target, WM_SCAN_FOLDER);
}
