/*
 * Forwards the playback interface to the decoder libraries, one library call per method, with
 * arguments and results passed on unchanged. There are two families: the group calls name a sync
 * group by the number SyncGroupCreate returned, while the file calls carry no handle and rely on
 * the library's own state. Callers see only the interface and get the object from LibraryDecoders.
 */
#include "player/panes/PlaybackDecoders.h"

namespace {

// Holds no data of its own, so order of calls, valid group numbers and value ranges are left to
// the caller and the libraries.
class Libraries final : public IPlaybackDecoders {
public:
    int SyncGroupCreate() override { return QELNET_SyncGroup_Create(); }
    void SyncGroupDestroy(int group) override { QELNET_SyncGroup_Destroy(group); }
    int SyncGroupAddFile(int group, LPCWSTR path, HWND pane, const VideoMargins* margins,
                         MediaFileInfo* info) override {
        return QELNET_SyncGroup_AddFile(group, path, pane, margins, info);
    }
    // `user` comes back untouched in the callback. SyncGroupGpsDataCallBack casts it to HWND, so a
    // window handle must be given with that function.
    void SyncGroupSetGpsCallback(int group, QELNET_GPS_CALLBACK callback, void* user) override {
        QELNET_SyncGroup_SetGPSDataCallBack(group, callback, user);
    }
    void SyncGroupSetFileEndMsg(int group, HWND window, UINT message) override {
        QELNET_SyncGroup_SetFileEndMsg(group, window, message);
    }
    // The group's playback controls return nothing, so a caller cannot learn of a failure here;
    // the file versions of play, pause and resume return a BOOL.
    void SyncGroupPlay(int group) override { QELNET_SyncGroup_Play(group); }
    void SyncGroupStop(int group) override { QELNET_SyncGroup_Stop(group); }
    void SyncGroupPause(int group) override { QELNET_SyncGroup_Pause(group); }
    void SyncGroupResume(int group) override { QELNET_SyncGroup_Resume(group); }
    int SyncGroupGetPos(int group) override { return QELNET_SyncGroup_GetPos(group); }
    void SyncGroupSetPos(int group, int seconds) override {
        QELNET_SyncGroup_SetPos(group, seconds);
    }
    void SyncGroupSetSpeed(int group, int level) override {
        QELNET_SyncGroup_SetSpeed(group, level);
    }
    int SyncGroupGetSpeed(int group) override { return QELNET_SyncGroup_GetSpeed(group); }
    void SyncGroupSetVolume(int group, int volume) override {
        QELNET_SyncGroup_SetVolume(group, volume);
    }
    int SyncGroupGetVolume(int group) override { return QELNET_SyncGroup_GetVolume(group); }
    void SyncGroupSetActive(int group, int file) override {
        QELNET_SyncGroup_SetActive(group, file);
    }
    void SyncGroupRefreshPlay(int group, int file) override {
        QELNET_SyncGroup_RefreshPlay(group, file);
    }

    // One call takes all four panes, whereas a sync group gets one pane with each added file.
    BOOL FileOpen(LPCWSTR path, const VideoMargins* margins, HWND pane1, HWND pane2, HWND pane3,
                  HWND pane4) override {
        return QEL_OpenFile(path, margins, pane1, pane2, pane3, pane4);
    }
    void FileClose() override { QEL_CloseFile(); }
    BOOL FilePlay() override { return QEL_Play(); }
    BOOL FilePause() override { return QEL_Pause(); }
    BOOL FileResume() override { return QEL_Resume(); }
    int FileGetPos() override { return QEL_GetPlayPos(); }
    BOOL FileSetPos(int seconds) override { return QEL_SetPlayPos(seconds); }
    void FileSetSpeed(int level) override { QEL_SetPlaySpeed(level); }
    int FileGetSpeed() override { return QEL_GetPlaySpeed(); }
    BOOL FileSetVolume(int volume) override { return QEL_SetVolume(volume); }
    int FileGetVolume() override { return QEL_GetVolume(); }
    void FileSetActivePort(int channel) override { QEL_SetActivePort(channel); }
    void FileRefreshPlay(int channel) override { QEL_RefreshPlay(channel); }
    BOOL FileSetGpsCallback(QEL_GPSDataCallBack callback, void* user) override {
        return QEL_SetGPSDataCallBack(callback, user);
    }
    BOOL FileSetFileEndMsg(HWND window, UINT message) override {
        return QEL_SetFileEndMsg(window, message);
    }
};

} // namespace

// Built on the first call and kept until the program ends; all callers share the one object and
// must not delete it.
IPlaybackDecoders& LibraryDecoders() {
    static Libraries libraries;
    return libraries;
}
