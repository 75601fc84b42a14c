"""Command codes, record layouts on the wire, and the requests the stand-in understands."""

from .body import I8, I16, I32, I64, F32, STR, BYTES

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
