// Device-service and log requests through the exported functions against the fleet-server
// stand-in: SMS rules and the SMS client, live video and PTZ, capture, file search, DVR
// configuration, playback/voice/serial, server time and the log queries, with their waits on the
// manual clock.
#include "client_test_support.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using clienttest::PumpUntil;
using clienttest::Repeater;

// Returns a heap object with all its bytes set to one value. With 0x5A, a field the call left
// alone reads 5A in each byte (0x5A5A5A5A for an int), which tells it from one that was cleared. T
// must be a plain record, since memset writes straight over it. The heap keeps the large lists off
// the stack.
template <typename T> std::unique_ptr<T> Filled(unsigned char byte) {
    auto p = std::make_unique<T>();
    std::memset(static_cast<void*>(p.get()), byte, sizeof(T));
    return p;
}

struct Media {
    std::vector<uint32_t> values;
    // Runs parallel to values: OnRealData adds to both, so equal indexes belong to the same call.
    std::vector<int> lengths;
    std::vector<std::pair<int, int>> errors;
    std::vector<std::pair<std::string, std::string>> sms;
};

void QELNET_CALLBACK OnRealData(uint32_t value, const void*, int length, void* user) {
    static_cast<Media*>(user)->values.push_back(value);
    static_cast<Media*>(user)->lengths.push_back(length);
}
void QELNET_CALLBACK OnRealDataExp(int cam, int error, void* user) {
    static_cast<Media*>(user)->errors.emplace_back(cam, error);
}
void QELNET_CALLBACK OnSms(const char* phone, const char* text, void* user) {
    static_cast<Media*>(user)->sms.emplace_back(phone, text);
}

class DeviceServiceTest : public clienttest::StandInTest {
protected:
    void SetUp() override {
        StandInTest::SetUp();
        // A failed ASSERT in the base SetUp leaves that function alone, so without this check the
        // login would be tried on a broken fixture.
        if (!HasFatalFailure())
            m_h = LoggedIn();
    }
    // The decoded fields of the last request of a code, as the stand-in shows them.
    static std::string LastRequest(const std::string& code) {
        // Asks for what has arrived so far and does not wait. After a call that returns without a
        // reply, wait for the request's code first.
        return Server().Control(R"({"cmd":"received","code":")" + code + R"(","last":1})");
    }
    int m_h = 0;
    Media m_media;
};

TEST_F(DeviceServiceTest, SmsRules) {
    auto list = Filled<SmsList>(0x5A);
    ASSERT_EQ(QELNET_Client_QueryDevSms(m_h, "T001", list.get()), 0);
    ASSERT_EQ(+list->SmsCount, 2);
    EXPECT_STREQ(list->Items[0].DevID, "T001");
    EXPECT_EQ(+list->Items[2].SmsID, 0); // past the count: zero, not the caller's bytes

    DevSmsRecord rule{};
    std::strcpy(rule.DevID, "T001");
    rule.AlarmType = 7;
    std::strcpy(rule.SmsContact, "Ann");
    std::strcpy(rule.SmsMobile, "13800000000");
    std::strcpy(rule.SmsText, "door open");
    int id = 0;
    ASSERT_EQ(QELNET_Client_AddDevSms(m_h, &rule, &id), 0);
    EXPECT_GT(id, 0);
    ASSERT_EQ(QELNET_Client_QueryDevSms(m_h, "T001", list.get()), 0);
    ASSERT_EQ(+list->SmsCount, 3);
    // The new rule is added at the end: two before it, so index 2.
    EXPECT_EQ(+list->Items[2].SmsID, id);
    EXPECT_STREQ(list->Items[2].SmsText, "door open");
    EXPECT_EQ(+list->Items[2].AlarmType, 7);

    EXPECT_EQ(QELNET_Client_DeleteDevSms(m_h, id), 0);
    // The rule is already gone, so deleting it a second time is refused.
    EXPECT_EQ(QELNET_Client_DeleteDevSms(m_h, id), -1);
    EXPECT_EQ(QELNET_Client_ClearDevSms(m_h, "T001"), 0);
    ASSERT_EQ(QELNET_Client_QueryDevSms(m_h, "T001", list.get()), 0);
    EXPECT_EQ(+list->SmsCount, 0);
    EXPECT_EQ(QELNET_Client_QueryDevSms(m_h, "NOPE", list.get()), -1);
    // A 21-character id is rejected with the same code as a null argument, while the unknown but
    // short "NOPE" gets -1.
    EXPECT_EQ(QELNET_Client_QueryDevSms(m_h, std::string(21, 'd').c_str(), list.get()),
              QELNET_ERR_NULL_ARG);
    EXPECT_EQ(QELNET_Client_AddDevSms(m_h, nullptr, &id), QELNET_ERR_NULL_ARG);
}

