// Real recordings in the four panes on the offscreen display: per-channel files (made by the
// recording writer with libx264) play as the window's sync group and a four-channel single-file
// recording in TOSKDecoder's player; each pane's target holds the decoder's picture, which is
// ffmpeg's decode of one of that channel's frames, and the screen shows it inside the margins;
// a snapshot is a BMP that ffprobe reads with the picture's size; resizing while playing goes on
// showing pictures; the end of playback reaches the host.

#include "player/panes/GpsCallbacks.h"
#include "player/panes/VideoWnd.h"

#include "decoder/common/YuvToRgb.h"
#include "platform/media/media_tools.h"
#include "platform/qt/qt_test_support.h"

#include <RecordingWriter.h>

#include <platform/media/video_target.h>
#include <platform/stream.h>
#include <platform/text.h>
#include <platform/user_display.h>

#include <QImage>
#include <QPainter>
#include <QScreen>

#include <map>

namespace {

namespace fs = std::filesystem;
using qttest::GuiWindow;

constexpr int kWidth = 176, kHeight = 144;
// A pane whose picture area is the picture's size: the screen shows it 1:1.
constexpr int kPaneWidth = kWidth + 4, kPaneHeight = kHeight + 17;

// ffmpeg's decode of every frame of one channel, converted as the decoders convert (24-bit,
// bottom-up), keyed by the picture's bytes.
struct Reference {
    std::vector<std::vector<uint8_t>> frames;
    // The frame whose picture equals `p`; -1 when none does.
    int Find(const plat::BgraPicture& p) const {
        for (size_t i = 0; i < frames.size(); ++i)
            if (Equal(frames[i], p))
                return int(i);
        return -1;
    }
    static bool Equal(const std::vector<uint8_t>& bgr, const plat::BgraPicture& p) {
        if (p.Width != kWidth || p.Height != kHeight)
            return false;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < 3; ++c)
                    if (bgr[size_t((kHeight - 1 - y) * kWidth + x) * 3 + size_t(c)] !=
                        p.Pixels[size_t(y * kWidth + x) * 4 + size_t(c)])
                        return false;
        return true;
    }
    // (blue, green, red) of frame `f` at (x, y) from the top.
    const uint8_t* At(int f, int x, int y) const {
        return frames[size_t(f)].data() + size_t((kHeight - 1 - y) * kWidth + x) * 3;
    }
};

Reference MakeReference(const recwriter::Layout& layout, uint8_t channel, const fs::path& scratch) {
    const auto es = recwriter::ElementaryStream(layout, channel);
    const fs::path esPath = scratch.string() + ".h264", yuvPath = scratch.string() + ".yuv";
    qeltest::WriteFile(esPath, es);
    const auto yuv = qeltest::FfmpegDecodeYuv(esPath, yuvPath);
    Reference ref;
    const size_t w = kWidth, h = kHeight, bytes = w * h * 3 / 2;
    for (size_t at = 0; at + bytes <= yuv.size(); at += bytes) {
        std::vector<uint8_t> bgr(w * h * 3);
        const uint8_t* y = yuv.data() + at;
        ConvertYuvToBgrBottomUp(y, y + w * h, y + w * h + w * h / 4, int(w), int(w / 2), int(w),
                                int(h), bgr.data());
        ref.frames.push_back(std::move(bgr));
    }
    return ref;
}

// One channel file of version 0x300 (channel 1, the test pattern `pattern`, one GPS record a
// second), 3 seconds at 25 frames a second.
recwriter::Layout WriteChannelFile(const fs::path& path, int pattern) {
    using namespace recwriter;
    FileOptions options;
    options.version = kVersion300;
    options.framesPerSecond = 25;
    options.width = kWidth;
    options.height = kHeight;
    options.index = IndexPlace::Trailer;
    RecordingWriter writer(options);
    const int frames = 75;
    const auto video = EncodeH264({kWidth, kHeight, 25, 25, frames, pattern});
    const uint64_t start = 1700000000000ull;
    for (int i = 0; i < frames; ++i) {
        const uint64_t t = uint64_t(i) * 40;
        if (t % 1000 == 0) {
            GpsFix fix;
            fix.longitude += double(t) / 100000.0;
            writer.Add({kKindGps, 1, false, start + t, MakeGpsPayload(fix)});
        }
        writer.Add({kKindVideo, 1, video[size_t(i)].key, start + t, video[size_t(i)].data});
    }
    Layout layout;
    if (!writer.Write(path.string(), &layout))
        throw std::runtime_error("cannot write " + path.string());
    return layout;
}

QImage Shown(HWND hwnd) {
    QWindow* w = plat::QtWindowOf(hwnd);
    return w->screen()->grabWindow(w->winId()).toImage();
}

class PanesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("QEL_SOUND_OUTPUT", "null", 1);
        ASSERT_TRUE(QELNET_Decoder_Init());
        ASSERT_TRUE(QEL_InitDecoder(nullptr));
    }
    static void TearDownTestSuite() {
        QEL_ReleaseDecoder();
        QELNET_Decoder_Cleanup();
    }
    void SetUp() override {
        qttest::EnsureDisplay();
        m_dir = qeltest::MakeTempDir("panes");
        m_host = std::make_unique<GuiWindow>(WS_POPUP | WS_VISIBLE, 0,
                                             RECT{0, 0, 2 * kPaneWidth + 40, 2 * kPaneHeight + 40},
                                             RGB(0, 0, 128));
        m_host->SetHandler(
            [this](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
                if (message == WM_PLAY_FILE_END)
                    ++m_ends;
                if (message == WM_GPS_DATA) {
                    ++m_gps;
                    GlobalFree(reinterpret_cast<HGLOBAL>(wParam));
                }
                return std::nullopt;
            });
        m_video = std::make_unique<CVideoWnd>();
        ASSERT_TRUE(m_video->Create(m_host->hwnd(), WS_CHILD | WS_VISIBLE, 1001));
        MoveWindow(m_video->m_hWnd, 0, 0, 2 * kPaneWidth, 2 * kPaneHeight, TRUE);
        qttest::PumpPending();
    }
    void TearDown() override {
        m_video.reset();
        m_host.reset();
        qttest::PumpPending();
        fs::remove_all(m_dir);
    }

    // What the host shows, kept as a PNG beside the build for a person to look at.
    void SaveShot(const std::string& name) {
        qttest::PumpPending();
        const fs::path dir = fs::path(QEL_BINARY_DIR) / "test-screenshots";
        fs::create_directories(dir);
        // Offscreen, each native window keeps its own picture: put the panes onto the host's.
        QImage image = Shown(m_host->hwnd()).convertToFormat(QImage::Format_RGB32);
        RECT host{};
        GetWindowRect(m_host->hwnd(), &host);
        QPainter painter(&image);
        for (int i = 0; i <= 4; ++i) {
            HWND hwnd = i == 0 ? m_video->m_hWnd : m_video->GetPane(i)->m_hWnd;
            RECT r{};
            if (!IsWindowVisible(hwnd) || !GetWindowRect(hwnd, &r))
                continue;
            painter.drawImage(QPoint(r.left - host.left, r.top - host.top), Shown(hwnd));
        }
        painter.end();
        EXPECT_TRUE(image.save(QString::fromStdString((dir / name).string())));
    }
    std::shared_ptr<plat::VideoTarget> Target(int pane) {
        return plat::FindVideoTarget(m_video->GetPane(pane)->m_hWnd);
    }
    bool AllPanesPresented(uint64_t atLeast) {
        for (int i = 1; i <= 4; ++i) {
            auto t = Target(i);
            if (!t || t->PresentCount() < atLeast)
                return false;
        }
        return true;
    }
    // Pane i shows frame f of its reference, on its target and on the screen (chosen pixels).
    void ExpectPaneShowsReference(int pane, const Reference& ref) {
        SCOPED_TRACE(pane);
        auto target = Target(pane);
        ASSERT_TRUE(target);
        for (int attempt = 0; attempt < 50; ++attempt) {
            const uint64_t presents = target->PresentCount();
            plat::BgraPicture picture;
            ASSERT_TRUE(target->GetPicture(picture));
            // The display draws new pictures in rounds, at most a display frame after they come:
            // let the round with this one pass.
            const ULONGLONG drawn = GetTickCount64() + 25;
            qttest::PumpUntil([drawn] { return GetTickCount64() >= drawn; }, 100);
            const QImage shown = Shown(m_video->GetPane(pane)->m_hWnd);
            if (target->PresentCount() != presents)
                continue; // a picture arrived meanwhile: look again
            const int frame = ref.Find(picture);
            ASSERT_GE(frame, 0) << "the pane's picture is none of ffmpeg's frames";
            ASSERT_EQ(shown.width(), kPaneWidth);
            ASSERT_EQ(shown.height(), kPaneHeight);
            const std::pair<int, int> points[] = {{0, 0},   {175, 0},  {0, 143}, {175, 143},
                                                  {88, 72}, {30, 100}, {150, 20}};
            for (const auto& [x, y] : points) {
                const uint8_t* bgr = ref.At(frame, x, y);
                const QRgb s = shown.pixel(2 + x, 15 + y);
                EXPECT_NEAR(qRed(s), bgr[2], 2) << x << "," << y;
                EXPECT_NEAR(qGreen(s), bgr[1], 2) << x << "," << y;
                EXPECT_NEAR(qBlue(s), bgr[0], 2) << x << "," << y;
            }
            // The frame and title bar stay the pane's own.
            const QRgb frameColour = shown.pixel(0, 80);
            EXPECT_TRUE(qGreen(frameColour) == 0xFF || qGreen(frameColour) == 0x44);
            EXPECT_EQ(shown.pixel(kPaneWidth - 10, 8) & 0xFFFFFF, 0x464646u);
            return;
        }
        FAIL() << "the pane never held still";
    }

    fs::path m_dir;
    std::unique_ptr<GuiWindow> m_host;
    std::unique_ptr<CVideoWnd> m_video;
    int m_ends = 0;
    int m_gps = 0;
};

