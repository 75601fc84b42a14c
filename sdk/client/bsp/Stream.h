// A bounded little-endian byte stream over a buffer that the caller owns. Every write and read
// checks position + size against the capacity first and fails without touching anything when it
// does not fit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bsp {

class Stream {
public:
    Stream() = default;
    Stream(const Stream&) = default;
    Stream& operator=(const Stream&) = default;
    virtual ~Stream() = default;

    // Attaches a writable buffer at position 0.
    void Init(char* buffer, uint32_t capacity);
    // Attaches received bytes for reading only; every write fails.
    void InitRead(const char* data, uint32_t length);

    const char* GetBuffer() const { return data_; }
    // The writable buffer, or null for a read-only stream.
    char* GetWritableBuffer() const { return writable_; }
    uint32_t GetPosition() const { return position_; }
    uint32_t GetCapacity() const { return capacity_; }
    uint32_t GetRemaining() const { return capacity_ - position_; }
    bool AtEnd() const { return position_ == capacity_; }

    bool WriteInt8(char value);
    bool WriteInt16(int16_t value);
    bool WriteInt32(int32_t value);
    bool WriteLong(int32_t value) { return WriteInt32(value); }
    bool WriteInt64(int64_t value);
    bool WriteFloat(float value);
    bool WriteDouble(double value);
    // Appends [u16 length][bytes]. The copy is skipped when data already lies at the destination.
    bool WriteBytes(const void* data, uint16_t length);
    // Appends the bytes as they are, without a length prefix.
    bool WriteRaw(const void* data, size_t length);

    bool ReadInt8(char& value);
    bool ReadInt16(int16_t& value);
    bool ReadInt32(int32_t& value);
    bool ReadLong(int32_t& value) { return ReadInt32(value); }
    bool ReadInt64(int64_t& value);
    bool ReadFloat(float& value);
    bool ReadDouble(double& value);
    // Copies one [u16 length][bytes] entry into destination. length holds the room on entry and the
    // entry's length on return (0 on failure). An entry longer than the room is a failure.
    bool ReadBytes(char* destination, uint16_t& length);
    // Returns the bytes of one [u16 length][bytes] entry inside the buffer, without copying: null
    // with length 0 for an empty entry. A prefix or value that runs past the end is a failure, told
    // apart through ok; the position is then unchanged.
    const char* ReadBlock(uint16_t& length, bool* ok = nullptr);

private:
    bool Fits(size_t size) const { return size <= static_cast<size_t>(capacity_ - position_); }
    bool WriteFixed(uint64_t value, size_t size);
    bool ReadFixed(uint64_t& value, size_t size);

    const char* data_ = nullptr;
    char* writable_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t position_ = 0;
};

} // namespace bsp
