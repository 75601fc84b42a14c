// The information query of the multi-channel recordings, with the repair of a missing or
// implausible duration.
//
// The recording is read without being opened for writing, so recordings on read-only media, or
// held open by a player, still give their information. The duration (from the trailer) is
// estimated when it is 0 or at least 4000 s: from the first video frame among the first 100
// frames and a video frame near the end (the last 50 passed over, and one more after every
// comparison that fails). A plausible estimate is written back only when the file can be opened
// for writing and nobody else holds it (this process's open files, or any process's hold on the
// recording): an existing trailer gets its Duration rewritten in place, keeping its index fields;
// a file without one gets a 20-byte trailer {magics, Duration, 0, 0} appended. Files of versions
// other than 0x200 and 0x300 are refused and never written.
#pragma once

#include "decoder/common/MediaFormat.h"

#include <platform/types.h>

namespace tosk {

// Estimates below this many seconds are plausible; a trailer Duration of 0 or this much or more
// is estimated anew.
constexpr uint32_t kPlausibleDuration = 4000;
// Video frames at the end of the file passed over before the estimate compares.
constexpr int kEstimateSkippedFrames = 50;

// Fills the fields the file gives; fields it does not give keep the caller's values. 0 when the
// file cannot be read, is not a recording of version 0x200 or 0x300, or holds no video frame
// among its first 100 frames.
BOOL GetFileInfoEx(const wchar_t* path, MediaFileInfoEx* out);

} // namespace tosk
