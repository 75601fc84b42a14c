/*
 * Checks the conversions between raw recorded bytes and the values used for playback. Fixed-width
 * GPS text is parsed first as single numbers, then as whole 40-byte payloads that become a packed
 * record. The remaining tests cover copying a channel name out of a fixed field, scaling the frame
 * interval by play speed, and splitting a frame type into kind and channel.
 */
#include "decoder/common/MediaFormat.h"

#include <gtest/gtest.h>

#include "support/DecimalCommaLocale.h"

#include <clocale>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct NumberCase {
    const char* text;
    // Passed separately from the text because a field need not end in a NUL: "12.5" with length 2
    // must give 12, although more digits follow.
    size_t length;
    double expected;
};

class GpsNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(GpsNumberTest, ParsesLikeTheRuntimeConversion) {
    const NumberCase& c = GetParam();
    EXPECT_DOUBLE_EQ(ParseGpsNumber(c.text, c.length), c.expected) << '"' << c.text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Table, GpsNumberTest,
    ::testing::Values(NumberCase{"11356.1234", 10, 11356.1234},
                      NumberCase{"          ", 10, 0.0},        // no digits
                      NumberCase{"   2232.56", 10, 2232.56},    // leading spaces skipped
                      NumberCase{"002232.5678", 11, 2232.5678}, // zero-padded
                      NumberCase{"2232.5678NN", 11, 2232.5678}, // stops at the first bad char
                      NumberCase{"-0113.5000", 10, -113.5},     // signed
                      NumberCase{"+12.5", 5, 12.5},             //
                      NumberCase{"1.5e2xyz", 8, 150.0},         // exponent
                      NumberCase{"7e", 2, 7.0},                 // dangling exponent ignored
                      NumberCase{"12.5", 2, 12.0},              // the field length bounds it
                      NumberCase{"12\0"
                                 "99",
                                 5, 12.0},                // NUL ends the text
                      NumberCase{".", 1, 0.0},            //
                      NumberCase{"-.", 2, 0.0},           //
                      NumberCase{".25", 3, 0.25},         //
                      NumberCase{"\t\n 9", 4, 9.0},       //
                      NumberCase{"1e999", 5, HUGE_VAL})); // out of range like strtod

using GpsNumberUnderDecimalComma = qeltest::DecimalCommaLocale;

TEST_F(GpsNumberUnderDecimalComma, IgnoresTheProcessLocale) {
    EXPECT_DOUBLE_EQ(ParseGpsNumber("11356.1234", 10), 11356.1234);
    // The comma is an ordinary bad character here and ends the number at 11356. A conversion that
    // followed the locale would read it as the decimal point.
    EXPECT_DOUBLE_EQ(ParseGpsNumber("11356,1234", 10), 11356.0);
}

std::vector<uint8_t> Payload(const char* text40) {
    // Bytes the text doesn't reach stay zero, and no terminator is copied.
    std::vector<uint8_t> p(40, 0);
    std::memcpy(p.data(), text40, std::min<size_t>(40, std::strlen(text40)));
    return p;
}

// The payload holds marks at 0, 11 and 23, longitude text at 1 to 10, latitude text at 12 to 22, a
// float at 24 and 12 more bytes from 28. In the record the two texts shrink to 8-byte doubles, so
// the later fields move down: the float to 19 and the tail to 23.
TEST(GpsPayload, FieldsLandAtTheirOffsets) {
    std::vector<uint8_t> p = Payload("A11356.1234E02232.56780N");
    const float speed = 12.5f;
    std::memcpy(p.data() + 24, &speed, 4);
    // Each tail byte holds its own payload offset, so a shifted copy would show.
    for (int i = 28; i < 40; ++i)
        p[i] = static_cast<uint8_t>(i);

    GpsRecord r;
    ParseGpsPayload(p.data(), p.size(), &r);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&r);
    EXPECT_EQ(bytes[0], 'A');
    EXPECT_EQ(bytes[9], 'E');
    EXPECT_EQ(bytes[18], 'N');
    double lon, lat;
    std::memcpy(&lon, bytes + 1, 8);
    std::memcpy(&lat, bytes + 10, 8);
    EXPECT_DOUBLE_EQ(lon, 11356.1234);
    EXPECT_DOUBLE_EQ(lat, 2232.5678);
    float readSpeed;
    std::memcpy(&readSpeed, bytes + 19, 4);
    EXPECT_FLOAT_EQ(readSpeed, 12.5f);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(bytes[23 + i], 28 + i);
}

