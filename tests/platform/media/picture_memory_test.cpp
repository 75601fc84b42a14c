/*
 * Checks the reuse of picture buffers: one given back is kept and serves a later request of the
 * same size, directly or through a container's allocator. What is kept carries over from one test
 * to the next, so counts are compared with an earlier reading or with the limit, not with zero.
 */
#include <platform/media/picture_memory.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// 1,216,512 bytes, large enough to be kept when given back, unlike the 100 bytes below.
constexpr size_t kPicture = 704 * 576 * 3;

TEST(PictureMemory, AGivenBackBufferServesTheNextRequestOfItsSize) {
    uint8_t* first = plat::TakePictureMemory(kPicture);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 64, 0u);
    first[0] = 1;
    first[kPicture - 1] = 2; // the whole size is usable
    const size_t kept = plat::PictureMemoryKept();
    plat::GivePictureMemory(first, kPicture);
    EXPECT_EQ(plat::PictureMemoryKept(), kept + kPicture);
    // Another size does not take it.
    uint8_t* other = plat::TakePictureMemory(kPicture + 64);
    EXPECT_NE(other, first);
    EXPECT_EQ(plat::TakePictureMemory(kPicture), first);
    EXPECT_EQ(plat::PictureMemoryKept(), kept);
    plat::GivePictureMemory(other, kPicture + 64);
    plat::GivePictureMemory(first, kPicture);
}

TEST(PictureMemory, SmallBuffersAreNotKept) {
    const size_t kept = plat::PictureMemoryKept();
    uint8_t* small = plat::TakePictureMemory(100);
    ASSERT_NE(small, nullptr);
    plat::GivePictureMemory(small, 100);
    EXPECT_EQ(plat::PictureMemoryKept(), kept);
    // The size is one that would be kept, so only the null pointer can leave the count unchanged.
    plat::GivePictureMemory(nullptr, kPicture); // nothing to give
    EXPECT_EQ(plat::PictureMemoryKept(), kept);
}

TEST(PictureMemory, WhatIsKeptStaysUnderTheLimitOldestFreedFirst) {
    const size_t size = 8u * 1024 * 1024;
    std::vector<uint8_t*> taken;
    for (size_t i = 0; i < plat::kPictureMemoryKept / size + 4; ++i)
        taken.push_back(plat::TakePictureMemory(size));
    // All buffers are out before the first returns; giving each back at once would reuse one and
    // never reach the limit.
    for (uint8_t* p : taken)
        plat::GivePictureMemory(p, size);
    EXPECT_LE(plat::PictureMemoryKept(), plat::kPictureMemoryKept);
    // The newest is handed out first.
    EXPECT_EQ(plat::TakePictureMemory(size), taken.back());
    plat::GivePictureMemory(taken.back(), size);
}

TEST(PictureMemory, ContainersGrowWithoutClearing) {
    uint8_t* at = nullptr;
    {
        std::vector<uint8_t, plat::PictureAllocator<uint8_t>> bytes;
        bytes.resize(kPicture);
        std::fill(bytes.begin(), bytes.end(), uint8_t(7));
        // Only the address leaves the block, where the vector's end gives its memory back.
        at = bytes.data();
    }
    std::vector<uint8_t, plat::PictureAllocator<uint8_t>> again;
    again.resize(kPicture);
    // The same memory, as it was left: resize wrote nothing.
    ASSERT_EQ(again.data(), at);
    // Elements value-initialised by resize, as with std::allocator, would read 0 here.
    EXPECT_EQ(again[0], 7);
    EXPECT_EQ(again[kPicture - 1], 7);
}

} // namespace
