/*
 * Brings up GDI+ and the process-wide UI managers, tears them down again, and feeds them XML from
 * the installed skin archive. LoadXmlFromArchive is the path from an archive entry to a document:
 * LoadSystemFile parses into a temporary document and hands its sections to the managers, while
 * LoadLayerFile keeps its result in m_layer. SetArchive therefore has to come before either load.
 * The loaders reach the managers through their singletons, so they depend on what the constructor
 * created.
 */
#include "ui/core/resources/DxSystem.h"

#include "ui/core/DxWindowFactory.h"
#include "ui/core/DxWindowManager.h"
#include "ui/core/resources/DxCSS.h"
#include "ui/core/resources/DxFontManager.h"
#include "ui/core/resources/DxImageManager.h"
#include "ui/core/resources/DxSkinManager.h"
#include "ui/core/resources/DxStringManager.h"
#include "ui/core/resources/DxStyle.h"
#include "ui/core/resources/DxZipArchive.h"

#include <platform/gdiplus.h>
#include <platform/numbers.h>
#include <platform/text.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace ZeDiruvu {

namespace {

// Process-wide, and copied into m_createTextServices once by the constructor, so an entry
// registered later does not reach a system object that already exists.
PCreateTextServices g_textServices = nullptr;

template <typename T> void DeleteInstance() {
    delete CDxSingleton<T>::GetInstance();
}

} // namespace

void DxRegisterTextServices(PCreateTextServices entry) {
    g_textServices = entry;
}

CDxSystem::CDxSystem(HINSTANCE module) : m_module(module) {
    Gdiplus::GdiplusStartupInput startup;
    // A failed start is reported but does not stop construction; the managers below are created
    // all the same.
    if (Gdiplus::GdiplusStartup(&m_gdiplusToken, &startup, nullptr) != Gdiplus::Ok)
        std::fprintf(stderr, "UI framework: the image library did not start\n");
    // Each manager registers itself as its singleton.
    new CDxThreadActiveWndManager;
    new CDxSkinFactoryManager;
    new CDxSkinManager;
    new CDxStyleManager;
    new CDxWindowFactoryManager;
    new CDxWindowManager;
    new CDxTimerEx;
    new CDxStringManager;
    new CDxCSS;
    new CDxFontManager;
    new CDxImageManager;
    // Without a registered entry, rich-edit controls use the platform's own text services.
    m_createTextServices = g_textServices;
}

CDxSystem::~CDxSystem() {
    DeleteInstance<CDxFontManager>();
    DeleteInstance<CDxStyleManager>();
    DeleteInstance<CDxStringManager>();
    DeleteInstance<CDxTimerEx>();
    DeleteInstance<CDxWindowManager>();
    DeleteInstance<CDxWindowFactoryManager>();
    DeleteInstance<CDxSkinManager>();
    DeleteInstance<CDxSkinFactoryManager>();
    DeleteInstance<CDxCSS>();
    DeleteInstance<CDxImageManager>();
    DeleteInstance<CDxThreadActiveWndManager>();
    m_names.clear();
    // Comes after the managers are deleted, because GDI+ objects have to be destroyed while the
    // library is still running.
    Gdiplus::GdiplusShutdown(m_gdiplusToken);
    m_layer.reset();
}

// The archive is borrowed, so it has to stay alive while installed. Passing the returned pointer
// back later restores the earlier archive; null makes later loads fail.
CDxZipArchive* CDxSystem::SetArchive(CDxZipArchive* archive) {
    CDxZipArchive* previous = m_archive;
    m_archive = archive;
    return previous;
}

BOOL CDxSystem::LoadXmlFromArchive(pugi::xml_document& document, LPCWSTR entryName) {
    if (!m_archive)
        return FALSE;
    // Zero stands for both a missing entry and an empty one, so neither gets as far as the parser.
    DWORD size = m_archive->GetEntrySize(entryName);
    if (size == 0)
        return FALSE;
    CDxMemBuffer entry;
    if (!m_archive->ExtractEntry(entryName, entry) || entry.GetSize() != size)
        return FALSE;
    // load_buffer parses a copy of the bytes, so the document stays usable after `entry` is
    // destroyed on return.
    pugi::xml_parse_result result =
        document.load_buffer(entry.GetData(), size, pugi::parse_default, pugi::encoding_utf8);
    return result.status == pugi::status_ok ? TRUE : FALSE;
}

int CDxSystem::LookupNameId(const CStringA& name) const {
    // A name of 29 characters is still looked up, one of 30 gives 0 at once.
    if (m_names.empty() || name.GetLength() >= 30)
        return 0;
    // The binary search needs the records in strcmp order. It stops at the first record not less
    // than the key, so the equality test below tells a hit from the next larger name.
    auto it = std::lower_bound(m_names.begin(), m_names.end(), name.GetString(),
                               [](const NameRecord& record, const char* key) {
                                   return std::strcmp(record.name, key) < 0;
                               });
    return it != m_names.end() && std::strcmp(it->name, name.GetString()) == 0 ? it->id : 0;
}

BOOL CDxSystem::LoadSystemFile(LPCWSTR entryName) {
    pugi::xml_document document;
    if (!LoadXmlFromArchive(document, entryName))
        return FALSE;
    // The default parse options drop the XML declaration and comments, so the first child is the
    // root element.
    pugi::xml_node root = document.first_child();
    if (pugi::xml_node font = root.child("font")) {
        // The file is UTF-8, and so is the face.
        std::wstring face = plat::Utf8ToWide(font.attribute("face").value());
        pugi::xml_attribute size = font.attribute("size");
        int height = size ? static_cast<int>(plat::StrToL(size.value(), nullptr, 10)) : 12;
        CDxSingleton<CDxFontManager>::GetInstance()->SetDefaultFont(face.c_str(), height);
    }
    if (pugi::xml_node strings = root.child("string"))
        CDxSingleton<CDxStringManager>::GetInstance()->LoadFromNode(strings);
    if (pugi::xml_node styles = root.child("style"))
        CDxSingleton<CDxStyleManager>::GetInstance()->LoadFromNode(styles);
    if (pugi::xml_node skins = root.child("skins"))
        CDxSingleton<CDxSkinManager>::GetInstance()->LoadFromNode(skins);
    if (pugi::xml_node sheet = root.child("objattr"))
        CDxSingleton<CDxCSS>::GetInstance()->LoadFromNode(sheet);
    return TRUE;
}

BOOL CDxSystem::LoadLayerFile(LPCWSTR entryName) {
    // A failed load can leave the earlier layer or a partly parsed tree in m_layer, so the failure
    // paths all end in the reset below.
    if (LoadXmlFromArchive(m_layer, entryName)) {
        pugi::xml_node layer = m_layer.child("layer");
        // pugixml gives an empty string for an attribute of a missing node, so a document without
        // a "layer" element fails here too.
        if (*layer.attribute("frame_size").value() && *layer.attribute("minsize").value())
            return TRUE;
    }
    m_layer.reset();
    return FALSE;
}

} // namespace ZeDiruvu
