/*
 * Reads the map's settings: the calibration switch comes from the settings object, the two texts
 * straight from the registry. Each text is read afresh on every call, and an empty result is
 * replaced by its default.
 */
#include "player/map/MapSettings.h"

#include "player/settings/AppParam.h"

#include <platform/registry.h>
#include <platform/text.h>

#include <vector>

namespace {

// Holds the settings key open for one read and closes it on every return path. When the key cannot
// be opened the handle is null, which ReadText treats as an absent value.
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

namespace {

// A REG_SZ value; empty when absent, empty or of another type.
std::wstring ReadText(const wchar_t* name) {
    RegKey key;
    DWORD type = 0, size = 0;
    if (!key.get() ||
        RegQueryValueExW(key.get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ || size < sizeof(wchar_t)) {
        return {};
    }
    // The size is in bytes; the extra zero element ends the text even when the stored value has no
    // terminator.
    std::vector<wchar_t> text(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key.get(), name, nullptr, &type, reinterpret_cast<LPBYTE>(text.data()),
                         &size) != ERROR_SUCCESS) {
        return {};
    }
    return text.data();
}

} // namespace

std::string ReadMapDataKey() {
    const std::string out = plat::WideToUtf8(ReadText(L"MapDataKey").c_str());
    return out.empty() ? kDefaultMapDataKey : out;
}

std::wstring ReadMapTileUrl() {
    const std::wstring url = ReadText(L"MapTileUrl");
    return url.empty() ? kDefaultMapTileUrl : url;
}
