// Where the client keeps a remembered password: the desktop keyring (the Secret Service over the
// session D-Bus, through libsecret), never the settings file. One password is remembered at a
// time, under the account it belongs to.
//
// The keyring counts as reachable only when a session bus is named in the environment
// (DBUS_SESSION_BUS_ADDRESS, or the "bus" socket in XDG_RUNTIME_DIR), a Secret Service session
// opens on it, and its default keyring exists and is unlocked; nothing starts a bus.
// ZORCLIENT_KEYRING=off makes it unreachable. The client never raises a prompt of the keyring
// (to make a first keyring or to unlock one): a keyring that would need one counts as
// unreachable, and a call that would need one fails at once instead of waiting for the user.
// No call waits more than 3 s for a keyring that does not answer; after such a call the keyring
// counts as unreachable for the rest of the process.
#pragma once

#include <platform/cstring.h>

class ISecretStore {
public:
    virtual ~ISecretStore() = default;
    // False when no keyring can be used; `why` then says why, for the user.
    virtual bool IsAvailable(CString* why) = 0;
    // Replaces the remembered password by this one.
    virtual bool Store(const CString& account, const CString& password) = 0;
    // The password remembered for the account; false when there is none.
    virtual bool Lookup(const CString& account, CString& password) = 0;
    // Forgets every remembered password of the client.
    virtual bool Clear() = 0;
};

// The process's desktop keyring. Availability is asked once per process and then kept.
ISecretStore& DesktopKeyring();
