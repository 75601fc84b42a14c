// Downloads of device files and recorded files into local files (CClientSocket).
//
// A start opens the local file (appending to an existing one), asks the server for the data
// from the file's size on, and lists the task under the server's DownPort once the reply accepts
// it. Data packets [u32 DownPort][bytes] are appended and flushed one by one; the end notice
// raises the end callback and then closes the file. A write that does not reach the file whole
// ends the task: the server is told to stop, the file is closed, device files report it through
// the error callback (QELNET_ERR_FILE_OPEN), the size query of either kind answers
// QELNET_ERR_FILE_OPEN for it, and data or an end notice still in flight for it raise nothing.
// The server ends a session's streams with its connection: when the connection ends (a loss, or
// the move to a new one), every download ends the same way with QELNET_ERR_SEND (EndDownloads).
#include "sdk/client/CClientSocket.h"
#include "sdk/client/ReplyRoutes.h"
#include "sdk/messages/DownloadMessages.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

template <size_t N> bool FitsField(const char* text, const char (&)[N]) {
    return std::strlen(text) < N;
}

template <size_t N> void CopyField(char (&to)[N], const char* from) {
    const size_t n = strnlen(from, N - 1);
    std::memcpy(to, from, n);
    to[n] = '\0';
}

uint32_t LoadLe32(const char* at) {
    const auto* b = reinterpret_cast<const unsigned char*>(at);
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
           static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

} // namespace

bool CClientSocket::OnDownloadPacket(CPacket* packet) {
    switch (packet->GetCommand()) {
    case CMD_DEV_FILE_DATA:
        OnDownloadData(packet, false);
        return true;
    case CMD_DOWN_REC_DATA:
        OnDownloadData(packet, true);
        return true;
    case CMD_DEV_FILE_OVER:
        OnDownloadOver(packet, false);
        return true;
    case CMD_DOWN_REC_OVER:
        OnDownloadOver(packet, true);
        return true;
    case CMD_DEV_FILE_EXP:
        OnDevFileExp(packet);
        return true;
    case CMD_DEV_FILE_NOTICE: {
        bsp::BStruct body;
        DevFileNoticeNtf notice{};
        if (ParseBody(packet, body))
            DecodeDevFileNoticeNtf(&body, &notice); // carries nothing the client acts on
        return true;
    }
    case CMD_DOWN_DEV_FILE_RSP:
        OnDownloadReply(packet, false);
        return true;
    case CMD_DOWN_REC_FILE_RSP:
        OnDownloadReply(packet, true);
        return true;
    default:
        return false;
    }
}

int CClientSocket::DownDevFile(const char* devId, const char* remoteFile, const char* localPath,
                               unsigned* taskId) {
    return StartDownload(false, devId, remoteFile, localPath, taskId);
}

int CClientSocket::DownRecFile(const char* devId, const char* diskFile, const char* localPath,
                               unsigned* taskId) {
    return StartDownload(true, devId, diskFile, localPath, taskId);
}