TEST_F(DeviceServiceTest, SmsClientTexts) {
    QELNET_Client_SetSmsCliDataCB(m_h, OnSms, &m_media);
    QELNET_Client_SmsCliReg(m_h);
    // The registration returns without a result, so wait until it has arrived before sending a
    // text that depends on it.
    ASSERT_TRUE(Server().Ok(R"({"cmd":"wait","code":"0x7001","count":1})"));
    ASSERT_TRUE(
        Server().Ok(R"({"notice":"sms","phone":"555","text":")" + std::string(250, 't') + "\"}"));
    ASSERT_TRUE(PumpUntil([&] { return !m_media.sms.empty(); }));
    EXPECT_EQ(m_media.sms[0].first, "555");
    // The text is cut from 250 to 200 characters and the callback still runs.
    EXPECT_EQ(m_media.sms[0].second, std::string(200, 't'));
}

TEST_F(DeviceServiceTest, LiveVideoSendsItsOwnReadyMessage) {
    QELNET_Client_SetRealDataCB(m_h, OnRealData, &m_media);
    QELNET_Client_SetRealDataExpCB(m_h, OnRealDataExp, &m_media);
    ASSERT_TRUE(Server().Ok(R"({"cmd":"config","live_frames":3,"live_interval_ms":1})"));
    int cam = 0;
    // Channel 0x102: only its low 8 bits travel.
    ASSERT_EQ(QELNET_Client_StartRealPlay(m_h, "T001", 0x102, &cam), 0);
    EXPECT_GT(cam, 0);
    // 0x102 & 0xFF = 2.
    EXPECT_EQ(Number(LastRequest("0x3011"), "DevPort"), 2);
    ASSERT_TRUE(PumpUntil([&] { return m_media.values.size() >= 3; }));
    // The test never calls RealPlayReady before this point, so the one ready message came from
    // StartRealPlay.
    EXPECT_EQ(Received("0x3017"), 1);
    for (size_t i = 0; i < m_media.values.size(); ++i) {
        // The value passed with a frame is the number that the start returned, which lets a caller
        // match frames to cameras. The length covers the whole body, 8 + 1024 = 1032 bytes.
        EXPECT_EQ(m_media.values[i], static_cast<uint32_t>(cam));
        EXPECT_EQ(m_media.lengths[i], 8 + 1024);
    }
    EXPECT_EQ(QELNET_Client_StopRealPlay(m_h, "T001", 0x102), 0);
    ASSERT_TRUE(Server().Ok(R"({"cmd":"wait","code":"0x3013","count":1})"));

    // A refused start sends no ready message.
    int other = 5;
    EXPECT_EQ(QELNET_Client_StartRealPlay(m_h, "T0002", 1, &other), -1);
    EXPECT_EQ(Received("0x3017"), 1);

    // An empty media body calls nothing; a short one gives 0 as its value.
    ASSERT_TRUE(Server().Ok(
        R"({"send":[{"cmd":"0x3015","body_hex":""},{"cmd":"0x3015","body_hex":"010203"}]})"));
    ASSERT_TRUE(Server().Ok(R"({"notice":"realdataexp","cam":9,"error":-4})"));
    // The error notice goes out after both media bodies, so once it is here they have been dealt
    // with too.
    ASSERT_TRUE(PumpUntil([&] { return !m_media.errors.empty(); }));
    // Three frames plus the short body; the empty one added nothing.
    ASSERT_EQ(m_media.values.size(), 4u);
    EXPECT_EQ(m_media.values[3], 0u);
    EXPECT_EQ(m_media.lengths[3], 3);
    EXPECT_EQ(m_media.errors[0], std::make_pair(9, -4));
    EXPECT_EQ(QELNET_Client_RealPlayReady(m_h, 0), QELNET_ERR_NULL_ARG);
}

