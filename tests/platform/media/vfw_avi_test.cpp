// The AVI file interface over libavformat: a file of an XVID-compressed video stream and a PCM
// stream, read back by ffprobe, ffmpeg and an independent RIFF walker; the picture's orientation;
// refused calls; and a file that runs out of room.
#include "platform/media/avi_tools.h"

#include <platform/fs_path.h>
#include <platform/media/vfw.h>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace qeltest;

namespace {

// At 64 pixels a BGR row takes 192 bytes, already a multiple of four as bitmap rows must be, so
// the buffers below carry no padding; a whole frame is 192 * 48 = 9216 bytes. A width that breaks
// the multiple would need padding in TwoBands and in the sizes computed from it.
constexpr int kWidth = 64;
constexpr int kHeight = 48;

std::wstring Wide(const std::filesystem::path& path) {
    return plat::WideFromPath(path);
}

// A bottom-up BGR picture whose top half is `top` and bottom half `bottom` (as shown).
std::vector<BYTE> TwoBands(Rgb top, Rgb bottom) {
    std::vector<BYTE> bgr(size_t(kWidth) * kHeight * 3);
    for (int row = 0; row < kHeight; ++row) { // row 0 is the bottom line
        // With 48 rows, rows 0 to 23 in memory are the lower half of the shown picture and take
        // `bottom`; rows 24 to 47 take `top`.
        const Rgb& c = row < kHeight / 2 ? bottom : top;
        for (int x = 0; x < kWidth; ++x) {
            BYTE* p = &bgr[(size_t(row) * kWidth + size_t(x)) * 3];
            p[0] = BYTE(c.b);
            p[1] = BYTE(c.g);
            p[2] = BYTE(c.r);
        }
    }
    return bgr;
}

// A file with its streams made as the player makes them.
struct AviUnderTest {
    PAVIFILE file = nullptr;
    PAVISTREAM video = nullptr, compressed = nullptr, audio = nullptr;
    // The result of the last step the constructor reached. It stops at the first failure and
    // leaves the later handles null, so a test checks this before it writes frames or sound.
    HRESULT open = AVIERR_ERROR;

