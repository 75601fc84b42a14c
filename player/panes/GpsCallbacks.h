// The GPS callbacks given to the decoders. They run on decoder threads and touch no window: each
// copies the record into a new 35-byte block (GlobalAlloc, zeroed, at most 35 bytes copied) and
// posts it as WM_GPS_DATA (wParam: the block) to the window given as the user value, which frees
// it with GlobalFree. A block whose post fails (the window is gone) is freed here.
#pragma once

#include <platform/types.h>

#include <cstdint>

constexpr UINT WM_GPS_DATA = 0x1500;
constexpr size_t kGpsRecordBytes = 35;

// TRUE when the block was posted.
BOOL PostGpsRecord(HWND window, const uint8_t* record, int32_t length);

// For TOSKDecoder (user: the window).
void CALLBACK FileGpsDataCallBack(const uint8_t* record, int32_t length, void* user);
// For QelDecoder (user: the window).
void CALLBACK SyncGroupGpsDataCallBack(int32_t reserved, const uint8_t* record, int32_t length,
                                       void* user);
