/*
 * Checks the messages that add, change, delete and query departments, devices and cameras.
 * Requests start with a token and user ID, and a record's fields follow at the same level; only
 * the camera list of the add-device reply nests its entries. Sample builders provide matching
 * struct and wire forms, so a change to one needs the same change in the other. The camera tests
 * at the end deal with the DevID entry, which holds either text or a four-byte number.
 */
#include "codec_test_util.h"
#include "sdk/messages/DepartMessages.h"
#include "sdk/messages/DeviceMessages.h"
#include "sdk/messages/OrgRecordCodecs.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using codectest::DecodeInto;
using codectest::Encode;
using codectest::ExpectSameBody;
using codectest::SetText;
using codectest::Val;

// The common start of the requests below. FillHead() sets the same two values in a struct, so both
// have to be changed together.
const std::string kHead = wire::Body().Add("Token", "tk").Add("UsrID", "u1");

template <class M> void FillHead(M& m) {
    SetText(m.Token, "tk");
    SetText(m.UsrID, "u1");
}

// The record's fields are expected directly behind the head, without a key of their own around
// them. Memo is not set in the struct and is still sent as empty text.
TEST(DepartMessages, ModifyRequestWritesHeadAndRecordFlat) {
    ModifyDepartReq req{};
    FillHead(req);
    req.Record.ID = 5;
    req.Record.ParentID = 1;
    SetText(req.Record.Name, "Sales");
    req.Record.CreateDate = 7;
    SetText(req.Record.Creator, "bob");
    ExpectSameBody(Encode(EncodeModifyDepartReq, req), wire::Body()
                                                           .Raw(kHead)
                                                           .Add("ID", wire::I32(5))
                                                           .Add("ParentID", wire::I32(1))
                                                           .Add("Name", "Sales")
                                                           .Add("Memo", "")
                                                           .Add("CreateDate", wire::I32(7))
                                                           .Add("Creator", "bob"));
}

// DepID reads as -1 when the reply carries just an error, so it cannot be taken for the number of
// a new department. Encoding puts ErrCode first.
TEST(DepartMessages, AddReplyFillsFieldsByKey) {
    AddDepartRsp rsp{};
    DecodeInto(DecodeAddDepartRsp,
               wire::Body().Add("ErrCode", wire::I32(0)).Add("DepID", wire::I32(17)), rsp);
    EXPECT_EQ(Val(rsp.DepID), 17);
    EXPECT_EQ(Val(rsp.ErrCode), 0);
    AddDepartRsp none{};
    DecodeInto(DecodeAddDepartRsp, wire::Entry("ErrCode", wire::I32(-41)), none);
    EXPECT_EQ(Val(none.DepID), -1);
    EXPECT_EQ(Val(none.ErrCode), -41);
    ExpectSameBody(Encode(EncodeAddDepartRsp, rsp),
                   wire::Body().Add("ErrCode", wire::I32(0)).Add("DepID", wire::I32(17)));
}

// Even when no record is sent, its numbers are set to -1 while its texts stay empty. The
// comparison covers the whole record, so a decoder that skipped the record on an error would fail
// here.
TEST(DepartMessages, QueryReplyWithOnlyErrCode) {
    QueryDepartRsp rsp{};
    DecodeInto(DecodeQueryDepartRsp, wire::Entry("ErrCode", wire::I32(-41)), rsp);
    EXPECT_EQ(Val(rsp.ErrCode), -41);
    DepartRecord expected{};
    expected.ID = -1;
    expected.ParentID = -1;
    expected.CreateDate = -1;
    EXPECT_EQ(std::memcmp(&rsp.Record, &expected, sizeof expected), 0);
}

TEST(DepartMessages, IdRequestsCarryInt32) {
    DeleteDepartReq del{};
    FillHead(del);
    del.DepID = 9;
    ExpectSameBody(Encode(EncodeDeleteDepartReq, del),
                   wire::Body().Raw(kHead).Add("DepID", wire::I32(9)));
    QueryDepartReq q{};
    FillHead(q);
    q.DepID = 3;
    ExpectSameBody(Encode(EncodeQueryDepartReq, q),
                   wire::Body().Raw(kHead).Add("DepID", wire::I32(3)));
}

