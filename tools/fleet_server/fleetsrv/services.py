"""Answers to the device-service requests: SMS rules, live video, capture, file search, DVR
configuration, downloads, server time, the SMS client and the log queries; and the streams
that follow some of them (live media, download data)."""

import struct

from . import body as B
from . import protocol as P
from .body import I32, STR, STRUCT
from .handlers import Reply, handles, list_fields, rec_fields, result

# SMS rules -------------------------------------------------------------------------------------


@handles(P.CMD_QUERY_DEV_SMS_REQ)
def query_dev_sms(ctx, req):
    code = P.CMD_QUERY_DEV_SMS_REQ + 1
    number = req.get("DevID", "")
    if ctx.store.device_by_number(number) is None:
        return result(code, P.ERR_FAIL)
    rules = sorted((r for r in ctx.store.sms.values() if r["DevID"] == number),
                   key=lambda r: r["SmsID"])
    return result(code, P.ERR_OK, *list_fields("SmsCount", "Item%d", P.SMS_ITEM, rules))


@handles(P.CMD_ADD_DEV_SMS_REQ)
def add_dev_sms(ctx, req):
    code = P.CMD_ADD_DEV_SMS_REQ + 1
    if ctx.store.device_by_number(req.get("DevID", "")) is None:
        return result(code, P.ERR_FAIL)
    rule = ctx.store.put("sms", {k: v for k, v in req.items()
                                 if k in dict(P.SMS_ITEM) and k != "SmsID"})
    return result(code, P.ERR_OK, ("SmsID", I32, rule["SmsID"]))


@handles(P.CMD_DELETE_DEV_SMS_REQ)
def delete_dev_sms(ctx, req):
    code = P.CMD_DELETE_DEV_SMS_REQ + 1
    if ctx.store.sms.pop(req.get("SmsID"), None) is None:
        return result(code, P.ERR_FAIL)
    return result(code, P.ERR_OK)


@handles(P.CMD_CLEAR_DEV_SMS_REQ)
def clear_dev_sms(ctx, req):
    code = P.CMD_CLEAR_DEV_SMS_REQ + 1
    number = req.get("DevID", "")
    if ctx.store.device_by_number(number) is None:
        return result(code, P.ERR_FAIL)
    for sms_id in [k for k, r in ctx.store.sms.items() if r["DevID"] == number]:
        del ctx.store.sms[sms_id]
    return result(code, P.ERR_OK)


@handles(P.CMD_SMS_CLI_REG_REQ)
def sms_client_register(ctx, req):
    ctx.session.sms_registered = True
    return []


# Live video and PTZ ----------------------------------------------------------------------------

def _task(req):
    return ("TaskID", I32, req.get("TaskID", 0))


@handles(P.CMD_START_REAL_PLAY_REQ)
def start_real_play(ctx, req):
    code = P.CMD_START_REAL_PLAY_RSP
    dev = ctx.store.device_by_number(req.get("DevID", ""))
    if dev is None or not dev.get("Online"):
        return [Reply(code, [_task(req), ("ErrCode", I32, P.ERR_FAIL)])]
    handle = ctx.server.new_handle()
    ctx.session.live[handle] = {"dev": dev["DevID"], "port": req.get("DevPort", 0)}
    return [Reply(code, [_task(req), ("ErrCode", I32, P.ERR_OK), ("DevID", STR, dev["DevID"]),
                         ("DevPort", I32, req.get("DevPort", 0)), ("CamHandle", I32, handle)])]


@handles(P.CMD_REAL_PLAY_READY)
def real_play_ready(ctx, req):
    handle = req.get("CamHandle")
    if handle in ctx.session.live:
        ctx.post.append(lambda: ctx.server.start_stream(LiveStream(ctx.session, handle)))
    return []


@handles(P.CMD_STOP_REAL_PLAY_REQ)
def stop_real_play(ctx, req):
    for handle, ch in list(ctx.session.live.items()):
        if ch["dev"] == req.get("DevID") and ch["port"] == req.get("DevPort"):
            del ctx.session.live[handle]
            ctx.server.stop_streams(ctx.session, "live", handle)
    return []


# Capture and file search -----------------------------------------------------------------------