TEST_F(DeviceServiceTest, PtzCarriesDeviceAndChannelOnly) {
    // 0x10003 & 0xFF = 3, the channel checked below. The last three arguments do not travel.
    EXPECT_EQ(QELNET_Client_PTZControl(m_h, "T001", 0x10003, 1, 2, 3), 0);
    EXPECT_EQ(QELNET_Client_PTZControlWithSpeed(m_h, "T001", 4, 1, 2, 3), 0);
    EXPECT_EQ(QELNET_Client_PTZPreset(m_h, "T001", 5, 1, 2, 3), 0);
    // A null device is accepted here, as the cruise request has no body to put it in.
    EXPECT_EQ(QELNET_Client_PTZCruise(m_h, nullptr, 6, 1, 2, 3), 0);
    // These calls do not wait for an answer. The cruise request is sent last, so its arrival means
    // the three before it can be inspected as well.
    ASSERT_TRUE(Server().Ok(R"({"cmd":"wait","code":"0x3024","count":1})"));
    const std::string control = LastRequest("0x3021");
    EXPECT_EQ(Number(control, "DevPort"), 3);
    EXPECT_NE(control.find("\"DevID\": \"T001\""), std::string::npos) << control;
    EXPECT_EQ(Number(LastRequest("0x3022"), "DevPort"), 4);
    // Preset and cruise go out with empty bodies, without even the device or channel.
    EXPECT_EQ(Number(LastRequest("0x3023"), "length"), 0);
    EXPECT_EQ(Number(LastRequest("0x3024"), "length"), 0);
}

TEST_F(DeviceServiceTest, CaptureAndItsTwentySecondWait) {
    EXPECT_EQ(QELNET_Client_CapturePicture(m_h, "T001"), 0);
    EXPECT_EQ(Number(LastRequest("0x3031"), "DevPort"), 0);
    EXPECT_EQ(QELNET_Client_CapturePicture(m_h, "T0002"), -1);

    // The stalled request is not answered; the clock moves on in steps whenever the wait began.
    ASSERT_TRUE(Server().Ok(R"({"stall":"0x3031","count":1})"));
    // Read before the Repeater starts, so that none of its steps is missed.
    const uint64_t before = m_time.Clock().NowMicros();
    // Begins at the third capture request, the stalled one, since two were already made above.
    Repeater clock(Server(), "0x3031", 3, [&] { m_time.AdvanceMs(100); });
    EXPECT_EQ(QELNET_Client_CapturePicture(m_h, "T001"), QELNET_ERR_TIMEOUT);
    // 20 s are 20,000,000 microseconds, or at least 200 steps of 100 ms.
    EXPECT_GE(m_time.Clock().NowMicros() - before, 20'000'000u) << "returned before 20 s";
}

TEST_F(DeviceServiceTest, FileSearch) {
    FindFileCond cond{};
    std::strcpy(cond.DevID, "T001");
    auto files = Filled<FileList>(0x5A);
    ASSERT_EQ(QELNET_Client_FindFile(m_h, &cond, files.get()), 0);
    EXPECT_EQ(+files->FileCount, 3);
    // Items 0 to 2 are filled; the next slot must be cleared and no longer hold the 0x5A bytes.
    EXPECT_EQ(+files->Items[3].FDate, 0);

    // A refusal leaves the caller's list as it was.
    std::strcpy(cond.DevID, "NOPE");
    auto untouched = Filled<FileList>(0x5A);
    EXPECT_EQ(QELNET_Client_FindFile(m_h, &cond, untouched.get()), -1);
    // Still the fill pattern, so not even the count was written.
    EXPECT_EQ(+untouched->FileCount, 0x5A5A5A5A);

    // 1,500 files, compressed on the wire: the first 1,024.
    ASSERT_TRUE(Server().Ok(R"({"cmd":"generate","files":1500,"dev":"T001"})"));
    ASSERT_TRUE(Server().Ok(R"({"compress":"0x3033","count":1})"));
    std::strcpy(cond.DevID, "T001");
    ASSERT_EQ(QELNET_Client_FindFile(m_h, &cond, files.get()), 0);
    // The count is the number of items stored, not the 1,500 found, so a caller can safely loop up
    // to it.
    EXPECT_EQ(+files->FileCount, FILE_LIST_CAPACITY);
    EXPECT_NE(+files->Items[1023].FDate, 0);
    EXPECT_EQ(QELNET_Client_FindFile(m_h, nullptr, files.get()), QELNET_ERR_NULL_ARG);
}

