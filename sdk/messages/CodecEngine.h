// The engine behind every message and record codec: encodes a record into a structure body and
// decodes it back by the record's field table (FieldTable.h).
//
// Decoding follows the codec conventions: keys are looked up by name in any order; a number that
// is missing or of another width takes the getter's fixed result (Int32 -1, Int8 0xFF, Int16
// 65535, Int64 4294967295, Float 4294967296.0, Double 4294967295.0); a text is copied bounded and
// left as it was when missing or empty; a nested record only when its key exists; a list count
// is clamped to the capacity (a missing or negative count gives 0), a missing element leaves its
// slot as it was. The decoders do not clear the record: the caller zero-fills it first.
#pragma once

#include "sdk/client/bsp/BStruct.h"
#include "sdk/messages/FieldTable.h"

namespace codec {

// Appends the record's entries in table order. complete turns false when an entry could not be
// written (the buffer is full): the body is then unusable.
void EncodeFields(const RecordSpec& spec, const void* record, bsp::BStruct& body, bool& complete);
void DecodeFields(const RecordSpec& spec, bsp::BStruct& body, void* record);

// The message codec forms: 1, or 0 when a pointer is null, memory ran out, or (encoding) the body
// did not fit its buffer, so that a request is refused at once instead of sent cut short.
int EncodeMessage(const RecordSpec& spec, const void* message, bsp::BStruct* body);
int DecodeMessage(const RecordSpec& spec, bsp::BStruct* body, void* message);

// The record codec forms: no result; out-of-memory reaches the calling message codec.
void EncodeRecord(const RecordSpec& spec, const void* record, bsp::BStruct* body);
void DecodeRecord(const RecordSpec& spec, bsp::BStruct* body, void* record);

// Numbered list keys: prefix followed by k in decimal ("Depart12"); out must hold 300 bytes.
const char* ListKey(char* out, const char* prefix, uint32_t k);

} // namespace codec

// Defines EncodeName and DecodeName for a message record Name with the table kNameSpec.
#define QEL_MESSAGE_CODECS(Name)                                                                   \
    int Encode##Name(const Name* message, bsp::BStruct* body) {                                    \
        return ::codec::EncodeMessage(k##Name##Spec, message, body);                               \
    }                                                                                              \
    int Decode##Name(bsp::BStruct* body, Name* message) {                                          \
        return ::codec::DecodeMessage(k##Name##Spec, body, message);                               \
    }

// Defines the record codecs EncodeName and DecodeName (no result).
#define QEL_RECORD_CODECS(Name)                                                                    \
    void Encode##Name(const Name* record, bsp::BStruct* body) {                                    \
        ::codec::EncodeRecord(k##Name##Spec, record, body);                                        \
    }                                                                                              \
    void Decode##Name(bsp::BStruct* body, Name* record) {                                          \
        ::codec::DecodeRecord(k##Name##Spec, body, record);                                        \
    }
