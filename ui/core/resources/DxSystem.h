// The root object of the framework. An application creates one before any framework window and
// deletes it after the last one is gone: it creates every process-wide manager in a fixed order
// and deletes them in a fixed order, holds the skin archive that all resource files are read
// from, and turns archive entries into XML documents.
//
// Start-up of an application, in this order: create CDxSystem; open the skin archive (a failure
// ends the start-up); SetArchive; CDxStringManager::Load("string.xml"); SetDefaultFont(string 0,
// -12); CDxCSS::Load(L""); CDxSkinManager::Load("skin.xml"); CDxStyleManager::Load("style.xml");
// register the application's window factories. At exit: unregister them, delete the archive,
// delete CDxSystem.
#pragma once

#include "ui/core/resources/DxSingleton.h"

#include <platform/cstring.h>
#include <platform/types.h>

#include <pugixml.hpp>

#include <vector>

namespace ZeDiruvu {

class CDxZipArchive;

// The entry that creates the windowless text services of the rich-edit controls, in the shape
// of CreateTextServices (outer unknown, text host, out services). The text engine registers it
// before CDxSystem is created; without one the rich-edit controls cannot work, which the system
// object reports at start-up.
using PCreateTextServices = HRESULT (*)(void* outer, void* textHost, void** services);
void DxRegisterTextServices(PCreateTextServices entry);

class CDxSystem : public CDxSingleton<CDxSystem> {
public:
    explicit CDxSystem(HINSTANCE module);
    ~CDxSystem() override;

    // Installs the archive (not owned) and returns the previous one.
    CDxZipArchive* SetArchive(CDxZipArchive* archive);
    CDxZipArchive* GetArchive() const { return m_archive; }
    HINSTANCE GetModule() const { return m_module; }
    // The text services entry, or NULL when no text engine is registered.
    PCreateTextServices GetTextServicesEntry() const { return m_createTextServices; }

    // Reads the entry and parses it as UTF-8 XML with the default options. False without an
    // archive, for a missing or empty entry, a damaged entry or malformed XML.
    BOOL LoadXmlFromArchive(pugi::xml_document& document, LPCWSTR entryName);
    // The id of a window name in the name table; 0 when absent (the system has no table).
    int LookupNameId(const CStringA& name) const;
    // A system file: a root of any name with the optional sections "font" (face, size),
    // "string", "style", "skins" and "objattr". True when the entry parsed.
    BOOL LoadSystemFile(LPCWSTR entryName);
    // A layer file: true when its "layer" element has a non-empty "frame_size" and "minsize".
    BOOL LoadLayerFile(LPCWSTR entryName);
    pugi::xml_document& GetLayerDocument() { return m_layer; }

private:
    struct NameRecord {
        char name[32];
        int id;
    };

    HINSTANCE m_module;
    CDxZipArchive* m_archive = nullptr;
    std::vector<NameRecord> m_names;
    PCreateTextServices m_createTextServices = nullptr;
    ULONG_PTR m_gdiplusToken = 0;
    pugi::xml_document m_layer;
};

} // namespace ZeDiruvu
