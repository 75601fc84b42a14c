// The decoder calls the video panes make, behind one interface: the real one forwards to
// libQelDecoder.so (sync groups of per-channel files) and libTOSKDecoder.so (one single-file
// recording at a time); tests put a recording fake in its place.
#pragma once

#include "decoder/qeldecoder/QelDecoder.h"
#include "decoder/toskdecoder/TOSKDecoder.h"

class IPlaybackDecoders {
public:
    virtual ~IPlaybackDecoders() = default;

    // QelDecoder sync groups.
    virtual int SyncGroupCreate() = 0;
    virtual void SyncGroupDestroy(int group) = 0;
    virtual int SyncGroupAddFile(int group, LPCWSTR path, HWND pane, const VideoMargins* margins,
                                 MediaFileInfo* info) = 0;
    virtual void SyncGroupSetGpsCallback(int group, QELNET_GPS_CALLBACK callback, void* user) = 0;
    virtual void SyncGroupSetFileEndMsg(int group, HWND window, UINT message) = 0;
    virtual void SyncGroupPlay(int group) = 0;
    virtual void SyncGroupStop(int group) = 0;
    virtual void SyncGroupPause(int group) = 0;
    virtual void SyncGroupResume(int group) = 0;
    virtual int SyncGroupGetPos(int group) = 0;
    virtual void SyncGroupSetPos(int group, int seconds) = 0;
    virtual void SyncGroupSetSpeed(int group, int level) = 0;
    virtual int SyncGroupGetSpeed(int group) = 0;
    virtual void SyncGroupSetVolume(int group, int volume) = 0;
    virtual int SyncGroupGetVolume(int group) = 0;
    virtual void SyncGroupSetActive(int group, int file) = 0;
    virtual void SyncGroupRefreshPlay(int group, int file) = 0;

    // TOSKDecoder's single player.
    virtual BOOL FileOpen(LPCWSTR path, const VideoMargins* margins, HWND pane1, HWND pane2,
                          HWND pane3, HWND pane4) = 0;
    virtual void FileClose() = 0;
    virtual BOOL FilePlay() = 0;
    virtual BOOL FilePause() = 0;
    virtual BOOL FileResume() = 0;
    virtual int FileGetPos() = 0;
    virtual BOOL FileSetPos(int seconds) = 0;
    virtual void FileSetSpeed(int level) = 0;
    virtual int FileGetSpeed() = 0;
    virtual BOOL FileSetVolume(int volume) = 0;
    virtual int FileGetVolume() = 0;
    virtual void FileSetActivePort(int channel) = 0;
    virtual void FileRefreshPlay(int channel) = 0;
    virtual BOOL FileSetGpsCallback(QEL_GPSDataCallBack callback, void* user) = 0;
    virtual BOOL FileSetFileEndMsg(HWND window, UINT message) = 0;
};

// The decoder libraries themselves (initialised by the player's start-up).
IPlaybackDecoders& LibraryDecoders();
