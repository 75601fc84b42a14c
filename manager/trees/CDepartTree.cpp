/*
 * Builds the department part of a tree and edits it later by department id. BeginDepartTree must
 * run first, because the other steps hang their items under its root; each department then goes
 * through InsertDepart, which stores a record copy with the item and indexes it by id. Later
 * entries find their parent through that index, so the order of the list matters.
 */
#include "manager/trees/CDepartTree.h"

#include "manager/trees/RecordText.h"
#include "manager/trees/TextCut.h"

void CDepartTree::BeginDepartTree(LPCWSTR rootText) {
    DeleteAllItems();
    InsertRecordItem(rootText ? rootText : L"", 0, TVI_ROOT, ItemDescriptor{});
}

HTREEITEM CDepartTree::InsertDepart(HTREEITEM parent, int32_t id, const char* name, size_t nameSize,
                                    int16_t added) {
    DepartCopy copy;
    copy.id = id;
    CopyTextCut(copy.name, sizeof copy.name, name, nameSize);
    ItemDescriptor descriptor{kItemDepart, added, copy};
    HTREEITEM item = InsertRecordItem(RecordText(name, nameSize), 0, parent, descriptor);
    AddDepartIndex(id, item);
    return item;
}

void CDepartTree::AddDepartEntry(const DepartItem& entry) {
    HTREEITEM root = GetRootItem();
    if (!root)
        return;
    // ParentID 0 is not looked up. It gives null just as an id that is not indexed does, and both
    // end under the root.
    HTREEITEM parent = entry.ParentID != 0 ? FindDepart(entry.ParentID) : nullptr;
    InsertDepart(parent ? parent : root, entry.ID, entry.Name, sizeof entry.Name, 0);
}

void CDepartTree::EndDepartTree() {
    HTREEITEM root = GetRootItem();
    SelectItem(root);
    Expand(root, TVE_EXPAND);
}

HTREEITEM CDepartTree::AddDepartItem(const DepartRecord& record) {
    HTREEITEM root = GetRootItem();
    if (!root)
        return nullptr;
    HTREEITEM parent = record.ParentID != 0 ? FindDepart(record.ParentID) : nullptr;
    // The 1 marks a department added after the list was loaded; AddDepartEntry passes 0.
    HTREEITEM item =
        InsertDepart(parent ? parent : root, record.ID, record.Name, sizeof record.Name, 1);
    if (item) {
        SelectItem(item);
        EnsureVisible(item);
    }
    return item;
}

BOOL CDepartTree::DeleteDepartItem(int32_t id) {
    HTREEITEM item = FindDepart(id);
    return item ? DeleteItem(item) : FALSE;
}