@handles(P.CMD_CAPTURE_PICTURE_REQ)
def capture_picture(ctx, req):
    code = P.CMD_CAPTURE_PICTURE_REQ + 1
    dev = ctx.store.device_by_number(req.get("DevID", ""))
    err = P.ERR_OK if dev is not None and dev.get("Online") else P.ERR_FAIL
    return [Reply(code, [_task(req), ("ErrCode", I32, err), ("DevID", STR, req.get("DevID", "")),
                         ("DevPort", I32, req.get("DevPort", 0))])]


def in_range(date, time, req):
    """start <= (date, time) <= stop; a stop of 0/0 sets no upper bound."""
    start = (req.get("StartDate", 0), req.get("StartTime", 0))
    stop = (req.get("StopDate", 0), req.get("StopTime", 0))
    return start <= (date, time) and (stop == (0, 0) or (date, time) <= stop)


@handles(P.CMD_FIND_FILE_REQ)
def find_file(ctx, req):
    code = P.CMD_FIND_FILE_RSP
    number = req.get("DevID", "")
    if ctx.store.device_by_number(number) is None:
        return [Reply(code, [_task(req), ("ErrCode", I32, P.ERR_FAIL), ("DevID", STR, number)])]
    ftype = req.get("FileType", 0)
    files = [f for f in ctx.store.found_files.get(number, [])
             if in_range(f["FDate"], f["FTime"], req)
             and (ftype <= 0 or f.get("FType", 0) == ftype)]
    reply = Reply(code, [_task(req), ("ErrCode", I32, P.ERR_OK), ("DevID", STR, number)]
                  + list_fields("FileCount", "Item%d", P.FILE_ITEM, files), compressible=True)
    return [reply]


# DVR configuration -----------------------------------------------------------------------------

@handles(P.CMD_GET_DVR_CONFIG_REQ)
def get_dvr_config(ctx, req):
    code = P.CMD_GET_DVR_CONFIG_REQ + 1
    number = req.get("DevID", "")
    if ctx.store.device_by_number(number) is None:
        return [Reply(code, [_task(req), ("ErrCode", I32, P.ERR_FAIL)])]
    config = ctx.store.dvr_config(number)
    return [Reply(code, [_task(req), ("ErrCode", I32, P.ERR_OK)]
                  + rec_fields(P.DVR_CONFIG_RECORD, config))]


@handles(P.CMD_SET_DVR_CONFIG_REQ)
def set_dvr_config(ctx, req):
    code = P.CMD_SET_DVR_CONFIG_REQ + 1
    number = req.get("DevID", "")
    head = [_task(req), ("DevID", STR, number)]
    if ctx.store.device_by_number(number) is None or "Param" not in req:
        return [Reply(code, head + [("ErrCode", I32, P.ERR_FAIL)])]
    values = B.decode_fields(req["Param"], P.DVR_CONFIG_RECORD)
    ctx.store.dvr_config(number).update(values)
    return [Reply(code, head + [("ErrCode", I32, P.ERR_OK)])]


@handles(P.CMD_RESET_DVR_CONFIG_REQ)
def reset_dvr_config(ctx, req):
    code = P.CMD_RESET_DVR_CONFIG_REQ + 1
    number = req.get("DevID", "")
    head = [_task(req), ("DevID", STR, number)]
    if ctx.store.device_by_number(number) is None:
        return [Reply(code, head + [("ErrCode", I32, P.ERR_FAIL)])]
    ctx.store.dvr[number] = ctx.store.default_dvr_config(number)
    return [Reply(code, head + [("ErrCode", I32, P.ERR_OK)])]


# Downloads -------------------------------------------------------------------------------------

def _start_download(ctx, kind, data, offset):
    port = ctx.server.new_port()
    stream = DownloadStream(ctx.session, kind, port, data, offset, ctx.server.config)
    ctx.post.append(lambda: ctx.server.start_stream(stream))
    return port


