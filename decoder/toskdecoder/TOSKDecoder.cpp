// The exports of libTOSKDecoder.so over the library's one player.
#include "decoder/toskdecoder/TOSKDecoder.h"

#include "decoder/toskdecoder/CMultiChannelPlayer.h"
#include "decoder/toskdecoder/FileInfoEx.h"

#include "decoder/common/MemUnit.h"

#include <platform/files.h>

#include <memory>
#include <mutex>
#include <thread>

namespace {

std::mutex g_lock;
bool g_initialised = false;
// Shared so that a call in progress keeps the player alive while another thread releases the
// library.
std::shared_ptr<tosk::CMultiChannelPlayer> g_player;

std::shared_ptr<tosk::CMultiChannelPlayer> Player() {
    std::lock_guard lock(g_lock);
    return g_initialised ? g_player : nullptr;
}

QEL_API BOOL QEL_InitDecoder(const wchar_t* path) {
    std::lock_guard lock(g_lock);
    if (g_initialised)
        return TRUE;
    if (!CMemUnitPool::Init(40, path))
        return FALSE;
    try {
        g_player = std::make_shared<tosk::CMultiChannelPlayer>();
    } catch (const std::bad_alloc&) {
        CMemUnitPool::Cleanup();
        return FALSE;
    }
    g_initialised = true;
    return TRUE;
}

// Closes and frees a player taken out of the library, then the pool unless the library was
// initialised again meanwhile.
void Retire(std::shared_ptr<tosk::CMultiChannelPlayer> player) {
    // Stopped and closed before it goes: its threads and channels hold units of the pool.
    player->Close();
    player.reset();
    std::lock_guard lock(g_lock);
    if (!g_initialised)
        CMemUnitPool::Cleanup();
}

} // namespace

QEL_API BOOL QEL_ReleaseDecoder(void) {
    std::shared_ptr<tosk::CMultiChannelPlayer> player;
    {
        std::lock_guard lock(g_lock);
        if (!g_initialised)
            return TRUE;
        g_initialised = false;
        player.swap(g_player);
    }
    if (player->OnOwnThread()) {
        // From a callback: the player's threads cannot be joined here. They are asked to end
        // now, and a thread of its own closes the file and frees the player once they have.
        player->AskStop();
        std::thread(&Retire, std::move(player)).detach();
        return TRUE;
    }
    Retire(std::move(player));
    return TRUE;
}

QEL_API BOOL QEL_OpenFile(const wchar_t* path, const VideoMargins* margins, HWND window1,
                          HWND window2, HWND window3, HWND window4) {
    auto player = Player();
    // Not from a callback: opening closes the file the calling thread plays.
    if (!player || !path || !PathFileExistsW(path) || player->OnOwnThread())
        return FALSE;
    return player->Open(path, margins, window1, window2, window3, window4);
}

QEL_API void QEL_CloseFile(void) {
    auto player = Player();
    if (!player)
        return;
    if (player->OnOwnThread()) {
        // From a callback: as in QEL_ReleaseDecoder, the close is finished on a thread of its
        // own once the player's threads have ended; a file opened meanwhile stays open.
        const uint64_t generation = player->OpenGeneration();
        player->AskStop();
        std::thread([player, generation] { player->CloseIfStill(generation); }).detach();
        return;
    }
    player->Close();
}

QEL_API void QEL_SetActivePort(int32_t n) {
    if (auto player = Player())
        player->SetActivePort(n);
}

QEL_API BOOL QEL_Play(void) {
    auto player = Player();
    if (!player)
        return FALSE;
    player->Play();
    return TRUE;
}

QEL_API BOOL QEL_Stop(void) {
    auto player = Player();
    if (!player)
        return FALSE;
    player->Stop();
    return TRUE;
}

QEL_API BOOL QEL_Pause(void) {
    auto player = Player();
    if (!player)
        return FALSE;
    player->Pause();
    return TRUE;
}

QEL_API BOOL QEL_Resume(void) {
    auto player = Player();
    if (!player)
        return FALSE;
    player->Resume();
    return TRUE;
}

QEL_API BOOL QEL_CapturePicture(int32_t port, const wchar_t* path) {
    auto player = Player();
    return player ? player->CapturePicture(port, path) : FALSE;
}

QEL_API int32_t QEL_GetPlaySpeed(void) {
    auto player = Player();
    return player ? player->GetSpeed() : 0;
}

QEL_API void QEL_SetPlaySpeed(int32_t level) {
    if (auto player = Player())
        player->SetSpeed(level);
}

QEL_API BOOL QEL_SetPlayPos(int32_t second) {
    auto player = Player();
    if (!player)
        return FALSE;
    player->SetPos(second);
    return TRUE;
}

QEL_API int32_t QEL_GetPlayPos(void) {
    auto player = Player();
    return player ? player->GetPos() : 0;
}

QEL_API BOOL QEL_SetFileEndMsg(HWND window, UINT message) {
    auto player = Player();
    if (!player)
        return FALSE;
    player->SetFileEndMsg(window, message);
    return TRUE;
}

QEL_API BOOL QEL_SetVolume(int32_t level) {
    auto player = Player();
    if (!player)
        return FALSE;
    player->SetVolume(level);
    return TRUE;
}

QEL_API int32_t QEL_GetVolume(void) {
    auto player = Player();
    return player ? player->GetVolume() : 0;
}

QEL_API BOOL QEL_StopSound(void) {
    auto player = Player();
    if (!player)
        return FALSE;
    player->StopSound();
    return TRUE;
}

QEL_API BOOL QEL_PlaySound(void) {
    auto player = Player();
    if (!player)
        return FALSE;
    player->PlaySound();
    return TRUE;
}

QEL_API BOOL QEL_DrawFileFrame(int32_t port, HDC dc, const POINT* at) {
    auto player = Player();
    if (!player || !dc || !at)
        return FALSE;
    return player->DrawFileFrame(port, dc, at);
}

QEL_API BOOL QEL_CopyFrameData(int32_t port, void* buffer, int32_t* length) {
    auto player = Player();
    return player ? player->CopyFrameData(port, buffer, length) : FALSE;
}

QEL_API void QEL_RefreshPlay(int32_t port) {
    if (auto player = Player())
        player->RefreshPlay(port);
}

QEL_API BOOL QEL_SetAudioDataCallBack(QEL_AudioDataCallBack callback, void* user) {
    auto player = Player();
    if (!player)
        return FALSE;
    player->SetAudioDataCallBack(callback, user);
    return TRUE;
}

QEL_API BOOL QEL_SetGPSDataCallBack(QEL_GPSDataCallBack callback, void* user) {
    auto player = Player();
    if (!player)
        return FALSE;
    player->SetGPSDataCallBack(callback, user);
    return TRUE;
}

QEL_API BOOL QEL_GetFileInfoEx(const wchar_t* path, MediaFileInfoEx* info) {
    return tosk::GetFileInfoEx(path, info);
}

QEL_API BOOL QEL_GetFileInfo(MediaFileInfoEx* info) {
    auto player = Player();
    return player ? player->GetFileInfo(info) : FALSE;
}
