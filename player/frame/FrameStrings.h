// The string-table ids the main window reads (resources/strings/player.txt holds the texts).
#pragma once

#include <platform/types.h>

namespace frame_strings {

constexpr UINT kWindowTitle = 128;          // "TOSKPlayer"
constexpr UINT kCaptureFailed = 30110;      // the snapshot could not be taken
constexpr UINT kSnapshotSaveFailed = 30111; // the snapshot could not be saved
constexpr UINT kColumnDate = 31001;
constexpr UINT kColumnTime = 31002;
constexpr UINT kColumnDuration = 31003;
constexpr UINT kColumnFiles = 31004;
constexpr UINT kColumnDescription = 31005;
constexpr UINT kGpsColumnName = 31101;
constexpr UINT kGpsColumnValue = 31102;
constexpr UINT kGpsRowPlate = 31103;
constexpr UINT kGpsRowLatitude = 31104;
constexpr UINT kGpsRowLongitude = 31105;
constexpr UINT kGpsRowSpeed = 31106;
constexpr UINT kDescFrontDoor = 31201;
constexpr UINT kDescBackDoor = 31202;
constexpr UINT kDescBrake = 31203;
constexpr UINT kDescManual = 31204;
constexpr UINT kDescNormal = 31205;

} // namespace frame_strings
