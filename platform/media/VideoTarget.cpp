/*
 * Keeps the latest picture presented for each window and scales it into 32-bit images on request.
 * The Present methods store a picture under m_lock, raise m_presents and then call the listener
 * with that lock free. DrawScaled reports the number of the present it drew; passing such a number
 * to MarkShown wakes the threads in WaitShown. YUV pictures are converted to BGRA once per
 * present, while 24-bit pictures are sampled straight from the stored bytes by the fastest row
 * routine the processor supports. A locked registry at the end maps windows to shared targets.
 */
#include <platform/media/bmp.h>
#include <platform/media/video_target.h>

#include <platform/gdi.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace plat {

// Owns the libswscale context that ConvertLocked keeps between pictures.
struct VideoTarget::Converter {
    SwsContext* context = nullptr;
    ~Converter() { sws_freeContext(context); }
};

namespace {

// Copies `rows` rows of `bytes` bytes from a strided plane, or fills with `fill` without one.
void CopyPlane(uint8_t* dst, const uint8_t* src, int stride, int bytes, int rows, uint8_t fill) {
    // The copy is packed tightly: the row padding of the source plane is dropped.
    for (int r = 0; r < rows; ++r) {
        if (src)
            std::memcpy(dst + size_t(r) * bytes, src + ptrdiff_t(r) * stride, size_t(bytes));
        else
            std::memset(dst + size_t(r) * bytes, fill, size_t(bytes));
    }
}

// One row of a 24-bit picture to 32-bit pixels: out[i] = the pixel at byte offset offsets[i] of
// `src`, alpha 255. Four bytes are read at each offset (the fourth is the next pixel's and is
// dropped), so the caller keeps every offset + 4 inside the buffer. Returns how many it did.
using GatherRow = size_t (*)(const uint8_t* src, const int32_t* offsets, size_t count,
                             uint32_t* out);

// A pixel's bytes B, G, R and one more load on a little-endian machine as 0xXXRRGGBB, and the OR
// overwrites the top byte with the alpha. memcpy is used because the offsets are not aligned to 4.
size_t GatherRowScalar(const uint8_t* src, const int32_t* offsets, size_t count, uint32_t* out) {
    static_assert(std::endian::native == std::endian::little);
    for (size_t i = 0; i < count; ++i) {
        uint32_t v;
        std::memcpy(&v, src + offsets[i], 4);
        out[i] = v | 0xFF000000u;
    }
    return count;
}

// Does eight pixels at a time and leaves the rest to the scalar version: of 19 pixels, 16 are
// gathered and 3 done singly. The target attribute compiles AVX2 into this function alone, so it
// may be called only after a check of the processor.
__attribute__((target("avx2"))) size_t GatherRowAvx2(const uint8_t* src, const int32_t* offsets,
                                                     size_t count, uint32_t* out) {
    const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u));
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(offsets + i));
        const __m256i v = _mm256_i32gather_epi32(reinterpret_cast<const int*>(src), at, 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_or_si256(v, alpha));
    }
    return i + GatherRowScalar(src, offsets + i, count - i, out + i);
}

GatherRow ChooseGatherRow() {
    return __builtin_cpu_supports("avx2") ? &GatherRowAvx2 : &GatherRowScalar;
}

// The same row sampling by byte permutes, 16 pixels at a time: the source bytes of 16
// neighbouring output pixels usually lie within 128 bytes (a picture shrunk up to about 2.6
// times), which two loads and one permute pick into place. Blocks whose pixels lie further
// apart are gathered. The columns are the same for every row, so the plan is made once a draw.
struct PermuteBlock {
    // Aligned to 64 bytes because PermuteRowVbmi reads it with an aligned load.
    alignas(64) uint8_t index[64]; // per output byte: its source byte from `base` (0-127)
    int32_t base;                  // byte offset of the block's first source pixel
    uint32_t first;                // the block's first output pixel
    uint32_t count;                // output pixels, 1-16
    bool fits;                     // all source bytes within base .. base + 127
};

