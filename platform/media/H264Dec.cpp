#include <platform/media/h264dec.h>
#include <platform/media/picture_memory.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace {

struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct SwsFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

bool IsPlain420(int format) {
    return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P;
}

// Slack after each plane and the alignment of each plane's start, as the codec library's own
// picture pools give.
constexpr size_t kPlaneSlack = 16 + 64;
constexpr size_t kPlaneAlign = 64;

// The picture buffers one decoder gave back, kept for its own next pictures. Written on the thread
// that decodes this stream, they are likely still in that core's caches, whereas the shared
// picture memory hands its newest buffer to whichever decoder asks next, often one on another
// core. A buffer can come back after its decoder is gone (a frame still referenced elsewhere): the
// pool lives until the decoder has closed it and the last buffer is back.
class PicturePool {
public:
    // Given-back buffers kept here at most; the rest go back to the shared picture memory.
    static constexpr size_t kKept = 4;

    uint8_t* Take(size_t bytes) {
        uint8_t* memory = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            for (size_t i = m_kept.size(); i-- > 0 && !memory;) {
                if (m_kept[i].bytes == bytes) {
                    memory = m_kept[i].memory;
                    m_kept.erase(m_kept.begin() + ptrdiff_t(i));
                }
            }
        }
        if (!memory)
            memory = plat::TakePictureMemory(bytes);
        if (memory) {
            std::lock_guard<std::mutex> lock(m_lock);
            m_lent.push_back({memory, bytes});
        }
        return memory;
    }

    // Back from libavcodec (or from a failed hand-over).
    static void Give(void* opaque, uint8_t* memory) {
        auto* pool = static_cast<PicturePool*>(opaque);
        Buffer back{memory, 0};
        bool keep = false;
        bool last = false;
        {
            std::lock_guard<std::mutex> lock(pool->m_lock);
            for (size_t i = 0; i < pool->m_lent.size(); ++i) {
                if (pool->m_lent[i].memory == memory) {
                    back = pool->m_lent[i];
                    pool->m_lent[i] = pool->m_lent.back();
                    pool->m_lent.pop_back();
                    break;
                }
            }
            keep = pool->m_open && pool->m_kept.size() < kKept;
            if (keep)
                pool->m_kept.push_back(back);
            last = !pool->m_open && pool->m_lent.empty();
        }
        if (!keep)
            plat::GivePictureMemory(back.memory, back.bytes);
        if (last)
            delete pool;
    }

    // The decoder is done: what is kept goes back to the shared picture memory.
    static void Close(PicturePool* pool) {
        std::vector<Buffer> kept;
        bool last = false;
        {
            std::lock_guard<std::mutex> lock(pool->m_lock);
            pool->m_open = false;
            kept.swap(pool->m_kept);
            last = pool->m_lent.empty();
        }
        for (const Buffer& b : kept)
            plat::GivePictureMemory(b.memory, b.bytes);
        if (last)
            delete pool;
    }

private:
    struct Buffer {
        uint8_t* memory;
        size_t bytes;
    };
    std::mutex m_lock;
    bool m_open = true;
    std::vector<Buffer> m_kept; // given back, newest last
    std::vector<Buffer> m_lent; // out with libavcodec
};

