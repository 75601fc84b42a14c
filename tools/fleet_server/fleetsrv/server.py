"""The event loop: client sessions, scripted answers, notices and the control channel."""

import collections
import heapq
import os
import selectors
import socket
import struct
import sys
import time
import traceback

from . import body as B
from . import handlers as H
from . import protocol as P
from . import services  # noqa: F401  (registers the device-service handlers)
from .faults import Rule, RuleBook

RECEIVED_LIMIT = 20000
STREAM_BACKLOG = 1 << 20  # a stream waits while this much is queued for its session
DEFAULT_CONFIG = {
    "check_token": True, "bad_token_errcode": P.ERR_FAIL, "split_gap_ms": 20,
    "compress_threshold": B.PACKET_BODY_CAPACITY,
    "download_chunk": 16384, "download_interval_ms": 1, "download_pause_at": None,
    "download_drop_at": None, "download_end": True, "first_port": 1,
    "live_frames": 5, "live_interval_ms": 40, "live_payload": 1024,
}


def log(fmt, *args):
    try:
        sys.stderr.write("fleet_server %.3f: %s\n" % (time.monotonic(), fmt % args if args else fmt))
        sys.stderr.flush()
    except Exception:
        pass


def masked(fields):
    return {k: ("***" if k in P.SECRET_KEYS else v) for k, v in fields.items()}


