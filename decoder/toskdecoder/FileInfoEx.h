// The information query of the multi-channel recordings, with the repair of a missing or
// implausible duration.
//
// The recording is read without being opened for writing, so recordings on read-only media, or
// held open by a player, still give their information. The duration comes from the trailer, or
// for a version 0x300 file without one from its ".idx" side file; it is estimated when it is 0
// or at least 4000 s: from the first video frame among the first 100 frames and a video frame
// near the end (the last 50 passed over, and one more after every comparison that fails).
//
// A plausible estimate is written back only when that cannot lose or corrupt anything: never
// for a recording indexed by a side file, a recording with the read-only attribute, or one that
// anybody else has open (a reader of either library, in any process, holds it shared; a copy or
// a recorder still writing it keeps the write lease from being granted). An existing trailer
// gets its Duration rewritten in place, keeping its index fields; a file without one gets a
// 20-byte trailer {magics, Duration, 0, 0} appended. The Duration written is the estimate, or the
// span to the last video frame when that is longer and plausible: the readers take that span
// from a recording without a trailer, and the repair must not make them report less. A recording
// left alone still reports its information. Files of versions other than 0x200 and 0x300, and
// anything but a regular file, are refused and never written.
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
