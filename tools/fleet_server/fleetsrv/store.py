"""Organisation records kept in memory, seeded from a JSON data file."""

import collections
import copy
import hashlib
import json
import random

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

    TABLES = ("departs", "roles", "users", "devices", "cameras", "sms")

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
        self.sms = {}
        for rule in seed.get("sms", []):
            self.put("sms", rule)
        self.dvr = {}  # device number -> configuration (keys of the DVR record)
        for number, config in seed.get("dvr", {}).items():
            self.dvr[number] = dict(self.default_dvr_config(number), **config)
        self.found_files = {number: list(items)
                            for number, items in seed.get("found_files", {}).items()}
        self.dev_files = {}
        for f in seed.get("dev_files", []):
            self.put_file("dev", f)
        self.rec_files = {}
        for f in seed.get("rec_files", []):
            self.put_file("rec", f)
        self.logs = {kind: {subject: list(entries) for subject, entries in by_subject.items()}
                     for kind, by_subject in seed.get("logs", {}).items()}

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
        elif name == "sms":
            full = _fill(P.SMS_ITEM, rec)
        else:
            full = _fill([("CamID", I32), ("DevRecID", I32), ("Number", I32), ("Name", STR),
                          ("Memo", STR)], rec)
        key = {"cameras": "CamID", "sms": "SmsID"}.get(name, "ID")
        if not full.get(key):
            full[key] = self.next_id(name)
        tab[int(full[key])] = full
        return full

    def next_id(self, name):
        tab = self.table(name)
        return (max(tab) + 1) if tab else 1

    def dump(self):
        return {"server": self.server, **{t: sorted(self.table(t).values(),
                                                    key=lambda r: r.get("ID", r.get("CamID",
                                                                              r.get("SmsID"))))
                                           for t in self.TABLES},
                "dvr": self.dvr, "found_files": self.found_files,
                "dev_files": [self.file_info(k, v) for k, v in self.dev_files.items()],
                "rec_files": [self.file_info(k, v) for k, v in self.rec_files.items()],
                "logs": {k: {s: len(v) for s, v in by.items()} for k, by in self.logs.items()}}

    # Device services ----------------------------------------------------------------------------
    @staticmethod
    def default_dvr_config(number):
        config = {name: 0 for name, _ in P.DVR_CONFIG_RECORD}
        config.update({"ZoneInfo": 8, "CarNum": "", "DevID": number, "ServerIP": "127.0.0.1",
                       "ServerPort": 8000, "G3NetType": 1, "SplitTime": 15, "AutoRewrite": 1,
                       "MainPub_FR": 25, "MainPub_PL": 0})
        for ch in range(1, 5):
            config.update({"MainCH%d_VR" % ch: 1, "MainCH%d_RV" % ch: 2048,
                           "SubCH%d_FR" % ch: 12, "SubCH%d_VR" % ch: 1})
        return config

    def dvr_config(self, number):
        if number not in self.dvr:
            self.dvr[number] = self.default_dvr_config(number)
        return self.dvr[number]

    def put_file(self, kind, spec):
        """A downloadable file: {"dev": number (device files only), "name": path, and its
        content as "path" (a local file), "hex", "text", or "size" with an optional "seed"
        (deterministic pseudo-random bytes)}."""
        if "path" in spec:
            with open(spec["path"], "rb") as f:
                data = f.read()
        elif "hex" in spec:
            data = bytes.fromhex(spec["hex"])
        elif "text" in spec:
            data = spec["text"].encode("utf-8")
        else:
            data = random.Random(spec.get("seed", 0)).randbytes(int(spec.get("size", 0)))
        if kind == "dev":
            key = (spec["dev"], spec["name"])
            self.dev_files[key] = data
        elif kind == "rec":
            key = spec["name"]
            self.rec_files[key] = data
        else:
            raise KeyError("file kind is dev or rec, not %r" % kind)
        return self.file_info(key, data)

    @staticmethod
    def file_info(key, data):
        info = {"size": len(data), "sha256": hashlib.sha256(data).hexdigest()}
        if isinstance(key, tuple):
            info.update(dev=key[0], name=key[1])
        else:
            info.update(name=key)
        return info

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
        children = {}
        for d in self.departs.values():
            if d["ParentID"] != d["ID"]:
                children.setdefault(d["ParentID"], []).append(d["ID"])
        out = []
        seen = set()
        todo = collections.deque([dep_id])
        while todo:
            cur = todo.popleft()
            if cur in seen:
                continue
            seen.add(cur)
            out.append(cur)
            todo.extend(sorted(children.get(cur, ())))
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

    def generate_found_files(self, number, count, date=20240115):
        """Recorded files of a device for the file search: one a minute from 00:00:00."""
        items = []
        for i in range(count):
            items.append({"FDate": date, "FTime": (i // 60) * 10000 + (i % 60) * 100,
                          "CFV1": i & 1, "CFV2": (i >> 1) & 1, "CFV3": 1, "CFV4": 0,
                          "FType": i % 16, "FS1": 1000 + i, "FS2": 2000 + i, "FS3": i,
                          "FS4": 4000000 + i})
        self.found_files.setdefault(number, []).extend(items)
        return len(items)

    def generate_log(self, kind, subject, count, date=20240115):
        """Log entries of one kind and subject, one a second from 00:00:00 of the date."""
        spec = P.LOG_BY_NAME[kind]
        if spec.item is None:
            raise KeyError("the server log has no entries")
        entries = []
        for i in range(count):
            t = (i // 3600) % 24 * 10000 + (i // 60) % 60 * 100 + i % 60
            e = {}
            for name, kind_ in spec.item:
                if name.endswith("Date"):
                    e[name] = date
                elif name.endswith("Time"):
                    e[name] = t
                elif kind_ == STR:
                    e[name] = {"Lat": "22.%06d" % i, "Lng": "113.%06d" % i}.get(name, "T001")
                elif name in ("LatDir", "LngDir"):
                    e[name] = ord("N") if name == "LatDir" else ord("E")
                elif kind_ == "f32":
                    e[name] = float(i % 120)
                else:
                    e[name] = i
            entries.append(e)
        self.logs.setdefault(kind, {}).setdefault(subject, []).extend(entries)
        return len(entries)
