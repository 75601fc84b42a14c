// The two player settings the map correction needs, under the player's key (HKEY_LOCAL_MACHINE
// "Software\TOSKPlayer"). "GPSCalib" belongs to the player's settings object (CAppParam,
// player/settings/AppParam.h): ReadGpsCalibration asks it, or the store before it exists.
//
//   "GPSCalib"    REG_DWORD  non-zero: live positions are corrected (default 1; a value of any
//                            other type counts as absent)
//   "MapDataKey"  REG_SZ     key text of "MapData.dat" (default kDefaultMapDataKey)
//   "MapTileUrl"  REG_SZ     the map page's tile server, an http or https URL template with
//                            {z}, {x} and {y} (default kDefaultMapTileUrl); the map page may
//                            reach this server's host and no other; "none" shows no tiles
//
// The key is obfuscation, not protection: its default ships with the program, and the file is
// made with it. It is read here and handed to the codec only; never log or show it.
#pragma once

#include <string>

inline constexpr wchar_t kPlayerSettingsKey[] = L"Software\\TOSKPlayer";
inline constexpr wchar_t kDefaultMapTileUrl[] = L"https://tile.openstreetmap.org/{z}/{x}/{y}.png";
inline constexpr char kDefaultMapDataKey[] = "{5A7D0F31-94B6-4E0A-9D17-6B0E8A4F1D93}";

bool ReadGpsCalibration();
// The key text as the bytes handed to the codec (UTF-8).
std::string ReadMapDataKey();
std::wstring ReadMapTileUrl();
