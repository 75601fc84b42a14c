// The AVI file interface over libavformat's AVI muxer and libavcodec's MPEG-4 Part 2 encoder.
#include <platform/files.h>
#include <platform/media/vfw.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Only Compressed and Audio streams take a format and samples. A Video stream is the source that
// AVIMakeCompressedStream builds a compressed stream on.
enum class Kind { Video, Audio, Compressed };

// The FFmpeg free functions take the address of a pointer and null it. Here that is the deleter's
// own copy, as unique_ptr has already let go of the pointer.
struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

// The codes are compared exactly, case included: 'XVID' and 'xvid' are both listed, while 'divx'
// in small letters is refused.
bool IsMpeg4Handler(DWORD handler) {
    for (DWORD known : {mmioFOURCC('X', 'V', 'I', 'D'), mmioFOURCC('x', 'v', 'i', 'd'),
                        mmioFOURCC('D', 'I', 'V', 'X'), mmioFOURCC('F', 'M', 'P', '4')})
        if (handler == known)
            return true;
    return false;
}

// The fixed quantiser of a quality 0..10000: 10000 gives 2 (1 only makes files larger), 0 gives 31.
int QuantiserFor(DWORD quality) {
    if (quality > 10000)
        return 4; // -1: the default
    // The division rounds down: quality 7500 gives 2 + 2500 * 29 / 10000 = 2 + 7 = 9.
    return 2 + static_cast<int>((10000 - quality) * 29 / 10000);
}

} // namespace

// One stream handle. It holds a reference on its file, and a compressed stream holds one on its
// source too; FreeStream gives both back. Its fields are guarded by the file's lock.
struct AviStream {
    AviFile* file = nullptr;
    ULONG references = 1;
    Kind kind = Kind::Video;
    AVISTREAMINFOW info{};
    // Owned by the file's AVFormatContext and freed with it, never with this object.
    AVStream* stream = nullptr; // the muxer's stream (shared by a compressed stream's source)
    AviStream* source = nullptr;
    bool formatSet = false;
    // Counted in frames for video and in sample frames (one sample of every channel) for audio. A
    // write may start here or later, not earlier.
    int64_t next = 0; // position of the next sample

    // Compressed video.
    AVICOMPRESSOPTIONS options{};
    DWORD tag = 0;
    std::unique_ptr<AVCodecContext, CodecContextFree> encoder;
    std::unique_ptr<AVFrame, FrameFree> frame;
    std::unique_ptr<AVPacket, PacketFree> packet;
    std::unique_ptr<SwsContext, SwsFree> scaler;
    int width = 0;
    int height = 0;
    bool bottomUp = true;
    // Set once the encoder has been told that no more frames come. AVIStreamWrite refuses the
    // stream from then on.
    bool drained = false;

    // Audio.
    int blockAlign = 0;
};

// One output file, shared by the opener and the streams. The opener's reference is the initial 1
// and every stream adds one, so the file outlives its streams. The lock covers the muxer and all
// the streams' state.
struct AviFile {
    std::mutex lock;
    ULONG references = 1;
    AVFormatContext* format = nullptr;
    std::vector<AviStream*> streams; // alive, in creation order
    bool headerWritten = false;
    bool finished = false;
    // The first failure stays here, and Finish returns it however often it is called.
    HRESULT error = AVIERR_OK;