// The decoder's pictures come from its own pool, then from the picture memory: the buffers of
// closed decoders are used again instead of faulting in and zeroing new ones for every decoder.
// Laid out as the library's default: rows widened until every plane's row length meets the codec's
// alignment, each plane aligned and followed by slack.
int GetPictureBuffer(AVCodecContext* context, AVFrame* frame, int flags) {
    const auto format = static_cast<AVPixelFormat>(frame->format);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    if (!desc || (desc->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_PAL)) ||
        !(context->codec->capabilities & AV_CODEC_CAP_DR1) || frame->width <= 0 ||
        frame->height <= 0)
        return avcodec_default_get_buffer2(context, frame, flags);
    int w = frame->width;
    int h = frame->height;
    int rowAlign[AV_NUM_DATA_POINTERS] = {};
    avcodec_align_dimensions2(context, &w, &h, rowAlign);
    int linesize[4] = {};
    for (bool unaligned = true; unaligned;) {
        if (av_image_fill_linesizes(linesize, format, w) < 0)
            return AVERROR(EINVAL);
        w += w & ~(w - 1); // the next try doubles the alignment of the width
        unaligned = false;
        for (int i = 0; i < 4; ++i)
            unaligned = unaligned || (rowAlign[i] > 0 && linesize[i] % rowAlign[i] != 0);
    }
    const ptrdiff_t lines[4] = {linesize[0], linesize[1], linesize[2], linesize[3]};
    size_t planeBytes[4] = {};
    if (av_image_fill_plane_sizes(planeBytes, format, h, lines) < 0)
        return AVERROR(EINVAL);
    size_t offset[4] = {};
    size_t total = 0;
    for (int i = 0; i < 4 && planeBytes[i] > 0; ++i) {
        offset[i] = total;
        total += (planeBytes[i] + kPlaneSlack + kPlaneAlign - 1) / kPlaneAlign * kPlaneAlign;
    }
    auto* pool = static_cast<PicturePool*>(context->opaque);
    uint8_t* memory = pool->Take(total);
    if (!memory)
        return AVERROR(ENOMEM);
    frame->buf[0] = av_buffer_create(memory, total, PicturePool::Give, pool, 0);
    if (!frame->buf[0]) {
        PicturePool::Give(pool, memory);
        return AVERROR(ENOMEM);
    }
    for (int i = 0; i < 4; ++i) {
        frame->data[i] = planeBytes[i] > 0 ? memory + offset[i] : nullptr;
        frame->linesize[i] = planeBytes[i] > 0 ? linesize[i] : 0;
    }
    frame->extended_data = frame->data;
    return 0;
}

// Units' copies are made in buffers of a multiple of this size, so that a key frame a little
// larger than the last one does not need a new buffer.
constexpr size_t kUnitBufferStep = 64 * 1024;

