// Every message and record codec with its field table, for whatever must treat them all alike:
// the fuzz target feeds bodies through every decoder, the tests check every table and round trip.
#pragma once

#include "sdk/client/bsp/BStruct.h"
#include "sdk/messages/FieldTable.h"

#include <cstddef>
#include <span>

namespace codec {

struct CatalogEntry {
    const char* name;
    const RecordSpec* spec;
    size_t size;   // sizeof the record
    bool isRecord; // a record codec (no result of its own; the adapters return 1)
    int (*encode)(const void* record, bsp::BStruct* body);
    int (*decode)(bsp::BStruct* body, void* record);
};

std::span<const CatalogEntry> MessageCatalog();

// The entry of that name, or null.
const CatalogEntry* FindCatalogEntry(const char* name);

} // namespace codec
