/*
 * Decodes one value's bytes as little-endian numbers or text, but a number comes out only when Has
 * finds a pointer and exactly the getter's width: a 4-byte value asked for with GetInt64 yields
 * kMissingInt64, not a widened number.
 */
#include "sdk/client/bsp/BValue.h"

#include "sdk/client/bsp/LittleEndian.h"

#include <cstring>

namespace bsp {

char BValue::GetInt8() const {
    return Has(1) ? value_[0] : kMissingInt8;
}

int BValue::GetInt16() const {
    return Has(2) ? static_cast<int>(GetLittleEndian(value_, 2)) : kMissingInt16;
}

int32_t BValue::GetInt32() const {
    return Has(4) ? static_cast<int32_t>(GetLittleEndian(value_, 4)) : kMissingInt32;
}

int64_t BValue::GetInt64() const {
    return Has(8) ? static_cast<int64_t>(GetLittleEndian(value_, 8)) : kMissingInt64;
}

float BValue::GetFloat() const {
    if (!Has(4))
        return kMissingFloat;
    const auto bits = static_cast<uint32_t>(GetLittleEndian(value_, 4));
    float value;
    // memcpy carries the bit pattern over unchanged; a cast would convert the integer numerically
    // instead.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

double BValue::GetDouble() const {
    if (!Has(8))
        return kMissingDouble;
    const uint64_t bits = GetLittleEndian(value_, 8);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::string_view BValue::GetStringView() const {
    return value_ ? std::string_view(value_, length_) : std::string_view();
}

} // namespace bsp
