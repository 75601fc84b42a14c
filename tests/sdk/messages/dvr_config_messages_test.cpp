/*
 * Checks the recorder configuration record and the messages that get, set and reset it. The record
 * encodes to 98 entries whose keys, order and widths are listed independently in WireKeys and
 * compared with the encoder's output. The get reply spreads these entries flat beside its own,
 * while the set request nests them as one inner body under Param. That difference decides what
 * happens when the record is absent: flat fields take their missing values, a nested record keeps
 * what it held.
 */
#include "codec_test_util.h"
#include "sdk/messages/DvrConfigMessages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using codectest::DecodeInto;
using codectest::Encode;
using codectest::EncodeRecord;
using codectest::ExpectSameBody;
using codectest::SetText;
using codectest::Val;

// The record's keys in wire order with their widths (0: text), written out from the layout.
std::vector<std::pair<std::string, int>> WireKeys() {
    // The order matters as much as the names, because the expected body is built by walking this
    // list. A width of 0 marks a text, whose value the caller has to supply.
    std::vector<std::pair<std::string, int>> keys = {
        {"DateFormat", 4},  {"ZoneInfo", 4},    {"VerifyTime", 4}, {"CarNum", 0},
        {"DevID", 0},       {"PwrMode", 4},     {"DelayShut", 4},  {"DelayTime", 4},
        {"PwrOnTime", 4},   {"PwrOffTime", 4},  {"ServerIP", 0},   {"ServerPort", 2},
        {"G3NetType", 2},   {"VideoType", 4},   {"RecordMode", 4}, {"SplitTime", 4},
        {"AutoRewrite", 4}, {"BitRateType", 4}, {"AlmPreTime", 4}, {"AlmDelayTime", 4},
    };
    // Produces MainCH1_VR, MainCH1_RV, MainCH1_RA, MainCH1_RS, then the same for channels 2 to 4:
    // 16 keys.
    for (char c = '1'; c <= '4'; ++c)
        for (const char* s : {"_VR", "_RV", "_RA", "_RS"})
            keys.push_back({std::string("MainCH") + c + s, 4});
    keys.push_back({"MainPub_FR", 1});
    keys.push_back({"MainPub_PL", 1});
    // Unlike the main channels, which share one MainPub_FR, each sub channel has its own one-byte
    // _FR, placed between two four-byte values.
    for (char c = '1'; c <= '4'; ++c) {
        keys.push_back({std::string("SubCH") + c + "_VR", 4});
        keys.push_back({std::string("SubCH") + c + "_RS", 4});
        keys.push_back({std::string("SubCH") + c + "_FR", 1});
        keys.push_back({std::string("SubCH") + c + "_RA", 4});
    }
    // The days go out as E, 1 to 6, then 0, not in plain numeric order. Wrapping the literal in
    // std::string matters: looping over the bare array would also visit its terminating zero and
    // add four bogus keys.
    for (char d : std::string("E1234560"))
        for (const char* s : {"_Start1", "_Stop1", "_Start2", "_Stop2"})
            keys.push_back({std::string("RecDay") + d + s, 4});
    for (char c = '1'; c <= '4'; ++c)
        for (const char* s : {"_Enable", "_Trigger", "_Record"})
            keys.push_back({std::string("Sensor") + c + s, 4});
    return keys;
}

TEST(DvrConfigMessages, TheSpecByteVectors) {
    DvrConfigRecord record{};
    record.ServerPort = 8000;
    record.MainPub_FR = 25;
    const std::string body = EncodeRecord(EncodeDvrConfigRecord, record);
    // 8000 is 0x1F40 and goes out low byte first as 40 1F. The entry takes 2 + 10 + 2 + 2 = 16
    // bytes, and the explicit length keeps the embedded zeros from cutting the string short.
    const std::string port("\x0A\x00ServerPort\x02\x00\x40\x1F", 16);
    const std::string fr("\x0A\x00MainPub_FR\x01\x00\x19", 15);
    EXPECT_NE(body.find(port), std::string::npos) << wire::Hex(body);
    EXPECT_NE(body.find(fr), std::string::npos) << wire::Hex(body);
}