// Needs offsets that never decrease, as DrawScaled makes them: the distance from the first to the
// last pixel of a block then covers all the others.
std::vector<PermuteBlock> PlanPermuteRow(const std::vector<int32_t>& offsets) {
    std::vector<PermuteBlock> plan;
    for (size_t i = 0; i < offsets.size(); i += 16) {
        PermuteBlock block{};
        block.first = uint32_t(i);
        block.count = uint32_t(std::min<size_t>(16, offsets.size() - i));
        block.base = offsets[i];
        // The + 3 counts the last pixel's own bytes. A last pixel 123 bytes after the base ends at
        // byte 125 and fits; one 126 bytes after it would need byte 128, beyond what the two
        // 64-byte loads hold.
        block.fits = offsets[i + block.count - 1] - block.base + 3 <= 128;
        for (uint32_t j = 0; j < 16 && block.fits; ++j) {
            // In a short last block the unused places repeat the last pixel. This keeps their
            // indices in range, and the masked store drops them.
            const int at = offsets[i + std::min(j, block.count - 1)] - block.base;
            // The fourth byte becomes alpha: it repeats the first, so nothing past a pixel is
            // read.
            const uint8_t picks[4] = {uint8_t(at), uint8_t(at + 1), uint8_t(at + 2), uint8_t(at)};
            std::memcpy(block.index + 4 * j, picks, 4);
        }
        plan.push_back(block);
    }
    return plan;
}

// One row by the plan; `room` is how many bytes of the buffer follow `src`. Reads no byte past
// them.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void
PermuteRowVbmi(const uint8_t* src, ptrdiff_t room, const std::vector<PermuteBlock>& plan,
               const int32_t* offsets, uint32_t* out) {
    const __m512i alpha = _mm512_set1_epi32(int(0xFF000000u));
    for (const PermuteBlock& block : plan) {
        uint32_t* dst = out + block.first;
        // The pixels lie too far apart for one permute. Gathering reads four bytes at each offset,
        // and as the offsets ascend, checking the last one covers the block. Near the end of the
        // buffer the pixels are put together from their three bytes.
        if (!block.fits) {
            const int32_t* at = offsets + block.first;
            if (at[block.count - 1] + 4 <= room) {
                GatherRowAvx2(src, at, block.count, dst);
                continue;
            }
            for (uint32_t j = 0; j < block.count; ++j) {
                const uint8_t* p = src + offsets[block.first + j];
                dst[j] = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            }
            continue;
        }
        const uint8_t* at = src + block.base;
        const ptrdiff_t left = room - block.base;
        __m512i lo, hi;
        if (left >= 128) {
            lo = _mm512_loadu_si512(at);
            hi = _mm512_loadu_si512(at + 64);
        } else {
            // Bytes masked out are not touched in memory. With 100 bytes left, the low load is
            // full and the high one takes 36. The comparisons keep the shift counts below 64,
            // where a shift would be undefined.
            const __mmask64 loMask = left >= 64 ? ~__mmask64(0) : (__mmask64(1) << left) - 1;
            const __mmask64 hiMask = left > 64 ? (__mmask64(1) << (left - 64)) - 1 : 0;
            lo = _mm512_maskz_loadu_epi8(loMask, at);
            hi = _mm512_maskz_loadu_epi8(hiMask, at + 64);
        }
        const __m512i index = _mm512_load_si512(block.index);
        // Bit 6 of each index picks `hi` over `lo`, and the lower six bits pick the byte. The OR
        // then replaces the repeated byte with alpha 255.
        const __m512i pixels = _mm512_or_si512(_mm512_permutex2var_epi8(lo, index, hi), alpha);
        // A short block writes only its own pixels, so nothing after the row is changed: a count
        // of 5 gives the mask 0x1F.
        if (block.count == 16)
            _mm512_storeu_si512(dst, pixels);
        else
            _mm512_mask_storeu_epi32(dst, __mmask16((1u << block.count) - 1), pixels);
    }
}

