#include <ui/core/DxResourceLinks.h>

#include <ui/core/resources/DxStringManager.h>
#include <ui/core/resources/DxSystem.h>

#include <memory>
#include <vector>

namespace ZeDiruvu {

UINT DxLookupNameId(LPCSTR name) {
    CDxSystem* system = CDxSingleton<CDxSystem>::GetInstance();
    return system && name ? static_cast<UINT>(system->LookupNameId(CStringA(name))) : 0;
}

CStringW DxExpandStringRefs(const CStringW& text) {
    CStringW expanded = text;
    if (CDxStringManager* strings = CDxSingleton<CDxStringManager>::GetInstance())
        strings->ExpandStringRefs(expanded);
    return expanded;
}

namespace {

std::unique_ptr<CDxSkinManager> g_ownSkins;
std::vector<CStringA> g_hookSkins;
std::unique_ptr<CDxCSS> g_ownSheet;

} // namespace

void DxStandInAddSkin(LPCSTR name, CDxSkinBase* skin) {
    if (!CDxSingleton<CDxSkinManager>::GetInstance())
        g_ownSkins = std::make_unique<CDxSkinManager>();
    if (CDxSingleton<CDxSkinManager>::GetInstance()->Add(CStringA(name), skin)) {
        skin->AddRef();
        g_hookSkins.push_back(CStringA(name));
    }
}

void DxStandInClearSkins() {
    if (CDxSkinManager* skins = CDxSingleton<CDxSkinManager>::GetInstance())
        for (const CStringA& name : g_hookSkins) {
            CDxSkinBase* skin = skins->GetSkin(name);
            skins->Remove(name);
            if (skin)
                skin->Release();
        }
    g_hookSkins.clear();
    g_ownSkins.reset();
}

void DxStandInSetClassSheet(const char* xml) {
    g_ownSheet.reset();
    if (!xml || CDxSingleton<CDxCSS>::GetInstance())
        return;
    g_ownSheet = std::make_unique<CDxCSS>();
    pugi::xml_document document;
    if (document.load_string(xml))
        g_ownSheet->LoadFromNode(document.first_child());
}

} // namespace ZeDiruvu
