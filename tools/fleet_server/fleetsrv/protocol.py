"""Command codes, record layouts on the wire, and the requests the stand-in understands."""

from .body import I8, I16, I32, I64, F32, STR, STRUCT, BYTES

# Session and organisation.
CMD_LOGIN_REQ = 0x2011
CMD_LOGIN_RSP = 0x2012
CMD_LOGOUT_REQ = 0x2013
CMD_HEARTBEAT_REQ = 0x2015
CMD_HEARTBEAT_RSP = 0x2016
CMD_MODIFY_PASSWORD_REQ = 0x2017
CMD_MODIFY_PASSWORD_RSP = 0x2018
CMD_QUERY_DEPART_LIST_REQ = 0x2021
CMD_QUERY_DEPART_LIST_RSP = 0x2022
CMD_QUERY_USER_LIST_REQ = 0x2023
CMD_QUERY_USER_LIST_RSP = 0x2024
CMD_QUERY_DEV_CAM_LIST_REQ = 0x2027
CMD_QUERY_DEV_CAM_LIST_RSP = 0x2028
CMD_QUERY_ROLE_LIST_REQ = 0x2029
CMD_QUERY_ROLE_LIST_RSP = 0x202A
CMD_QUERY_DEPART_REQ = 0x2031
CMD_ADD_DEPART_REQ = 0x2033
CMD_MODIFY_DEPART_REQ = 0x2035
CMD_DELETE_DEPART_REQ = 0x2037
CMD_QUERY_DEVICE_REQ = 0x2041
CMD_ADD_DEVICE_REQ = 0x2043
CMD_MODIFY_DEVICE_REQ = 0x2045
CMD_DELETE_DEVICE_REQ = 0x2047
CMD_QUERY_DEV_CAM_REQ = 0x2049
CMD_MODIFY_DEV_CAM_REQ = 0x204B
CMD_QUERY_USER_REQ = 0x2051
CMD_ADD_USER_REQ = 0x2053
CMD_MODIFY_USER_REQ = 0x2055
CMD_DELETE_USER_REQ = 0x2057
CMD_QUERY_ROLE_REQ = 0x2071
CMD_ADD_ROLE_REQ = 0x2073
CMD_MODIFY_ROLE_REQ = 0x2075
CMD_DELETE_ROLE_REQ = 0x2077

# Device notices.
CMD_DEV_STATE = 0xA002
CMD_DEV_REPORT = 0xA004
CMD_DEV_GPS = 0xA005
CMD_DEV_ALARM = 0xA006

# Server result codes.
ERR_OK = 0
ERR_FAIL = -1
SRV_ERR_CONNECT_TIMEOUT = -4
SRV_ERR_EXISTS = -31
SRV_ERR_NO_SUCH_USER = -32
SRV_ERR_LOGIN_LIMIT = -34
SRV_ERR_BAD_PASSWORD = -38
SRV_ERR_DEPART_EXISTS = -41
SRV_ERR_DEVICE_EXISTS = -51
SRV_ERR_ROLE_EXISTS = -71

# Records, keys in the order they are written.
DEPART_RECORD = [("ID", I32), ("ParentID", I32), ("Name", STR), ("Memo", STR),
                 ("CreateDate", I32), ("Creator", STR)]
DEVICE_RECORD = [("ID", I32), ("DepID", I32), ("DevID", STR), ("Name", STR), ("SCam", I8),
                 ("TCam", I8), ("Valid", I8), ("Admin", STR), ("AdminTel", STR), ("Owner", STR),
                 ("Memo", STR), ("CreateDate", I32), ("Creator", STR), ("HardVer", I32),
                 ("SoftVer", I32), ("GpsLng", STR), ("GpsLat", STR), ("NetType", I32)]
# The camera record names two fields "DevID"; the body carries one entry (see camera_entries).
DEVCAM_RECORD_READ = [("DevID", BYTES), ("CamID", I32), ("Number", I32), ("Name", STR),
                      ("Memo", STR)]
USER_RECORD = [("ID", I32), ("DepID", I32), ("RoleID", I32), ("Code", STR), ("Name", STR),
               ("Pwd", STR), ("Phone", STR), ("Addr", STR), ("EMail", STR), ("Memo", STR),
               ("LoginTimes", I32), ("ExpireDate", I32), ("CreateDate", I32), ("Creator", STR)]
