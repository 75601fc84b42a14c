// "departtreewnd": the department hierarchy that both of the client's trees start with: a root
// item, then every department under its parent department, or under the root when the parent is
// unknown or comes later in the list. Department items are added, renamed and deleted by
// department id.
#pragma once

#include "manager/trees/CIndexTree.h"
#include "manager/trees/ListEntry.h"

#include "sdk/messages/ListItems.h"
#include "sdk/messages/OrgRecords.h"

class CDepartTree : public CIndexTree {
public:
    static LPCSTR GetTagName() { return "departtreewnd"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    LPCSTR GetBaseClassName() const override { return CIndexTree::GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override {
        return ZeDiruvu::DxTagEquals(GetTagName(), tag) || CIndexTree::IsKindOf(tag);
    }

    // Empties the tree, then builds the root and the departments of `departs` (entries or
    // pointers to DepartItem), in list order; selects the root and expands it.
    template <class List> void BuildDepartTree(LPCWSTR rootText, const List& departs) {
        BeginDepartTree(rootText);
        for (const auto& entry : departs)
            AddDepartEntry(ListEntry(entry));
        EndDepartTree();
    }

    // A department added after login: under its parent (by ParentID), or under the root when the
    // parent is 0 or not in the tree; selected and scrolled into view. Null when the tree has no
    // root.
    HTREEITEM AddDepartItem(const DepartRecord& record);
    BOOL SetDepartText(int32_t id, LPCWSTR text) { return SetFoundText(FindDepart(id), text); }
    // Deletes the department with everything under it.
    BOOL DeleteDepartItem(int32_t id);

protected:
    void BeginDepartTree(LPCWSTR rootText);
    void AddDepartEntry(const DepartItem& entry);
    void EndDepartTree();
    HTREEITEM InsertDepart(HTREEITEM parent, int32_t id, const char* name, size_t nameSize,
                           int16_t added);
};
