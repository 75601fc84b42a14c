/*
 * Wraps an event that starts unsignalled and resets itself when a wait succeeds, so several Set
 * calls before one Wait release only that one.
 */
#include "decoder/common/CxSignal.h"

#include <platform/sync.h>

CxSignal::CxSignal() : m_event(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

CxSignal::~CxSignal() {
    if (m_event)
        CloseHandle(m_event);
}

BOOL CxSignal::Wait(uint32_t ms) {
    if (!m_event)
        return FALSE;
    return WaitForSingleObject(m_event, ms) == WAIT_OBJECT_0 ? TRUE : FALSE;
}

// TRUE even when the event could not be created; Wait reports FALSE in that case.
BOOL CxSignal::Set() {
    if (m_event)
        SetEvent(m_event);
    return TRUE;
}