ROLE_RECORD = [("ID", I32), ("DepID", I32), ("Name", STR), ("AdminRights", I32),
               ("LocalRights", I32), ("Memo", STR), ("CreateDate", I32), ("Creator", STR)]

DEPART_ITEM = [("ID", I32), ("ParentID", I32), ("Name", STR)]
USER_ITEM = [("ID", I32), ("DepID", I32), ("RoleID", I32), ("Code", STR), ("Name", STR)]
ROLE_ITEM = [("ID", I32), ("DepID", I32), ("Name", STR), ("LocalRights", I32),
             ("AdminRights", I32), ("Valid", I8)]
DEVCAM_ITEM = [("ID", I32), ("DepID", I32), ("Port", I8), ("Master", I8), ("Online", I8),
               ("DevID", STR), ("Name", STR), ("GpsLng", STR), ("GpsLat", STR)]
NEW_CAM_ITEM = [("ID", I32), ("DepID", I32), ("Name", STR)]

DEV_REPORT_RECORD = [("DevIP", I32), ("SD1Valid", I8), ("SD1Total", I32), ("SD1Free", I32),
                     ("SD2Valid", I8), ("SD2Total", I32), ("SD2Free", I32), ("HDValid", I8),
                     ("HDTotal", I32), ("HDFree", I32), ("G3Signal", I32),
                     ("TotalInFlux", I64), ("TotalOutFlux", I64), ("CmdInFlux", I64),
                     ("CmdOutFlux", I64), ("VideoFlux", I64), ("DownFlux", I64),
                     ("VoiceFlux", I64)]
DEV_GPS_RECORD = [("Date", I32), ("Time", I32), ("Lat", STR), ("LatDir", I8), ("Lng", STR),
                  ("LngDir", I8), ("Speed", F32), ("Course", F32)]
DEV_ALARM_RECORD = [("Date", I32), ("Time", I32), ("Type", I32), ("Data", I32), ("Sms", I32)]

HEAD = [("Token", STR), ("UsrID", STR)]


class Request:
    """One request the stand-in understands: its name, reply code and keys to read."""

    def __init__(self, code, name, reply, spec, authed=True):
        self.code = code
        self.name = name
        self.reply = reply
        self.spec = spec
        self.authed = authed


REQUESTS = {}
NAMES = {}


def request(code, name, reply, spec, authed=True):
    REQUESTS[code] = Request(code, name, reply, spec, authed)
    NAMES[code] = name
    if reply is not None:
        NAMES.setdefault(reply, name[:-3] + "Rsp" if name.endswith("Req") else name + "Rsp")


request(CMD_LOGIN_REQ, "LoginReq", CMD_LOGIN_RSP,
        [("UsrCode", STR), ("Password", STR), ("CliType", I32)], authed=False)
request(CMD_LOGOUT_REQ, "LogoutReq", None, HEAD)
request(CMD_HEARTBEAT_REQ, "HeartbeatReq", CMD_HEARTBEAT_RSP, HEAD)
request(CMD_MODIFY_PASSWORD_REQ, "ModifyPasswordReq", CMD_MODIFY_PASSWORD_RSP,
        HEAD + [("UsrCode", STR), ("OldPwd", STR), ("NewPwd", STR)])
request(CMD_QUERY_DEPART_LIST_REQ, "QueryDepartListReq", CMD_QUERY_DEPART_LIST_RSP,
        HEAD + [("DepID", I32)])
request(CMD_QUERY_USER_LIST_REQ, "QueryUserListReq", CMD_QUERY_USER_LIST_RSP,
        HEAD + [("DepID", I32)])
request(CMD_QUERY_DEV_CAM_LIST_REQ, "QueryDevCamListReq", CMD_QUERY_DEV_CAM_LIST_RSP,
        HEAD + [("DepartCount", I32)])
request(CMD_QUERY_ROLE_LIST_REQ, "QueryRoleListReq", CMD_QUERY_ROLE_LIST_RSP,
        HEAD + [("DepID", I32)])
