/*
 * Builds an AVI file with one compressed video stream and one mono 16-bit PCM sound stream under a
 * staged path, and gives it the asked path only when no write failed. Open creates the staged file
 * and both streams; the write methods then append at the running frame and sample counts, which
 * double as stream positions. Failed writes are counted, and Close decides by that count whether
 * to commit or remove the staged file. Nothing here locks, so callers on several threads must take
 * turns.
 */
#include "player/avi/AviWriter.h"

#include <platform/files.h>

#include <cerrno>
#include <cstring>

// Takes errno values and CStagedFile's own codes in one switch, so those codes must stay distinct
// from EISDIR and ELOOP.
DWORD AviOutputError(int err) {
    switch (err) {
    case EISDIR:
        return ERROR_DIRECTORY_NOT_SUPPORTED;
    case CStagedFile::kNotAFile:
        return ERROR_BAD_FILE_TYPE;
    case CStagedFile::kReadOnlyFile:
        return ERROR_FILE_READ_ONLY;
    case ELOOP:
        return ERROR_CANT_RESOLVE_FILENAME;
    default:
        return Win32ErrorFromErrno(err);
    }
}

namespace {

void SetName(AVISTREAMINFOW* info, const wchar_t* name) {
    // Copies at most 63 characters; the terminator is the zero the caller's zero-initialised
    // struct already holds.
    std::wcsncpy(info->szName, name, 63);
}

} // namespace

BOOL CAviWriter::Open(const wchar_t* path, int width, int height) {
    // A file still open is finished first, while the failure count that decides its fate is still
    // its own.
    Close();
    AVIFileInit();
    m_error = AVIWRITER_OK;
    m_videoFrames = m_audioSamples = m_failedWrites = 0;
    m_systemError = 0;
    SetLastError(ERROR_SUCCESS);
    // Reads the error before AVIFileExit can change it, and balances the AVIFileInit above.
    const auto refuse = [this] {
        m_systemError = GetLastError();
        m_file = nullptr;
        m_error = AVIWRITER_CREATE_FAILED;
        AVIFileExit();
        return FALSE;
    };
    if (!path || width <= 0 || height <= 0)
        return refuse();
    if (const int err = m_staged.Create(plat::Utf8Path(path)); err != 0) {
        SetLastError(AviOutputError(err));
        return refuse();
    }
    if (AVIFileOpenW(&m_file, plat::WidePathFromUtf8(m_staged.Path()).c_str(), OF_WRITE | OF_CREATE,
                     nullptr) != AVIERR_OK) {
        m_staged.Remove();
        return refuse();
    }
    if (CreateVideoStream(width, height) && CreateAudioStream()) {
        m_error = AVIWRITER_OK;
        m_complete = true;
        return TRUE;
    }
    Discard(); // nothing of it could be a playable file
    return FALSE;
}

// Clearing m_complete first makes Release skip AviFileFinish, and the file is released before it
// is removed.
void CAviWriter::Discard() {
    m_complete = false; // deleted: not finished, so nothing of it can fail
    Release();
    m_staged.Remove();
}

// Keeps the first failure's reason; call it right after the failing call, before anything else
// changes the last error.
void CAviWriter::NoteFailure() {
    ++m_failedWrites;
    if (!m_systemError)
        m_systemError = GetLastError();
}

BOOL CAviWriter::CreateVideoStream(int width, int height) {
    // Counts rows without padding: 704 x 576 x 3 = 1216512. DIB rows are multiples of 4 bytes, as
    // 704 x 3 = 2112 is.
    m_frameBytes = width * height * 3;
    AVISTREAMINFOW info{};
    info.fccType = streamtypeVIDEO;
    info.dwScale = 1;
    info.dwRate = kFramesPerSecond;
    info.dwQuality = 10000;
    info.dwSuggestedBufferSize = DWORD(m_frameBytes);
    info.rcFrame = {0, 0, width, height};
    SetName(&info, L"Video Stream");
    if (AVIFileCreateStreamW(m_file, &m_video, &info) != AVIERR_OK) {
        m_video = nullptr;
        m_error = AVIWRITER_CREATE_FAILED;
        return FALSE;
    }
    AVICOMPRESSOPTIONS options{};
    options.fccType = streamtypeVIDEO;
    options.fccHandler = mmioFOURCC('X', 'V', 'I', 'D');
    options.dwQuality = 10000;
    options.dwKeyFrameEvery = 0;
    options.dwFlags = AVICOMPRESSF_KEYFRAMES | AVICOMPRESSF_VALID;
    // Frames are written to m_compressed, which passes the encoded result on to m_video; the
    // format set below describes the uncompressed input.
    if (AVIMakeCompressedStream(&m_compressed, m_video, &options, nullptr) != AVIERR_OK) {
        m_compressed = nullptr;
        m_error = AVIWRITER_NO_COMPRESSOR;
        return FALSE;
    }
    BITMAPINFOHEADER format{};
    format.biSize = sizeof format;
    format.biWidth = width;
    format.biHeight = height; // rows bottom-up
    format.biPlanes = 1;
    format.biBitCount = 24;
    format.biCompression = BI_RGB;
    format.biSizeImage = DWORD(m_frameBytes);
    return AVIStreamSetFormat(m_compressed, 0, &format, sizeof format) == AVIERR_OK;
}