class Decoder {
public:
    Decoder() : m_pool(new PicturePool) {}
    ~Decoder() {
        // libavcodec lets go of its pictures first; any still referenced come back later.
        m_converted.reset();
        m_shown.reset();
        m_received.reset();
        m_context.reset();
        av_buffer_unref(&m_unitBuffer);
        PicturePool::Close(m_pool);
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    bool Open() {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        if (!codec)
            return false;
        m_context.reset(avcodec_alloc_context3(codec));
        m_packet.reset(av_packet_alloc());
        m_received.reset(av_frame_alloc());
        m_shown.reset(av_frame_alloc());
        if (!m_context || !m_packet || !m_received || !m_shown)
            return false;
        // One unit in, its picture out in the same call: no frame threads, no reordering delay.
        m_context->thread_count = 1;
        m_context->flags |= AV_CODEC_FLAG_LOW_DELAY;
        m_context->get_buffer2 = GetPictureBuffer;
        m_context->opaque = m_pool;
        return avcodec_open2(m_context.get(), codec, nullptr) == 0;
    }

    int Decode(const BYTE* unit, UINT length, uint64_t timestamp, Hi264DecPicture* picture,
               UINT flags) {
        if (flags & HI264DEC_FLAG_FLUSH) {
            avcodec_flush_buffers(m_context.get());
            av_frame_unref(m_shown.get());
        }
        if (!unit || length == 0)
            return HI264DEC_NEED_MORE;

        // libavcodec reads a little past the end of a packet: give it a padded copy, in a
        // counted buffer that the decoder keeps a reference to instead of copying it again.
        if (length > UINT(INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE))
            return HI264DEC_ERR_ARG;
        av_packet_unref(m_packet.get());
        const size_t padded = size_t(length) + AV_INPUT_BUFFER_PADDING_SIZE;
        // The buffer of the last unit is filled again once the decoder has let go of it.
        if (!m_unitBuffer || !av_buffer_is_writable(m_unitBuffer) ||
            size_t(m_unitBuffer->size) < padded) {
            av_buffer_unref(&m_unitBuffer);
            const size_t rounded =
                (padded + kUnitBufferStep - 1) / kUnitBufferStep * kUnitBufferStep;
            m_unitBuffer = av_buffer_alloc(rounded <= size_t(INT_MAX) ? rounded : padded);
            if (!m_unitBuffer)
                return HI264DEC_ERR_MEMORY;
        }
        m_packet->buf = av_buffer_ref(m_unitBuffer);
        if (!m_packet->buf)
            return HI264DEC_ERR_MEMORY;
        m_packet->data = m_unitBuffer->data;
        m_packet->size = static_cast<int>(length);
        std::memcpy(m_packet->data, unit, length);
        std::memset(m_packet->data + length, 0, AV_INPUT_BUFFER_PADDING_SIZE);
        m_packet->pts = static_cast<int64_t>(timestamp);

        int rc = avcodec_send_packet(m_context.get(), m_packet.get());
        av_packet_unref(m_packet.get());
        if (rc < 0 && rc != AVERROR(EAGAIN))
            return rc == AVERROR(ENOMEM) ? HI264DEC_ERR_MEMORY : HI264DEC_ERR_DATA;

        bool got = false;
        bool damaged = false;
        for (;;) {
            rc = avcodec_receive_frame(m_context.get(), m_received.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                break;
            if (rc < 0)
                return HI264DEC_ERR_DATA;
            damaged = m_received->decode_error_flags != 0 ||
                      (m_received->flags & AV_FRAME_FLAG_CORRUPT) != 0;
            av_frame_unref(m_shown.get());
            av_frame_move_ref(m_shown.get(), m_received.get());
            got = true;
        }
        if (!got)
            return HI264DEC_NEED_MORE;
        if (damaged)
            return HI264DEC_ERR_DATA;
        return Fill(picture);
    }

private:
    int Fill(Hi264DecPicture* picture) {
        AVFrame* f = m_shown.get();
        if (f->width <= 0 || f->height <= 0)
            return HI264DEC_ERR_DATA;
        if (!IsPlain420(f->format) && !Convert())
            return HI264DEC_ERR_DATA;
        const AVFrame* out = IsPlain420(f->format) ? f : m_converted.get();
        picture->Y = out->data[0];
        picture->U = out->data[1];
        picture->V = out->data[2];
        picture->Width = static_cast<UINT>(out->width);
        picture->Height = static_cast<UINT>(out->height);
        picture->StrideY = static_cast<UINT>(out->linesize[0]);
        picture->StrideUV = static_cast<UINT>(out->linesize[1]);
        return HI264DEC_OK;
    }

    // Streams in another chroma format or bit depth are brought to 8-bit 4:2:0.
    bool Convert() {
        const AVFrame* f = m_shown.get();
        if (!m_converted)
            m_converted.reset(av_frame_alloc());
        if (!m_converted)
            return false;
        AVFrame* c = m_converted.get();
        if (c->width != f->width || c->height != f->height || !c->data[0]) {
            av_frame_unref(c);
            c->format = AV_PIX_FMT_YUV420P;
            c->width = f->width;
            c->height = f->height;
            if (av_frame_get_buffer(c, 0) < 0)
                return false;
        }
        m_sws.reset(sws_getCachedContext(
            m_sws.release(), f->width, f->height, static_cast<AVPixelFormat>(f->format), c->width,
            c->height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr));
        if (!m_sws)
            return false;
        sws_scale(m_sws.get(), f->data, f->linesize, 0, f->height, c->data, c->linesize);
        return true;
    }

    std::unique_ptr<AVCodecContext, CodecContextFree> m_context;
    std::unique_ptr<AVPacket, PacketFree> m_packet;
    AVBufferRef* m_unitBuffer = nullptr; // the units' padded copies; released by the destructor
    std::unique_ptr<AVFrame, FrameFree> m_received;
    std::unique_ptr<AVFrame, FrameFree> m_shown;
    std::unique_ptr<AVFrame, FrameFree> m_converted;
    std::unique_ptr<SwsContext, SwsFree> m_sws;
    PicturePool* m_pool; // closed, not deleted, by the destructor
};

} // namespace

HI264DEC Hi264DecCreate(const Hi264DecParams* params) {
    if (!params)
        return nullptr;
    // The decoder libraries write no traces: damaged units are reported by result codes.
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_FATAL);
        return true;
    }();
    (void)quiet;
    auto decoder = std::unique_ptr<Decoder>(new (std::nothrow) Decoder);
    if (!decoder || !decoder->Open())
        return nullptr;
    return decoder.release();
}

int Hi264DecAU(HI264DEC decoder, const BYTE* unit, UINT length, UINT timestampLow,
               UINT timestampHigh, Hi264DecPicture* picture, UINT flags) {
    if (!decoder || !picture)
        return HI264DEC_ERR_ARG;
    const uint64_t timestamp = (uint64_t(timestampHigh) << 32) | timestampLow;
    try {
        return static_cast<Decoder*>(decoder)->Decode(unit, length, timestamp, picture, flags);
    } catch (const std::bad_alloc&) {
        return HI264DEC_ERR_MEMORY;
    }
}

void Hi264DecDestroy(HI264DEC decoder) {
    delete static_cast<Decoder*>(decoder);
}
