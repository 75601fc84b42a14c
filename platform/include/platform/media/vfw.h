// The Video for Windows AVI file interface, as far as the player writes AVI files with it: open a
// file, add a video and an audio stream, put a compressor over the video stream, give each stream
// its format and write samples. Underneath is libavformat's AVI muxer; the compressor 'XVID' (and
// 'xvid', 'DIVX', 'FMP4') is libavcodec's MPEG-4 Part 2 encoder, written with the XVID tag; an
// audio stream takes 16-bit PCM (WAVE_FORMAT_PCM).
//
// What the muxer needs before it writes anything (every stream and its format) is collected until
// the first AVIStreamWrite; streams made later are refused. The file is finished (encoder drained,
// index and headers written) when its last reference goes, or earlier with plat::AviFileFinish,
// which reports whether the finish could be written.
//
// Video frames are given in the format set on the compressed stream: a BITMAPINFOHEADER of 24-bit
// BI_RGB rows, bottom-up for a positive height. Audio positions and lengths count samples (block
// align bytes each). Numbers (flags, FOURCCs, error codes) are Win32's.
#pragma once

#include <platform/gdi.h>
#include <platform/media/sound.h>
#include <platform/types.h>

#define mmioFOURCC(a, b, c, d)                                                                     \
    (static_cast<DWORD>(static_cast<BYTE>(a)) | (static_cast<DWORD>(static_cast<BYTE>(b)) << 8) |  \
     (static_cast<DWORD>(static_cast<BYTE>(c)) << 16) |                                            \
     (static_cast<DWORD>(static_cast<BYTE>(d)) << 24))

#define streamtypeVIDEO mmioFOURCC('v', 'i', 'd', 's')
#define streamtypeAUDIO mmioFOURCC('a', 'u', 'd', 's')

#ifndef OF_WRITE
#define OF_WRITE 0x00000001
#endif
#ifndef OF_CREATE
#define OF_CREATE 0x00001000
#endif

#define AVIIF_KEYFRAME 0x00000010L

#define AVICOMPRESSF_INTERLEAVE 0x00000001
#define AVICOMPRESSF_DATARATE 0x00000002
#define AVICOMPRESSF_KEYFRAMES 0x00000004
#define AVICOMPRESSF_VALID 0x00000008

// MAKE_SCODE(SEVERITY_ERROR, FACILITY_ITF, 0x4000 + n)
#define AVIERR_OK 0L
#define AVIERR_UNSUPPORTED static_cast<HRESULT>(0x80044065u)
#define AVIERR_BADFORMAT static_cast<HRESULT>(0x80044066u)
#define AVIERR_MEMORY static_cast<HRESULT>(0x80044067u)
#define AVIERR_INTERNAL static_cast<HRESULT>(0x80044068u)
#define AVIERR_BADFLAGS static_cast<HRESULT>(0x80044069u)
#define AVIERR_BADPARAM static_cast<HRESULT>(0x8004406Au)
#define AVIERR_BADSIZE static_cast<HRESULT>(0x8004406Bu)
#define AVIERR_BADHANDLE static_cast<HRESULT>(0x8004406Cu)
#define AVIERR_FILEREAD static_cast<HRESULT>(0x8004406Du)
#define AVIERR_FILEWRITE static_cast<HRESULT>(0x8004406Eu)
#define AVIERR_FILEOPEN static_cast<HRESULT>(0x8004406Fu)
#define AVIERR_COMPRESSOR static_cast<HRESULT>(0x80044070u)
#define AVIERR_NOCOMPRESSOR static_cast<HRESULT>(0x80044071u)
#define AVIERR_READONLY static_cast<HRESULT>(0x80044072u)
#define AVIERR_NODATA static_cast<HRESULT>(0x80044073u)
#define AVIERR_BUFFERTOOSMALL static_cast<HRESULT>(0x80044074u)
#define AVIERR_CANTCOMPRESS static_cast<HRESULT>(0x80044075u)
#define AVIERR_USERABORT static_cast<HRESULT>(0x800440C6u)
#define AVIERR_ERROR static_cast<HRESULT>(0x800440C7u)

