/*
 * Builds skins from XML elements and hands them out by name. One map turns an element name into a
 * factory, the other a skin name into the finished skin. Loading keeps a copy of the "skins"
 * element, from which skins without an owner are created at once and those of an owner on a later
 * call, so the factory manager must exist before either. The skin manager holds one reference on
 * each skin and gives out plain pointers, which is why skins taken out of the table are set aside
 * until the manager is destroyed.
 */
#include "ui/core/resources/DxSkinManager.h"

#include "ui/core/resources/DxDrawnSkins.h"
#include "ui/core/resources/DxImageSkins.h"
#include "ui/core/resources/DxSystem.h"

#include <cstring>

namespace ZeDiruvu {

namespace {

// The map passes the address of its stored value, here a pointer to a factory pointer, hence the
// dereference before delete.
void DeleteFactory(CDxSkinFactory** factory) {
    delete *factory;
}

} // namespace

CDxSkinFactoryManager::CDxSkinFactoryManager() : CDxSingletonMap(&DeleteFactory) {
    // The temporary factory dies at the end of the statement; what stays in the map is the clone
    // made by RegisterFactory.
    RegisterFactory(CTplSkinFactory<CDxImageList>(), FALSE);
    RegisterFactory(CTplSkinFactory<CDxSkinImgFrame>(), FALSE);
    RegisterFactory(CTplSkinFactory<CDxSkinButton>(), FALSE);
    RegisterFactory(CTplSkinFactory<CDxSkinGradation>(), FALSE);
    RegisterFactory(CTplSkinFactory<CDxScrollbarSkin>(), FALSE);
    RegisterFactory(CTplSkinFactory<CDxSkinMenuBorder>(), FALSE);
}

CDxSkinBase* CDxSkinFactoryManager::CreateSkin(const CStringA& tag) {
    CDxSkinFactory** factory = Find(tag);
    return factory ? (*factory)->CreateSkin() : nullptr;
}

BOOL CDxSkinFactoryManager::RegisterFactory(const CDxSkinFactory& factory, BOOL replace) {
    CStringA tag(factory.GetTagName());
    if (Has(tag)) {
        if (!replace)
            return FALSE;
        // Add never overwrites, so the old entry has to go first; Remove also deletes its factory
        // through the release callback.
        Remove(tag);
    }
    return Add(tag, factory.Clone());
}

BOOL CDxSkinFactoryManager::UnregisterFactory(const CStringA& tag) {
    return Remove(tag);
}

CDxSkinManager::~CDxSkinManager() {
    // This map was constructed without a release callback, so the base destructor would drop the
    // pointers without releasing the skins.
    for (auto& [name, skin] : GetMap())
        skin->Release();
    for (CDxSkinBase* skin : m_retired)
        skin->Release();
}

BOOL CDxSkinManager::Load(LPCWSTR entryName) {
    CDxSystem* system = CDxSingleton<CDxSystem>::GetInstance();
    pugi::xml_document document;
    if (!system || !system->LoadXmlFromArchive(document, entryName))
        return FALSE;
    return LoadFromNode(document.first_child());
}

BOOL CDxSkinManager::LoadFromNode(pugi::xml_node node) {
    if (std::strcmp(node.name(), "skins") != 0)
        return FALSE;
    // The node may belong to a document that is about to go, as in Load, so a deep copy is kept
    // for later CreateSkins calls.
    m_document.append_copy(node);
    CreateSkins(CStringA());
    return TRUE;
}

int CDxSkinManager::CreateSkins(const CStringA& owner) {
    CDxSkinFactoryManager* factories = CDxSingleton<CDxSkinFactoryManager>::GetInstance();
    if (!factories)
        return 0;
    int created = 0;
    pugi::xml_node skins = m_document.child("skins");
    for (pugi::xml_node element = skins.first_child(); element; element = element.next_sibling()) {
        // A missing attribute reads as an empty string, so elements without "owner" match the
        // empty owner. Comments and other non-element nodes are skipped.
        if (element.type() != pugi::node_element || owner != element.attribute("owner").value())
            continue;
        CStringA kind(element.name());
        CStringA name(element.attribute("name").value());
        if (kind.IsEmpty() || name.IsEmpty())
            continue;
        CDxSkinBase* skin = factories->CreateSkin(kind);
        if (!skin)
            continue;
        skin->LoadFromXml(element);
        skin->SetOwner(owner);
        // On success the table takes over the reference the skin was created with. When the name
        // is taken, releasing that reference disposes of the newcomer and the first skin stays.
        if (Add(name, skin))
            ++created;
        else
            skin->Release();
    }
    return created;
}

int CDxSkinManager::RemoveSkinsByOwner(const CStringA& owner) {
    // The empty owner stands for the skins without one, which must stay in the table.
    if (owner.IsEmpty())
        return 0;
    int removed = 0;
    for (auto it = GetMap().begin(); it != GetMap().end();) {
        if (it->second->GetOwner() == owner) {
            // The table's reference moves along with the pointer, so there is no Release here; the
            // destructor does it.
            m_retired.push_back(it->second);
            it = GetMap().erase(it);
            ++removed;
        } else {
            ++it;
        }
    }
    return removed;
}

CDxSkinBase* CDxSkinManager::GetSkin(const CStringA& name) {
    CDxSkinBase** skin = Find(name);
    return skin ? *skin : nullptr;
}

CDxSkinBase* DxGetSkin(LPCSTR name) {
    CDxSkinManager* skins = CDxSingleton<CDxSkinManager>::GetInstance();
    return skins && name ? skins->GetSkin(CStringA(name)) : nullptr;
}

} // namespace ZeDiruvu
