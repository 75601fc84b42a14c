"""What the stand-in answers to each request.

Each handler takes the request context and the decoded request fields and returns the replies
to send (a list of Reply), in order; an empty list sends nothing.
"""

import collections
import uuid

from .body import I8, I32, STR, STRUCT, BYTES, decode_value
from . import protocol as P

HANDLERS = {}


class Reply:
    """One packet to send: a command code and its entries (name, type, value) in order."""

    def __init__(self, code, fields=None, compressible=False, raw=None):
        self.code = code
        self.fields = list(fields or [])
        self.compressible = compressible
        self.raw = raw  # a raw (not structure) body, sent as it stands

    def __repr__(self):
        return "Reply(%s)" % P.code_name(self.code)


class Context:
    def __init__(self, server, session, frame, entries):
        self.server = server
        self.session = session
        self.frame = frame
        self.entries = entries
        self.post = []  # run once the replies are on their way (streams start here)

    @property
    def store(self):
        return self.server.store


def handles(code):
    def wrap(fn):
        HANDLERS[code] = fn
        return fn
    return wrap


def result(code, err, *more):
    return [Reply(code, [("ErrCode", I32, err)] + list(more))]


def rec_fields(spec, rec):
    return [(name, kind, rec.get(name)) for name, kind in spec]


def list_fields(count_key, item_fmt, spec, records):
    fields = [(count_key, I32, len(records))]
    for i, rec in enumerate(records):
        fields.append((item_fmt % (i + 1), STRUCT, rec_fields(spec, rec)))
    return fields


def new_token():
    return str(uuid.uuid4()).upper()


# Session ---------------------------------------------------------------------------------------

@handles(P.CMD_LOGIN_REQ)
def login(ctx, req):
    store = ctx.store
    user = store.user_by_code(req.get("UsrCode", "")) if req.get("UsrCode") else None
    if user is None:
        return result(P.CMD_LOGIN_RSP, P.SRV_ERR_NO_SUCH_USER)
    if req.get("Password", "") != user["Pwd"]:
        return result(P.CMD_LOGIN_RSP, P.SRV_ERR_BAD_PASSWORD)
    limit = int(user.get("LoginTimes") or 0)
    if limit > 0 and ctx.server.logged_in_count(user["ID"], exclude=ctx.session) >= limit:
        return result(P.CMD_LOGIN_RSP, P.SRV_ERR_LOGIN_LIMIT)
    role = store.roles.get(user["RoleID"], {})
    token = new_token()
    usr_id = str(user["ID"])
    ctx.session.log_in(user, token, usr_id)
    srv = store.server
    return [Reply(P.CMD_LOGIN_RSP, [
        ("ErrCode", I32, P.ERR_OK), ("UsrID", STR, usr_id), ("Token", STR, token),
        ("RoleID", I32, user["RoleID"]), ("DepID", I32, user["DepID"]),
        ("AdminRights", I32, role.get("AdminRights", 0)),
        ("LocalRights", I32, role.get("LocalRights", 0)),
        ("ServerVer", I32, srv["ServerVer"]), ("AppVer", I32, srv["AppVer"]),
        ("AppDate", I32, srv["AppDate"])])]


@handles(P.CMD_LOGOUT_REQ)
def logout(ctx, req):
    ctx.session.log_out()
    return []


@handles(P.CMD_HEARTBEAT_REQ)
def heartbeat(ctx, req):
    return result(P.CMD_HEARTBEAT_RSP, P.ERR_OK)


@handles(P.CMD_MODIFY_PASSWORD_REQ)
def modify_password(ctx, req):
    user = ctx.store.user_by_code(req.get("UsrCode", ""))
    if user is None:
        return result(P.CMD_MODIFY_PASSWORD_RSP, P.SRV_ERR_NO_SUCH_USER)
    if req.get("OldPwd", "") != user["Pwd"]:
        return result(P.CMD_MODIFY_PASSWORD_RSP, P.SRV_ERR_BAD_PASSWORD)
    if "NewPwd" not in req:
        return result(P.CMD_MODIFY_PASSWORD_RSP, P.ERR_FAIL)
    user["Pwd"] = req["NewPwd"]
    return result(P.CMD_MODIFY_PASSWORD_RSP, P.ERR_OK)


