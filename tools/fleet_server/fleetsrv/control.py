"""The control channel: one JSON object per line in, one JSON object per line out.

Every command gets exactly one answer line, in order: {"ok": true, ...} or
{"ok": false, "error": "..."}. A "wait" command holds back the answers of the commands after
it on the same connection until it ends. README.md lists the commands.
"""

import collections
import json
import os
import socket
import sys
import time

from . import handlers as H
from . import protocol as P
from . import services as S
from .faults import Rule

SHORTHAND_RULES = {
    # key: (fixed options, {json key: option})
    "stall": ({"action": "stall"}, {}),
    "drop_on": ({"action": "drop"}, {}),
    "rst_on": ({"action": "rst"}, {}),
    "garbage_on": ({"action": "garbage"}, {"bytes": "bytes"}),
    "delay": ({}, {"ms": "delay_ms"}),
    "compress": ({"compress": True}, {"on": "compress"}),
    "split": ({}, {"sizes": "split", "chunk": "chunk", "gap_ms": "gap_ms"}),
    "errcode": ({}, {"value": "errcode"}),
    "omit": ({}, {"keys": "omit"}),
}
DELIVERY_KEYS = ("split", "chunk", "gap_ms", "delay_ms", "truncate", "then")


class ControlError(Exception):
    pass


class Waiter:
    def __init__(self, conn, what, predicate, timeout_ms):
        self.conn = conn
        self.what = what
        self.predicate = predicate
        self.deadline = time.monotonic() + timeout_ms / 1000.0

    def done(self):
        return self.predicate()

    def finish(self, ok):
        answer = {"ok": ok, "wait": self.what, "stats": self.conn.server.stats()}
        if not ok:
            answer["error"] = "timeout"
        self.conn.respond(answer)
        self.conn.busy = False
        self.conn.pump()


class ControlConn:
    def __init__(self, server, sock):
        self.server = server
        self.sock = sock  # None: stdin and stdout
        self.inbuf = bytearray()
        self.pending = collections.deque()
        self.busy = False
        self.closed = False

    def on_readable(self):
        try:
            data = self.sock.recv(65536) if self.sock else os.read(0, 65536)
        except (BlockingIOError, InterruptedError):
            return
        except OSError:
            data = b""
        if not data:
            self._eof()
            return
        self.inbuf += data
        while b"\n" in self.inbuf:
            line, _, rest = bytes(self.inbuf).partition(b"\n")
            self.inbuf = bytearray(rest)
            self.pending.append(line)
        self.pump()

    def _eof(self):
        self.closed = True
        if self.sock is None:
            try:
                self.server.sel.unregister(0)
            except Exception:
                pass
            self.server.running = False
            return
        try:
            self.server.sel.unregister(self.sock)
        except Exception:
            pass
        self.sock.close()
        self.server.waiters = [w for w in self.server.waiters if w.conn is not self]

    def pump(self):
        while not self.busy and self.pending and not self.closed:
            line = self.pending.popleft().strip()
            if not line:
                continue
            try:
                cmd = json.loads(line)
                if not isinstance(cmd, dict):
                    raise ControlError("a command is a JSON object")
                answer = execute(self.server, cmd, self)
            except Exception as e:  # a bad command never takes the server down
                answer = {"ok": False, "error": "%s: %s" % (type(e).__name__, e)}
            if isinstance(answer, Waiter):
                self.busy = True
                self.server.waiters.append(answer)
                self.server.check_waiters()
                continue
            self.respond(answer)

    def respond(self, obj):
        line = (json.dumps(obj, default=str) + "\n").encode("utf-8")
        if self.sock is None:
            sys.stdout.buffer.write(line)
            sys.stdout.flush()
            return
        if self.closed:
            return
        try:
            self.sock.setblocking(True)
            self.sock.settimeout(10)
            self.sock.sendall(line)
            self.sock.setblocking(False)
        except OSError:
            self._eof()


def _rule_common(cmd):
    out = {}
    if "session" in cmd:
        out["session"] = int(cmd["session"])
    if "count" in cmd:
        out["count"] = int(cmd["count"])
    return out


def _delivery(cmd):
    return {k: cmd[k] for k in DELIVERY_KEYS if k in cmd}


def _targets(server, cmd, default_logged_in):
    return server.targets(cmd.get("session"),
                          logged_in_only=default_logged_in and not cmd.get("all", False))


