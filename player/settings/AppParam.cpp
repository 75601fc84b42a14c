/*
 * Moves the player's settings between a CAppParam object and the registry, and answers two GPS
 * questions from whichever of them is at hand. Key owns the registry handle for the length of one
 * Load or Save and closes it on every return path. The GPS functions prefer the live instance, so
 * changes not yet saved already count there.
 */
#include "player/settings/AppParam.h"

#include <platform/registry.h>

#include <vector>

namespace {

constexpr wchar_t kLanguage[] = L"Language";
constexpr wchar_t kGpsCalib[] = L"GPSCalib";
constexpr wchar_t kGpsTrack[] = L"GPSTrack";
constexpr wchar_t kAudioChannel[] = L"AudioCHN";

class Key {
public:
    Key() = default;
    ~Key() {
        if (m_key)
            RegCloseKey(m_key);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    bool Open(REGSAM access) {
        return RegOpenKeyExW(HKEY_LOCAL_MACHINE, kAppParamKey, 0, access, &m_key) == ERROR_SUCCESS;
    }
    bool Create() {
        return RegCreateKeyExW(HKEY_LOCAL_MACHINE, kAppParamKey, 0, nullptr, 0,
                               KEY_READ | KEY_WRITE, nullptr, &m_key, nullptr) == ERROR_SUCCESS;
    }
    HKEY get() const { return m_key; }

    // The DWORD value, or `fallback` when it is absent or of another type.
    int ReadDword(LPCWSTR name, int fallback) const {
        DWORD type = 0, value = 0, size = sizeof value;
        if (RegQueryValueExW(m_key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&value),
                             &size) != ERROR_SUCCESS ||
            type != REG_DWORD || size != sizeof value)
            return fallback;
        return static_cast<int>(value);
    }
    bool WriteDword(LPCWSTR name, int value) const {
        const DWORD v = static_cast<DWORD>(value);
        return RegSetValueExW(m_key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v),
                              sizeof v) == ERROR_SUCCESS;
    }

private:
    HKEY m_key = nullptr;
};

} // namespace

BOOL CAppParam::Load() {
    Key key;
    if (!key.Open(KEY_READ))
        return FALSE;
    std::vector<wchar_t> text(kLanguageBufferChars, L'\0');
    DWORD type = 0;
    // The registry counts in bytes, not characters. A longer value makes the query fail, and
    // m_language then stays as it was.
    DWORD size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (RegQueryValueExW(key.get(), kLanguage, nullptr, &type,
                         reinterpret_cast<LPBYTE>(text.data()), &size) == ERROR_SUCCESS &&
        type == REG_SZ) {
        // Stored strings need not end in a terminator, so one is forced before the buffer is read
        // as a C string.
        text.back() = L'\0';
        m_language = text.data();
    }
    m_gpsCalib = key.ReadDword(kGpsCalib, 1);
    m_gpsTrack = key.ReadDword(kGpsTrack, 0);
    m_audioChannel = key.ReadDword(kAudioChannel, 0);
    return TRUE;
}

BOOL CAppParam::Save() const {
    Key key;
    // Create is tried only when the key cannot be opened, as on a first save.
    if (!key.Open(KEY_READ | KEY_WRITE) && !key.Create())
        return FALSE;
    const std::wstring language(m_language.GetString());
    bool ok = RegSetValueExW(
                  key.get(), kLanguage, 0, REG_SZ, reinterpret_cast<const BYTE*>(language.c_str()),
                  static_cast<DWORD>((language.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    // The write stands left of `&& ok` so that it is tried even after an earlier one failed. One
    // bad value thus does not keep the others from being stored, yet the result still reports it.
    ok = key.WriteDword(kGpsCalib, m_gpsCalib) && ok;
    ok = key.WriteDword(kGpsTrack, m_gpsTrack) && ok;
    ok = key.WriteDword(kAudioChannel, m_audioChannel) && ok;
    return ok ? TRUE : FALSE;
}

// Any nonzero value counts as on. Without an instance each call reads the registry again, and
// Load's result can be ignored because a key that does not open leaves the field at its default of
// 1.
bool GpsCalibrationEnabled() {
    if (const CAppParam* param = CSingleton<CAppParam>::GetInstance())
        return param->m_gpsCalib != 0;
    CAppParam defaults;
    defaults.Load();
    return defaults.m_gpsCalib != 0;
}

bool GpsTrackEnabled() {
    if (const CAppParam* param = CSingleton<CAppParam>::GetInstance())
        return param->m_gpsTrack != 0;
    CAppParam defaults;
    defaults.Load();
    return defaults.m_gpsTrack != 0;
}
