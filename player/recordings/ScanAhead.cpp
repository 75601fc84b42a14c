/*
 * Starts a scan worker without a window and hands over its groups once its thread has ended.
 */
#include "player/recordings/ScanAhead.h"

#include <utility>

CScanAhead::CScanAhead(ScanCondition condition) : m_worker(std::move(condition), m_groups) {
    m_worker.StartAhead();
}

RecordGroupList CScanAhead::TakeGroups() {
    // The thread appends to m_groups until it ends, so the list may be moved out only after this.
    m_worker.Join();
    return std::exchange(m_groups, {});
}