// All three features are named in PermuteRowVbmi's target attribute, so all must be there before
// it may run.
bool HasPermuteRow() {
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vbmi");
}

} // namespace

VideoTarget::VideoTarget(HWND window) : m_window(window) {}
// Defined here, where Converter is a complete type, since destroying the unique_ptr to it needs
// that.
VideoTarget::~VideoTarget() = default;

// A negative size is stored as 0, so ClientRect never returns an inverted rectangle.
void VideoTarget::SetClientSize(int width, int height) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_clientWidth = width > 0 ? width : 0;
    m_clientHeight = height > 0 ? height : 0;
}

RECT VideoTarget::ClientRect() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return RECT{0, 0, m_clientWidth, m_clientHeight};
}

void VideoTarget::SetVisible(bool visible) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Without a change there is nobody to wake.
        if (m_visible == visible)
            return;
        m_visible = visible;
    }
    // A window hidden shows nothing more: nobody waits for it.
    m_shownChanged.notify_all();
}

bool VideoTarget::IsVisible() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_visible;
}

// Copies the planes, so the caller's buffers are free again on return. U and V may be missing, Y
// may not. Strides shorter than a row, negative ones included, are refused.
bool VideoTarget::PresentYuv(const YuvPlanes& planes, int width, int height,
                             const RECT& destination) {
    if (width <= 0 || height <= 0 || !planes.Y || planes.StrideY < width)
        return false;
    // Chroma sizes round up: a 5x3 picture has chroma planes of 3x2.
    const int cw = (width + 1) / 2;
    const int ch = (height + 1) / 2;
    if ((planes.U && planes.StrideU < cw) || (planes.V && planes.StrideV < cw))
        return false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const size_t luma = size_t(width) * size_t(height);
        const size_t chroma = size_t(cw) * size_t(ch);
        // Y, U and V lie one after another without padding: 5x3 takes 15 + 6 + 6 = 27 bytes.
        // ConvertLocked relies on this layout.
        m_data.resize(luma + 2 * chroma);
        CopyPlane(m_data.data(), planes.Y, planes.StrideY, width, height, 128);
        // A missing chroma plane is filled with 128, the neutral value, which gives a grey
        // picture.
        CopyPlane(m_data.data() + luma, planes.U, planes.StrideU, cw, ch, 128);
        CopyPlane(m_data.data() + luma + chroma, planes.V, planes.StrideV, cw, ch, 128);
        m_format = Format::Yuv420;
        m_width = width;
        m_height = height;
        m_destination = destination;
        // The count doubles as the picture's number for the conversion cache and for WaitShown.
        ++m_presents;
    }
    // Called after the lock's scope, because Notify takes m_lock itself.
    Notify();
    return true;
}

// Expects rows of exactly width * 3 bytes, bottom row first.
bool VideoTarget::PresentBgr(const uint8_t* pixels, int width, int height,
                             const RECT& destination) {
    if (!pixels || width <= 0 || height <= 0)
        return false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const size_t bytes = size_t(width) * size_t(height) * 3;
        m_data.assign(pixels, pixels + bytes);
        m_format = Format::Bgr24BottomUp;
        m_width = width;
        m_height = height;
        m_destination = destination;
        ++m_presents;
    }
    Notify();
    return true;
}

// Lets the caller write the picture straight into the back buffer, which is then swapped in
// instead of copied. Two fillers take turns on m_fillLock, which is taken before m_lock; `fill`
// must not call this method on the same target.
bool VideoTarget::PresentBgrFilled(int width, int height, const RECT& destination,
                                   const std::function<void(uint8_t* pixels)>& fill) {
    if (!fill || width <= 0 || height <= 0)
        return false;
    {
        std::lock_guard<std::mutex> fillLock(m_fillLock);
        // After a swap this buffer holds an older picture, and resize does not clear it, so `fill`
        // has to write every byte.
        m_back.resize(size_t(width) * size_t(height) * 3);
        fill(m_back.data()); // outside the picture's lock: readers go on with the last picture
        std::lock_guard<std::mutex> lock(m_lock);
        m_data.swap(m_back);
        m_format = Format::Bgr24BottomUp;
        m_width = width;
        m_height = height;
        m_destination = destination;
        ++m_presents;
    }
    Notify();
    return true;
}

