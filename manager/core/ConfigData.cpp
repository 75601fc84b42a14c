/*
 * Holds the client's settings in memory and moves them between the XML settings file and a keyring
 * object. Load reads the file, hands its bytes to ParseText, and then asks the keyring for a
 * password if the file gave none. Changes go through AddServer, SetLastServer and
 * SetAccountPassword, which update the members and then call Save; Save writes the text built by
 * ToText over the whole file. Load should therefore run before the first change, or the save
 * replaces the stored settings with nearly empty ones.
 */
#include "manager/core/ConfigData.h"

#include "foundations/AppPaths.h"
#include "foundations/XmlDocument.h"
#include "manager/core/ClientUtility.h"

#include <platform/files.h>
#include <platform/text.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr char kFileName[] = "zormanager.cfg";

std::string ToAnsi(const CString& text) {
    return plat::WideToAnsi(text.Str());
}

// A null text, as an element without content may have, becomes an empty string.
CString FromAnsi(const char* text) {
    return CString(plat::AnsiToWide(text ? text : ""));
}

struct DocumentFree {
    void operator()(XmlNode* node) const { XmlFree(node); }
};

} // namespace

CConfigData::CConfigData() : m_secrets(&DesktopKeyring()) {}

CConfigData::~CConfigData() {
    ForgetPassword();
}

void CConfigData::ForgetPassword() {
    // Writes through a volatile pointer may not be optimized away, as plain writes to a buffer
    // about to be dropped could be. The zeros must go in before Empty(), while the length still
    // covers the old characters.
    volatile wchar_t* p = m_password.GetBuffer();
    for (int i = 0; i < m_password.GetLength(); ++i)
        p[i] = 0;
    m_password.Empty();
}

