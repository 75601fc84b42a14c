/*
 * Checks how device notices become wire bytes and are read back. Encoding tests fill a message
 * struct and compare the result with a body assembled by hand from wire::Body, while decoding
 * tests feed such a body through DecodeInto and inspect the struct. GPS, report and alarm records
 * travel as a complete inner body stored as the value of one outer entry. Several tests pin down
 * what a field holds when its key is absent or its value has the wrong width.
 */
#include "codec_test_util.h"
#include "sdk/messages/DeviceNotices.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using codectest::DecodeInto;
using codectest::Encode;
using codectest::ExpectSameBody;
using codectest::SetText;
using codectest::Val;

// Serves both as the expected encoding and as decoder input. Its values must match the ones the
// nesting test sets field by field, so change both together.
std::string GpsBody() {
    return wire::Body()
        .Add("Date", wire::I32(20240102))
        .Add("Time", wire::I32(123456))
        .Add("Lat", "22.5431")
        .Add("LatDir", "N")
        .Add("Lng", "114.0579")
        .Add("LngDir", "E")
        .Add("Speed", wire::F32(62.5f))
        .Add("Course", wire::F32(270.0f));
}

TEST(DeviceNotices, GpsNoticeNestsTheRecord) {
    DevGpsNtf ntf{};
    SetText(ntf.DevID, "T0001");
    ntf.GpsData.Date = 20240102;
    ntf.GpsData.Time = 123456;
    SetText(ntf.GpsData.Lat, "22.5431");
    ntf.GpsData.LatDir = 'N';
    SetText(ntf.GpsData.Lng, "114.0579");
    ntf.GpsData.LngDir = 'E';
    ntf.GpsData.Speed = 62.5f;
    ntf.GpsData.Course = 270.0f;
    ExpectSameBody(Encode(EncodeDevGpsNtf, ntf),
                   wire::Body().Add("DevID", "T0001").Add("GpsData", GpsBody()));

    // The two entries arrive in the opposite order to the encoder's, so this passes only if keys
    // are looked up by name.
    DevGpsNtf back{};
    DecodeInto(DecodeDevGpsNtf, wire::Body().Add("GpsData", GpsBody()).Add("DevID", "T0001"), back);
    // Comparing raw bytes also covers the space after each text's terminator, which has to stay
    // zero as it is in ntf.
    EXPECT_EQ(std::memcmp(&back, &ntf, sizeof ntf), 0);
}

TEST(DeviceNotices, MissingSpeedIsTheFloatSentinel) {
    const std::string gps = wire::Body().Add("Lat", "1").Add("Course", wire::F32(1.0f));
    DevGpsNtf ntf{};
    DecodeInto(DecodeDevGpsNtf, wire::Body().Add("DevID", "D").Add("GpsData", gps), ntf);
    // A float has 24 significant bits, so 4294967295 becomes 4294967296 when converted; that
    // rounded number is what an absent Speed reads as.
    EXPECT_EQ(Val(ntf.GpsData.Speed), 4294967296.0f);
    EXPECT_EQ(Val(ntf.GpsData.Course), 1.0f);
    // The cast keeps the comparison right whether plain char is signed (-1) or unsigned (255).
    EXPECT_EQ(Val(ntf.GpsData.LatDir), static_cast<char>(0xFF));
    EXPECT_EQ(Val(ntf.GpsData.Date), -1);
}

TEST(DeviceNotices, LatitudeOfTwentyFiveCharactersIsCutToNineteen) {
    const std::string gps = wire::Entry("Lat", std::string(25, '9'));
    DevGpsNtf ntf{};
    // Because the fill is nonzero, the terminator after the nineteenth character has to come from
    // the decoder; zeroed storage would have supplied one by itself.
    std::memset(&ntf, 0x55, sizeof ntf); // the neighbours must keep their bytes
    DecodeInto(DecodeDevGpsNtf, wire::Entry("GpsData", gps), ntf);
    EXPECT_EQ(std::string(ntf.GpsData.Lat), std::string(19, '9'));
    EXPECT_EQ(Val(ntf.GpsData.LatDir), static_cast<char>(0xFF)); // decoded as missing, not overrun
}

TEST(DeviceNotices, ReportWithoutItsRecordIsZeroed) {
    DevReportNtf ntf{};
    DecodeInto(DecodeDevReportNtf, wire::Entry("DevID", "T7"), ntf);
    EXPECT_STREQ(ntf.DevID, "T7");
    // A report that is absent as a whole ends up as zeros here, unlike a key absent inside a
    // present report, which reads as all one bits in the next test.
    const DevReportRecord zero{};
    EXPECT_EQ(std::memcmp(&ntf.Report, &zero, sizeof zero), 0);
}

