// The export layer: library state, argument guards, and the calls into groups and streams.
#include "decoder/qeldecoder/QelDecoder.h"

#include "decoder/common/FileReader.h"
#include "decoder/common/MemUnit.h"
#include "decoder/qeldecoder/CStreamManager.h"
#include "decoder/qeldecoder/CSyncGroupManager.h"

#include <platform/files.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <new>

namespace {

// Init and Cleanup hold lifecycle from start to end, while lookup is held just long enough to read
// or swap the pointers, so an ordinary call does not wait while Cleanup joins threads. Where both
// are needed, lifecycle is taken first. The flag is written with both held, so reading it under
// either one is enough.
struct Library {
    std::mutex lifecycle; // Init against Cleanup
    std::mutex lookup;    // the manager pointers
    bool initialised = false;
    std::shared_ptr<CSyncGroupManager> groups;
    std::shared_ptr<CStreamManager> streams;

    // After a Cleanup both pointers have been moved out and are null, so this does nothing.
    // Streams go before groups, the same order as in Cleanup.
    ~Library() {
        // Unloading stops whatever the caller left playing before the code goes away.
        if (streams)
            streams->CloseAll();
        if (groups)
            groups->DestroyAll();
    }
};

// The static is made on the first call, which C++ guarantees to happen once even with several
// threads calling, and is destroyed when the library unloads or the process exits.
Library& Lib() {
    static Library library;
    return library;
}

// Hands out a shared copy, so a manager in use by one call outlives a Cleanup on another thread
// that drops the library's own reference. The flag is tested as well as the pointer because an
// Init that ran out of memory may leave a manager behind, which must stay out of reach.
std::shared_ptr<CSyncGroupManager> Groups() {
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.lookup);
    return lib.initialised ? lib.groups : nullptr;
}

std::shared_ptr<CStreamManager> Streams() {
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.lookup);
    return lib.initialised ? lib.streams : nullptr;
}

// The lookup lock is already released when the group is searched for. The returned pointer keeps
// the group object in existence for the length of the caller's call.
std::shared_ptr<CSyncGroup> FindGroup(int32_t id) {
    auto groups = Groups();
    return groups ? groups->Find(id) : nullptr;
}

std::shared_ptr<CxMediaStream> FindStream(int32_t port) {
    auto streams = Streams();
    return streams ? streams->Find(port) : nullptr;
}

} // namespace

// ---- Library ------------------------------------------------------------------------------------

BOOL QELNET_Decoder_Init(void) {
    Library& lib = Lib();
    std::lock_guard<std::mutex> life(lib.lifecycle);
    // Calls are not counted: after Init, Init, Cleanup the library is uninitialised.
    if (lib.initialised)
        return TRUE;
    if (!CMemUnitPool::Init(40, nullptr))
        return FALSE;
    // Running out of memory becomes FALSE here, since an exception must not cross the C interface.
    try {
        std::lock_guard<std::mutex> lock(lib.lookup);
        // Not null when an earlier attempt made the groups and then failed on the streams; that
        // manager is kept.
        if (!lib.groups)
            lib.groups = std::make_shared<CSyncGroupManager>();
        if (!lib.streams)
            lib.streams = std::make_shared<CStreamManager>();
        // Set last and under lookup, so no call can see the library as ready with one of the two
        // managers missing. Cleanup relies on this when it uses both pointers without testing
        // them.
        lib.initialised = true;
    } catch (const std::bad_alloc&) {
        return FALSE; // what was made stays for the next attempt
    }
    return TRUE;
}

BOOL QELNET_Decoder_Cleanup(void) {
    Library& lib = Lib();
    // Held until the pool is gone, so an Init on another thread waits and cannot start on a pool
    // that is about to be cleaned up.
    std::lock_guard<std::mutex> life(lib.lifecycle);
    std::shared_ptr<CSyncGroupManager> groups;
    std::shared_ptr<CStreamManager> streams;
    {
        std::lock_guard<std::mutex> lock(lib.lookup);
        if (!lib.initialised)
            return TRUE;
        // Clearing the flag and taking the pointers is one step under lookup. Calls that arrive
        // while the threads are being joined, a callback's included, find no manager and return at
        // once instead of waiting for the lock.
        lib.initialised = false;
        groups = std::move(lib.groups);
        streams = std::move(lib.streams);
    }
    // Every thread is stopped and joined before the pool goes.
    streams->CloseAll();
    groups->DestroyAll();
    // Released by hand, because at the end of the scope the managers would be destroyed after
    // CMemUnitPool::Cleanup.
    streams.reset();
    groups.reset();
    CMemUnitPool::Cleanup();
    return TRUE;
}

// ---- Streams ------------------------------------------------------------------------------------