TEST(GpsPayload, BlankNumbersAreZero) {
    std::vector<uint8_t> p = Payload("V          W           S");
    GpsRecord r;
    ParseGpsPayload(p.data(), p.size(), &r);
    // The record is packed: its doubles are copied out, not bound by reference.
    const double longitude = r.Longitude, latitude = r.Latitude;
    EXPECT_EQ(r.Mark1, 'V');
    EXPECT_EQ(longitude, 0.0);
    EXPECT_EQ(latitude, 0.0);
}

TEST(GpsPayload, ShortPayloadReadsNothingPastItsLength) {
    // Only 13 bytes: the latitude field holds one digit, everything after it reads as zero.
    std::vector<uint8_t> p = Payload("A11356.1234E7999999999N");
    GpsRecord r;
    // Latitude starts at offset 12, so a length of 13 admits only the 7. The nines after it are
    // really in the buffer and would change the result if read.
    ParseGpsPayload(p.data(), 13, &r);
    const double longitude = r.Longitude, latitude = r.Latitude;
    EXPECT_DOUBLE_EQ(longitude, 11356.1234);
    EXPECT_DOUBLE_EQ(latitude, 7.0);
    EXPECT_EQ(r.Mark3, 0);
    GpsRecord none;
    ParseGpsPayload(nullptr, 40, &none);
    const double nothing = none.Longitude;
    EXPECT_EQ(nothing, 0.0);
}

TEST(RecordName, IsCutInsideTheRecord) {
    char name[20];
    std::memset(name, 'x', sizeof(name)); // no NUL at all
    char out[20];
    CopyRecordName(name, sizeof(name), out, sizeof(out));
    EXPECT_EQ(std::string(out), std::string(19, 'x'));

    char shortName[20] = "CH01";
    // The fill makes the check of the last byte meaningful, since EXPECT_STREQ stops at the first
    // NUL.
    std::memset(out, 'z', sizeof(out));
    CopyRecordName(shortName, sizeof(shortName), out, sizeof(out));
    EXPECT_STREQ(out, "CH01");
    EXPECT_EQ(out[19], 0);
}

// Positive levels halve the interval once per step and negative ones double it: 40 at level 4 is
// 2.5, cut to 2, and at -4 it is 640. Levels 5 and -5 are outside the range and give the third
// argument, 33.
TEST(SpeedLevel, ShiftsTheBaseInterval) {
    struct Row {
        PlaySpeedLevel level;
        uint32_t expected;
    } rows[] = {{0, 40}, {1, 20}, {2, 10}, {4, 2}, {-1, 80}, {-4, 640}, {5, 33}, {-5, 33}};
    for (const Row& row : rows)
        EXPECT_EQ(FrameIntervalForSpeed(40, row.level, 33), row.expected) << row.level;
}

// A type of 1 becomes 0x10, which leaves the low nibble for the channel: 0x13 is video on channel
// 3.
TEST(FrameType, OldVersionsMoveTheKindToTheHighNibble) {
    EXPECT_EQ(NormaliseV1Type(1), 0x10);
    EXPECT_EQ(NormaliseV1Type(2), 0x20);
    EXPECT_EQ(NormaliseV1Type(4), 0x40);
    EXPECT_EQ(FrameKind(0x13), kFrameKindVideo);
    EXPECT_EQ(FrameChannel(0x13), 3);
}

} // namespace
