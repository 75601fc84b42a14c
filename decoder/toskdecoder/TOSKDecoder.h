// The exported C interface of libTOSKDecoder.so: one player of the recordings that hold up to
// four channels in one file (versions 0x200 and 0x300), and the file-information query.
//
// Paths are wide strings; the files are found on disk under their UTF-8 names. Every function but
// QEL_GetFileInfoEx returns 0 (or does nothing) before QEL_InitDecoder. Callbacks run on the
// library's threads and must not call QEL_OpenFile (it fails there); QEL_Stop, QEL_CloseFile and
// QEL_ReleaseDecoder from a callback do not wait for the calling thread: the threads end once the
// callback has returned, and the file is closed (and the player freed) right after, on a thread
// of the library's own.
#pragma once

#include "decoder/common/MediaFormat.h"

#include <platform/types.h>

#include <cstdint>

#define QEL_API extern "C" __attribute__((visibility("default")))

// (GpsRecord bytes, 35, user) at most about once a second; the record is valid during the call.
typedef void(CALLBACK* QEL_GPSDataCallBack)(const uint8_t* record, int32_t length, void* user);
// (16-bit mono 8000 Hz samples, length in bytes, user) for every decoded block just before it
// is played.
typedef void(CALLBACK* QEL_AudioDataCallBack)(const int16_t* pcm, int32_t bytes, void* user);

// ---- Library ------------------------------------------------------------------------------------
QEL_API BOOL QEL_InitDecoder(const wchar_t* path);
// Closes the open recording, then releases the player.
QEL_API BOOL QEL_ReleaseDecoder(void);

// ---- The recording ------------------------------------------------------------------------------
// margins may be NULL (no margins). The recorded channels draw, in channel order, into the windows.
QEL_API BOOL QEL_OpenFile(const wchar_t* path, const VideoMargins* margins, HWND window1,
                          HWND window2, HWND window3, HWND window4);
QEL_API void QEL_CloseFile(void);
// n: 1-based among the recorded channels; that channel's sound plays.
QEL_API void QEL_SetActivePort(int32_t n);
QEL_API BOOL QEL_Play(void);
QEL_API BOOL QEL_Stop(void);
QEL_API BOOL QEL_Pause(void);
QEL_API BOOL QEL_Resume(void);
// port: channel 1 to 4; a BMP file whatever the extension.
QEL_API BOOL QEL_CapturePicture(int32_t port, const wchar_t* path);
QEL_API int32_t QEL_GetPlaySpeed(void);
QEL_API void QEL_SetPlaySpeed(int32_t level);
QEL_API BOOL QEL_SetPlayPos(int32_t second);
QEL_API int32_t QEL_GetPlayPos(void);
// Posted with wParam 0 and lParam 0 once when the recording has played to its end.
QEL_API BOOL QEL_SetFileEndMsg(HWND window, UINT message);
// 0 to 100.
QEL_API BOOL QEL_SetVolume(int32_t level);
// Hundredths of a decibel: 0 full, -10000 silent.
QEL_API int32_t QEL_GetVolume(void);
QEL_API BOOL QEL_StopSound(void);
QEL_API BOOL QEL_PlaySound(void);
// port: channel 1 to 4.
QEL_API BOOL QEL_DrawFileFrame(int32_t port, HDC dc, const POINT* at);
// port 65 to 68: channel 1 to 4's current picture, 352 x 288 pixels of blue, green and red, rows of
// 1056 bytes from the bottom of the picture up (304128 bytes). *length: the buffer's capacity on
// entry, the picture's size on return. 0 when there is no such picture or the buffer is too small.
QEL_API BOOL QEL_CopyFrameData(int32_t port, void* buffer, int32_t* length);
// port: channel 1 to 4; redraws its last picture while paused.
QEL_API void QEL_RefreshPlay(int32_t port);
QEL_API BOOL QEL_SetAudioDataCallBack(QEL_AudioDataCallBack callback, void* user);
QEL_API BOOL QEL_SetGPSDataCallBack(QEL_GPSDataCallBack callback, void* user);

// ---- Information --------------------------------------------------------------------------------
// Works without QEL_InitDecoder and does not clear `info` first. Reads the file without opening it
// for writing; a missing or implausible duration is estimated and, when the file can be written
// and nobody holds it, stored in its trailer (rewritten in place when there is one, keeping its
// index fields; appended when there is none). 0 for files that are not recordings of version
// 0x200 or 0x300 or hold no video among their first 100 frames.
QEL_API BOOL QEL_GetFileInfoEx(const wchar_t* path, MediaFileInfoEx* info);
// The open recording's information; 0 for NULL.
QEL_API BOOL QEL_GetFileInfo(MediaFileInfoEx* info);
