// Finds where an H.264 access unit ends in an Annex B byte stream: at the first slice of the next
// picture (first_mb_in_slice not above the previous slice's) or at a sequence or picture
// parameter set or access unit delimiter that follows a slice.
#pragma once

#include <platform/types.h>

#include <cstddef>
#include <cstdint>

// State of one scan.
struct AccessUnitScan {
    BOOL SliceSeen = FALSE;
    int32_t End = 0;     // byte offset where the access unit that starts at data[0] ends
    int32_t FirstMb = 0; // first_mb_in_slice of the last slice seen
};

// A scan never looks further than this many bytes.
constexpr uint32_t kAccessUnitScanLimit = 0x7FFFF;

// The Exp-Golomb code number (ue(v)) at the start of `p`, read from a 32-bit big-endian word.
// Bytes past `available` read as zero. A word of 32 zero bits holds no code: 0xFFFFFFFF.
uint32_t ReadUe(const uint8_t* p, size_t available);

// 0 when the end of the access unit that starts at data[0] was found (state->End), -1 when the
// data ended first (state->End = length) or for null data or a length of 4 or less.
int32_t FindAccessUnitEnd(const uint8_t* data, uint32_t length, AccessUnitScan* state);
