#include "player/frame/FrameTexts.h"

#include "player/frame/FrameIds.h"
#include "player/frame/FrameStrings.h"

namespace frame_texts {

namespace {

// Up to `count` characters of `token` from `start` (fewer, or none, past its end).
std::wstring_view Piece(std::wstring_view token, size_t start, size_t count) {
    return start >= token.size() ? std::wstring_view() : token.substr(start, count);
}

std::wstring_view Last(std::wstring_view token, size_t count) {
    return Piece(token, token.size() > count ? token.size() - count : 0, count);
}

// The three pieces with `separator` between them: a list row's text, made with one allocation.
CString Joined(std::wstring_view a, std::wstring_view b, std::wstring_view c, wchar_t separator) {
    std::wstring text;
    text.reserve(a.size() + b.size() + c.size() + 2);
    text.append(a);
    text += separator;
    text.append(b);
    text += separator;
    text.append(c);
    return CString(std::move(text));
}

} // namespace

CString FormatDate(std::wstring_view token) {
    return Joined(Piece(token, 0, 4), Piece(token, 4, 2), Last(token, 2), L'-');
}

CString FormatTime(std::wstring_view token) {
    return Joined(Piece(token, 0, 2), Piece(token, 2, 2), Last(token, 2), L':');
}

CString FormatDuration(uint32_t seconds) {
    CString text;
    text.Format(L"%d:%02d:%02d", static_cast<int>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return text;
}

double KnotsToKmh(double knots) {
    return knots * 1.150779 * 1.609344;
}

CString FormatSpeed(double knots) {
    CString text;
    text.Format(L"%.1fkm/h", KnotsToKmh(knots));
    return text;
}

UINT SpeedButtonId(int level) {
    if (level < -4 || level > 4)
        return 0;
    return static_cast<UINT>(static_cast<int>(frame_ids::kSpeedSlowest) + level + 4);
}

bool SpeedLevelOfButton(UINT id, int* level) {
    if (id < frame_ids::kSpeedSlowest || id > frame_ids::kSpeedFastest)
        return false;
    *level = static_cast<int>(id - frame_ids::kSpeedSlowest) - 4;
    return true;
}

UINT DescriptionStringId(int alarmType) {
    switch (alarmType) {
    case 2:
        return frame_strings::kDescFrontDoor;
    case 3:
        return frame_strings::kDescBackDoor;
    case 4:
        return frame_strings::kDescBrake;
    case 5:
        return frame_strings::kDescManual;
    default:
        return frame_strings::kDescNormal;
    }
}

} // namespace frame_texts
