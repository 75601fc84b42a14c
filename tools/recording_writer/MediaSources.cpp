// Video, voice and GPS payloads for the fixture maker, made with libavcodec.
#include "RecordingWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <tuple>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

namespace recwriter {
namespace {

// libavcodec's free functions take the address of a pointer and set it to null; here that is the
// deleter's own copy, and unique_ptr drops its pointer itself.
struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

// With `err` left at 0 the message ends after `what`; otherwise libav's text for the code follows
// a colon. The exception unwinds through the smart pointers, so callers need no cleanup before
// failing.
[[noreturn]] void Fail(const std::string& what, int err = 0) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (err)
        av_strerror(err, text, sizeof(text));
    throw std::runtime_error("recording_writer: " + what + (err ? std::string(": ") + text : ""));
}

// Sends one frame (or the flush) and collects every packet that comes out.
template <typename Sink>
void Encode(AVCodecContext* ctx, AVFrame* frame, AVPacket* packet, Sink&& sink) {
    // A null frame tells the encoder that no more input comes and makes it hand out what it still
    // holds.
    int err = avcodec_send_frame(ctx, frame);
    if (err < 0)
        Fail("encoding failed", err);
    // One frame may yield no packet or several. EAGAIN means the encoder wants more input, EOF
    // that a flush has emptied it; both are the normal way out.
    for (;;) {
        err = avcodec_receive_packet(ctx, packet);
        if (err == AVERROR(EAGAIN) || err == AVERROR_EOF)
            return;
        if (err < 0)
            Fail("encoding failed", err);
        // The packet's data is valid only during this call, since the unref below releases it; a
        // sink that keeps the bytes must copy them.
        sink(*packet);
        av_packet_unref(packet);
    }
}

// A moving pattern: diagonal luma ramp drifting with time, a bright box travelling across, and a
// colour cast per pattern number.
void FillPicture(AVFrame* f, int index, int pattern) {
    const int w = f->width, h = f->height;
    // The box wraps before it would leave the picture, and max() keeps the divisor above zero for
    // pictures 32 pixels wide or less. At width 352, picture 40 of pattern 1 gives (320 + 50) %
    // 320 = 50.
    const int boxX = (index * 8 + pattern * 50) % std::max(1, w - 32);
    const int boxY = (index * 4 + pattern * 30) % std::max(1, h - 32);
    for (int y = 0; y < h; ++y) {
        // Rows are stepped by linesize, which may be larger than the width because of padding.
        uint8_t* row = f->data[0] + y * f->linesize[0];
        for (int x = 0; x < w; ++x) {
            bool inBox = x >= boxX && x < boxX + 32 && y >= boxY && y < boxY + 32;
            // The mask keeps the ramp between 16 and 143, so the box at 235 stands out everywhere.
            row[x] = inBox ? 235 : static_cast<uint8_t>(16 + ((x + y + index * 3) & 0x7F));
        }
    }
    // 4:2:0 chroma planes have half the width and half the height. The swing of 40 around 128
    // stays within 88 to 168, so the casts cannot wrap.
    for (int y = 0; y < h / 2; ++y) {
        uint8_t* u = f->data[1] + y * f->linesize[1];
        uint8_t* v = f->data[2] + y * f->linesize[2];
        for (int x = 0; x < w / 2; ++x) {
            u[x] = static_cast<uint8_t>(128 + 40 * std::sin((x + index + pattern * 20) / 16.0));
            v[x] = static_cast<uint8_t>(128 + 40 * std::cos((y + pattern * 30) / 16.0));
        }
    }
}

std::vector<AccessUnit> EncodeH264Uncached(const VideoOptions& o) {
    av_log_set_level(AV_LOG_ERROR);
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec)
        Fail("libavcodec has no libx264 encoder");
    CodecContextPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx)
        Fail("out of memory");
    ctx->width = o.width;
    ctx->height = o.height;
    // One tick is one picture, which is why pts below is simply the picture number.
    ctx->time_base = AVRational{1, o.fps};
    ctx->framerate = AVRational{o.fps, 1};
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    // Equal largest and smallest key distances, together with scenecut=0 below, keep the encoder
    // from adding key pictures of its own between the regular ones.
    ctx->gop_size = o.gop;
    ctx->keyint_min = o.gop;
    // Without B-frames the units come out in picture order, so unit i belongs to picture i.
    ctx->max_b_frames = 0;
    ctx->thread_count = 1;
    ctx->bit_rate = 0;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "preset", "ultrafast", 0);
    av_dict_set(&options, "tune", "zerolatency", 0);
    av_dict_set(&options, "profile", "baseline", 0);
    av_dict_set(&options, "crf", "26", 0);
    // repeat-headers puts SPS and PPS in front of the key pictures, so decoding can start at any
    // of them without separate setup data.
    av_dict_set(&options, "x264-params", "scenecut=0:repeat-headers=1:open-gop=0", 0);
    // avcodec_open2 leaves options it did not use in the dictionary, so it is freed before the
    // error check, on both paths.
    int err = avcodec_open2(ctx.get(), codec, &options);
    av_dict_free(&options);
    if (err < 0)
        Fail("cannot open libx264", err);

    FramePtr frame(av_frame_alloc());
    PacketPtr packet(av_packet_alloc());
    if (!frame || !packet)
        Fail("out of memory");
    // Format and size must be set before av_frame_get_buffer, which derives the plane sizes from
    // them.
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = o.width;
    frame->height = o.height;
    if ((err = av_frame_get_buffer(frame.get(), 0)) < 0)
        Fail("cannot allocate a picture", err);

    std::vector<AccessUnit> units;
    auto collect = [&](const AVPacket& p) {
        units.push_back(
            {std::vector<uint8_t>(p.data, p.data + p.size), (p.flags & AV_PKT_FLAG_KEY) != 0});
    };
    for (int i = 0; i < o.frames; ++i) {
        // The encoder may still hold a reference to the previous picture's buffer; this gives the
        // frame a buffer of its own before it is painted over.
        if ((err = av_frame_make_writable(frame.get())) < 0)
            Fail("picture not writable", err);
        FillPicture(frame.get(), i, o.pattern);
        frame->pts = i;
        // With a gop of 25, pictures 0, 25 and 50 are requested as key pictures; for the others
        // the encoder chooses.
        frame->pict_type = (i % o.gop == 0) ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        Encode(ctx.get(), frame.get(), packet.get(), collect);
    }
    Encode(ctx.get(), nullptr, packet.get(), collect);
    // A recording frame stores its payload length in 16 bits, and RecordingWriter::Add rejects
    // anything longer; failing here names the cause earlier.
    for (const AccessUnit& unit : units)
        if (unit.data.size() > 0xFFFF)
            Fail("an access unit does not fit a frame (over 65535 bytes)");
    // MakeRecordingWriter picks units by picture number, so a missing or extra unit would shift or
    // overrun that lookup.
    if (units.size() != size_t(o.frames))
        Fail("libx264 returned " + std::to_string(units.size()) + " units for " +
             std::to_string(o.frames) + " pictures");
    return units;
}

} // namespace

