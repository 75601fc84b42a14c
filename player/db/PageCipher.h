// The page cipher of the map database: a key text becomes a 16-byte database key; every page has
// its own AES-128 key and CBC vector derived from that key and the page number.
//
// This is obfuscation, not protection: the key text ships with the program, the vector of a page
// never changes between rewrites, and the derivation rests on MD5 and RC4.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

using DbKey = std::array<uint8_t, 16>;

// The project's four salt bytes of the per-page key. Every database this program reads or writes
// uses them; files made with other salt bytes cannot be read.
inline constexpr uint8_t kPageKeySalt[4] = {0x51, 0x45, 0x4C, 0x4D};

// The first 32 bytes of the key text, padded with the password padding string of the PDF
// standard security handler.
std::array<uint8_t, 32> PadKeyText(const void* key, size_t length);
DbKey DeriveDatabaseKey(const void* key, size_t length);

// The successive values of the vector generator (z = 40692 z mod 2147483399 from z = page + 1,
// Schrage's form); exposed for tests.
std::array<int32_t, 4> PageVectorSeeds(uint32_t page);

struct PageKeys {
    std::array<uint8_t, 16> key;
    std::array<uint8_t, 16> iv;
};
PageKeys DerivePageKeys(const DbKey& dbKey, uint32_t page);

// Whole pages (a multiple of 16 bytes), in place.
void EncipherPage(const DbKey& dbKey, uint32_t page, uint8_t* data, size_t size);
void DecipherPage(const DbKey& dbKey, uint32_t page, uint8_t* data, size_t size);
// Deciphers whole blocks of a page in place, starting at block `firstBlock`; `previous` is the
// cipher text of the block before it (ignored for block 0, which chains on the page vector).
void DecipherBlocks(const DbKey& dbKey, uint32_t page, size_t firstBlock, const uint8_t* previous,
                    uint8_t* blocks, size_t size);
