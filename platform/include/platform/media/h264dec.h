// The H.264 decoder interface the decoder libraries were written against: create a decoder, feed
// it one Annex B access unit at a time, get at most one picture back per unit, destroy it.
// Underneath is libavcodec, run single-threaded with low delay so that a unit that completes a
// picture returns that picture from the same call.
#pragma once

#include <platform/types.h>

// The creation block: eight words. They are hints: the stream's own parameter sets decide the
// picture size, and callers check the size of every picture they get.
struct Hi264DecParams {
    UINT Reserved0;
    UINT Reserved1;
    UINT WidthInBlocks;  // picture width / 16 the caller expects
    UINT HeightInBlocks; // picture height / 16 the caller expects
    UINT RateHint;       // 2, or the channel's frames per second
    UINT RefFramesHint;  // 16
    void* UserData;      // unused, NULL
    UINT Reserved7;
};

// A decoded picture, valid until the next call on the same decoder. 4:2:0 planes; rows of the
// planes are StrideY and StrideUV bytes apart, which is usually more than the width.
struct Hi264DecPicture {
    const BYTE* Y;
    const BYTE* U;
    const BYTE* V;
    UINT Width;
    UINT Height;
    UINT StrideY;
    UINT StrideUV;
};

using HI264DEC = void*;

// Results of Hi264DecAU.
#define HI264DEC_OK 0          // a picture is in *picture
#define HI264DEC_NEED_MORE 1   // the unit was taken; no picture completed
#define HI264DEC_ERR_ARG (-1)  // bad handle or arguments
#define HI264DEC_ERR_DATA (-2) // the unit is damaged or not H.264; nothing was shown
#define HI264DEC_ERR_MEMORY (-3)

// Flags of Hi264DecAU.
#define HI264DEC_FLAG_FLUSH 0x1 // forget all reference pictures first (after a seek)

// NULL when the block is missing or the decoder cannot be made.
HI264DEC Hi264DecCreate(const Hi264DecParams* params);

// Decodes one access unit. `timestampLow`/`High` travel with the picture and are not
// interpreted. A unit of length 0 (or a NULL unit) only applies the flags.
int Hi264DecAU(HI264DEC decoder, const BYTE* unit, UINT length, UINT timestampLow,
               UINT timestampHigh, Hi264DecPicture* picture, UINT flags);

void Hi264DecDestroy(HI264DEC decoder);
