// A stand-in for the decoder libraries that logs each call ("AddFile 1 /c1", "Stop 1", ...) and
// keeps the sync group's files as the library does (a stop releases them).
#pragma once

#include "player/panes/PlaybackDecoders.h"

#include <platform/text.h>

#include <string>
#include <vector>

// Keeps one ordered text log of the calls made on it and hands back preset results, so a test can
// compare both the order and the arguments of what a window asked for. Tests set the failure
// switches before acting, then read the log, the pane handles and the stored callbacks. The
// position, speed and volume getters return constants and log nothing, so reading them doesn't
// disturb an exact comparison of the log. The sync group and single-file halves share the log,
// panesGiven and gpsUser, so the later writer of gpsUser wins.
class FakeDecoders final : public IPlaybackDecoders {
public:
    std::vector<std::string> calls;
    // At 0 no add fails, because m_adds is already at least 1 when the two are compared.
    int failAddFileAt = 0; // the AddFile call (1-based, counted over the run) that fails
    BOOL fileOpenResult = TRUE;
    BOOL filePlayResult = TRUE;
    // Doubles as the source of file numbers: an add returns the raised count, so files are
    // numbered from 1.
    int filesInGroup = 0;
    QELNET_GPS_CALLBACK syncGps = nullptr;
    QEL_GPSDataCallBack fileGps = nullptr;
    void* gpsUser = nullptr;
    // SyncGroupAddFile appends here, even for an add that then fails, while FileOpen replaces the
    // whole list with its four panes.
    std::vector<HWND> panesGiven;

    void Log(const std::string& call) { calls.push_back(call); }
    void Log(const std::string& call, long long value) { Log(call + " " + std::to_string(value)); }
    size_t Count(const std::string& prefix) const {
        size_t n = 0;
        // Searching backwards from position 0 can match only at the start, so "Play" doesn't count
        // "FilePlay", but "SetActive 1" would also count "SetActive 12".
        for (const auto& c : calls)
            n += c.rfind(prefix, 0) == 0;
        return n;
    }

    int SyncGroupCreate() override {
        Log("Create");
        return 7;
    }
    void SyncGroupDestroy(int g) override { Log("Destroy", g); }
    int SyncGroupAddFile(int, LPCWSTR path, HWND pane, const VideoMargins* m,
                         MediaFileInfo* info) override {
        Log("AddFile " + plat::WideToUtf8(path));
        panesGiven.push_back(pane);
        // Wrong margins don't fail the call; they leave an extra log entry that a test can count.
        if (!m || m->Left != 2 || m->Top != 15 || m->Right != 2 || m->Bottom != 2)
            Log("bad margins");
        // Failed adds count too, so with failAddFileAt = 2 only the second add fails and a third
        // succeeds. The failing one returns before it fills info or raises filesInGroup.
        if (++m_adds == failAddFileAt)
            return 0;
        info->Width = 176;
        info->Height = 144;
        info->FramesPerSecond = 25;
        return ++filesInGroup;
    }
    void SyncGroupSetGpsCallback(int, QELNET_GPS_CALLBACK cb, void* user) override {
        Log("SetGps");
        syncGps = cb;
        gpsUser = user;
    }
    void SyncGroupSetFileEndMsg(int, HWND, UINT message) override { Log("SetEnd", message); }
    void SyncGroupPlay(int) override { Log("Play"); }
    void SyncGroupStop(int) override {
        Log("Stop");
        filesInGroup = 0;
    }
    void SyncGroupPause(int) override { Log("Pause"); }
    void SyncGroupResume(int) override { Log("Resume"); }
    int SyncGroupGetPos(int) override { return 12; }
    void SyncGroupSetPos(int, int s) override { Log("SetPos", s); }
    void SyncGroupSetSpeed(int, int level) override { Log("SetSpeed", level); }
    int SyncGroupGetSpeed(int) override { return 2; }
    void SyncGroupSetVolume(int, int v) override { Log("SetVolume", v); }
    int SyncGroupGetVolume(int) override { return 50; }
    void SyncGroupSetActive(int, int file) override { Log("SetActive", file); }
    void SyncGroupRefreshPlay(int, int file) override { Log("Refresh", file); }

    BOOL FileOpen(LPCWSTR path, const VideoMargins*, HWND p1, HWND p2, HWND p3, HWND p4) override {
        Log("FileOpen " + plat::WideToUtf8(path));
        panesGiven = {p1, p2, p3, p4};
        return fileOpenResult;
    }
    void FileClose() override { Log("FileClose"); }
    BOOL FilePlay() override {
        Log("FilePlay");
        return filePlayResult;
    }
    BOOL FilePause() override {
        Log("FilePause");
        return TRUE;
    }
    BOOL FileResume() override {
        Log("FileResume");
        return TRUE;
    }
    int FileGetPos() override { return 3; }
    BOOL FileSetPos(int s) override {
        Log("FileSetPos", s);
        return TRUE;
    }
    void FileSetSpeed(int level) override { Log("FileSetSpeed", level); }
    int FileGetSpeed() override { return -1; }
    BOOL FileSetVolume(int v) override {
        Log("FileSetVolume", v);
        return TRUE;
    }
    int FileGetVolume() override { return 0; }
    void FileSetActivePort(int c) override { Log("FileSetActivePort", c); }
    void FileRefreshPlay(int c) override { Log("FileRefresh", c); }
    BOOL FileSetGpsCallback(QEL_GPSDataCallBack cb, void* user) override {
        Log("FileSetGps");
        fileGps = cb;
        gpsUser = user;
        return TRUE;
    }
    BOOL FileSetFileEndMsg(HWND, UINT message) override {
        Log("FileSetEnd", message);
        return TRUE;
    }

private:
    // SyncGroupStop leaves this alone, so it runs on across recordings while filesInGroup starts
    // again.
    int m_adds = 0;
};