def execute(server, cmd, conn):
    for key, (fixed, mapping) in SHORTHAND_RULES.items():
        if key in cmd and not ("cmd" in cmd or "fault" in cmd or "notice" in cmd
                               or "send" in cmd or "rule" in cmd):
            options = dict(fixed)
            for src, dst in mapping.items():
                if src in cmd:
                    options[dst] = cmd[src]
            rule = server.rules.add(Rule(code=cmd[key], **_rule_common(cmd), **options))
            return {"ok": True, "rule": rule.describe()}
    if "rule" in cmd:
        spec = dict(cmd["rule"])
        rule = server.rules.add(Rule(code=spec.pop("code", None), session=spec.pop("session", None),
                                     count=spec.pop("count", None), **spec))
        return {"ok": True, "rule": rule.describe()}
    if "clear" in cmd:
        return {"ok": True, "cleared": server.rules.clear(cmd["clear"])}
    if "fault" in cmd:
        return fault(server, cmd)
    if "notice" in cmd:
        return notice(server, cmd)
    if "send" in cmd:
        specs = cmd["send"] if isinstance(cmd["send"], list) else [cmd["send"]]
        data = b"".join(server.build_packet(s) for s in specs)
        ids = server.send_to(_targets(server, cmd, False), data, _delivery(cmd))
        return {"ok": True, "sessions": ids, "bytes": len(data)}
    if "cmd" in cmd:
        fn = COMMANDS.get(cmd["cmd"])
        if fn is None:
            raise ControlError("unknown command %r" % cmd["cmd"])
        return fn(server, cmd, conn)
    raise ControlError("nothing to do in %s" % json.dumps(cmd))


def fault(server, cmd):
    kind = cmd["fault"]
    targets = _targets(server, cmd, False)
    ids = [s.id for s in targets]
    if kind in ("drop", "rst"):
        def go():
            for s in targets:
                server.close(s, rst=kind == "rst" or bool(cmd.get("rst")), reason="scripted drop")
        if cmd.get("after_ms"):
            server.after(float(cmd["after_ms"]), go)
        else:
            go()
    elif kind == "garbage":
        data = bytes.fromhex(cmd["hex"]) if "hex" in cmd else os.urandom(int(cmd.get("bytes", 64)))
        server.send_to(targets, data, _delivery(cmd))
    elif kind == "stall":
        rule = server.rules.add(Rule(code=cmd.get("code"), session=cmd.get("session"),
                                     count=cmd.get("count"), action="stall"))
        return {"ok": True, "rule": rule.describe()}
    elif kind == "unstall":
        before = len(server.rules.rules)
        server.rules.rules = [r for r in server.rules.rules if r.options.get("action") != "stall"]
        return {"ok": True, "cleared": before - len(server.rules.rules)}
    else:
        raise ControlError("unknown fault %r" % kind)
    return {"ok": True, "sessions": ids}


def notice(server, cmd):
    kind = cmd["notice"]
    reply = S.service_notice(kind, cmd)
    targets = None
    if reply is None:
        dev = cmd.get("dev", "")
        state = cmd.get("state")
        reply = H.device_notice(kind, dev, state, cmd.get("data"))
        if kind == "devstate" and state is not None:
            known = server.store.device_by_number(dev)
            if known is not None:
                known["Online"] = 1 if int(state) else 0
    elif kind == "sms" and cmd.get("session") is None and not cmd.get("all"):
        targets = [s for s in server.sessions.values() if s.sms_registered]
    if targets is None:
        targets = _targets(server, cmd, True)
    data = server.render([reply], {})
    ids = server.send_to(targets, data, _delivery(cmd))
    return {"ok": True, "sessions": ids}


def cmd_ping(server, cmd, conn):
    return {"ok": True, "port": server.port, "control": server.control_port}


def cmd_quit(server, cmd, conn):
    server.running = False
    return {"ok": True}


def cmd_reset(server, cmd, conn):
    from .server import DEFAULT_CONFIG
    server.store.reset()
    server.rules.clear()
    server.received.clear()
    server.config = dict(DEFAULT_CONFIG)
    if cmd.get("drop"):
        for s in list(server.sessions.values()):
            server.close(s, reason="reset")
    return {"ok": True}


def cmd_rules(server, cmd, conn):
    return {"ok": True, "rules": server.rules.describe()}


def cmd_clear(server, cmd, conn):
    return {"ok": True, "cleared": server.rules.clear(cmd.get("code"))}


def cmd_sessions(server, cmd, conn):
    return {"ok": True, "sessions": [s.describe() for s in server.sessions.values()]}


def _received(server, cmd):
    code = P.parse_code(cmd["code"]) if cmd.get("code") is not None else None
    out = []
    for e in server.received:
        if code is not None and int(e["code"], 16) != code:
            continue
        if cmd.get("session") is not None and e["session"] != int(cmd["session"]):
            continue
        if e["seq"] <= int(cmd.get("since", 0)):
            continue
        out.append(e)
    return out


def cmd_received(server, cmd, conn):
    out = _received(server, cmd)
    if cmd.get("last"):
        out = out[-int(cmd["last"]):]
    return {"ok": True, "seq": server.seq, "entries": out}


def cmd_stats(server, cmd, conn):
    return dict(ok=True, seq=server.seq, **server.stats())


