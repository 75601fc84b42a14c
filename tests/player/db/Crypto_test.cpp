// The cipher building blocks against their published test vectors, both AES paths, and the
// openssl program on random data.
#include "foundations/Md5.h"
#include "player/db/Aes128.h"
#include "player/db/Rc4.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Takes two digits a byte, so "0102030405" gives five bytes. A single digit left at the end is
// dropped, and a pair that does not start as a number makes std::stoi throw.
std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

std::string ToHex(const uint8_t* data, size_t n) {
    std::string out;
    // Two digits and the terminating null.
    char b[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x", data[i]);
        out += b;
    }
    return out;
}

struct Md5Case {
    const char* text;
    // Lower case, because it is compared as text with what ToHex writes.
    const char* digest;
};

// RFC 1321, appendix A.5.
const Md5Case kMd5Cases[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5Test, MatchesTheReferenceSuite) {
    for (const auto& c : kMd5Cases) {
        const std::string text = c.text;
        const auto digest = CMd5::Of(text.data(), text.size());
        EXPECT_EQ(ToHex(digest.data(), 16), c.digest) << '"' << text << '"';
    }
}

// Feeds 1000 bytes in pieces of 37: 27 full pieces make 999 and the last holds one byte. As 37
// does not divide MD5's 64-byte block, pieces straddle block borders and the buffering between
// updates is put to work.
TEST(Md5Test, PiecewiseUpdatesGiveTheWholeDigest) {
    std::string text(1000, '\0');
    for (size_t i = 0; i < text.size(); ++i) {
        text[i] = char(i * 7);
    }
    CMd5 md5;
    for (size_t off = 0; off < text.size(); off += 37) {
        md5.Update(text.data() + off, std::min<size_t>(37, text.size() - off));
    }
    EXPECT_EQ(md5.Final(), CMd5::Of(text.data(), text.size()));
}

// `stream` is the 16 bytes of key stream that start at `offset`.
struct Rc4Case {
    const char* key;
    size_t offset;
    const char* stream;
};

// RFC 6229: key streams at offsets 0 and 16 (and a later one) for several key lengths.
const Rc4Case kRc4Cases[] = {
    {"0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"},
    {"0102030405", 16, "6982944f18fc82d589c403a47a0d0919"},
    {"0102030405", 240, "28cb1132c96ce286421dcaadb8b69eae"},
    {"0102030405060708", 0, "97ab8a1bf0afb96132f2f67258da15a8"},
    {"0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
    {"0102030405060708090a0b0c0d0e0f10", 16, "5248c4959014126a6e8a84f11d1a9e1c"},
};

TEST(Rc4Test, MatchesTheReferenceKeyStreams) {
    for (const auto& c : kRc4Cases) {
        const auto key = FromHex(c.key);
        // RC4 XORs its key stream onto the data, so enciphering zeros yields the stream itself.
        // For offset 240 this makes 256 bytes and compares the last 16, which also checks that the
        // state carries on correctly.
        std::vector<uint8_t> data(c.offset + 16, 0);
        Rc4Crypt(key.data(), key.size(), data.data(), data.size());
        EXPECT_EQ(ToHex(data.data() + c.offset, 16), c.stream) << c.key << " @" << c.offset;
    }
}

// Runs each test once per AES path: false for the tables, true for the processor's instructions.
class AesTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (GetParam() && !CAes128::HardwareAvailable()) {
            GTEST_SKIP() << "no AES instructions on this CPU";
        }
        // Chosen before the test body constructs its CAes128 objects.
        CAes128::UseHardware(GetParam());
    }
    // The choice is static and outlives the test, so it is set back for whatever runs next in this
    // process.
    void TearDown() override { CAes128::UseHardware(true); }
};

// With an `iv` the texts are CBC data of several blocks, 64 bytes in the case below; without one
// they are a single block of 16.
struct AesCase {
    const char* key;
    const char* iv; // null: one block, ECB
    const char* plain;
    const char* cipher;
};

