/*
 * Gives tree items a record copy of their own and finds the items again by record keys.
 * InsertRecordItem hangs a heap-allocated ItemDescriptor on the item's data; the indexes lead from
 * a key to its item, while channels are found below their device. FreeItem takes both away before
 * the base class frees the item, and the destructor deletes the descriptors of items that are
 * still there. The view state holds keys instead of item handles, so it can be applied after the
 * tree was rebuilt.
 */
#include "manager/trees/CIndexTree.h"

#include <cstring>

using namespace ZeDiruvu;

namespace {

// The length is bounded because a number that fills its whole array has no terminating zero.
std::string DevNumKey(const char* devNum, size_t size) {
    return std::string(devNum, strnlen(devNum, size));
}

ItemDescriptor* DescriptorOf(const tagTVITEM* item) {
    return item ? reinterpret_cast<ItemDescriptor*>(item->data) : nullptr;
}

} // namespace

// Walks all items without recursion and deletes their descriptors. The indexes need no update, as
// they end with the object.
CIndexTree::~CIndexTree() {
    // The base's own clean-up can no longer reach FreeItem of this class.
    for (Node* node = m_tree.GetFirst(); node;) {
        if (ItemDescriptor* descriptor = DescriptorOf(node->value)) {
            delete descriptor;
            // Cleared so that the base's clean-up does not meet a pointer to a deleted descriptor.
            node->value->data = 0;
        }
        if (node->firstChild) {
            node = node->firstChild;
            continue;
        }
        // Without a child, climb to the nearest node that has a next sibling. For a root with
        // children A (child A1) and B, the order is root, A, A1, then up to A and on to B; from B
        // the climb ends at null, which ends the loop.
        while (node && !node->nextSibling)
            node = node->parent;
        if (node)
            node = node->nextSibling;
    }
}

const ItemDescriptor* CIndexTree::GetItemDescriptor(HTREEITEM item) const {
    Node* node = ToNode(item);
    return node ? DescriptorOf(node->value) : nullptr;
}

HTREEITEM CIndexTree::FindDevice(const char* devNum) const {
    if (!devNum)
        return nullptr;
    auto it = m_devices.find(DevNumKey(devNum, sizeof(DevCamCopy::devNum)));
    return it == m_devices.end() ? nullptr : it->second;
}

HTREEITEM CIndexTree::FindChannel(const char* devNum, uint8_t channel) const {
    HTREEITEM device = FindDevice(devNum);
    if (!device)
        return nullptr;
    // Children without a DevCam copy are passed over; if two channels share a number, the first
    // one is found.
    for (HTREEITEM child = GetChildItem(device); child; child = GetNextSiblingItem(child)) {
        const ItemDescriptor* descriptor = GetItemDescriptor(child);
        const DevCamCopy* copy = descriptor ? descriptor->DevCam() : nullptr;
        if (copy && copy->channel == channel)
            return child;
    }
    return nullptr;
}

HTREEITEM CIndexTree::FindItem(const ItemKey& key) const {
    switch (key.kind) {
    case kItemRoot:
        return GetRootItem();
    case kItemDepart:
        return FindDepart(key.id);
    case kItemDevice:
        return FindDevice(key.devNum.c_str());
    case kItemChannel:
        return FindChannel(key.devNum.c_str(), key.channel);
    case kItemRole:
        return FindRole(key.id);
    case kItemUser:
        return FindUser(key.id);
    default:
        return nullptr;
    }
}

// The inverse of FindItem: takes from the record copy just the values that FindItem needs for that
// kind. The root's key is its kind alone.
std::optional<ItemKey> CIndexTree::KeyOf(const ItemDescriptor* descriptor) {
    if (!descriptor)
        return std::nullopt;
    ItemKey key;
    key.kind = descriptor->kind;
    if (const DepartCopy* copy = descriptor->Depart()) {
        key.id = copy->id;
    } else if (const DevCamCopy* copy = descriptor->DevCam()) {
        key.devNum = DevNumKey(copy->devNum, sizeof copy->devNum);
        // Only a channel's key carries a channel number; a device's has 0.
        key.channel = descriptor->kind == kItemChannel ? copy->channel : 0;
    } else if (const RoleCopy* copy = descriptor->Role()) {
        key.id = copy->id;
    } else if (const UserCopy* copy = descriptor->User()) {
        key.id = copy->id;
    } else if (descriptor->kind != kItemRoot) {
        // Any other kind without a record copy cannot be found again, so it gets no key.
        return std::nullopt;
    }
    return key;
}

