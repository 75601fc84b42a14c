// The client's settings: the servers that logins succeeded with, the last of them, and the
// remembered account (and, in the desktop keyring, its password).
//
// The file is "zormanager.cfg" in $XDG_CONFIG_HOME/qel-suite/ (~/.config/qel-suite/ without the
// variable). A portable or test layout keeps it beside the program instead, in "config/" under
// the program's folder, when a file named "portable" lies beside the program; the variable
// ZORCLIENT_CONFIG_DIR names the folder outright (tests, the run script).
//
// Format: XML in the legacy code page (default 936), no declaration, no line breaks, every
// element with an opening and a closing tag:
//   <ZORManagerConfig><ServerList><Server><IP>a</IP></Server>...</ServerList>
//   <LastServer>a</LastServer><Account>u</Account></ZORManagerConfig>
// The password is never written. An older file's plain "Password" element is still read, and is
// gone after the next save. The file is replaced atomically (temporary file, fsync, rename) and
// is readable by its owner only (0600).
#pragma once

#include "foundations/Singleton.h"
#include "manager/core/SecretStore.h"

#include <platform/cstring.h>
#include <platform/types.h>

#include <string>
#include <vector>

class CConfigData : public CSingleton<CConfigData> {
public:
    // The most of a file that is read.
    static constexpr size_t kMaxFileBytes = 1024000;

    CConfigData();
    ~CConfigData() override;

    // Reads the file. TRUE for a file read (also in part: what parsed is kept) or a missing file;
    // FALSE when the file exists but cannot be read (the caller tells the user and goes on with
    // empty settings). The password comes from the keyring, or from an older file's element.
    BOOL Load();
    // Writes the whole file, and keeps the password in the keyring (or forgets it there when the
    // password is empty). FALSE when the file could not be written.
    BOOL Save();

    // Appends the address when the list lacks it (case-sensitive) and saves; FALSE when it was
    // listed already (nothing written) or the save failed.
    BOOL AddServer(const CString& address);
    // Stores and saves when it differs (case-sensitive) from the last server.
    void SetLastServer(const CString& address);
    CString GetLastServer() const { return m_lastServer; }
    // Stores the account and saves, always; the password goes to the keyring when it can be
    // remembered (an empty one is forgotten there). No copy of the password stays here.
    BOOL SetAccountPassword(const CString& account, const CString& password);
    CString GetAccount() const { return m_account; }
    // The remembered password (from the keyring, or an older file), for the login field.
    CString GetPassword() const { return m_password; }
    // Wipes the remembered password here once the login field holds it.
    void ForgetPassword();
    const std::vector<CString>& GetServers() const { return m_servers; }
    int GetServerCount() const { return static_cast<int>(m_servers.size()); }
    CString GetServer(int index) const;

    // Whether a password can be remembered (a keyring is reachable); `why` says why not.
    bool CanRememberPassword(CString* why = nullptr);
    // The keyring used (the desktop's unless a test gives another; null: none).
    void SetSecretStore(ISecretStore* store) { m_secrets = store; }
    // The file: the folder's path plus "zormanager.cfg".
    std::string GetFilePath() const;
    std::string GetFolder() const;
    // For tests: a folder of its own instead of the standard one (empty: standard again).
    void SetFolder(const std::string& folder) { m_folder = folder; }
    // The last save failed (the caller may tell the user).
    bool LastSaveFailed() const { return m_saveFailed; }

    // The file's text for the current values (what Save writes).
    std::string ToText() const;
    // Takes the values that the text holds (a partial text gives what parsed before the fault).
    void ParseText(const char* data, size_t size);

private:
    std::vector<CString> m_servers;
    CString m_lastServer;
    CString m_account;
    CString m_password;
    ISecretStore* m_secrets;
    std::string m_folder;
    bool m_saveFailed = false;
};