TEST(DvrConfigMessages, RecordGoesOutInWireOrderWithoutReservedBytes) {
    DvrConfigRecord record{};
    std::memset(&record, 0x11, sizeof record); // every int 0x11111111, the reserved bytes too
    SetText(record.CarNum, "A12345");
    SetText(record.DevID, "T0001");
    SetText(record.ServerIP, "10.0.0.1");
    // Two different values for neighbouring keys of equal width; with the common fill in both,
    // swapped values would go unnoticed.
    record.MainCH1_RV = 5;
    record.MainCH1_VR = 7;
    wire::Body expected;
    for (const auto& [key, width] : WireKeys()) {
        std::string value;
        if (key == "CarNum")
            value = "A12345";
        else if (key == "DevID")
            value = "T0001";
        else if (key == "ServerIP")
            value = "10.0.0.1";
        else if (key == "MainCH1_RV")
            value = wire::I32(5);
        else if (key == "MainCH1_VR")
            value = wire::I32(7);
        else
            value = std::string(width, '\x11');
        expected.Add(key, value);
    }
    // 20 single keys, 16 for the main channels, 2 shared ones, 16 for the sub channels, 32 for the
    // days and 12 for the sensors make 98.
    ASSERT_EQ(WireKeys().size(), 98u);
    const std::string body = EncodeRecord(EncodeDvrConfigRecord, record);
    ExpectSameBody(body, expected);

    // Back again: every carried field as sent, the reserved bytes zero.
    DvrConfigRecord back{};
    bsp::BStruct reader;
    // Decoding makes sense only on a reader that accepted the body, so a failure stops the test
    // here.
    ASSERT_TRUE(reader.InitRead(body.data(), static_cast<int>(body.size())));
    DecodeDvrConfigRecord(&reader, &back);
    EXPECT_EQ(Val(back.MainCH1_RV), 5);
    EXPECT_EQ(Val(back.MainCH1_VR), 7);
    EXPECT_EQ(Val(back.SubCH3_FR), 0x11);
    EXPECT_STREQ(back.ServerIP, "10.0.0.1");
    // The source held 0x11 in these bytes. Zeros in the zero-initialised copy show that they were
    // neither sent nor filled in by the decoder.
    for (const uint8_t* pad :
         {back.SubCH1_Reserved, back.SubCH2_Reserved, back.SubCH3_Reserved, back.SubCH4_Reserved})
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(pad), 3), std::string(3, '\0'));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.Reserved), 96), std::string(96, '\0'));
}

TEST(DvrConfigMessages, EncodedSizeBounds) {
    DvrConfigRecord empty{};
    // 98 entries need 4 length bytes each (392), the key names add 1110 and the fixed-width values
    // 358, which gives 1860. The three empty texts still cost their keys and lengths. Adding or
    // renaming a key changes this sum.
    EXPECT_EQ(EncodeRecord(EncodeDvrConfigRecord, empty).size(), 1860u);
    DvrConfigRecord full{};
    // Filling one byte less than the array leaves the last zero in place as the terminator.
    std::memset(full.CarNum, 'c', sizeof full.CarNum - 1);
    std::memset(full.DevID, 'd', sizeof full.DevID - 1);
    std::memset(full.ServerIP, 'i', sizeof full.ServerIP - 1);
    // The longest three texts add 169 characters to the empty size: 1860 + 169 = 2029.
    EXPECT_EQ(EncodeRecord(EncodeDvrConfigRecord, full).size(), 2029u);
}

TEST(DvrConfigMessages, GetReplyWithoutTheRecordGivesTheMissingValues) {
    GetDvrConfigRsp rsp{};
    DecodeInto(DecodeGetDvrConfigRsp,
               wire::Body().Add("TaskID", wire::I32(1)).Add("ErrCode", wire::I32(0)), rsp);
    EXPECT_EQ(Val(rsp.ErrCode), 0);
    const DvrConfigRecord& c = rsp.Config;
    EXPECT_EQ(Val(c.DateFormat), -1);
    EXPECT_EQ(Val(c.Sensor4_Record), -1);
    // The missing value is all one bits cut to the field's width: -1 for the signed integers,
    // 65535 for unsigned 16-bit fields, 255 for single bytes.
    EXPECT_EQ(Val(c.ServerPort), 65535);
    EXPECT_EQ(Val(c.G3NetType), 65535);
    for (uint8_t v :
         {c.MainPub_FR, c.MainPub_PL, c.SubCH1_FR, c.SubCH2_FR, c.SubCH3_FR, c.SubCH4_FR})
        EXPECT_EQ(v, 255);
    EXPECT_STREQ(c.CarNum, "");
    EXPECT_STREQ(c.ServerIP, "");
    // A port of 65535 on the wire reads the same as a missing one.
    GetDvrConfigRsp max{};
    DecodeInto(DecodeGetDvrConfigRsp, wire::Entry("ServerPort", wire::I16(65535)), max);
    EXPECT_EQ(Val(max.Config.ServerPort), 65535);
}

