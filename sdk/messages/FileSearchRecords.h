/* The search for recorded files on a device: the search condition and the file list it fills.
 * Byte-packed: they cross the library boundary. Plain C, so that the exported interface can
 * include it. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#define FILE_LIST_CAPACITY 1024

/* The flag byte of a FileItem, lowest bit first: CFV1 to CFV4 one bit each, FType in the high
 * four bits. */
#define FILE_ITEM_CFV1 0x01u
#define FILE_ITEM_CFV2 0x02u
#define FILE_ITEM_CFV3 0x04u
#define FILE_ITEM_CFV4 0x08u
#define FILE_ITEM_FTYPE_SHIFT 4
#define FILE_ITEM_FTYPE_MASK 0xF0u

#pragma pack(push, 1)

typedef struct FindFileCond {
    char DevID[21];
    int32_t FileType;
    int32_t StartDate;
    int32_t StartTime;
    int32_t StopDate;
    int32_t StopTime;
} FindFileCond;

typedef struct FileItem {
    int32_t FDate;
    int32_t FTime;
    uint8_t Flags; /* FILE_ITEM_CFV1 ... and FType << FILE_ITEM_FTYPE_SHIFT */
    int32_t FS1;
    int32_t FS2;
    int32_t FS3;
    int32_t FS4;
} FileItem;

/* Slots past FileCount are zero. */
typedef struct FileList {
    int32_t FileCount;
    FileItem Items[FILE_LIST_CAPACITY];
} FileList;

#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(FindFileCond) == 41);
static_assert(offsetof(FindFileCond, FileType) == 21);
static_assert(offsetof(FindFileCond, StopTime) == 37);
static_assert(sizeof(FileItem) == 25);
static_assert(offsetof(FileItem, Flags) == 8);
static_assert(offsetof(FileItem, FS1) == 9);
static_assert(offsetof(FileItem, FS4) == 21);
static_assert(sizeof(FileList) == 25604);
static_assert(offsetof(FileList, Items) == 4);
#endif
