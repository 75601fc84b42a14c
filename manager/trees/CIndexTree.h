// "indextreectrl": the tree control with a descriptor on every item (its kind and a copy of its
// record) and four indexes that find an item by record key: devices by device number, departments,
// roles and users by id. The first item indexed under a key keeps it. A descriptor and the index
// entries of an item go with the item, however it is deleted (one item, a subtree, all items,
// the window's destruction), so no lookup ever answers a deleted item.
#pragma once

#include "manager/trees/ItemDescriptor.h"

#include <ui/controls/DxTreeCtrl.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// An item named by its record: the kind, and the department, role or user id, the device
// number, or the device number and channel number of a channel (the root is its kind alone).
struct ItemKey {
    int16_t kind = kItemRoot;
    int32_t id = 0;
    std::string devNum;
    uint8_t channel = 0;
};

// What a tree built anew keeps of the old one, by record keys: which items with children were
// expanded and which collapsed, the selected item, and how far the rows were scrolled.
struct TreeViewState {
    struct Branch {
        ItemKey key;
        bool expanded = false;
    };
    std::vector<Branch> branches;
    std::optional<ItemKey> selected;
    int scrollY = 0;
};

class CIndexTree : public ZeDiruvu::CDxTreeCtrl {
public:
    CIndexTree() = default;
    ~CIndexTree() override;

    static LPCSTR GetTagName() { return "indextreectrl"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    LPCSTR GetBaseClassName() const override { return CDxTreeCtrl::GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override {
        return ZeDiruvu::DxTagEquals(GetTagName(), tag) || CDxTreeCtrl::IsKindOf(tag);
    }

    // The item's descriptor, or null (no item, or an item without one).
    const ItemDescriptor* GetItemDescriptor(HTREEITEM item) const;
    // The descriptor of the selected item, or null.
    const ItemDescriptor* GetSelectedDescriptor() const {
        return GetItemDescriptor(GetSelectedItem());
    }

    HTREEITEM FindDevice(const char* devNum) const;
    // The first child of the device whose record has that channel number.
    HTREEITEM FindChannel(const char* devNum, uint8_t channel) const;
    HTREEITEM FindDepart(int32_t id) const { return Find(m_departs, id); }
    HTREEITEM FindRole(int32_t id) const { return Find(m_roles, id); }
    HTREEITEM FindUser(int32_t id) const { return Find(m_users, id); }

    // The item of that record key, or null.
    HTREEITEM FindItem(const ItemKey& key) const;
    // The record key of an item with a descriptor.
    static std::optional<ItemKey> KeyOf(const ItemDescriptor* descriptor);

    TreeViewState GetViewState() const;
    // Expands and collapses the items of the state that the tree holds as they were (items new
    // to the tree stay as built), selects the selected one (without a notification) and
    // scrolls back; false, with the selection left as it is, when the tree does not hold the
    // selected item.
    bool RestoreViewState(const TreeViewState& state);

    // A press of either button gives the tree the keyboard, as a tree of the window system takes
    // it; a context-menu request from the keyboard shows the selected item's menu at its row.
    BOOL ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    size_t GetIndexedCount() const {
        return m_devices.size() + m_departs.size() + m_roles.size() + m_users.size();
    }

protected:
    // Each adds the entry only when the key is new. An item is indexed only under the key of its
    // own record copy, which is how its entry is found again when it goes.
    BOOL AddDeviceIndex(const char* devNum, HTREEITEM item);
    BOOL AddDepartIndex(int32_t id, HTREEITEM item) { return Add(m_departs, id, item); }
    BOOL AddRoleIndex(int32_t id, HTREEITEM item) { return Add(m_roles, id, item); }
    BOOL AddUserIndex(int32_t id, HTREEITEM item) { return Add(m_users, id, item); }

    // Inserts an item as the last child of `parent` with `descriptor`, which the item owns from
    // now on. The image is also the selected image.
    HTREEITEM InsertRecordItem(LPCWSTR text, int image, HTREEITEM parent,
                               ItemDescriptor descriptor);
    // Sets the text of an item (found by a record key) when there is one.
    BOOL SetFoundText(HTREEITEM item, LPCWSTR text);
    // Items from a layout carry no descriptor (their "data" is dropped).
    void LoadItemAttributes(pugi::xml_node element, ZeDiruvu::tagTVITEM* item) override;
    void FreeItem(ZeDiruvu::tagTVITEM* item) override;

    // The context menu of an item of this kind: the menu resource and a command taken out of it
    // (0: none); false for a kind without a menu (the index tree has none).
    virtual bool GetItemMenu(const ItemDescriptor& descriptor, UINT* menu,
                             UINT* removeCommand) const;
    // The right button: the item under the point is selected (without a notification; the page
    // shown stays) and its menu shown at the point. Nothing without an item there.
    LRESULT OnItemRButtonDown(int x, int y);
    // The selected item's menu at its row, scrolled into view (a request from the keyboard);
    // nothing without a selection.
    void ShowSelectedItemMenu();
    // Where a menu from the keyboard opens: below the start of the item's text, in screen
    // coordinates.
    POINT KeyboardMenuPoint(HTREEITEM item);

private:
    // The descriptor is the item's data: only the tree sets it.
    using CDxTreeCtrl::SetItemData;

    template <class Key> static HTREEITEM Find(const std::map<Key, HTREEITEM>& index, Key key) {
        auto it = index.find(key);
        return it == index.end() ? nullptr : it->second;
    }
    template <class Key> static BOOL Add(std::map<Key, HTREEITEM>& index, Key key, HTREEITEM item) {
        if (!item)
            return FALSE;
        return index.emplace(key, item).second;
    }
    template <class Key>
    static void Drop(std::map<Key, HTREEITEM>& index, Key key, HTREEITEM item) {
        auto it = index.find(key);
        if (it != index.end() && it->second == item)
            index.erase(it);
    }
    void Unindex(const ItemDescriptor& descriptor, HTREEITEM item);

    // Device numbers as their 8-bit bytes (a text conversion could make two numbers equal).
    std::map<std::string, HTREEITEM> m_devices;
    std::map<int32_t, HTREEITEM> m_departs;
    std::map<int32_t, HTREEITEM> m_roles;
    std::map<int32_t, HTREEITEM> m_users;
};