int CClientSocket::StartDownload(bool recorded, const char* devId, const char* remoteFile,
                                 const char* localPath, unsigned* taskId) {
    if (!devId || !remoteFile || !localPath || !taskId)
        return QELNET_ERR_NULL_ARG;
    *taskId = 0;
    // A remote name cut to its field would ask for another file.
    if (!FitsField(devId, DownDevFileReq{}.DevID) ||
        !FitsField(remoteFile, DownDevFileReq{}.DownFile))
        return QELNET_ERR_NULL_ARG;
    if (m_shutDown)
        return QELNET_ERR_SEND;
    auto keep = KeepAlive();
    if (!m_poster)
        m_poster = std::make_unique<CThreadPoster>();

    auto task = std::make_unique<CDownloadTask>();
    task->SetDevId(devId);
    if (!task->Open(localPath))
        return QELNET_ERR_FILE_OPEN;
    // Offsets travel as Int32: a file past 2 GiB cannot be resumed.
    if (task->ResumeOffset() > INT32_MAX)
        return QELNET_ERR_FILE_OPEN;
    const int32_t offset = static_cast<int32_t>(task->ResumeOffset());

    const uint16_t code = recorded ? CMD_DOWN_REC_FILE_RSP : CMD_DOWN_DEV_FILE_RSP;
    const ReplyRoute* route = FindReplyRoute(code);
    if (!route)
        return QELNET_ERR_SEND;
    // An earlier request may still be answered: go on on a fresh connection (see Request).
    if (HasLateReply() && !Resynchronise())
        return QELNET_ERR_SEND;

    bool sent;
    if (recorded) {
        DownRecFileReq request{};
        FillSession(request);
        CopyField(request.DevID, devId);
        CopyField(request.DiskFile, remoteFile);
        request.FileOffset = offset;
        sent = SendRecord(CMD_DOWN_REC_FILE_REQ, request, EncodeDownRecFileReq);
    } else {
        DownDevFileReq request{};
        FillSession(request);
        CopyField(request.DevID, devId);
        CopyField(request.DownFile, remoteFile);
        request.DownOffset = offset;
        sent = SendRecord(CMD_DOWN_DEV_FILE_REQ, request, EncodeDownDevFileReq);
    }
    if (!sent)
        return QELNET_ERR_SEND;

    // The start's own reply area, preset.
    auto area = std::make_unique<char[]>(route->size);
    std::memset(area.get(), 0, route->size);
    auto* devReply = reinterpret_cast<DownDevFileRsp*>(area.get());
    auto* recReply = reinterpret_cast<DownRecFileRsp*>(area.get());
    if (recorded)
        recReply->ErrCode = QELNET_ERR_NO_RESULT;
    else
        devReply->ErrCode = QELNET_ERR_NO_RESULT;

    // The reply handler takes the task from here when it accepts the download.
    m_pendingDownloads.push_back({area.get(), &task});
    ReplyTarget target{area.get(), route->size, nullptr};
    SetExpectedReply(code);
    const bool answered = WaitReply(kReplyWait, &target);
    std::erase_if(m_pendingDownloads,
                  [&area](const PendingDownload& p) { return p.area == area.get(); });
    if (!answered || m_shutDown)
        return QELNET_ERR_TIMEOUT; // a task not taken closes its file here
    const int32_t errCode = recorded ? recReply->ErrCode : devReply->ErrCode;
    if (errCode != 0)
        return errCode;
    *taskId = static_cast<uint32_t>(recorded ? recReply->DownPort : devReply->DownPort);
    if (task) {
        // Accepted, but not listed by the handler.
        task->SetId(*taskId);
        (recorded ? m_recFileTasks : m_devFileTasks).Insert(std::move(task));
    }
    return 0;
}

void CClientSocket::OnDownloadReply(CPacket* packet, bool recorded) {
    const uint16_t code = recorded ? CMD_DOWN_REC_FILE_RSP : CMD_DOWN_DEV_FILE_RSP;
    const ReplyRoute* route = FindReplyRoute(code);
    if (!route)
        return;
    // When the reply ended the wait of a start, it is in that start's area: an accepted
    // download is listed before any of its data is dispatched.
    void* area = OnReply(*route, packet);
    if (!area)
        return;
    auto it = std::find_if(m_pendingDownloads.begin(), m_pendingDownloads.end(),
                           [area](const PendingDownload& p) { return p.area == area; });
    if (it == m_pendingDownloads.end() || !*it->task)
        return;
    int32_t errCode, port;
    if (recorded) {
        errCode = static_cast<DownRecFileRsp*>(area)->ErrCode;
        port = static_cast<DownRecFileRsp*>(area)->DownPort;
    } else {
        errCode = static_cast<DownDevFileRsp*>(area)->ErrCode;
        port = static_cast<DownDevFileRsp*>(area)->DownPort;
    }
    if (errCode != 0)
        return;
    (*it->task)->SetId(static_cast<uint32_t>(port));
    (recorded ? m_recFileTasks : m_devFileTasks).Insert(std::move(*it->task));
}

void CClientSocket::OnDownloadData(CPacket* packet, bool recorded) {
    const char* body = packet->GetBody();
    const uint32_t length = packet->GetBodyLength();
    // Without its four-byte task id a body names no download.
    if (!body || length < 4)
        return;
    const uint32_t id = LoadLe32(body);
    const char* data = body + 4;
    const int count = static_cast<int>(length - 4);
    int64_t size = 0;
    CDownloadTaskMap& tasks = recorded ? m_recFileTasks : m_devFileTasks;
    const auto result =
        tasks.Write(id, data, static_cast<size_t>(count), &size, QELNET_ERR_FILE_OPEN);
    if (result == CDownloadTaskMap::WriteResult::Failed) {
        // The file is no longer a faithful copy: end the download instead of going on.
        SendDownloadStop(recorded, id);
        if (!recorded && m_callbacks.devFileExp.callback && !m_shutDown)
            m_callbacks.devFileExp.callback(static_cast<int>(id), QELNET_ERR_FILE_OPEN,
                                            m_callbacks.devFileExp.user);
        return;
    }
    // Data still in flight for a task that failed is not passed on as if it had been stored.
    if (m_shutDown || (result == CDownloadTaskMap::WriteResult::NoTask && tasks.Failure(id)))
        return;
    if (recorded) {
        const auto& cb = m_callbacks.downRecData;
        if (cb.callback)
            cb.callback(id, data, count, cb.user);
    } else {
        const auto& cb = m_callbacks.devFileData;
        const int fileSize = size > INT_MAX ? INT_MAX : static_cast<int>(size);
        if (cb.callback)
            cb.callback(id, data, count, fileSize, cb.user);
    }
}

