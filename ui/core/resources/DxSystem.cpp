#include "ui/core/resources/DxSystem.h"

#include "ui/core/resources/DxStringManager.h"
#include "ui/core/resources/DxZipArchive.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace ZeDiruvu {

namespace {

PCreateTextServices g_textServices = nullptr;

template <typename T> void DeleteInstance() {
    delete CDxSingleton<T>::GetInstance();
}

} // namespace

void DxRegisterTextServices(PCreateTextServices entry) {
    g_textServices = entry;
}

CDxSystem::CDxSystem(HINSTANCE module) : m_module(module) {
    new CDxStringManager;
    m_createTextServices = g_textServices;
    if (!m_createTextServices)
        std::fprintf(stderr, "UI framework: no text services are registered; rich-edit controls "
                             "will not work\n");
}

CDxSystem::~CDxSystem() {
    DeleteInstance<CDxStringManager>();
    m_names.clear();
    m_layer.reset();
}

CDxZipArchive* CDxSystem::SetArchive(CDxZipArchive* archive) {
    CDxZipArchive* previous = m_archive;
    m_archive = archive;
    return previous;
}

BOOL CDxSystem::LoadXmlFromArchive(pugi::xml_document& document, LPCWSTR entryName) {
    if (!m_archive)
        return FALSE;
    DWORD size = m_archive->GetEntrySize(entryName);
    if (size == 0)
        return FALSE;
    CDxMemBuffer entry;
    if (!m_archive->ExtractEntry(entryName, entry) || entry.GetSize() != size)
        return FALSE;
    pugi::xml_parse_result result =
        document.load_buffer(entry.GetData(), size, pugi::parse_default, pugi::encoding_utf8);
    return result.status == pugi::status_ok ? TRUE : FALSE;
}

int CDxSystem::LookupNameId(const CStringA& name) const {
    if (m_names.empty() || name.GetLength() >= 30)
        return 0;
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
    pugi::xml_node root = document.first_child();
    if (pugi::xml_node strings = root.child("string"))
        CDxSingleton<CDxStringManager>::GetInstance()->LoadFromNode(strings);
    return TRUE;
}

BOOL CDxSystem::LoadLayerFile(LPCWSTR entryName) {
    if (LoadXmlFromArchive(m_layer, entryName)) {
        pugi::xml_node layer = m_layer.child("layer");
        if (*layer.attribute("frame_size").value() && *layer.attribute("minsize").value())
            return TRUE;
    }
    m_layer.reset();
    return FALSE;
}

} // namespace ZeDiruvu