TEST(DvrConfigMessages, GetReplyIsFlatAndCarriesNoOwnDevID) {
    GetDvrConfigRsp rsp{};
    rsp.TaskID = 3;
    rsp.ErrCode = 0;
    SetText(rsp.DevID, "ignored");
    SetText(rsp.Config.DevID, "T0001");
    const std::string body = Encode(EncodeGetDvrConfigRsp, rsp);
    auto entries = wire::Parse(body);
    ASSERT_TRUE(entries);
    // TaskID and ErrCode plus the record's 98 entries. The reply's own DevID would have made it
    // 101.
    ASSERT_EQ(entries->size(), 100u);
    EXPECT_EQ((*entries)[0].first, "TaskID");
    EXPECT_EQ((*entries)[1].first, "ErrCode");
    EXPECT_EQ((*entries)[2].first, "DateFormat");
    GetDvrConfigRsp back{};
    DecodeInto(DecodeGetDvrConfigRsp, body, back);
    // The body does contain a DevID key, but in a flat reply it belongs to the record, so the
    // outer field has to stay empty.
    EXPECT_STREQ(back.DevID, "");
    EXPECT_STREQ(back.Config.DevID, "T0001");
}

TEST(DvrConfigMessages, SetRequestNestsTheRecordUnderParam) {
    SetDvrConfigReq req{};
    SetText(req.Token, "tk");
    SetText(req.UsrID, "u1");
    SetText(req.DevID, "T1");
    req.Param.ServerPort = 8000;
    const std::string body = Encode(EncodeSetDvrConfigReq, req);
    // Inside Param the record has a DevID entry of its own. Nesting keeps it apart from the
    // request's DevID, which names T1 while the inner one is empty.
    ExpectSameBody(body, wire::Body()
                             .Add("TaskID", wire::I32(0))
                             .Add("Token", "tk")
                             .Add("UsrID", "u1")
                             .Add("DevID", "T1")
                             .Add("Param", EncodeRecord(EncodeDvrConfigRecord, req.Param)));

    SetDvrConfigReq noParam{};
    // Set beforehand so that a decoder writing missing values would be caught: without a Param
    // entry the record is left alone and the 8 survives.
    noParam.Param.ZoneInfo = 8;
    DecodeInto(DecodeSetDvrConfigReq, wire::Body().Add("DevID", "T1"), noParam);
    EXPECT_EQ(Val(noParam.Param.ZoneInfo), 8);
}

TEST(DvrConfigMessages, ResetWritesUsrIDBeforeToken) {
    ResetDvrConfigReq req{};
    SetText(req.Token, "tk");
    SetText(req.UsrID, "u1");
    SetText(req.DevID, "T1");
    // The reset request puts UsrID ahead of Token, the reverse of the get request below. Aligning
    // the two encoders would change the bytes sent.
    ExpectSameBody(Encode(EncodeResetDvrConfigReq, req), wire::Body()
                                                             .Add("TaskID", wire::I32(0))
                                                             .Add("UsrID", "u1")
                                                             .Add("Token", "tk")
                                                             .Add("DevID", "T1"));
    GetDvrConfigReq get{};
    SetText(get.Token, "tk");
    SetText(get.UsrID, "u1");
    SetText(get.DevID, "T1");
    ExpectSameBody(Encode(EncodeGetDvrConfigReq, get), wire::Body()
                                                           .Add("TaskID", wire::I32(0))
                                                           .Add("Token", "tk")
                                                           .Add("UsrID", "u1")
                                                           .Add("DevID", "T1"));
}

TEST(DvrConfigMessages, SetAndResetReplies) {
    SetDvrConfigRsp set{};
    DecodeInto(
        DecodeSetDvrConfigRsp,
        wire::Body().Add("ErrCode", wire::I32(-2)).Add("DevID", "T1").Add("TaskID", wire::I32(4)),
        set);
    // A negative code has to keep its sign through the four-byte value.
    EXPECT_EQ(Val(set.ErrCode), -2);
    EXPECT_STREQ(set.DevID, "T1");
    EXPECT_EQ(Val(set.TaskID), 4);
    ResetDvrConfigRsp reset{};
    DecodeInto(DecodeResetDvrConfigRsp, "", reset);
    EXPECT_EQ(Val(reset.ErrCode), -1);
}

} // namespace
