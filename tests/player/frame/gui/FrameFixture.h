// The main window on the offscreen display with the player's real skin archive (the built
// Skins/skin.zip, or the skin's sources zipped in memory before the build made one), the
// framework's managers and controls, a stand-in for the program's volume control, a thread
// message loop with the frame's filter, and recordings made by the recording writer.
#pragma once

#include "player/frame/MainFrame.h"
#include "player/frame/VolumeAccess.h"

#include "decoder/qeldecoder/QelDecoder.h"
#include "decoder/toskdecoder/TOSKDecoder.h"

#include "platform/qt/qt_test_support.h"
#include "platform/temp_folder.h"
#include "ui/core/resources/zip_builder.h"

#include <RecordingWriter.h>

#include <ui/controls/DxControls.h>
#include <ui/controls/DxListCtrl.h>
#include <ui/core/DxWindowFactory.h>
#include <ui/core/resources/DxFontManager.h>
#include <ui/core/resources/DxSkinManager.h>
#include <ui/core/resources/DxStringManager.h>
#include <ui/core/resources/DxStyle.h>
#include <ui/core/resources/DxSystem.h>
#include <ui/core/resources/DxZipArchive.h>
#include <ui/host/DxRealWnd.h>

#include <platform/backing_store.h>
#include <platform/files.h>
#include <platform/qt_display.h>

#include <QImage>
#include <QScreen>
#include <QWindow>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace frametest {

namespace fs = std::filesystem;
using namespace ZeDiruvu;

// The program's volume control as far as the frame needs it: bars and a volume, a click sets it
// and notifies on release.
class TestVolume : public CDxWindow {
public:
    static LPCSTR GetTagName() { return "VolumeWnd"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override {
        return DxTagEquals(GetTagName(), tag) || CDxWindow::IsKindOf(tag);
    }
    int SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) override {
        if (name == "volume") {
            volume = std::atoi(value.GetString());
            return 1;
        }
        if (name == "crbgfill" || name == "crvolfill")
            return 1;
        return CDxWindow::SetAttribute(name, value, loading);
    }
    BOOL ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        if (message == WM_PAINT) {
            HDC dc = reinterpret_cast<HDC>(wParam);
            const RECT r = GetRect();
            const int bars = (r.right - r.left) / 3;
            for (int i = 0; i < bars; ++i) {
                RECT bar{r.left + 3 * i, r.top, r.left + 3 * i + 2, r.bottom};
                DxFillSolidRect(dc, bar,
                                i < volume * bars / 100 ? RGB(61, 139, 253) : RGB(58, 65, 77));
            }
            *result = 0;
            return TRUE;
        }
        return CDxWindow::ProcessMessage(message, wParam, lParam, result);
    }
    // What a release after a click at `percent` of the width does.
    void UserSets(int percent) {
        volume = percent;
        DXNMHDR notify{nullptr, GetID(), DXN_VOLUME_CHANGED};
        SendNotify(&notify);
    }
    int volume = 50;
};

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The skin archive's bytes: the build's Skins/skin.zip, or the sources zipped here.
inline std::vector<BYTE> SkinArchive() {
    const fs::path built = fs::path(QEL_BINARY_DIR) / "player" / "Skins" / "skin.zip";
    if (fs::exists(built)) {
        const std::string bytes = ReadFile(built);
        return std::vector<BYTE>(bytes.begin(), bytes.end());
    }
    const fs::path source = fs::path(QEL_SOURCE_DIR) / "resources" / "skins" / "player";
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& e : fs::recursive_directory_iterator(source)) {
        if (!e.is_regular_file() || e.path().filename() == "images.txt")
            continue;
        entries.push_back({fs::relative(e.path(), source).generic_string(), ReadFile(e.path())});
    }
    return testzip::Build(entries);
}

// The framework as the program sets it up, for one test.
class Framework {
public:
    Framework() {
        qttest::EnsureDisplay();
        bytes = SkinArchive();
        EXPECT_TRUE(archive.OpenFromMemory(bytes.data(), static_cast<DWORD>(bytes.size())));
        system.SetArchive(&archive);
        CDxStringManager::GetInstance()->Load(L"string.xml");
        CDxFontManager::GetInstance()->SetDefaultFont(
            CDxStringManager::GetInstance()->GetString(0).GetString(), 12);
        EXPECT_TRUE(CDxSkinManager::GetInstance()->Load(L"skin.xml"));
        EXPECT_TRUE(CDxStyleManager::GetInstance()->Load(L"style.xml"));
        DxRegisterControls();
        DxRegisterHostWindowClasses();
        CDxWindowFactoryManager::GetInstance()->RegisterFactory(CTplDxWindowFactory<TestVolume>(),
                                                                TRUE);
        VolumeAccess::Program() = {[](CDxWindow* w) { return static_cast<TestVolume*>(w)->volume; },
                                   [](CDxWindow* w, int v) {
                                       static_cast<TestVolume*>(w)->volume = v;
                                       w->Invalidate();
                                   }};
    }
    ~Framework() { system.SetArchive(nullptr); }

