#!/usr/bin/python3
"""Self-test of the fleet-server stand-in through raw sockets.

The requests are hand-written byte vectors and the replies are read with a small parser of its
own, so the test does not lean on the stand-in's encoder.
"""

import json
import os
import select
import socket
import subprocess
import sys
import time
import unittest
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "fleet_server.py")


# Wire helpers written out by hand ---------------------------------------------------------------

def le16(n):
    return bytes([n & 0xFF, (n >> 8) & 0xFF])


def le32(n):
    n &= 0xFFFFFFFF
    return bytes([n & 0xFF, (n >> 8) & 0xFF, (n >> 16) & 0xFF, (n >> 24) & 0xFF])


def s32(b):
    n = b[0] | b[1] << 8 | b[2] << 16 | b[3] << 24
    return n - (1 << 32) if n & 0x80000000 else n


def packet(cmd, body, flags=0):
    return b"\xF8\xF7\xF6\xF5" + le32(len(body)) + le16(cmd) + le16(flags) + body


def entry(name, value):
    return le16(len(name)) + name + le16(len(value)) + value


# Login of admin / admin123 with CliType 0, entry by entry.
LOGIN_ADMIN = (b"\x07\x00UsrCode\x05\x00admin"
               b"\x08\x00Password\x08\x00admin123"
               b"\x07\x00CliType\x04\x00\x00\x00\x00\x00")
LOGIN_BAD_PASSWORD = (b"\x07\x00UsrCode\x05\x00admin"
                      b"\x08\x00Password\x05\x00wrong"
                      b"\x07\x00CliType\x04\x00\x00\x00\x00\x00")
LOGIN_UNKNOWN = (b"\x07\x00UsrCode\x06\x00nobody"
                 b"\x08\x00Password\x01\x00x"
                 b"\x07\x00CliType\x04\x00\x00\x00\x00\x00")
LOGIN_SINGLE = (b"\x07\x00UsrCode\x06\x00single"
                b"\x08\x00Password\x07\x00single1"
                b"\x07\x00CliType\x04\x00\x00\x00\x00\x00")
# A device-state notice for T001, on line 0: DevID "T001", Online 0.
DEVSTATE_T001_OFF = (b"\x05\x00DevID\x04\x00T001"
                     b"\x06\x00Online\x04\x00\x00\x00\x00\x00")


def parse(body):
    out = {}
    pos = 0
    while pos < len(body):
        n = body[pos] | body[pos + 1] << 8
        name = body[pos + 2:pos + 2 + n].decode()
        pos += 2 + n
        m = body[pos] | body[pos + 1] << 8
        assert name not in out, name
        out[name] = body[pos + 2:pos + 2 + m]
        pos += 2 + m
        assert pos <= len(body)
    return out


class Client:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=5)
        self.buf = b""

    def send(self, data):
        self.sock.sendall(data)

    def recv_some(self, timeout=5):
        r, _, _ = select.select([self.sock], [], [], timeout)
        if not r:
            return None
        return self.sock.recv(1 << 20)

    def read_packet(self, timeout=5):
        """(cmd, flags, body) of the next packet, or None at a time-out."""
        deadline = time.monotonic() + timeout
        while True:
            if len(self.buf) >= 12:
                length = s32(self.buf[4:8]) & 0xFFFFFFFF
                if len(self.buf) >= 12 + length:
                    head, body = self.buf[:12], self.buf[12:12 + length]
                    self.buf = self.buf[12 + length:]
                    assert head[:4] == b"\xF8\xF7\xF6\xF5", head
                    return head[8] | head[9] << 8, head[10] | head[11] << 8, body
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            data = self.recv_some(left)
            if data is None:
                return None
            if data == b"":
                raise ConnectionError("closed by the server")
            self.buf += data

    def is_closed(self, timeout=5):
        data = self.recv_some(timeout)
        return data == b""

    def request(self, cmd, body):
        self.send(packet(cmd, body))
        return self.read_packet()

    def login(self, body=LOGIN_ADMIN):
        cmd, flags, rsp = self.request(0x2011, body)
        assert cmd == 0x2012, hex(cmd)
        f = parse(rsp)
        self.token, self.usr_id = f.get("Token", b""), f.get("UsrID", b"")
        return f

    def head(self):
        return entry(b"Token", self.token) + entry(b"UsrID", self.usr_id)

    def close(self):
        self.sock.close()


class FleetServerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.proc = subprocess.Popen([sys.executable, SERVER, "0"], stdout=subprocess.PIPE,
                                    stdin=subprocess.DEVNULL, stderr=None)
        first = cls.proc.stdout.readline().decode().split()
        second = cls.proc.stdout.readline().decode().split()
        assert first[0] == "PORT" and second[0] == "CONTROL", (first, second)
        cls.port, cls.control_port = int(first[1]), int(second[1])
        cls.control = socket.create_connection(("127.0.0.1", cls.control_port), timeout=20)
        cls.control_in = cls.control.makefile("rb")

    @classmethod
    def tearDownClass(cls):
        cls.ctl({"cmd": "quit"})
        cls.control.close()
        cls.proc.wait(timeout=10)

    @classmethod
    def ctl(cls, obj):
        cls.control.sendall((json.dumps(obj) + "\n").encode())
        return json.loads(cls.control_in.readline())

    def setUp(self):
        self.assertTrue(self.ctl({"cmd": "reset", "drop": True})["ok"])
        self.clients = []

    def tearDown(self):
        for c in self.clients:
            c.close()

    def client(self):
        c = Client(self.port)
        self.clients.append(c)
        return c

    # Login ------------------------------------------------------------------------------------
    def test_login_ok_hands_out_a_session(self):
        f = self.client().login()
        self.assertEqual(f["ErrCode"], b"\x00\x00\x00\x00")
        self.assertRegex(f["Token"].decode(), r"^[0-9A-F]{8}-([0-9A-F]{4}-){3}[0-9A-F]{12}$")
        self.assertEqual(f["UsrID"], b"1")
        self.assertEqual(f["DepID"], le32(1))
        self.assertEqual(f["RoleID"], le32(1))
        self.assertEqual(f["AdminRights"], le32(65535))
        self.assertEqual(f["AppDate"], le32(20240115))

    def test_login_refusals(self):
        cases = [(LOGIN_BAD_PASSWORD, -38), (LOGIN_UNKNOWN, -32)]
        for body, err in cases:
            with self.subTest(err=err):
                f = self.client().login(body)
                self.assertEqual(s32(f["ErrCode"]), err)
                self.assertNotIn("Token", f)

    def test_login_limit_of_one_session(self):
        self.assertEqual(s32(self.client().login(LOGIN_SINGLE)["ErrCode"]), 0)
        self.assertEqual(s32(self.client().login(LOGIN_SINGLE)["ErrCode"]), -34)

    def test_forced_login_answer(self):
        self.ctl({"errcode": "0x2011", "value": -4, "count": 1})
        self.assertEqual(s32(self.client().login()["ErrCode"]), -4)
        self.assertEqual(s32(self.client().login()["ErrCode"]), 0)

    # Requests after login -----------------------------------------------------------------------
    def test_heartbeat_needs_the_session_token(self):
        c = self.client()
        c.login()
        cmd, _, body = c.request(0x2015, c.head())
        self.assertEqual((cmd, body), (0x2016, entry(b"ErrCode", le32(0))))
        cmd, _, body = c.request(0x2015, entry(b"Token", b"forged") + entry(b"UsrID", c.usr_id))
        self.assertEqual((cmd, s32(parse(body)["ErrCode"])), (0x2016, -1))

    def test_department_list(self):
        c = self.client()
        c.login()
        cmd, flags, body = c.request(0x2021, c.head() + entry(b"DepID", le32(2)))
        self.assertEqual((cmd, flags), (0x2022, 0))
        f = parse(body)
        self.assertEqual(s32(f["ErrCode"]), 0)
        self.assertEqual(s32(f["DepartCount"]), 2)
        first, second = parse(f["Depart1"]), parse(f["Depart2"])
        self.assertEqual(first, {"ID": le32(2), "ParentID": le32(1), "Name": b"North depot"})
        self.assertEqual(s32(second["ID"]), 4)

    def test_compressed_reply_inflates_to_the_plain_one(self):
        c = self.client()
        c.login()
        req = c.head() + entry(b"DepID", le32(1))
        _, flags, plain = c.request(0x2021, req)
        self.assertEqual(flags, 0)
        self.ctl({"compress": "0x2021"})
        _, flags, packed = c.request(0x2021, req)
        self.assertEqual(flags, 2)
        self.assertEqual(zlib.decompress(packed), plain)

    def test_device_and_camera_list(self):
        c = self.client()
        c.login()
        req = (c.head() + entry(b"DepartCount", le32(2)) + entry(b"Depart1", le32(2))
               + entry(b"Depart2", le32(3)))
        cmd, _, body = c.request(0x2027, req)
        f = parse(body)
        self.assertEqual((cmd, s32(f["ErrCode"]), s32(f["DevCnt"])), (0x2028, 0, 10))
        dev = parse(f["Dev1"])
        self.assertEqual((dev["Master"], dev["Online"], dev["DevID"]), (b"\x01", b"\x01", b"T001"))
        cam = parse(f["Dev2"])
        self.assertEqual((cam["Master"], cam["Port"], cam["ID"]), (b"\x00", b"\x01", le32(11)))
        self.assertEqual(parse(f["Dev10"])["DevID"], b"S0300001")

    def test_device_list_count_beyond_its_entries(self):
        c = self.client()
        c.login()
        req = c.head() + entry(b"DepartCount", le32(0x7FFFFFFF)) + entry(b"Depart1", le32(3))
        cmd, _, body = c.request(0x2027, req)
        self.assertEqual((cmd, s32(parse(body)["DevCnt"])), (0x2028, 2))

    def test_big_device_list_is_compressed(self):
        self.ctl({"cmd": "generate", "departs": 1, "devices": 8192})
        c = self.client()
        c.login()
        store = self.ctl({"cmd": "store"})["store"]
        gen = [d["ID"] for d in store["departs"] if d["Name"] == "Gen depart 1"][0]
        req = c.head() + entry(b"DepartCount", le32(1)) + entry(b"Depart1", le32(gen))
        cmd, flags, body = c.request(0x2027, req)
        self.assertEqual((cmd, flags), (0x2028, 2))
        self.assertLessEqual(len(body), 512000)
        self.assertEqual(s32(parse(zlib.decompress(body))["DevCnt"]), 8192)

    def test_department_round_trip(self):
        c = self.client()
        c.login()
        rec = (entry(b"ID", le32(0)) + entry(b"ParentID", le32(1)) + entry(b"Name", b"Depot X")
               + entry(b"Memo", b"") + entry(b"CreateDate", le32(20240301))
               + entry(b"Creator", b"admin"))
        cmd, _, body = c.request(0x2033, c.head() + rec)
        f = parse(body)
        self.assertEqual((cmd, s32(f["ErrCode"])), (0x2034, 0))
        new_id = s32(f["DepID"])
        cmd, _, body = c.request(0x2033, c.head() + rec)
        self.assertEqual(s32(parse(body)["ErrCode"]), -41)
        cmd, _, body = c.request(0x2031, c.head() + entry(b"DepID", le32(new_id)))
        got = parse(body)
        self.assertEqual((got["Name"], got["Memo"], got["CreateDate"]),
                         (b"Depot X", b"", le32(20240301)))
        cmd, _, body = c.request(0x2037, c.head() + entry(b"DepID", le32(new_id)))
        self.assertEqual((cmd, s32(parse(body)["ErrCode"])), (0x2038, 0))
        cmd, _, body = c.request(0x2031, c.head() + entry(b"DepID", le32(new_id)))
        self.assertEqual(s32(parse(body)["ErrCode"]), -1)

    def test_camera_record_carries_the_device_id_in_place_of_a_four_letter_number(self):
        c = self.client()
        c.login()
        _, _, body = c.request(0x2049, c.head() + entry(b"DevCamID", le32(11)))
        self.assertEqual(parse(body)["DevID"], le32(1))  # device number "T001"
        _, _, body = c.request(0x2049, c.head() + entry(b"DevCamID", le32(21)))
        self.assertEqual(parse(body)["DevID"], b"T0002")

    # Notices and faults ---------------------------------------------------------------------------
    def test_device_state_notice(self):
        c = self.client()
        c.login()
        self.assertEqual(self.ctl({"notice": "devstate", "dev": "T001", "state": 0})["ok"], True)
        self.assertEqual(c.read_packet(), (0xA002, 0, DEVSTATE_T001_OFF))

    def test_notice_coalesced_with_a_reply_arrives_in_one_read(self):
        c = self.client()
        c.login()
        self.ctl({"rule": {"code": "0x2015", "before": [
            {"notice": "devstate", "dev": "T001", "state": 0}]}})
        c.send(packet(0x2015, c.head()))
        data = c.recv_some()
        expect = packet(0xA002, DEVSTATE_T001_OFF) + packet(0x2016, entry(b"ErrCode", le32(0)))
        while len(data) < len(expect):
            data += c.recv_some()
        self.assertEqual(data, expect)

    def test_split_reply_arrives_in_pieces(self):
        c = self.client()
        c.login()
        self.ctl({"split": "0x2015", "sizes": [5, 7], "gap_ms": 300})
        c.send(packet(0x2015, c.head()))
        c.buf = c.recv_some()
        self.assertEqual(len(c.buf), 5)
        self.assertEqual(c.read_packet(), (0x2016, 0, entry(b"ErrCode", le32(0))))

    def test_stall_then_answer(self):
        c = self.client()
        c.login()
        self.ctl({"stall": "0x2015", "count": 1})
        c.send(packet(0x2015, c.head()))
        self.assertTrue(self.ctl({"cmd": "wait", "code": "0x2015", "count": 1})["ok"])
        self.assertIsNone(c.read_packet(timeout=0.3))
        self.assertEqual(c.request(0x2015, c.head())[0], 0x2016)

    def test_scripted_drop(self):
        c = self.client()
        c.login()
        sid = self.ctl({"cmd": "sessions"})["sessions"][0]["id"]
        self.ctl({"fault": "drop", "session": sid})
        self.assertTrue(c.is_closed())

    def test_malformed_input_closes_only_that_connection(self):
        cases = {
            "bad magic": b"GET / HTTP/1.0\r\n\r\n",
            "duplicate names": packet(0x2015, entry(b"A", b"1") + entry(b"A", b"2")),
            "value past the end": packet(0x2015, b"\x01\x00A\x09\x00xy"),
            "empty name": packet(0x2015, b"\x00\x00\x01\x00x"),
            "huge length": b"\xF8\xF7\xF6\xF5\xFF\xFF\xFF\x7F\x15\x20\x00\x00",
            "bad compressed body": packet(0x2015, b"not zlib", flags=2),
        }
        for name, data in cases.items():
            with self.subTest(name):
                bad = self.client()
                bad.send(data)
                self.assertTrue(bad.is_closed())
        self.assertEqual(s32(self.client().login()["ErrCode"]), 0)

    def test_received_requests_hide_passwords(self):
        self.client().login()
        got = self.ctl({"cmd": "received", "code": "0x2011"})["entries"][-1]["fields"]
        self.assertEqual((got["UsrCode"], got["Password"], got["CliType"]), ("admin", "***", 0))

    def test_control_channel_masks_stored_passwords(self):
        put = self.ctl({"cmd": "put", "table": "users",
                        "record": {"ID": 77, "DepID": 1, "RoleID": 1, "Code": "lee", "Pwd": "s3cret"}})
        self.assertEqual(put["record"]["Pwd"], "***")
        self.assertEqual(self.ctl({"cmd": "get", "table": "users", "id": 77})["record"]["Pwd"], "***")
        users = self.ctl({"cmd": "store"})["store"]["users"]
        self.assertTrue(users)
        self.assertEqual({u["Pwd"] for u in users}, {"***"})
        # The password itself is kept: the user logs in with it.
        body = (entry(b"UsrCode", b"lee") + entry(b"Password", b"s3cret") +
                entry(b"CliType", le32(0)))
        self.assertNotIn(s32(self.client().login(body)["ErrCode"]), (-32, -38))

    # Device services ------------------------------------------------------------------------------
    def task_head(self, c, dev=b"T001"):
        return entry(b"TaskID", le32(0)) + c.head() + entry(b"DevID", dev)

    def test_sms_rules(self):
        c = self.client()
        c.login()
        _, _, body = c.request(0x2091, c.head() + entry(b"DevID", b"T001"))
        f = parse(body)
        self.assertEqual((s32(f["ErrCode"]), s32(f["SmsCount"])), (0, 2))
        self.assertEqual(parse(f["Item2"])["SmsMobile"], b"5550299")
        add = (c.head() + entry(b"SmsID", le32(0)) + entry(b"AlarmType", le32(5))
               + entry(b"DevID", b"T001") + entry(b"SmsText", b"hi") + entry(b"SmsMobile", b"1")
               + entry(b"SmsContact", b"x"))
        cmd, _, body = c.request(0x2093, add)
        f = parse(body)
        self.assertEqual((cmd, s32(f["ErrCode"]), s32(f["SmsID"])), (0x2094, 0, 3))
        cmd, _, body = c.request(0x2097, c.head() + entry(b"DevID", b"T001"))
        self.assertEqual((cmd, s32(parse(body)["ErrCode"])), (0x2098, 0))
        _, _, body = c.request(0x2091, c.head() + entry(b"DevID", b"T001"))
        self.assertEqual(s32(parse(body)["SmsCount"]), 0)

    def test_dvr_configuration_entries_and_round_trip(self):
        c = self.client()
        c.login()
        cmd, _, body = c.request(0x3061, self.task_head(c))
        self.assertEqual(cmd, 0x3062)
        self.assertIn(b"\x0A\x00ServerPort\x02\x00\x40\x1F", body)
        self.assertIn(b"\x0A\x00MainPub_FR\x01\x00\x19", body)
        f = parse(body)
        self.assertEqual(len(f), 100)  # TaskID, ErrCode and 98 configuration keys
        param = entry(b"ServerPort", le16(9000)) + entry(b"CarNum", b"BUS-9")
        cmd, _, body = c.request(0x3063, self.task_head(c) + entry(b"Param", param))
        self.assertEqual((cmd, s32(parse(body)["ErrCode"])), (0x3064, 0))
        f = parse(c.request(0x3061, self.task_head(c))[2])
        self.assertEqual((f["ServerPort"], f["CarNum"]), (le16(9000), b"BUS-9"))
        reset = entry(b"TaskID", le32(0)) + entry(b"UsrID", c.usr_id) + entry(b"Token", c.token)
        cmd, _, body = c.request(0x3065, reset + entry(b"DevID", b"T001"))
        self.assertEqual((cmd, s32(parse(body)["ErrCode"])), (0x3066, 0))
        self.assertEqual(parse(c.request(0x3061, self.task_head(c))[2])["CarNum"], b"")

    def test_file_search_by_range(self):
        c = self.client()
        c.login()
        rng = (entry(b"FileType", le32(0)) + entry(b"StartDate", le32(20240115))
               + entry(b"StartTime", le32(0)) + entry(b"StopDate", le32(20240115))
               + entry(b"StopTime", le32(235959)))
        cmd, flags, body = c.request(0x3033, self.task_head(c) + rng)
        f = parse(body)
        self.assertEqual((cmd, flags, s32(f["FileCount"])), (0x3034, 0, 2))
        item = parse(f["Item1"])
        self.assertEqual((item["CFV1"], item["CFV2"], item["FType"]), (b"\x01", b"\x00", b"\x0a"))
        self.ctl({"compress": "0x3033"})
        _, flags, packed = c.request(0x3033, self.task_head(c) + rng)
        self.assertEqual((flags, zlib.decompress(packed)), (2, body))

    def download(self, c, name, offset):
        req = self.task_head(c) + entry(b"DownFile", name) + entry(b"DownOffset", le32(offset))
        cmd, _, body = c.request(0x3041, req)
        f = parse(body)
        self.assertEqual((cmd, s32(f["ErrCode"]), f["DevID"]), (0x3042, 0, b"T001"))
        port = s32(f["DownPort"])
        data = b""
        while True:
            cmd, _, body = c.read_packet()
            if cmd == 0x8046:
                self.assertEqual(body, entry(b"DownPort", le32(port)))
                return data
            self.assertEqual((cmd, body[:4]), (0x3045, le32(port)))
            data += body[4:]

    def test_device_file_download_resumes_from_an_offset(self):
        name = b"/mnt/sd1/20240115/080000.264"
        self.ctl({"cmd": "file", "kind": "dev", "dev": "T001", "name": name.decode(),
                  "hex": bytes(range(256)).hex() * 100})
        c = self.client()
        c.login()
        whole = self.download(c, name, 0)
        self.assertEqual(whole, bytes(range(256)) * 100)
        self.assertEqual(self.download(c, name, 1000), whole[1000:])
        cmd, _, body = c.request(0x3041, self.task_head(c) + entry(b"DownFile", b"/nope")
                                 + entry(b"DownOffset", le32(0)))
        self.assertEqual((cmd, s32(parse(body)["ErrCode"])), (0x3042, -1))

    def test_download_pauses_then_resumes(self):
        self.ctl({"cmd": "config", "download_pause_at": 5000, "download_chunk": 4096})
        c = self.client()
        c.login()
        req = (entry(b"TaskID", le32(0)) + c.head()
               + entry(b"DiskFile", b"/disk1/T001/20240115_080000.rec")
               + entry(b"FileOffset", le32(0)))
        cmd, _, body = c.request(0x6101, req)
        f = parse(body)
        self.assertEqual((cmd, s32(f["ErrCode"]), s32(f["FileSize"])), (0x6102, 0, 200000))
        got = 0
        while got < 5000:
            cmd, _, body = c.read_packet()
            self.assertEqual(cmd, 0x6104)
            got += len(body) - 4
        self.assertEqual(got, 5000)
        self.assertIsNone(c.read_packet(timeout=0.2))
        self.assertEqual(len(self.ctl({"cmd": "resume"})["resumed"]), 1)
        while True:
            cmd, _, body = c.read_packet()
            if cmd == 0x6105:
                break
            got += len(body) - 4
        self.assertEqual(got, 200000)

    def test_live_video_after_ready(self):
        self.ctl({"cmd": "config", "live_frames": 3, "live_interval_ms": 1, "live_payload": 8})
        c = self.client()
        c.login()
        cmd, _, body = c.request(0x3011, self.task_head(c) + entry(b"DevPort", le32(2)))
        f = parse(body)
        self.assertEqual((cmd, s32(f["ErrCode"]), s32(f["DevPort"])), (0x3012, 0, 2))
        handle = s32(f["CamHandle"])
        c.send(packet(0x3017, c.head() + entry(b"CamHandle", le32(handle))))
        for seq in range(3):
            cmd, _, body = c.read_packet()
            self.assertEqual((cmd, body[:8]), (0x3015, le32(seq) + le32(handle)))
        cmd, _, body = c.request(0x3011, self.task_head(c, b"T0002") + entry(b"DevPort", le32(0)))
        self.assertEqual(s32(parse(body)["ErrCode"]), -1)  # off line

    def test_logs(self):
        self.ctl({"cmd": "generate", "log": "dev_gps", "subject": "T001", "count": 20})
        c = self.client()
        c.login()
        rng = (entry(b"StartDate", le32(20240115)) + entry(b"StartTime", le32(0))
               + entry(b"StopDate", le32(0)) + entry(b"StopTime", le32(0)))
        cmd, _, body = c.request(0x5111, self.task_head(c) + rng)
        f = parse(body)
        self.assertEqual((cmd, s32(f["ErrCode"]), s32(f["LogCnt"])), (0x5112, 0, 21))
        self.assertEqual(parse(f["Item1"])["Lat"], b"22.543100")
        user = entry(b"TaskID", le32(0)) + c.head() + entry(b"UsrCode", b"ghost")
        self.assertEqual(s32(parse(c.request(0x5013, user + rng)[2])["ErrCode"]), -32)
        server_log = entry(b"TaskID", le32(0)) + c.head() + rng
        cmd, _, body = c.request(0x5011, server_log)
        self.assertEqual((cmd, body), (0x5012, entry(b"TaskID", le32(0)) + entry(b"ErrCode", le32(0))))

    def test_sms_text_reaches_registered_clients_only(self):
        registered, other = self.client(), self.client()
        registered.login()
        other.login()
        registered.send(packet(0x7001, registered.head()))
        self.assertTrue(self.ctl({"cmd": "wait", "code": "0x7001", "count": 1})["ok"])
        self.assertEqual(self.ctl({"notice": "sms", "phone": "555", "text": "hello"})["ok"], True)
        self.assertEqual(registered.read_packet(),
                         (0x7002, 0, entry(b"Phone", b"555") + entry(b"Text", b"hello")))
        self.assertIsNone(other.read_packet(timeout=0.2))


if __name__ == "__main__":
    unittest.main(verbosity=2)
