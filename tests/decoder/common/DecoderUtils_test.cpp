/*
 * Tests the decoder helpers: MD5 digests, 64-bit byte order, Exp-Golomb reading, the search for
 * the end of an H.264 access unit, the signal, debug printing, timed waiting and frame painting.
 * Expected values come from published vectors, hand-built byte strings or the md5sum program. The
 * timing tests install a manual clock that a second thread advances, so they do not depend on real
 * time; they join that thread and uninstall the clock before it goes out of scope. The painting
 * test draws into a memory bitmap and reads pixels back.
 */
#include "decoder/common/AccessUnitScan.h"
#include "decoder/common/CxSignal.h"
#include "decoder/common/DecoderUtils.h"

#include <platform/clock.h>
#include <platform/sync.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Md5Hex writes 32 digits and no terminator, so the string is built with an explicit length.
std::string Md5Of(const std::string& text) {
    char out[33] = {};
    Md5Hex(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), out);
    return std::string(out, 32);
}

TEST(Md5Hex, Rfc1321Vectors) {
    struct Row {
        std::string input;
        const char* digest;
    };
    // The million-character row is exactly 15625 blocks of 64 bytes, so its padding falls in a
    // block of its own.
    const Row rows[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Md5Of(row.input), row.digest) << row.input.size();
}

// The buffer is prefilled with '#' so that a stray NUL after the 32 digits would show. The lengths
// straddle the padding limit: MD5 appends one byte and an 8-byte length, so 55 bytes still fit one
// block (55 + 1 + 8 = 64) while 56 need a second; 119 and 120 repeat this one block later.
TEST(Md5Hex, WritesNoTerminatorAndAgreesWithMd5sum) {
    char out[34];
    std::memset(out, '#', sizeof out);
    Md5Hex(reinterpret_cast<const uint8_t*>("abc"), 3, out);
    EXPECT_EQ(out[32], '#');
    // Block boundaries: lengths around 55, 56, 64.
    for (int length : {55, 56, 57, 63, 64, 65, 119, 120, 128}) {
        std::string text;
        for (int i = 0; i < length; ++i)
            text.push_back(char('A' + i % 26));
        const std::string path = testing::TempDir() + "md5-" + std::to_string(length);
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        FILE* p = popen(("md5sum " + path).c_str(), "r");
        ASSERT_TRUE(p);
        char line[128] = {};
        ASSERT_TRUE(std::fgets(line, sizeof line, p));
        pclose(p);
        // md5sum prints the digest first and the file name after it, so the first 32 characters
        // are what is compared.
        EXPECT_EQ(Md5Of(text), std::string(line, 32)) << length;
        std::remove(path.c_str());
    }
}

