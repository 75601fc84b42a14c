#include "player/map/MapSettings.h"

#include "player/settings/AppParam.h"

#include <platform/registry.h>
#include <platform/text.h>

#include <vector>

namespace {

class RegKey {
public:
    RegKey() {
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPlayerSettingsKey, 0, KEY_READ, &m_key) !=
            ERROR_SUCCESS) {
            m_key = nullptr;
        }
    }
    ~RegKey() {
        if (m_key) {
            RegCloseKey(m_key);
        }
    }
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;
    HKEY get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

} // namespace

bool ReadGpsCalibration() {
    return GpsCalibrationEnabled();
}

std::string ReadMapDataKey() {
    RegKey key;
    DWORD type = 0, size = 0;
    if (!key.get() ||
        RegQueryValueExW(key.get(), L"MapDataKey", nullptr, &type, nullptr, &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ || size < sizeof(wchar_t)) {
        return kDefaultMapDataKey;
    }
    std::vector<wchar_t> text(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key.get(), L"MapDataKey", nullptr, &type,
                         reinterpret_cast<LPBYTE>(text.data()), &size) != ERROR_SUCCESS) {
        return kDefaultMapDataKey;
    }
    const std::string out = plat::WideToUtf8(text.data());
    return out.empty() ? kDefaultMapDataKey : out;
}
