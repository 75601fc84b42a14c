// Recording file names as the recorders write them:
//
//     PPP_YYYYMMDD_HHMMSS_TT_AA.h264      (exactly 30 characters)
//
// PPP is "QEL" or "KRV" and the extension "h264", both compared without regard to case. "N0" as
// TT (any case) marks a file of the older single-file format; anything else is one channel of a
// recording in per-channel files. These names come from cards and folders the user picks: the
// checks below read only inside the name and never fail on odd input.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr size_t kRecordingNameLength = 30;
// Files of this size or smaller are never recordings.
inline constexpr uint64_t kRecordingMinimumBytes = 100;

// True when the name (with extension) is a recording's file name.
bool IsRecordingFileName(std::wstring_view name);
// True for a recording file name of the per-channel format (TT is not "N0").
bool IsPerChannelFileName(std::wstring_view name);

// The tokens of a title split at '_' as strtok splits: runs of separators count as one and empty
// tokens are skipped.
std::vector<std::wstring> SplitRecordingTitle(std::wstring_view title);
// The same tokens as views into `title`, without copying: the first `max` go to `tokens`; returns
// how many tokens the title has in all.
size_t RecordingTitleTokens(std::wstring_view title, std::wstring_view* tokens, size_t max);

// The integer at the start of `text` as atoi reads it (leading blanks, a sign, digits; 0 when
// there are none). Only short fields are read: more than nine digits are not taken.
int AtoiPrefix(std::wstring_view text);

// Year * 10^12 + month * 10^8 + day * 10^6 + hour * 10^4 + minute * 100 + second from the date
// token (YYYYMMDD: first four, next two, last two characters) and the time token (HHMMSS: first
// two, next two, last two), in 64-bit arithmetic.
uint64_t RecordingStartKey(std::wstring_view date, std::wstring_view time);
