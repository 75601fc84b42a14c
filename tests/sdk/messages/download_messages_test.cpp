/*
 * Checks the messages that start, stop and report downloads, for device files and for recorded
 * files. Requests are encoded and compared with hand-built bodies, replies and notices are decoded
 * from them. The device and recording variants share bytes for the stop request and the end
 * notice, while their start requests use different key names. Numbers absent from a body read as
 * -1.
 */
#include "codec_test_util.h"
#include "sdk/messages/DownloadMessages.h"

#include <gtest/gtest.h>

namespace {

using codectest::DecodeInto;
using codectest::Encode;
using codectest::ExpectSameBody;
using codectest::SetText;
using codectest::Val;

// A template because the request types are separate structs; it works for any type whose Token and
// UsrID members SetText accepts.
template <class M> void FillHead(M& m) {
    SetText(m.Token, "tk");
    SetText(m.UsrID, "u1");
}

TEST(DownloadMessages, EndNoticeForDownPort7) {
    DevFileOverNtf ntf{7};
    // Two bytes of key length (8), the key, two bytes of value length (4), then 7 with its low
    // byte first: 2 + 8 + 2 + 4 = 16. The length is passed explicitly because the bytes contain
    // zeros. The key is spelled in hex since a plain D after \x00 would be read as one more hex
    // digit.
    EXPECT_EQ(Encode(EncodeDevFileOverNtf, ntf),
              std::string("\x08\x00\x44\x6F\x77\x6E\x50\x6F\x72\x74\x04\x00\x07\x00\x00\x00", 16));
    DownRecOverNtf rec{7};
    EXPECT_EQ(Encode(EncodeDownRecOverNtf, rec), Encode(EncodeDevFileOverNtf, ntf));
}

TEST(DownloadMessages, RequestsListTheirKeys) {
    DownDevFileReq dev{};
    FillHead(dev);
    SetText(dev.DevID, "T1");
    SetText(dev.DownFile, "/mnt/sd/a.264");
    dev.DownOffset = 1000;
    // TaskID was left at zero and is still written: a zero value does not drop its entry.
    ExpectSameBody(Encode(EncodeDownDevFileReq, dev), wire::Body()
                                                          .Add("TaskID", wire::I32(0))
                                                          .Add("Token", "tk")
                                                          .Add("UsrID", "u1")
                                                          .Add("DevID", "T1")
                                                          .Add("DownFile", "/mnt/sd/a.264")
                                                          .Add("DownOffset", wire::I32(1000)));
    DownRecFileReq rec{};
    FillHead(rec);
    SetText(rec.DevID, "T1"); // kept, not carried
    SetText(rec.DiskFile, "d:/rec/1.264");
    // The offset key is FileOffset here but DownOffset in the device request, so the two bodies
    // are not interchangeable.
    ExpectSameBody(Encode(EncodeDownRecFileReq, rec), wire::Body()
                                                          .Add("TaskID", wire::I32(0))
                                                          .Add("Token", "tk")
                                                          .Add("UsrID", "u1")
                                                          .Add("DiskFile", "d:/rec/1.264")
                                                          .Add("FileOffset", wire::I32(0)));
    StopDevFileReq stop{};
    FillHead(stop);
    stop.DownPort = 17;
    // Both stop requests must give these same bytes, so a change to one encoder's keys or order
    // shows up against the other.
    const std::string stopBody = wire::Body()
                                     .Add("TaskID", wire::I32(0))
                                     .Add("Token", "tk")
                                     .Add("UsrID", "u1")
                                     .Add("DownPort", wire::I32(17));
    ExpectSameBody(Encode(EncodeStopDevFileReq, stop), stopBody);
    StopDownRecReq stopRec{};
    FillHead(stopRec);
    stopRec.DownPort = 17;
    ExpectSameBody(Encode(EncodeStopDownRecReq, stopRec), stopBody);
}

TEST(DownloadMessages, RepliesReadByNameInAnyOrder) {
    DownDevFileRsp dev{};
    DecodeInto(DecodeDownDevFileRsp,
               wire::Body()
                   .Add("DownPort", wire::I32(17))
                   .Add("DevID", "T1")
                   .Add("ErrCode", wire::I32(0))
                   .Add("TaskID", wire::I32(0)),
               dev);
    EXPECT_EQ(Val(dev.ErrCode), 0);
    EXPECT_EQ(Val(dev.DownPort), 17);
    EXPECT_STREQ(dev.DevID, "T1");

    // TaskID, DevID and FileSize are left out; the keys that are present must still be found.
    DownRecFileRsp rec{};
    DecodeInto(DecodeDownRecFileRsp,
               wire::Body().Add("ErrCode", wire::I32(0)).Add("DownPort", wire::I32(3)), rec);
    EXPECT_EQ(Val(rec.DownPort), 3);
    EXPECT_EQ(Val(rec.FileSize), -1);

    // An empty body is accepted by the decoder, and ErrCode becomes -1, which keeps a reply
    // without a code apart from one that sent 0.
    DownDevFileRsp bare{};
    DecodeInto(DecodeDownDevFileRsp, "", bare);
    EXPECT_EQ(Val(bare.ErrCode), -1);
    EXPECT_EQ(Val(bare.DownPort), -1);
}

TEST(DownloadMessages, Notices) {
    DevFileExpNtf exp{};
    DecodeInto(DecodeDevFileExpNtf,
               wire::Body().Add("DownPort", wire::I32(5)).Add("DownError", wire::I32(3)), exp);
    EXPECT_EQ(Val(exp.DownPort), 5);
    EXPECT_EQ(Val(exp.DownError), 3);
    DevFileNoticeNtf notice{};
    DecodeInto(DecodeDevFileNoticeNtf, wire::Entry("DownPort", wire::I32(9)), notice);
    EXPECT_EQ(Val(notice.DownPort), 9);
    DevFileOverNtf over{};
    // The entry has the right width but a foreign key, so its 9 must not end up in DownPort.
    DecodeInto(DecodeDevFileOverNtf, wire::Entry("Other", wire::I32(9)), over);
    EXPECT_EQ(Val(over.DownPort), -1);
}

} // namespace
