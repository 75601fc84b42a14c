/*
 * Checks the messages for searching files and capturing pictures, together with the file record
 * they list. A file record packs four flags and a type into one byte in memory but sends them as
 * five separate entries, so both directions of that conversion are tested. The search reply
 * carries its files as numbered Item entries, limited by a count and by the capacity of the array.
 * The last test covers the XML forms of the search request and reply.
 */
#include "codec_test_util.h"
#include "sdk/messages/FileSearchMessages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using codectest::DecodeInto;
using codectest::Encode;
using codectest::EncodeRecord;
using codectest::ExpectSameBody;
using codectest::SetText;
using codectest::Val;
using codectest::Zeroed;

// The flags and the type are one-byte values, the others take four bytes. FS2 to FS4 are fixed at
// zero, so a record compared with this must leave them unset.
std::string FileEntry(int date, int time, int cfv1, int cfv2, int cfv3, int cfv4, int type,
                      int fs1) {
    return wire::Body()
        .Add("FDate", wire::I32(date))
        .Add("FTime", wire::I32(time))
        .Add("CFV1", wire::I8(cfv1))
        .Add("CFV2", wire::I8(cfv2))
        .Add("CFV3", wire::I8(cfv3))
        .Add("CFV4", wire::I8(cfv4))
        .Add("FType", wire::I8(type))
        .Add("FS1", wire::I32(fs1))
        .Add("FS2", wire::I32(0))
        .Add("FS3", wire::I32(0))
        .Add("FS4", wire::I32(0));
}

TEST(FileSearchMessages, FlagByteGoesOutAsFiveEntries) {
    FileItem item{};
    item.FDate = 20240102;
    item.FTime = 101500;
    // 0xA5 is 1010 0101 in binary. The low four bits, from the lowest up, give CFV1 to CFV4 as 1,
    // 0, 1, 0, and the high four bits give FType 10.
    item.Flags = 0xA5;
    item.FS1 = 9;
    ExpectSameBody(EncodeRecord(EncodeFileItem, item),
                   FileEntry(20240102, 101500, 1, 0, 1, 0, 10, 9));
}

// One decoding run: the body to read, the Flags byte as it stands beforehand, and the byte
// expected afterwards.
struct FlagCase {
    std::string body;
    uint8_t before;
    uint8_t after;
};

TEST(FileSearchMessages, FlagEntriesFillOnlyTheirBits) {
    const std::string all = FileEntry(1, 2, 1, 0, 1, 0, 10, 0);
    // Values too wide for their bits: CFV1 2 has a clear lowest bit, and FType 0x1F keeps its low
    // four bits, 15. With CFV2 in bit 1 the result is 0xF0 + 0x02 = 0xF2.
    const std::string wide = wire::Body()
                                 .Add("CFV1", wire::I8(2))
                                 .Add("CFV2", wire::I8(1))
                                 .Add("CFV3", wire::I8(0))
                                 .Add("CFV4", wire::I8(0))
                                 .Add("FType", wire::I8(0x1F));
    // An absent flag reads as all ones and is then cut to its single bit. CFV2 thus sets bit 1 and
    // gives 0x02 although the other entries are zero.
    const std::string noCfv2 = wire::Body()
                                   .Add("CFV1", wire::I8(0))
                                   .Add("CFV3", wire::I8(0))
                                   .Add("CFV4", wire::I8(0))
                                   .Add("FType", wire::I8(0));
    // The full body runs over both 0x00 and 0xFF, because a decoder that only set bits would pass
    // the first and leave stale ones in the second. With an empty body all five entries are
    // missing, which fills the byte to 0xFF.
    const FlagCase cases[] = {
        {all, 0x00, 0xA5},    {all, 0xFF, 0xA5},
        {wide, 0x00, 0xF2}, // FType 15, CFV1 0 (only the lowest bit counts), CFV2 1
        {noCfv2, 0x00, 0x02}, {"", 0x00, 0xFF},
    };
    for (const FlagCase& c : cases) {
        FileItem item{};
        item.Flags = c.before;
        bsp::BStruct body;
        ASSERT_TRUE(body.InitRead(c.body.data(), static_cast<int>(c.body.size())));
        DecodeFileItem(&body, &item);
        EXPECT_EQ(Val(item.Flags), c.after) << wire::Hex(c.body);
        // The mask and shift constants must select the same high four bits that the decoder fills.
        EXPECT_EQ((item.Flags & FILE_ITEM_FTYPE_MASK) >> FILE_ITEM_FTYPE_SHIFT, c.after >> 4);
    }
}

TEST(FileSearchMessages, RequestsWriteTokenBeforeUsrID) {
    FindFileReq find{};
    SetText(find.Token, "tk");
    SetText(find.UsrID, "u1");
    SetText(find.DevID, "T1");
    find.FileType = 2;
    find.StartDate = 20240101;
    // Midnight is a plain zero and is still sent as an entry.
    find.StartTime = 0;
    find.StopDate = 20240102;
    find.StopTime = 235959;
    ExpectSameBody(Encode(EncodeFindFileReq, find), wire::Body()
                                                        .Add("TaskID", wire::I32(0))
                                                        .Add("Token", "tk")
                                                        .Add("UsrID", "u1")
                                                        .Add("DevID", "T1")
                                                        .Add("FileType", wire::I32(2))
                                                        .Add("StartDate", wire::I32(20240101))
                                                        .Add("StartTime", wire::I32(0))
                                                        .Add("StopDate", wire::I32(20240102))
                                                        .Add("StopTime", wire::I32(235959)));
    CapturePictureReq capture{};
    SetText(capture.Token, "tk");
    SetText(capture.UsrID, "u1");
    SetText(capture.DevID, "T1");
    // DevPort is not set above, yet its entry is expected with the initial zero.
    ExpectSameBody(Encode(EncodeCapturePictureReq, capture), wire::Body()
                                                                 .Add("TaskID", wire::I32(0))
                                                                 .Add("Token", "tk")
                                                                 .Add("UsrID", "u1")
                                                                 .Add("DevID", "T1")
                                                                 .Add("DevPort", wire::I32(0)));
}

