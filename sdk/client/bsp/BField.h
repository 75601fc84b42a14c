// The accessor of one named field of a structure body: a plain view of the value bytes inside the
// buffer plus the structure it came from. It stays usable while the buffer is unchanged.
#pragma once

#include "sdk/client/bsp/BSetter.h"

namespace bsp {

class BStruct;
class BArray;

class BField : public BSetter<BField> {
public:
    // The invalid accessor: no value, no owner.
    BField() = default;
    BField(const char* value, uint16_t length, BStruct* owner)
        : BSetter(value, length), owner_(owner) {}
    BField(const BField&) = default;
    BField& operator=(const BField&) = default;
    using BSetter<BField>::operator=;

    // True when the name was found or appended.
    bool IsValid() const { return owner_ != nullptr; }
    BStruct* GetOwner() const { return owner_; }

    // A nested structure (its GetData and GetSize) as the value.
    bool SetStruct(const BStruct& value);
    bool SetArray(const BArray& value);
    // A new structure in read mode over the value bytes; a missing or empty value gives a
    // structure in mode none whose lookups all miss (so does a value that fails to parse).
    BStruct GetStruct() const;
    BArray GetArray() const;

private:
    friend class BSetter<BField>;
    bool Store(const char* data, size_t length, ValueKind kind);

    BStruct* owner_ = nullptr;
};

} // namespace bsp