void CClientSocket::OnDownloadOver(CPacket* packet, bool recorded) {
    bsp::BStruct body;
    if (!ParseBody(packet, body))
        return;
    int32_t port;
    if (recorded) {
        DownRecOverNtf notice{};
        if (!DecodeDownRecOverNtf(&body, &notice))
            return;
        port = notice.DownPort;
    } else {
        DevFileOverNtf notice{};
        if (!DecodeDevFileOverNtf(&body, &notice))
            return;
        port = notice.DownPort;
    }
    const uint32_t id = static_cast<uint32_t>(port);
    auto keep = KeepAlive();
    CDownloadTaskMap& tasks = recorded ? m_recFileTasks : m_devFileTasks;
    // A task that ended on a write failure, or with its connection, has not completed, whatever
    // the server sent.
    if (tasks.Failure(id))
        return;
    // The callback first, while the task is still listed (a size query from it sees the end).
    if (!m_shutDown) {
        if (recorded && m_callbacks.downRecOver.callback)
            m_callbacks.downRecOver.callback(id, m_callbacks.downRecOver.user);
        if (!recorded && m_callbacks.devFileOver.callback)
            m_callbacks.devFileOver.callback(id, m_callbacks.devFileOver.user);
    }
    tasks.Remove(id);
}

void CClientSocket::OnDevFileExp(CPacket* packet) {
    bsp::BStruct body;
    if (!ParseBody(packet, body))
        return;
    DevFileExpNtf notice{};
    if (!DecodeDevFileExpNtf(&body, &notice))
        return;
    const auto& cb = m_callbacks.devFileExp;
    if (cb.callback && !m_shutDown)
        cb.callback(notice.DownPort, notice.DownError, cb.user);
}

void CClientSocket::EndDownloads() {
    // Every task ends before any callback runs, so a callback sees none of them still running.
    m_recFileTasks.FailAll(QELNET_ERR_SEND); // no error callback: the size query answers it
    for (uint32_t id : m_devFileTasks.FailAll(QELNET_ERR_SEND)) {
        if (m_shutDown)
            return;
        const auto& cb = m_callbacks.devFileExp;
        if (cb.callback)
            cb.callback(static_cast<int>(id), QELNET_ERR_SEND, cb.user);
    }
}

void CClientSocket::StopDevFile(unsigned taskId) {
    StopDownload(false, taskId);
}

void CClientSocket::StopDownRec(unsigned taskId) {
    StopDownload(true, taskId);
}

void CClientSocket::StopDownload(bool recorded, unsigned taskId) {
    // The file closes at once, whatever thread asks; the request goes out on the client's thread
    // only, so that it never interleaves with a packet being sent there.
    (recorded ? m_recFileTasks : m_devFileTasks).Remove(taskId);
    if (GetCurrentThreadId() == m_ownerThread) {
        SendDownloadStop(recorded, taskId);
        return;
    }
    if (m_poster) {
        std::weak_ptr<CClientSocket> weak = weak_from_this();
        m_poster->Post([weak, recorded, taskId] {
            if (auto self = weak.lock())
                self->SendDownloadStop(recorded, taskId);
        });
    }
}

void CClientSocket::SendDownloadStop(bool recorded, unsigned taskId) {
    if (m_shutDown)
        return;
    // No reply; a failure to send is not reported.
    if (recorded) {
        StopDownRecReq request{};
        FillSession(request);
        request.DownPort = static_cast<int32_t>(taskId);
        SendRecord(CMD_STOP_DOWN_REC_REQ, request, EncodeStopDownRecReq);
    } else {
        StopDevFileReq request{};
        FillSession(request);
        request.DownPort = static_cast<int32_t>(taskId);
        SendRecord(CMD_STOP_DEV_FILE_REQ, request, EncodeStopDevFileReq);
    }
}

int CClientSocket::GetDevFileSize(unsigned taskId, int* size) {
    int64_t bytes = 0;
    if (!m_devFileTasks.Size(taskId, &bytes)) {
        const int failure = m_devFileTasks.Failure(taskId);
        return failure ? failure : QELNET_ERR_NO_TASK;
    }
    if (size)
        *size = bytes > INT_MAX ? INT_MAX : static_cast<int>(bytes);
    return 0;
}

int CClientSocket::GetDownRecSize(unsigned taskId, int* size) {
    int64_t bytes = 0;
    if (!m_recFileTasks.Size(taskId, &bytes)) {
        const int failure = m_recFileTasks.Failure(taskId);
        return failure ? failure : QELNET_ERR_NO_TASK;
    }
    if (size)
        *size = bytes > INT_MAX ? INT_MAX : static_cast<int>(bytes);
    return 0;
}