// Struct counterpart of SampleDeviceBody(). Each field gets a value that can be recognised, so the
// two functions must be kept in step.
DeviceRecord SampleDevice() {
    DeviceRecord d{};
    d.ID = 31;
    d.DepID = 2;
    SetText(d.DevID, "T0001");
    SetText(d.Name, "Bus 7");
    d.Valid = 1;
    d.SCam = 4;
    d.TCam = 2;
    // The reserved bytes are filled with a pattern so that they would be noticed if the encoder
    // sent them.
    std::memset(d.Reserved, 0xAB, sizeof d.Reserved);
    SetText(d.Admin, "ann");
    SetText(d.AdminTel, "555");
    SetText(d.Owner, "city");
    SetText(d.Memo, "m");
    d.CreateDate = 20240102;
    SetText(d.Creator, "bob");
    d.HardVer = 3;
    d.SoftVer = 4;
    SetText(d.GpsLng, "114.1");
    SetText(d.GpsLat, "22.5");
    d.NetType = 1;
    return d;
}

// The order is that of the wire and not of the assignments above: SCam and TCam come before Valid.
// Those three are one byte wide, while NetType takes four bytes although its value is small.
std::string SampleDeviceBody() {
    return wire::Body()
        .Add("ID", wire::I32(31))
        .Add("DepID", wire::I32(2))
        .Add("DevID", "T0001")
        .Add("Name", "Bus 7")
        .Add("SCam", wire::I8(4))
        .Add("TCam", wire::I8(2))
        .Add("Valid", wire::I8(1))
        .Add("Admin", "ann")
        .Add("AdminTel", "555")
        .Add("Owner", "city")
        .Add("Memo", "m")
        .Add("CreateDate", wire::I32(20240102))
        .Add("Creator", "bob")
        .Add("HardVer", wire::I32(3))
        .Add("SoftVer", wire::I32(4))
        .Add("GpsLng", "114.1")
        .Add("GpsLat", "22.5")
        .Add("NetType", wire::I32(1));
}

TEST(DeviceMessages, AddRequestHasTwentyEntriesAndNoReservedBytes) {
    AddDeviceReq req{};
    FillHead(req);
    req.Record = SampleDevice();
    const std::string body = Encode(EncodeAddDeviceReq, req);
    ExpectSameBody(body, wire::Body().Raw(kHead).Raw(SampleDeviceBody()));
    // Two entries of the head and eighteen of the record. An entry for the reserved bytes would
    // make it 21.
    EXPECT_EQ(wire::Parse(body)->size(), 20u);
}

// The body has no entry for the reserved bytes, so the expected record needs them cleared before
// the comparison. The zeroed reply then has to match in every byte of the record.
TEST(DeviceMessages, QueryReplyDecodesTheRecordButNotReserved) {
    auto rsp = codectest::Zeroed<QueryDeviceRsp>();
    DecodeInto(DecodeQueryDeviceRsp,
               wire::Body().Add("ErrCode", wire::I32(0)).Raw(SampleDeviceBody()), *rsp);
    DeviceRecord expected = SampleDevice();
    std::memset(expected.Reserved, 0, sizeof expected.Reserved);
    EXPECT_EQ(Val(rsp->ErrCode), 0);
    EXPECT_EQ(std::memcmp(&rsp->Record, &expected, sizeof expected), 0);
}

// Valid is sent two bytes wide and so counts as missing, which gives 0xFF for a one-byte field.
// The name is cut from 120 to 100 characters, and ErrCode, which is not sent at all, becomes -1.
TEST(DeviceMessages, MissizedByteAndOverlongName) {
    QueryDeviceRsp rsp{};
    DecodeInto(DecodeQueryDeviceRsp,
               wire::Body().Add("Valid", wire::I16(1)).Add("Name", std::string(120, 'n')), rsp);
    EXPECT_EQ(Val(rsp.Record.Valid), 0xFF);
    EXPECT_EQ(std::string(rsp.Record.Name), std::string(100, 'n'));
    EXPECT_EQ(Val(rsp.Record.Valid), 0xFF); // the cut text did not run into its neighbours
    EXPECT_EQ(Val(rsp.ErrCode), -1);
}

