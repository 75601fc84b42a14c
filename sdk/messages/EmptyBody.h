// Messages whose body is empty: their record may hold fields, but the codecs write and read
// nothing and the packet goes out with a body length of 0.
#pragma once

#include "sdk/messages/FieldTable.h"

#define QEL_EMPTY_RECORD_SPEC(Rec)                                                                 \
    ::codec::RecordSpec {                                                                          \
#Rec, nullptr, 0, static_cast < uint32_t>(sizeof(Rec))                                     \
    }

// Defines EncodeName and DecodeName, which touch nothing and return 1.
#define QEL_EMPTY_MESSAGE_CODECS(Name)                                                             \
    int Encode##Name(const Name*, bsp::BStruct*) {                                                 \
        return 1;                                                                                  \
    }                                                                                              \
    int Decode##Name(bsp::BStruct*, Name*) {                                                       \
        return 1;                                                                                  \
    }
