/*
 * Copies values between record structs and page controls, driven by a table of offsets, sizes and
 * kinds. Filling goes from member through FormatField to SetFieldText; reading goes from
 * GetFieldText through a conversion by kind back into the member. FormatField also serves
 * ReadFields as the test for whether a text was changed. Records are untyped here, so a table must
 * be used only with the record type it was built for.
 */
#include "manager/pages/PageField.h"

#include "manager/core/ClientUtility.h"
#include "manager/pages/RecordText.h"

#include <ui/controls/DxRichEdit.h>
#include <ui/core/DxWindow.h>

#include <cstring>

using namespace ZeDiruvu;

namespace {

// Null passes through, so callers can hand in the result of a child lookup directly and test once.
CDxRichEdit* AsEdit(CDxWindow* control) {
    return control && control->IsKindOf(CDxRichEdit::GetTagName())
               ? static_cast<CDxRichEdit*>(control)
               : nullptr;
}

// Copies bytes because the offset comes from a table and the member need not be aligned for a
// direct int32 read.
int32_t ReadInt32(const void* record, uint32_t offset) {
    int32_t value;
    std::memcpy(&value, static_cast<const char*>(record) + offset, sizeof value);
    return value;
}

void WriteInt32(void* record, uint32_t offset, int32_t value) {
    std::memcpy(static_cast<char*>(record) + offset, &value, sizeof value);
}

} // namespace

CStringW GetFieldText(CDxWindow* control) {
    if (!control)
        return CStringW();
    if (CDxRichEdit* edit = AsEdit(control))
        return edit->GetWindowText();
    return control->GetText();
}

void SetFieldText(CDxWindow* control, LPCWSTR text) {
    if (!control)
        return;
    if (CDxRichEdit* edit = AsEdit(control))
        edit->SetWindowText(text);
    else
        control->SetText(text);
}

CStringW FormatField(const PageField& field, const void* record) {
    const char* member = static_cast<const char*>(record) + field.offset;
    CStringW text;
    switch (field.kind) {
    case PageFieldKind::Text:
        return RecordTextToWide(member, field.size);
    case PageFieldKind::Int32:
        text.Format(L"%d", ReadInt32(record, field.offset));
        return text;
    case PageFieldKind::Int8:
        // Going through uint8_t keeps large bytes positive: 0xC8 shows as 200, not -56.
        text.Format(L"%d", static_cast<int>(static_cast<uint8_t>(*member)));
        return text;
    case PageFieldKind::Date:
        return DateIntToText(ReadInt32(record, field.offset));
    }
    return text;
}

void FillFields(CDxWindow* page, PageFields fields, const void* record) {
    // A control missing from the layout is skipped, since SetFieldText ignores null; the page
    // itself must exist.
    for (const PageField& field : fields)
        SetFieldText(page->FindChildById(field.id), FormatField(field, record));
}

void ClearFields(CDxWindow* page, PageFields fields) {
    for (const PageField& field : fields)
        SetFieldText(page->FindChildById(field.id), L"");
}

void SetFieldReadOnly(CDxWindow* control, bool readOnly) {
    CDxRichEdit* edit = AsEdit(control);
    if (!edit)
        return;
    edit->SetReadOnly(readOnly);
    edit->SetAttribute("tabstop", readOnly ? "0" : "1", FALSE);
    // Opaque, the edit covers its background with the window colour of an editable field.
    edit->SetAttribute("transparent", readOnly ? "1" : "0", FALSE);
    edit->Invalidate();
}

// Walks the whole control tree: GetWindow(0) starts at the first child and GetWindow(3) moves to
// the next sibling. A null page ends the recursion.
void MarkReadOnlyFields(CDxWindow* page) {
    for (CDxWindow* child = page ? page->GetWindow(0) : nullptr; child;
         child = child->GetWindow(3)) {
        // Setting read-only again is not redundant: the call also sets the tab stop and the
        // transparency that go with it.
        if (CDxRichEdit* edit = AsEdit(child); edit && edit->IsReadOnly())
            SetFieldReadOnly(edit, true);
        MarkReadOnlyFields(child);
    }
}

void LimitFields(CDxWindow* page, PageFields fields) {
    for (const PageField& field : fields) {
        CDxRichEdit* edit = AsEdit(page->FindChildById(field.id));
        if (!edit)
            continue;
        if (field.access == kShown)
            SetFieldReadOnly(edit, true);
        // One byte is left for the terminating zero: a char[32] member takes 31 characters.
        // Two-byte characters may still exceed it, which ReadFields finds out when storing.
        if (field.kind == PageFieldKind::Text)
            edit->SetLimitText(field.size - 1);
    }
}

UINT ReadFields(CDxWindow* page, PageFields fields, void* record, const void* baseline) {
    for (const PageField& field : fields) {
        // Without a baseline the shown fields are read too, which is how values preset for a new
        // record, such as today's date, get into it.
        if (baseline && field.access == kShown)
            continue;
        CDxWindow* control = page->FindChildById(field.id);
        // A member whose control is missing keeps what the caller put into the record.
        if (!control)
            continue;
        CStringW text = GetFieldText(control);
        char* member = static_cast<char*>(record) + field.offset;
        switch (field.kind) {
        case PageFieldKind::Text:
            // Compares what the user sees, not the bytes. Bytes that would not survive the trip to
            // UTF-16 and back, or that follow the terminating zero, are thus kept when the field
            // was not edited.
            if (baseline && text == FormatField(field, baseline)) {
                std::memcpy(member, static_cast<const char*>(baseline) + field.offset, field.size);
                break;
            }
            // Returning here leaves the earlier fields already written, so callers should read
            // into a copy, as the user and role pages do.
            if (!StoreRecordText(text, member, field.size))
                return field.id;
            break;
        case PageFieldKind::Int32:
            WriteInt32(record, field.offset, TextToInt(text));
            break;
        case PageFieldKind::Int8:
            *member = static_cast<char>(static_cast<uint8_t>(TextToInt(text)));
            break;
        case PageFieldKind::Date:
            WriteInt32(record, field.offset, DateTextToInt(text));
            break;
        }
    }
    return 0;
}
