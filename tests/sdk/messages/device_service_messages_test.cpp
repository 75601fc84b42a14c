#include "codec_test_util.h"
#include "sdk/messages/DeviceServiceMessages.h"

#include <gtest/gtest.h>

namespace {

using codectest::DecodeInto;
using codectest::Encode;
using codectest::ExpectSameBody;
using codectest::SetText;

TEST(DeviceServiceMessages, TimeRequestsWriteTokenUsrIDDevID) {
    SyncServerTimeReq sync{};
    SetText(sync.Token, "tk");
    SetText(sync.UsrID, "u1");
    SetText(sync.DevID, "A1");
    const std::string expected =
        wire::Body().Add("Token", "tk").Add("UsrID", "u1").Add("DevID", "A1");
    ExpectSameBody(Encode(EncodeSyncServerTimeReq, sync), expected);
    ServerTimeReq time{};
    SetText(time.Token, "tk");
    SetText(time.UsrID, "u1");
    SetText(time.DevID, "A1");
    ExpectSameBody(Encode(EncodeServerTimeReq, time), expected);
}

TEST(DeviceServiceMessages, PlaybackVoiceAndSerialBodiesAreEmpty) {
    PlayBackFileReq play{};
    play.TaskID = 3;
    SetText(play.Token, "tk");
    SetText(play.DevID, "T1");
    SetText(play.FileName, "a.264");
    EXPECT_EQ(Encode(EncodePlayBackFileReq, play), "");
    StartVoiceTalkReq voice{};
    SetText(voice.DevID, "T1");
    EXPECT_EQ(Encode(EncodeStartVoiceTalkReq, voice), "");
    StopVoiceTalkReq stop{};
    EXPECT_EQ(Encode(EncodeStopVoiceTalkReq, stop), "");
    SerialStartReq serial{};
    SetText(serial.DevID, "T1");
    EXPECT_EQ(Encode(EncodeSerialStartReq, serial), "");
}

TEST(DeviceServiceMessages, SmsClient) {
    SmsCliRegReq reg{};
    SetText(reg.Token, "tk");
    SetText(reg.UsrID, "u1");
    ExpectSameBody(Encode(EncodeSmsCliRegReq, reg),
                   wire::Body().Add("Token", "tk").Add("UsrID", "u1"));

    SmsCliDataNtf whole{};
    DecodeInto(DecodeSmsCliDataNtf,
               wire::Body().Add("Phone", "13800000000").Add("Text", std::string(200, 's')), whole);
    EXPECT_STREQ(whole.Phone, "13800000000");
    EXPECT_EQ(std::string(whole.Text), std::string(200, 's'));

    SmsCliDataNtf cut{};
    DecodeInto(DecodeSmsCliDataNtf, wire::Body().Add("Text", std::string(250, 'x')), cut);
    EXPECT_EQ(std::string(cut.Text), std::string(200, 'x'));
    EXPECT_STREQ(cut.Phone, "");
}

} // namespace
