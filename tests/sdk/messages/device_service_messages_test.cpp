/*
 * Checks the bodies of time, playback, voice, serial, SMS and spare messages. Most tests encode a
 * filled struct and compare it with a hand-built body, which fixes both the set of keys and their
 * order. The decoding tests cover text that is too long, keys that are absent and a TaskID that
 * some decoders leave alone. A struct may hold more fields than its body carries, and several
 * tests set such fields on purpose.
 */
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
    // One expected body serves both requests: the two types differ, but their bytes must not.
    // Neither body has a TaskID entry.
    const std::string expected =
        wire::Body().Add("Token", "tk").Add("UsrID", "u1").Add("DevID", "A1");
    ExpectSameBody(Encode(EncodeSyncServerTimeReq, sync), expected);
    ServerTimeReq time{};
    SetText(time.Token, "tk");
    SetText(time.UsrID, "u1");
    SetText(time.DevID, "A1");
    ExpectSameBody(Encode(EncodeServerTimeReq, time), expected);
}

// The fields are filled in so that an encoder which began writing any of them would turn the empty
// body into a nonempty one and fail here.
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

    // Exactly 200 characters must come through whole, which marks the limit from below; the
    // 250-character text further down marks it from above.
    SmsCliDataNtf whole{};
    DecodeInto(DecodeSmsCliDataNtf,
               wire::Body().Add("Phone", "13800000000").Add("Text", std::string(200, 's')), whole);
    EXPECT_STREQ(whole.Phone, "13800000000");
    EXPECT_EQ(std::string(whole.Text), std::string(200, 's'));

    SmsCliDataNtf cut{};
    DecodeInto(DecodeSmsCliDataNtf, wire::Body().Add("Text", std::string(250, 'x')), cut);
    EXPECT_EQ(std::string(cut.Text), std::string(200, 'x'));
    // An absent text key reads as an empty string, where an absent number reads as all one bits.
    EXPECT_STREQ(cut.Phone, "");
}

// The pairs without a command code: keys in their fixed order and widths, TaskID only where the
// port pairs carry it (every record below holds TaskID 9).
TEST(DeviceServiceMessages, SparePairsListTheirKeys) {
    SpareDevReq devReq{};
    devReq.TaskID = 9;
    SetText(devReq.UsrID, "u1");
    SetText(devReq.Token, "tk");
    SetText(devReq.DevID, "A1");
    SpareDevRsp devRsp{};
    devRsp.TaskID = 9;
    SetText(devRsp.DevID, "A1");
    devRsp.ErrCode = 2;
    SpareDevNtf devNtf{};
    SetText(devNtf.DevID, "A1");
    SparePortReq portReq{};
    portReq.TaskID = 9;
    SetText(portReq.UsrID, "u1");
    SetText(portReq.Token, "tk");
    // Positional values follow the declaration order TaskID, DownPort, FileSize, ErrCode. The wire
    // order differs: ErrCode goes out second, so the final 2 here appears right after the TaskID
    // in the expected body.
    const SparePortRsp portRsp{9, 17, 123456, 2};
    const SparePortNtf portNtf{17};

    // Holds one encoder's result beside the bytes it should equal. Both strings are already
    // computed when the table is built, so the loop only compares them.
    struct Case {
        const char* name;
        std::string encoded;
        std::string expected;
    };
    const Case cases[] = {
        {"SpareDevReq", Encode(EncodeSpareDevReq, devReq),
         wire::Body().Add("Token", "tk").Add("UsrID", "u1").Add("DevID", "A1")},
        {"SpareDevRsp", Encode(EncodeSpareDevRsp, devRsp),
         wire::Body().Add("DevID", "A1").Add("ErrCode", wire::I32(2))},
        {"SpareDevNtf", Encode(EncodeSpareDevNtf, devNtf), wire::Body().Add("DevID", "A1")},
        {"SparePortReq", Encode(EncodeSparePortReq, portReq),
         wire::Body().Add("TaskID", wire::I32(9)).Add("Token", "tk").Add("UsrID", "u1")},
        {"SparePortRsp", Encode(EncodeSparePortRsp, portRsp),
         wire::Body()
             .Add("TaskID", wire::I32(9))
             .Add("ErrCode", wire::I32(2))
             .Add("DownPort", wire::I32(17))
             .Add("FileSize", wire::I32(123456))},
        {"SparePortNtf", Encode(EncodeSparePortNtf, portNtf),
         wire::Body().Add("DownPort", wire::I32(17))},
    };
    for (const Case& c : cases) {
        // Adds the message name to a failure report, which would otherwise point at the same line
        // for all the pairs.
        SCOPED_TRACE(c.name);
        ExpectSameBody(c.encoded, c.expected);
    }
}

TEST(DeviceServiceMessages, SpareDevicePairsDoNotReadTaskID) {
    // One body with the keys of several messages feeds all four decoders, so each has to pick out
    // its own keys and ignore the others.
    const std::string withTask = wire::Body()
                                     .Add("TaskID", wire::I32(9))
                                     .Add("DevID", "A1")
                                     .Add("ErrCode", wire::I32(0))
                                     .Add("Token", "tk")
                                     .Add("UsrID", "u1");
    SpareDevReq devReq{};
    DecodeInto(DecodeSpareDevReq, withTask, devReq);
    // The body does carry TaskID 9, and a key that was looked up and not found would give -1. The
    // 0 is therefore the struct's initial value, left untouched.
    EXPECT_EQ(devReq.TaskID, 0);
    EXPECT_STREQ(devReq.DevID, "A1");
    EXPECT_STREQ(devReq.Token, "tk");
    SpareDevRsp devRsp{};
    DecodeInto(DecodeSpareDevRsp, withTask, devRsp);
    EXPECT_EQ(devRsp.TaskID, 0);
    EXPECT_EQ(devRsp.ErrCode, 0);
    SparePortReq portReq{};
    DecodeInto(DecodeSparePortReq, withTask, portReq);
    EXPECT_EQ(portReq.TaskID, 9);
    SparePortRsp portRsp{};
    DecodeInto(DecodeSparePortRsp, withTask, portRsp);
    EXPECT_EQ(portRsp.TaskID, 9);
    // DownPort is not in the shared body, so the port reply reports it as missing even though its
    // other keys were found.
    EXPECT_EQ(portRsp.DownPort, -1);
}

} // namespace