request(CMD_QUERY_DEPART_REQ, "QueryDepartReq", CMD_QUERY_DEPART_REQ + 1, HEAD + [("DepID", I32)])
request(CMD_ADD_DEPART_REQ, "AddDepartReq", CMD_ADD_DEPART_REQ + 1, HEAD + DEPART_RECORD)
request(CMD_MODIFY_DEPART_REQ, "ModifyDepartReq", CMD_MODIFY_DEPART_REQ + 1, HEAD + DEPART_RECORD)
request(CMD_DELETE_DEPART_REQ, "DeleteDepartReq", CMD_DELETE_DEPART_REQ + 1,
        HEAD + [("DepID", I32)])
request(CMD_QUERY_DEVICE_REQ, "QueryDeviceReq", CMD_QUERY_DEVICE_REQ + 1, HEAD + [("DevID", I32)])
request(CMD_ADD_DEVICE_REQ, "AddDeviceReq", CMD_ADD_DEVICE_REQ + 1, HEAD + DEVICE_RECORD)
request(CMD_MODIFY_DEVICE_REQ, "ModifyDeviceReq", CMD_MODIFY_DEVICE_REQ + 1, HEAD + DEVICE_RECORD)
request(CMD_DELETE_DEVICE_REQ, "DeleteDeviceReq", CMD_DELETE_DEVICE_REQ + 1,
        HEAD + [("DevID", I32)])
request(CMD_QUERY_DEV_CAM_REQ, "QueryDevCamReq", CMD_QUERY_DEV_CAM_REQ + 1,
        HEAD + [("DevCamID", I32)])
request(CMD_MODIFY_DEV_CAM_REQ, "ModifyDevCamReq", CMD_MODIFY_DEV_CAM_REQ + 1,
        HEAD + DEVCAM_RECORD_READ)
request(CMD_QUERY_USER_REQ, "QueryUserReq", CMD_QUERY_USER_REQ + 1, HEAD + [("UsrCode", STR)])
request(CMD_ADD_USER_REQ, "AddUserReq", CMD_ADD_USER_REQ + 1, HEAD + USER_RECORD)
request(CMD_MODIFY_USER_REQ, "ModifyUserReq", CMD_MODIFY_USER_REQ + 1, HEAD + USER_RECORD)
request(CMD_DELETE_USER_REQ, "DeleteUserReq", CMD_DELETE_USER_REQ + 1, HEAD + [("UsrCode", STR)])
request(CMD_QUERY_ROLE_REQ, "QueryRoleReq", CMD_QUERY_ROLE_REQ + 1, HEAD + [("RoleID", I32)])
request(CMD_ADD_ROLE_REQ, "AddRoleReq", CMD_ADD_ROLE_REQ + 1, HEAD + ROLE_RECORD)
request(CMD_MODIFY_ROLE_REQ, "ModifyRoleReq", CMD_MODIFY_ROLE_REQ + 1, HEAD + ROLE_RECORD)
request(CMD_DELETE_ROLE_REQ, "DeleteRoleReq", CMD_DELETE_ROLE_REQ + 1, HEAD + [("RoleID", I32)])

NAMES.update({CMD_DEV_STATE: "DevStateNtf", CMD_DEV_REPORT: "DevReportNtf",
              CMD_DEV_GPS: "DevGpsNtf", CMD_DEV_ALARM: "DevAlarmNtf"})

# Replies the server may send compressed (the client inflates only these).
COMPRESSIBLE_REPLIES = {CMD_QUERY_DEV_CAM_LIST_RSP}

# Keys whose values are secrets: never written to the log or returned on the control channel.
SECRET_KEYS = {"Password", "Pwd", "OldPwd", "NewPwd"}


def code_name(code):
    return NAMES.get(code, "0x%04X" % code)


def parse_code(value):
    """A command code from JSON: an int, "0x2011", "8209" or a request/notice name."""
    if isinstance(value, bool):
        raise ValueError("not a command code: %r" % (value,))
    if isinstance(value, int):
        return value
    text = str(value).strip()
    for code, name in NAMES.items():
        if name == text:
            return code
    return int(text, 0)


# Device services -------------------------------------------------------------------------------