const AesCase kAesCases[] = {
    // FIPS-197 appendix C.1
    {"000102030405060708090a0b0c0d0e0f", nullptr, "00112233445566778899aabbccddeeff",
     "69c4e0d86a7b0430d8cdb78070b4c55a"},
    // FIPS-197 appendix B
    {"2b7e151628aed2a6abf7158809cf4f3c", nullptr, "3243f6a8885a308d313198a2e0370734",
     "3925841d02dc09fbdc118597196a0b32"},
    // SP 800-38A F.2.1 / F.2.2, CBC-AES128
    {"2b7e151628aed2a6abf7158809cf4f3c", "000102030405060708090a0b0c0d0e0f",
     "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
     "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710",
     "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
     "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
};

TEST_P(AesTest, MatchesThePublishedVectors) {
    for (const auto& c : kAesCases) {
        const auto key = FromHex(c.key);
        auto data = FromHex(c.plain);
        const CAes128 aes(key.data());
        if (!c.iv) {
            uint8_t out[16], back[16];
            aes.EncryptBlock(data.data(), out);
            EXPECT_EQ(ToHex(out, 16), c.cipher);
            aes.DecryptBlock(out, back);
            EXPECT_EQ(ToHex(back, 16), c.plain);
            // The CBC part below needs an iv, which this case does not have.
            continue;
        }
        const auto iv = FromHex(c.iv);
        // Works in place, so `data` holds the cipher text for the first check and is turned back
        // by CbcDecrypt. `iv` is const and both directions start from the same vector.
        aes.CbcEncrypt(iv.data(), data.data(), data.size());
        EXPECT_EQ(ToHex(data.data(), data.size()), c.cipher);
        aes.CbcDecrypt(iv.data(), data.data(), data.size());
        EXPECT_EQ(ToHex(data.data(), data.size()), c.plain);
    }
}

TEST_P(AesTest, AgreesWithTheOpensslProgramOnRandomData) {
    // Fixed seeds make a failure repeatable, and each path gets its own data.
    std::mt19937 random(GetParam() ? 7 : 11);
    // All are multiples of 16, which -nopad requires, and range from one block to 256.
    for (size_t size : {16u, 64u, 80u, 4096u}) {
        std::vector<uint8_t> key(16), iv(16), data(size);
        for (auto* v : {&key, &iv, &data}) {
            for (auto& b : *v) {
                b = uint8_t(random());
            }
        }
        // The process id keeps test processes running side by side from overwriting each other's
        // files.
        const std::string stem = ::testing::TempDir() + "aes_" + std::to_string(getpid());
        const std::string in = stem + "_in.bin", out = stem + "_out.bin";
        FILE* f = std::fopen(in.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
        // Without padding the output is as long as the input, so `expected` can have the same
        // size.
        const std::string command = "openssl enc -aes-128-cbc -nopad -K " + ToHex(key.data(), 16) +
                                    " -iv " + ToHex(iv.data(), 16) + " -in " + in + " -out " + out;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::vector<uint8_t> expected(size);
        f = std::fopen(out.c_str(), "rb");
        ASSERT_TRUE(f);
        ASSERT_EQ(std::fread(expected.data(), 1, size, f), size);
        std::fclose(f);
        std::remove(in.c_str());
        std::remove(out.c_str());

        const CAes128 aes(key.data());
        std::vector<uint8_t> mine = data;
        aes.CbcEncrypt(iv.data(), mine.data(), mine.size());
        EXPECT_EQ(mine, expected) << size;
        // Deciphers in place from the same iv, so the round trip is checked even though openssl
        // only enciphers here.
        aes.CbcDecrypt(iv.data(), mine.data(), mine.size());
        EXPECT_EQ(mine, data) << size;
    }
}

// The suffix names the path in the test's name, so a failure tells which one broke.
INSTANTIATE_TEST_SUITE_P(Paths, AesTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Instructions" : "Tables"; });

} // namespace
