#include "manager/trees/CIndexTree.h"

#include <cstring>

using namespace ZeDiruvu;

namespace {

std::string DevNumKey(const char* devNum, size_t size) {
    return std::string(devNum, strnlen(devNum, size));
}

ItemDescriptor* DescriptorOf(const tagTVITEM* item) {
    return item ? reinterpret_cast<ItemDescriptor*>(item->data) : nullptr;
}

} // namespace

CIndexTree::~CIndexTree() {
    // The base's own clean-up can no longer reach FreeItem of this class.
    for (Node* node = m_tree.GetFirst(); node;) {
        if (ItemDescriptor* descriptor = DescriptorOf(node->value)) {
            delete descriptor;
            node->value->data = 0;
        }
        if (node->firstChild) {
            node = node->firstChild;
            continue;
        }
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
    for (HTREEITEM child = GetChildItem(device); child; child = GetNextSiblingItem(child)) {
        const ItemDescriptor* descriptor = GetItemDescriptor(child);
        const DevCamCopy* copy = descriptor ? descriptor->DevCam() : nullptr;
        if (copy && copy->channel == channel)
            return child;
    }
    return nullptr;
}

BOOL CIndexTree::AddDeviceIndex(const char* devNum, HTREEITEM item) {
    if (!devNum || !item)
        return FALSE;
    return m_devices.emplace(DevNumKey(devNum, sizeof(DevCamCopy::devNum)), item).second;
}

HTREEITEM CIndexTree::InsertRecordItem(LPCWSTR text, int image, HTREEITEM parent,
                                       ItemDescriptor descriptor) {
    HTREEITEM item = InsertItem(text, image, image, parent, TVI_LAST);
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
    item->data = 0;
}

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
        Unindex(*descriptor, Handle(item->node));
        delete descriptor;
        item->data = 0;
    }
    CDxTreeCtrl::FreeItem(item);
}
