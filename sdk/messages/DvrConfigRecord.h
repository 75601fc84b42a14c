/* The configuration of a vehicle recorder, as the server reads and writes it for the device.
 * Byte-packed, 638 bytes: the caller allocates it and the library copies it whole. The library
 * carries the values and interprets none of them. The three bytes after each sub channel's FR
 * field and the 96 tail bytes belong to the record but never travel. Plain C, so that the exported
 * interface can include it. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#pragma pack(push, 1)

typedef struct DvrConfigRecord {
    int32_t DateFormat;
    int32_t ZoneInfo;
    int32_t VerifyTime;
    char CarNum[51];
    char DevID[21];
    int32_t PwrMode;
    int32_t DelayShut;
    int32_t DelayTime;
    int32_t PwrOnTime;
    int32_t PwrOffTime;
    char ServerIP[100];
    uint16_t ServerPort;
    uint16_t G3NetType;
    int32_t VideoType;
    int32_t RecordMode;
    int32_t SplitTime;
    int32_t AutoRewrite;
    int32_t BitRateType;
    int32_t AlmPreTime;
    int32_t AlmDelayTime;
    /* main stream, per channel */
    int32_t MainCH1_RV, MainCH1_VR, MainCH1_RA, MainCH1_RS;
    int32_t MainCH2_RV, MainCH2_VR, MainCH2_RA, MainCH2_RS;
    int32_t MainCH3_RV, MainCH3_VR, MainCH3_RA, MainCH3_RS;
    int32_t MainCH4_RV, MainCH4_VR, MainCH4_RA, MainCH4_RS;
    uint8_t MainPub_FR;
    uint8_t MainPub_PL;
    /* sub stream, per channel */
    uint8_t SubCH1_FR;
    uint8_t SubCH1_Reserved[3];
    int32_t SubCH1_VR, SubCH1_RS, SubCH1_RA;
    uint8_t SubCH2_FR;
    uint8_t SubCH2_Reserved[3];
    int32_t SubCH2_VR, SubCH2_RS, SubCH2_RA;
    uint8_t SubCH3_FR;
    uint8_t SubCH3_Reserved[3];
    int32_t SubCH3_VR, SubCH3_RS, SubCH3_RA;
    uint8_t SubCH4_FR;
    uint8_t SubCH4_Reserved[3];
    int32_t SubCH4_VR, SubCH4_RS, SubCH4_RA;
    /* recording schedule: two windows per group, groups E, 1 to 6, 0 */
    int32_t RecDayE_Start1, RecDayE_Stop1, RecDayE_Start2, RecDayE_Stop2;
    int32_t RecDay1_Start1, RecDay1_Stop1, RecDay1_Start2, RecDay1_Stop2;
    int32_t RecDay2_Start1, RecDay2_Stop1, RecDay2_Start2, RecDay2_Stop2;
    int32_t RecDay3_Start1, RecDay3_Stop1, RecDay3_Start2, RecDay3_Stop2;
    int32_t RecDay4_Start1, RecDay4_Stop1, RecDay4_Start2, RecDay4_Stop2;
    int32_t RecDay5_Start1, RecDay5_Stop1, RecDay5_Start2, RecDay5_Stop2;
    int32_t RecDay6_Start1, RecDay6_Stop1, RecDay6_Start2, RecDay6_Stop2;
    int32_t RecDay0_Start1, RecDay0_Stop1, RecDay0_Start2, RecDay0_Stop2;
    /* sensor inputs */
    int32_t Sensor1_Enable, Sensor1_Trigger, Sensor1_Record;
    int32_t Sensor2_Enable, Sensor2_Trigger, Sensor2_Record;
    int32_t Sensor3_Enable, Sensor3_Trigger, Sensor3_Record;
    int32_t Sensor4_Enable, Sensor4_Trigger, Sensor4_Record;
    uint8_t Reserved[96];
} DvrConfigRecord;

#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(DvrConfigRecord) == 638);
static_assert(offsetof(DvrConfigRecord, CarNum) == 12);
static_assert(offsetof(DvrConfigRecord, DevID) == 63);
static_assert(offsetof(DvrConfigRecord, PwrMode) == 84);
static_assert(offsetof(DvrConfigRecord, ServerIP) == 104);
static_assert(offsetof(DvrConfigRecord, ServerPort) == 204);
static_assert(offsetof(DvrConfigRecord, G3NetType) == 206);
static_assert(offsetof(DvrConfigRecord, VideoType) == 208);
static_assert(offsetof(DvrConfigRecord, MainCH1_RV) == 236);
static_assert(offsetof(DvrConfigRecord, MainPub_FR) == 300);
static_assert(offsetof(DvrConfigRecord, MainPub_PL) == 301);
static_assert(offsetof(DvrConfigRecord, SubCH1_FR) == 302);
static_assert(offsetof(DvrConfigRecord, SubCH1_VR) == 306);
static_assert(offsetof(DvrConfigRecord, SubCH4_RA) == 362);
static_assert(offsetof(DvrConfigRecord, RecDayE_Start1) == 366);
static_assert(offsetof(DvrConfigRecord, RecDay0_Stop2) == 490);
static_assert(offsetof(DvrConfigRecord, Sensor1_Enable) == 494);
static_assert(offsetof(DvrConfigRecord, Sensor4_Record) == 538);
static_assert(offsetof(DvrConfigRecord, Reserved) == 542);
#endif