TreeViewState CIndexTree::GetViewState() const {
    TreeViewState state;
    // Parents before their children, so that restoring expands from the top down.
    std::vector<HTREEITEM> pending;
    for (HTREEITEM item = GetRootItem(); item; item = GetNextSiblingItem(item))
        pending.push_back(item);
    // The list grows while it is walked, which is why it goes by index: push_back may move the
    // elements and would invalidate an iterator.
    for (size_t i = 0; i < pending.size(); ++i) {
        HTREEITEM item = pending[i];
        // Items without children have no expansion worth keeping.
        if (ItemHasChildren(item)) {
            if (std::optional<ItemKey> key = KeyOf(GetItemDescriptor(item)))
                state.branches.push_back({*key, IsExpanded(item) != FALSE});
        }
        for (HTREEITEM child = GetChildItem(item); child; child = GetNextSiblingItem(child))
            pending.push_back(child);
    }
    state.selected = KeyOf(GetSelectedDescriptor());
    state.scrollY = GetOrigin().y;
    return state;
}

// Applies a saved state to the present tree. Keys whose items are gone are skipped, and the result
// tells whether the selected item was found again; on false the caller may have to choose a
// selection.
bool CIndexTree::RestoreViewState(const TreeViewState& state) {
    for (const TreeViewState::Branch& branch : state.branches) {
        if (HTREEITEM item = FindItem(branch.key))
            Expand(item, branch.expanded ? TVE_EXPAND : TVE_COLLAPSE);
    }
    HTREEITEM selected = state.selected ? FindItem(*state.selected) : nullptr;
    if (selected)
        SelectItem(selected);
    // Scrolling comes last, so that the saved position wins over any change made by expanding or
    // selecting. It is done even when the selection was not found.
    OnScroll(TRUE, SB_THUMBPOSITION, state.scrollY);
    return selected != nullptr;
}

BOOL CIndexTree::AddDeviceIndex(const char* devNum, HTREEITEM item) {
    if (!devNum || !item)
        return FALSE;
    // emplace does not replace an entry: for a number already indexed the first item stays and the
    // result is FALSE.
    return m_devices.emplace(DevNumKey(devNum, sizeof(DevCamCopy::devNum)), item).second;
}

HTREEITEM CIndexTree::InsertRecordItem(LPCWSTR text, int image, HTREEITEM parent,
                                       ItemDescriptor descriptor) {
    HTREEITEM item = InsertItem(text, image, image, parent, TVI_LAST);
    // The descriptor is allocated only once the item exists, so a failed insertion leaves nothing
    // to free. From here on the item owns it, until FreeItem or the destructor deletes it.
    if (item)
        CDxTreeCtrl::SetItemData(
            item, reinterpret_cast<DWORD_PTR>(new ItemDescriptor(std::move(descriptor))));
    return item;
}

BOOL CIndexTree::SetFoundText(HTREEITEM item, LPCWSTR text) {
    return item ? SetItemText(item, text) : FALSE;
}

void CIndexTree::LoadItemAttributes(pugi::xml_node element, tagTVITEM* item) {
    CDxTreeCtrl::LoadItemAttributes(element, item);
    // An item's data must be 0 or a descriptor made by InsertRecordItem, because DescriptorOf
    // casts it and FreeItem deletes it. A value loaded from the markup is neither, so it is
    // dropped.
    item->data = 0;
}

// Takes the item out of the index of its kind. Drop gets the item as well as the key, since with
// duplicate numbers the key alone does not tell which item is indexed. The root and channels have
// no index entry and fall through to the default.
void CIndexTree::Unindex(const ItemDescriptor& descriptor, HTREEITEM item) {
    switch (descriptor.kind) {
    case kItemDepart:
        if (const DepartCopy* copy = descriptor.Depart())
            Drop(m_departs, copy->id, item);
        break;
    case kItemDevice:
        if (const DevCamCopy* copy = descriptor.DevCam())
            Drop(m_devices, DevNumKey(copy->devNum, sizeof copy->devNum), item);
        break;
    case kItemRole:
        if (const RoleCopy* copy = descriptor.Role())
            Drop(m_roles, copy->id, item);
        break;
    case kItemUser:
        if (const UserCopy* copy = descriptor.User())
            Drop(m_users, copy->id, item);
        break;
    default:
        break;
    }
}

void CIndexTree::FreeItem(tagTVITEM* item) {
    if (ItemDescriptor* descriptor = DescriptorOf(item)) {
        // Must come before the delete, as the index key is read from the descriptor.
        Unindex(*descriptor, Handle(item->node));
        delete descriptor;
        item->data = 0;
    }
    // The base comes last, because the steps above still use the item and its node.
    CDxTreeCtrl::FreeItem(item);
}