@handles(P.CMD_DOWN_DEV_FILE_REQ)
def down_dev_file(ctx, req):
    code = P.CMD_DOWN_DEV_FILE_RSP
    number = req.get("DevID", "")
    data = ctx.store.dev_files.get((number, req.get("DownFile", "")))
    offset = req.get("DownOffset", -1)
    if data is None or not 0 <= offset <= len(data):
        return [Reply(code, [_task(req), ("ErrCode", I32, P.ERR_FAIL), ("DevID", STR, number)])]
    port = _start_download(ctx, "dev", data, offset)
    return [Reply(code, [_task(req), ("ErrCode", I32, P.ERR_OK), ("DevID", STR, number),
                         ("DownPort", I32, port)])]


@handles(P.CMD_DOWN_REC_FILE_REQ)
def down_rec_file(ctx, req):
    code = P.CMD_DOWN_REC_FILE_RSP
    data = ctx.store.rec_files.get(req.get("DiskFile", ""))
    offset = req.get("FileOffset", -1)
    if data is None or not 0 <= offset <= len(data):
        return [Reply(code, [_task(req), ("ErrCode", I32, P.ERR_FAIL)])]
    port = _start_download(ctx, "rec", data, offset)
    return [Reply(code, [_task(req), ("ErrCode", I32, P.ERR_OK), ("DownPort", I32, port),
                         ("FileSize", I32, len(data))])]


@handles(P.CMD_STOP_DEV_FILE_REQ)
def stop_dev_file(ctx, req):
    ctx.server.stop_streams(ctx.session, "dev", req.get("DownPort"))
    return []


@handles(P.CMD_STOP_DOWN_REC_REQ)
def stop_down_rec(ctx, req):
    ctx.server.stop_streams(ctx.session, "rec", req.get("DownPort"))
    return []


# Logs ------------------------------------------------------------------------------------------

def _query_log(ctx, req, kind):
    code = kind.code + 1
    if kind.subject is None:
        return [Reply(code, [_task(req), ("ErrCode", I32, P.ERR_OK)])]
    subject = req.get(kind.subject, "")
    if kind.subject == "UsrCode":
        known = ctx.store.user_by_code(subject) is not None
        missing = P.SRV_ERR_NO_SUCH_USER
    else:
        known = ctx.store.device_by_number(subject) is not None
        missing = P.ERR_FAIL
    head = [_task(req)]
    if not known:
        return [Reply(code, head + [("ErrCode", I32, missing), (kind.subject, STR, subject)])]
    date_key = next(n for n, _ in kind.item if n.endswith("Date"))
    time_key = next(n for n, _ in kind.item if n.endswith("Time"))
    entries = [e for e in ctx.store.logs.get(kind.name, {}).get(subject, [])
               if in_range(e.get(date_key, 0), e.get(time_key, 0), req)]
    return [Reply(code, head + [("ErrCode", I32, P.ERR_OK), (kind.subject, STR, subject)]
                  + list_fields("LogCnt", "Item%d", kind.item, entries))]


def _log_handler(kind):
    return lambda ctx, req: _query_log(ctx, req, kind)


for _kind in P.LOG_KINDS:
    handles(_kind.code)(_log_handler(_kind))


# Requests that are only recorded (no answer) ---------------------------------------------------

def _recorded_only(ctx, req):
    return []


for _code in (P.CMD_PTZ_CONTROL_REQ, P.CMD_PTZ_CONTROL_WITH_SPEED_REQ, P.CMD_PTZ_PRESET_REQ,
              P.CMD_PTZ_CRUISE_REQ, P.CMD_PLAY_BACK_FILE_REQ, P.CMD_START_VOICE_TALK_REQ,
              P.CMD_STOP_VOICE_TALK_REQ, P.CMD_SERIAL_START_REQ, P.CMD_SERIAL_STOP_REQ,
              P.CMD_SERIAL_SEND_REQ, P.CMD_SERVER_TIME_REQ, P.CMD_SYNC_SERVER_TIME_REQ):
    handles(_code)(_recorded_only)


# Notices of the services -----------------------------------------------------------------------

