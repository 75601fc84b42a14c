// The library's streams by port. A port holds at most one stream; the manager stops and deletes
// every stream it still holds when it is destroyed.
#pragma once

#include "decoder/qeldecoder/CxMediaStream.h"
#include "decoder/qeldecoder/NetStreamFormat.h"

#include "foundations/LockSection.h"

#include <map>
#include <memory>

class CStreamManager {
public:
    CStreamManager() = default;
    ~CStreamManager() { CloseAll(); }
    CStreamManager(const CStreamManager&) = delete;
    CStreamManager& operator=(const CStreamManager&) = delete;

    // FALSE when the port already has a stream.
    BOOL OpenFile(int32_t port, HWND window, const VideoMargins* margins, const wchar_t* path);
    // FALSE when the port already has a stream or the stream cannot be opened and started.
    BOOL OpenNet(int32_t port, HWND window, const VideoMargins* margins, const NetStreamInfo* info,
                 int32_t infoLength);
    std::shared_ptr<CxMediaStream> Find(int32_t port);
    // Stops and deletes the port's stream and frees the port.
    void Close(int32_t port);
    void CloseAll();

private:
    bool Register(int32_t port, std::shared_ptr<CxMediaStream> stream);

    CLockSection m_lock;
    std::map<int32_t, std::shared_ptr<CxMediaStream>> m_streams;
};