    // Finish has normally closed the output and nulled pb by now. The close here is for a file
    // that never got that far, since avformat_free_context does not close pb itself.
    ~AviFile() {
        if (format) {
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }
};

namespace {

// Tells the caller why a file operation failed (an AVERROR of an errno, as avio reports them).
void SetLastErrorFrom(int averror) {
    SetLastError(Win32ErrorFromErrno(AVUNERROR(averror)));
}

// Writes one packet of `s` (in the encoder's or the stream's time base) through the interleaver.
HRESULT WritePacket(AviFile* f, AviStream* s, AVPacket* packet, AVRational from) {
    // The muxer may choose another time base when the header is written, so the timestamps are
    // converted at each write and not once at setup.
    packet->stream_index = s->stream->index;
    av_packet_rescale_ts(packet, from, s->stream->time_base);
    // Each packet goes to the disk now, so that a full disk shows at the write that met it.
    int written = av_interleaved_write_frame(f->format, packet);
    // A good return only means that the muxer took the packet. The flush pushes the bytes out, and
    // a failed write then shows in pb->error. av_interleaved_write_frame also takes over the
    // packet's data and leaves it blank, so the caller can use the packet again.
    if (written >= 0) {
        avio_flush(f->format->pb);
        written = f->format->pb->error;
    }
    if (written < 0) {
        SetLastErrorFrom(written);
        if (f->error == AVIERR_OK)
            f->error = AVIERR_FILEWRITE;
        return AVIERR_FILEWRITE;
    }
    return AVIERR_OK;
}

// Hands the encoder's finished packets to the muxer.
HRESULT ReceivePackets(AviFile* f, AviStream* s) {
    HRESULT result = AVIERR_OK;
    // One frame may yield no packet or several. EAGAIN means that the encoder wants another frame,
    // EOF that a drain is complete. After a failed write the loop goes on, so the encoder is still
    // emptied and the failure is returned at the end.
    for (;;) {
        const int got = avcodec_receive_packet(s->encoder.get(), s->packet.get());
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
            return result;
        if (got < 0)
            return AVIERR_COMPRESSOR;
        const HRESULT written = WritePacket(f, s, s->packet.get(), s->encoder->time_base);
        if (written != AVIERR_OK)
            result = written;
    }
}

// Fixes the set of streams: none can be added and no format set afterwards. It runs at the first
// write of any stream, or in Finish if nothing was written.
HRESULT WriteHeader(AviFile* f) {
    if (f->headerWritten)
        return AVIERR_OK;
    // This leaves f->error alone, so the caller can set the missing format and write again. A
    // compressed stream and its source share one AVStream, so a format set on the former satisfies
    // the check for both.
    for (AviStream* s : f->streams)
        if (s->stream && s->stream->codecpar->codec_id == AV_CODEC_ID_NONE)
            return AVIERR_BADFORMAT; // a stream without a format (or a video stream uncompressed)
    if (f->streams.empty() || avformat_write_header(f->format, nullptr) < 0) {
        f->error = AVIERR_FILEWRITE;
        return AVIERR_FILEWRITE;
    }
    f->headerWritten = true;
    return AVIERR_OK;
}

// Gets the last packets out of a compressed stream's encoder. Finish calls it for the streams
// still alive and FreeStream for one being released; the flag makes the second call do nothing.
// The caller holds the file's lock.
void Drain(AviFile* f, AviStream* s) {
    if (s->kind != Kind::Compressed || s->drained || !s->encoder)
        return;
    s->drained = true;
    // Without a header no frame has been encoded, because AVIStreamWrite writes the header first.
    // After Finish the output is closed.
    if (!f->headerWritten || f->finished)
        return;
    // A null frame puts the encoder into its flushing state, in which it accepts no further
    // frames.
    avcodec_send_frame(s->encoder.get(), nullptr);
    // WritePacket has recorded its own failures already; this also catches a failure of the
    // encoder.
    if (ReceivePackets(f, s) != AVIERR_OK && f->error == AVIERR_OK)
        f->error = AVIERR_FILEWRITE;
}

// Completes and closes the file once; later calls only return the stored result. The order
// matters: header, remaining encoder packets, trailer, then the close. The caller holds the file's
// lock.
HRESULT Finish(AviFile* f) {
    if (f->finished)
        return f->error;
    if (!f->headerWritten && WriteHeader(f) != AVIERR_OK && f->error == AVIERR_OK)
        f->error = AVIERR_FILEWRITE;
    for (AviStream* s : f->streams)
        Drain(f, s);
    // Writes out what the interleaver still holds and then the end of the file. libavformat allows
    // it only after a successful header.
    if (f->headerWritten && av_write_trailer(f->format) < 0 && f->error == AVIERR_OK)
        f->error = AVIERR_FILEWRITE;
    // The error is read before the close, which frees pb. avio_closep also nulls the pointer, so
    // the destructor does not close it a second time.
    if (f->format->pb) {
        avio_flush(f->format->pb);
        if (f->format->pb->error < 0)
            SetLastErrorFrom(f->format->pb->error);
        if (f->format->pb->error < 0 && f->error == AVIERR_OK)
            f->error = AVIERR_FILEWRITE;
        if (avio_closep(&f->format->pb) < 0 && f->error == AVIERR_OK)
            f->error = AVIERR_FILEWRITE;
    }
    f->finished = true;
    return f->error;
}

// Prepares encoder, frame, packet and colour converter for 24-bit uncompressed pictures. Both
// sides must be even because YUV 4:2:0 stores one chroma sample for each 2x2 pixels. A positive
// height means that the bottom row comes first, a negative one the top row.
HRESULT SetVideoFormat(AviStream* s, const BITMAPINFOHEADER* bih) {
    if (bih->biSize < sizeof(BITMAPINFOHEADER) || bih->biBitCount != 24 ||
        bih->biCompression != BI_RGB || bih->biWidth <= 0 || bih->biHeight == 0 ||
        bih->biWidth % 2 || bih->biHeight % 2 || bih->biWidth > 8192 ||
        std::abs(bih->biHeight) > 8192)
        return AVIERR_BADFORMAT;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!codec)
        return AVIERR_NOCOMPRESSOR;
    s->width = bih->biWidth;
    s->height = std::abs(bih->biHeight);
    s->bottomUp = bih->biHeight > 0;
    s->encoder.reset(avcodec_alloc_context3(codec));
    s->frame.reset(av_frame_alloc());
    s->packet.reset(av_packet_alloc());
    if (!s->encoder || !s->frame || !s->packet)
        return AVIERR_MEMORY;
    // The rate comes from the source stream, as dwRate / dwScale frames a second. The time base is
    // its inverse: rate 30000 and scale 1001 give 1001/30000 s, so a frame number can serve
    // directly as a timestamp.
    const AVISTREAMINFOW& info = s->source->info;
    AVCodecContext* c = s->encoder.get();
    c->width = s->width;
    c->height = s->height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = {static_cast<int>(info.dwScale), static_cast<int>(info.dwRate)};
    c->framerate = {static_cast<int>(info.dwRate), static_cast<int>(info.dwScale)};
    c->codec_tag = s->tag;
    c->thread_count = 1;
    // Without B-frames the packets leave the encoder in the order the frames went in.
    c->max_b_frames = 0;
    if ((s->options.dwFlags & AVICOMPRESSF_KEYFRAMES) && s->options.dwKeyFrameEvery > 0)
        c->gop_size = static_cast<int>(s->options.dwKeyFrameEvery);
    // An option of 0 counts as not set and falls back to the stream's own dwQuality. If that is 0
    // as well, QuantiserFor gives 31, the coarsest.
    const DWORD quality = s->options.dwQuality ? s->options.dwQuality : info.dwQuality;
    c->flags |= AV_CODEC_FLAG_QSCALE;
    // With the QSCALE flag this is a fixed quantiser in lambda units, FF_QP2LAMBDA (118) to a
    // step: quality 10000 gives 2 * 118 = 236.
    c->global_quality = FF_QP2LAMBDA * QuantiserFor(quality);
    if (avcodec_open2(c, codec, nullptr) < 0)
        return AVIERR_COMPRESSOR;
    // One frame buffer is allocated here and refilled by every WriteVideo.
    s->frame->format = c->pix_fmt;
    s->frame->width = c->width;
    s->frame->height = c->height;
    if (av_frame_get_buffer(s->frame.get(), 0) < 0)
        return AVIERR_MEMORY;
    // Source and target sizes are equal, so only the colour format changes.
    s->scaler.reset(sws_getContext(s->width, s->height, AV_PIX_FMT_BGR24, s->width, s->height,
                                   AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!s->scaler)
        return AVIERR_INTERNAL;
    // Copied after avcodec_open2, so that the muxer gets the values the encoder settled on. This
    // also sets codec_id, which WriteHeader checks.
    AVCodecParameters* par = s->stream->codecpar;
    if (avcodec_parameters_from_context(par, c) < 0)
        return AVIERR_MEMORY;
    par->codec_tag = s->tag;
    s->stream->time_base = c->time_base;
    s->stream->avg_frame_rate = c->framerate;
    s->stream->r_frame_rate = c->framerate;
    return AVIERR_OK;
}

// Takes 16-bit PCM only. 16 bytes is the length of a format without the trailing cbSize field. The
// block is one sample of every channel, so stereo must say 4.
HRESULT SetAudioFormat(AviStream* s, const WAVEFORMATEX* wf, LONG size) {
    if (size < 16 || wf->wFormatTag != WAVE_FORMAT_PCM || wf->wBitsPerSample != 16 ||
        wf->nChannels < 1 || wf->nChannels > 8 || wf->nSamplesPerSec == 0 ||
        wf->nSamplesPerSec > 192000 || wf->nBlockAlign != wf->nChannels * 2)
        return AVIERR_BADFORMAT;
    AVCodecParameters* par = s->stream->codecpar;
    par->codec_type = AVMEDIA_TYPE_AUDIO;
    par->codec_id = AV_CODEC_ID_PCM_S16LE;
    par->codec_tag = WAVE_FORMAT_PCM;
    par->sample_rate = static_cast<int>(wf->nSamplesPerSec);
    av_channel_layout_default(&par->ch_layout, wf->nChannels);
    par->bits_per_coded_sample = 16;
    par->block_align = wf->nBlockAlign;
    // Widened before multiplying; 44100 Hz stereo gives 44100 * 4 * 8 = 1411200 bits a second.
    par->bit_rate = int64_t(wf->nSamplesPerSec) * wf->nBlockAlign * 8;
    // One tick is one sample frame, so WriteAudio can use positions as timestamps unchanged.
    s->stream->time_base = {1, static_cast<int>(wf->nSamplesPerSec)};
    s->blockAlign = wf->nBlockAlign;
    return AVIERR_OK;
}

HRESULT WriteVideo(AviFile* f, AviStream* s, LONG start, const BYTE* data, LONG bytes) {
    const LONG row = s->width * 3;
    if (bytes < row * s->height)
        return AVIERR_BADSIZE;
    // The encoder may still hold a reference to the buffer of the previous frame. In that case the
    // frame gets a buffer of its own before it is overwritten.
    if (av_frame_make_writable(s->frame.get()) < 0)
        return AVIERR_MEMORY;
    // A bottom-up picture is read from its last row in memory with a negative stride, which turns
    // it upright without a copy. At 640x480 a row is 1920 bytes, so reading starts at byte 479 *
    // 1920 = 919680.
    const uint8_t* source[1] = {s->bottomUp ? data + size_t(s->height - 1) * size_t(row) : data};
    const int stride[1] = {s->bottomUp ? -row : row};
    sws_scale(s->scaler.get(), source, stride, 0, s->height, s->frame->data, s->frame->linesize);
    s->frame->pts = start;
    if (avcodec_send_frame(s->encoder.get(), s->frame.get()) < 0)
        return AVIERR_COMPRESSOR;
    return ReceivePackets(f, s);
}

HRESULT WriteAudio(AviFile* f, AviStream* s, LONG start, const BYTE* data, LONG bytes) {
    if (bytes % s->blockAlign)
        return AVIERR_BADSIZE;
    // The samples are copied because the interleaver may keep a packet after this returns, while
    // the buffer belongs to the caller.
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    if (!packet || av_new_packet(packet.get(), bytes) < 0)
        return AVIERR_MEMORY;
    std::memcpy(packet->data, data, size_t(bytes));
    packet->pts = packet->dts = start;
    // 4096 bytes of stereo, 4 bytes a block, last 1024 sample frames.
    packet->duration = bytes / s->blockAlign;
    packet->flags |= AV_PKT_FLAG_KEY;
    return WritePacket(f, s, packet.get(), s->stream->time_base);
}

// Runs when a stream's last reference is gone, with the file's lock not held. The lock is dropped
// before the releases below, as they take it themselves. The file's reference goes last because
// giving it back may delete the file; `f` and `source` are read before the stream is deleted.
void FreeStream(AviStream* s) {
    AviFile* f = s->file;
    {
        std::lock_guard hold(f->lock);
        Drain(f, s);
        f->streams.erase(std::remove(f->streams.begin(), f->streams.end(), s), f->streams.end());
    }
    AviStream* source = s->source;
    delete s;
    if (source)
        AVIStreamRelease(source);
    AVIFileRelease(f);
}

} // namespace

void AVIFileInit() {}
void AVIFileExit() {}

HRESULT AVIFileOpenW(PAVIFILE* file, LPCWSTR path, UINT mode, const CLSID* handler) {
    if (!file)
        return AVIERR_BADPARAM;
    *file = nullptr;
    // Both bits are required, and other mode bits are ignored. Files are only created here, not
    // opened for reading.
    if (!path || handler || (mode & (OF_WRITE | OF_CREATE)) != (OF_WRITE | OF_CREATE))
        return AVIERR_BADFLAGS;
    // Held by a unique_ptr so that each early return frees the muxer context through ~AviFile.
    auto made = std::make_unique<AviFile>();
    const std::string name = plat::Utf8Path(path);
    if (avformat_alloc_output_context2(&made->format, nullptr, "avi", nullptr) < 0 || !made->format)
        return AVIERR_MEMORY;
    if (const int opened = avio_open(&made->format->pb, name.c_str(), AVIO_FLAG_WRITE);
        opened < 0) {
        SetLastErrorFrom(opened);
        return AVIERR_FILEOPEN;
    }
    *file = made.release();
    return AVIERR_OK;
}

HRESULT AVIFileCreateStreamW(PAVIFILE file, PAVISTREAM* stream, AVISTREAMINFOW* info) {
    if (!stream)
        return AVIERR_BADPARAM;
    *stream = nullptr;
    if (!file || !info)
        return AVIERR_BADPARAM;
    if (info->fccType != streamtypeVIDEO && info->fccType != streamtypeAUDIO)
        return AVIERR_UNSUPPORTED;
    // Both values become parts of an AVRational, whose members are int, and neither may be zero
    // because each serves as a denominator.
    if (info->dwRate == 0 || info->dwScale == 0 || info->dwRate > INT32_MAX ||
        info->dwScale > INT32_MAX)
        return AVIERR_BADPARAM;
    std::lock_guard hold(file->lock);
    if (file->headerWritten || file->finished)
        return AVIERR_READONLY;
    auto made = std::make_unique<AviStream>();
    made->stream = avformat_new_stream(file->format, nullptr);
    if (!made->stream)
        return AVIERR_MEMORY;
    made->file = file;
    made->kind = info->fccType == streamtypeVIDEO ? Kind::Video : Kind::Audio;
    made->info = *info;
    made->stream->time_base = {static_cast<int>(info->dwScale), static_cast<int>(info->dwRate)};
    made->stream->codecpar->codec_type =
        made->kind == Kind::Video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
    // A name that fills all 64 characters has no terminator, so the search stops at the end of the
    // array.
    if (info->szName[0]) {
        std::wstring wide(info->szName, std::find(info->szName, info->szName + 64, L'\0'));
        av_dict_set(&made->stream->metadata, "title", plat::Utf8Path(wide).c_str(), 0);
    }
    ++file->references;
    file->streams.push_back(made.get());
    *stream = made.release();
    return AVIERR_OK;
}

// Makes a second handle over the source's muxer stream, so the file gets one video stream and not
// two. The encoder itself is made later, in AVIStreamSetFormat, when the picture size is known.
HRESULT AVIMakeCompressedStream(PAVISTREAM* compressed, PAVISTREAM source,
                                AVICOMPRESSOPTIONS* options, const CLSID* handler) {
    if (!compressed)
        return AVIERR_BADPARAM;
    *compressed = nullptr;
    if (!source || !options || handler)
        return AVIERR_BADPARAM;
    if (source->kind != Kind::Video)
        return AVIERR_UNSUPPORTED;
    if (!IsMpeg4Handler(options->fccHandler) || !avcodec_find_encoder(AV_CODEC_ID_MPEG4))
        return AVIERR_NOCOMPRESSOR;
    AviFile* f = source->file;
    std::lock_guard hold(f->lock);
    if (f->headerWritten || f->finished)
        return AVIERR_READONLY;
    auto made = std::make_unique<AviStream>();
    made->file = f;
    made->kind = Kind::Compressed;
    made->info = source->info;
    made->info.fccHandler = options->fccHandler;
    made->stream = source->stream;
    made->source = source;
    made->options = *options;
    // The file carries this tag whichever of the accepted handlers was asked for.
    made->tag = mmioFOURCC('X', 'V', 'I', 'D');
    // The source stays alive until FreeStream releases it, so the caller may release its own
    // handle first.
    ++source->references;
    ++f->references;
    f->streams.push_back(made.get());
    *compressed = made.release();
    return AVIERR_OK;
}

HRESULT AVIStreamSetFormat(PAVISTREAM stream, LONG position, LPVOID format, LONG size) {
    if (!stream || !format || size <= 0 || position != 0)
        return AVIERR_BADPARAM;
    std::lock_guard hold(stream->file->lock);
    // A format can be set once. After a failed attempt formatSet is still false, so the caller may
    // try another.
    if (stream->file->headerWritten || stream->file->finished || stream->formatSet)
        return AVIERR_READONLY;
    HRESULT result = AVIERR_UNSUPPORTED; // an uncompressed video stream is not written here
    if (stream->kind == Kind::Compressed) {
        if (size < static_cast<LONG>(sizeof(BITMAPINFOHEADER)))
            return AVIERR_BADSIZE;
        // Copied out because the caller's pointer need not be aligned for the structure.
        BITMAPINFOHEADER bih;
        std::memcpy(&bih, format, sizeof bih);
        result = SetVideoFormat(stream, &bih);
        // Drain takes an existing encoder for an opened one, so a half-prepared one must not stay
        // behind.
        if (result != AVIERR_OK) {
            stream->encoder.reset();
            stream->scaler.reset();
        }
    } else if (stream->kind == Kind::Audio) {
        // Zeroed first, then filled with at most `size` bytes: a 16-byte format leaves cbSize at
        // 0.
        WAVEFORMATEX wf{};
        std::memcpy(&wf, format, std::min<size_t>(sizeof wf, size_t(size)));
        result = SetAudioFormat(stream, &wf, size);
    }
    stream->formatSet = result == AVIERR_OK;
    return result;
}

HRESULT AVIStreamWrite(PAVISTREAM stream, LONG start, LONG samples, LPVOID buffer, LONG bytes,
                       DWORD flags, LONG* samplesWritten, LONG* bytesWritten) {
    (void)flags; // the compressor decides the key frames of what it makes
    (void)samples;
    // Cleared before any check, so that a failed call reports nothing written.
    if (samplesWritten)
        *samplesWritten = 0;
    if (bytesWritten)
        *bytesWritten = 0;
    if (!stream || !buffer || bytes <= 0 || start < 0)
        return AVIERR_BADPARAM;
    AviFile* f = stream->file;
    std::lock_guard hold(f->lock);
    if (f->finished || stream->drained)
        return AVIERR_READONLY;
    // This also turns away a plain Video stream, whose format is never accepted. Below, a stream
    // that is not Compressed is therefore Audio, with a nonzero blockAlign.
    if (!stream->formatSet)
        return AVIERR_BADFORMAT;
    // Gaps are allowed, steps back are not: after 1024 sample frames written at 0, the next start
    // must be 1024 or more.
    if (start < stream->next)
        return AVIERR_BADPARAM;
    // Fails with AVIERR_BADFORMAT while another stream of the file still lacks its format, so all
    // formats must be set before the first write.
    if (const HRESULT header = WriteHeader(f); header != AVIERR_OK)
        return header;
    const BYTE* data = static_cast<const BYTE*>(buffer);
    const HRESULT result = stream->kind == Kind::Compressed
                               ? WriteVideo(f, stream, start, data, bytes)
                               : WriteAudio(f, stream, start, data, bytes);
    if (result != AVIERR_OK)
        return result;
    // One call is one video frame, whatever `samples` says. Audio is counted from the bytes.
    const LONG count = stream->kind == Kind::Compressed ? 1 : bytes / stream->blockAlign;
    stream->next = int64_t(start) + count;
    if (samplesWritten)
        *samplesWritten = count;
    if (bytesWritten)
        *bytesWritten = bytes;
    return AVIERR_OK;
}

// The lock ends before FreeStream, which takes it again and may delete the file that contains it.
ULONG AVIStreamRelease(PAVISTREAM stream) {
    if (!stream)
        return 0;
    ULONG left;
    {
        std::lock_guard hold(stream->file->lock);
        left = --stream->references;
    }
    if (left == 0)
        FreeStream(stream);
    return left;
}

// The last release finishes the file under the lock, then deletes it outside, as the mutex is a
// member. It returns only the count; AviFileFinish is the call that returns the result of
// finishing.
ULONG AVIFileRelease(PAVIFILE file) {
    if (!file)
        return 0;
    ULONG left;
    {
        std::lock_guard hold(file->lock);
        left = --file->references;
        if (left == 0)
            Finish(file);
    }
    if (left == 0)
        delete file;
    return left;
}

namespace plat {

// Completes the file while the handles stay valid, and returns the first error met. The handles
// must still be released; writes after this get AVIERR_READONLY.
HRESULT AviFileFinish(PAVIFILE file) {
    if (!file)
        return AVIERR_BADHANDLE;
    std::lock_guard hold(file->lock);
    return Finish(file);
}

} // namespace plat
