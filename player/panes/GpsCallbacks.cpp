/*
 * Carries GPS records from decoder threads to a window by posting heap copies, so the decoder's
 * buffer is not needed after the callback returns.
 */
#include "player/panes/GpsCallbacks.h"

#include <platform/stream.h>
#include <platform/user.h>

#include <algorithm>
#include <cstring>

BOOL PostGpsRecord(HWND window, const uint8_t* record, int32_t length) {
    if (!window)
        return FALSE; // a null window would post to the decoder thread's own queue
    HGLOBAL block = GlobalAlloc(GMEM_FIXED, kGpsRecordBytes);
    if (!block)
        return FALSE;
    std::memset(block, 0, kGpsRecordBytes);
    // A 20-byte record leaves the last 15 bytes zero; a missing one posts an all-zero block.
    if (record && length > 0)
        std::memcpy(block, record, std::min<size_t>(static_cast<size_t>(length), kGpsRecordBytes));
    // From here the receiving window owns the block.
    if (PostMessageW(window, WM_GPS_DATA, reinterpret_cast<WPARAM>(block), 0))
        return TRUE;
    GlobalFree(block);
    return FALSE;
}

void CALLBACK FileGpsDataCallBack(const uint8_t* record, int32_t length, void* user) {
    PostGpsRecord(static_cast<HWND>(user), record, length);
}

void CALLBACK SyncGroupGpsDataCallBack(int32_t, const uint8_t* record, int32_t length, void* user) {
    PostGpsRecord(static_cast<HWND>(user), record, length);
}
