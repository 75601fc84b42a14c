#!/usr/bin/env python3
"""A scripted stand-in for the server, for the transport tests.

Written from the wire layout alone (12-byte header F8 F7 F6 F5 | u32 body length | u16 command |
u16 flags, little-endian; structure bodies as [u16 name length][name][u16 value length][value]),
without any of the SDK's code.

Usage: packet_peer.py '<json script>'
The script is {"connections": [[step, ...], ...]}: the i-th accepted connection runs the i-th list
on its own thread. The peer prints "port N" once it listens on 127.0.0.1, "recv C CMD HEX" for
each packet it reads, "eof C" when the client closed, "done C" after the last step, and
"error ..." when something is not as scripted. A line "go NAME" on stdin releases the steps
{"op": "wait", "name": NAME}.

Steps:
  {"op": "expect", "cmd": N}                      read one packet (any command when N is null)
  {"op": "send", "cmd": N, "fields": [[name, type, value], ...] | "hex": "...",
   "fill": [byte, count], "flags": F, "compress": true, "split": [n, ...], "magic": M,
   "length": L}
  {"op": "expect_all"}                           read packets until the client closes
  {"op": "send_many", "packets": [send step, ...]}  several packets in one write
  {"op": "wait", "name": "x"}    {"op": "sleep", "ms": N}
  {"op": "close"}   {"op": "reset"}   {"op": "drain"} (read until the client closes)
"""
import json
import socket
import struct
import sys
import threading
import time
import zlib

MAGIC = 0xF5F6F7F8
out_lock = threading.Lock()
gates = {}
gates_lock = threading.Lock()


def say(line):
    with out_lock:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


def gate(name):
    with gates_lock:
        if name not in gates:
            gates[name] = threading.Event()
        return gates[name]


def encode_value(kind, value):
    if kind == "i8":
        return struct.pack("<b", value)
    if kind == "i16":
        return struct.pack("<h", value)
    if kind == "i32":
        return struct.pack("<i", value)
    if kind == "i64":
        return struct.pack("<q", value)
    if kind == "str":
        return value.encode("utf-8")
    if kind == "hex":
        return bytes.fromhex(value)
    raise ValueError(kind)


def encode_body(fields):
    body = b""
    for name, kind, value in fields:
        n = name.encode("utf-8")
        v = encode_value(kind, value)
        body += struct.pack("<H", len(n)) + n + struct.pack("<H", len(v)) + v
    return body


def make_packet(step):
    if "hex" in step:
        body = bytes.fromhex(step["hex"])
    elif "fill" in step:
        body = bytes([step["fill"][0]]) * step["fill"][1]
    else:
        body = encode_body(step.get("fields", []))
    flags = step.get("flags", 0)
    if step.get("compress"):
        body = zlib.compress(body)
        flags |= 2
    length = step.get("length", len(body))
    header = struct.pack("<IIHH", step.get("magic", MAGIC), length, step["cmd"], flags)
    return header + body


def read_exact(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def run_connection(index, conn, steps):
    conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    for step in steps:
        op = step["op"]
        if op == "expect":
            header = read_exact(conn, 12)
            if header is None:
                say("eof %d" % index)
                return
            magic, length, cmd, flags = struct.unpack("<IIHH", header)
            body = read_exact(conn, length) if length else b""
            if magic != MAGIC or body is None:
                say("error %d bad packet" % index)
                return
            say("recv %d %d %s" % (index, cmd, body.hex()))
            if step.get("cmd") is not None and step["cmd"] != cmd:
                say("error %d expected %d got %d" % (index, step["cmd"], cmd))
        elif op == "send":
            data = make_packet(step)
            split = step.get("split")
            if split:
                pos = 0
                for n in split:
                    conn.sendall(data[pos:pos + n])
                    pos += n
                    time.sleep(0.02)  # separate TCP segments
                conn.sendall(data[pos:])
            else:
                conn.sendall(data)
        elif op == "send_many":
            conn.sendall(b"".join(make_packet(p) for p in step["packets"]))
        elif op == "wait":
            gate(step["name"]).wait()
        elif op == "sleep":
            time.sleep(step["ms"] / 1000.0)
        elif op == "close":
            conn.close()
            say("done %d" % index)
            return
        elif op == "reset":
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            conn.close()
            say("done %d" % index)
            return
        elif op == "drain":
            while conn.recv(65536):
                pass
            say("eof %d" % index)
        elif op == "expect_all":
            # Every packet until the client closes, each checked for magic and length.
            count = 0
            while True:
                header = read_exact(conn, 12)
                if header is None:
                    break
                magic, length, cmd, flags = struct.unpack("<IIHH", header)
                body = read_exact(conn, length) if length else b""
                if magic != MAGIC or body is None:
                    say("error %d broken packet after %d" % (index, count))
                    return
                count += 1
            say("count %d %d" % (index, count))
            say("eof %d" % index)
        else:
            say("error unknown step %s" % op)
    say("done %d" % index)
    # Keep the connection open until the client closes it.
    try:
        while conn.recv(65536):
            pass
    except OSError:
        pass


def read_commands():
    for line in sys.stdin:
        parts = line.split()
        if len(parts) == 2 and parts[0] == "go":
            gate(parts[1]).set()
    # The test has gone: let every waiting step go on so that the peer ends.
    with gates_lock:
        for g in gates.values():
            g.set()


def main():
    script = json.loads(sys.argv[1])
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    say("port %d" % listener.getsockname()[1])
    threading.Thread(target=read_commands, daemon=True).start()
    threads = []
    for index, steps in enumerate(script["connections"]):
        conn, _ = listener.accept()
        t = threading.Thread(target=run_connection, args=(index, conn, steps), daemon=True)
        t.start()
        threads.append(t)
    for t in threads:
        t.join()


if __name__ == "__main__":
    main()