BOOL QELNET_Stream_OpenFile(int32_t port, HWND window, const VideoMargins* margins,
                            const wchar_t* path) {
    auto streams = Streams();
    // A null or missing path is refused before the manager is called, so the attempt leaves the
    // port as it was.
    if (!streams || !path || !PathFileExistsW(path))
        return FALSE;
    return streams->OpenFile(port, window, margins, path);
}

BOOL QELNET_Stream_OpenNet(int32_t port, HWND window, const VideoMargins* margins,
                           const NetStreamInfo* info, int32_t infoLength) {
    // Opening asks the manager and not FindStream, since the port need not have a stream yet.
    auto streams = Streams();
    return streams ? streams->OpenNet(port, window, margins, info, infoLength) : FALSE;
}

int32_t QELNET_Stream_InputData(int32_t port, const uint8_t* packet, int32_t length) {
    // No library lock is held while the packet is taken in, so a slow port does not hold up calls
    // for the others.
    auto stream = FindStream(port);
    return stream ? stream->InputData(packet, length) : 0;
}

void QELNET_Stream_Close(int32_t port) {
    // Closing goes through the manager, which keeps the table of ports; a call that already found
    // the stream still holds its own reference.
    if (auto streams = Streams())
        streams->Close(port);
}

BOOL QELNET_Stream_Play(int32_t port) {
    // Passes on the stream's own result, whereas Stop, Pause, Resume and SetSpeed answer TRUE as
    // soon as the port is found.
    auto stream = FindStream(port);
    return stream ? stream->Play() : FALSE;
}

BOOL QELNET_Stream_Stop(int32_t port) {
    auto stream = FindStream(port);
    if (!stream)
        return FALSE;
    stream->Stop();
    return TRUE;
}

BOOL QELNET_Stream_Pause(int32_t port) {
    auto stream = FindStream(port);
    if (!stream)
        return FALSE;
    stream->Pause();
    return TRUE;
}

BOOL QELNET_Stream_Resume(int32_t port) {
    auto stream = FindStream(port);
    if (!stream)
        return FALSE;
    stream->Resume();
    return TRUE;
}

int32_t QELNET_Stream_GetSpeed(int32_t port) {
    auto stream = FindStream(port);
    return stream ? stream->GetSpeed() : 0;
}

BOOL QELNET_Stream_SetSpeed(int32_t port, int32_t level) {
    auto stream = FindStream(port);
    if (!stream)
        return FALSE;
    stream->SetSpeed(level);
    return TRUE;
}

BOOL QELNET_Stream_CapturePicture(int32_t port, const wchar_t* path) {
    // The caller expects a file: TRUE only when one was written.
    auto stream = FindStream(port);
    // The && binds tighter than the ?:, so both a stream and a path are needed before a snapshot
    // is tried.
    return stream && path ? stream->SaveSnapshot(path) : FALSE;
}

// The per-port functions below have no effect on a stream; they answer as the interface always
// did for an open port.
BOOL QELNET_Stream_SetPos(int32_t port, int32_t position) {
    (void)position;
    return FindStream(port) ? TRUE : FALSE;
}

int32_t QELNET_Stream_GetPos(int32_t port) {
    (void)port;
    // No lookup is made, so 0 says nothing about whether the port is open.
    return 0;
}

BOOL QELNET_Stream_SetFileEndMsg(int32_t port, HWND window, UINT message) {
    (void)window;
    (void)message;
    return FindStream(port) ? TRUE : FALSE;
}

BOOL QELNET_Stream_SetVolume(int32_t port, int32_t level) {
    (void)level;
    return FindStream(port) ? TRUE : FALSE;
}

int32_t QELNET_Stream_GetVolume(int32_t port) {
    (void)port;
    // SetVolume stores nothing, so this is 0 whatever level was set before.
    return 0;
}

BOOL QELNET_Stream_PlaySound(int32_t port) {
    return FindStream(port) ? TRUE : FALSE;
}

BOOL QELNET_Stream_StopSound(int32_t port) {
    return FindStream(port) ? TRUE : FALSE;
}

BOOL QELNET_Stream_DrawFileFrame(int32_t port, uintptr_t first, uintptr_t second) {
    (void)first;
    (void)second;
    return FindStream(port) ? TRUE : FALSE;
}

BOOL QELNET_Stream_CopyFrameData(int32_t port, uintptr_t first, uintptr_t second) {
    (void)first;
    (void)second;
    // Nothing is written through the two arguments; TRUE means just that the port is open.
    return FindStream(port) ? TRUE : FALSE;
}

BOOL QELNET_Stream_RefreshPlay(int32_t port) {
    return FindStream(port) ? TRUE : FALSE;
}

