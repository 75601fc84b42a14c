#include "player/app/TOSKPlayerApp.h"

#include "decoder/qeldecoder/QelDecoder.h"
#include "decoder/toskdecoder/TOSKDecoder.h"
#include "foundations/AppPaths.h"
#include "foundations/LanguageMgr.h"
#include "foundations/MessageBoxes.h"
#include "player/frame/CommandLine.h"
#include "player/frame/FrameServices.h"
#include "player/frame/MainFrame.h"
#include "player/frame/VolumeAccess.h"
#include "player/map/MapCorrect.h"
#include "player/options/DlgAbout.h"
#include "player/options/DlgOption.h"
#include "player/recordings/ScanAhead.h"
#include "player/settings/AppParam.h"
#include "player/volume/VolumeWnd.h"

#include <platform/clock.h>
#include <platform/files.h>
#include <platform/qt_display.h>
#include <platform/sync.h>
#include <platform/text.h>
#include <platform/user.h>
#include <platform/web_browser.h>
#include <ui/controls/DxControls.h>
#include <ui/core/DxWindowFactory.h>
#include <ui/core/resources/DxCSS.h>
#include <ui/core/resources/DxFontManager.h>
#include <ui/core/resources/DxSkinManager.h>
#include <ui/core/resources/DxStringManager.h>
#include <ui/core/resources/DxStyle.h>
#include <ui/core/resources/DxSystem.h>
#include <ui/core/resources/DxZipArchive.h>
#include <ui/host/DxRealWnd.h>

#include <cstdio>
#include <string>

using namespace ZeDiruvu;

namespace {

constexpr wchar_t kMutexName[] = L"CTOSKPlayerApp";
constexpr wchar_t kFrameTitle[] = L"TOSKPlayer";
constexpr UINT IDS_MAPDATA_MISSING = 33001;
constexpr UINT IDS_DECODER_INIT_FAILED = 33002;
constexpr UINT IDS_SKIN_MISSING = 33003;

// The block a second start sends: UTF-16 with its terminating NUL.
std::u16string Utf16WithNul(LPCWSTR text) {
    std::u16string out;
    for (const wchar_t* p = text ? text : L""; *p; ++p) {
        const auto c = static_cast<uint32_t>(*p);
        if (c >= 0x10000 && c <= 0x10FFFF) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c > 0x10FFFF ? 0xFFFD : c);
        }
    }
    out += u'\0';
    return out;
}

// A start-up failure: the text on standard error too (for launchers and scripts), then the box.
void ReportFailure(const CString& text) {
    std::fprintf(stderr, "TOSKPlayer: %s\n", plat::WideToUtf8(text.GetString()).c_str());
    std::fflush(stderr);
    ShowMessage(text.GetString(), MB_ICONERROR);
}
void ReportFailure(UINT stringId) {
    ReportFailure(CLanguageMgr::LoadResString(stringId));
}

// What the program gives the main frame: its dialogs and the volume controls' class.
void InstallFrameServices() {
    FrameServices& services = FrameServices::Program();
    services.about = [](HWND parent) { CDlgAbout().DoModal(parent); };
    services.options = [](HWND parent) { CDlgOption().DoModal(parent); };
    VolumeAccess& volume = VolumeAccess::Program();
    volume.get = [](CDxWindow* control) {
        auto* v = dynamic_cast<CVolumeWnd*>(control);
        return v ? v->GetVolume() : 0;
    };
    volume.set = [](CDxWindow* control, int level) {
        if (auto* v = dynamic_cast<CVolumeWnd*>(control))
            v->SetVolume(level);
    };
}

} // namespace

std::wstring QuoteArgument(const std::wstring& argument) {
    if (argument.empty())
        return {};
    std::wstring out = L"\"";
    size_t slashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++slashes;
        } else if (c == L'"') {
            out.append(slashes + 1, L'\\'); // the backslashes before it doubled, and its own
            slashes = 0;
        } else {
            slashes = 0;
        }
        out += c;
    }
    out.append(slashes, L'\\'); // before the closing quote
    out += L'"';
    return out;
}

std::wstring CommandLineOfArgument(const char* argument) {
    if (!argument || !argument[0])
        return {};
    return QuoteArgument(FullCommandLinePath(plat::WidePathFromUtf8(argument)));
}

CTOSKPlayerApp::CTOSKPlayerApp() = default;

CTOSKPlayerApp::~CTOSKPlayerApp() {
    CSingleton<CMapCorrect>::DestroyInstance();
    CSingleton<CLanguageMgr>::DestroyInstance();
    CSingleton<CAppParam>::DestroyInstance();
}

BOOL CTOSKPlayerApp::Fail(int exitCode) {
    m_scanAhead.reset();
    m_exitCode = exitCode;
    return FALSE;
}

