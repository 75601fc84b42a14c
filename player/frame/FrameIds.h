// The main window's contract with its layout ("layout\mainframe.xml" in the skin archive): the
// control ids, the names of the real child windows, the frame's timers and private messages.
#pragma once

#include <platform/types.h>

namespace frame_ids {

constexpr UINT kClose = 10001;
constexpr UINT kMinimise = 10004;
constexpr UINT kPageVideo = 10101;
constexpr UINT kPageMap = 10102;
constexpr UINT kPageVideoMap = 10103;
constexpr UINT kReloadMap = 10110;
constexpr UINT kPageSplit = 10201;
constexpr UINT kFullScreenSplitA = 10202;
constexpr UINT kFullScreenSplitB = 10203;
constexpr UINT kVideoArea = 10211;
constexpr UINT kFullScreenBar = 10212;
constexpr UINT kPlay = 10301;
constexpr UINT kPause = 10302;
constexpr UINT kStop = 10303;
constexpr UINT kEnterFullScreen = 10304;
constexpr UINT kOnePane = 10305;
constexpr UINT kFourPanes = 10306;
constexpr UINT kSnapshot = 10307;
constexpr UINT kConvertAvi = 10308;
constexpr UINT kOptions = 10309;
constexpr UINT kFormat = 10310;
constexpr UINT kPrevious = 10311;
constexpr UINT kNext = 10312;
constexpr UINT kSearch = 10321;
constexpr UINT kImport = 10322;
constexpr UINT kPosition = 10331;
constexpr UINT kStartLabel = 10332;
constexpr UINT kPositionLabel = 10333;
constexpr UINT kDurationLabel = 10334;
constexpr UINT kSpeedCaption = 10335;
constexpr UINT kVolumeCaption = 10336;
constexpr UINT kVolume = 10341;
constexpr UINT kFullPosition = 10351;
constexpr UINT kFullPositionLabel = 10352;
constexpr UINT kFullVolume = 10353;
constexpr UINT kFullPrevious = 10354;
constexpr UINT kFullNext = 10355;
constexpr UINT kLeaveFullScreen = 10356;
constexpr UINT kFileList = 10401;
constexpr UINT kAlarmList = 10402;
constexpr UINT kGpsList = 10403;
constexpr UINT kListTab = 10411;
constexpr UINT kSpeedSlowest = 10501; // level -4
constexpr UINT kSpeedNormal = 10505;  // level 0
constexpr UINT kSpeedFastest = 10509; // level 4

constexpr char kVideoWndNode[] = "PLAYBACK_VIDEOWND";
constexpr char kMapWndNode[] = "PLAYBACK_WEBMAPWND";

constexpr UINT_PTR IDT_PLAY_POS = 4096; // 500 ms
constexpr UINT_PTR IDT_MAP_LOAD = 4097; // 1000 ms
// Acts on a recording's end once the input before it has come and the user holds no button.
constexpr UINT_PTR IDT_END_HELD = 4098; // 20 ms
constexpr UINT kPlayPosPeriod = 500;
constexpr UINT kMapLoadPeriod = 1000;
constexpr UINT kEndHeldPeriod = 20;

// Posted by the group-information thread: wParam the group.
constexpr UINT WM_GROUP_INFO_READY = 0x1600;
// Posted by the frame to itself: open the command line a second instance handed over.
constexpr UINT WM_OPEN_HANDED_OVER = 0x1601;
// The About box's command.
constexpr UINT ID_APP_ABOUT = 128;

} // namespace frame_ids
