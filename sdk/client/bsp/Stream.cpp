/*
 * Reads and writes little-endian values at one moving position in a buffer it does not own.
 * Fixed-width calls go through WriteFixed and ReadFixed, and length-prefixed entries through
 * WriteBytes and ReadBlock, on which ReadBytes is built. Init or InitRead must come first, as a
 * default stream has capacity 0. Reading and writing share the position, so bytes just written can
 * be read back only after attaching the buffer again.
 */
#include "sdk/client/bsp/Stream.h"

#include "sdk/client/bsp/LittleEndian.h"

#include <cstring>

namespace bsp {

void Stream::Init(char* buffer, uint32_t capacity) {
    data_ = buffer;
    writable_ = buffer;
    // Capacity 0 for a null buffer keeps position_ <= capacity_, the rule that stops the
    // subtraction in Fits from wrapping.
    capacity_ = buffer ? capacity : 0;
    position_ = 0;
}

void Stream::InitRead(const char* data, uint32_t length) {
    data_ = data;
    writable_ = nullptr;
    capacity_ = data ? length : 0;
    position_ = 0;
}

bool Stream::WriteFixed(uint64_t value, size_t size) {
    if (!writable_ || !Fits(size))
        return false;
    // Only the low size bytes are stored, so a writer's value of -1 in 16 bits becomes FF FF.
    PutLittleEndian(writable_ + position_, value, size);
    position_ += static_cast<uint32_t>(size);
    return true;
}

bool Stream::ReadFixed(uint64_t& value, size_t size) {
    if (!data_ || !Fits(size))
        return false;
    value = GetLittleEndian(data_ + position_, size);
    position_ += static_cast<uint32_t>(size);
    return true;
}

bool Stream::WriteInt8(char value) {
    return WriteFixed(static_cast<unsigned char>(value), 1);
}

bool Stream::WriteInt16(int16_t value) {
    return WriteFixed(static_cast<uint16_t>(value), 2);
}

bool Stream::WriteInt32(int32_t value) {
    return WriteFixed(static_cast<uint32_t>(value), 4);
}

bool Stream::WriteInt64(int64_t value) {
    return WriteFixed(static_cast<uint64_t>(value), 8);
}

bool Stream::WriteFloat(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return WriteFixed(bits, 4);
}

bool Stream::WriteDouble(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return WriteFixed(bits, 8);
}

bool Stream::WriteBytes(const void* data, uint16_t length) {
    // The sum is made in size_t: a length of 65535 needs 65537 bytes, which 16 bits would wrap to
    // 1.
    if (!writable_ || !Fits(size_t{2} + length) || (length > 0 && !data))
        return false;
    char* prefix = writable_ + position_;
    char* destination = prefix + 2;
    // The bytes may already stand where they belong (filled through a value buffer); the prefix
    // is written after moving them, in case they overlap it.
    if (length > 0 && data != destination)
        std::memmove(destination, data, length);
    PutLittleEndian(prefix, length, 2);
    position_ += 2u + length;
    return true;
}

bool Stream::WriteRaw(const void* data, size_t length) {
    // Null data is accepted with length 0; the call then succeeds and the position stays where it
    // is.
    if (!writable_ || !Fits(length) || (length > 0 && !data))
        return false;
    char* destination = writable_ + position_;
    if (length > 0 && data != destination)
        std::memmove(destination, data, length);
    position_ += static_cast<uint32_t>(length);
    return true;
}

bool Stream::ReadInt8(char& value) {
    uint64_t raw;
    // raw is unset when the read fails, so this test must come before its use; the caller's value
    // is then left as it was.
    if (!ReadFixed(raw, 1))
        return false;
    value = static_cast<char>(raw);
    return true;
}

bool Stream::ReadInt16(int16_t& value) {
    uint64_t raw;
    if (!ReadFixed(raw, 2))
        return false;
    value = static_cast<int16_t>(raw);
    return true;
}

bool Stream::ReadInt32(int32_t& value) {
    uint64_t raw;
    if (!ReadFixed(raw, 4))
        return false;
    value = static_cast<int32_t>(raw);
    return true;
}

bool Stream::ReadInt64(int64_t& value) {
    uint64_t raw;
    if (!ReadFixed(raw, 8))
        return false;
    value = static_cast<int64_t>(raw);
    return true;
}

bool Stream::ReadFloat(float& value) {
    uint64_t raw;
    if (!ReadFixed(raw, 4))
        return false;
    const auto bits = static_cast<uint32_t>(raw);
    std::memcpy(&value, &bits, sizeof value);
    return true;
}

bool Stream::ReadDouble(double& value) {
    uint64_t raw;
    if (!ReadFixed(raw, 8))
        return false;
    std::memcpy(&value, &raw, sizeof value);
    return true;
}

bool Stream::ReadBytes(char* destination, uint16_t& length) {
    // The room must be saved before length is cleared, because length serves as both input and
    // output.
    const uint16_t room = length;
    length = 0;
    const uint32_t start = position_;
    uint16_t size = 0;
    bool ok = false;
    const char* bytes = ReadBlock(size, &ok);
    if (!ok)
        return false;
    if (size > room || (size > 0 && !destination)) {
        // ReadBlock has already passed the entry: for 10 bytes with a room of 8 it stands 12
        // further on. Going back lets the caller retry with a larger destination.
        position_ = start;
        return false;
    }
    if (size > 0)
        std::memcpy(destination, bytes, size);
    length = size;
    return true;
}

const char* Stream::ReadBlock(uint16_t& length, bool* ok) {
    length = 0;
    if (ok)
        *ok = false;
    if (!data_ || !Fits(2))
        return nullptr;
    const auto size = static_cast<uint16_t>(GetLittleEndian(data_ + position_, 2));
    // With 6 bytes left and a prefix of 5, 7 are needed, so this fails before the position has
    // moved.
    if (!Fits(size_t{2} + size))
        return nullptr;
    const char* bytes = data_ + position_ + 2;
    position_ += 2u + size;
    length = size;
    if (ok)
        *ok = true;
    // An empty entry has still advanced the position by its 2 prefix bytes.
    return size > 0 ? bytes : nullptr;
}

} // namespace bsp
