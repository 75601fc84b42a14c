// The player's four persistent settings, kept in the settings store under HKEY_LOCAL_MACHINE
// "Software\TOSKPlayer":
//
//   "Language"  REG_SZ     full path of the chosen ".lng" file (default empty)
//   "GPSCalib"  REG_DWORD  1: GPS positions get the map-offset correction (default 1)
//   "GPSTrack"  REG_DWORD  1: show the GPS track (default 0)
//   "AudioCHN"  REG_DWORD  audio channel choice: 0 automatic, 1..4 that channel (default 0)
//
// Start-up creates and loads the instance, the options dialog changes and saves it, shutdown
// destroys it. The map correction asks GpsCalibrationEnabled() and the map page GpsTrackEnabled(),
// which fall back to the store while no instance exists.
#pragma once

#include "foundations/Singleton.h"

#include <platform/cstring.h>
#include <platform/types.h>

inline constexpr wchar_t kAppParamKey[] = L"Software\\TOSKPlayer";

class CAppParam : public CSingleton<CAppParam> {
public:
    // Characters of the "Language" value that Load takes, terminator included.
    static constexpr DWORD kLanguageBufferChars = 10204;

    CAppParam() = default;
    ~CAppParam() override = default;

    // Reads the key (read access only). FALSE, with every field unchanged, when the key cannot be
    // opened. A "Language" value that is absent, of another type or too long keeps the field; a
    // DWORD value that is absent or of another type sets the field to its default.
    BOOL Load();
    // Writes the four values, creating the key when needed. FALSE when any of them could not be
    // written: the caller tells the user that the options last only until the program ends.
    BOOL Save() const;

    CString m_language;
    int m_gpsCalib = 1;
    int m_gpsTrack = 0;
    int m_audioChannel = 0;
};

// The GPS-correction setting: the instance's value when it exists, otherwise read from the store
// (default on).
bool GpsCalibrationEnabled();
// The GPS-track setting (the map's trails): the instance's value when it exists, otherwise read
// from the store (default off).
bool GpsTrackEnabled();