    std::vector<BYTE> bytes;
    CDxSystem system{nullptr};
    CDxZipArchive archive;
};

// Pumps the thread's messages through the loop's filters (as CMessageLoop::Run does) until
// `done` holds or `ms` of real time passed.
inline bool Pump(CMessageLoop& loop, const std::function<bool()>& done, DWORD ms = 5000) {
    const ULONGLONG end = GetTickCount64() + ms;
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT)
                continue;
            if (!loop.PreTranslateMessage(&msg)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
        if (done())
            return true;
        if (GetTickCount64() >= end)
            return false;
        plat::WaitMessageTimeout(10);
    }
}

inline void PumpFor(CMessageLoop& loop, DWORD ms) {
    Pump(
        loop, [] { return false; }, ms);
}

// Pumps until the frame's group-information thread has read every listed recording and what it
// posted is handled: each row then shows what could be read of its recording. The thread runs at
// the lowest priority, so beside busy programs it waits for a CPU for as long as they keep the
// cores busy (beside a busy loop on every core it ran 10-30 ms of four recordings' reading and
// waited up to 1.6 s; under a whole suite's load, past 10 s); it always ends, so the wait is for
// its end, not for a time it should take. The bound only catches a thread that never ends.
inline bool WaitForGroupInfo(CMessageLoop& loop, const CMainFrame& frame) {
    constexpr DWORD kNeverEndsMs = 120000;
    if (!Pump(
            loop, [&] { return !frame.IsGroupInfoThreadRunning(); }, kNeverEndsMs))
        return false;
    // What it posted before it ended.
    Pump(loop, [] { return true; });
    return true;
}

// What the window shows (its peer, child windows included) as an image.
inline QImage Shown(HWND hwnd) {
    QWindow* w = plat::QtWindowOf(hwnd);
    return w ? w->screen()->grabWindow(w->winId()).toImage() : QImage();
}

// The host's own backing store as an image (no child windows).
inline QImage BackingStore(HWND hwnd) {
    QImage image;
    plat::ReadBackingStore(hwnd, [&](const plat::BackingStoreBits& bits) {
        image = QImage(bits.Width, bits.Height, QImage::Format_RGB32);
        for (int y = 0; y < bits.Height; ++y)
            std::memcpy(image.scanLine(y), bits.Row(y), size_t(bits.Width) * 4);
    });
    return image;
}

// Sample recordings: per-channel (four channel files each) and single-file ones, 176 x 144.
struct Sample {
    std::string name; // file or channel-file stem
    bool perChannel;
    int seconds;
};

inline void WriteSamples(const fs::path& folder, const std::vector<Sample>& samples) {
    using namespace recwriter;
    fs::create_directories(folder);
    for (const Sample& s : samples) {
        RecordingSpec spec;
        spec.file.width = 176;
        spec.file.height = 144;
        spec.seconds = s.seconds;
        spec.gps = true;
        if (s.perChannel) {
            spec.file.version = kVersion300;
            for (int c = 1; c <= 4; ++c) {
                std::string name = s.name;
                name.replace(name.find("CX"), 2, "C" + std::to_string(c));
                WriteRecording((folder / name).string(), spec);
            }
        } else {
            spec.file.version = kVersion200;
            spec.channels = 4;
            WriteRecording((folder / s.name).string(), spec);
        }
    }
}

// What a suite of these tests shares from its first test to its last (made in SetUpTestSuite, gone
// in TearDownTestSuite): the decoder libraries, with the sound going nowhere and the map pane's
// browser let start (its engine refuses to start as root with its sandbox); and `samples` written
// to the folder Card() below the suite's temporary folder.
class SuiteRecordings {
public:
    explicit SuiteRecordings(const std::vector<Sample>& samples) {
        setenv("QEL_SOUND_OUTPUT", "null", 1);
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
        m_decoding = QELNET_Decoder_Init() && QEL_InitDecoder(nullptr);
        WriteSamples(Card(), samples);
    }
    ~SuiteRecordings() { QEL_ReleaseDecoder(); }
    SuiteRecordings(const SuiteRecordings&) = delete;
    SuiteRecordings& operator=(const SuiteRecordings&) = delete;

    // Whether both decoder libraries started.
    bool Decoding() const { return m_decoding; }
    fs::path Folder() const { return m_folder.path(); }
    fs::path Card() const { return Folder() / "card"; }

private:
    testing_support::TempFolder m_folder;
    bool m_decoding = false;
};

} // namespace frametest
