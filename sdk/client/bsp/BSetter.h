// The write side shared by the two value accessors: each typed setter turns its value into the
// wire bytes and hands them to the owner (a structure or an array), which decides whether they
// may be appended or written over the stored value.
#pragma once

#include "sdk/client/bsp/BValue.h"
#include "sdk/client/bsp/LittleEndian.h"

#include <cstring>

namespace bsp {

class BStruct;
class BArray;

// Derived must provide: bool Store(const char* data, size_t length, ValueKind kind).
template <class Derived> class BSetter : public BValue {
public:
    bool SetString(const char* text) { return text && SetString(text, std::strlen(text)); }
    // A text of the given length (no NUL on the wire); an empty text is a value of length 0.
    bool SetString(const char* text, size_t length) {
        return (text || length == 0) && Put(text, length, ValueKind::Blob);
    }
    bool SetInt8(char value) { return Put(&value, 1, ValueKind::Number); }
    bool SetInt16(short value) { return PutNumber(static_cast<uint16_t>(value), 2); }
    bool SetInt32(int32_t value) { return PutNumber(static_cast<uint32_t>(value), 4); }
    bool SetLong(int32_t value) { return SetInt32(value); }
    bool SetInt64(int64_t value) { return PutNumber(static_cast<uint64_t>(value), 8); }
    bool SetFloat(float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return PutNumber(bits, 4);
    }
    bool SetDouble(double value) {
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return PutNumber(bits, 8);
    }
    // Raw bytes; null data or length 0 fails.
    bool SetBytes(const char* data, int length) {
        return data && length > 0 && Put(data, static_cast<size_t>(length), ValueKind::Blob);
    }

    // The operator forms the codecs use.
    bool operator=(const char* text) { return SetString(text); }
    bool operator=(char value) { return SetInt8(value); }
    bool operator=(unsigned short value) { return SetInt16(static_cast<short>(value)); }
    bool operator=(int value) { return SetInt32(value); }
    bool operator=(int64_t value) { return SetInt64(value); }
    operator char() const { return GetInt8(); }
    // The low 16 bits of GetInt16: a missing value gives 65535.
    operator unsigned short() const { return static_cast<unsigned short>(GetInt16()); }
    operator int() const { return GetInt32(); }
    operator int64_t() const { return GetInt64(); }

protected:
    using BValue::BValue;
    BSetter() = default;
    BSetter(const BSetter&) = default;
    BSetter& operator=(const BSetter&) = default;

    bool Put(const void* data, size_t length, ValueKind kind) {
        return length <= 0xFFFF &&
               static_cast<Derived*>(this)->Store(static_cast<const char*>(data), length, kind);
    }
    bool PutNumber(uint64_t value, size_t width) {
        char bytes[8];
        PutLittleEndian(bytes, value, width);
        return Put(bytes, width, ValueKind::Number);
    }
};

} // namespace bsp
