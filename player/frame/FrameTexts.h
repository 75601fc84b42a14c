// The texts the main window shows for recordings and GPS records: dates and times from a
// recording name's tokens, durations and positions, speeds, and the speed button of a level.
#pragma once

#include <platform/cstring.h>
#include <platform/types.h>

#include <cstdint>
#include <string_view>

namespace frame_texts {

// "%s-%s-%s" from a YYYYMMDD token: its first four characters, the next two, the last two.
CString FormatDate(std::wstring_view token);
// "%s:%s:%s" from a HHMMSS token: its first two characters, the next two, the last two.
CString FormatTime(std::wstring_view token);
// "%d:%02d:%02d" from seconds; the hours are not limited to two digits.
CString FormatDuration(uint32_t seconds);
// What a reset position or duration label shows.
inline constexpr const wchar_t* kResetTime = L"00:00:00";

// Knots to km/h as the recorders' speed is shown: knots x 1.150779 (mph) x 1.609344.
double KnotsToKmh(double knots);
// "%.1fkm/h" of the km/h value of `knots`.
CString FormatSpeed(double knots);

// The speed check button of a level (-4 .. 4): 10501 + level + 4; 0 outside that range.
UINT SpeedButtonId(int level);
// The level of a speed check button; false for an id outside 10501 .. 10509.
bool SpeedLevelOfButton(UINT id, int* level);

// The description string id of an alarm type (2 to 5: 31201 to 31204; others: 31205).
UINT DescriptionStringId(int alarmType);

} // namespace frame_texts
