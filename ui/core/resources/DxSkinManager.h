// Skin kinds by element name (the factory manager) and the skins by name (the skin manager),
// read from the archive entry "skin.xml":
//
//     <skins>
//       <imagelist name="btn" file="button.png" states="4"/>
//       <imageframe name="panel" file="frame.png" left="4" top="3" crbg="ffffff">
//         <imgparam mask="ff00ff"/>
//       </imageframe>
//       <button name="login.ok" owner="login" bg="eeeeee"/>
//     </skins>
//
// Skin names are unique, the first wins. A skin with an "owner" exists only while a host window
// of that owner does (CreateSkins / RemoveSkinsByOwner).
#pragma once

#include "ui/core/resources/DxSingleton.h"
#include "ui/core/resources/DxSkinBase.h"

#include <platform/cstring.h>
#include <platform/types.h>

#include <pugixml.hpp>

#include <vector>

namespace ZeDiruvu {

class CDxSkinFactory {
public:
    virtual ~CDxSkinFactory() = default;
    // A new skin (reference count 1).
    virtual CDxSkinBase* CreateSkin() = 0;
    virtual LPCSTR GetTagName() const = 0;
    virtual CDxSkinFactory* Clone() const = 0;
};

template <typename T> class CTplSkinFactory final : public CDxSkinFactory {
public:
    CTplSkinFactory() : m_tag(T::GetTagName()) {}
    CDxSkinBase* CreateSkin() override { return new T(); }
    LPCSTR GetTagName() const override { return m_tag.GetString(); }
    CDxSkinFactory* Clone() const override { return new CTplSkinFactory<T>(); }

private:
    CStringA m_tag;
};

// Created with the six kinds: "imagelist", "imageframe", "button", "gradation", "scrollbar",
// "menuborder".
class CDxSkinFactoryManager
    : public CDxSingletonMap<CDxSkinFactoryManager, CDxSkinFactory*, CStringA> {
public:
    CDxSkinFactoryManager();

    // NULL for an unknown kind.
    CDxSkinBase* CreateSkin(const CStringA& tag);
    // Stores a clone under the factory's tag; false when the tag is taken and !replace.
    BOOL RegisterFactory(const CDxSkinFactory& factory, BOOL replace);
    BOOL UnregisterFactory(const CStringA& tag);
};

class CDxSkinManager : public CDxSingletonMap<CDxSkinManager, CDxSkinBase*, CStringA> {
public:
    // Skins are released here, when every window is gone: those in the table and those an owner
    // took out of it.
    ~CDxSkinManager() override;

    // True when the entry parsed and its "skins" element was taken.
    BOOL Load(LPCWSTR entryName);
    // False unless named "skins"; otherwise keeps a copy and creates the skins without owner.
    BOOL LoadFromNode(pugi::xml_node node);
    // Creates the skins of an owner (empty: those without) from the first "skins" section;
    // returns how many were added.
    int CreateSkins(const CStringA& owner);
    // Takes the owner's skins out of the table (0 for an empty owner). They stay valid until the
    // manager is destroyed, since windows may still hold them.
    int RemoveSkinsByOwner(const CStringA& owner);
    // NULL for an unknown name.
    CDxSkinBase* GetSkin(const CStringA& name);

private:
    pugi::xml_document m_document;
    std::vector<CDxSkinBase*> m_retired;
};

// The skin manager's skin of that name; NULL without one.
CDxSkinBase* DxGetSkin(LPCSTR name);

} // namespace ZeDiruvu
