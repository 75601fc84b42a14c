/*
 * Writes and reads arrays of fixed-width numbers or of length-prefixed elements directly in the
 * caller's buffer. In write mode, indexing one past the last element reserves a pending element,
 * and a setter on the returned accessor comes back through StoreElement to append its bytes. Only
 * one element can be pending, and it must be written before the next is reserved. In read mode the
 * buffer is scanned once into a list of offsets, from which accessors are made. Nested structures
 * and arrays are views over the same bytes.
 */
#include "sdk/client/bsp/BArray.h"

#include "sdk/client/bsp/BStruct.h"
#include "sdk/client/bsp/LittleEndian.h"

#include <cstring>

namespace bsp {

bool BArray::InitWrite(char* buffer, int capacity) {
    elements_.clear();
    elementWritten_ = true;
    parsed_ = false;
    empty_ = true;
    mode_ = ModeNone;
    stream_ = Stream();
    if (!buffer || capacity <= 0)
        return false;
    stream_.Init(buffer, static_cast<uint32_t>(capacity));
    // The element size takes the first 2 bytes, so a capacity of 1 fails here and the array stays
    // in mode none.
    if (!stream_.WriteInt16(static_cast<int16_t>(elementSize_))) {
        stream_ = Stream();
        return false;
    }
    mode_ = ModeWrite;
    return true;
}

bool BArray::InitRead(const char* data, int length) {
    elements_.clear();
    elementWritten_ = true;
    parsed_ = false;
    empty_ = true;
    if (!data || length <= 0) {
        mode_ = ModeNone;
        stream_ = Stream();
        return false;
    }
    stream_.InitRead(data, static_cast<uint32_t>(length));
    // Set before the scan because BuildIndex refuses any other mode. A malformed array therefore
    // stays in read mode with no elements.
    mode_ = ModeRead;
    return BuildIndex();
}

bool BArray::BuildIndex() {
    if (mode_ != ModeRead)
        return false;
    elements_.clear();
    parsed_ = false;
    empty_ = true;
    // A separate reader does the scan, so the position of stream_ is left alone.
    Stream reader;
    reader.InitRead(stream_.GetBuffer(), stream_.GetCapacity());
    int16_t size = 0;
    if (!reader.ReadInt16(size))
        return false;
    // The cast back to unsigned restores sizes above 32767. The size found in the data replaces
    // any set earlier.
    elementSize_ = static_cast<uint16_t>(size);
    if (elementSize_ > 0) {
        const uint32_t rest = reader.GetRemaining();
        // Fixed elements must fill the data exactly: with size 4, 10 bytes hold elements at
        // offsets 2 and 6, while 9 bytes leave 7 after the header and fail.
        if (rest % elementSize_ != 0)
            return false;
        elements_.reserve(rest / elementSize_);
        for (uint32_t at = reader.GetPosition(); at < reader.GetCapacity(); at += elementSize_) {
            elements_.push_back(at);
            empty_ = false;
        }
    } else {
        while (!reader.AtEnd()) {
            const uint32_t prefix = reader.GetPosition();
            uint16_t length = 0;
            bool ok = false;
            reader.ReadBlock(length, &ok);
            if (!ok) {
                elements_.clear();
                empty_ = true;
                return false;
            }
            // The offset is that of the length prefix, not of the value. An empty element keeps
            // its place in the count but has no location.
            elements_.push_back(length > 0 ? prefix : kNoLocation);
            empty_ = false;
        }
    }
    parsed_ = true;
    return true;
}

int BArray::GetSize() const {
    switch (mode_) {
    case ModeWrite:
        return static_cast<int>(stream_.GetPosition());
    case ModeRead:
        return static_cast<int>(stream_.GetCapacity());
    default:
        return 0;
    }
}

const char* BArray::PendingValue() const {
    // The next value starts at the write position, or 2 bytes later when a length prefix has to go
    // before it.
    return stream_.GetBuffer() + stream_.GetPosition() + (elementSize_ == 0 ? 2 : 0);
}

bool BArray::IsPending(const char* value) const {
    return mode_ == ModeWrite && !elementWritten_ && value == PendingValue();
}

char* BArray::GetValueBuffer() {
    if (mode_ != ModeWrite || GetFreeSpace() <= 0)
        return nullptr;
    return stream_.GetWritableBuffer() + (PendingValue() - stream_.GetBuffer());
}

int BArray::GetFreeSpace() const {
    if (mode_ != ModeWrite)
        return 0;
    const uint32_t prefix = elementSize_ == 0 ? 2 : 0;
    const uint32_t rest = stream_.GetRemaining();
    // With capacity 10 and only the header written, a varying array has 8 bytes left and reports
    // 6.
    return rest < prefix ? 0 : static_cast<int>(rest - prefix);
}

BItem BArray::operator[](unsigned index) {
    if (mode_ == ModeNone)
        return BItem();
    const char* base = stream_.GetBuffer();
    if (index < elements_.size()) {
        const uint32_t start = elements_[index];
        // A pending element has no prefix in the buffer yet, so its length must not be read from
        // there; it is handed out again as an empty value.
        if (mode_ == ModeWrite && !elementWritten_ && index + 1 == elements_.size())
            return BItem(PendingValue(), 0, this);
        if (start == kNoLocation)
            return BItem(nullptr, 0, this);
        if (elementSize_ > 0)
            return BItem(base + start, elementSize_, this);
        const auto length = static_cast<uint16_t>(GetLittleEndian(base + start, 2));
        return BItem(base + start + 2, length, this);
    }
    if (index == elements_.size() && mode_ == ModeWrite && elementWritten_) {
        // The element counts in GetCount from here on, before its value is written, while GetSize
        // does not include it yet.
        elements_.push_back(stream_.GetPosition());
        elementWritten_ = false;
        return BItem(PendingValue(), 0, this);
    }
    return BItem();
}

bool BArray::StoreElement(BItem& item, const char* data, size_t length, ValueKind kind) {
    if (mode_ != ModeWrite || length > 0xFFFF)
        return false;
    // A fixed-size array takes only numbers of exactly its width; a varying one only texts,
    // bytes and nested bodies.
    if (elementSize_ > 0 ? (kind != ValueKind::Number || length != elementSize_)
                         : kind != ValueKind::Blob)
        return false;
    const char* value = item.GetValuePointer();
    if (IsPending(value)) {
        const bool ok = elementSize_ > 0 ? stream_.WriteRaw(data, length)
                                         : stream_.WriteBytes(data, static_cast<uint16_t>(length));
        if (!ok)
            return false;
        // Set only after a successful write, so an element that did not fit stays pending and a
        // shorter value can be tried.
        elementWritten_ = true;
        // The accessor now covers the stored bytes, so setting it again takes the overwrite path
        // below.
        item = BItem(value, static_cast<uint16_t>(length), this);
        return true;
    }
    const char* base = stream_.GetBuffer();
    // An overwrite must lie wholly behind the 2-byte header and within the bytes written so far.
    if (!value || value < base + 2 || value + item.GetValueLength() > base + stream_.GetPosition())
        return false;
    // Another length would shift the elements that follow, so only an equal one is accepted.
    if (length != item.GetValueLength())
        return false;
    if (elementSize_ == 0 && GetLittleEndian(value - 2, 2) != length)
        return false;
    // The source may overlap the target in the same buffer, hence memmove; bytes already in place
    // need no copy.
    if (length > 0 && data != value)
        std::memmove(stream_.GetWritableBuffer() + (value - base), data, length);
    return true;
}

bool BItem::Store(const char* data, size_t length, ValueKind kind) {
    return owner_ && owner_->StoreElement(*this, data, length, kind);
}

bool BItem::SetStruct(const BStruct& value) {
    // The body is passed on as a blob, so an array of fixed element size refuses it, as does a
    // body above 65535 bytes.
    return Put(value.GetData(), static_cast<size_t>(value.GetSize()), ValueKind::Blob);
}

bool BItem::SetArray(const BArray& value) {
    return Put(value.GetData(), static_cast<size_t>(value.GetSize()), ValueKind::Blob);
}

BStruct BItem::GetStruct() const {
    BStruct result;
    // A failed parse leaves read mode set; the second call resets the result to mode none, so its
    // GetData gives null.
    if (value_ && length_ > 0 && !result.InitRead(value_, length_))
        result.InitRead(nullptr, 0);
    return result;
}

BArray BItem::GetArray() const {
    BArray result;
    if (value_ && length_ > 0 && !result.InitRead(value_, length_))
        result.InitRead(nullptr, 0);
    return result;
}

} // namespace bsp