std::vector<AccessUnit> EncodeH264(const VideoOptions& o) {
    static std::mutex lock;
    static std::map<std::tuple<int, int, int, int, int, int>, std::vector<AccessUnit>> cache;
    if (o.width <= 0 || o.height <= 0 || o.fps <= 0 || o.gop <= 0 || o.frames < 0)
        Fail("bad video options");
    // The key must hold every option that affects the output; a new field in VideoOptions left out
    // here would return another setting's video.
    auto key = std::make_tuple(o.width, o.height, o.fps, o.gop, o.frames, o.pattern);
    // The lock stays held while encoding, so two threads asking for the same video encode it once,
    // while requests for other videos wait too. If encoding throws, nothing is stored and the next
    // call tries again.
    std::lock_guard<std::mutex> guard(lock);
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.emplace(key, EncodeH264Uncached(o)).first;
    return it->second;
}

std::vector<std::vector<uint8_t>> EncodeVoiceFrames(int count, int samplesPerFrame, double toneHz,
                                                    int kbps) {
    // A negative count becomes an empty list, for which the other overload returns no frames.
    return EncodeVoiceFrames(std::vector<double>(size_t(std::max(count, 0)), toneHz),
                             samplesPerFrame, kbps);
}

std::vector<std::vector<uint8_t>> EncodeVoiceFrames(const std::vector<double>& frameHz,
                                                    int samplesPerFrame, int kbps) {
    const int count = int(frameHz.size());
    if (count <= 0)
        return {};
    if (kbps != 16 && kbps != 24 && kbps != 32 && kbps != 40)
        Fail("G.726 runs at 16, 24, 32 or 40 kbit/s");
    // At 8000 samples a second, 16 kbit/s is 2 bits a sample and 40 kbit/s is 5.
    const int bits = kbps / 8;
    // The limit of 255 comes from the one-byte word count in the frame header. 320 samples of 2
    // bits are 640 bits, or 40 words.
    if (samplesPerFrame <= 0 || samplesPerFrame * bits % 16 != 0 ||
        samplesPerFrame * bits / 16 > 255)
        Fail("voice frames hold whole 16-bit words of codewords, at most 255");
    av_log_set_level(AV_LOG_ERROR);
    const AVCodec* codec = avcodec_find_encoder_by_name("g726le");
    if (!codec)
        Fail("libavcodec has no g726le encoder");
    CodecContextPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx)
        Fail("out of memory");
    ctx->sample_rate = 8000;
    ctx->sample_fmt = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&ctx->ch_layout, 1);
    ctx->bit_rate = kbps * 1000;
    ctx->time_base = AVRational{1, 8000};
    int err = avcodec_open2(ctx.get(), codec, nullptr);
    if (err < 0)
        Fail("cannot open the G.726 encoder", err);
    // An encoder that takes blocks of any length reports a frame_size of 0; 1024 is used then.
    const int frameSize = ctx->frame_size > 0 ? ctx->frame_size : 1024;

    FramePtr frame(av_frame_alloc());
    PacketPtr packet(av_packet_alloc());
    if (!frame || !packet)
        Fail("out of memory");
    frame->format = AV_SAMPLE_FMT_S16;
    frame->nb_samples = frameSize;
    frame->sample_rate = 8000;
    av_channel_layout_default(&frame->ch_layout, 1);
    if ((err = av_frame_get_buffer(frame.get(), 0)) < 0)
        Fail("cannot allocate samples", err);

    // Every sample is one codeword of `bits` bits: cutting the bit stream every
    // samplesPerFrame x bits / 8 bytes cuts it between samples, so the frames decode back to back
    // like the whole stream.
    const size_t perFrame = size_t(samplesPerFrame) * bits / 8;
    const size_t bytesNeeded = size_t(count) * perFrame;
    std::vector<uint8_t> stream;
    auto collect = [&](const AVPacket& p) { stream.insert(stream.end(), p.data, p.data + p.size); };
    // The phase runs on across frames of other tones, so a change of tone is no click.
    int64_t sample = 0;
    double phase = 0;
    // Input goes in until enough bytes have come out, so no flush is needed; the surplus of the
    // last block is left unused.
    while (stream.size() < bytesNeeded) {
        if ((err = av_frame_make_writable(frame.get())) < 0)
            Fail("samples not writable", err);
        auto* pcm = reinterpret_cast<int16_t*>(frame->data[0]);
        for (int i = 0; i < frameSize; ++i, ++sample) {
            pcm[i] = static_cast<int16_t>(8000 * std::sin(phase));
            // The tone follows the voice frame the sample falls in: with 320 samples a frame,
            // sample 640 takes frameHz[2]. Samples beyond the last frame, made only to fill the
            // encoder's block, keep the last tone.
            const size_t at = std::min(size_t(sample / samplesPerFrame), frameHz.size() - 1);
            phase = std::fmod(phase + 2 * M_PI * frameHz[at] / 8000.0, 2 * M_PI);
        }
        // `sample` has already moved past this block, so its start is one block back.
        frame->pts = sample - frameSize;
        Encode(ctx.get(), frame.get(), packet.get(), collect);
    }

    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < count; ++i) {
        // The length byte counts 16-bit words, 40 for 80 bytes, and the frame counter wraps to 0
        // after 255.
        std::vector<uint8_t> f{0x00, 0x01, static_cast<uint8_t>(perFrame / 2),
                               static_cast<uint8_t>(i & 0xFF)};
        f.insert(f.end(), stream.begin() + i * perFrame, stream.begin() + (i + 1) * perFrame);
        frames.push_back(std::move(f));
    }
    return frames;
}

