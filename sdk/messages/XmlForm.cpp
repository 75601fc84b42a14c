/*
 * Converts records to and from XML by walking their field tables, so a message needs no XML code
 * of its own. For output, ToXml calls ToXmlText, which builds a tree with WriteFields and
 * WriteList, turns it into text and frees it. For input, FromXml parses the caller's buffer and
 * ReadFields looks up an element by key for each field it reads. Field offsets are relative to the
 * record being walked, so recursion into an embedded record passes the address of that member as
 * the new base.
 */
#include "sdk/messages/XmlForm.h"

#include "sdk/messages/TextCopy.h"
#include "sdk/messages/XmlElements.h"

#include <platform/numbers.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace codec {
namespace {

struct DocumentDeleter {
    void operator()(XmlNode* node) const { XmlFree(node); }
};
using Document = std::unique_ptr<XmlNode, DocumentDeleter>;

// Goes through memcpy because byte-packed records put numbers at unaligned addresses, such as
// AlarmType at offset 25 of DevSmsRecord, where dereferencing a cast pointer would be undefined.
template <class T> T Load(const char* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <class T> void Store(char* at, T value) {
    std::memcpy(at, &value, sizeof value);
}

// Makes an element without text, to serve as a container. The name is copied to the heap and
// belongs to the node once the flag is set; before that, a failure has to free it here.
XmlNode* AddElement(XmlNode* parent, const char* name) {
    const size_t n = std::strlen(name);
    char* owned = static_cast<char*>(std::malloc(n + 1));
    if (!owned)
        return nullptr;
    std::memcpy(owned, name, n + 1);
    XmlNode* child = XmlAddChild(parent, owned, 0);
    if (!child) {
        std::free(owned);
        return nullptr;
    }
    return XmlSetFlag(child, XML_NAME_OWNED);
}

void AddInt64(XmlNode* parent, const char* name, int64_t value) {
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof digits - 1, value);
    *result.ptr = '\0';
    XmlAddString(parent, name, digits);
}

// Declared ahead because WriteList and WriteFields call each other: a list entry is itself a
// record.
void WriteFields(const RecordSpec& spec, const char* base, XmlNode* parent);

void WriteList(const FieldSpec& field, const char* base, XmlNode* parent) {
    const ListSpec& list = *field.list;
    const int32_t stored = Load<int32_t>(base + list.countOffset);
    // The stored count is forced into 0 to capacity, so the walk stays inside the array: with a
    // capacity of 128, -3 becomes 0 and 500 becomes 128. The element written next carries this
    // adjusted count, matching the entries that are walked.
    const uint32_t count = stored < 0 ? 0 : std::min<uint32_t>(stored, list.capacity);
    XmlAddLong(parent, field.key, static_cast<int>(count));
    // The container is added even when the count is 0, so an empty list still shows up as an empty
    // element.
    XmlNode* container = AddElement(parent, list.xmlContainer ? list.xmlContainer : field.key);
    if (!container)
        return;
    const char* elementName = list.xmlElement ? list.xmlElement : list.itemPrefix;
    // A list may have a separate table for its XML entries; otherwise the ordinary item table
    // serves.
    const RecordSpec* item = list.xmlItem ? list.xmlItem : list.item;
    for (uint32_t k = 0; k < count; ++k) {
        const char* at = base + list.itemsOffset + k * list.itemSize;
        // Without an item table the entries are plain 32-bit integers, written as the element's
        // text rather than as child elements.
        if (!item) {
            XmlAddLong(container, elementName, Load<int32_t>(at));
            continue;
        }
        // An entry that cannot be made is left out; the walk goes on.
        if (XmlNode* element = AddElement(container, elementName))
            WriteFields(*item, at, element);
    }
}

void WriteFields(const RecordSpec& spec, const char* base, XmlNode* parent) {
    for (uint32_t i = 0; i < spec.count; ++i) {
        const FieldSpec& field = spec.fields[i];
        // Fields with either flag are left out of the output; ReadFields does not test these
        // flags.
        if (field.flags & (kDecodeOnly | kOverwrite))
            continue;
        const char* at = base + field.offset;
        switch (field.type) {
        case FieldType::Int8: // one byte as an unsigned number, 0 to 255
            XmlAddLong(parent, field.key, static_cast<unsigned char>(*at));
            break;
        case FieldType::Int16:
            XmlAddShort(parent, field.key, Load<uint16_t>(at));
            break;
        case FieldType::Int32:
        case FieldType::Long:
            XmlAddLong(parent, field.key, Load<int32_t>(at));
            break;
        case FieldType::Int64:
            AddInt64(parent, field.key, Load<int64_t>(at));
            break;
        case FieldType::Float:
            XmlAddDouble(parent, field.key, Load<float>(at));
            break;
        case FieldType::Double:
            XmlAddDouble(parent, field.key, Load<double>(at));
            break;
        case FieldType::Text:
            // The member may lack a terminator. FieldText bounds it to size - 1 bytes, and the
            // temporary string supplies the NUL that XmlAddString relies on.
            XmlAddString(parent, field.key, std::string(FieldText(at, field.size)).c_str());
            break;
        case FieldType::Flat:
            // Same parent but a moved base: the embedded record's elements become siblings of the
            // fields around it.
            WriteFields(*field.record, at, parent);
            break;
        case FieldType::Nested:
            if (XmlNode* element = AddElement(parent, field.key))
                WriteFields(*field.record, at, element);
            break;
        case FieldType::List:
            WriteList(field, at, parent);
            break;
        case FieldType::Custom:
            break;
        }
    }
}

const char* ChildText(XmlNode* node, const char* name) {
    XmlNode* child = XmlChild(node, name);
    return child && child->text && child->text[0] ? child->text : nullptr;
}

// Fills what the document supplies and leaves the rest alone, so a caller that needs defaults sets
// them in the record beforehand.
void ReadFields(const RecordSpec& spec, XmlNode* node, char* base) {
    for (uint32_t i = 0; i < spec.count; ++i) {
        const FieldSpec& field = spec.fields[i];
        if (field.flags & kEncodeOnly)
            continue;
        char* at = base + field.offset;
        if (field.type == FieldType::Flat) {
            ReadFields(*field.record, node, at);
            continue;
        }
        if (field.type == FieldType::Nested) {
            // If the element is absent, the whole embedded record keeps its previous contents.
            if (XmlNode* child = XmlChild(node, field.key))
                ReadFields(*field.record, child, at);
            continue;
        }
        if (field.type == FieldType::Text) {
            XmlGetString(node, field.key, at, field.size);
            continue;
        }
        const char* text = ChildText(node, field.key);
        if (!text)
            continue;
        switch (field.type) {
        case FieldType::Int8:
            *at = static_cast<char>(plat::AtoI(text));
            break;
        case FieldType::Int16:
            Store<uint16_t>(at, static_cast<uint16_t>(plat::AtoI(text)));
            break;
        case FieldType::Int32:
        case FieldType::Long:
            Store<int32_t>(at, plat::AtoI(text));
            break;
        case FieldType::Int64: {
            int64_t value = 0;
            // from_chars does not skip leading white space, so it is stepped over here. Text that
            // is not a number, or is out of range, leaves value at 0, and that 0 is stored.
            while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n')
                ++text;
            std::from_chars(text, text + std::strlen(text), value);
            Store<int64_t>(at, value);
            break;
        }
        case FieldType::Float:
            Store<float>(at, static_cast<float>(plat::AtoF(text)));
            break;
        case FieldType::Double:
            Store<double>(at, plat::AtoF(text));
            break;
        // Lists and custom fields end up here when their key has text, and nothing is stored for
        // them.
        default:
            break;
        }
    }
}

} // namespace