TEST(FileSearchMessages, CaptureReplyFillsTheRecordByKey) {
    CapturePictureRsp rsp{};
    DecodeInto(DecodeCapturePictureRsp,
               wire::Body()
                   .Add("TaskID", wire::I32(1))
                   .Add("ErrCode", wire::I32(-9))
                   .Add("DevID", "T1")
                   .Add("DevPort", wire::I32(2)),
               rsp);
    EXPECT_EQ(Val(rsp.ErrCode), -9);
    EXPECT_EQ(Val(rsp.DevPort), 2);
    EXPECT_STREQ(rsp.DevID, "T1");
}

TEST(FileSearchMessages, FileListReply) {
    wire::Body body;
    // Keys count from 1 while the array counts from 0, so Item1 belongs in Items[0]. Each record
    // stores its own number as the date, which makes a shifted item visible.
    body.Add("TaskID", wire::I32(1))
        .Add("ErrCode", wire::I32(0))
        .Add("DevID", "T1")
        .Add("FileCount", wire::I32(1500));
    for (int k = 1; k <= 1500; ++k)
        body.Add("Item" + std::to_string(k), FileEntry(k, 0, 0, 0, 0, 0, 3, k));
    auto rsp = Zeroed<FindFileRsp>();
    DecodeInto(DecodeFindFileRsp, body, *rsp);
    // 1500 files are announced and sent, but the count is cut to the capacity, so code looping up
    // to FileCount stays inside Items.
    EXPECT_EQ(Val(rsp->List.FileCount), FILE_LIST_CAPACITY);
    // Index 1023 holds Item1024, hence the date 1024. Its Flags are 0x30: type 3 in the high four
    // bits and all four flags clear.
    EXPECT_EQ(Val(rsp->List.Items[1023].FDate), 1024);
    EXPECT_EQ(Val(rsp->List.Items[1023].Flags), 0x30);

    auto empty = Zeroed<FindFileRsp>();
    const std::string head = wire::Body()
                                 .Add("TaskID", wire::I32(0))
                                 .Add("ErrCode", wire::I32(0))
                                 .Add("DevID", "T1")
                                 .Add("FileCount", wire::I32(0));
    SetText(empty->DevID, "T1");
    // With a count of zero the body ends after FileCount; no Item entries follow.
    ExpectSameBody(Encode(EncodeFindFileRsp, *empty), head);
    auto back = Zeroed<FindFileRsp>();
    DecodeInto(DecodeFindFileRsp, head, *back);
    EXPECT_EQ(Val(back->List.FileCount), 0);
    // A decoded but missing date would read as -1. The zero shows that slots beyond the count are
    // not touched.
    EXPECT_EQ(Val(back->List.Items[0].FDate), 0);
}

TEST(FileSearchMessages, XmlForms) {
    auto rsp = Zeroed<FindFileRsp>();
    rsp->TaskID = 1;
    SetText(rsp->DevID, "T1");
    rsp->List.FileCount = 2;
    // Positional values are FDate, FTime, Flags, then FS1 to FS4. The two Flags bytes differ, yet
    // the XML below has no element for them.
    rsp->List.Items[0] = {20240101, 80000, 0xFF, 1, 2, 3, 4};
    rsp->List.Items[1] = {20240102, 90000, 0x00, 5, 6, 7, 8};
    std::vector<char> text(1 << 16);
    ASSERT_EQ(FindFileRspToXml(rsp.get(), text.data(), static_cast<int>(text.size())), 1);
    // The times appear as plain numbers without leading zeros, so eight o'clock is 80000, and
    // FileCount decides how many File elements are written.
    EXPECT_STREQ(text.data(),
                 "<DATA><TaskID>1</TaskID><ErrCode>0</ErrCode><DevID>T1</DevID>"
                 "<FileCount>2</FileCount><FileList>"
                 "<File><FD>20240101</FD><FT>80000</FT><FS1>1</FS1><FS2>2</FS2><FS3>3</FS3>"
                 "<FS4>4</FS4></File>"
                 "<File><FD>20240102</FD><FT>90000</FT><FS1>5</FS1><FS2>6</FS2><FS3>7</FS3>"
                 "<FS4>8</FS4></File></FileList></DATA>");

    std::string xml = "<DATA><TaskID>4</TaskID><Token>tk</Token><UsrID>u1</UsrID>"
                      "<DevID>T1</DevID><FileType>2</FileType><StartDate>1</StartDate>"
                      "<StartTime>2</StartTime><StopDate>3</StopDate><StopTime>4</StopTime></DATA>";
    FindFileReq req{};
    // A result of 1 is required before the fields are looked at. The distinct values for StartDate
    // to StopTime would expose a StopTime taken from the wrong element.
    ASSERT_EQ(FindFileReqFromXml(xml.data(), static_cast<int>(xml.size()), &req), 1);
    EXPECT_EQ(Val(req.TaskID), 4);
    EXPECT_STREQ(req.DevID, "T1");
    EXPECT_EQ(Val(req.FileType), 2);
    EXPECT_EQ(Val(req.StopTime), 4);
}

} // namespace