# Lists -----------------------------------------------------------------------------------------

def _in_subtree(ctx, req, table):
    if "DepID" not in req:
        return None
    deps = ctx.store.subtree(req["DepID"])
    order = {d: i for i, d in enumerate(deps)}
    recs = [r for r in ctx.store.table(table).values() if r["DepID"] in order]
    return sorted(recs, key=lambda r: (order[r["DepID"]], r["ID"]))


@handles(P.CMD_QUERY_DEPART_LIST_REQ)
def query_depart_list(ctx, req):
    if "DepID" not in req:
        return result(P.CMD_QUERY_DEPART_LIST_RSP, P.ERR_FAIL)
    recs = [ctx.store.departs[d] for d in ctx.store.subtree(req["DepID"])]
    return result(P.CMD_QUERY_DEPART_LIST_RSP, P.ERR_OK,
                  *list_fields("DepartCount", "Depart%d", P.DEPART_ITEM, recs))


@handles(P.CMD_QUERY_USER_LIST_REQ)
def query_user_list(ctx, req):
    recs = _in_subtree(ctx, req, "users")
    if recs is None:
        return result(P.CMD_QUERY_USER_LIST_RSP, P.ERR_FAIL)
    return result(P.CMD_QUERY_USER_LIST_RSP, P.ERR_OK,
                  *list_fields("UserCount", "User%d", P.USER_ITEM, recs))


@handles(P.CMD_QUERY_ROLE_LIST_REQ)
def query_role_list(ctx, req):
    recs = _in_subtree(ctx, req, "roles")
    if recs is None:
        return result(P.CMD_QUERY_ROLE_LIST_RSP, P.ERR_FAIL)
    return result(P.CMD_QUERY_ROLE_LIST_RSP, P.ERR_OK,
                  *list_fields("RoleCount", "Role%d", P.ROLE_ITEM, recs))


def requested_departs(entries, count):
    """The department ids of a device-and-camera list request (Depart1 ... DepartN)."""
    ids = []
    # A request cannot name more departments than it has entries.
    for k in range(1, min(max(0, count), len(entries)) + 1):
        value = decode_value(I32, entries.get("Depart%d" % k))
        if value is not None:
            ids.append(value)
    return ids


def devcam_items(store, dep_ids):
    # Devices by department and cameras by device, grouped once: large stores (thousands of
    # devices with their cameras) answer in one pass instead of one scan per device.
    devices_of = collections.defaultdict(list)
    for d in store.devices.values():
        devices_of[d["DepID"]].append(d)
    cameras_of = collections.defaultdict(list)
    for c in store.cameras.values():
        cameras_of[c["DevRecID"]].append(c)
    items = []
    for dep in dep_ids:
        for dev in sorted(devices_of.get(dep, ()), key=lambda d: d["ID"]):
            common = {"DepID": dep, "Online": dev.get("Online", 0), "DevID": dev["DevID"],
                      "GpsLng": dev["GpsLng"], "GpsLat": dev["GpsLat"]}
            items.append(dict(common, ID=dev["ID"], Port=0, Master=1, Name=dev["Name"]))
            for cam in sorted(cameras_of.get(dev["ID"], ()),
                              key=lambda c: (c["Number"], c["CamID"])):
                items.append(dict(common, ID=cam["CamID"], Port=cam["Number"], Master=0,
                                  Name=cam["Name"]))
    return items


@handles(P.CMD_QUERY_DEV_CAM_LIST_REQ)
def query_dev_cam_list(ctx, req):
    if "DepartCount" not in req:
        return result(P.CMD_QUERY_DEV_CAM_LIST_RSP, P.ERR_FAIL)
    items = devcam_items(ctx.store, requested_departs(ctx.entries, req["DepartCount"]))
    replies = result(P.CMD_QUERY_DEV_CAM_LIST_RSP, P.ERR_OK,
                     *list_fields("DevCnt", "Dev%d", P.DEVCAM_ITEM, items))
    replies[0].compressible = True
    return replies


# Departments -----------------------------------------------------------------------------------

def _record_from(req, spec, skip=("ID",)):
    return {name: req[name] for name, _ in spec if name in req and name not in skip}


