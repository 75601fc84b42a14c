// The one mechanism behind every record page: a page is a table of rows "control id <-> record
// member", and the same four operations fill, clear, limit and read any page from its table.
//
//     constexpr PageField kDepartFields[] = {
//         PAGE_FIELD(DepartRecord, 20101, Text, Name, kEditable),
//         PAGE_FIELD(DepartRecord, 20105, Date, CreateDate, kShown),
//     };
//
// Texts of the records are 8-bit in the legacy code page; the fields show them as UTF-16. A field
// marked kShown is read-only on the page: saving a queried record keeps the record's value.
#pragma once

#include <platform/cstring.h>
#include <platform/types.h>

#include <cstddef>
#include <cstdint>
#include <span>

namespace ZeDiruvu {
class CDxWindow;
}

enum class PageFieldKind : uint8_t {
    Text,  // char[size], zero-terminated
    Int32, // shown as "%d"
    Int8,  // uint8_t, shown as "%d"
    Date,  // int32 yyyymmdd, shown as "%04d-%02d-%02d"
};

enum PageFieldAccess : uint8_t {
    kEditable = 0,
    kShown = 1, // read-only on the page
};

struct PageField {
    UINT id; // control id in the page layout
    PageFieldKind kind;
    PageFieldAccess access;
    uint32_t offset; // of the member in the record
    uint32_t size;   // of the member in bytes
};

using PageFields = std::span<const PageField>;

#define PAGE_FIELD(Record, id, Kind, member, access)                                               \
    PageField {                                                                                    \
        id, PageFieldKind::Kind, access, static_cast<uint32_t>(offsetof(Record, member)),          \
            static_cast<uint32_t>(sizeof(static_cast<Record*>(nullptr)->member))                   \
    }

// The field text of a control: the edit's text, or the window text of any other control.
CStringW GetFieldText(ZeDiruvu::CDxWindow* control);
void SetFieldText(ZeDiruvu::CDxWindow* control, LPCWSTR text);

// The text a field shows for its member of `record`.
CStringW FormatField(const PageField& field, const void* record);

// Every field of the table from the record.
void FillFields(ZeDiruvu::CDxWindow* page, PageFields fields, const void* record);
// Every field of the table emptied.
void ClearFields(ZeDiruvu::CDxWindow* page, PageFields fields);
// The text fields' edits take at most as many characters as the member holds bytes (the byte
// check of ReadFields covers the characters of more than one byte); kShown fields are read-only.
void LimitFields(ZeDiruvu::CDxWindow* page, PageFields fields);

// A field's edit made read-only or editable, with the look and the keys of it: read-only, it
// shows its own background (the layout gives read-only fields their colour) where an editable
// edit shows the window colour, and Tab passes it by.
void SetFieldReadOnly(ZeDiruvu::CDxWindow* control, bool readOnly);
// SetFieldReadOnly for every edit of the page that is read-only already (as its layout made it).
void MarkReadOnlyFields(ZeDiruvu::CDxWindow* page);

// Reads the fields into the record. With `baseline` (the record as it was shown), only editable
// fields are read, and a text field whose text is still what the baseline shows keeps the
// baseline's bytes exactly; without it every field of the table is read. Returns 0, or the id of
// the first text field whose text the member cannot hold whole in the legacy code page (too long,
// or a character the code page lacks); nothing is cut, and the record is then partly written.
UINT ReadFields(ZeDiruvu::CDxWindow* page, PageFields fields, void* record,
                const void* baseline = nullptr);