// Shows the same picture at another place. It raises m_redraws and not m_presents, so the
// converted picture stays valid and the present keeps its number.
bool VideoTarget::Redraw(const RECT& destination) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_format == Format::None)
            return false;
        m_destination = destination;
        ++m_redraws;
    }
    Notify();
    return true;
}

void VideoTarget::SetPictureReader(PictureReader reader) {
    std::lock_guard hold(m_readerLock);
    m_reader = std::move(reader);
    // Lets ReadPicture leave without taking the lock while no reader is set.
    m_hasReader.store(bool(m_reader));
}

void VideoTarget::ReadPicture(uint64_t timestampMs,
                              const std::shared_ptr<const BgrPicture>& picture) {
    if (!m_hasReader.load() || !picture || picture->Width <= 0 || picture->Height <= 0 ||
        picture->Pixels.size() < size_t(picture->Width) * size_t(picture->Height) * 3)
        return;
    // The reader runs under this lock, so once SetPictureReader has returned, a call to the old
    // reader on another thread is over. m_reader is tested again because it may have been cleared
    // since the check of the flag.
    std::lock_guard hold(m_readerLock);
    if (m_reader)
        m_reader(timestampMs, picture);
}

// Drops the picture and the cached conversion. m_presents is kept, so a later picture gets a new
// number and not one already used.
void VideoTarget::Clear() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_format = Format::None;
    m_width = m_height = 0;
    m_data.clear();
    m_converted = BgraPicture{};
    m_convertedPresent = 0;
}

bool VideoTarget::HasPicture() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_format != Format::None;
}

int VideoTarget::PictureWidth() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_width;
}

int VideoTarget::PictureHeight() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_height;
}

bool VideoTarget::GetPicture(BgraPicture& out) const {
    std::lock_guard<std::mutex> lock(m_lock);
    // Converts into the caller's picture on every call; the cache of DrawScaled is neither used
    // nor changed.
    return ConvertLocked(out);
}

// Gives the planes in the packed order Y, U, V, and only for a picture that was presented as YUV.
bool VideoTarget::GetYuvPicture(std::vector<uint8_t>& planes, int& width, int& height) const {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_format != Format::Yuv420)
        return false;
    planes.assign(m_data.begin(), m_data.end());
    width = m_width;
    height = m_height;
    return true;
}

// Copies the stored rows as they are, bottom row first. It fails, writing nothing, for a YUV
// picture or a buffer that is too small.
bool VideoTarget::CopyBgr(uint8_t* out, size_t capacity) const {
    std::lock_guard<std::mutex> lock(m_lock);
    const size_t bytes = size_t(m_width) * size_t(m_height) * 3;
    if (m_format != Format::Bgr24BottomUp || !out || capacity < bytes)
        return false;
    std::memcpy(out, m_data.data(), bytes);
    return true;
}