std::string CConfigData::GetFolder() const {
    // The first match wins: the folder set by SetFolder, ZORCLIENT_CONFIG_DIR, the "portable"
    // marker, then the per-user folder. Relative paths in the environment variables are ignored,
    // so the result does not depend on the working directory through them.
    if (!m_folder.empty())
        return m_folder;
    const char* forced = std::getenv("ZORCLIENT_CONFIG_DIR");
    if (forced && forced[0] == '/')
        return forced;
    const std::string exeDir = plat::Utf8Path(GetExeDirectory().Str());
    struct stat st;
    // The marker must be a regular file; a folder of that name does not count. The name is
    // appended without a slash, so this relies on the program's folder ending in one.
    if (!exeDir.empty() && ::stat((exeDir + "portable").c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return exeDir + "config";
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (config && config[0] == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        // With HOME=/home/u and no XDG_CONFIG_HOME the file becomes
        // /home/u/.config/qel-suite/zormanager.cfg. Without a usable HOME the base is
        // /tmp/.config.
        base = std::string(home && home[0] == '/' ? home : "/tmp") + "/.config";
    }
    return base + "/qel-suite";
}

std::string CConfigData::GetFilePath() const {
    return GetFolder() + "/" + kFileName;
}

CString CConfigData::GetServer(int index) const {
    if (index < 0 || index >= GetServerCount())
        return CString();
    return m_servers[static_cast<size_t>(index)];
}

bool CConfigData::CanRememberPassword(CString* why) {
    if (!m_secrets) {
        if (why)
            *why = L"No keyring is set up for this program.";
        return false;
    }
    return m_secrets->IsAvailable(why);
}

BOOL CConfigData::Load() {
    const std::string folder = GetFolder();
    plat::MakeFolders(folder);
    const std::string path = folder + "/" + kFileName;
    struct stat st;
    // Only a file that does not exist counts as a normal first start. Other stat errors go on to
    // fopen, whose failure is reported as FALSE.
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT)
        return TRUE;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return FALSE;
    // On Linux fopen can open a directory for reading, so the type is checked on the opened file
    // itself.
    if (::fstat(::fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(file);
        return FALSE;
    }
    std::vector<char> buffer(kMaxFileBytes, '\0');
    // At most 1023999 bytes are read, which leaves the last byte of the zeroed buffer as a
    // terminator.
    const size_t got = std::fread(buffer.data(), 1, kMaxFileBytes - 1, file);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
        return FALSE;
    ParseText(buffer.data(), got);
    // A password from an older file takes precedence, and without an account there is nothing to
    // look up.
    if (m_password.IsEmpty() && !m_account.IsEmpty() && CanRememberPassword())
        m_secrets->Lookup(m_account, m_password);
    return TRUE;
}

void CConfigData::ParseText(const char* data, size_t size) {
    size_t length = 0;
    while (length < size && data[length] != '\0')
        ++length;
    // Load never passes this much; the limit is for other callers of ParseText.
    if (length >= kMaxFileBytes)
        length = kMaxFileBytes - 1;
    // A text cut by the size limit ends on a whole character.
    length = AnsiCharBoundary(data, length, length);
    std::vector<char> text(data, data + length);
    text.push_back('\0');
    std::unique_ptr<XmlNode, DocumentFree> root(
        XmlParseBuffer(text.data(), static_cast<uint32_t>(length)));
    if (!root)
        return;
    if (XmlNode* list = XmlChild(root.get(), "ServerList")) {
        // Servers are appended to the current list, not put in its place, so parsing a second text
        // adds to the first.
        for (XmlNode* server = XmlChild(list, "Server"); server; server = server->next) {
            if (XmlNode* ip = XmlChild(server, "IP"))
                m_servers.push_back(FromAnsi(ip->text));
        }
    }
    if (XmlNode* node = XmlChild(root.get(), "LastServer"))
        m_lastServer = FromAnsi(node->text);
    if (XmlNode* node = XmlChild(root.get(), "Account"))
        m_account = FromAnsi(node->text);
    if (XmlNode* node = XmlChild(root.get(), "Password"))
        m_password = FromAnsi(node->text);
}

std::string CConfigData::ToText() const {
    std::unique_ptr<XmlNode, DocumentFree> root(XmlNewDocument("ZORManagerConfig"));
    if (!root)
        return std::string();
    // XmlSetText keeps the pointers: the texts live here until the document is written.
    std::vector<std::string> texts;
    // Room for every server plus the last server and the account: 3 servers need 5 strings.
    // Without it a growing vector could move short strings, whose characters lie inside the string
    // object, and leave the nodes with dangling pointers.
    texts.reserve(m_servers.size() + 2);
    if (XmlNode* list = XmlAddChild(root.get(), "ServerList", 0)) {
        for (const CString& server : m_servers) {
            XmlNode* node = XmlAddChild(list, "Server", 0);
            XmlNode* ip = XmlAddChild(node, "IP", 0);
            texts.push_back(ToAnsi(server));
            XmlSetText(ip, texts.back().c_str());
        }
    }
    texts.push_back(ToAnsi(m_lastServer));
    XmlSetText(XmlAddChild(root.get(), "LastServer", 0), texts.back().c_str());
    texts.push_back(ToAnsi(m_account));
    XmlSetText(XmlAddChild(root.get(), "Account", 0), texts.back().c_str());
    char* written = XmlToText(root.get(), 0);
    if (!written)
        return std::string();
    std::string result(written);
    std::free(written);
    return result;
}

BOOL CConfigData::Save() {
    const std::string text = ToText();
    const std::string folder = GetFolder();
    // The order matters: an empty text means that building the XML failed, and stopping there
    // keeps the existing file from being overwritten with nothing.
    m_saveFailed = text.empty() || !plat::MakeFolders(folder) ||
                   plat::ReplaceFileContents(folder + "/" + kFileName, text) != 0;
    return m_saveFailed ? FALSE : TRUE;
}

BOOL CConfigData::AddServer(const CString& address) {
    for (const CString& server : m_servers) {
        if (server.Compare(address) == 0)
            return FALSE;
    }
    // The address stays in the list even when the save fails, so a second call with it returns
    // FALSE as a duplicate.
    m_servers.push_back(address);
    return Save();
}

void CConfigData::SetLastServer(const CString& address) {
    if (m_lastServer.Compare(address) == 0)
        return;
    m_lastServer = address;
    Save();
}

BOOL CConfigData::SetAccountPassword(const CString& account, const CString& password) {
    m_account = account;
    ForgetPassword();
    if (CanRememberPassword()) {
        // Clearing first means that an empty account or password simply leaves nothing remembered,
        // and that a password of a previous account does not linger beside the new one.
        m_secrets->Clear();
        if (!account.IsEmpty() && !password.IsEmpty())
            m_secrets->Store(account, password);
    }
    return Save();
}
