// The document host UI handler the map window installs into its browser host: it gives the
// browser the host's own DocHostFlags (no 3-D border, themed, scroll bars as asked) and nothing
// else. It counts its references and deletes itself at the last release; the host holds one while
// the handler is installed.
#pragma once

#include <platform/user.h>
#include <platform/web_browser.h>

#include <atomic>

class CBrowserHostUIHandlerImpl final : public IDocHostUIHandlerDispatch {
public:
    // The handler of the map window `window` (whose host it asks for the flags); count 0.
    explicit CBrowserHostUIHandlerImpl(HWND window) : m_window(window) {}

    ULONG AddRef() override;
    ULONG Release() override;
    // The DocHostFlags of the window's host (IAxWinAmbientDispatch), double-click flags 0, S_OK;
    // E_NOTIMPL without a host.
    HRESULT GetHostInfo(DWORD* flags, DWORD* doubleClickFlags) override;

private:
    ~CBrowserHostUIHandlerImpl() = default;

    std::atomic<ULONG> m_refs{0};
    HWND m_window;
};