// Makes a top-down BGRA picture from either stored format. The caller must hold m_lock.
bool VideoTarget::ConvertLocked(BgraPicture& out) const {
    if (m_format == Format::None)
        return false;
    const int w = m_width;
    const int h = m_height;
    out.Width = w;
    out.Height = h;
    out.Pixels.resize(size_t(w) * size_t(h) * 4);
    if (m_format == Format::Bgr24BottomUp) {
        for (int row = 0; row < h; ++row) {
            // Output row 0 comes from the last stored row, since the bottom row is stored first.
            const uint8_t* src = m_data.data() + size_t(h - 1 - row) * size_t(w) * 3;
            uint8_t* dst = out.Pixels.data() + size_t(row) * size_t(w) * 4;
            for (int x = 0; x < w; ++x) {
                dst[4 * x] = src[3 * x];
                dst[4 * x + 1] = src[3 * x + 1];
                dst[4 * x + 2] = src[3 * x + 2];
                dst[4 * x + 3] = 0xFF;
            }
        }
        return true;
    }
    if (!m_converter)
        m_converter = std::make_unique<Converter>();
    // BT.601 studio range, as ffmpeg converts by default.
    m_converter->context =
        sws_getCachedContext(m_converter->context, w, h, AV_PIX_FMT_YUV420P, w, h, AV_PIX_FMT_BGRA,
                             SWS_BICUBIC, nullptr, nullptr, nullptr);
    // sws_getCachedContext reuses the context while the size stays the same, and otherwise frees
    // it and makes a new one. Its result is stored even when null, so no freed context is kept.
    if (!m_converter->context)
        return false;
    const int cw = (w + 1) / 2;
    const int ch = (h + 1) / 2;
    const size_t luma = size_t(w) * size_t(h);
    const uint8_t* const src[4] = {m_data.data(), m_data.data() + luma,
                                   m_data.data() + luma + size_t(cw) * size_t(ch), nullptr};
    const int srcStride[4] = {w, cw, cw, 0};
    uint8_t* const dst[4] = {out.Pixels.data(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {w * 4, 0, 0, 0};
    sws_scale(m_converter->context, src, srcStride, 0, h, dst, dstStride);
    return true;
}

// Scales by taking the nearest source pixel, clipped to the image. The lock is held throughout, so
// the picture cannot change halfway through a draw.
bool VideoTarget::DrawScaled(uint8_t* image, ptrdiff_t stride, int imageWidth, int imageHeight,
                             const RECT& destination, uint64_t* drawnPresent) const {
    const LONG dw = destination.right - destination.left;
    const LONG dh = destination.bottom - destination.top;
    if (!image || dw <= 0 || dh <= 0)
        return false;
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_format == Format::None || m_width <= 0 || m_height <= 0)
        return false;
    // Converted only when the cached result belongs to another present, so redraws of one YUV
    // picture cost a single conversion.
    if (m_format == Format::Yuv420 && m_convertedPresent != m_presents) {
        if (!ConvertLocked(m_converted))
            return false;
        m_convertedPresent = m_presents;
    }
    // Reported before the clipping, so a destination wholly outside the image still counts as
    // drawn.
    if (drawnPresent)
        *drawnPresent = m_presents;
    const int sw = m_width, sh = m_height;
    // The part of the destination inside the image.
    const int x0 = std::max<LONG>(destination.left, 0),
              x1 = std::min<LONG>(destination.right, imageWidth);
    const int y0 = std::max<LONG>(destination.top, 0),
              y1 = std::min<LONG>(destination.bottom, imageHeight);
    if (x0 >= x1 || y0 >= y1)
        return true;
    // Source column of each destination column: the one under the pixel's centre.
    const bool bgr = m_format == Format::Bgr24BottomUp;
    std::vector<int32_t> columns(size_t(x1 - x0));
    for (int x = x0; x < x1; ++x) {
        // Measured from the unclipped left edge, so a partly hidden picture keeps its scale. With
        // 4 source and 8 destination columns, column 3 gives 7 * 4 / 16 = 1 and column 7 gives 60
        // / 16 = 3. The result stays below the source width, as the numerator is less than 2 * dw
        // * sw.
        const int column = int((int64_t(2 * (x - destination.left) + 1) * sw) / (int64_t(2) * dw));
        columns[size_t(x - x0)] = bgr ? column * 3 : column; // byte offsets for 24-bit rows
    }
    // The processor is asked once per process, at the first draw that gets here.
    static const GatherRow gather = ChooseGatherRow();
    static const bool permute = HasPermuteRow();
    // Stays empty for a YUV picture or without the needed instructions. `permuted` is then false
    // and the other paths are taken.
    std::vector<PermuteBlock> plan;
    if (bgr && permute)
        plan = PlanPermuteRow(columns);
    // A picture shrunk so far that no block fits is gathered row by row as a whole.
    const bool permuted =
        std::any_of(plan.begin(), plan.end(), [](const PermuteBlock& block) { return block.fits; });
    int lastRow = -1;
    const uint32_t* lastOut = nullptr;
    for (int y = y0; y < y1; ++y) {
        auto* out = reinterpret_cast<uint32_t*>(image + ptrdiff_t(y) * stride) + x0;
        // The same centre rule as for columns: 4 source rows shrunk to 2 give rows 1 and 3.
        const int row = int((int64_t(2 * (y - destination.top) + 1) * sh) / (int64_t(2) * dh));
        if (row == lastRow) {
            std::memcpy(out, lastOut, columns.size() * 4); // an enlarged picture repeats rows
            continue;
        }
        if (permuted) {
            const uint8_t* src = m_data.data() + size_t(sh - 1 - row) * size_t(sw) * 3;
            // The room runs to the end of the whole buffer, not of the row, because reading on
            // into the next row in memory is harmless.
            PermuteRowVbmi(src, (m_data.data() + m_data.size()) - src, plan, columns.data(), out);
        } else if (bgr) {
            const uint8_t* src = m_data.data() + size_t(sh - 1 - row) * size_t(sw) * 3;
            // Only the last pixel of the last row in memory has no fourth byte after it.
            size_t safe = columns.size();
            const ptrdiff_t room = (m_data.data() + m_data.size()) - src;
            // The offsets ascend, so only columns at the end can be unsafe. When enlarging,
            // several may map to the last pixel. In a 2x1 picture of 6 bytes, pixel 1 lies at
            // offset 3, and 3 + 4 = 7 exceeds 6, so it is read byte by byte.
            while (safe > 0 && columns[safe - 1] + 4 > room)
                --safe;
            gather(src, columns.data(), safe, out);
            for (size_t i = safe; i < columns.size(); ++i) {
                const uint8_t* p = src + columns[i];
                out[i] = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            }
        } else {
            // The converted picture has its top row first, so the row is not flipped here.
            const auto* src =
                reinterpret_cast<const uint32_t*>(m_converted.Pixels.data()) + size_t(row) * sw;
            for (size_t i = 0; i < columns.size(); ++i)
                out[i] = src[columns[i]] | 0xFF000000u;
        }
        lastRow = row;
        lastOut = out;
    }
    return true;
}

bool VideoTarget::SaveBmp(const std::filesystem::path& path) const {
    // The picture is copied out first, so the lock is not held while the file is written.
    BgraPicture picture;
    if (!GetPicture(picture))
        return false;
    return WriteBmp32(path, picture);
}

uint64_t VideoTarget::PresentCount() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_presents;
}