def jsonable(value):
    if isinstance(value, (bytes, bytearray)):
        return {"hex": bytes(value).hex()}
    if isinstance(value, dict):
        return {k: jsonable(v) for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return [jsonable(v) for v in value]
    return value


class Session:
    """One client connection."""

    def __init__(self, sid, sock, peer):
        self.id = sid
        self.sock = sock
        self.peer = peer
        self.deframer = B.Deframer()
        self.outq = collections.deque()  # [bytes, not_before]
        self.close_after_flush = None
        self.want_write = False
        self.closed = False
        self.logged_in = False
        self.user_id = None
        self.user_code = None
        self.token = None
        self.usr_id = None
        self.packets_in = 0
        self.live = {}  # camera handle -> {"dev", "port"}
        self.sms_registered = False

    def log_in(self, user, token, usr_id):
        self.logged_in = True
        self.user_id = user["ID"]
        self.user_code = user["Code"]
        self.token = token
        self.usr_id = usr_id

    def log_out(self):
        self.logged_in = False
        self.token = None

    def token_ok(self, fields):
        return (self.logged_in and fields.get("Token") == self.token
                and fields.get("UsrID") == self.usr_id)

    def describe(self):
        return {"id": self.id, "peer": "%s:%d" % self.peer, "logged_in": self.logged_in,
                "user": self.user_code, "token": self.token, "usr_id": self.usr_id,
                "packets_in": self.packets_in, "queued": self.queued(),
                "sms_registered": self.sms_registered, "live": sorted(self.live)}

    def queued(self):
        return sum(len(i[0]) for i in self.outq)


class Server:
    def __init__(self, store, host="127.0.0.1", port=0, control_port=0, use_stdin=False,
                 exit_with_parent=True, max_lifetime=0.0, verbose=False):
        self.store = store
        self.sel = selectors.DefaultSelector()
        self.rules = RuleBook()
        self.sessions = {}
        self.next_session = 1
        self.timers = []
        self.timer_seq = 0
        self.waiters = []
        self.received = collections.deque(maxlen=RECEIVED_LIMIT)
        self.seq = 0
        self.counts = collections.Counter()
        self.accepted = 0
        self.closed_count = 0
        self.running = True
        self.verbose = verbose
        self.parent = os.getppid() if exit_with_parent else None
        self.deadline = time.monotonic() + max_lifetime if max_lifetime else None
        self.config = dict(DEFAULT_CONFIG)
        self.streams = []
        self.last_handle = 0
        self.last_port = 0
        self.listener = self._listen(host, port)
        self.sel.register(self.listener, selectors.EVENT_READ, ("listen", None))
        self.control_listener = self._listen(host, control_port)
        self.sel.register(self.control_listener, selectors.EVENT_READ, ("control-listen", None))
        self.port = self.listener.getsockname()[1]
        self.control_port = self.control_listener.getsockname()[1]
        self.stdin_control = None
        if use_stdin:
            from .control import ControlConn
            self.stdin_control = ControlConn(self, None)
            os.set_blocking(0, False)
            self.sel.register(0, selectors.EVENT_READ, ("stdin", self.stdin_control))

    @staticmethod
    def _listen(host, port):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind((host, port))
        s.listen(64)
        s.setblocking(False)
        return s

    # Timers ------------------------------------------------------------------------------------
    def after(self, ms, fn):
        self.timer_seq += 1
        heapq.heappush(self.timers, (time.monotonic() + ms / 1000.0, self.timer_seq, fn))

    def _run_timers(self):
        now = time.monotonic()
        while self.timers and self.timers[0][0] <= now:
            _, _, fn = heapq.heappop(self.timers)
            try:
                fn()
            except Exception:
                log("timer failed:\n%s", traceback.format_exc())

    # Main loop ---------------------------------------------------------------------------------
    def run(self):
        last_parent_check = 0.0
        while self.running:
            now = time.monotonic()
            wake = now + 0.5
            if self.timers:
                wake = min(wake, self.timers[0][0])
            for s in self.sessions.values():
                if s.outq and not s.want_write:
                    wake = min(wake, s.outq[0][1])
            for w in self.waiters:
                wake = min(wake, w.deadline)
            for key, mask in self.sel.select(max(0.0, wake - now)):
                kind, obj = key.data
                try:
                    if kind == "listen":
                        self._accept()
                    elif kind == "control-listen":
                        self._accept_control()
                    elif kind == "session":
                        self._on_session_event(obj, mask)
                    elif kind in ("control", "stdin"):
                        obj.on_readable()
                except Exception:
                    log("event handler failed:\n%s", traceback.format_exc())
            self._run_timers()
            now = time.monotonic()
            for s in list(self.sessions.values()):
                if s.outq and s.outq[0][1] <= now:
                    self.flush(s)
            self.check_waiters()
            if now - last_parent_check > 0.5:
                last_parent_check = now
                if self.parent is not None and os.getppid() != self.parent:
                    log("parent process went away; exiting")
                    self.running = False
                if self.deadline is not None and now > self.deadline:
                    log("lifetime reached; exiting")
                    self.running = False
        for s in list(self.sessions.values()):
            self.close(s)

    def _accept(self):
        while True:
            try:
                sock, peer = self.listener.accept()
            except (BlockingIOError, InterruptedError):
                return
            sock.setblocking(False)
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            s = Session(self.next_session, sock, peer)
            self.next_session += 1
            self.sessions[s.id] = s
            self.accepted += 1
            self.sel.register(sock, selectors.EVENT_READ, ("session", s))
            log("session %d connected from %s:%d", s.id, *peer)

    def _accept_control(self):
        from .control import ControlConn
        while True:
            try:
                sock, _ = self.control_listener.accept()
            except (BlockingIOError, InterruptedError):
                return
            sock.setblocking(False)
            conn = ControlConn(self, sock)
            self.sel.register(sock, selectors.EVENT_READ, ("control", conn))

    def _on_session_event(self, s, mask):
        if mask & selectors.EVENT_WRITE:
            self.flush(s)
        if mask & selectors.EVENT_READ and not s.closed:
            self._on_readable(s)

    # Sessions ----------------------------------------------------------------------------------
    def close(self, s, rst=False, reason=""):
        if s.closed:
            return
        s.closed = True
        try:
            self.sel.unregister(s.sock)
        except Exception:
            pass
        try:
            if rst:
                s.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            s.sock.close()
        except OSError:
            pass
        self.sessions.pop(s.id, None)
        for st in [st for st in self.streams if st.session is s]:
            st.done = True
            self.streams.remove(st)
        self.closed_count += 1
        log("session %d closed%s", s.id, (": " + reason) if reason else "")

    def logged_in_count(self, user_id, exclude=None):
        return sum(1 for s in self.sessions.values()
                   if s is not exclude and s.logged_in and s.user_id == user_id)

    def targets(self, session_id=None, logged_in_only=False):
        if session_id is not None:
            s = self.sessions.get(int(session_id))
            if s is None:
                raise KeyError("no session %s" % session_id)
            return [s]
        return [s for s in self.sessions.values() if s.logged_in or not logged_in_only]

    def _on_readable(self, s):
        try:
            data = s.sock.recv(262144)
        except (BlockingIOError, InterruptedError):
            return
        except OSError as e:
            self.close(s, reason=str(e))
            return
        if not data:
            self.close(s, reason="peer closed")
            return
        try:
            frames = s.deframer.feed(data)
        except B.FrameError as e:
            self.close(s, reason="framing lost: %s" % e)
            return
        for frame in frames:
            if s.closed:
                return
            try:
                self.on_frame(s, frame)
            except Exception:
                log("session %d: request 0x%04X failed:\n%s", s.id, frame.command,
                    traceback.format_exc())
                self.close(s, reason="handler error")
                return

    def on_frame(self, s, frame):
        s.packets_in += 1
        code = frame.command
        body = frame.body
        if frame.flags & B.FLAG_COMPRESSED:
            try:
                body = B.inflate(body)
            except Exception as e:
                self.close(s, reason="0x%04X: bad compressed body: %s" % (code, e))
                return
        try:
            entries = B.parse_body(body)
        except B.BodyError as e:
            self.close(s, reason="0x%04X: malformed body: %s" % (code, e))
            return
        req = P.REQUESTS.get(code)
        fields = B.decode_fields(entries, req.spec) if req else {}
        if code == P.CMD_QUERY_DEV_CAM_LIST_REQ:
            fields["Departs"] = H.requested_departs(entries, fields.get("DepartCount", 0))
        self._record(s, frame, fields, entries, req)

        reply_code = req.reply if req else None
        opts = self.rules.take(s.id, code, reply_code)
        action = opts.get("action", "reply")
        if self.verbose:
            log("session %d: %s (%d bytes)%s", s.id, P.code_name(code), len(frame.body),
                (" rule %s" % opts) if opts else "")
        if action == "stall":
            log("session %d: %s stalled", s.id, P.code_name(code))
            return
        if action in ("drop", "rst"):
            self.close(s, rst=action == "rst", reason="scripted %s on %s" % (action, P.code_name(code)))
            return
        if action == "garbage":
            self.deliver(s, os.urandom(int(opts.get("bytes", 64))), opts)
            return

        ctx = H.Context(self, s, frame, entries)
        replies = self._answer(ctx, fields, req, opts)
        data = self.render(replies, opts)
        if data:
            self.deliver(s, data, opts, post=ctx.post)
        else:
            for fn in ctx.post:
                fn()

    def _record(self, s, frame, fields, entries, req):
        self.seq += 1
        self.counts[frame.command] += 1
        known = {name for name, _ in req.spec} if req else set()
        extra = {k: v.hex() for k, v in entries.items()
                 if k not in known and not (frame.command == P.CMD_QUERY_DEV_CAM_LIST_REQ
                                            and k.startswith("Depart"))}
        self.received.append({"seq": self.seq, "session": s.id, "code": "0x%04X" % frame.command,
                              "name": P.code_name(frame.command), "flags": frame.flags,
                              "length": len(frame.body), "fields": jsonable(masked(fields)),
                              "extra": extra})

    def _answer(self, ctx, fields, req, opts):
        s, frame = ctx.session, ctx.frame
        if req is None:
            if "reply_code" in opts:
                return [H.Reply(P.parse_code(opts["reply_code"]), [])]
            log("session %d: no handler for %s; not answered", s.id, P.code_name(frame.command))
            return []
        if req.authed and self.config["check_token"] and not s.token_ok(fields):
            log("session %d: %s with a token that is not this session's", s.id, req.name)
            if req.reply is None:
                return []
            return H.result(req.reply, int(self.config["bad_token_errcode"]))
        if "errcode" in opts and req.reply is not None:
            return H.result(req.reply, int(opts["errcode"]))
        handler = H.HANDLERS.get(frame.command)
        if handler is None:
            return []
        return handler(ctx, fields)

    # Building and sending ----------------------------------------------------------------------
    def render(self, replies, opts):
        out = bytearray()
        for spec in opts.get("before", []) or []:
            out += self.build_packet(spec)
        for _ in range(int(opts.get("repeat", 1))):
            for r in replies:
                out += self.reply_bytes(r, opts)
        for spec in opts.get("after", []) or []:
            out += self.build_packet(spec)
        return bytes(out)

    def reply_bytes(self, r, opts):
        fields = [f for f in r.fields if f[0] not in set(opts.get("omit", []) or [])]
        for entry in opts.get("set", []) or []:
            name, kind, value = entry
            if kind == B.STRUCT and isinstance(value, list):
                value = fields_from_json(value)
            for i, f in enumerate(fields):
                if f[0] == name:
                    fields[i] = (name, kind, value)
                    break
            else:
                fields.append((name, kind, value))
        code = P.parse_code(opts["reply_code"]) if "reply_code" in opts else r.code
        raw = r.raw if r.raw is not None else B.encode_body(fields)
        compress = opts.get("compress")
        if compress is None:
            compress = r.compressible and len(raw) > int(self.config["compress_threshold"])
        packet = B.make_packet(code, raw, compress=bool(compress))
        if len(packet) - B.HEADER_SIZE > B.PACKET_BODY_CAPACITY:
            log("warning: %s body of %d bytes is above what a client accepts",
                P.code_name(code), len(packet) - B.HEADER_SIZE)
        return packet

    def build_packet(self, spec):
        """Bytes of one packet described in JSON.

        {"notice": "devstate", "dev": "T001", "state": 1}   a device notice
        {"notice": "gps"|"report"|"alarm", "dev": ..., "data": {...}}
        {"cmd": code, "fields": [[name, type, value], ...]} a structure body
        {"cmd": code, "body_hex": "..."}                     a raw body
        optional: "compress": true, "flags": n, "magic": n, "length": n (header length field)
        {"raw_hex": "..."}                                   bytes as they stand, no header
        """
        if "raw_hex" in spec:
            return bytes.fromhex(spec["raw_hex"])
        if "notice" in spec:
            r = H.device_notice(spec["notice"], spec.get("dev", ""), spec.get("state"),
                                spec.get("data"))
            code, raw = r.code, B.encode_body(r.fields)
        else:
            code = P.parse_code(spec["cmd"])
            if "body_hex" in spec:
                raw = bytes.fromhex(spec["body_hex"])
            else:
                raw = B.encode_body(fields_from_json(spec.get("fields", [])))
        flags = int(spec.get("flags", 0))
        if spec.get("compress"):
            raw = __import__("zlib").compress(raw)
            flags |= B.FLAG_COMPRESSED
        length = int(spec.get("length", len(raw)))
        return B.make_header(code, length, flags, int(spec.get("magic", B.PACKET_MAGIC))) + raw

    def deliver(self, s, data, opts=None, post=()):
        """Queue bytes for a session, shaped by the delivery options of a rule; then run the
        post hooks."""
        opts = opts or {}
        if "truncate" in opts:
            data = data[:int(opts["truncate"])]
        segments = cut_segments(data, opts.get("split"), opts.get("chunk"))
        gap = float(opts.get("gap_ms", self.config["split_gap_ms"])) / 1000.0
        then = opts.get("then")

        def go():
            if s.closed:
                return
            now = time.monotonic()
            for i, seg in enumerate(segments):
                s.outq.append([seg, now + i * gap])
            if then:
                s.close_after_flush = then
            self.flush(s)
            for fn in post:
                fn()

        delay = float(opts.get("delay_ms", 0))
        if delay > 0:
            self.after(delay, go)
        else:
            go()

    def flush(self, s):
        if s.closed:
            return
        now = time.monotonic()
        blocked = False
        while s.outq and s.outq[0][1] <= now:
            item = s.outq[0]
            try:
                n = s.sock.send(item[0])
            except (BlockingIOError, InterruptedError):
                n = 0
            except OSError as e:
                self.close(s, reason="send failed: %s" % e)
                return
            if n < len(item[0]):
                item[0] = item[0][n:]
                blocked = True
                break
            s.outq.popleft()
        if blocked != s.want_write:
            s.want_write = blocked
            events = selectors.EVENT_READ | (selectors.EVENT_WRITE if blocked else 0)
            self.sel.modify(s.sock, events, ("session", s))
        if not s.outq and s.close_after_flush:
            self.close(s, rst=s.close_after_flush == "rst", reason="scripted close after answer")

    def send_to(self, targets, data, opts=None):
        for s in targets:
            self.deliver(s, data, opts)
        return [s.id for s in targets]

    # Streams (live media, downloads) ----------------------------------------------------------
    def new_handle(self):
        self.last_handle += 1
        return self.last_handle

    def new_port(self):
        self.last_port = max(self.last_port + 1, int(self.config.get("first_port", 1)))
        return self.last_port

    def start_stream(self, stream):
        if stream.session.closed:
            return
        self.streams.append(stream)
        self._step_stream(stream)

    def _step_stream(self, stream):
        if stream.done or stream.session.closed or stream not in self.streams:
            return
        if stream.session.queued() > STREAM_BACKLOG:
            self.after(5, lambda: self._step_stream(stream))
            return
        try:
            delay = stream.step(self)
        except Exception:
            log("stream failed:\n%s", traceback.format_exc())
            delay = None
            stream.done = True
        if stream.done and stream in self.streams:
            self.streams.remove(stream)
        elif delay is not None:
            self.after(delay, lambda: self._step_stream(stream))

    def stop_streams(self, s, kind=None, key=None):
        stopped = []
        for st in list(self.streams):
            if st.session is s and (kind is None or st.kind == kind) and \
                    (key is None or st.key == key):
                st.done = True
                self.streams.remove(st)
                stopped.append(st.describe())
        return stopped

    def resume_streams(self, session_id=None, key=None):
        resumed = []
        for st in self.streams:
            if st.paused and (session_id is None or st.session.id == int(session_id)) and \
                    (key is None or st.key == int(key)):
                st.paused = False
                resumed.append(st.describe())
                self._step_stream(st)
        return resumed

    # Waiters for the control channel ------------------------------------------------------------
    def check_waiters(self):
        if not self.waiters:
            return
        now = time.monotonic()
        for w in list(self.waiters):
            if w.done():
                self.waiters.remove(w)
                w.finish(True)
            elif now >= w.deadline:
                self.waiters.remove(w)
                w.finish(False)

    def stats(self):
        return {"accepted": self.accepted, "closed": self.closed_count,
                "open": len(self.sessions),
                "logged_in": sum(1 for s in self.sessions.values() if s.logged_in),
                "counts": {"0x%04X" % c: n for c, n in sorted(self.counts.items())}}


def cut_segments(data, split=None, chunk=None):
    if split:
        out, pos = [], 0
        for size in split:
            if pos >= len(data):
                break
            out.append(data[pos:pos + int(size)])
            pos += int(size)
        if pos < len(data):
            out.append(data[pos:])
        return out
    if chunk:
        n = max(1, int(chunk))
        return [data[i:i + n] for i in range(0, len(data), n)] or [b""]
    return [data]


def fields_from_json(items):
    out = []
    for item in items:
        name, kind, value = item
        if kind not in B.TYPES:
            raise ValueError("unknown type %r for %s" % (kind, name))
        if kind == B.STRUCT and isinstance(value, list):
            value = fields_from_json(value)
        out.append((name, kind, value))
    return out
