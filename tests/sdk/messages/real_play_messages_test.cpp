/*
 * Pins how the live-view and camera-control messages are laid out, both as binary name/value
 * bodies and as XML. Requests are filled through FillHead, encoded, and compared with bodies built
 * by the independent wire helpers; replies and notices go the other way, from hand-built bytes
 * into a struct. The last test runs the XML converters on the same kinds of message.
 */
#include "codec_test_util.h"
#include "sdk/messages/RealPlayMessages.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using codectest::DecodeInto;
using codectest::Encode;
using codectest::ExpectSameBody;
using codectest::SetText;
using codectest::Val;

template <class M> void FillHead(M& m) {
    SetText(m.Token, "tk");
    SetText(m.UsrID, "u1");
}

// TaskID is not set here, yet it is expected as the first entry with value 0, so an unset task
// number still goes on the wire.
TEST(RealPlayMessages, StartAndStopWriteTokenBeforeUsrID) {
    StartRealPlayReq start{};
    FillHead(start);
    SetText(start.DevID, "T1");
    start.DevPort = 2;
    const std::string expected = wire::Body()
                                     .Add("TaskID", wire::I32(0))
                                     .Add("Token", "tk")
                                     .Add("UsrID", "u1")
                                     .Add("DevID", "T1")
                                     .Add("DevPort", wire::I32(2));
    ExpectSameBody(Encode(EncodeStartRealPlayReq, start), expected);
    StopRealPlayReq stop{};
    // Assigning through a StartRealPlayReq reference fills that whole part of the stop request at
    // once, which is why one expected body can serve both encoders.
    static_cast<StartRealPlayReq&>(stop) = start;
    ExpectSameBody(Encode(EncodeStopRealPlayReq, stop), expected);
}

TEST(RealPlayMessages, ReadyAndPtzControl) {
    RealPlayReadyReq ready{};
    FillHead(ready);
    ready.CamHandle = 7;
    ExpectSameBody(
        Encode(EncodeRealPlayReadyReq, ready),
        wire::Body().Add("Token", "tk").Add("UsrID", "u1").Add("CamHandle", wire::I32(7)));

    PTZControlReq ptz{};
    FillHead(ptz);
    SetText(ptz.DevID, "T1");
    ptz.DevPort = 3;
    const std::string expected = wire::Body()
                                     .Add("Token", "tk")
                                     .Add("UsrID", "u1")
                                     .Add("DevID", "T1")
                                     .Add("DevPort", wire::I32(3));
    ExpectSameBody(Encode(EncodePTZControlReq, ptz), expected);
    PTZControlWithSpeedReq speed{};
    static_cast<PTZControlReq&>(speed) = ptz;
    ExpectSameBody(Encode(EncodePTZControlWithSpeedReq, speed), expected);
}

TEST(RealPlayMessages, PresetAndCruiseHaveEmptyBodies) {
    PTZPresetReq preset{};
    FillHead(preset);
    SetText(preset.DevID, "T1");
    preset.DevPort = 4;
    // The fields are set on purpose: an empty struct could not show that the encoder leaves them
    // out.
    EXPECT_EQ(Encode(EncodePTZPresetReq, preset), "");
    PTZCruiseReq cruise{};
    static_cast<PTZControlReq&>(cruise) = preset;
    EXPECT_EQ(Encode(EncodePTZCruiseReq, cruise), "");
    PTZPresetReq back{};
    // The body does carry DevPort 4, but the field stays 0, so the preset decoder takes nothing
    // from it, in line with the empty body its encoder writes.
    DecodeInto(DecodePTZPresetReq, wire::Entry("DevPort", wire::I32(4)), back);
    EXPECT_EQ(Val(back.DevPort), 0);
}

