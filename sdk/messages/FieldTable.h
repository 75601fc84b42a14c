// Field tables: how the message codecs describe a message or record once and let one engine
// encode it, decode it and write or read its XML form.
//
// A table lists a record's wire keys in wire order, each with its wire type and the member it
// fills. Tables are built at compile time with the QEL_* macros below, which check that the member
// has the width and kind the wire type needs:
//
//     constexpr codec::FieldSpec kDepartRecordFields[] = {
//         QEL_FIELD(DepartRecord, Int32, "ID", ID),
//         QEL_FIELD(DepartRecord, Text, "Name", Name),
//         ...
//     };
//     constexpr codec::RecordSpec kDepartRecordSpec = QEL_RECORD_SPEC(DepartRecord,
//     kDepartRecordFields);
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>

namespace bsp {
class BStruct;
}

namespace codec {

enum class FieldType : uint8_t {
    Int8,   // one byte
    Int16,  // u16, 2 bytes
    Int32,  // 4 bytes
    Long,   // result fields (ErrCode ...): the Int32 encoding under the Long accessors
    Int64,  // 8 bytes
    Float,  // IEEE single
    Double, // IEEE double
    Text,   // char array; strlen bytes on the wire, copied back bounded
    Flat,   // an embedded record whose keys go into the same body
    Nested, // an embedded record stored as a nested body under the key
    List,   // a count under the key, then one numbered entry per element
    Custom, // encoded and decoded by the functions of a CustomSpec
};

enum FieldFlags : uint8_t {
    kBothWays = 0,
    kDecodeOnly = 1, // read by the decoder, never written (a second view of another entry)
    kEncodeOnly = 2,
    // A second view of an earlier field's entry that is written over that entry in place, which
    // succeeds only when the value is as long as the entry; when it does not fit, the entry stays
    // as it is and the encoding goes on (no failure).
    kOverwrite = 4,
};

struct RecordSpec;
struct ListSpec;
struct CustomSpec;

struct FieldSpec {
    const char* key; // the wire key (the count key for a list; unused for Flat)
    FieldType type;
    uint8_t flags;
    uint32_t offset;                    // of the member inside the record
    uint32_t size;                      // of the member in bytes (the array length for texts)
    const RecordSpec* record = nullptr; // Flat and Nested
    const ListSpec* list = nullptr;     // List
    const CustomSpec* custom = nullptr; // Custom
};

struct RecordSpec {
    const char* name;
    const FieldSpec* fields;
    uint32_t count;
    uint32_t size; // sizeof the record
};

// A list: the count travels under the field's key; element k (from 1) under itemPrefix + k.
// Offsets are relative to the field's own offset. (That a nested table is the one of its member,
// and a list's element table the one of its elements, is checked by the tests over all tables:
// tables of other files cannot be read at compile time.)
struct ListSpec {
    const char* itemPrefix; // "Depart" for the keys Depart1, Depart2, ...
    uint32_t countOffset;   // int32 count
    uint32_t itemsOffset;   // first element
    uint32_t capacity;      // elements in the array
    uint32_t itemSize;
    const RecordSpec* item; // the element record (a nested body); null: Int32 elements
    // XML form: the container element ("DepartList") holding one element per entry ("Depart"),
    // each written with the fields of xmlItem (item when null).
    const char* xmlContainer = nullptr;
    const char* xmlElement = nullptr;
    const RecordSpec* xmlItem = nullptr;
};

// A field with a shape of its own (bit fields and the like).
struct CustomSpec {
    void (*encode)(const FieldSpec& field, const char* record, bsp::BStruct& body, bool& complete);
    void (*decode)(const FieldSpec& field, bsp::BStruct& body, char* record);
};

template <class M> constexpr bool MemberFits(FieldType type) {
    constexpr bool integral = std::is_integral_v<M> || std::is_enum_v<M>;
    switch (type) {
    case FieldType::Int8:
        return integral && sizeof(M) == 1;
    case FieldType::Int16:
        return integral && sizeof(M) == 2;
    case FieldType::Int32:
    case FieldType::Long:
        return integral && sizeof(M) == 4;
    case FieldType::Int64:
        return integral && sizeof(M) == 8;
    case FieldType::Float:
        return std::is_same_v<M, float>;
    case FieldType::Double:
        return std::is_same_v<M, double>;
    case FieldType::Text:
        return std::is_array_v<M> && std::is_same_v<std::remove_extent_t<M>, char> &&
               sizeof(M) >= 2;
    case FieldType::Flat:
    case FieldType::Nested:
    case FieldType::List:
        return std::is_class_v<M> || std::is_array_v<M>;
    case FieldType::Custom:
        return true;
    }
    return false;
}

template <class M>
constexpr FieldSpec MakeField(const char* key, FieldType type, size_t offset,
                              uint8_t flags = kBothWays) {
    if (!MemberFits<std::remove_cv_t<M>>(type))
        throw "the member does not fit the wire type";
    return FieldSpec{key, type, flags, static_cast<uint32_t>(offset), sizeof(M)};
}

template <class M>
constexpr FieldSpec MakeRecordField(const char* key, FieldType type, size_t offset,
                                    const RecordSpec& record) {
    FieldSpec field = MakeField<M>(key, type, offset);
    field.record = &record;
    return field;
}

constexpr FieldSpec MakeListField(const char* countKey, size_t offset, size_t size,
                                  const ListSpec& list) {
    if (list.countOffset + 4 > size || list.itemsOffset + list.capacity * list.itemSize > size)
        throw "the list does not fit its member";
    // That plain elements are Int32 is checked by the catalog test: an element record defined in
    // another file cannot be compared with null here when the compiler keeps null checks.
    return FieldSpec{countKey,
                     FieldType::List,
                     kBothWays,
                     static_cast<uint32_t>(offset),
                     static_cast<uint32_t>(size),
                     nullptr,
                     &list};
}

constexpr FieldSpec MakeCustomField(const char* key, size_t offset, size_t size,
                                    const CustomSpec& custom) {
    return FieldSpec{key,
                     FieldType::Custom,
                     kBothWays,
                     static_cast<uint32_t>(offset),
                     static_cast<uint32_t>(size),
                     nullptr,
                     nullptr,
                     &custom};
}

} // namespace codec

