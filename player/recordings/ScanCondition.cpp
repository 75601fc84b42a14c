/*
 * Decides from a recording's title alone whether it matches the chosen day, time window and alarm
 * types. The title is split into tokens, whose shape is checked before their numbers are read.
 */
#include "player/recordings/ScanCondition.h"

#include "player/recordings/RecordingName.h"

#include <string>
#include <vector>

namespace {

int SecondsOfDay(const SYSTEMTIME& t) {
    return t.wHour * 3600 + t.wMinute * 60 + t.wSecond;
}

bool AllDigits(const std::wstring& text, size_t count) {
    if (text.size() != count)
        return false;
    for (wchar_t c : text)
        if (c < L'0' || c > L'9')
            return false;
    return true;
}

} // namespace

bool ScanCondition::Accepts(LPCWSTR title) const {
    if (!filter)
        return true;
    const std::vector<std::wstring> tokens = SplitRecordingTitle(title ? title : L"");
    // With the exact lengths and digits assured, the substr calls below stay in range and
    // AtoiPrefix never meets a sign or a blank.
    if (tokens.size() < 3 || !AllDigits(tokens[1], 8) || !AllDigits(tokens[2], 6))
        return false;
    const std::wstring& day = tokens[1];
    if (AtoiPrefix(day.substr(0, 4)) != date.wYear || AtoiPrefix(day.substr(4, 2)) != date.wMonth ||
        AtoiPrefix(day.substr(6, 2)) != date.wDay)
        return false;
    const std::wstring& time = tokens[2];
    const int seconds = AtoiPrefix(time.substr(0, 2)) * 3600 + AtoiPrefix(time.substr(2, 2)) * 60 +
                        AtoiPrefix(time.substr(4, 2));
    // Both ends count, and a window that starts later than it ends matches nothing.
    if (seconds < SecondsOfDay(startTime) || seconds > SecondsOfDay(endTime))
        return false;
    int type = 0;
    if (tokens.size() > 4 && !tokens[4].empty()) {
        // The last character of the fifth token is the type: "13" gives 3, which is looked up at
        // alarmTypes[1]. A missing token or a last character that is no digit gives 0, which
        // passes.
        const wchar_t last = tokens[4].back();
        type = (last >= L'0' && last <= L'9') ? last - L'0' : 0;
    }
    if (type >= 2 && type <= 5)
        return alarmTypes[static_cast<size_t>(type - 2)] != FALSE;
    return true;
}