TEST_F(DeviceServiceTest, DvrConfiguration) {
    auto config = Filled<DvrConfigRecord>(0);
    ASSERT_EQ(QELNET_Client_GetDvrConfig(m_h, "T001", config.get()), 0);
    EXPECT_STREQ(config->DevID, "T001");
    const uint16_t before = config->ServerPort;
    // Picks a port that differs from the current one, so the round trip proves a change whatever
    // the device started with.
    config->ServerPort = before == 8000 ? 8001 : 8000;
    // The neighbouring fields get different values, so that swapping the two would show.
    config->MainCH1_RV = 5;
    config->MainCH1_VR = 7;
    config->SubCH2_FR = 25;
    ASSERT_EQ(QELNET_Client_SetDvrConfig(m_h, "T001", config.get()), 0);
    auto back = Filled<DvrConfigRecord>(0);
    ASSERT_EQ(QELNET_Client_GetDvrConfig(m_h, "T001", back.get()), 0);
    EXPECT_EQ(+back->ServerPort, +config->ServerPort);
    EXPECT_EQ(+back->MainCH1_RV, 5);
    EXPECT_EQ(+back->MainCH1_VR, 7);
    EXPECT_EQ(+back->SubCH2_FR, 25);
    ASSERT_EQ(QELNET_Client_ResetDvrConfig(m_h, "T001", 0), 0);
    ASSERT_EQ(QELNET_Client_GetDvrConfig(m_h, "T001", back.get()), 0);
    // The reset brings back the port read at the start, undoing the change above.
    EXPECT_EQ(+back->ServerPort, before);
    EXPECT_NE(LastRequest("0x3065").find("\"UsrID\""), std::string::npos);

    // A refused get leaves the caller's record alone.
    auto untouched = Filled<DvrConfigRecord>(0x5A);
    EXPECT_EQ(QELNET_Client_GetDvrConfig(m_h, "NOPE", untouched.get()), -1);
    EXPECT_EQ(+untouched->DateFormat, 0x5A5A5A5A);
}

TEST_F(DeviceServiceTest, ALateDvrReplyDoesNotEndAnotherRequest) {
    // The get is not answered, and the clock moves on in steps until its wait has run out,
    // whenever that wait began (one jump once the stand-in had the request could come before the
    // client started waiting, and a reply delayed by a set time before the jump). A DVR reply
    // then comes while a department query waits, ahead of that query's own answer.
    ASSERT_TRUE(Server().Ok(R"({"stall":"0x3061","count":1})"));
    {
        // The first 0x3061 is the stalled one, and each step adds a second until the get times
        // out.
        Repeater clock(Server(), "0x3061", 1, [&] { m_time.AdvanceMs(1000); });
        auto config = Filled<DvrConfigRecord>(0x5A);
        EXPECT_EQ(QELNET_Client_GetDvrConfig(m_h, "T001", config.get()), QELNET_ERR_TIMEOUT);
        EXPECT_EQ(+config->DateFormat, 0x5A5A5A5A);
    }
    // Sends a DVR reply with ErrCode 0 just before the real answer to the department query.
    ASSERT_TRUE(Server().Ok(R"({"rule":{"code":"0x2031","count":1,"before":[)"
                            R"({"cmd":"0x3062","fields":[["ErrCode","i32",0]]}]}})"));
    DepartRecord depart{};
    EXPECT_EQ(QELNET_Client_QueryDepart(m_h, 1, &depart), 0);
    // The name shows that the query waited for its own answer; the DVR reply carries no such
    // field.
    EXPECT_STREQ(depart.Name, "Head office");
}

TEST_F(DeviceServiceTest, PlaybackVoiceAndSerialEndWithTheirWaitEvenWhenAnswered) {
    ASSERT_TRUE(Server().Ok(
        R"({"rule":{"code":"0x3051","reply_code":"0x3052","set":[["ErrCode","i32",0]]}})"));
    struct Case {
        const char* code;
        // The shortest time on the manual clock that the call may take.
        unsigned ms;
        std::function<int()> call;
    };
    const Case cases[] = {
        {"0x3051", 10000, [&] { return QELNET_Client_PlayBackFile(m_h, "T001", "a.264", 0); }},
        {"0x3071", 10000, [&] { return QELNET_Client_StartVoiceTalk(m_h, "T001"); }},
        {"0x3081", 20000, [&] { return QELNET_Client_SerialStart(m_h, "T001", 1, 9600); }},
    };
    for (const Case& c : cases) {
        // Once the stand-in has the request (and has answered it), the clock moves on in small
        // steps, whenever the client's wait began: the reply comes early in the wait, which
        // still takes its whole time on the clock.
        const uint64_t before = m_time.Clock().NowMicros();
        Repeater clock(Server(), c.code, 1, [&] { m_time.AdvanceMs(100); });
        EXPECT_EQ(c.call(), QELNET_ERR_TIMEOUT) << c.code;
        EXPECT_GE(m_time.Clock().NowMicros() - before, uint64_t(c.ms) * 1000) << c.code;
        // Stops the steps before the next case reads its start time.
        clock.Stop();
        // The arguments are not sent: device, file name and serial settings are all missing from
        // the empty body.
        EXPECT_EQ(Number(LastRequest(c.code), "length"), 0) << c.code;
    }
    EXPECT_EQ(QELNET_Client_StopVoiceTalk(m_h, "T001"), 0);
    EXPECT_EQ(QELNET_Client_SerialSend(m_h, "T001", 1, 2, 3, 4), 0);
    EXPECT_EQ(QELNET_Client_SerialStop(m_h, "T001"), 0);
    EXPECT_EQ(QELNET_Client_PausePlayBack(m_h, 1), 0);
    // Gives the bad-handle code even though this handle is logged in.
    EXPECT_EQ(QELNET_Client_RomUpdate(m_h, "x"), QELNET_ERR_BAD_HANDLE);
}