TEST(DeviceNotices, ReportFieldsAndMissizedCounter) {
    // VideoFlux is given four bytes where the record's counters take eight. 5 << 33 is
    // 42949672960, too large for 32 bits, so TotalInFlux comes back right only if all eight bytes
    // are read.
    const std::string report = wire::Body()
                                   .Add("DevIP", wire::I32(0x0100007F))
                                   .Add("SD1Valid", wire::I8(1))
                                   .Add("SD1Total", wire::I32(32000))
                                   .Add("HDValid", wire::I8(0))
                                   .Add("TotalInFlux", wire::I64(int64_t{5} << 33))
                                   .Add("VideoFlux", wire::I32(12));
    DevReportNtf ntf{};
    DecodeInto(DecodeDevReportNtf, wire::Body().Add("DevID", "T7").Add("Report", report), ntf);
    EXPECT_EQ(Val(ntf.Report.DevIP), 0x0100007F);
    EXPECT_EQ(Val(ntf.Report.SD1Valid), 1);
    EXPECT_EQ(Val(ntf.Report.SD1Total), 32000);
    EXPECT_EQ(Val(ntf.Report.SD1Free), -1);
    EXPECT_EQ(Val(ntf.Report.HDValid), 0);
    EXPECT_EQ(Val(ntf.Report.SD2Valid), static_cast<char>(0xFF));
    EXPECT_EQ(Val(ntf.Report.TotalInFlux), int64_t{5} << 33);
    // The wrongly sized 12 is not widened but treated like the absent VoiceFlux. Both give
    // 4294967295, not -1, because only the low 32 bits of the missing value are set.
    EXPECT_EQ(Val(ntf.Report.VideoFlux), 4294967295LL);
    EXPECT_EQ(Val(ntf.Report.VoiceFlux), 4294967295LL);
}

TEST(DeviceNotices, ReportRecordKeysInOrder) {
    DevReportRecord r{};
    r.DevIP = 1;
    r.SD1Valid = 1;
    r.VoiceFlux = -2;
    const std::string body = codectest::EncodeRecord(EncodeDevReportRecord, r);
    auto entries = wire::Parse(body);
    ASSERT_TRUE(entries);
    const char* keys[] = {"DevIP",     "SD1Valid",    "SD1Total",     "SD1Free",   "SD2Valid",
                          "SD2Total",  "SD2Free",     "HDValid",      "HDTotal",   "HDFree",
                          "G3Signal",  "TotalInFlux", "TotalOutFlux", "CmdInFlux", "CmdOutFlux",
                          "VideoFlux", "DownFlux",    "VoiceFlux"};
    // The loop below indexes entries by position in keys, so a differing count has to end the test
    // first.
    ASSERT_EQ(entries->size(), std::size(keys));
    for (size_t i = 0; i < std::size(keys); ++i) {
        EXPECT_EQ((*entries)[i].first, keys[i]);
        // Positions 1, 4 and 7 are the one-byte Valid flags, the counters from TotalInFlux at 11
        // onward take eight bytes, and the rest take four.
        EXPECT_EQ((*entries)[i].second.size(), i == 1 || i == 4 || i == 7 ? 1u
                                               : i >= 11                  ? 8u
                                                                          : 4u)
            << keys[i];
    }
    EXPECT_EQ(entries->back().second, wire::I64(-2));
}

TEST(DeviceNotices, StateWithoutOnlineReadsAsMinusOne) {
    DevStateNtf ntf{};
    DecodeInto(DecodeDevStateNtf, wire::Entry("DevID", "T9"), ntf);
    EXPECT_EQ(Val(ntf.Online), -1);
    DevStateNtf on{};
    SetText(on.DevID, "T9");
    on.Online = 1;
    ExpectSameBody(Encode(EncodeDevStateNtf, on),
                   wire::Body().Add("DevID", "T9").Add("Online", wire::I32(1)));
}

TEST(DeviceNotices, AlarmNotice) {
    DevAlarmNtf ntf{};
    SetText(ntf.DevID, "A1");
    // Values are positional, so they follow the declaration order of the members: 3 has to land in
    // Type, 4 in Data and 5 in Sms.
    ntf.AlmData = {20240101, 235959, 3, 4, 5};
    ExpectSameBody(Encode(EncodeDevAlarmNtf, ntf),
                   wire::Body()
                       .Add("DevID", "A1")
                       .Add("AlmData", wire::Body()
                                           .Add("Date", wire::I32(20240101))
                                           .Add("Time", wire::I32(235959))
                                           .Add("Type", wire::I32(3))
                                           .Add("Data", wire::I32(4))
                                           .Add("Sms", wire::I32(5))));
}

} // namespace
