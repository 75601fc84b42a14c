#!/usr/bin/env python3
"""Walks an AVI file's RIFF chunks on its own (no media library) and prints what the headers say
as JSON: the main header (avih), each stream's header (strh) and format (strf: BITMAPINFOHEADER or
WAVEFORMATEX), the number of chunks and bytes per stream in 'movi', and the idx1 entries per
stream with their key-frame flags."""
import json
import struct
import sys


def chunks(data, start, end):
    at = start
    while at + 8 <= end:
        fourcc = data[at:at + 4].decode("latin-1")
        size = struct.unpack_from("<I", data, at + 4)[0]
        body = at + 8
        if body + size > end:
            raise ValueError("chunk %s at %d runs past its parent" % (fourcc, at))
        yield fourcc, body, size
        at = body + size + (size & 1)


def walk(path):
    data = open(path, "rb").read()
    if data[0:4] != b"RIFF" or data[8:12] != b"AVI ":
        raise ValueError("not a RIFF AVI file")
    riff_end = 8 + struct.unpack_from("<I", data, 4)[0]
    out = {"riff_size_ok": riff_end <= len(data), "streams": [], "movi": {}, "idx1": {}}
    for fourcc, body, size in chunks(data, 12, min(riff_end, len(data))):
        if fourcc != "LIST":
            if fourcc == "idx1":
                for i in range(size // 16):
                    cid, flags, _, length = struct.unpack_from("<4sIII", data, body + 16 * i)
                    key = cid[0:2].decode("latin-1")
                    entry = out["idx1"].setdefault(key, {"entries": 0, "keyframes": 0, "bytes": 0})
                    entry["entries"] += 1
                    entry["keyframes"] += 1 if flags & 0x10 else 0
                    entry["bytes"] += length
            continue
        kind = data[body:body + 4].decode("latin-1")
        if kind == "hdrl":
            for f2, b2, s2 in chunks(data, body + 4, body + size):
                if f2 == "avih":
                    v = struct.unpack_from("<10I", data, b2)
                    out["avih"] = {"usec_per_frame": v[0], "flags": v[3], "total_frames": v[4],
                                   "streams": v[6], "width": v[8], "height": v[9]}
                elif f2 == "LIST" and data[b2:b2 + 4] == b"strl":
                    stream = {}
                    for f3, b3, s3 in chunks(data, b2 + 4, b2 + s2):
                        if f3 == "strh":
                            t, h = struct.unpack_from("<4s4s", data, b3)
                            v = struct.unpack_from("<IHHIIIIIIII", data, b3 + 8)
                            stream["strh"] = {"type": t.decode("latin-1"),
                                              "handler": h.decode("latin-1"),
                                              "flags": v[0], "scale": v[4], "rate": v[5],
                                              "start": v[6], "length": v[7],
                                              "suggested_buffer": v[8], "quality": v[9],
                                              "sample_size": v[10]}
                        elif f3 == "strf":
                            if stream.get("strh", {}).get("type") == "vids":
                                v = struct.unpack_from("<IiiHH4sI", data, b3)
                                stream["strf"] = {"size": v[0], "width": v[1], "height": v[2],
                                                  "planes": v[3], "bit_count": v[4],
                                                  "compression": v[5].decode("latin-1"),
                                                  "image_size": v[6]}
                            else:
                                v = struct.unpack_from("<HHIIHH", data, b3)
                                stream["strf"] = {"format_tag": v[0], "channels": v[1],
                                                  "samples_per_sec": v[2],
                                                  "avg_bytes_per_sec": v[3], "block_align": v[4],
                                                  "bits_per_sample": v[5]}
                    out["streams"].append(stream)
        elif kind == "movi":
            def count(start, end):
                for f2, b2, s2 in chunks(data, start, end):
                    if f2 == "LIST":
                        count(b2 + 4, b2 + s2)
                        continue
                    entry = out["movi"].setdefault(f2[0:2], {"chunks": 0, "bytes": 0})
                    entry["chunks"] += 1
                    entry["bytes"] += s2
            count(body + 4, body + size)
    return out


def flat(value, prefix=""):
    if isinstance(value, dict):
        for k in sorted(value):
            yield from flat(value[k], prefix + str(k) + ".")
    elif isinstance(value, list):
        for i, v in enumerate(value):
            yield from flat(v, prefix + str(i) + ".")
    else:
        yield prefix[:-1], value


if __name__ == "__main__":
    # --flat: one "path=value" line per field (streams.0.strh.rate=10), for tests to read.
    result = walk(sys.argv[-1])
    if "--flat" in sys.argv:
        for k, v in flat(result):
            print("%s=%s" % (k, v))
    else:
        print(json.dumps(result, indent=1, sort_keys=True))