@handles(P.CMD_QUERY_DEPART_REQ)
def query_depart(ctx, req):
    dep = ctx.store.departs.get(req.get("DepID"))
    if dep is None:
        return result(P.CMD_QUERY_DEPART_REQ + 1, P.ERR_FAIL)
    return result(P.CMD_QUERY_DEPART_REQ + 1, P.ERR_OK, *rec_fields(P.DEPART_RECORD, dep))


def _depart_clash(store, name, parent, own_id=None):
    return any(d["Name"] == name and d["ParentID"] == parent and d["ID"] != own_id
               for d in store.departs.values())


@handles(P.CMD_ADD_DEPART_REQ)
def add_depart(ctx, req):
    code = P.CMD_ADD_DEPART_REQ + 1
    store = ctx.store
    name, parent = req.get("Name", ""), req.get("ParentID", 0)
    if not name or (parent and parent not in store.departs):
        return result(code, P.ERR_FAIL)
    if _depart_clash(store, name, parent):
        return result(code, P.SRV_ERR_DEPART_EXISTS)
    dep = store.put("departs", _record_from(req, P.DEPART_RECORD))
    return result(code, P.ERR_OK, ("DepID", I32, dep["ID"]))


@handles(P.CMD_MODIFY_DEPART_REQ)
def modify_depart(ctx, req):
    code = P.CMD_MODIFY_DEPART_REQ + 1
    store = ctx.store
    dep = store.departs.get(req.get("ID"))
    if dep is None:
        return result(code, P.ERR_FAIL)
    new = dict(dep, **_record_from(req, P.DEPART_RECORD))
    if new["ParentID"] == new["ID"] or (new["ParentID"] and new["ParentID"] not in store.departs):
        return result(code, P.ERR_FAIL)
    if _depart_clash(store, new["Name"], new["ParentID"], own_id=dep["ID"]):
        return result(code, P.SRV_ERR_DEPART_EXISTS)
    dep.update(new)
    return result(code, P.ERR_OK)


@handles(P.CMD_DELETE_DEPART_REQ)
def delete_depart(ctx, req):
    code = P.CMD_DELETE_DEPART_REQ + 1
    store = ctx.store
    dep_id = req.get("DepID")
    if dep_id not in store.departs:
        return result(code, P.ERR_FAIL)
    in_use = (any(d["ParentID"] == dep_id and d["ID"] != dep_id for d in store.departs.values())
              or any(r["DepID"] == dep_id for t in ("devices", "users", "roles")
                     for r in store.table(t).values()))
    if in_use:
        return result(code, P.ERR_FAIL)
    del store.departs[dep_id]
    return result(code, P.ERR_OK)


# Devices and cameras ---------------------------------------------------------------------------

DEFAULT_CAMERAS = 4
MAX_CAMERAS = 32


@handles(P.CMD_QUERY_DEVICE_REQ)
def query_device(ctx, req):
    dev = ctx.store.devices.get(req.get("DevID"))
    if dev is None:
        return result(P.CMD_QUERY_DEVICE_REQ + 1, P.ERR_FAIL)
    return result(P.CMD_QUERY_DEVICE_REQ + 1, P.ERR_OK, *rec_fields(P.DEVICE_RECORD, dev))


def _device_clash(store, number, own_id=None):
    return any(d["DevID"] == number and d["ID"] != own_id for d in store.devices.values())


@handles(P.CMD_ADD_DEVICE_REQ)
def add_device(ctx, req):
    code = P.CMD_ADD_DEVICE_REQ + 1
    store = ctx.store
    number = req.get("DevID", "")
    if not number or req.get("DepID") not in store.departs:
        return result(code, P.ERR_FAIL)
    if _device_clash(store, number):
        return result(code, P.SRV_ERR_DEVICE_EXISTS)
    dev = store.put("devices", dict(_record_from(req, P.DEVICE_RECORD), Online=0))
    count = dev["TCam"] if 0 < dev["TCam"] <= MAX_CAMERAS else DEFAULT_CAMERAS
    cams = [store.put("cameras", {"DevRecID": dev["ID"], "Number": n + 1,
                                  "Name": "CH%d" % (n + 1)}) for n in range(count)]
    items = [{"ID": c["CamID"], "DepID": dev["DepID"], "Name": c["Name"]} for c in cams]
    return result(code, P.ERR_OK, ("DevID", I32, dev["ID"]),
                  *list_fields("DevCamCount", "DevCam%d", P.NEW_CAM_ITEM, items))