BOOL CTOSKPlayerApp::HandOver(LPCWSTR commandLine) {
    // The running player may still be starting: its window comes a moment after the mutex.
    HWND running = nullptr;
    const DWORD start = GetTickCount();
    while (!(running = FindWindowW(nullptr, kFrameTitle)) &&
           GetTickCount() - start < kFindWindowWaitMs)
        Sleep(100);
    if (!running)
        return Fail(kExitOk);
    std::u16string text = Utf16WithNul(commandLine);
    COPYDATASTRUCT cds{};
    cds.dwData = 0;
    cds.cbData = static_cast<DWORD>(text.size() * 2);
    cds.lpData = text.data();
    SendMessageW(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    return Fail(kExitOk);
}

void CTOSKPlayerApp::ScanAhead(LPCWSTR commandLine) {
    m_scanAhead.reset();
    if (const CString folder = CMainFrame::CommandLineFolder(commandLine); !folder.IsEmpty()) {
        ScanCondition condition;
        condition.rootPath = folder;
        m_scanAhead = std::make_unique<CScanAhead>(std::move(condition));
    }
}

BOOL CTOSKPlayerApp::Init(HINSTANCE instance, LPCWSTR commandLine) {
    SetMessageBoxCaption(L"TOSKPlayer");

    // 1. Single instance.
    m_instanceMutex = CreateMutexW(nullptr, FALSE, kMutexName);
    if (GetLastError() == ERROR_ALREADY_EXISTS)
        return HandOver(commandLine);

    // 2-4. COM, OLE and the common controls need nothing here; the module and ActiveX hosting.
    CAppModule::Init(nullptr, instance);
    AtlAxWinInit();

    // 5. Decoders.
    if (!InitDecoder()) {
        ReportFailure(IDS_DECODER_INIT_FAILED);
        return Fail(kExitStartFailed);
    }

    // 6. Language texts (a failed load leaves every caller's default text).
    CSingleton<CLanguageMgr>::CreateInstance();
    CSingleton<CLanguageMgr>::GetInstance()->Load();
    // Qt's own texts (standard buttons, file dialogs) in the same language.
    plat::SetToolkitLanguage(CSingleton<CLanguageMgr>::GetInstance()
                                 ->GetString("FORM_LANGUAGE", "LOCALE", L"")
                                 .GetString());

    // 7. The ".h264" file type is registered on install and from the options dialog.

    // 8. Settings (a failed load keeps the defaults).
    CSingleton<CAppParam>::CreateInstance();
    CSingleton<CAppParam>::GetInstance()->Load();

    // 9. Map-offset correction.
    CSingleton<CMapCorrect>::CreateInstance();
    if (!CSingleton<CMapCorrect>::GetInstance()->Open()) {
        ReportFailure(IDS_MAPDATA_MISSING);
        return Fail(kExitStartFailed);
    }

    // 10. The framework and its skin archive.
    m_system = new CDxSystem(instance);
    m_archive = new CDxZipArchive();
    const CString archivePath = GetAppDirectory() + L"Skins/skin.zip";
    if (!m_archive->Open(archivePath.GetString())) {
        ReportFailure(IDS_SKIN_MISSING);
        return Fail(kExitStartFailed);
    }

    // 11. Strings, default font, class sheet, skins and styles (results not needed: a part that
    // is missing leaves the framework's defaults).
    m_system->SetArchive(m_archive);
    CDxStringManager::GetInstance()->Load(L"string.xml");
    const CStringW face = CDxStringManager::GetInstance()->GetString(0);
    CDxFontManager::GetInstance()->SetDefaultFont(face.GetString(), -12);
    CDxCSS::GetInstance()->Load(L"");
    CDxSkinManager::GetInstance()->Load(L"skin.xml");
    CDxStyleManager::GetInstance()->Load(L"style.xml");
    DxRegisterControls();
    DxRegisterHostWindowClasses();

    // 12. The player's own layout tag.
    CDxWindowFactoryManager::GetInstance()->RegisterFactory(CTplDxWindowFactory<CVolumeWnd>(),
                                                            TRUE);
    InstallFrameServices();
    return TRUE;
}

int CTOSKPlayerApp::Run(LPCWSTR commandLine, int /*showCommand: always SW_SHOW*/) {
    CMessageLoop loop; // the thread's loop while it lives
    m_mainFrame = new CMainFrame();
    int result = kExitOk;
    if (!m_mainFrame->Create()) {
        result = kExitStartFailed;
    } else {
        ::ShowWindow(m_mainFrame->m_hWnd, SW_SHOW);
        m_mainFrame->SetScanAhead(std::move(m_scanAhead));
        if (commandLine && commandLine[0])
            m_mainFrame->OpenCommandLine(commandLine);
        // The frame quits with code 1 when its window goes; that is the normal end.
        loop.Run();
    }
    delete m_mainFrame;
    m_mainFrame = nullptr;
    return result;
}

void CTOSKPlayerApp::Term() {
    CDxWindowFactoryManager::GetInstance()->UnregisterFactory(CVolumeWnd::GetTagName());
    delete m_archive;
    m_archive = nullptr;
    delete m_system;
    m_system = nullptr;
    if (CMapCorrect* correct = CSingleton<CMapCorrect>::GetInstance())
        correct->Close();
    if (CLanguageMgr* lang = CSingleton<CLanguageMgr>::GetInstance())
        lang->Unload();
    CSingleton<CMapCorrect>::DestroyInstance();
    CSingleton<CLanguageMgr>::DestroyInstance();
    CSingleton<CAppParam>::DestroyInstance();
    UninitDecoder();
    CAppModule::Term();
}

BOOL CTOSKPlayerApp::InitDecoder() {
    if (!QEL_InitDecoder(nullptr) || !QELNET_Decoder_Init()) {
        ReportFailure(CString(L"Init decoder failed!"));
        return FALSE;
    }
    m_decodersStarted = true;
    return TRUE;
}

void CTOSKPlayerApp::UninitDecoder() {
    if (m_decodersStarted) {
        QELNET_Decoder_Cleanup();
        QEL_ReleaseDecoder();
        m_decodersStarted = false;
    }
    if (m_instanceMutex) {
        CloseHandle(m_instanceMutex);
        m_instanceMutex = nullptr;
    }
}

CMainFrame* CTOSKPlayerApp::GetMainFrame() const {
    return m_mainFrame && ::IsWindow(m_mainFrame->m_hWnd) ? m_mainFrame : nullptr;
}
