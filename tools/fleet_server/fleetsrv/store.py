"""Organisation records kept in memory, seeded from a JSON data file."""

import copy
import json

from .body import I8, I32, STR
from . import protocol as P

DEFAULT_SERVER = {"ServerVer": 0x00020100, "AppVer": 0x00010203, "AppDate": 20240115}


def _blank(spec):
    return {name: (0 if kind in (I8, I32) else "") for name, kind in spec}


def _fill(spec, src, extra=None):
    rec = _blank(spec)
    rec.update(extra or {})
    for key, value in src.items():
        rec[key] = value
    return rec


class Store:
    """Departments, roles, users, devices and cameras, keyed by their numeric ids."""

    TABLES = ("departs", "roles", "users", "devices", "cameras")

    def __init__(self, seed=None):
        self.seed = seed or {}
        self.reset()

    @classmethod
    def from_file(cls, path):
        with open(path, "r", encoding="utf-8") as f:
            return cls(json.load(f))

    def reset(self):
        seed = copy.deepcopy(self.seed)
        self.server = dict(DEFAULT_SERVER)
        self.server.update(seed.get("server", {}))
        self.departs = {}
        self.roles = {}
        self.users = {}
        self.devices = {}
        self.cameras = {}
        for d in seed.get("departs", []):
            self.put("departs", d)
        for r in seed.get("roles", []):
            self.put("roles", r)
        for u in seed.get("users", []):
            self.put("users", u)
        for dev in seed.get("devices", []):
            cams = dev.pop("cameras", [])
            self.put("devices", dev)
            for cam in cams:
                cam = dict(cam)
                cam["DevRecID"] = dev["ID"]
                self.put("cameras", cam)

    # Generic access, also used by the control channel.
    def table(self, name):
        if name not in self.TABLES:
            raise KeyError("unknown table %r" % name)
        return getattr(self, name)

    def put(self, name, rec):
        """Insert or replace one record; a record without an id gets the next free one."""
        tab = self.table(name)
        if name == "departs":
            full = _fill(P.DEPART_RECORD, rec)
        elif name == "roles":
            full = _fill(P.ROLE_RECORD, rec, {"Valid": 1})
        elif name == "users":
            full = _fill(P.USER_RECORD, rec)
        elif name == "devices":
            full = _fill(P.DEVICE_RECORD, rec, {"Online": 0})
        else:
            full = _fill([("CamID", I32), ("DevRecID", I32), ("Number", I32), ("Name", STR),
                          ("Memo", STR)], rec)
        key = "CamID" if name == "cameras" else "ID"
        if not full.get(key):
            full[key] = self.next_id(name)
        tab[int(full[key])] = full
        return full

    def next_id(self, name):
        tab = self.table(name)
        return (max(tab) + 1) if tab else 1

    def dump(self):
        return {"server": self.server, **{t: sorted(self.table(t).values(),
                                                    key=lambda r: r.get("ID", r.get("CamID")))
                                           for t in self.TABLES}}

    # Queries used by the handlers.
    def user_by_code(self, code):
        for u in self.users.values():
            if u["Code"] == code:
                return u
        return None

    def device_by_number(self, number):
        for d in self.devices.values():
            if d["DevID"] == number:
                return d
        return None

    def subtree(self, dep_id):
        """Ids of a department and every department below it, in tree order.

        An unknown id (or 0) gives every department.
        """
        if dep_id not in self.departs:
            return sorted(self.departs)
        out = []
        todo = [dep_id]
        while todo:
            cur = todo.pop(0)
            if cur in out:
                continue
            out.append(cur)
            todo.extend(sorted(d["ID"] for d in self.departs.values()
                               if d["ParentID"] == cur and d["ID"] != cur))
        return out

    def cameras_of(self, dev_id):
        return sorted((c for c in self.cameras.values() if c["DevRecID"] == dev_id),
                      key=lambda c: (c["Number"], c["CamID"]))

    def generate(self, departs=0, devices=0, cams_per_device=0, users=0, roles=0, parent=None):
        """Adds synthetic records in bulk (large lists for benchmarks and clamping tests)."""
        root = parent if parent is not None else (min(self.departs) if self.departs else 0)
        made = {"departs": [], "devices": [], "users": [], "roles": []}
        new_departs = []
        for i in range(departs):
            d = self.put("departs", {"ParentID": root, "Name": "Gen depart %d" % (i + 1),
                                     "CreateDate": 20240101, "Creator": "gen"})
            new_departs.append(d["ID"])
        made["departs"] = new_departs
        homes = new_departs or [root]
        for i in range(devices):
            dep = homes[i % len(homes)]
            dev = self.put("devices", {"DepID": dep, "DevID": "G%07d" % (self.next_id("devices")),
                                       "Name": "Gen device %d" % (i + 1), "Valid": 1,
                                       "TCam": cams_per_device, "GpsLng": "113.9",
                                       "GpsLat": "22.5", "CreateDate": 20240101,
                                       "Creator": "gen"})
            made["devices"].append(dev["ID"])
            for n in range(cams_per_device):
                self.put("cameras", {"DevRecID": dev["ID"], "Number": n + 1,
                                     "Name": "CH%d" % (n + 1)})
        for i in range(roles):
            r = self.put("roles", {"DepID": homes[i % len(homes)], "Name": "Gen role %d" % (i + 1),
                                   "CreateDate": 20240101, "Creator": "gen"})
            made["roles"].append(r["ID"])
        role_id = min(self.roles) if self.roles else 0
        for i in range(users):
            u = self.put("users", {"DepID": homes[i % len(homes)], "RoleID": role_id,
                                   "Code": "gen%05d" % (self.next_id("users")),
                                   "Name": "Gen user %d" % (i + 1), "Pwd": "gen",
                                   "CreateDate": 20240101, "Creator": "gen"})
            made["users"].append(u["ID"])
        return {k: len(v) for k, v in made.items()}
