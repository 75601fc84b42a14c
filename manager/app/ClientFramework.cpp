/*
 * Starts and stops the UI framework. Open creates the system object, binds a zip archive to it,
 * loads the resources and registers the control and host window classes; Close unbinds and deletes
 * what Open created. Close runs from the destructor and at the head of Open, so it also copes with
 * a start that stopped halfway.
 */
#include "manager/app/ClientFramework.h"

#include <ui/controls/DxControls.h>
#include <ui/controls/DxTextHost.h>
#include <ui/core/resources/DxCSS.h>
#include <ui/core/resources/DxFontManager.h>
#include <ui/core/resources/DxSkinManager.h>
#include <ui/core/resources/DxStringManager.h>
#include <ui/core/resources/DxStyle.h>
#include <ui/core/resources/DxSystem.h>
#include <ui/core/resources/DxZipArchive.h>
#include <ui/host/DxRealWnd.h>

using namespace ZeDiruvu;

CClientFramework::~CClientFramework() {
    Close();
}

BOOL CClientFramework::Open(HINSTANCE instance, const CString& archivePath) {
    Close();
    // The edit controls' text engine.
    DxRegisterTextServices(reinterpret_cast<PCreateTextServices>(DxTextServicesEntry()));
    m_system = new CDxSystem(instance);
    m_archive = new CDxZipArchive();
    if (!m_archive->Open(archivePath))
        return FALSE;
    // The resource files loaded below come out of this archive, so it is bound before the first
    // Load.
    m_system->SetArchive(m_archive);
    if (CDxStringManager* strings = CDxSingleton<CDxStringManager>::GetInstance()) {
        strings->Load(L"string.xml");
        // The default font is named by string 0, so the string table is loaded first.
        if (CDxFontManager* fonts = CDxSingleton<CDxFontManager>::GetInstance())
            fonts->SetDefaultFont(strings->GetString(0), -12);
    }
    if (CDxCSS* css = CDxSingleton<CDxCSS>::GetInstance())
        css->Load(L"");
    if (CDxSkinManager* skins = CDxSingleton<CDxSkinManager>::GetInstance())
        skins->Load(L"skin.xml");
    if (CDxStyleManager* styles = CDxSingleton<CDxStyleManager>::GetInstance())
        styles->Load(L"style.xml");
    DxRegisterControls();
    DxRegisterHostWindowClasses();
    return TRUE;
}

void CClientFramework::Close() {
    // Unbound before the delete, so the system object is not left pointing at a deleted archive.
    if (m_system)
        m_system->SetArchive(nullptr);
    delete m_archive;
    m_archive = nullptr;
    delete m_system;
    m_system = nullptr;
}
