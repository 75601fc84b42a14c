// A typed array, as a structure value or a stand-alone buffer.
//
// Wire form: [u16 ElementSize], then, for ElementSize > 0, elements of exactly that many bytes
// back to back; for ElementSize 0, elements of varying length, each [u16 length][bytes].
// Like BStruct it works on the caller's buffer and allocates only its element list.
#pragma once

#include "sdk/client/bsp/BItem.h"
#include "sdk/client/bsp/Stream.h"

#include <cstdint>
#include <vector>

namespace bsp {

class BArray {
public:
    enum Mode { ModeNone = 0, ModeWrite = 1, ModeRead = 2 };

    BArray() = default;
    BArray(const BArray&) = default;
    BArray& operator=(const BArray&) = default;
    virtual ~BArray() = default;

    // Before InitWrite: the size of every element, 0 for elements of varying length.
    void SetElementSize(uint16_t size) { elementSize_ = size; }
    // Writes the element size first and enters write mode only if that succeeded.
    bool InitWrite(char* buffer, int capacity);
    // Null data or an empty buffer gives false.
    bool InitRead(const char* data, int length);
    // False outside read mode or for a malformed array (the element list is then empty).
    bool BuildIndex();

    // index below the count: that element; index equal to the count in write mode: a new element
    // that the next setter appends; otherwise the invalid accessor.
    BItem operator[](unsigned index);

    const char* GetData() const { return mode_ == ModeNone ? nullptr : stream_.GetBuffer(); }
    int GetSize() const;
    uint16_t GetElementSize() const { return elementSize_; }
    unsigned GetCount() const { return static_cast<unsigned>(elements_.size()); }
    // Where the next element's bytes go (after its length prefix for varying elements), or null.
    char* GetValueBuffer();
    int GetFreeSpace() const;
    bool IsParsed() const { return parsed_; }
    bool IsEmpty() const { return empty_; }
    Mode GetMode() const { return mode_; }

private:
    friend class BItem;
    static constexpr uint32_t kNoLocation = 0xFFFFFFFFu;

    bool StoreElement(BItem& item, const char* data, size_t length, ValueKind kind);
    bool IsPending(const char* value) const;
    const char* PendingValue() const;

    Stream stream_;
    std::vector<uint32_t> elements_;
    uint16_t elementSize_ = 0;
    Mode mode_ = ModeNone;
    bool elementWritten_ = true;
    bool parsed_ = false;
    bool empty_ = true;
};

} // namespace bsp