BOOL CAviWriter::CreateAudioStream() {
    AVISTREAMINFOW info{};
    info.fccType = streamtypeAUDIO;
    info.dwScale = 1;
    info.dwRate = kSampleRate;
    info.dwSuggestedBufferSize = 409600;
    info.dwSampleSize = kBlockAlign; // positions and lengths count samples
    if (AVIFileCreateStreamW(m_file, &m_audio, &info) != AVIERR_OK) {
        m_audio = nullptr;
        return FALSE;
    }
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = kSampleRate;
    format.nAvgBytesPerSec = kSampleRate * kBlockAlign;
    format.nBlockAlign = kBlockAlign;
    format.wBitsPerSample = 16;
    format.cbSize = 0;
    return AVIStreamSetFormat(m_audio, m_audioSamples, &format, sizeof format) == AVIERR_OK;
}

void CAviWriter::Close() {
    if (!m_file && !m_compressed && !m_video && !m_audio)
        return;
    Release();
    // Checked after Release, because finishing the file there can add a failure.
    if (m_failedWrites > 0) {
        m_staged.Remove(); // not all of it is there: the path keeps what it had
        return;
    }
    // A failed commit counts as a failed write, so the owner learns of it through the same
    // counter.
    if (const int err = m_staged.Commit(); err != 0) {
        ++m_failedWrites;
        m_systemError = AviOutputError(err);
    }
}

// Releases the compressing stream before the one it feeds, and the file last. The guard keeps
// AVIFileExit from running twice for one Open.
void CAviWriter::Release() {
    if (!m_file && !m_compressed && !m_video && !m_audio)
        return;
    if (m_compressed) {
        AVIStreamRelease(m_compressed);
        m_compressed = nullptr;
    }
    if (m_video) {
        AVIStreamRelease(m_video);
        m_video = nullptr;
    }
    if (m_audio) {
        AVIStreamRelease(m_audio);
        m_audio = nullptr;
    }
    if (m_file) {
        // Only a file that opened completely is finished as a recording of its own.
        SetLastError(ERROR_SUCCESS);
        if (m_complete && plat::AviFileFinish(m_file) != AVIERR_OK)
            NoteFailure();
        AVIFileRelease(m_file);
        m_file = nullptr;
    }
    m_complete = false;
    AVIFileExit();
}

// Refused arguments are not counted as failures. The position advances only on success, so after a
// failed write the next frame takes the same place.
BOOL CAviWriter::WriteVideoFrame(const void* data, int bytes) {
    if (!m_file || !m_compressed || !data || bytes < m_frameBytes)
        return FALSE;
    SetLastError(ERROR_SUCCESS);
    if (AVIStreamWrite(m_compressed, m_videoFrames, 1, const_cast<void*>(data), bytes,
                       AVIIF_KEYFRAME, nullptr, nullptr) != AVIERR_OK) {
        NoteFailure();
        return FALSE;
    }
    ++m_videoFrames;
    return TRUE;
}

BOOL CAviWriter::WriteAudio(const void* data, int bytes) {
    if (!m_file || !m_audio || !data || bytes <= 0 || bytes % kBlockAlign)
        return FALSE;
    // With 2-byte samples, 320 bytes are 160 samples: written at position 8000, they move the next
    // block to 8160.
    const int samples = bytes / kBlockAlign;
    SetLastError(ERROR_SUCCESS);
    if (AVIStreamWrite(m_audio, m_audioSamples, samples, const_cast<void*>(data), bytes,
                       AVIIF_KEYFRAME, nullptr, nullptr) != AVIERR_OK) {
        NoteFailure();
        return FALSE;
    }
    m_audioSamples += samples;
    return TRUE;
}