def service_notice(kind, spec):
    """Notices other than the device ones, from control-channel keys."""
    def num(key):
        return int(spec[key]) if key in spec else None

    if kind == "realdataexp":
        return Reply(P.CMD_REAL_DATA_EXP, [("CamHandle", I32, num("cam")),
                                           ("RealError", I32, num("error"))])
    if kind == "devfileexp":
        return Reply(P.CMD_DEV_FILE_EXP, [("DownPort", I32, num("port")),
                                          ("DownError", I32, num("error"))])
    if kind == "devfilenotice":
        return Reply(P.CMD_DEV_FILE_NOTICE, [("DownPort", I32, num("port"))])
    if kind == "devfileover":
        return Reply(P.CMD_DEV_FILE_OVER, [("DownPort", I32, num("port"))])
    if kind == "downrecover":
        return Reply(P.CMD_DOWN_REC_OVER, [("DownPort", I32, num("port"))])
    if kind == "sms":
        return Reply(P.CMD_SMS_CLI_DATA, [("Phone", STR, spec.get("phone")),
                                          ("Text", STR, spec.get("text"))])
    return None


# Streams ---------------------------------------------------------------------------------------

class DownloadStream:
    """Raw data packets [u32 DownPort][bytes] from the offset to the end, then the end notice.

    Shaped by the server settings at its start: download_chunk (bytes per packet),
    download_interval_ms (pause between packets), download_pause_at (file offset at which the
    stream waits for {"cmd":"resume"}), download_drop_at (file offset at which the connection
    is closed), download_end (false: no end notice).
    """

    kind = None

    def __init__(self, session, kind, port, data, offset, config):
        self.session = session
        self.kind = kind
        self.key = port
        self.data = data
        self.pos = offset
        self.chunk = max(1, int(config.get("download_chunk", 16384)))
        self.interval = float(config.get("download_interval_ms", 1))
        self.pause_at = config.get("download_pause_at")
        self.drop_at = config.get("download_drop_at")
        self.end = bool(config.get("download_end", True))
        self.paused = False
        self.done = False
        self.data_code = P.CMD_DEV_FILE_DATA if kind == "dev" else P.CMD_DOWN_REC_DATA
        self.over_code = P.CMD_DEV_FILE_OVER if kind == "dev" else P.CMD_DOWN_REC_OVER

    def describe(self):
        return {"session": self.session.id, "kind": self.kind, "port": self.key, "pos": self.pos,
                "size": len(self.data), "paused": self.paused}

    def step(self, server):
        """Sends the next piece; returns the delay in ms before the next step, or None when
        the stream is over."""
        if self.pause_at is not None and self.pos >= int(self.pause_at) and not self.paused:
            self.paused = True
            self.pause_at = None
        if self.paused:
            return None
        if self.drop_at is not None and self.pos >= int(self.drop_at):
            server.close(self.session, reason="scripted drop during download %d" % self.key)
            return None
        if self.pos < len(self.data):
            end = min(len(self.data), self.pos + self.chunk)
            if self.pause_at is not None:
                end = min(end, max(self.pos + 1, int(self.pause_at)))
            if self.drop_at is not None:
                end = min(end, max(self.pos + 1, int(self.drop_at)))
            piece = self.data[self.pos:end]
            self.pos = end
            body = struct.pack("<I", self.key & 0xFFFFFFFF) + piece
            server.deliver(self.session, B.make_packet(self.data_code, body))
            return self.interval
        if self.end:
            over = B.encode_body([("DownPort", I32, self.key)])
            server.deliver(self.session, B.make_packet(self.over_code, over))
        self.done = True
        return None


class LiveStream:
    """CMD_REAL_DATA packets of one camera handle: [u32 sequence][u32 CamHandle][payload].

    Settings: live_frames (number of packets; 0: until stopped), live_interval_ms,
    live_payload (payload bytes per packet).
    """

    kind = "live"

    def __init__(self, session, handle):
        self.session = session
        self.key = handle
        self.seq = 0
        self.paused = False
        self.done = False

    def describe(self):
        return {"session": self.session.id, "kind": "live", "cam": self.key, "sent": self.seq}

    def step(self, server):
        cfg = server.config
        frames = int(cfg.get("live_frames", 5))
        if frames and self.seq >= frames:
            self.done = True
            return None
        size = int(cfg.get("live_payload", 1024))
        payload = bytes((self.seq + i) & 0xFF for i in range(size))
        body = struct.pack("<II", self.seq, self.key & 0xFFFFFFFF) + payload
        self.seq += 1
        server.deliver(self.session, B.make_packet(P.CMD_REAL_DATA, body))
        return float(cfg.get("live_interval_ms", 40))