TEST_F(DeviceServiceTest, ServerTime) {
    // A null device has its own error code here, not the general one for null arguments.
    EXPECT_EQ(QELNET_Client_SyncServerTime(m_h, nullptr), QELNET_ERR_NULL_DEVID);
    EXPECT_EQ(QELNET_Client_SyncServerTime(m_h, "A1"), 0);
    ASSERT_TRUE(Server().Ok(R"({"cmd":"wait","code":"0x4012","count":1})"));
    EXPECT_NE(LastRequest("0x4012").find("\"DevID\": \"A1\""), std::string::npos);
}

TEST_F(DeviceServiceTest, FullGpsLogArrivesWhole) {
    ASSERT_TRUE(Server().Ok(
        R"({"cmd":"generate","log":"dev_gps","subject":"T001","count":10240,"date":20300101})"));
    // Date and time of day in a pair. The range runs from the start of the generated day to the
    // start of the next.
    const int start[2] = {20300101, 0};
    const int stop[2] = {20300102, 0};
    // The second pass has the same reply sent compressed and must give the same full list.
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "plain");
        if (compressed) {
            ASSERT_TRUE(Server().Ok(R"({"compress":"0x5111","count":1})"));
        }
        auto log = Filled<DevGpsLogList>(0x5A);
        ASSERT_EQ(QELNET_Client_QueryDevGpsLog(m_h, "T001", start, stop, log.get()), 0);
        ASSERT_EQ(+log->LogCnt, GPS_LOG_LIST_CAPACITY);
        // Strictly rising times rule out repeated and swapped records; together with the full
        // count they show that the list is in order from end to end.
        for (int i = 1; i < GPS_LOG_LIST_CAPACITY; ++i)
            ASSERT_GT(+log->Items[i].Time, +log->Items[i - 1].Time) << i;
        EXPECT_EQ(+log->Items[10239].Date, 20300101);
        EXPECT_NE(+log->Items[10239].Lat[0], '\0');
    }
}

TEST_F(DeviceServiceTest, OtherLogs) {
    const int from[2] = {0, 0};
    const int to[2] = {0, 0};
    auto server = Filled<ServerLogList>(0x5A);
    ASSERT_EQ(QELNET_Client_QueryServerLog(m_h, from, to, server.get()), 0);
    EXPECT_EQ(+server->LogCnt, 0);
    // Even the reserved space is cleared, so none of the caller's 0x5A bytes survive a successful
    // call.
    EXPECT_EQ(+server->Space[100], 0);

    ASSERT_TRUE(Server().Ok(
        R"({"cmd":"generate","log":"dev_flux","subject":"T001","count":1500,"date":20300101})"));
    const int start[2] = {20300101, 0};
    const int stop[2] = {20300102, 0};
    auto flux = Filled<DevFluxLogList>(0);
    ASSERT_EQ(QELNET_Client_QueryDevFluxLog(m_h, "T001", start, stop, flux.get()), 0);
    // 1,500 entries were generated, but the count stops at what the list can hold.
    EXPECT_EQ(+flux->LogCnt, LOG_LIST_CAPACITY);

    auto users = Filled<UsrLnkLogList>(0x5A);
    EXPECT_EQ(QELNET_Client_QueryUsrLnkLog(m_h, "nobody", from, to, users.get()), -32);
    // The refused query left the list as the caller had it.
    EXPECT_EQ(+users->LogCnt, 0x5A5A5A5A);
    // The temporary list lives until the end of the full expression, so the pointer stays valid
    // during the call.
    ASSERT_EQ(QELNET_Client_QueryUsrActLog(m_h, "admin", from, to, Filled<UsrActLogList>(0).get()),
              0);
    EXPECT_EQ(QELNET_Client_QueryDevAlmLog(m_h, "T001", nullptr, to, nullptr), QELNET_ERR_NULL_ARG);
}

} // namespace
