// A structure body: a record of named fields, the encoding of every message body.
//
// Wire form: a plain sequence of entries [u16 NameLength][Name][u16 ValueLength][Value], all
// integers little-endian, names 1 to 256 bytes and unique, no count, no terminator. The value's
// type is not on the wire: a reader asks for the type that the writer used.
//
// A structure neither allocates nor owns the bytes it works on: the caller supplies the buffer
// for writing and the received bytes for reading, and both must outlive the structure, its copies
// and every accessor taken from it. Only the name index is allocated.
#pragma once

#include "sdk/client/bsp/BArray.h"
#include "sdk/client/bsp/BField.h"
#include "sdk/client/bsp/NameIndex.h"
#include "sdk/client/bsp/Stream.h"

#include <string_view>

namespace bsp {

class BStruct {
public:
    enum Mode { ModeNone = 0, ModeWrite = 1, ModeRead = 2 };
    static constexpr size_t kMaxNameLength = 256;

    BStruct() = default;
    // A copy shares the buffer and duplicates the index, the mode and the flags.
    BStruct(const BStruct&) = default;
    BStruct& operator=(const BStruct&) = default;
    virtual ~BStruct() = default;

    // Clears the index; with a buffer and a positive capacity enters write mode at position 0,
    // otherwise the structure stays unusable.
    void InitWrite(char* buffer, int capacity);
    // Clears the index and parses the bytes; null data (or a negative length) gives false.
    bool InitRead(const char* data, int length);
    // Parses the attached bytes into the index; false outside read mode or for a malformed body
    // (the index is then empty, so every lookup misses).
    bool BuildIndex();

    // Write mode: the accessor of an existing field, or the name appended for a new field whose
    // value the next setter writes. Read mode: the accessor of the field found. Otherwise, and
    // for an empty name, the invalid accessor.
    BField operator[](std::string_view name);
    BField operator[](const char* name) { return (*this)[name ? std::string_view(name) : ""]; }

    const char* GetData() const { return mode_ == ModeNone ? nullptr : stream_.GetBuffer(); }
    // Write mode: the bytes written so far; read mode: the length of the data; otherwise 0.
    int GetSize() const;
    // Appends the name like operator[] and returns where its value bytes will go, or null.
    char* GetValueBuffer(std::string_view name);
    // Room for the next value after its length prefix.
    int GetFreeSpace() const;
    bool IsParsed() const { return parsed_; }
    bool IsEmpty() const { return empty_; }
    Mode GetMode() const { return mode_; }
    size_t GetFieldCount() const { return index_.Size(); }

private:
    friend class BField;
    // Appends the pending field's value, or writes over an existing value of the same length.
    bool StoreValue(BField& field, const char* data, size_t length);
    bool IsPending(const char* value) const;

    Stream stream_;
    NameIndex index_;
    Mode mode_ = ModeNone;
    bool valueWritten_ = true;
    bool parsed_ = false;
    bool empty_ = true;
};

} // namespace bsp
