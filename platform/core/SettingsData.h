// Internal: the contents of the settings store and its text form.
//
//   ; comment
//   [HKEY_LOCAL_MACHINE\Software\TOSKPlayer]
//   "Language"="/opt/suite/Language/eng.lng"
//   "GPSCalib"=dword:00000001
//   @="the key's default value"
//
// Strings are UTF-8 in double quotes with the escapes \\ \" \n \r \t and \xHH (other control
// bytes); key names escape '%', control bytes and '[' ']' as %HH. Lines that cannot be read are
// skipped, so a damaged line loses only itself.
#pragma once

#include <platform/registry.h>

#include <map>
#include <string>

namespace plat::detail {

struct SettingsValue {
    std::wstring name; // as first written; empty for the default value
    DWORD type = REG_SZ;
    std::wstring text; // REG_SZ, REG_EXPAND_SZ
    DWORD number = 0;  // REG_DWORD
};

struct SettingsKey {
    std::wstring path;                            // "HKEY_...\A\B" as first written
    std::map<std::wstring, SettingsValue> values; // by folded name
};

// Keys by folded path.
using SettingsData = std::map<std::wstring, SettingsKey>;

std::wstring FoldName(const std::wstring& name);
std::string FormatSettings(const SettingsData& data);
SettingsData ParseSettings(const std::string& text);

} // namespace plat::detail
