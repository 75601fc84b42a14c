// AES-128 (FIPS-197) in the table-driven Rijndael form, with CBC over whole blocks. Where the CPU
// has the AES instructions they do the same work; both paths give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

class CAes128 {
public:
    explicit CAes128(const uint8_t key[16]);

    void EncryptBlock(const uint8_t in[16], uint8_t out[16]) const;
    void DecryptBlock(const uint8_t in[16], uint8_t out[16]) const;
    // In place; `length` is a multiple of 16.
    void CbcEncrypt(const uint8_t iv[16], uint8_t* data, size_t length) const;
    void CbcDecrypt(const uint8_t iv[16], uint8_t* data, size_t length) const;

    // Whether the CPU offers the AES instructions, and whether they are used (on by default where
    // present; tests and benchmarks switch them off to run the tables).
    static bool HardwareAvailable();
    static void UseHardware(bool use);
    static bool UsingHardware();

private:
    uint32_t m_enc[44]; // round keys as big-endian words
    uint32_t m_dec[44]; // inverse-cipher round keys (equivalent inverse cipher)
    alignas(16) uint8_t m_encBytes[176];
    alignas(16) uint8_t m_decBytes[176];
    bool m_hardware;
};
