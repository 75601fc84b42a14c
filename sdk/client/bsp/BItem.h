// The accessor of one element of an array (BArray), the counterpart of BField.
#pragma once

#include "sdk/client/bsp/BSetter.h"

namespace bsp {

class BStruct;
class BArray;

class BItem : public BSetter<BItem> {
public:
    // Without an owner every setter fails.
    BItem() = default;
    BItem(const char* value, uint16_t length, BArray* owner)
        : BSetter(value, length), owner_(owner) {}
    BItem(const BItem&) = default;
    BItem& operator=(const BItem&) = default;
    using BSetter<BItem>::operator=;

    // True does not mean that there is a value: an empty element read from an array has an owner
    // but a null value pointer.
    bool IsValid() const { return owner_ != nullptr; }
    BArray* GetOwner() const { return owner_; }

    bool SetStruct(const BStruct& value);
    bool SetArray(const BArray& value);
    BStruct GetStruct() const;
    BArray GetArray() const;

private:
    friend class BSetter<BItem>;
    bool Store(const char* data, size_t length, ValueKind kind);

    // Borrowed: the array must outlive the accessor, since setters write through this pointer.
    BArray* owner_ = nullptr;
};

} // namespace bsp
