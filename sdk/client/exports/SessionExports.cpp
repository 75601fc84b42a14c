// The exports of the session and the callback setters.
#include "sdk/client/exports/ClientLibrary.h"
#include "sdk/client/exports/ZORClientSDK.h"

using clientlib::Forward;
using clientlib::ForwardVoid;

namespace {

// A setter: stores the pair (a null callback switches the callback off).
template <typename Fn>
int SetCallback(int handle, CallbackPair<Fn> ClientCallbackSet::*pair, Fn callback, void* user) {
    // The member pointer picks which pair of the client's set is written, so one body serves each
    // setter. Fn is deduced from both pair and callback, so a callback of the wrong type for its
    // slot fails to compile. No pointer list is given, because a null callback is a valid value
    // here.
    return Forward(handle, [&](CClientSocket& client) {
        (client.Callbacks().*pair).Set(callback, user);
        // Reached only when the handle led to a client; otherwise the caller gets Forward's own
        // code, such as -1 or -400.
        return 0;
    });
}

} // namespace

extern "C" {

// Set the callbacks before this call: it waits in a nested message loop, so they can already run
// before it returns.
QELNET_API int QELNET_Client_Login(int handle, const char* server, unsigned short port,
                                   const char* user, const char* password) {
    // All three texts are required; port is a plain value and is not checked here. The length
    // limits are not tested by this list either.
    return Forward(handle, {server, user, password}, [&](CClientSocket& client) {
        return client.Login(server, port, user, password);
    });
}

// With no result to return, an unknown handle passes silently. The handle outlives the logout and
// still needs QELNET_Client_Destroy.
QELNET_API void QELNET_Client_Logout(int handle) {
    ForwardVoid(handle, [](CClientSocket& client) { client.Logout(); });
}

// On an unknown handle neither output is written, so a caller should preset both variables to tell
// that case apart.
QELNET_API void QELNET_Client_GetRights(int handle, int* adminRights, int* localRights) {
    ForwardVoid(handle, [&](CClientSocket& client) { client.GetRights(adminRights, localRights); });
}

// The value is packed: 515 (0x0203) means major 515 >> 8 = 2 and minor 515 & 255 = 3.
QELNET_API void QELNET_Client_GetServerVer(int handle, int* serverVer) {
    ForwardVoid(handle, [&](CClientSocket& client) { client.GetServerVer(serverVer); });
}

// Either pointer may be null when only the other value is wanted.
QELNET_API void QELNET_Client_GetAppInfo(int handle, int* appVer, int* appDate) {
    ForwardVoid(handle, [&](CClientSocket& client) { client.GetAppInfo(appVer, appDate); });
}

// user is stored beside the callback as a bare pointer, so what it points to must stay valid until
// the pair is replaced or the client is gone. The same holds for the setters below.
QELNET_API int QELNET_Client_SetDevStateCB(int handle, QELNET_Client_DevStateCB callback,
                                           void* user) {
    return SetCallback(handle, &ClientCallbackSet::devState, callback, user);
}

QELNET_API int QELNET_Client_SetDevReportCB(int handle, QELNET_Client_DevReportCB callback,
                                            void* user) {
    return SetCallback(handle, &ClientCallbackSet::devReport, callback, user);
}

QELNET_API int QELNET_Client_SetDevGpsCB(int handle, QELNET_Client_DevGpsCB callback, void* user) {
    return SetCallback(handle, &ClientCallbackSet::devGps, callback, user);
}

QELNET_API int QELNET_Client_SetDevAlarmCB(int handle, QELNET_Client_DevAlarmCB callback,
                                           void* user) {
    return SetCallback(handle, &ClientCallbackSet::devAlarm, callback, user);
}

QELNET_API int QELNET_Client_SetCliConStateCB(int handle, QELNET_Client_CliConStateCB callback,
                                              void* user) {
    return SetCallback(handle, &ClientCallbackSet::cliConState, callback, user);
}

QELNET_API int QELNET_Client_SetRealDataCB(int handle, QELNET_Client_RealDataCB callback,
                                           void* user) {
    return SetCallback(handle, &ClientCallbackSet::realData, callback, user);
}

// This slot is separate from realData: setting or clearing one leaves the other as it was.
QELNET_API int QELNET_Client_SetRealDataExpCB(int handle, QELNET_Client_RealDataExpCB callback,
                                              void* user) {
    return SetCallback(handle, &ClientCallbackSet::realDataExp, callback, user);
}

QELNET_API int QELNET_Client_SetDevFileDataCB(int handle, QELNET_Client_DevFileDataCB callback,
                                              void* user) {
    return SetCallback(handle, &ClientCallbackSet::devFileData, callback, user);
}

// An early end of a device file is reported through the DevFileExpCB slot, so a caller waiting for
// a download to finish needs both callbacks.
QELNET_API int QELNET_Client_SetDevFileOverCB(int handle, QELNET_Client_DevFileOverCB callback,
                                              void* user) {
    return SetCallback(handle, &ClientCallbackSet::devFileOver, callback, user);
}

QELNET_API int QELNET_Client_SetDevFileExpCB(int handle, QELNET_Client_DevFileExpCB callback,
                                             void* user) {
    return SetCallback(handle, &ClientCallbackSet::devFileExp, callback, user);
}

// Recording downloads have their own data and end slots, so device file callbacks do not serve
// them; there is no third setter for an early end here.
QELNET_API int QELNET_Client_SetDownRecDataCB(int handle, QELNET_Client_DownRecDataCB callback,
                                              void* user) {
    return SetCallback(handle, &ClientCallbackSet::downRecData, callback, user);
}

QELNET_API int QELNET_Client_SetDownRecOverCB(int handle, QELNET_Client_DownRecOverCB callback,
                                              void* user) {
    return SetCallback(handle, &ClientCallbackSet::downRecOver, callback, user);
}

QELNET_API int QELNET_Client_SetSmsCliDataCB(int handle, QELNET_Client_SmsCliDataCB callback,
                                             void* user) {
    return SetCallback(handle, &ClientCallbackSet::smsCliData, callback, user);
}

QELNET_API int QELNET_Client_SetMessageCB(int handle, QELNET_Client_MessageCB callback,
                                          void* user) {
    // For an unknown handle SetCallback gives -400, which becomes 0 below, while -1 for an
    // uninitialised library still reaches the caller. A 0 from this setter is thus no proof that
    // the handle exists.
    int result = SetCallback(handle, &ClientCallbackSet::message, callback, user);
    // The management client ignores this setter's result; an unknown handle is no failure here.
    return result == QELNET_ERR_BAD_HANDLE ? 0 : result;
}

} // extern "C"