@handles(P.CMD_MODIFY_DEVICE_REQ)
def modify_device(ctx, req):
    code = P.CMD_MODIFY_DEVICE_REQ + 1
    store = ctx.store
    dev = store.devices.get(req.get("ID"))
    if dev is None:
        return result(code, P.ERR_FAIL)
    new = dict(dev, **_record_from(req, P.DEVICE_RECORD))
    if not new["DevID"] or new["DepID"] not in store.departs:
        return result(code, P.ERR_FAIL)
    if _device_clash(store, new["DevID"], own_id=dev["ID"]):
        return result(code, P.SRV_ERR_DEVICE_EXISTS)
    dev.update(new)
    return result(code, P.ERR_OK)


@handles(P.CMD_DELETE_DEVICE_REQ)
def delete_device(ctx, req):
    code = P.CMD_DELETE_DEVICE_REQ + 1
    store = ctx.store
    dev_id = req.get("DevID")
    if dev_id not in store.devices:
        return result(code, P.ERR_FAIL)
    del store.devices[dev_id]
    for cam in store.cameras_of(dev_id):
        del store.cameras[cam["CamID"]]
    return result(code, P.ERR_OK)


def camera_entries(store, cam):
    """The five entries of a camera record.

    The record writes "DevID" twice: first the device number text, then the device's numeric
    id into the same entry, which only takes when the text is exactly four bytes long.
    """
    dev = store.devices.get(cam["DevRecID"], {})
    number = (dev.get("DevID") or "").encode("utf-8", "surrogateescape")
    dev_entry = (BYTES, (int(cam["DevRecID"]) & 0xFFFFFFFF).to_bytes(4, "little")) \
        if len(number) == 4 else (STR, number)
    return [("DevID",) + dev_entry, ("CamID", I32, cam["CamID"]), ("Number", I32, cam["Number"]),
            ("Name", STR, cam["Name"]), ("Memo", STR, cam["Memo"])]


@handles(P.CMD_QUERY_DEV_CAM_REQ)
def query_dev_cam(ctx, req):
    cam = ctx.store.cameras.get(req.get("DevCamID"))
    if cam is None:
        return result(P.CMD_QUERY_DEV_CAM_REQ + 1, P.ERR_FAIL)
    return result(P.CMD_QUERY_DEV_CAM_REQ + 1, P.ERR_OK, *camera_entries(ctx.store, cam))


@handles(P.CMD_MODIFY_DEV_CAM_REQ)
def modify_dev_cam(ctx, req):
    code = P.CMD_MODIFY_DEV_CAM_REQ + 1
    cam = ctx.store.cameras.get(req.get("CamID"))
    if cam is None:
        return result(code, P.ERR_FAIL)
    for key in ("Number", "Name", "Memo"):
        if key in req:
            cam[key] = req[key]
    return result(code, P.ERR_OK)


# Users and roles -------------------------------------------------------------------------------

@handles(P.CMD_QUERY_USER_REQ)
def query_user(ctx, req):
    user = ctx.store.user_by_code(req.get("UsrCode", ""))
    if user is None:
        return result(P.CMD_QUERY_USER_REQ + 1, P.SRV_ERR_NO_SUCH_USER)
    return result(P.CMD_QUERY_USER_REQ + 1, P.ERR_OK, *rec_fields(P.USER_RECORD, user))


@handles(P.CMD_ADD_USER_REQ)
def add_user(ctx, req):
    code = P.CMD_ADD_USER_REQ + 1
    store = ctx.store
    if not req.get("Code"):
        return result(code, P.ERR_FAIL)
    if store.user_by_code(req["Code"]) is not None:
        return result(code, P.SRV_ERR_EXISTS)
    store.put("users", _record_from(req, P.USER_RECORD))
    return result(code, P.ERR_OK)


