/*
 * Turns a key text into a database key and enciphers or deciphers pages with AES-128 in CBC mode.
 * DeriveDatabaseKey runs once per key text; DerivePageKeys then makes a key and a vector for each
 * page number. No state is kept between calls, so pages can be handled in any order.
 */
#include "player/db/PageCipher.h"

#include "player/db/Aes128.h"
#include "foundations/Md5.h"
#include "player/db/Rc4.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                  0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                  0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

void Rehash(CMd5::Digest& d, int rounds) {
    for (int i = 0; i < rounds; ++i) {
        d = CMd5::Of(d.data(), d.size());
    }
}

void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = uint8_t(v >> (8 * i));
    }
}

} // namespace

// A 5-byte key is followed by the first 27 padding bytes. Keys that agree in their first 32 bytes
// give the same result.
std::array<uint8_t, 32> PadKeyText(const void* key, size_t length) {
    std::array<uint8_t, 32> out;
    const size_t take = std::min<size_t>(length, 32);
    // Skips the copy for an empty key, whose pointer may be null.
    if (take) {
        std::memcpy(out.data(), key, take);
    }
    std::memcpy(out.data() + take, kPadding, 32 - take);
    return out;
}

DbKey DeriveDatabaseKey(const void* key, size_t length) {
    const auto user = PadKeyText(key, length);
    CMd5::Digest d = CMd5::Of(kPadding, sizeof kPadding);
    Rehash(d, 50);
    std::array<uint8_t, 32> k = user;
    for (int i = 0; i < 20; ++i) {
        uint8_t rc4Key[16];
        for (int j = 0; j < 16; ++j) {
            // Each of the 20 passes uses the same digest with the pass number mixed into every
            // byte; pass 0 uses it unchanged.
            rc4Key[j] = uint8_t(d[j] ^ i);
        }
        Rc4Crypt(rc4Key, sizeof rc4Key, k.data(), k.size());
    }
    CMd5 md5;
    md5.Update(user.data(), user.size());
    md5.Update(k.data(), k.size());
    d = md5.Final();
    Rehash(d, 50);
    return d;
}

std::array<int32_t, 4> PageVectorSeeds(uint32_t page) {
    std::array<int32_t, 4> out;
    int32_t z = static_cast<int32_t>(page + 1u);
    for (auto& value : out) {
        // 2147483399 = 40692 * 52774 + 3791; no step overflows 32 bits.
        int32_t next = 40692 * (z % 52774) - 3791 * (z / 52774);
        if (next < 0) {
            next += 2147483399;
        }
        z = next;
        value = z;
    }
    return out;
}

PageKeys DerivePageKeys(const DbKey& dbKey, uint32_t page) {
    PageKeys keys;
    uint8_t material[24];
    std::memcpy(material, dbKey.data(), 16);
    // The byte order is fixed, so a file reads the same on every machine.
    PutLe32(material + 16, page);
    std::memcpy(material + 20, kPageKeySalt, 4);
    keys.key = CMd5::Of(material, sizeof material);
    uint8_t seeds[16];
    const auto values = PageVectorSeeds(page);
    for (int i = 0; i < 4; ++i) {
        PutLe32(seeds + 4 * i, static_cast<uint32_t>(values[i]));
    }
    // The vector depends on the page number alone; the database key enters only through the page
    // key.
    keys.iv = CMd5::Of(seeds, sizeof seeds);
    return keys;
}

void EncipherPage(const DbKey& dbKey, uint32_t page, uint8_t* data, size_t size) {
    const PageKeys keys = DerivePageKeys(dbKey, page);
    CAes128(keys.key.data()).CbcEncrypt(keys.iv.data(), data, size);
}

void DecipherPage(const DbKey& dbKey, uint32_t page, uint8_t* data, size_t size) {
    const PageKeys keys = DerivePageKeys(dbKey, page);
    CAes128(keys.key.data()).CbcDecrypt(keys.iv.data(), data, size);
}

void DecipherBlocks(const DbKey& dbKey, uint32_t page, size_t firstBlock, const uint8_t* previous,
                    uint8_t* blocks, size_t size) {
    const PageKeys keys = DerivePageKeys(dbKey, page);
    // CBC needs just the preceding cipher block, so a read from byte 32 passes firstBlock 2 and
    // bytes 16 to 31 as previous.
    CAes128(keys.key.data()).CbcDecrypt(firstBlock ? previous : keys.iv.data(), blocks, size);
}