uint64_t VideoTarget::RedrawCount() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_redraws;
}

RECT VideoTarget::LastDestination() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_destination;
}

// Notify calls a copy of the listener, so a notification already under way may still reach the
// previous one after this returns.
void VideoTarget::SetListener(Listener listener) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_listener = std::move(listener);
}

void VideoTarget::SetShownByDisplay(bool shown) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_byDisplay = shown;
    }
    // WaitShown gives up waiting when no display shows the target, so the waiters must check
    // again.
    m_shownChanged.notify_all();
}

void VideoTarget::MarkShown(uint64_t present) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The number only rises: a late report of an older picture is ignored.
        if (present <= m_shown)
            return;
        m_shown = present;
    }
    m_shownChanged.notify_all();
}

uint64_t VideoTarget::ShownCount() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_shown;
}

bool VideoTarget::ShownByDisplay() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_byDisplay && m_visible && !m_onDemand.load();
}

// Returns true as soon as the present or a later one is shown, but also when no display would show
// it, so that a caller is not held up for nothing. False means only that the time ran out.
bool VideoTarget::WaitShown(uint64_t present, DWORD ms) const {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_shownChanged.wait_for(lock, std::chrono::milliseconds(ms), [&] {
        return m_shown >= present || !m_byDisplay || !m_visible || m_onDemand.load();
    });
}