bool ToXmlText(const RecordSpec& spec, const void* record, std::string& text) {
    Document document(XmlNewDocument("DATA"));
    if (!document || !record)
        return false;
    WriteFields(spec, static_cast<const char*>(record), document.get());
    // The text comes back as a separate heap block, which is copied into the string and released
    // with free, not delete.
    char* written = XmlToText(document.get(), 0);
    if (!written)
        return false;
    text.assign(written);
    std::free(written);
    return true;
}

int ToXml(const RecordSpec& spec, const void* record, char* out, int size) {
    if (!out || size <= 0)
        return 0;
    // Emptied first, so that each failure below leaves a valid empty string. The NUL counts
    // towards the size: a text of 10 characters needs a buffer of 11.
    out[0] = '\0';
    std::string text;
    if (!ToXmlText(spec, record, text) || text.size() + 1 > static_cast<size_t>(size))
        return 0;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return 1;
}

int FromXml(const RecordSpec& spec, char* text, int length, void* record) {
    if (!text || length <= 0 || !record)
        return 0;
    // The buffer is parsed in place, so its contents should not be relied on afterwards, and it
    // must stay alive while ReadFields uses the tree.
    Document document(XmlParseBuffer(text, static_cast<uint32_t>(length)));
    if (!document || !document->name)
        return 0;
    ReadFields(spec, document.get(), static_cast<char*>(record));
    return 1;
}

} // namespace codec
