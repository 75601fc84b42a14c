/*
 * Answers the browser's question for host flags from the window's own host and keeps the handler's
 * lifetime by counting references.
 */
#include "player/map/BrowserHostUIHandler.h"

ULONG CBrowserHostUIHandlerImpl::AddRef() {
    return ++m_refs;
}

ULONG CBrowserHostUIHandlerImpl::Release() {
    // The new count is kept in a local because no member may be read after the delete.
    const ULONG left = --m_refs;
    if (left == 0)
        delete this;
    return left;
}

HRESULT CBrowserHostUIHandlerImpl::GetHostInfo(DWORD* flags, DWORD* doubleClickFlags) {
    IAxWinAmbientDispatch* host = AtlAxGetHost(m_window);
    if (!host || !flags || !doubleClickFlags)
        return E_NOTIMPL;
    DWORD hostFlags = 0;
    if (host->get_DocHostFlags(&hostFlags) != S_OK)
        return E_NOTIMPL;
    *flags = hostFlags;
    *doubleClickFlags = 0;
    return S_OK;
}