CMD_QUERY_DEV_SMS_REQ = 0x2091
CMD_ADD_DEV_SMS_REQ = 0x2093
CMD_DELETE_DEV_SMS_REQ = 0x2095
CMD_CLEAR_DEV_SMS_REQ = 0x2097
CMD_START_REAL_PLAY_REQ = 0x3011
CMD_START_REAL_PLAY_RSP = 0x3012
CMD_STOP_REAL_PLAY_REQ = 0x3013
CMD_REAL_DATA = 0x3015
CMD_REAL_DATA_EXP = 0x3016
CMD_REAL_PLAY_READY = 0x3017
CMD_PTZ_CONTROL_REQ = 0x3021
CMD_PTZ_CONTROL_WITH_SPEED_REQ = 0x3022
CMD_PTZ_PRESET_REQ = 0x3023
CMD_PTZ_CRUISE_REQ = 0x3024
CMD_CAPTURE_PICTURE_REQ = 0x3031
CMD_FIND_FILE_REQ = 0x3033
CMD_FIND_FILE_RSP = 0x3034
CMD_DOWN_DEV_FILE_REQ = 0x3041
CMD_DOWN_DEV_FILE_RSP = 0x3042
CMD_STOP_DEV_FILE_REQ = 0x3043
CMD_DEV_FILE_DATA = 0x3045
CMD_DEV_FILE_EXP = 0x3047
CMD_DEV_FILE_NOTICE = 0x3048
CMD_DEV_FILE_OVER = 0x8046
CMD_PLAY_BACK_FILE_REQ = 0x3051
CMD_GET_DVR_CONFIG_REQ = 0x3061
CMD_SET_DVR_CONFIG_REQ = 0x3063
CMD_RESET_DVR_CONFIG_REQ = 0x3065
CMD_START_VOICE_TALK_REQ = 0x3071
CMD_STOP_VOICE_TALK_REQ = 0x3073
CMD_SERIAL_START_REQ = 0x3081
CMD_SERIAL_STOP_REQ = 0x3083
CMD_SERIAL_SEND_REQ = 0x3085
CMD_SERVER_TIME_REQ = 0x4011
CMD_SYNC_SERVER_TIME_REQ = 0x4012
CMD_QUERY_SERVER_LOG_REQ = 0x5011
CMD_DOWN_REC_FILE_REQ = 0x6101
CMD_DOWN_REC_FILE_RSP = 0x6102
CMD_STOP_DOWN_REC_REQ = 0x6103
CMD_DOWN_REC_DATA = 0x6104
CMD_DOWN_REC_OVER = 0x6105
CMD_SMS_CLI_REG_REQ = 0x7001
CMD_SMS_CLI_DATA = 0x7002

SMS_ITEM = [("SmsID", I32), ("DevID", STR), ("AlarmType", I32), ("SmsContact", STR),
            ("SmsMobile", STR), ("SmsText", STR)]
FILE_ITEM = [("FDate", I32), ("FTime", I32), ("CFV1", I8), ("CFV2", I8), ("CFV3", I8),
             ("CFV4", I8), ("FType", I8), ("FS1", I32), ("FS2", I32), ("FS3", I32), ("FS4", I32)]


def _dvr_config_keys():
    keys = [("DateFormat", I32), ("ZoneInfo", I32), ("VerifyTime", I32), ("CarNum", STR),
            ("DevID", STR), ("PwrMode", I32), ("DelayShut", I32), ("DelayTime", I32),
            ("PwrOnTime", I32), ("PwrOffTime", I32), ("ServerIP", STR), ("ServerPort", I16),
            ("G3NetType", I16), ("VideoType", I32), ("RecordMode", I32), ("SplitTime", I32),
            ("AutoRewrite", I32), ("BitRateType", I32), ("AlmPreTime", I32),
            ("AlmDelayTime", I32)]
    for ch in range(1, 5):
        keys += [("MainCH%d_%s" % (ch, s), I32) for s in ("VR", "RV", "RA", "RS")]
    keys += [("MainPub_FR", I8), ("MainPub_PL", I8)]
    for ch in range(1, 5):
        keys += [("SubCH%d_VR" % ch, I32), ("SubCH%d_RS" % ch, I32), ("SubCH%d_FR" % ch, I8),
                 ("SubCH%d_RA" % ch, I32)]
    for group in ("E", "1", "2", "3", "4", "5", "6", "0"):
        keys += [("RecDay%s_%s" % (group, s), I32) for s in ("Start1", "Stop1", "Start2", "Stop2")]
    for n in range(1, 5):
        keys += [("Sensor%d_%s" % (n, s), I32) for s in ("Enable", "Trigger", "Record")]
    return keys


