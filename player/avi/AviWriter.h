// Writes an AVI file of two streams: video frames (24-bit bottom-up BGR pictures, compressed to
// MPEG-4 Part 2 with the XVID tag, 10 a second) and 16-bit mono PCM sound at 8000 Hz.
//
// The file is written beside the path it is opened with, under a temporary name (CStagedFile),
// and takes the path's place at Close only when all of it was written; until then a file at the
// path stays as it was. Calls that add data must be serialised by the caller (both streams belong
// to one file). A closed writer refuses writes. The audio position counts samples (2 bytes each),
// so the sound track lasts as long as the sound written. Failed writes are counted; a file whose
// rest could not be written at Close, or that could not take the path's place, counts as one more
// failure. GetSystemError says why the open or the first failed write failed; Discard deletes the
// file without putting it in place.
#pragma once

#include "player/avi/StagedFile.h"

#include <platform/media/vfw.h>
#include <platform/path_errors.h>

// Why CStagedFile could not stage a file for the output (its Create or CheckTarget answer), as a
// Win32 error: what is at the path when that is the reason.
DWORD AviOutputError(int stagingError);

// The writer's error after a failed Open.
enum AviWriterError {
    AVIWRITER_OK = 0,
    AVIWRITER_CREATE_FAILED = 1, // the file or the video stream could not be made
    AVIWRITER_NO_COMPRESSOR = 2, // the compressed stream could not be made (no codec)
};

class CAviWriter {
public:
    static constexpr int kFramesPerSecond = 10;
    static constexpr int kSampleRate = 8000;
    static constexpr int kBlockAlign = 2;

    CAviWriter() = default;
    ~CAviWriter() { Close(); }
    CAviWriter(const CAviWriter&) = delete;
    CAviWriter& operator=(const CAviWriter&) = delete;

    BOOL Open(const wchar_t* path, int width, int height);
    // Finishes the file; without a failed write it replaces what was at the path, otherwise it is
    // deleted and the path keeps what it had.
    void Close();
    // Closes the file unfinished and deletes it; the path keeps what it had.
    void Discard();
    int GetError() const { return m_error; }
    BOOL IsOpen() const { return m_file != nullptr; }

    // One frame of width x height x 3 bytes, rows bottom-up.
    BOOL WriteVideoFrame(const void* data, int bytes);
    // A block of samples (an even number of bytes).
    BOOL WriteAudio(const void* data, int bytes);

    int GetVideoFramesWritten() const { return m_videoFrames; }
    // Samples written so far.
    int GetAudioSamplesWritten() const { return m_audioSamples; }
    // Writes that failed (and a failed finish or move into place at Close) since Open.
    int GetFailedWrites() const { return m_failedWrites; }
    // The Win32 error of the failed Open or of the first failed write since Open, the finish and
    // the move into place included (for example ERROR_ACCESS_DENIED, ERROR_FILE_NOT_FOUND,
    // ERROR_DISK_FULL; ERROR_DIRECTORY_NOT_SUPPORTED, ERROR_BAD_FILE_TYPE or
    // ERROR_CANT_RESOLVE_FILENAME for a folder, something other than a file, or a loop of links
    // at the path); 0 when there was none or it is not known.
    DWORD GetSystemError() const { return m_systemError; }

private:
    BOOL CreateVideoStream(int width, int height);
    BOOL CreateAudioStream();
    void NoteFailure();
    void Release(); // releases the streams and the file, finishing a complete one

    PAVIFILE m_file = nullptr;
    int m_error = AVIWRITER_OK;
    PAVISTREAM m_video = nullptr;
    PAVISTREAM m_audio = nullptr;
    PAVISTREAM m_compressed = nullptr;
    int m_videoFrames = 0;
    int m_audioSamples = 0;
    int m_failedWrites = 0;
    DWORD m_systemError = 0;
    CStagedFile m_staged; // the file being written, until it takes its path's place
    int m_frameBytes = 0;
    bool m_complete = false; // opened with both streams
};
