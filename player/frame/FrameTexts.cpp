#include "player/frame/FrameTexts.h"

#include "player/frame/FrameIds.h"
#include "player/frame/FrameStrings.h"

namespace frame_texts {

namespace {

// Up to `count` characters of `token` from `start` (fewer, or none, past its end).
CString Piece(const CString& token, int start, int count) {
    const int length = token.GetLength();
    if (start >= length || count <= 0)
        return CString();
    if (start < 0)
        start = 0;
    return token.Mid(start, count);
}

CString Last(const CString& token, int count) {
    const int length = token.GetLength();
    return Piece(token, length > count ? length - count : 0, count);
}

} // namespace

CString FormatDate(const CString& token) {
    CString text;
    text.Format(L"%s-%s-%s", Piece(token, 0, 4).GetString(), Piece(token, 4, 2).GetString(),
                Last(token, 2).GetString());
    return text;
}

CString FormatTime(const CString& token) {
    CString text;
    text.Format(L"%s:%s:%s", Piece(token, 0, 2).GetString(), Piece(token, 2, 2).GetString(),
                Last(token, 2).GetString());
    return text;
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
