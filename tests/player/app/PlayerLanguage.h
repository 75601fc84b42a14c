// The player's language texts from one of its shipped language files (resources/Language), read
// as the program reads them: the setting names the file, the language manager loads it. For as
// long as the object lives; the caller has pointed the settings store at a test folder.
#pragma once

#include "foundations/LanguageMgr.h"

#include <platform/registry.h>
#include <platform/text.h>

#include <string>

namespace playertest {

class PlayerLanguage {
public:
    explicit PlayerLanguage(const std::string& file) {
        const std::wstring path =
            plat::Utf8ToWide(std::string(QEL_SOURCE_DIR) + "/resources/Language/" + file);
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\TOSKPlayer", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr) == ERROR_SUCCESS) {
            RegSetValueExW(key, L"Language", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                           DWORD((path.size() + 1) * sizeof(wchar_t)));
            RegCloseKey(key);
        }
        CSingleton<CLanguageMgr>::CreateInstance();
        m_loaded = CLanguageMgr::GetInstance()->Load();
    }
    ~PlayerLanguage() { CSingleton<CLanguageMgr>::DestroyInstance(); }
    PlayerLanguage(const PlayerLanguage&) = delete;
    PlayerLanguage& operator=(const PlayerLanguage&) = delete;

    bool Loaded() const { return m_loaded; }

private:
    bool m_loaded = false;
};

} // namespace playertest