// One plain field: QEL_FIELD(Record, Int32, "ID", ID).
#define QEL_FIELD(Rec, Type, key, member)                                                          \
    ::codec::MakeField<decltype(Rec::member)>(key, ::codec::FieldType::Type, offsetof(Rec, member))
// A field read by the decoder only.
#define QEL_DECODE_ONLY(Rec, Type, key, member)                                                    \
    ::codec::MakeField<decltype(Rec::member)>(key, ::codec::FieldType::Type,                       \
                                              offsetof(Rec, member), ::codec::kDecodeOnly)
// A field written over the entry of an earlier field with the same key when it fits (kOverwrite).
#define QEL_OVERWRITE(Rec, Type, key, member)                                                      \
    ::codec::MakeField<decltype(Rec::member)>(key, ::codec::FieldType::Type,                       \
                                              offsetof(Rec, member), ::codec::kOverwrite)
// An embedded record whose keys go flat into the same body.
#define QEL_FLAT(Rec, member, spec)                                                                \
    ::codec::MakeRecordField<decltype(Rec::member)>("", ::codec::FieldType::Flat,                  \
                                                    offsetof(Rec, member), spec)
// An embedded record stored as a nested body under its key.
#define QEL_NESTED(Rec, key, member, spec)                                                         \
    ::codec::MakeRecordField<decltype(Rec::member)>(key, ::codec::FieldType::Nested,               \
                                                    offsetof(Rec, member), spec)
// A list whose count and elements lie inside the member (a list buffer).
#define QEL_LIST(Rec, countKey, member, listSpec)                                                  \
    ::codec::MakeListField(countKey, offsetof(Rec, member), sizeof(Rec::member), listSpec)
// A list whose count and elements are members of the record itself.
#define QEL_LIST_IN_RECORD(Rec, countKey, listSpec)                                                \
    ::codec::MakeListField(countKey, 0, sizeof(Rec), listSpec)
#define QEL_RECORD_SPEC(Rec, fields)                                                               \
    ::codec::RecordSpec {                                                                          \
#Rec, fields, static_cast < uint32_t>(std::size(fields)),                                  \
            static_cast < uint32_t>(sizeof(Rec))                                                   \
    }
