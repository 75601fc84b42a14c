/*
 * Keeps a map from port to stream, guarded by one lock that is held just for map lookups and
 * changes, so opening or stopping a stream never blocks calls for other ports. A stream is opened
 * first and entered in the map after that, so Find never returns one that is still opening.
 */
#include "decoder/qeldecoder/CStreamManager.h"

#include "decoder/qeldecoder/CxFileStream.h"
#include "decoder/qeldecoder/CxNetStream.h"

#include <vector>

bool CStreamManager::Register(int32_t port, std::shared_ptr<CxMediaStream> stream) {
    CScopedSectionLock lock(&m_lock);
    // emplace leaves an existing entry alone and reports false, which settles the race when two
    // callers open the same port.
    return m_streams.emplace(port, std::move(stream)).second;
}

BOOL CStreamManager::OpenFile(int32_t port, HWND window, const VideoMargins* margins,
                              const wchar_t* path) {
    // An early exit only: the port can still be taken before Register.
    if (Find(port))
        return FALSE;
    auto stream = std::make_shared<CxFileStream>(port, window, margins);
    if (!stream->Open(path))
        return FALSE;
    return Register(port, std::move(stream)) ? TRUE : FALSE;
}

BOOL CStreamManager::OpenNet(int32_t port, HWND window, const VideoMargins* margins,
                             const NetStreamInfo* info, int32_t infoLength) {
    if (Find(port))
        return FALSE;
    auto stream = std::make_shared<CxNetStream>(port, window, margins);
    if (!stream->Open(info, infoLength))
        return FALSE;
    if (!Register(port, stream)) {
        stream->Stop(); // another caller took the port meanwhile
        return FALSE;
    }
    return TRUE;
}

// The returned pointer shares ownership, so the stream object outlives a concurrent Close.
std::shared_ptr<CxMediaStream> CStreamManager::Find(int32_t port) {
    CScopedSectionLock lock(&m_lock);
    auto it = m_streams.find(port);
    return it == m_streams.end() ? nullptr : it->second;
}

void CStreamManager::Close(int32_t port) {
    std::shared_ptr<CxMediaStream> stream;
    {
        CScopedSectionLock lock(&m_lock);
        auto it = m_streams.find(port);
        if (it == m_streams.end())
            return;
        stream = std::move(it->second);
        m_streams.erase(it);
    }
    stream->Stop();
}

void CStreamManager::CloseAll() {
    std::map<int32_t, std::shared_ptr<CxMediaStream>> streams;
    {
        CScopedSectionLock lock(&m_lock);
        // Leaves the map empty, so a repeated call stops nothing twice.
        streams.swap(m_streams);
    }
    for (auto& [port, stream] : streams)
        stream->Stop();
}