def cmd_wait(server, cmd, conn):
    timeout = float(cmd.get("timeout_ms", 10000))
    if "code" in cmd:
        want = int(cmd.get("count", 1))
        what = {"code": cmd["code"], "count": want}
        if "since" in cmd or "session" in cmd:
            pred = lambda: len(_received(server, cmd)) >= want  # noqa: E731
        else:
            code = P.parse_code(cmd["code"])
            pred = lambda: server.counts[code] >= want  # noqa: E731
    elif "accepted" in cmd:
        want = int(cmd["accepted"])
        what, pred = {"accepted": want}, (lambda: server.accepted >= want)
    elif "closed" in cmd:
        want = int(cmd["closed"])
        what, pred = {"closed": want}, (lambda: server.closed_count >= want)
    elif "logged_in" in cmd:
        want = int(cmd["logged_in"])
        what = {"logged_in": want}
        pred = lambda: sum(1 for s in server.sessions.values() if s.logged_in) == want  # noqa
    elif "open" in cmd:
        want = int(cmd["open"])
        what, pred = {"open": want}, (lambda: len(server.sessions) == want)
    elif "ms" in cmd:
        end = time.monotonic() + float(cmd["ms"]) / 1000.0
        what, pred = {"ms": cmd["ms"]}, (lambda: time.monotonic() >= end)
        timeout = float(cmd["ms"]) + 1000
    else:
        raise ControlError("wait for what? (code, accepted, closed, logged_in, open, ms)")
    return Waiter(conn, what, pred, timeout)


def _shown(record):
    """A record as the control channel shows it: its secrets (a user's password) masked."""
    if not isinstance(record, dict):
        return record
    return {k: ("***" if k in P.SECRET_KEYS else v) for k, v in record.items()}


def cmd_store(server, cmd, conn):
    store = server.store.dump()
    for table in server.store.TABLES:
        store[table] = [_shown(r) for r in store[table]]
    return {"ok": True, "store": store}


def cmd_get(server, cmd, conn):
    rec = server.store.table(cmd["table"]).get(int(cmd["id"]))
    if rec is None:
        raise ControlError("no record %s in %s" % (cmd["id"], cmd["table"]))
    return {"ok": True, "record": _shown(rec)}


def cmd_put(server, cmd, conn):
    return {"ok": True, "record": _shown(server.store.put(cmd["table"], cmd["record"]))}


def cmd_delete(server, cmd, conn):
    removed = server.store.table(cmd["table"]).pop(int(cmd["id"]), None)
    return {"ok": removed is not None, "record": removed}


def cmd_generate(server, cmd, conn):
    args = {k: int(cmd[k]) for k in ("departs", "devices", "cams_per_device", "users", "roles",
                                      "parent") if k in cmd}
    made = server.store.generate(**args)
    if "files" in cmd:
        made["files"] = server.store.generate_found_files(cmd["dev"], int(cmd["files"]),
                                                          int(cmd.get("date", 20240115)))
    if "log" in cmd:
        made["log"] = server.store.generate_log(cmd["log"], cmd["subject"], int(cmd["count"]),
                                                int(cmd.get("date", 20240115)))
    return {"ok": True, "made": made}


def cmd_file(server, cmd, conn):
    spec = {k: v for k, v in cmd.items() if k not in ("cmd", "kind")}
    return {"ok": True, "file": server.store.put_file(cmd.get("kind", "dev"), spec)}


def cmd_streams(server, cmd, conn):
    return {"ok": True, "streams": [st.describe() for st in server.streams]}


def cmd_resume(server, cmd, conn):
    return {"ok": True, "resumed": server.resume_streams(cmd.get("session"), cmd.get("port"))}


def cmd_stop_streams(server, cmd, conn):
    stopped = []
    for s in _targets(server, cmd, False):
        stopped += server.stop_streams(s, cmd.get("kind"), cmd.get("port"))
    return {"ok": True, "stopped": stopped}


def cmd_config(server, cmd, conn):
    for key, value in cmd.items():
        if key == "cmd":
            continue
        if key not in server.config:
            raise ControlError("unknown setting %r" % key)
        server.config[key] = value
    return {"ok": True, "config": server.config}


def cmd_seed(server, cmd, conn):
    server.store.seed = cmd["seed"]
    server.store.reset()
    return {"ok": True}


COMMANDS = {
    "ping": cmd_ping, "quit": cmd_quit, "reset": cmd_reset, "rules": cmd_rules,
    "clear": cmd_clear, "sessions": cmd_sessions, "received": cmd_received, "stats": cmd_stats,
    "wait": cmd_wait, "store": cmd_store, "get": cmd_get, "put": cmd_put, "delete": cmd_delete,
    "generate": cmd_generate, "config": cmd_config, "seed": cmd_seed, "file": cmd_file,
    "streams": cmd_streams, "resume": cmd_resume, "stop_streams": cmd_stop_streams,
}