TEST(DeviceMessages, QueryRequestCarriesTheNumericIdAsFourBytes) {
    QueryDeviceReq req{};
    FillHead(req);
    req.DevID = 12;
    const std::string body = Encode(EncodeQueryDeviceReq, req);
    // Here DevID is a number, unlike the text of the same name in the device record. It is sent
    // lowest byte first, so 12 becomes 0C 00 00 00. The length 4 must be given, because a string
    // made from the literal alone would end at the first zero byte.
    ExpectSameBody(body, wire::Body().Raw(kHead).Add("DevID", std::string("\x0C\x00\x00\x00", 4)));
}

// The list uses the keys DevCamCount and DevCam1 onwards, not the DevCnt and Dev1 of the device
// list query. Of 9000 entries 8192 are kept: slot 0 has ID 1000 + 1, and slot 8191 has the name of
// entry 8192.
TEST(DeviceMessages, AddReplyListIsClampedAndCarriesIdDepAndName) {
    wire::Body body;
    body.Add("ErrCode", wire::I32(0))
        .Add("DevID", wire::I32(31))
        .Add("DevCamCount", wire::I32(9000));
    for (int k = 1; k <= 9000; ++k)
        body.Add("DevCam" + std::to_string(k), wire::Body()
                                                   .Add("ID", wire::I32(1000 + k))
                                                   .Add("DepID", wire::I32(2))
                                                   .Add("Name", "cam" + std::to_string(k))
                                                   .Add("Port", wire::I8(9)));
    auto rsp = codectest::Zeroed<AddDeviceRsp>();
    DecodeInto(DecodeAddDeviceRsp, body, *rsp);
    EXPECT_EQ(Val(rsp->DevID), 31);
    EXPECT_EQ(Val(rsp->ErrCode), 0);
    EXPECT_EQ(Val(rsp->List.DevCnt), 8192);
    EXPECT_EQ(Val(rsp->List.Items[0].ID), 1001);
    EXPECT_STREQ(rsp->List.Items[8191].Name, "cam8192");
    EXPECT_EQ(Val(rsp->List.Items[0].Port), 0); // only ID, DepID and Name are read
    // Master stays 0 and does not become the 0xFF that the device list query gives for a missing
    // byte, because this decoder does not touch the field.
    EXPECT_EQ(Val(rsp->List.Items[0].Master), 0);
}

// The items are filled completely, yet each entry must contain just ID, DepID and Name. The other
// fields, among them Port, Master and the position, are lost on this path.
TEST(DeviceMessages, AddReplyEncodesItsShortEntries) {
    auto rsp = codectest::Zeroed<AddDeviceRsp>();
    rsp->DevID = 31;
    rsp->List.DevCnt = 2;
    rsp->List.Items[0] = {7, 2, 1, 1, 1, "T1", "front", "1", "2"};
    rsp->List.Items[1] = {8, 2, 2, 0, 1, "T1", "rear", "", ""};
    ExpectSameBody(Encode(EncodeAddDeviceRsp, *rsp),
                   wire::Body()
                       .Add("ErrCode", wire::I32(0))
                       .Add("DevID", wire::I32(31))
                       .Add("DevCamCount", wire::I32(2))
                       .Add("DevCam1", wire::Body()
                                           .Add("ID", wire::I32(7))
                                           .Add("DepID", wire::I32(2))
                                           .Add("Name", "front"))
                       .Add("DevCam2", wire::Body()
                                           .Add("ID", wire::I32(8))
                                           .Add("DepID", wire::I32(2))
                                           .Add("Name", "rear")));
}

