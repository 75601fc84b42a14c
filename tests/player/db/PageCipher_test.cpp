// Key derivation and the per-page cipher: the edge cases the file format depends on.
#include "player/db/PageCipher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// `a` is `b` with three more characters, which must not count. `c` is as long as `b` but differs
// in the 32nd character, the last one that does.
TEST(PageCipherTest, KeyTextsAgreeingInTheirFirst32BytesGiveOneKey) {
    const std::string a = "0123456789abcdef0123456789abcdefXYZ";
    const std::string b = "0123456789abcdef0123456789abcdef";
    const std::string c = "0123456789abcdef0123456789abcdeX";
    EXPECT_EQ(DeriveDatabaseKey(a.data(), a.size()), DeriveDatabaseKey(b.data(), b.size()));
    EXPECT_NE(DeriveDatabaseKey(b.data(), b.size()), DeriveDatabaseKey(c.data(), c.size()));
}

TEST(PageCipherTest, ShortKeysArePaddedWithThePasswordPadding) {
    const auto empty = PadKeyText("", 0);
    EXPECT_EQ(empty[0], 0x28);
    EXPECT_EQ(empty[31], 0x7A);
    const auto two = PadKeyText("ab", 2);
    EXPECT_EQ(two[0], 'a');
    EXPECT_EQ(two[1], 'b');
    // After the two letters come the first 30 bytes of the padding, taken from its start and not
    // from position 2.
    EXPECT_TRUE(std::equal(two.begin() + 2, two.end(), empty.begin()));
}

// Page 0 starts at z = 1, giving 40692 and then 1655838864. Pages 52773 and 52774 lie on either
// side of the first product to pass the modulus: 40692 * 52774 = 2147479608 is still below it,
// while 40692 * 52775 leaves 36901. For page 2147483398 z equals the modulus, so all four seeds
// are 0.
TEST(PageCipherTest, VectorSeedsFollowTheGeneratorComputedDirectly) {
    for (uint32_t page : {0u, 1u, 2u, 52773u, 52774u, 1000000u, 2147483396u, 2147483398u}) {
        const auto seeds = PageVectorSeeds(page);
        // Needs 64 bits, as 40692 times a value near the modulus is about 8.7e13.
        int64_t z = int64_t(page) + 1;
        for (int i = 0; i < 4; ++i) {
            z = 40692 * z % 2147483399;
            EXPECT_EQ(seeds[i], z) << "page " << page << " step " << i;
        }
    }
}

TEST(PageCipherTest, PagesWithEqualContentEncipherDifferently) {
    const std::string text = "{5A7D0F31-94B6-4E0A-9D17-6B0E8A4F1D93}";
    const DbKey key = DeriveDatabaseKey(text.data(), text.size());
    std::vector<uint8_t> one(1024, 0x5A), two(1024, 0x5A);
    EncipherPage(key, 1, one.data(), one.size());
    EncipherPage(key, 2, two.data(), two.size());
    EXPECT_NE(one, two);
    DecipherPage(key, 1, one.data(), one.size());
    EXPECT_EQ(one, std::vector<uint8_t>(1024, 0x5A));
}

TEST(PageCipherTest, PartsOfAPageDecipherAsTheWholePage) {
    const DbKey key = DeriveDatabaseKey("k", 1);
    std::vector<uint8_t> plain(4096);
    for (size_t i = 0; i < plain.size(); ++i) {
        plain[i] = uint8_t(i * 13 + 1);
    }
    std::vector<uint8_t> cipher = plain;
    EncipherPage(key, 5, cipher.data(), cipher.size());
    // Counted in blocks of 16 bytes; 254 takes the last two of the page's 256.
    for (size_t first : {0u, 1u, 6u, 254u}) {
        std::vector<uint8_t> blocks(cipher.begin() + first * 16, cipher.begin() + first * 16 + 32);
        // A block is chained to the cipher block before it, so a part from the middle needs that
        // one too. The page's first block has none and passes null.
        const uint8_t* previous = first ? cipher.data() + (first - 1) * 16 : nullptr;
        DecipherBlocks(key, 5, first, previous, blocks.data(), blocks.size());
        EXPECT_TRUE(std::equal(blocks.begin(), blocks.end(), plain.begin() + first * 16)) << first;
    }
}

} // namespace
