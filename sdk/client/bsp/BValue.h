// The read side shared by the two value accessors (BField of a structure, BItem of an array): a
// view of one value's bytes inside the buffer, with typed getters. A getter returns the stored
// value only when the value has exactly the getter's width; otherwise it returns a fixed result,
// which cannot be told from a stored value of the same bits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace bsp {

// Results of the getters for a missing value or one of another width.
inline constexpr char kMissingInt8 = static_cast<char>(0xFF);
inline constexpr int kMissingInt16 = -1;
inline constexpr int32_t kMissingInt32 = -1;
inline constexpr int64_t kMissingInt64 = 4294967295LL;
inline constexpr float kMissingFloat = 4294967296.0f;
inline constexpr double kMissingDouble = 4294967295.0;

// Marks a setter's value, so that an array can accept only the setters that fit its elements.
enum class ValueKind { Number, Blob };

class BValue {
public:
    char GetInt8() const;
    // The stored u16, zero-extended (0 to 65535).
    int GetInt16() const;
    int32_t GetInt32() const;
    int32_t GetLong() const { return GetInt32(); }
    int64_t GetInt64() const;
    float GetFloat() const;
    double GetDouble() const;
    // The value bytes as a text ("" when missing).
    std::string GetString() const { return std::string(GetStringView()); }
    // The same without a copy: a view into the buffer.
    std::string_view GetStringView() const;

    // The value's first byte inside the buffer (null when there is none) and its length.
    const char* GetValuePointer() const { return value_; }
    uint16_t GetValueLength() const { return length_; }

protected:
    BValue() = default;
    BValue(const char* value, uint16_t length) : value_(value), length_(length) {}
    bool Has(uint16_t width) const { return value_ && length_ == width; }

    const char* value_ = nullptr;
    uint16_t length_ = 0;
};

} // namespace bsp