DVR_CONFIG_RECORD = _dvr_config_keys()
assert len(DVR_CONFIG_RECORD) == 98

RANGE = [("StartDate", I32), ("StartTime", I32), ("StopDate", I32), ("StopTime", I32)]
TASK_HEAD = [("TaskID", I32)] + HEAD


class LogKind:
    """One log query: its request and reply codes, the subject key and the entry keys."""

    def __init__(self, name, code, subject, item):
        self.name = name
        self.code = code
        self.subject = subject
        self.item = item


LOG_KINDS = [
    LogKind("server", 0x5011, None, None),
    LogKind("usr_lnk", 0x5013, "UsrCode", [("StartDate", I32), ("StartTime", I32),
                                           ("StopDate", I32), ("StopTime", I32),
                                           ("ClientIP", I32), ("ClientPort", I32)]),
    LogKind("usr_act", 0x5015, "UsrCode", [("DevID", STR), ("ActDate", I32), ("ActTime", I32),
                                           ("ActType", I32), ("ActData", I32)]),
    LogKind("dev_lnk", 0x5101, "DevID", [("StartDate", I32), ("StartTime", I32),
                                         ("StopDate", I32), ("StopTime", I32),
                                         ("FluxInSize", I64), ("FluxOutSize", I64)]),
    LogKind("dev_act", 0x5103, "DevID", [("ActDate", I32), ("ActTime", I32), ("ActType", I32),
                                         ("ActData", I32)]),
    LogKind("dev_alm", 0x5105, "DevID", [("AlmDate", I32), ("AlmTime", I32), ("AlmType", I32),
                                         ("AlmData", I32), ("SendSms", I32)]),
    LogKind("dev_flux", 0x5107, "DevID", [("StartDate", I32), ("StartTime", I32),
                                          ("StopDate", I32), ("StopTime", I32),
                                          ("FluxType", I32), ("FluxSize", I64)]),
    LogKind("dev_gps", 0x5111, "DevID", DEV_GPS_RECORD),
]
LOG_BY_NAME = {k.name: k for k in LOG_KINDS}
LOG_BY_CODE = {k.code: k for k in LOG_KINDS}

request(CMD_QUERY_DEV_SMS_REQ, "QueryDevSmsReq", 0x2092, HEAD + [("DevID", STR)])
request(CMD_ADD_DEV_SMS_REQ, "AddDevSmsReq", 0x2094,
        HEAD + [("SmsID", I32), ("AlarmType", I32), ("DevID", STR), ("SmsText", STR),
                ("SmsMobile", STR), ("SmsContact", STR)])
request(CMD_DELETE_DEV_SMS_REQ, "DeleteDevSmsReq", 0x2096, HEAD + [("SmsID", I32)])
request(CMD_CLEAR_DEV_SMS_REQ, "ClearDevSmsReq", 0x2098, HEAD + [("DevID", STR)])
request(CMD_START_REAL_PLAY_REQ, "StartRealPlayReq", CMD_START_REAL_PLAY_RSP,
        TASK_HEAD + [("DevID", STR), ("DevPort", I32)])
request(CMD_STOP_REAL_PLAY_REQ, "StopRealPlayReq", None,
        TASK_HEAD + [("DevID", STR), ("DevPort", I32)])
request(CMD_REAL_PLAY_READY, "RealPlayReadyReq", None, HEAD + [("CamHandle", I32)])
request(CMD_PTZ_CONTROL_REQ, "PTZControlReq", None, HEAD + [("DevID", STR), ("DevPort", I32)])
request(CMD_PTZ_CONTROL_WITH_SPEED_REQ, "PTZControlWithSpeedReq", None,
        HEAD + [("DevID", STR), ("DevPort", I32)])