TEST(RealPlayMessages, StartReplyReadsByName) {
    StartRealPlayRsp rsp{};
    // The entries come in a different order from the struct's fields (TaskID is last here, first
    // there), so a decoder that went by position would fail.
    DecodeInto(DecodeStartRealPlayRsp,
               wire::Body()
                   .Add("CamHandle", wire::I32(7))
                   .Add("DevPort", wire::I32(1))
                   .Add("DevID", "T1")
                   .Add("ErrCode", wire::I32(0))
                   .Add("TaskID", wire::I32(99)),
               rsp);
    EXPECT_EQ(Val(rsp.TaskID), 99);
    EXPECT_EQ(Val(rsp.ErrCode), 0);
    EXPECT_STREQ(rsp.DevID, "T1");
    EXPECT_EQ(Val(rsp.DevPort), 1);
    EXPECT_EQ(Val(rsp.CamHandle), 7);

    StartRealPlayRsp bare{};
    // The struct starts zeroed, so the -1 values below must come from the decoder: a missing
    // number becomes -1 and a missing text becomes empty. A lost ErrCode therefore can't be
    // mistaken for the success-like 0.
    DecodeInto(DecodeStartRealPlayRsp, wire::Entry("TaskID", wire::I32(0)), bare);
    EXPECT_EQ(Val(bare.ErrCode), -1);
    EXPECT_EQ(Val(bare.CamHandle), -1);
    EXPECT_STREQ(bare.DevID, "");
}

TEST(RealPlayMessages, BrokenStreamNotice) {
    RealDataExpNtf ntf{};
    DecodeInto(DecodeRealDataExpNtf,
               wire::Body().Add("CamHandle", wire::I32(7)).Add("RealError", wire::I32(-3)), ntf);
    EXPECT_EQ(Val(ntf.CamHandle), 7);
    EXPECT_EQ(Val(ntf.RealError), -3);
    RealDataExpNtf none{};
    // An empty body is decoded as one with both entries missing, so both numbers become -1.
    DecodeInto(DecodeRealDataExpNtf, "", none);
    EXPECT_EQ(Val(none.CamHandle), -1);
    EXPECT_EQ(Val(none.RealError), -1);
}

TEST(RealPlayMessages, XmlForms) {
    // The values follow memory order: TaskID 5, DevID T1, DevPort 2, CamHandle 7, ErrCode 0. The
    // XML puts ErrCode second, so the two orders must not be confused when a field is added.
    StartRealPlayRsp rsp{5, "T1", 2, 7, 0};
    std::vector<char> text(4096);
    ASSERT_EQ(StartRealPlayRspToXml(&rsp, text.data(), static_cast<int>(text.size())), 1);
    EXPECT_STREQ(text.data(), "<DATA><TaskID>5</TaskID><ErrCode>0</ErrCode><DevID>T1</DevID>"
                              "<DevPort>2</DevPort><CamHandle>7</CamHandle></DATA>");

    std::string xml = "<DATA><TaskID>3</TaskID><Token>tk</Token><UsrID>u1</UsrID>"
                      "<DevID>T1</DevID><DevPort>2</DevPort><CamHandle>8</CamHandle></DATA>";
    // Parsing writes into the text it is given, so each of the three requests needs its own copy,
    // taken before the first parse.
    std::string copy = xml, third = xml;
    StartRealPlayReq start{};
    ASSERT_EQ(StartRealPlayReqFromXml(xml.data(), static_cast<int>(xml.size()), &start), 1);
    EXPECT_EQ(Val(start.TaskID), 3);
    EXPECT_STREQ(start.Token, "tk");
    EXPECT_EQ(Val(start.DevPort), 2);
    StopRealPlayReq stop{};
    ASSERT_EQ(StopRealPlayReqFromXml(copy.data(), static_cast<int>(copy.size()), &stop), 1);
    EXPECT_STREQ(stop.DevID, "T1");
    RealPlayReadyReq ready{};
    ASSERT_EQ(RealPlayReadyReqFromXml(third.data(), static_cast<int>(third.size()), &ready), 1);
    EXPECT_EQ(Val(ready.CamHandle), 8);
    EXPECT_STREQ(ready.UsrID, "u1");
}

} // namespace