namespace {
// `value` with 4 decimals, zero-padded on the left to exactly `width` characters.
void PutNumber(uint8_t* out, size_t width, double value) {
    // to_chars ignores the locale, so the decimal separator is always a dot. 2232.5678 in 11
    // characters becomes 002232.5678; no NUL is written.
    char text[64];
    auto result = std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed, 4);
    size_t length = static_cast<size_t>(result.ptr - text);
    if (length > width)
        length = width; // a number too wide for the field is cut, as a recorder would
    std::memset(out, '0', width - length);
    std::memcpy(out + (width - length), text, length);
}
} // namespace

// The fields touch without separators: longitude fills bytes 1 to 10, latitude 12 to 22, and the
// mark bytes sit at 0, 11 and 23. The speed is copied as it lies in memory, in the host's byte
// order.
std::vector<uint8_t> MakeGpsPayload(const GpsFix& fix) {
    std::vector<uint8_t> p(40, 0);
    p[0] = fix.mark1;
    PutNumber(p.data() + 1, 10, fix.longitude);
    p[11] = fix.mark2;
    PutNumber(p.data() + 12, 11, fix.latitude);
    p[23] = fix.mark3;
    std::memcpy(p.data() + 24, &fix.speedKnots, 4);
    std::memcpy(p.data() + 28, fix.raw1.data(), 4);
    std::memcpy(p.data() + 32, fix.raw2.data(), 8);
    return p;
}

} // namespace recwriter