    // The default handler spells XVID with its first letter in the lowest byte, the order of a
    // FOURCC in memory. Passing another one lets a test see the compressor refused.
    explicit AviUnderTest(const std::filesystem::path& path,
                          DWORD handler = 'X' | 'V' << 8 | 'I' << 16 | 'D' << 24) {
        open = AVIFileOpenW(&file, Wide(path).c_str(), OF_WRITE | OF_CREATE, nullptr);
        if (open != AVIERR_OK)
            return;
        AVISTREAMINFOW vi{};
        vi.fccType = streamtypeVIDEO;
        // Rate over scale gives the frame rate: 10 / 1, so one frame lasts 100 ms.
        vi.dwScale = 1;
        vi.dwRate = 10;
        vi.dwQuality = 10000;
        vi.rcFrame = {0, 0, kWidth, kHeight};
        open = AVIFileCreateStreamW(file, &video, &vi);
        if (open != AVIERR_OK)
            return;
        AVICOMPRESSOPTIONS co{};
        co.fccType = streamtypeVIDEO;
        co.fccHandler = handler;
        co.dwQuality = 10000;
        co.dwFlags = AVICOMPRESSF_KEYFRAMES | AVICOMPRESSF_VALID;
        open = AVIMakeCompressedStream(&compressed, video, &co, nullptr);
        if (open != AVIERR_OK)
            return;
        // A positive height declares bottom-up rows, which is what TwoBands builds. The format
        // goes to the compressed stream, where Frame writes; the plain video stream refuses one,
        // as RefusedCalls checks.
        BITMAPINFOHEADER bih{sizeof(BITMAPINFOHEADER), kWidth, kHeight, 1, 24, BI_RGB,
                             kWidth * kHeight * 3,     0,      0,       0, 0};
        open = AVIStreamSetFormat(compressed, 0, &bih, sizeof bih);
        if (open != AVIERR_OK)
            return;
        AVISTREAMINFOW ai{};
        ai.fccType = streamtypeAUDIO;
        ai.dwScale = 1;
        ai.dwRate = 8000;
        // One sample is two bytes (16 bits, one channel), which gives the 8000 * 2 = 16000 bytes a
        // second in the format below.
        ai.dwSampleSize = 2;
        open = AVIFileCreateStreamW(file, &audio, &ai);
        if (open != AVIERR_OK)
            return;
        WAVEFORMATEX wf{WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};
        open = AVIStreamSetFormat(audio, 0, &wf, sizeof wf);
    }
    ~AviUnderTest() { Release(); }
    // The compressed stream goes before the video stream it was made from, and the file goes last.
    // Each handle is nulled once released, so a second call finds nothing to release.
    void Release() {
        for (PAVISTREAM* s : {&compressed, &video, &audio})
            if (*s) {
                AVIStreamRelease(*s);
                *s = nullptr;
            }
        if (file) {
            AVIFileRelease(file);
            file = nullptr;
        }
    }
    // The pixels come by value, so a caller can pass a temporary and data() still gives a writable
    // pointer.
    HRESULT Frame(LONG at, std::vector<BYTE> bgr) {
        return AVIStreamWrite(compressed, at, 1, bgr.data(), LONG(bgr.size()), AVIIF_KEYFRAME,
                              nullptr, nullptr);
    }
    // `at` and the count are in samples while the buffer length is in bytes: 800 samples go in as
    // 1600 bytes. The caller keeps the running position.
    HRESULT Sound(LONG at, std::vector<int16_t> pcm) {
        return AVIStreamWrite(audio, at, LONG(pcm.size()), pcm.data(), LONG(pcm.size() * 2),
                              AVIIF_KEYFRAME, nullptr, nullptr);
    }
};

const Rgb kRed{230, 20, 20}, kBlue{20, 20, 230};

TEST(AviFile, StreamsAsToolsSeeThem) {
    TempDir dir("vfw");
    const auto path = dir / "out.avi";
    {
        AviUnderTest avi(path);
        ASSERT_EQ(avi.open, AVIERR_OK);
        LONG samples = 0;
        // Each frame is followed by 100 ms of sound, so both streams last 2.5 s: 25 frames, and 25
        // * 800 = 20000 samples or 40000 bytes, the figures checked below.
        for (int i = 0; i < 25; ++i) {
            ASSERT_EQ(avi.Frame(i, TwoBands(kRed, kBlue)), AVIERR_OK);
            std::vector<int16_t> pcm(800, int16_t(i * 100)); // 100 ms
            ASSERT_EQ(avi.Sound(samples, pcm), AVIERR_OK);
            samples += 800;
        }
        // Finishing explicitly yields a result to check, whereas Release drops what its calls
        // return. The handles are still released at the end of this block, before the tools read
        // the file.
        EXPECT_EQ(plat::AviFileFinish(avi.file), AVIERR_OK);
    }
    Fields p = ProbeAvi(path);
    EXPECT_EQ(p["v.codec_name"], "mpeg4");
    EXPECT_EQ(p["v.codec_tag_string"], "XVID");
    EXPECT_EQ(p["v.width"], "64");
    EXPECT_EQ(p["v.height"], "48");
    EXPECT_EQ(p["v.r_frame_rate"], "10/1");
    EXPECT_EQ(p["v.nb_read_frames"], "25");
    EXPECT_EQ(p["a.codec_name"], "pcm_s16le");
    EXPECT_EQ(p["a.sample_rate"], "8000");
    EXPECT_EQ(p["a.channels"], "1");
    EXPECT_EQ(DecodeErrors(path), "");
    EXPECT_EQ(DecodeAudio(path, dir / "a.raw").size(), 25u * 800);

    Fields w = WalkAvi(path);
    EXPECT_EQ(w["avih.streams"], "2");
    EXPECT_EQ(w["avih.total_frames"], "25");
    EXPECT_EQ(w["streams.0.strh.type"], "vids");
    EXPECT_EQ(w["streams.0.strh.handler"], "XVID");
    EXPECT_EQ(w["streams.0.strh.rate"], "10");
    EXPECT_EQ(w["streams.0.strh.scale"], "1");
    EXPECT_EQ(w["streams.0.strh.length"], "25");
    EXPECT_EQ(w["streams.0.strf.compression"], "XVID");
    EXPECT_EQ(w["streams.0.strf.bit_count"], "24");
    EXPECT_EQ(w["streams.1.strh.type"], "auds");
    EXPECT_EQ(w["streams.1.strh.sample_size"], "2");
    // Rate / scale = samples a second; the length counts samples.
    EXPECT_EQ(std::stol(w["streams.1.strh.rate"]) / std::stol(w["streams.1.strh.scale"]), 8000);
    EXPECT_EQ(w["streams.1.strh.length"], "20000");
    EXPECT_EQ(w["streams.1.strf.format_tag"], "1");
    EXPECT_EQ(w["streams.1.strf.channels"], "1");
    EXPECT_EQ(w["streams.1.strf.samples_per_sec"], "8000");
    EXPECT_EQ(w["streams.1.strf.avg_bytes_per_sec"], "16000");
    EXPECT_EQ(w["streams.1.strf.block_align"], "2");
    EXPECT_EQ(w["streams.1.strf.bits_per_sample"], "16");
    // One index entry for each of the 25 frames. The sound is checked by its bytes, 20000 * 2,
    // which holds however the samples are grouped into chunks.
    EXPECT_EQ(w["idx1.00.entries"], "25");
    EXPECT_EQ(w["idx1.01.bytes"], "40000");
    EXPECT_EQ(w["movi.01.bytes"], "40000");
}

TEST(AviFile, BottomUpRowsShowTheRightWayUp) {
    TempDir dir("vfw");
    const auto path = dir / "bands.avi";
    {
        AviUnderTest avi(path);
        ASSERT_EQ(avi.open, AVIERR_OK);
        // Nothing finishes the file explicitly here: the test relies on the release at the end of
        // the block, so decoding has to stay outside it.
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(avi.Frame(i, TwoBands(kRed, kBlue)), AVIERR_OK);
    }
    const auto rgb = DecodeFrameRgb(path, 2, dir / "f.rgb");
    ASSERT_EQ(rgb.size(), size_t(kWidth) * kHeight * 3);
    // The bands meet at row 24. The areas cover rows 4 to 19 and 28 to 43, leaving four rows free
    // on each side of the edge, where lossy compression mixes the colours.
    EXPECT_TRUE(Near(MeanColour(rgb, kWidth, 8, 4, 48, 16), kRed));
    EXPECT_TRUE(Near(MeanColour(rgb, kWidth, 8, 28, 48, 16), kBlue));
}

TEST(AviFile, RefusedCalls) {
    TempDir dir("vfw");
    // A value other than null, so that the check below shows the failed open itself cleared the
    // handle.
    PAVIFILE file = reinterpret_cast<PAVIFILE>(1);
    EXPECT_EQ(AVIFileOpenW(&file, Wide(dir / "no/such/folder/x.avi").c_str(), OF_WRITE | OF_CREATE,
                           nullptr),
              AVIERR_FILEOPEN);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(AVIFileOpenW(&file, Wide(dir / "r.avi").c_str(), 0, nullptr), AVIERR_BADFLAGS);

    // The constructor stops at the refused compressor, so `open` keeps that error; the file and
    // video stream made before it are still released by the destructor.
    AviUnderTest other(dir / "other.avi", mmioFOURCC('H', '2', '6', '4'));
    EXPECT_EQ(other.open, AVIERR_NOCOMPRESSOR);
    EXPECT_EQ(other.compressed, nullptr);

    AviUnderTest avi(dir / "x.avi");
    ASSERT_EQ(avi.open, AVIERR_OK);
    // This stream already has its format, hence the read-only answer. The same header given to a
    // stream without a format, further down, is refused for its depth instead.
    BITMAPINFOHEADER bih32{sizeof(BITMAPINFOHEADER), kWidth, kHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    EXPECT_EQ(AVIStreamSetFormat(avi.compressed, 0, &bih32, sizeof bih32), AVIERR_READONLY);
    // A whole frame is 9216 bytes, so 100 cannot be one.
    std::vector<BYTE> shortFrame(100);
    EXPECT_EQ(AVIStreamWrite(avi.compressed, 0, 1, shortFrame.data(), 100, 0, nullptr, nullptr),
              AVIERR_BADSIZE);
    // Three bytes are not a whole number of two-byte samples.
    int16_t odd[3] = {};
    EXPECT_EQ(AVIStreamWrite(avi.audio, 0, 1, odd, 3, 0, nullptr, nullptr), AVIERR_BADSIZE);
    ASSERT_EQ(avi.Frame(0, TwoBands(kRed, kBlue)), AVIERR_OK);
    EXPECT_EQ(avi.Frame(0, TwoBands(kRed, kBlue)), AVIERR_BADPARAM); // behind the stream's end
    // A frame has been written by now, and the file takes no further streams.
    AVISTREAMINFOW late{};
    late.fccType = streamtypeAUDIO;
    late.dwScale = 1;
    late.dwRate = 8000;
    PAVISTREAM lateStream = nullptr;
    EXPECT_EQ(AVIFileCreateStreamW(avi.file, &lateStream, &late), AVIERR_READONLY);
    EXPECT_EQ(plat::AviFileFinish(avi.file), AVIERR_OK);
    EXPECT_EQ(avi.Frame(1, TwoBands(kRed, kBlue)), AVIERR_READONLY);
    EXPECT_EQ(avi.Sound(0, std::vector<int16_t>(8)), AVIERR_READONLY);

    // A video stream without a compressor cannot take a raw format here.
    AviUnderTest raw(dir / "raw.avi");
    BITMAPINFOHEADER bih{sizeof(BITMAPINFOHEADER), kWidth, kHeight, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    EXPECT_EQ(AVIStreamSetFormat(raw.video, 0, &bih, sizeof bih), AVIERR_UNSUPPORTED);
    // Other formats of the compressed stream's input are refused.
    PAVIFILE f2 = nullptr;
    ASSERT_EQ(AVIFileOpenW(&f2, Wide(dir / "y.avi").c_str(), OF_WRITE | OF_CREATE, nullptr),
              AVIERR_OK);
    // Built by hand because AviUnderTest sets a good format itself, and this part needs a
    // compressed stream that has none yet.
    AVISTREAMINFOW vi{};
    vi.fccType = streamtypeVIDEO;
    vi.dwScale = 1;
    vi.dwRate = 10;
    PAVISTREAM v2 = nullptr, c2 = nullptr;
    ASSERT_EQ(AVIFileCreateStreamW(f2, &v2, &vi), AVIERR_OK);
    AVICOMPRESSOPTIONS co{};
    co.fccHandler = mmioFOURCC('X', 'V', 'I', 'D');
    ASSERT_EQ(AVIMakeCompressedStream(&c2, v2, &co, nullptr), AVIERR_OK);
    EXPECT_EQ(AVIStreamSetFormat(c2, 0, &bih32, sizeof bih32), AVIERR_BADFORMAT);
    // The size is right for a 24-bit frame, so the refusal comes from the missing format and not
    // from the length.
    std::vector<BYTE> frame(size_t(kWidth) * kHeight * 3);
    EXPECT_EQ(AVIStreamWrite(c2, 0, 1, frame.data(), LONG(frame.size()), 0, nullptr, nullptr),
              AVIERR_BADFORMAT);
    AVIStreamRelease(c2);
    AVIStreamRelease(v2);
    AVIFileRelease(f2);
}

// The process may write files of at most `bytes` while it lives (writes beyond fail with EFBIG).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_old);
        // Going over the limit raises SIGXFSZ, which ends the process by default. Ignoring it
        // before the limit is lowered turns the event into a failed write.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        // The hard limit stays as it was, since an unprivileged process could not raise it again
        // afterwards.
        rlimit limit{bytes, m_old.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        // The limit is lifted before the old signal handling returns, the reverse of the
        // constructor's order. Both settings belong to the whole process.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

TEST(AviFile, AFullDiskFailsTheWritesAndTheFinish) {
    TempDir dir("vfw");
    const auto path = dir / "full.avi";
    AviUnderTest avi(path);
    ASSERT_EQ(avi.open, AVIERR_OK);
    int failed = 0;
    {
        FileSizeLimit limit(64 * 1024);
        std::vector<BYTE> noise(size_t(kWidth) * kHeight * 3);
        // A fixed seed makes each run write the same bytes, and the generator runs on from frame
        // to frame, so the pictures differ. Noise compresses badly: an average above 65536 / 200,
        // about 328 bytes a frame, is enough to reach the limit.
        uint32_t seed = 1;
        for (int i = 0; i < 200; ++i) {
            for (BYTE& b : noise)
                b = BYTE((seed = seed * 1103515245u + 12345u) >> 24);
            // The loop goes on after a failure, so writes to a stream that has already failed are
            // exercised too.
            if (avi.Frame(i, noise) != AVIERR_OK)
                ++failed;
        }
        // Called while the limit still holds. `avi` was made outside this block, so its handles
        // are released after the limit is lifted.
        EXPECT_EQ(plat::AviFileFinish(avi.file), AVIERR_FILEWRITE);
    }
    EXPECT_GT(failed, 0);
    EXPECT_LE(std::filesystem::file_size(path), 64u * 1024);
}

} // namespace