TEST_F(PanesTest, FourChannelFilesPlayInFourPanes) {
    using namespace recwriter;
    std::vector<Reference> refs;
    CRecordGroup group(TRUE, L"QEL_20130107_080000_C1_01");
    for (int c = 1; c <= 4; ++c) {
        const fs::path file = m_dir / ("QEL_20130107_080000_C" + std::to_string(c) + "_01.h264");
        const Layout layout = WriteChannelFile(file, c - 1);
        refs.push_back(MakeReference(layout, 1, m_dir / ("ref" + std::to_string(c))));
        ASSERT_GT(refs.back().frames.size(), 50u);
        group.AddChannelFile(plat::Utf8ToWide(file.string()).c_str());
    }
    ASSERT_TRUE(m_video->Open(&group));
    EXPECT_EQ(m_video->GetPane(1)->GetTitle(), CString(L"!1! 176x144x25"));
    m_video->Play();
    ASSERT_TRUE(qttest::PumpUntil([&] { return AllPanesPresented(10); }, 30000));

    // Resizing while the decoders draw: pictures keep coming.
    for (int i = 0; i < 10; ++i) {
        MoveWindow(m_video->m_hWnd, 0, 0, 2 * kPaneWidth - 20 * (i % 3),
                   2 * kPaneHeight - 10 * (i % 2), TRUE);
        qttest::PumpPending();
    }
    MoveWindow(m_video->m_hWnd, 0, 0, 2 * kPaneWidth, 2 * kPaneHeight, TRUE);
    const uint64_t before = Target(4)->PresentCount();
    ASSERT_TRUE(qttest::PumpUntil([&] { return Target(4)->PresentCount() > before + 3; }, 30000));

    m_video->Pause();
    for (int c = 1; c <= 4; ++c)
        ExpectPaneShowsReference(c, refs[size_t(c - 1)]);
    SaveShot("panes_channel_files.png");

    // The snapshot of the selected pane (pane 1 after Play).
    const fs::path snap = m_dir / "snap.bmp";
    ASSERT_TRUE(m_video->CapturePicture(plat::Utf8ToWide(snap.string()).c_str()));
    bool ok = false;
    const std::string probe = qeltest::RunTool(
        "ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 " +
            snap.string(),
        &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(probe.substr(0, probe.find_last_not_of("\r\n") + 1), "bmp,176,144");

    m_video->Resume();
    ASSERT_TRUE(qttest::PumpUntil([&] { return m_ends > 0; }, 60000));
    EXPECT_GT(m_gps, 0);
    m_video->Stop();
    EXPECT_EQ(m_video->GetPlayState(), CVideoWnd::kStopped);
}

TEST_F(PanesTest, AFourChannelSingleFileRecordingFillsTheFourPanes) {
    using namespace recwriter;
    RecordingSpec spec;
    spec.file.version = kVersion300;
    spec.file.width = kWidth;
    spec.file.height = kHeight;
    spec.channels = 4;
    spec.seconds = 3;
    const fs::path file = m_dir / "QEL_20130107_090000_N0_01.h264";
    const Layout layout = WriteRecording(file.string(), spec);
    std::vector<Reference> refs;
    for (int c = 1; c <= 4; ++c)
        refs.push_back(MakeReference(layout, uint8_t(c), m_dir / ("sref" + std::to_string(c))));
    CRecordGroup group(FALSE, L"QEL_20130107_090000_N0_01");
    group.SetFilePath(plat::Utf8ToWide(file.string()).c_str());
    ASSERT_TRUE(m_video->Open(&group));
    EXPECT_EQ(m_video->GetPane(3)->GetTitle(), CString(L"!3!"));
    m_video->Play();
    ASSERT_EQ(m_video->GetPlayState(), CVideoWnd::kPlaying);
    ASSERT_TRUE(qttest::PumpUntil([&] { return AllPanesPresented(10); }, 30000));
    m_video->Pause();
    for (int c = 1; c <= 4; ++c)
        ExpectPaneShowsReference(c, refs[size_t(c - 1)]);
    SaveShot("panes_single_file.png");
    // Maximised while paused: the pane shows its last picture again over its new size.
    m_video->ShowSinglePane(2);
    EXPECT_TRUE(qttest::PumpUntil([&] {
        const RECT d = Target(2)->LastDestination();
        return d.left == 2 && d.top == 15 && d.right == 2 * kPaneWidth - 2 &&
               d.bottom == 2 * kPaneHeight - 2;
    }));
    SaveShot("panes_single_file_pane2.png");
    m_video->Stop();
}

} // namespace