@handles(P.CMD_MODIFY_USER_REQ)
def modify_user(ctx, req):
    code = P.CMD_MODIFY_USER_REQ + 1
    store = ctx.store
    user = store.users.get(req.get("ID"))
    if user is None:
        return result(code, P.SRV_ERR_NO_SUCH_USER)
    new = dict(user, **_record_from(req, P.USER_RECORD))
    if not req.get("Pwd"):
        new["Pwd"] = user["Pwd"]  # an empty password field keeps the old one
    other = store.user_by_code(new["Code"])
    if not new["Code"] or (other is not None and other["ID"] != user["ID"]):
        return result(code, P.SRV_ERR_EXISTS)
    user.update(new)
    return result(code, P.ERR_OK)


@handles(P.CMD_DELETE_USER_REQ)
def delete_user(ctx, req):
    code = P.CMD_DELETE_USER_REQ + 1
    user = ctx.store.user_by_code(req.get("UsrCode", ""))
    if user is None:
        return result(code, P.SRV_ERR_NO_SUCH_USER)
    del ctx.store.users[user["ID"]]
    return result(code, P.ERR_OK)


def _role_clash(store, name, dep_id, own_id=None):
    return any(r["Name"] == name and r["DepID"] == dep_id and r["ID"] != own_id
               for r in store.roles.values())


@handles(P.CMD_QUERY_ROLE_REQ)
def query_role(ctx, req):
    role = ctx.store.roles.get(req.get("RoleID"))
    if role is None:
        return result(P.CMD_QUERY_ROLE_REQ + 1, P.ERR_FAIL)
    return result(P.CMD_QUERY_ROLE_REQ + 1, P.ERR_OK, *rec_fields(P.ROLE_RECORD, role))


@handles(P.CMD_ADD_ROLE_REQ)
def add_role(ctx, req):
    code = P.CMD_ADD_ROLE_REQ + 1
    store = ctx.store
    if not req.get("Name"):
        return [Reply(code, [("RoleID", I32, 0), ("ErrCode", I32, P.ERR_FAIL)])]
    if _role_clash(store, req["Name"], req.get("DepID", 0)):
        return [Reply(code, [("RoleID", I32, 0), ("ErrCode", I32, P.SRV_ERR_EXISTS)])]
    role = store.put("roles", _record_from(req, P.ROLE_RECORD))
    return [Reply(code, [("RoleID", I32, role["ID"]), ("ErrCode", I32, P.ERR_OK)])]


@handles(P.CMD_MODIFY_ROLE_REQ)
def modify_role(ctx, req):
    code = P.CMD_MODIFY_ROLE_REQ + 1
    store = ctx.store
    role = store.roles.get(req.get("ID"))
    if role is None:
        return result(code, P.ERR_FAIL)
    new = dict(role, **_record_from(req, P.ROLE_RECORD))
    if _role_clash(store, new["Name"], new["DepID"], own_id=role["ID"]):
        return result(code, P.SRV_ERR_ROLE_EXISTS)
    role.update(new)
    return result(code, P.ERR_OK)


@handles(P.CMD_DELETE_ROLE_REQ)
def delete_role(ctx, req):
    code = P.CMD_DELETE_ROLE_REQ + 1
    if req.get("RoleID") not in ctx.store.roles:
        return result(code, P.ERR_FAIL)
    del ctx.store.roles[req["RoleID"]]
    return result(code, P.ERR_OK)


# Notices ---------------------------------------------------------------------------------------

NOTICE_RECORDS = {
    "report": (P.CMD_DEV_REPORT, "Report", P.DEV_REPORT_RECORD),
    "gps": (P.CMD_DEV_GPS, "GpsData", P.DEV_GPS_RECORD),
    "alarm": (P.CMD_DEV_ALARM, "AlmData", P.DEV_ALARM_RECORD),
}


def device_notice(kind, dev, state=None, data=None):
    """A device notice: "devstate" (Online), or "report", "gps", "alarm" with their record.

    Keys missing from data are left out of the nested record, so a test can send partial ones.
    """
    if kind == "devstate":
        fields = [("DevID", STR, dev)]
        if state is not None:
            fields.append(("Online", I32, int(state)))
        return Reply(P.CMD_DEV_STATE, fields)
    if kind not in NOTICE_RECORDS:
        raise ValueError("unknown notice %r" % kind)
    code, key, spec = NOTICE_RECORDS[kind]
    fields = [("DevID", STR, dev)]
    if data is not None:
        fields.append((key, STRUCT, [(n, t, data[n]) for n, t in spec if n in data]))
    return Reply(code, fields)
