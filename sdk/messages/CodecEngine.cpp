/*
 * Converts records to structure bodies and back by walking a field table, so that a message needs
 * a table and no code of its own. EncodeMessage and DecodeMessage guard the pointers, catch
 * exceptions and pass on to EncodeFields and DecodeFields, which switch on the field type. Flat,
 * nested and list fields lead back into the same two walkers with a shifted record address. While
 * encoding, one complete flag is handed by reference through all levels; it starts true and can
 * only turn false, so a failure deep inside reaches the top.
 */
#include "sdk/messages/CodecEngine.h"

#include "sdk/messages/TextCopy.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <exception>

namespace codec {
namespace {

// The largest nested body: its length travels in 16 bits.
constexpr int kMaxNestedBody = 0xFFFF;

// Packed records hold numbers at odd addresses, such as UserRecord.LoginTimes at offset 154.
// Copying the bytes avoids the undefined behaviour of reading them through a cast pointer.
template <class T> T Load(const char* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Callers spell out T because it decides how many bytes of the record are overwritten.
template <class T> void Store(char* at, T value) {
    std::memcpy(at, &value, sizeof value);
}

void EncodeNested(const RecordSpec& spec, const char* key, const char* record, bsp::BStruct& body,
                  bool& complete) {
    // The nested body is built directly where its value goes, so nothing is copied.
    char* at = body.GetValueBuffer(key);
    // Without room for the value the message is marked incomplete, but the walk over the remaining
    // fields goes on.
    if (!at) {
        complete = false;
        return;
    }
    bsp::BStruct child;
    // The child may use what the parent has left, up to the 16-bit limit: 400 free bytes give 400,
    // 100000 give 65535.
    child.InitWrite(at, std::min(body.GetFreeSpace(), kMaxNestedBody));
    EncodeFields(spec, record, child, complete);
    // Must follow EncodeFields, since only then is the child's content final.
    if (!body[key].SetStruct(child))
        complete = false;
}

// A missing key leaves the record untouched. A nested body that is present but empty is different:
// its Int32 fields become -1.
void DecodeNested(const RecordSpec& spec, bsp::BField field, char* record) {
    if (!field.IsValid())
        return;
    bsp::BStruct child = field.GetStruct();
    DecodeFields(spec, child, record);
}

// Here base is the address of the list structure itself, and the offsets in ListSpec count from
// there. The count goes out first under the field's key, then the elements under numbered keys.
void EncodeList(const FieldSpec& field, const char* base, bsp::BStruct& body, bool& complete) {
    const ListSpec& list = *field.list;
    // The sign is tested before the unsigned minimum: -1 taken as uint32_t would be 4294967295 and
    // come out as the full capacity instead of 0.
    const int32_t stored = Load<int32_t>(base + list.countOffset);
    // The count that goes out never claims more elements than the array holds.
    const uint32_t count = stored < 0 ? 0 : std::min<uint32_t>(stored, list.capacity);
    complete &= body[field.key].SetInt32(static_cast<int32_t>(count));
    char key[300];
    for (uint32_t k = 1; k <= count; ++k) {
        ListKey(key, list.itemPrefix, k);
        // Keys count from 1 and slots from 0, so key 3 belongs to the slot at itemsOffset + 2 *
        // itemSize.
        const char* item = base + list.itemsOffset + (k - 1) * list.itemSize;
        // With an item table each element is a nested body; without one the elements are plain
        // int32_t values.
        if (list.item)
            EncodeNested(*list.item, key, item, body, complete);
        else
            complete &= body[key].SetInt32(Load<int32_t>(item));
    }
}

void DecodeList(const FieldSpec& field, bsp::BStruct& body, char* base) {
    const ListSpec& list = *field.list;
    const int32_t received = body[field.key].GetInt32();
    const uint32_t count = received < 0 ? 0 : std::min<uint32_t>(received, list.capacity);
    // The clamped count is stored, not the received one: 500 received with a capacity of 200 gives
    // 200, and later elements are ignored. It also bounds the loop that writes into the array.
    Store<int32_t>(base + list.countOffset, static_cast<int32_t>(count));
    char key[300];
    for (uint32_t k = 1; k <= count; ++k) {
        bsp::BField entry = body[ListKey(key, list.itemPrefix, k)];
        // The count is not lowered for a missing element, so the caller can meet an unfilled slot
        // within it.
        if (!entry.IsValid())
            continue;
        char* item = base + list.itemsOffset + (k - 1) * list.itemSize;
        if (list.item)
            DecodeNested(*list.item, entry, item);
        else
            Store<int32_t>(item, entry.GetInt32());
    }
}

} // namespace

const char* ListKey(char* out, const char* prefix, uint32_t k) {
    // At most 256 prefix bytes, 10 digits for the largest uint32_t and the NUL make 267, which
    // fits the 300 bytes.
    const size_t n = strnlen(prefix, 256);
    std::memcpy(out, prefix, n);
    // to_chars writes no terminator, so the NUL is added at result.ptr. The 16 bytes offered
    // always suffice for a uint32_t.
    auto result = std::to_chars(out + n, out + n + 16, k);
    *result.ptr = '\0';
    return out;
}

void EncodeFields(const RecordSpec& spec, const void* record, bsp::BStruct& body, bool& complete) {
    const char* base = static_cast<const char*>(record);
    for (uint32_t i = 0; i < spec.count; ++i) {
        const FieldSpec& field = spec.fields[i];
        if (field.flags & kDecodeOnly)
            continue;
        const char* at = base + field.offset;
        // Stays true for flat, nested, list and custom fields. They report through complete
        // directly, so kOverwrite does not excuse a failure inside them.
        bool ok = true;
        switch (field.type) {
        case FieldType::Int8:
            ok = body[field.key].SetInt8(*at);
            break;
        case FieldType::Int16:
            ok = body[field.key].SetInt16(Load<int16_t>(at));
            break;
        case FieldType::Int32:
            ok = body[field.key].SetInt32(Load<int32_t>(at));
            break;
        // Long differs from Int32 only in the body; in the record both take four bytes.
        case FieldType::Long:
            ok = body[field.key].SetLong(Load<int32_t>(at));
            break;
        case FieldType::Int64:
            ok = body[field.key].SetInt64(Load<int64_t>(at));
            break;
        case FieldType::Float:
            ok = body[field.key].SetFloat(Load<float>(at));
            break;
        case FieldType::Double:
            ok = body[field.key].SetDouble(Load<double>(at));
            break;
        case FieldType::Text: {
            const std::string_view text = FieldText(at, field.size);
            ok = body[field.key].SetString(text.data(), text.size());
            break;
        }
        // The inner record writes into the same body, so its keys share one name space with those
        // of the enclosing record.
        case FieldType::Flat:
            EncodeFields(*field.record, at, body, complete);
            break;
        case FieldType::Nested:
            EncodeNested(*field.record, field.key, at, body, complete);
            break;
        case FieldType::List:
            EncodeList(field, at, body, complete);
            break;
        // A custom codec receives the start of the record, not of the field, and can therefore
        // reach neighbouring members.
        case FieldType::Custom:
            field.custom->encode(field, base, body, complete);
            break;
        }
        // An overwrite that does not fit leaves the earlier value: that is no failure.
        if (!(field.flags & kOverwrite))
            complete &= ok;
    }
}

void DecodeFields(const RecordSpec& spec, bsp::BStruct& body, void* record) {
    char* base = static_cast<char*>(record);
    for (uint32_t i = 0; i < spec.count; ++i) {
        const FieldSpec& field = spec.fields[i];
        if (field.flags & kEncodeOnly)
            continue;
        char* at = base + field.offset;
        switch (field.type) {
        case FieldType::Int8:
            *at = body[field.key].GetInt8();
            break;
        // The missing-value result 65535 is stored as the bits FFFF, which an int16_t member reads
        // as -1.
        case FieldType::Int16:
            Store<uint16_t>(at, static_cast<uint16_t>(body[field.key].GetInt16()));
            break;
        case FieldType::Int32:
            Store<int32_t>(at, body[field.key].GetInt32());
            break;
        case FieldType::Long:
            Store<int32_t>(at, body[field.key].GetLong());
            break;
        case FieldType::Int64:
            Store<int64_t>(at, body[field.key].GetInt64());
            break;
        case FieldType::Float:
            Store<float>(at, body[field.key].GetFloat());
            break;
        case FieldType::Double:
            Store<double>(at, body[field.key].GetDouble());
            break;
        // A missing or empty text does not clear the array, so a record reused without
        // zero-filling would keep its previous text.
        case FieldType::Text:
            CopyText(at, field.size, body[field.key].GetStringView());
            break;
        case FieldType::Flat:
            DecodeFields(*field.record, body, at);
            break;
        case FieldType::Nested:
            DecodeNested(*field.record, body[field.key], at);
            break;
        case FieldType::List:
            DecodeList(field, body, at);
            break;
        case FieldType::Custom:
            field.custom->decode(field, body, base);
            break;
        }
    }
}

// A result of 0 does not undo the entries already written to the body.
int EncodeMessage(const RecordSpec& spec, const void* message, bsp::BStruct* body) {
    if (!message || !body)
        return 0;
    try {
        bool complete = true;
        EncodeFields(spec, message, *body, complete);
        return complete ? 1 : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

// A result of 1 means that the walk finished, not that the expected keys were present.
int DecodeMessage(const RecordSpec& spec, bsp::BStruct* body, void* message) {
    if (!message || !body)
        return 0;
    try {
        DecodeFields(spec, *body, message);
        return 1;
    } catch (const std::exception&) {
        return 0;
    }
}

void EncodeRecord(const RecordSpec& spec, const void* record, bsp::BStruct* body) {
    if (!record || !body)
        return;
    // The flag is needed for the call but ends here. There is no try block, so exceptions pass
    // through to the caller.
    bool complete = true;
    EncodeFields(spec, record, *body, complete);
}

void DecodeRecord(const RecordSpec& spec, bsp::BStruct* body, void* record) {
    if (record && body)
        DecodeFields(spec, *body, record);
}

} // namespace codec
