// The WTL-shaped application module: the program's instance handle, and the message loop of the
// calling thread (a CMessageLoop registers itself for its thread while it lives, atl_loop.h).
#pragma once

#include <platform/atl_loop.h>
#include <platform/stream.h>

class CAppModule {
public:
    virtual ~CAppModule() = default;

    HRESULT Init(void* /*objectMap*/, HINSTANCE instance) {
        m_instance = instance;
        return S_OK;
    }
    void Term() { m_instance = nullptr; }
    HINSTANCE GetModuleInstance() const { return m_instance; }
    // The calling thread's loop, NULL when none runs.
    CMessageLoop* GetMessageLoop() const { return plat::ThreadMessageLoop(); }

private:
    HINSTANCE m_instance = nullptr;
};
