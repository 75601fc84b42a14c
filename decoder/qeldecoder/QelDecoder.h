// The exported C interface of libQelDecoder.so: library start and end, per-port media streams with
// the file-information query, and sync groups of channel files played on one clock.
//
// Paths are wide strings; the files are found on disk under their UTF-8 names. Groups and
// streams are addressed by int ids. Every function but QELNET_Stream_GetFileInfo and
// QELNET_Stream_RegisterDrawFun returns 0 (or does nothing) before QELNET_Decoder_Init and for an
// unknown group or port. Callbacks run on the library's threads.
#pragma once

#include "decoder/common/MediaFormat.h"
#include "decoder/qeldecoder/NetStreamFormat.h"

#include <platform/types.h>

#include <cstdint>

#define QELNET_API extern "C" __attribute__((visibility("default")))

// (0, GpsRecord bytes, 35, user); the record is valid only during the call.
typedef void(CALLBACK* QELNET_GPS_CALLBACK)(int32_t reserved, const uint8_t* record, int32_t length,
                                            void* user);
// Accepted by QELNET_Stream_SetAudioDataCallBack, which stores nothing.
typedef void(CALLBACK* QELNET_AUDIO_CALLBACK)(const uint8_t* pcm, int32_t length, void* user);

// ---- Library ------------------------------------------------------------------------------------
QELNET_API BOOL QELNET_Decoder_Init(void);
QELNET_API BOOL QELNET_Decoder_Cleanup(void);

// ---- Streams ------------------------------------------------------------------------------------
QELNET_API BOOL QELNET_Stream_OpenFile(int32_t port, HWND window, const VideoMargins* margins,
                                       const wchar_t* path);
QELNET_API BOOL QELNET_Stream_OpenNet(int32_t port, HWND window, const VideoMargins* margins,
                                      const NetStreamInfo* info, int32_t infoLength);
QELNET_API int32_t QELNET_Stream_InputData(int32_t port, const uint8_t* packet, int32_t length);
QELNET_API void QELNET_Stream_Close(int32_t port);
QELNET_API BOOL QELNET_Stream_Play(int32_t port);
QELNET_API BOOL QELNET_Stream_Stop(int32_t port);
QELNET_API BOOL QELNET_Stream_Pause(int32_t port);
QELNET_API BOOL QELNET_Stream_Resume(int32_t port);
QELNET_API int32_t QELNET_Stream_GetSpeed(int32_t port);
QELNET_API BOOL QELNET_Stream_SetSpeed(int32_t port, int32_t level);
QELNET_API BOOL QELNET_Stream_CapturePicture(int32_t port, const wchar_t* path);
QELNET_API BOOL QELNET_Stream_SetPos(int32_t port, int32_t position);
QELNET_API int32_t QELNET_Stream_GetPos(int32_t port);
QELNET_API BOOL QELNET_Stream_SetFileEndMsg(int32_t port, HWND window, UINT message);
QELNET_API BOOL QELNET_Stream_SetVolume(int32_t port, int32_t level);
QELNET_API int32_t QELNET_Stream_GetVolume(int32_t port);
QELNET_API BOOL QELNET_Stream_PlaySound(int32_t port);
QELNET_API BOOL QELNET_Stream_StopSound(int32_t port);
QELNET_API BOOL QELNET_Stream_DrawFileFrame(int32_t port, uintptr_t first, uintptr_t second);
QELNET_API BOOL QELNET_Stream_CopyFrameData(int32_t port, uintptr_t first, uintptr_t second);
QELNET_API BOOL QELNET_Stream_RefreshPlay(int32_t port);
QELNET_API BOOL QELNET_Stream_RegisterDrawFun(int32_t port, void* drawFunction, void* user);
QELNET_API BOOL QELNET_Stream_SetAudioDataCallBack(int32_t port, QELNET_AUDIO_CALLBACK callback,
                                                   void* user);
QELNET_API BOOL QELNET_Stream_SetGPSDataCallBack(int32_t port, QELNET_GPS_CALLBACK callback,
                                                 void* user);
// Works without QELNET_Decoder_Init.
QELNET_API BOOL QELNET_Stream_GetFileInfo(const wchar_t* path, MediaFileInfo* info);

// ---- Sync groups --------------------------------------------------------------------------------
QELNET_API int32_t QELNET_SyncGroup_Create(void);
// Stops the group, then frees it.
QELNET_API void QELNET_SyncGroup_Destroy(int32_t group);
QELNET_API int32_t QELNET_SyncGroup_AddFile(int32_t group, const wchar_t* path, HWND pane,
                                            const VideoMargins* margins, MediaFileInfo* info);
QELNET_API void QELNET_SyncGroup_RemoveFile(int32_t group);
QELNET_API void QELNET_SyncGroup_SetActive(int32_t group, int32_t index);
QELNET_API int32_t QELNET_SyncGroup_GetDuration(int32_t group);
QELNET_API void QELNET_SyncGroup_SetVolume(int32_t group, int32_t level);
QELNET_API int32_t QELNET_SyncGroup_GetVolume(int32_t group);
QELNET_API void QELNET_SyncGroup_SetIFrameShift(int32_t group, int32_t on);
QELNET_API void QELNET_SyncGroup_Play(int32_t group);
QELNET_API void QELNET_SyncGroup_Pause(int32_t group);
QELNET_API void QELNET_SyncGroup_Resume(int32_t group);
QELNET_API void QELNET_SyncGroup_Stop(int32_t group);
QELNET_API int32_t QELNET_SyncGroup_GetPos(int32_t group);
QELNET_API void QELNET_SyncGroup_SetPos(int32_t group, int32_t second);
QELNET_API int32_t QELNET_SyncGroup_GetSpeed(int32_t group);
QELNET_API void QELNET_SyncGroup_SetSpeed(int32_t group, int32_t level);
QELNET_API void QELNET_SyncGroup_SetGPSDataCallBack(int32_t group, QELNET_GPS_CALLBACK callback,
                                                    void* user);
QELNET_API void QELNET_SyncGroup_SetFileEndMsg(int32_t group, HWND window, UINT message);
QELNET_API void QELNET_SyncGroup_RefreshPlay(int32_t group, int32_t index);
