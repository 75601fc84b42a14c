/*
 * Writes and reads named fields directly in the caller's buffer, with an index from each name to
 * its value's length prefix. Writing takes two steps: looking up a new name appends it and leaves
 * its value pending, then a setter on the accessor reaches StoreValue, which appends the value.
 * While a value is pending, no other field can be looked up or added. Reading parses the whole
 * body first, and lookups then use only the index. An entry that does not parse rejects the whole
 * body.
 */
#include "sdk/client/bsp/BStruct.h"

#include "sdk/client/bsp/LittleEndian.h"

#include <cstring>

namespace bsp {

void BStruct::InitWrite(char* buffer, int capacity) {
    index_.Clear();
    valueWritten_ = true;
    parsed_ = false;
    empty_ = true;
    if (buffer && capacity > 0) {
        stream_.Init(buffer, static_cast<uint32_t>(capacity));
        mode_ = ModeWrite;
    } else {
        stream_ = Stream();
        mode_ = ModeNone;
    }
}

bool BStruct::InitRead(const char* data, int length) {
    index_.Clear();
    valueWritten_ = true;
    parsed_ = false;
    empty_ = true;
    // Length 0 with a non-null pointer is accepted, as a body without fields is valid; it ends up
    // parsed and empty.
    if (!data || length < 0) {
        stream_ = Stream();
        mode_ = ModeNone;
        return false;
    }
    stream_.InitRead(data, static_cast<uint32_t>(length));
    mode_ = ModeRead;
    return BuildIndex();
}

bool BStruct::BuildIndex() {
    // This return comes before the index is cleared, so a call in write mode leaves the fields
    // written so far intact.
    if (mode_ != ModeRead)
        return false;
    index_.Clear();
    parsed_ = false;
    empty_ = true;
    Stream reader;
    reader.InitRead(stream_.GetBuffer(), stream_.GetCapacity());
    while (!reader.AtEnd()) {
        uint16_t nameLength = 0;
        bool ok = false;
        const char* name = reader.ReadBlock(nameLength, &ok);
        if (!ok || nameLength == 0 || nameLength > kMaxNameLength) {
            index_.Clear();
            return false;
        }
        // Taken between name and value, so it is the offset of the value's length prefix. For the
        // name "id" with a 4-byte value, the name starts at 2, the prefix is at 4 and the value at
        // 6.
        const uint32_t prefix = reader.GetPosition();
        uint16_t valueLength = 0;
        reader.ReadBlock(valueLength, &ok);
        // An entry that the index refuses makes the body malformed, just like a truncated value.
        if (!ok || !index_.Insert(std::string_view(name, nameLength),
                                  valueLength > 0 ? prefix : NameIndex::kNoLocation)) {
            index_.Clear();
            return false;
        }
        empty_ = false;
    }
    parsed_ = true;
    return true;
}

int BStruct::GetSize() const {
    switch (mode_) {
    case ModeWrite:
        // A name counts as soon as it is appended, even while its value is still pending.
        return static_cast<int>(stream_.GetPosition());
    case ModeRead:
        return static_cast<int>(stream_.GetCapacity());
    default:
        return 0;
    }
}

int BStruct::GetFreeSpace() const {
    if (mode_ != ModeWrite || stream_.GetRemaining() < 2)
        return 0;
    // After "id" is appended to a buffer of 10 bytes, 6 remain and 4 are free for the value. Asked
    // before the name is appended, the room must also cover the name and its prefix.
    return static_cast<int>(stream_.GetRemaining() - 2);
}

bool BStruct::IsPending(const char* value) const {
    // Recognises the pending value by its address, just behind the prefix still to be written, so
    // copies of the accessor match too.
    return mode_ == ModeWrite && !valueWritten_ &&
           value == stream_.GetBuffer() + stream_.GetPosition() + 2;
}

BField BStruct::operator[](std::string_view name) {
    if (mode_ == ModeNone || name.empty())
        return BField();
    const char* base = stream_.GetBuffer();
    if (const uint32_t* location = index_.Find(name)) {
        // An empty value gives a valid accessor without bytes, unlike a missing field, whose
        // accessor has no owner.
        if (*location == NameIndex::kNoLocation)
            return BField(nullptr, 0, this);
        if (mode_ == ModeWrite && !valueWritten_) {
            // Only the name that waits for its value may be looked up again.
            const char* value = base + *location + 2;
            return IsPending(value) ? BField(value, 0, this) : BField();
        }
        const auto length = static_cast<uint16_t>(GetLittleEndian(base + *location, 2));
        return BField(base + *location + 2, length, this);
    }
    // Refusing a new name while a value is pending keeps names and values alternating on the wire.
    if (mode_ != ModeWrite || !valueWritten_ || name.size() > kMaxNameLength)
        return BField();
    const uint32_t start = stream_.GetPosition();
    if (!stream_.WriteBytes(name.data(), static_cast<uint16_t>(name.size())))
        return BField();
    const uint32_t location = stream_.GetPosition();
    // The name is indexed through its copy in the buffer, not through the caller's text, which may
    // be gone after this call.
    if (!index_.Insert(std::string_view(base + start + 2, name.size()), location))
        return BField();
    valueWritten_ = false;
    return BField(base + location + 2, 0, this);
}

char* BStruct::GetValueBuffer(std::string_view name) {
    BField field = (*this)[name];
    // A field that already has its value gives null, so the returned pointer is only ever for a
    // value still to be stored. Filling it is not enough: a setter must follow to write the length
    // and complete the entry.
    if (!field.IsValid() || !IsPending(field.GetValuePointer()))
        return nullptr;
    return stream_.GetWritableBuffer() + stream_.GetPosition() + 2;
}

bool BStruct::StoreValue(BField& field, const char* data, size_t length) {
    if (mode_ != ModeWrite || length > 0xFFFF)
        return false;
    const char* value = field.GetValuePointer();
    if (IsPending(value)) {
        if (!stream_.WriteBytes(data, static_cast<uint16_t>(length)))
            return false;
        // Reached only when the value fitted; otherwise the field stays pending and can be set
        // again.
        valueWritten_ = true;
        field = BField(value, static_cast<uint16_t>(length), this);
        return true;
    }
    // An existing value is written over in place, and only by a value of the same length.
    const char* base = stream_.GetBuffer();
    if (!value || value < base + 2 || value + field.GetValueLength() > base + stream_.GetPosition())
        return false;
    // The prefix in the buffer is compared with the accessor's length, so an accessor that no
    // longer matches its entry is refused. An equal new length keeps all later offsets in the
    // index valid.
    const uint16_t stored = static_cast<uint16_t>(GetLittleEndian(value - 2, 2));
    if (stored != field.GetValueLength() || length != stored)
        return false;
    if (length > 0 && data != value)
        std::memmove(stream_.GetWritableBuffer() + (value - base), data, length);
    return true;
}

// The kind is ignored because a field, unlike an array element, has no fixed width to match.
bool BField::Store(const char* data, size_t length, ValueKind) {
    return owner_ && owner_->StoreValue(*this, data, length);
}

bool BField::SetStruct(const BStruct& value) {
    return Put(value.GetData(), static_cast<size_t>(value.GetSize()), ValueKind::Blob);
}

bool BField::SetArray(const BArray& value) {
    return Put(value.GetData(), static_cast<size_t>(value.GetSize()), ValueKind::Blob);
}

BStruct BField::GetStruct() const {
    BStruct result;
    // The result is a view into this buffer, not a copy. When parsing fails it is reset to mode
    // none, so the caller never gets the malformed bytes back through GetData.
    if (value_ && length_ > 0 && !result.InitRead(value_, length_))
        result.InitRead(nullptr, 0);
    return result;
}

BArray BField::GetArray() const {
    BArray result;
    if (value_ && length_ > 0 && !result.InitRead(value_, length_))
        result.InitRead(nullptr, 0);
    return result;
}

} // namespace bsp