void VideoTarget::Notify() {
    // The listener is copied under the lock and called without it, so it can call back into this
    // target, for example to draw.
    Listener listener;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        listener = m_listener;
    }
    if (listener)
        listener(*this);
}

namespace {

// Atomic, so the blitter can be changed while other threads draw. While it is null,
// DrawPictureToDC uses GDI.
std::atomic<DcPictureBlitter> g_blitter{nullptr};

} // namespace

void SetDcPictureBlitter(DcPictureBlitter blitter) {
    g_blitter.store(blitter);
}

bool DrawPictureToDC(HDC dc, int x, int y, const BgraPicture& picture) {
    if (!dc || picture.Width <= 0 || picture.Height <= 0 ||
        picture.Pixels.size() < size_t(picture.Width) * size_t(picture.Height) * 4)
        return false;
    if (const DcPictureBlitter blitter = g_blitter.load())
        return blitter(dc, x, y, picture);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = picture.Width;
    info.bmiHeader.biHeight = -picture.Height; // rows from the top
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // SetDIBitsToDevice returns the number of rows it set, so 0 counts as failure.
    return SetDIBitsToDevice(dc, x, y, DWORD(picture.Width), DWORD(picture.Height), 0, 0, 0,
                             UINT(picture.Height), picture.Pixels.data(), &info,
                             DIB_RGB_COLORS) > 0;
}

namespace {

// The map shares ownership: a target removed from it lives on while someone still holds it.
struct Registry {
    std::mutex lock;
    std::unordered_map<HWND, std::shared_ptr<VideoTarget>> targets;
};

std::atomic<VideoTargetCreatedHook> g_createdHook{nullptr};

Registry& Targets() {
    // Made at the first call, which the language keeps safe between threads, so it does not depend
    // on the order in which globals are set up.
    static Registry registry;
    return registry;
}

} // namespace

std::shared_ptr<VideoTarget> VideoTargetFor(HWND window) {
    if (!window)
        return nullptr;
    Registry& r = Targets();
    std::lock_guard<std::mutex> lock(r.lock);
    auto& slot = r.targets[window];
    if (!slot) {
        slot = std::make_shared<VideoTarget>(window);
        // The hook runs under the registry's lock, before another thread can get the target. It
        // must therefore not call the functions here that use the registry, which would wait for
        // the same lock.
        if (auto hook = g_createdHook.load())
            hook(*slot);
    }
    return slot;
}

// Applies to targets made from now on; it is not called for existing ones.
void SetVideoTargetCreatedHook(VideoTargetCreatedHook hook) {
    g_createdHook.store(hook);
}

// Unlike VideoTargetFor, this never creates a target; an unknown window gives null.
std::shared_ptr<VideoTarget> FindVideoTarget(HWND window) {
    Registry& r = Targets();
    std::lock_guard<std::mutex> lock(r.lock);
    auto it = r.targets.find(window);
    return it == r.targets.end() ? nullptr : it->second;
}

// Does nothing for an unknown window. A later VideoTargetFor with the same handle makes a new,
// empty target.
void RemoveVideoTarget(HWND window) {
    Registry& r = Targets();
    std::lock_guard<std::mutex> lock(r.lock);
    r.targets.erase(window);
}

std::vector<std::shared_ptr<VideoTarget>> AllVideoTargets() {
    Registry& r = Targets();
    std::lock_guard<std::mutex> lock(r.lock);
    // A snapshot, so the caller can go through the targets without the registry's lock. The order
    // is that of the hash map and means nothing.
    std::vector<std::shared_ptr<VideoTarget>> all;
    all.reserve(r.targets.size());
    for (const auto& entry : r.targets)
        all.push_back(entry.second);
    return all;
}

} // namespace plat
