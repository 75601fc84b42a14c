// The process-wide state of the client library and the pattern every export follows: the
// initialised flag first (-1), then the export's required pointers (-11), then the handle (-400),
// then the client's own operation.
#pragma once

#include "sdk/client/CClientManager.h"
#include "sdk/client/ClientCodes.h"
#include "sdk/client/exports/ClientTestHooks.h"

#include <initializer_list>
#include <memory>

namespace clientlib {

bool IsInitialised();
// The client of a handle, or null (also when not initialised).
std::shared_ptr<CClientSocket> FindClient(int handle);

// An export with a result.
template <typename Fn>
int Forward(int handle, std::initializer_list<const void*> required, Fn&& operation) {
    if (!IsInitialised())
        return QELNET_ERR_NOT_INITIALISED;
    for (const void* pointer : required)
        if (!pointer)
            return QELNET_ERR_NULL_ARG;
    std::shared_ptr<CClientSocket> client = FindClient(handle);
    if (!client)
        return QELNET_ERR_BAD_HANDLE;
    return operation(*client);
}

template <typename Fn> int Forward(int handle, Fn&& operation) {
    return Forward(handle, {}, std::forward<Fn>(operation));
}

// An export without a result: does nothing when not initialised or for an unknown handle.
template <typename Fn> void ForwardVoid(int handle, Fn&& operation) {
    if (!IsInitialised())
        return;
    if (std::shared_ptr<CClientSocket> client = FindClient(handle))
        operation(*client);
}

} // namespace clientlib