// The expected reversal holds on a little-endian host, where network order is the opposite of
// memory order.
TEST(ByteOrder64, ReversesAllEightBytes) {
    const uint8_t stored[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint64_t value;
    std::memcpy(&value, stored, 8);
    const uint64_t host = NetToHost64(value);
    uint8_t bytes[8];
    std::memcpy(bytes, &host, 8);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8),
              (std::vector<uint8_t>{8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(HostToNet64(host), value);
    EXPECT_EQ(NetToHostDouble(HostToNetDouble(1234.5625)), 1234.5625);
    // 1.0 has the bit pattern 0x3FF0000000000000; with its bytes reversed it is
    // 0x000000000000F03F. The swapped double is a mere carrier of bytes, so it is compared by its
    // bits, not by value.
    const double d = HostToNetDouble(1.0);
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    EXPECT_EQ(bits, 0x000000000000F03Full);
}

TEST(ReadUe, ExpGolombCodesAndBoundedReads) {
    struct Row {
        std::vector<uint8_t> bytes;
        uint32_t value;
    };
    // A code is n zero bits, a one and n more bits, with the value 2^n - 1 plus those last bits.
    // 0x38 is 00111000: two zeros, a one, then 11, giving 3 + 3 = 6. Fifteen zeros followed by
    // zero bits give 2^15 - 1 = 0x7FFF.
    const Row rows[] = {
        {{0x80, 0, 0, 0}, 0},
        {{0x40, 0, 0, 0}, 1},
        {{0x60, 0, 0, 0}, 2},
        {{0x20, 0, 0, 0}, 3},
        {{0x38, 0, 0, 0}, 6},
        {{0x00, 0x01, 0x00, 0x00}, 0x7FFF}, // 15 zeros, a one, 15 zero bits
        // Nothing but zero bits holds no code.
        {{0, 0, 0, 0}, 0xFFFFFFFFu},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ReadUe(row.bytes.data(), row.bytes.size()), row.value);
    // Near the end of a buffer the missing bytes read as zero: no read past it.
    const std::vector<uint8_t> one = {0x40};
    EXPECT_EQ(ReadUe(one.data(), one.size()), 1u);
    // Empty input gives the same no-code result as a buffer of zeros.
    EXPECT_EQ(ReadUe(nullptr, 0), 0xFFFFFFFFu);
}

// Builds a unit with a 4-byte start code: the vector starts zeroed, so setting byte 3 to 1 gives
// 00 00 00 01, followed by the header and body.
std::vector<uint8_t> Nal(uint8_t header, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> out(5 + body.size());
    out[3] = 1;
    out[4] = header;
    std::copy(body.begin(), body.end(), out.begin() + 5);
    return out;
}

TEST(FindAccessUnitEnd, EndsAtTheNextPictureOrParameterSet) {
    // The low five bits of the header are the unit type: 0x67 is a sequence parameter set (7),
    // 0x68 a picture parameter set (8), 0x65 an IDR slice (5) and 0x41 a non-IDR slice (1). The
    // slice body opens with first_mb_in_slice; 0x9A begins with a one bit, so p0 has 0 and starts
    // a new picture.
    const auto sps = Nal(0x67, {0x42, 0, 0x1e, 0xAA});
    const auto pps = Nal(0x68, {0xCE, 0x3C, 0x80});
    const auto idr0 = Nal(0x65, {0x88, 0x84, 0x21}); // first_mb_in_slice 0
    const auto idr1 = Nal(0x65, {0x20, 0x84, 0x21}); // first_mb_in_slice 3
    const auto p0 = Nal(0x41, {0x9A, 0x10, 0x20});
    struct Row {
        std::vector<std::vector<uint8_t>> nals;
        int32_t result;
        size_t endAfter; // NAL units in the first access unit
    };
    const Row rows[] = {
        {{idr0, idr0}, 0, 1},               // two pictures of one slice each
        {{sps, pps, idr0, idr1, p0}, 0, 4}, // parameter sets belong to the unit they open
        {{idr0, idr1, sps}, 0, 2},
        {{idr0, idr1}, -1, 2}, // no end within the data
    };
    for (const Row& row : rows) {
        std::vector<uint8_t> data;
        size_t expectedEnd = 0;
        for (size_t i = 0; i < row.nals.size(); ++i) {
            // Taken before the unit is appended, so it is the offset where the next access unit
            // begins. In the second row that is 9 + 8 + 8 + 8 = 33, and the scan should report 34.
            if (i == row.endAfter)
                expectedEnd = data.size();
            data.insert(data.end(), row.nals[i].begin(), row.nals[i].end());
        }
        if (row.endAfter == row.nals.size())
            expectedEnd = data.size();
        AccessUnitScan scan;
        EXPECT_EQ(FindAccessUnitEnd(data.data(), uint32_t(data.size()), &scan), row.result);
        // The end is the start of the 3-byte start code; a 4-byte one keeps its leading zero.
        if (row.result == 0)
            EXPECT_EQ(size_t(scan.End), expectedEnd + 1);
        else
            EXPECT_EQ(size_t(scan.End), expectedEnd);
    }
    AccessUnitScan scan;
    EXPECT_EQ(FindAccessUnitEnd(nullptr, 100, &scan), -1);
    // A start code and a header byte with no payload are not enough to find an end.
    const uint8_t four[4] = {0, 0, 1, 0x65};
    EXPECT_EQ(FindAccessUnitEnd(four, 4, &scan), -1);
}

// The data holds no start code and is longer than the limit, so the scan gives up at 0x80000 and
// still reports an end, 4 bytes short of it, instead of -1.
TEST(FindAccessUnitEnd, StopsAtTheScanLimit) {
    std::vector<uint8_t> data(0x90000, 0xFF);
    AccessUnitScan scan;
    EXPECT_EQ(FindAccessUnitEnd(data.data(), uint32_t(data.size()), &scan), 0);
    EXPECT_EQ(scan.End, int32_t(0x80000 - 4));
}

TEST(CxSignal, SetReleasesOneWaitAndFailureIsNotSuccess) {
    plat::ManualClock clock;
    plat::SetClock(&clock);
    CxSignal signal;
    signal.Set();
    // The signal is already set, so even an infinite wait returns at once, and that wait uses the
    // signal up.
    EXPECT_TRUE(signal.Wait(INFINITE));
    // Auto reset: the next wait times out (on the manual clock).
    std::thread advance([&] {
        // The clock may move only once the main thread is waiting. If it advanced earlier, the 10
        // ms would pass before the wait began and nothing would end it.
        while (plat::detail::ManualClockWaiters() == 0)
            std::this_thread::yield();
        clock.AdvanceMs(10);
    });
    EXPECT_FALSE(signal.Wait(10));
    advance.join();
    plat::SetClock(nullptr);
}

TEST(DebugPrint, CutsLongMessages) {
    const std::string longText(5000, 'x');
    // The result is the length after cutting, one less than the buffer to leave room for the NUL.
    // The short message, "42-ok" and a newline, counts 6.
    EXPECT_EQ(DebugPrint("%s", longText.c_str()), int(kDebugPrintBufferBytes - 1));
    EXPECT_EQ(DebugPrint("%d-%s", 42, "ok\n"), 6);
}

TEST(WaitMilliseconds, WaitsOnThePerformanceCounter) {
    plat::ManualClock clock;
    plat::SetClock(&clock);
    std::atomic<bool> done{false};
    // The main thread is busy inside the wait, so this one keeps the clock moving until told to
    // stop. The clock can run past 5 ms before the wait notices, hence a lower bound and not an
    // exact value.
    std::thread advance([&] {
        while (!done) {
            clock.AdvanceMs(1);
            std::this_thread::yield();
        }
    });
    EXPECT_GE(WaitMilliseconds(5), 5u);
    done = true;
    advance.join();
    plat::SetClock(nullptr);
}

} // namespace

namespace {

// A 16 by 16 frame at (2, 2) has edges on rows and columns 2, 3, 16 and 17. Where colours meet in
// a corner the dark one wins: (16, 2) and (2, 17) are dark, while (15, 3) is still light.
TEST(PaintFrame, TwoPixelEdgesInTwoColoursAndTheBackgroundColourSet) {
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = 20;
    info.bmiHeader.biHeight = 20;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    // A new memory DC holds just a 1 by 1 monochrome bitmap; the 32-bit one lets the colours be
    // read back exactly.
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const COLORREF white = RGB(255, 255, 255), dark = RGB(10, 20, 30), light = RGB(200, 210, 220);
    PaintBand(dc, 0, 0, 20, 20, white);
    PaintFrame(dc, 2, 2, 16, 16, light, dark);
    // SetBkColor returns the previous background colour, which shows what the painting left set in
    // the DC.
    EXPECT_EQ(SetBkColor(dc, white), dark); // the last band's colour
    // (x, y) -> colour: the frame spans x, y in [2, 18).
    const struct {
        int x, y;
        COLORREF colour;
    } cases[] = {{2, 2, light},  {3, 10, light},  {15, 3, light},  {10, 2, light}, {16, 2, dark},
                 {17, 10, dark}, {10, 16, dark},  {2, 17, dark},   {4, 4, white},  {15, 15, white},
                 {1, 1, white},  {18, 18, white}, {18, 10, white}, {10, 18, white}};
    for (const auto& c : cases)
        EXPECT_EQ(GetPixel(dc, c.x, c.y), c.colour) << c.x << "," << c.y;
    // A bitmap cannot be deleted properly while it is selected into a DC, so the old one goes back
    // first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

} // namespace
