/*
 * Keeps a sheet of default attributes per tag and fills in what each tag inherits from its base
 * window classes. Loading copies the XML into the sheet's own document, indexes its child elements
 * by name and then merges the base attributes into them. Lookups return handles into that
 * document, so they depend on the sheet staying alive.
 */
#include "ui/core/resources/DxCSS.h"

#include "ui/core/DxWindow.h"
#include "ui/core/DxWindowFactory.h"
#include "ui/core/resources/DxSystem.h"

#include <cstring>

namespace ZeDiruvu {

namespace {

// Base chains are short; a longer one can only be a loop among an application's factories.
constexpr int kMaxDepth = 32;

} // namespace

BOOL CDxCSS::Load(LPCWSTR entryName) {
    CDxSystem* system = CDxSingleton<CDxSystem>::GetInstance();
    pugi::xml_document document;
    if (!system || !system->LoadXmlFromArchive(document, entryName))
        return FALSE;
    return LoadFromNode(document.first_child());
}

BOOL CDxCSS::LoadFromNode(pugi::xml_node node) {
    if (std::strcmp(node.name(), "objattr") != 0)
        return FALSE;
    // The copy lets the caller's document go away; Load passes a node of a local one.
    m_document.append_copy(node);
    pugi::xml_node sheet = m_document.child("objattr");
    for (pugi::xml_node child = sheet.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element)
            Add(CStringA(child.name()), child);
    for (auto& [tag, own] : GetMap()) {
        CStringA base = GetBaseTag(tag);
        // Walks from the nearest base outwards and adds only attributes that are still absent, so
        // the tag's own value wins, then the nearest base's. A base without an entry is stepped
        // over. The order of the tags does not matter: an already merged base only holds what the
        // walk would reach later.
        for (int depth = 0; !base.IsEmpty() && depth < kMaxDepth; ++depth) {
            if (pugi::xml_node* inherited = Find(base))
                for (pugi::xml_attribute a = inherited->first_attribute(); a;
                     a = a.next_attribute())
                    if (!own.attribute(a.name()))
                        own.append_attribute(a.name()) = a.value();
            base = GetBaseTag(base);
        }
    }
    return TRUE;
}

pugi::xml_node CDxCSS::GetNode(const CStringA& tag) {
    CStringA current = tag;
    for (int depth = 0; !current.IsEmpty() && depth < kMaxDepth; ++depth) {
        if (pugi::xml_node* node = Find(current))
            return *node;
        current = GetBaseTag(current);
    }
    return pugi::xml_node();
}

CStringA CDxCSS::GetBaseTag(const CStringA& tag) {
    CDxWindowFactoryManager* factories = CDxSingleton<CDxWindowFactoryManager>::GetInstance();
    if (!factories || tag.IsEmpty())
        return CStringA();
    // The base name is known only to a window object, so one is created just to ask it.
    CDxWindow* window = factories->CreateWindow(tag.GetString());
    if (!window)
        return CStringA();
    LPCSTR base = window->GetBaseClassName();
    // Copied before Release, since the text may go with the window. A class naming itself as base
    // yields an empty string, which ends the walks above.
    CStringA result = base && tag != base ? CStringA(base) : CStringA();
    window->Release();
    return result;
}

pugi::xml_node DxClassSheetNode(LPCSTR tag) {
    CDxCSS* sheet = CDxSingleton<CDxCSS>::GetInstance();
    if (!sheet || !tag)
        return pugi::xml_node();
    return sheet->GetNode(CStringA(tag));
}

} // namespace ZeDiruvu