BOOL QELNET_Stream_RegisterDrawFun(int32_t port, void* drawFunction, void* user) {
    (void)port;
    (void)drawFunction;
    (void)user;
    return TRUE;
}

BOOL QELNET_Stream_SetAudioDataCallBack(int32_t port, QELNET_AUDIO_CALLBACK callback, void* user) {
    (void)callback;
    (void)user;
    return FindStream(port) ? TRUE : FALSE;
}

BOOL QELNET_Stream_SetGPSDataCallBack(int32_t port, QELNET_GPS_CALLBACK callback, void* user) {
    (void)callback;
    (void)user;
    return FindStream(port) ? TRUE : FALSE;
}

BOOL QELNET_Stream_GetFileInfo(const wchar_t* path, MediaFileInfo* info) {
    if (!path || !info)
        return FALSE;
    auto reader = OpenReader(path, TRUE);
    if (!reader)
        return FALSE;
    // Cleared after the reader has opened, so a failed call leaves the caller's struct untouched,
    // and fields GetInfo does not fill read as 0.
    std::memset(info, 0, sizeof *info);
    reader->GetInfo(info);
    return TRUE;
}

// ---- Sync groups --------------------------------------------------------------------------------

int32_t QELNET_SyncGroup_Create(void) {
    auto groups = Groups();
    return groups ? groups->Create() : 0;
}

void QELNET_SyncGroup_Destroy(int32_t group) {
    if (auto groups = Groups())
        groups->Destroy(group);
}

int32_t QELNET_SyncGroup_AddFile(int32_t group, const wchar_t* path, HWND pane,
                                 const VideoMargins* margins, MediaFileInfo* info) {
    auto g = FindGroup(group);
    return g ? g->AddFile(path, pane, margins, info) : 0;
}

void QELNET_SyncGroup_RemoveFile(int32_t group) {
    (void)FindGroup(group);
}

void QELNET_SyncGroup_SetActive(int32_t group, int32_t index) {
    // The pointer declared in the condition lives to the end of the if statement, which keeps the
    // group in existence during the call.
    if (auto g = FindGroup(group))
        g->SetActive(index);
}

int32_t QELNET_SyncGroup_GetDuration(int32_t group) {
    auto g = FindGroup(group);
    return g ? g->GetDuration() : 0;
}

void QELNET_SyncGroup_SetVolume(int32_t group, int32_t level) {
    if (auto g = FindGroup(group))
        g->SetVolume(level);
}

int32_t QELNET_SyncGroup_GetVolume(int32_t group) {
    auto g = FindGroup(group);
    return g ? g->GetVolume() : 0;
}

void QELNET_SyncGroup_SetIFrameShift(int32_t group, int32_t on) {
    // Any non-zero value, such as 2 or -1, is turned into exactly TRUE.
    if (auto g = FindGroup(group))
        g->SetKeyFramesOnly(on ? TRUE : FALSE);
}

void QELNET_SyncGroup_Play(int32_t group) {
    if (auto g = FindGroup(group))
        g->Play();
}

void QELNET_SyncGroup_Pause(int32_t group) {
    if (auto g = FindGroup(group))
        g->Pause();
}

void QELNET_SyncGroup_Resume(int32_t group) {
    if (auto g = FindGroup(group))
        g->Resume();
}

void QELNET_SyncGroup_Stop(int32_t group) {
    if (auto g = FindGroup(group))
        g->Stop();
}

int32_t QELNET_SyncGroup_GetPos(int32_t group) {
    auto g = FindGroup(group);
    return g ? g->GetPos() : 0;
}

void QELNET_SyncGroup_SetPos(int32_t group, int32_t second) {
    if (auto g = FindGroup(group))
        g->SetPos(second);
}

int32_t QELNET_SyncGroup_GetSpeed(int32_t group) {
    auto g = FindGroup(group);
    return g ? g->GetSpeed() : 0;
}

void QELNET_SyncGroup_SetSpeed(int32_t group, int32_t level) {
    if (auto g = FindGroup(group))
        g->SetSpeed(level);
}

void QELNET_SyncGroup_SetGPSDataCallBack(int32_t group, QELNET_GPS_CALLBACK callback, void* user) {
    // For an unknown group the callback is dropped, not remembered for a group created later.
    if (auto g = FindGroup(group))
        g->SetGpsCallback(callback, user);
}

void QELNET_SyncGroup_SetFileEndMsg(int32_t group, HWND window, UINT message) {
    // Here the window and message do reach the group, unlike in QELNET_Stream_SetFileEndMsg.
    if (auto g = FindGroup(group))
        g->SetEndMessage(window, message);
}

void QELNET_SyncGroup_RefreshPlay(int32_t group, int32_t index) {
    if (auto g = FindGroup(group))
        g->RefreshPlay(index);
}
