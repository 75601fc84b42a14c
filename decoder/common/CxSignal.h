// An auto-reset event: Set releases one Wait.
#pragma once

#include <platform/types.h>

#include <cstdint>

class CxSignal {
public:
    CxSignal();
    virtual ~CxSignal();
    CxSignal(const CxSignal&) = delete;
    CxSignal& operator=(const CxSignal&) = delete;

    // TRUE when the signal came within `ms` milliseconds (INFINITE waits for ever); FALSE on
    // time-out and when the wait itself fails.
    BOOL Wait(uint32_t ms);
    BOOL Set();

private:
    HANDLE m_event;
};