// The camera record's "DevID" entry carries the device number text, except that a
// four-character number is replaced in place by the four bytes of DevRecID.
TEST(DeviceMessages, CameraRecordPutsTheRecordIdInPlaceOfAFourCharacterNumber) {
    // DevRecID is 7 in each case, but it reaches the wire only in the first row, where the number
    // has four characters. With five characters or none, the text itself is sent.
    struct Case {
        const char* devId;
        std::string wireValue;
    } cases[] = {
        {"T001", wire::I32(7)},
        {"T0001", "T0001"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.devId);
        ModifyDevCamReq req{};
        FillHead(req);
        SetText(req.Record.DevID, c.devId);
        req.Record.CamID = 3;
        req.Record.DevRecID = 7;
        req.Record.Number = 2;
        SetText(req.Record.Name, "front");
        SetText(req.Record.Memo, "");
        const std::string body = Encode(EncodeModifyDevCamReq, req);
        ExpectSameBody(body, wire::Body()
                                 .Raw(kHead)
                                 .Add("DevID", c.wireValue)
                                 .Add("CamID", wire::I32(3))
                                 .Add("Number", wire::I32(2))
                                 .Add("Name", "front")
                                 .Add("Memo", ""));
        // Two head entries and five of the record. DevRecID gets no entry of its own, whichever
        // form DevID takes.
        EXPECT_EQ(wire::Parse(body)->size(), 7u);
    }
}

// The exchange cannot be undone: after T001 has been replaced by the record ID, the receiver gets
// 7 but has no way to recover the text. DevID then holds the first byte of that number as a
// character.
TEST(DeviceMessages, CameraRecordRoundTripOfAFourCharacterNumberGivesTheRecordId) {
    QueryDevCamRsp out{};
    out.Record.CamID = 3;
    SetText(out.Record.DevID, "T001");
    out.Record.DevRecID = 7;
    QueryDevCamRsp back{};
    DecodeInto(DecodeQueryDevCamRsp, Encode(EncodeQueryDevCamRsp, out), back);
    EXPECT_EQ(Val(back.Record.DevRecID), 7);
    EXPECT_STREQ(back.Record.DevID, "\x07"); // the text copy stops at the first zero byte

    // Only the text changes and DevRecID is still 7 in the source. As a five-character number is
    // sent as text, the record ID is lost this time and reads as -1.
    SetText(out.Record.DevID, "T0001");
    QueryDevCamRsp longer{};
    DecodeInto(DecodeQueryDevCamRsp, Encode(EncodeQueryDevCamRsp, out), longer);
    EXPECT_EQ(Val(longer.Record.DevRecID), -1);
    EXPECT_STREQ(longer.Record.DevID, "T0001");
}

// The decoder goes by the length of the DevID value. Exactly four bytes are also read as the
// record ID, while any of the other lengths here gives -1. The text copy is made in each case, so
// even the empty value leaves a usable empty string.
TEST(DeviceMessages, CameraRecordDecoderIsTolerant) {
    struct Case {
        std::string devIdValue;
        const char* devId;
        int devRecId;
    } cases[] = {
        {"T0001", "T0001", -1},
        {"ABCDEFGHIJ", "ABCDEFGHIJ", -1},
        {wire::I32(7), "\x07", 7}, // a four-character number: the record id
        {"", "", -1},
    };
    for (const auto& c : cases) {
        QueryDevCamRsp rsp{};
        DecodeInto(DecodeQueryDevCamRsp,
                   wire::Body()
                       .Add("ErrCode", wire::I32(0))
                       .Add("DevID", c.devIdValue)
                       .Add("CamID", wire::I32(3))
                       .Add("Number", wire::I32(1)),
                   rsp);
        EXPECT_STREQ(rsp.Record.DevID, c.devId);
        EXPECT_EQ(Val(rsp.Record.DevRecID), c.devRecId);
        EXPECT_EQ(Val(rsp.Record.CamID), 3);
        EXPECT_EQ(Val(rsp.Record.Number), 1);
    }
}

// A missing list count becomes 0 and not -1, so a loop up to DevCnt does nothing when the reply
// reports an error. The missing device number does become -1.
TEST(DeviceMessages, ReplyWithoutDevIdGivesMinusOne) {
    auto rsp = codectest::Zeroed<AddDeviceRsp>();
    DecodeInto(DecodeAddDeviceRsp, wire::Entry("ErrCode", wire::I32(-51)), *rsp);
    EXPECT_EQ(Val(rsp->ErrCode), -51);
    EXPECT_EQ(Val(rsp->DevID), -1);
    EXPECT_EQ(Val(rsp->List.DevCnt), 0);
}

} // namespace