struct AVISTREAMINFOW {
    DWORD fccType;
    DWORD fccHandler;
    DWORD dwFlags;
    DWORD dwCaps;
    WORD wPriority;
    WORD wLanguage;
    DWORD dwScale;
    DWORD dwRate; // dwRate / dwScale samples a second
    DWORD dwStart;
    DWORD dwLength;
    DWORD dwInitialFrames;
    DWORD dwSuggestedBufferSize;
    DWORD dwQuality; // 0..10000, or -1 for the default
    DWORD dwSampleSize;
    RECT rcFrame;
    DWORD dwEditCount;
    DWORD dwFormatChangeCount;
    WCHAR szName[64];
};

struct AVICOMPRESSOPTIONS {
    DWORD fccType;
    DWORD fccHandler;
    DWORD dwKeyFrameEvery; // with AVICOMPRESSF_KEYFRAMES; 0: the compressor's own choice
    DWORD dwQuality;       // 0..10000
    DWORD dwBytesPerSecond;
    DWORD dwFlags;
    LPVOID lpFormat;
    DWORD cbFormat;
    LPVOID lpParms;
    DWORD cbParms;
    DWORD dwInterleaveEvery;
};

struct AviFile;
struct AviStream;
using PAVIFILE = AviFile*;
using PAVISTREAM = AviStream*;
struct CLSID;

void AVIFileInit();
void AVIFileExit();
// mode: OF_WRITE | OF_CREATE (a new file, or the old one emptied); handler must be null.
// AVIERR_FILEOPEN, with GetLastError saying why (ERROR_ACCESS_DENIED, ERROR_FILE_NOT_FOUND, ...),
// when the file cannot be made.
HRESULT AVIFileOpenW(PAVIFILE* file, LPCWSTR path, UINT mode, const CLSID* handler);
// A new stream of the file (it holds a reference to the file); info gives its type, rate and
// scale, quality, suggested buffer, sample size, frame rectangle and name.
HRESULT AVIFileCreateStreamW(PAVIFILE file, PAVISTREAM* stream, AVISTREAMINFOW* info);
// A compressing stream over a video stream (it holds a reference to the source).
// AVIERR_NOCOMPRESSOR when there is no compressor for options->fccHandler.
HRESULT AVIMakeCompressedStream(PAVISTREAM* compressed, PAVISTREAM source,
                                AVICOMPRESSOPTIONS* options, const CLSID* handler);
// The format of the samples written to the stream: BITMAPINFOHEADER for a compressed video
// stream, WAVEFORMATEX (PCM) for an audio stream. Position must be 0.
HRESULT AVIStreamSetFormat(PAVISTREAM stream, LONG position, LPVOID format, LONG size);
// Writes `samples` samples at `start` (frames for video, samples for audio; start must be the
// stream's end). AVIERR_FILEWRITE when the file could not be written (GetLastError says why, e.g.
// ERROR_DISK_FULL), AVIERR_READONLY after the file was finished.
HRESULT AVIStreamWrite(PAVISTREAM stream, LONG start, LONG samples, LPVOID buffer, LONG bytes,
                       DWORD flags, LONG* samplesWritten, LONG* bytesWritten);
// The references left.
ULONG AVIStreamRelease(PAVISTREAM stream);
ULONG AVIFileRelease(PAVIFILE file);

namespace plat {

// Drains the compressors and writes the rest of the file (index, final headers) now; later
// writes are refused. S_OK, or the first write error the file met (AVIERR_FILEWRITE), also
// from earlier writes. The last AVIFileRelease does the same when nobody asked.
HRESULT AviFileFinish(PAVIFILE file);

} // namespace plat