# These requests go out with empty bodies: nothing to check a token against.
request(CMD_PTZ_PRESET_REQ, "PTZPresetReq", None, [], authed=False)
request(CMD_PTZ_CRUISE_REQ, "PTZCruiseReq", None, [], authed=False)
request(CMD_PLAY_BACK_FILE_REQ, "PlayBackFileReq", None, [], authed=False)
request(CMD_START_VOICE_TALK_REQ, "StartVoiceTalkReq", None, [], authed=False)
request(CMD_STOP_VOICE_TALK_REQ, "StopVoiceTalkReq", None, [], authed=False)
request(CMD_SERIAL_START_REQ, "SerialStartReq", None, [], authed=False)
request(CMD_SERIAL_STOP_REQ, "SerialStopReq", None, [], authed=False)
request(CMD_SERIAL_SEND_REQ, "SerialSendReq", None, [], authed=False)
request(CMD_CAPTURE_PICTURE_REQ, "CapturePictureReq", 0x3032,
        TASK_HEAD + [("DevID", STR), ("DevPort", I32)])
request(CMD_FIND_FILE_REQ, "FindFileReq", CMD_FIND_FILE_RSP,
        TASK_HEAD + [("DevID", STR), ("FileType", I32)] + RANGE)
request(CMD_DOWN_DEV_FILE_REQ, "DownDevFileReq", CMD_DOWN_DEV_FILE_RSP,
        TASK_HEAD + [("DevID", STR), ("DownFile", STR), ("DownOffset", I32)])
request(CMD_STOP_DEV_FILE_REQ, "StopDevFileReq", None, TASK_HEAD + [("DownPort", I32)])
request(CMD_GET_DVR_CONFIG_REQ, "GetDvrConfigReq", 0x3062, TASK_HEAD + [("DevID", STR)])
request(CMD_SET_DVR_CONFIG_REQ, "SetDvrConfigReq", 0x3064,
        TASK_HEAD + [("DevID", STR), ("Param", STRUCT)])
request(CMD_RESET_DVR_CONFIG_REQ, "ResetDvrConfigReq", 0x3066, TASK_HEAD + [("DevID", STR)])
request(CMD_SERVER_TIME_REQ, "ServerTimeReq", None, HEAD + [("DevID", STR)])
request(CMD_SYNC_SERVER_TIME_REQ, "SyncServerTimeReq", None, HEAD + [("DevID", STR)])
request(CMD_DOWN_REC_FILE_REQ, "DownRecFileReq", CMD_DOWN_REC_FILE_RSP,
        TASK_HEAD + [("DiskFile", STR), ("FileOffset", I32)])
request(CMD_STOP_DOWN_REC_REQ, "StopDownRecReq", None, TASK_HEAD + [("DownPort", I32)])
request(CMD_SMS_CLI_REG_REQ, "SmsCliRegReq", None, HEAD)
_LOG_NAMES = {"server": "ServerLog", "usr_lnk": "UsrLnkLog", "usr_act": "UsrActLog",
              "dev_lnk": "DevLnkLog", "dev_act": "DevActLog", "dev_alm": "DevAlmLog",
              "dev_flux": "DevFluxLog", "dev_gps": "DevGpsLog"}
for _k in LOG_KINDS:
    request(_k.code, "Query%sReq" % _LOG_NAMES[_k.name], _k.code + 1,
            TASK_HEAD + ([(_k.subject, STR)] if _k.subject else []) + RANGE)

NAMES.update({CMD_REAL_DATA: "RealData", CMD_REAL_DATA_EXP: "RealDataExpNtf",
              CMD_DEV_FILE_DATA: "DevFileData", CMD_DEV_FILE_EXP: "DevFileExpNtf",
              CMD_DEV_FILE_NOTICE: "DevFileNoticeNtf", CMD_DEV_FILE_OVER: "DevFileOverNtf",
              CMD_DOWN_REC_DATA: "DownRecData", CMD_DOWN_REC_OVER: "DownRecOverNtf",
              CMD_SMS_CLI_DATA: "SmsCliDataNtf", 0x3052: "PlayBackFileRsp",
              0x3072: "StartVoiceTalkRsp", 0x3082: "SerialStartRsp"})
COMPRESSIBLE_REPLIES.add(CMD_FIND_FILE_RSP)
