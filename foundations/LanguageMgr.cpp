// Language texts by form and key, and the program's string table.
#include "foundations/LanguageMgr.h"

#include "foundations/AppPaths.h"
#include "foundations/StringTable.h"
#include "foundations/TextConvert.h"

#include <platform/files.h>
#include <platform/handle.h>
#include <platform/registry.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr wchar_t kSettingsKey[] = L"Software\\TOSKPlayer";
constexpr wchar_t kLanguageValue[] = L"Language";
// The value is read into a buffer of this many characters, its NUL included.
constexpr DWORD kPathChars = 10204;
constexpr int kResStringChars = 4096;
// Far beyond any language file; a larger file is not read.
constexpr size_t kMaxFileSize = size_t(64) << 20;

CString g_programDirectoryForTesting;

// The whole file in a malloc'd block, or NULL.
char* ReadWholeFile(const CString& path, size_t* size) {
    HANDLE file =
        CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;
    size_t capacity = 4096;
    size_t length = 0;
    char* data = static_cast<char*>(std::malloc(capacity));
    bool ok = data != nullptr;
    while (ok) {
        if (capacity - length < 4096) {
            capacity *= 2;
            char* grown = capacity <= kMaxFileSize + 4096
                              ? static_cast<char*>(std::realloc(data, capacity))
                              : nullptr;
            if (!grown) {
                ok = false;
                break;
            }
            data = grown;
        }
        DWORD got = 0;
        if (!ReadFile(file, data + length, static_cast<DWORD>(capacity - length), &got, nullptr)) {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        length += got;
    }
    CloseHandle(file);
    if (!ok) {
        std::free(data);
        return nullptr;
    }
    *size = length;
    return data;
}

// What a text-mode read does on Windows: CR LF becomes LF, so multi-line texts carry no CR. In
// UTF-16 input (first byte 0xFE or 0xFF, as the XML reader decides) it works on 16-bit units.
size_t NormaliseLineEnds(char* data, size_t size) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    if (size >= 2 && (bytes[0] == 0xFE || bytes[0] == 0xFF)) {
        const bool bigEndian = bytes[0] == 0xFE;
        auto unit = [&](size_t i) {
            return bigEndian ? (bytes[i] << 8 | bytes[i + 1]) : (bytes[i + 1] << 8 | bytes[i]);
        };
        size_t w = 2;
        size_t r = 2;
        while (r + 1 < size) {
            if (unit(r) == 0x0D && r + 3 < size && unit(r + 2) == 0x0A) {
                r += 2;
                continue;
            }
            data[w] = data[r];
            data[w + 1] = data[r + 1];
            w += 2;
            r += 2;
        }
        return w;
    }
    size_t w = 0;
    for (size_t r = 0; r < size; ++r) {
        if (data[r] == '\r' && r + 1 < size && data[r + 1] == '\n')
            continue;
        data[w++] = data[r];
    }
    return w;
}

} // namespace

CString CLanguageMgr::DefaultPath() {
    CString folder =
        g_programDirectoryForTesting.IsEmpty() ? GetExeDirectory() : g_programDirectoryForTesting;
    return folder + L"Language/chs.lng";
}

CString CLanguageMgr::ConfiguredPath() {
    // Read access is all this needs; asking for write access as well would fail where the user may
    // not change the machine's settings, and the saved choice would be ignored.
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return CString();
    CString path;
    wchar_t buffer[kPathChars];
    DWORD type = 0;
    DWORD size = sizeof buffer;
    LSTATUS status = RegQueryValueExW(key, kLanguageValue, nullptr, &type,
                                      reinterpret_cast<LPBYTE>(buffer), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        return CString();
    const size_t chars = size / sizeof(wchar_t);
    if (chars == 0 || buffer[chars - 1] != L'\0')
        return CString(); // not terminated: not taken
    path = buffer;
    return path;
}

BOOL CLanguageMgr::Load() {
    CString path = ConfiguredPath();
    if (path.IsEmpty() || !PathFileExistsW(path))
        path = DefaultPath();

    size_t size = 0;
    char* data = ReadWholeFile(path, &size);
    if (!data)
        return FALSE;
    size = NormaliseLineEnds(data, size);
    XmlNode* document = XmlParseBuffer(data, static_cast<uint32_t>(size));
    if (!document) {
        std::free(data);
        return FALSE;
    }
    reinterpret_cast<XmlDocument*>(document)->inputLength = -1; // the document owns the text

    XmlFree(m_document);
    m_document = document;
    m_formData = XmlGetPath(m_document, "FORM_DATA", -1);
    m_path = path;
    return TRUE;
}

CLanguageMgr::~CLanguageMgr() {
    Unload();
}

void CLanguageMgr::Unload() {
    XmlFree(m_document);
    m_document = nullptr;
    m_formData = nullptr;
    m_path.Empty();
}

CString CLanguageMgr::GetString(LPCSTR form, LPCSTR key, LPCWSTR defaultText) const {
    CString result(defaultText);
    XmlNode* formNode = XmlGetPath(m_formData, form, -1);
    XmlNode* keyNode = XmlGetPath(formNode, key, -1);
    if (formNode && keyNode)
        result = Utf8ToWide(CStringA(keyNode->text));
    return result;
}

CString CLanguageMgr::GetString(LPCSTR, LPCSTR, int, int, LPCWSTR defaultText) const {
    return CString(defaultText);
}

XmlNode* CLanguageMgr::GetFormData() const {
    return m_document ? XmlGetPath(m_document, "FORM_DATA", -1) : nullptr;
}

CString CLanguageMgr::LoadResString(UINT id) {
    wchar_t buffer[kResStringChars];
    buffer[0] = L'\0';
    LoadTableString(id, buffer, kResStringChars);
    if (const CLanguageMgr* language = GetInstance())
        return language->GetString(kStringTableForm, StringTableKey(id), buffer);
    return CString(buffer);
}

CStringA CLanguageMgr::StringTableKey(UINT id) {
    CStringA key;
    key.Format("ID_%u", id);
    return key;
}

void CLanguageMgr::SetProgramDirectoryForTesting(const CString& folder) {
    g_programDirectoryForTesting = folder;
}
