#!/usr/bin/env python3
"""Small stand-ins for the proxy tests: an echo server and scripted proxies for the cases that
the packaged proxies cannot show (SOCKS4A names, SOCKS5 replies with a domain or IPv6 bound
address, bytes behind the HTTP reply header, malformed replies).

Written from the published protocols (SOCKS4/4A, RFC 1928, RFC 1929, HTTP CONNECT) alone.

Usage: proxy_peer.py MODE [ARG]
Prints "port N" once it listens on 127.0.0.1, then "request HEX" with the bytes of each
request it reads from a client (the first request of a SOCKS or HTTP handshake).

Modes:
  echo [GREETING]     echo server; sends GREETING first on every connection when given
  socks4a             SOCKS4/4A proxy; names resolve as "echo.test" -> 127.0.0.1
  socks5-domain       SOCKS5 (method none) answering with a domain-name bound address; the
                      target's first bytes follow the reply in the same write
  socks5-ipv6         the same with an IPv6 bound address
  socks5-method2      answers the greeting with method 2 whatever was offered
  http-trailing       HTTP CONNECT proxy; the target's first bytes follow the reply header in the
                      same write
  http-reply HEX      reads the CONNECT request and answers with the bytes HEX, then closes
  close-early         reads the first request and closes
"""
import socket
import struct
import sys
import threading

out_lock = threading.Lock()
NAMES = {"echo.test": "127.0.0.1"}


def say(line):
    with out_lock:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


def recv_exact(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


def recv_until(conn, marker, limit=65536):
    data = b""
    while marker not in data:
        chunk = conn.recv(4096)
        if not chunk:
            raise EOFError
        data += chunk
        if len(data) > limit:
            raise EOFError
    return data


def relay(a, b):
    def pump(src, dst):
        try:
            while True:
                data = src.recv(65536)
                if not data:
                    break
                dst.sendall(data)
        except OSError:
            pass
        for s in (src, dst):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    threading.Thread(target=pump, args=(a, b), daemon=True).start()
    pump(b, a)


def first_bytes(target):
    """Waits for the target's greeting so it can go out together with the reply."""
    target.settimeout(5)
    try:
        return target.recv(65536)
    except OSError:
        return b""
    finally:
        target.settimeout(None)


def echo(conn, greeting):
    if greeting:
        conn.sendall(greeting)
    while True:
        data = conn.recv(65536)
        if not data:
            return
        conn.sendall(data)


def socks4a(conn):
    head = recv_exact(conn, 8)
    is_4a = head[4:7] == b"\0\0\0" and head[7] != 0
    rest = recv_until(conn, b"\0")
    while is_4a and rest.count(b"\0") < 2:
        rest += recv_until(conn, b"\0")
    request = head + rest
    port = struct.unpack(">H", head[2:4])[0]
    host = socket.inet_ntoa(head[4:8])
    if is_4a:
        host = NAMES.get(rest.split(b"\0")[1].decode(), None)
    say("request " + request.hex())
    if head[1] != 1 or host is None:
        conn.sendall(b"\0\x5b" + b"\0" * 6)
        return
    target = socket.create_connection((host, port))
    conn.sendall(b"\0\x5a" + head[2:4] + socket.inet_aton(host))
    relay(conn, target)


def socks5(conn, mode):
    greeting = recv_exact(conn, 2)
    greeting += recv_exact(conn, greeting[1])
    say("request " + greeting.hex())
    if mode == "socks5-method2":
        conn.sendall(b"\x05\x02")
        recv_exact(conn, 1)
        return
    conn.sendall(b"\x05\x00")
    head = recv_exact(conn, 4)
    if head[3] == 1:
        host = socket.inet_ntoa(recv_exact(conn, 4))
    elif head[3] == 3:
        host = recv_exact(conn, recv_exact(conn, 1)[0]).decode()
        host = NAMES.get(host, host)
    else:
        return
    port = struct.unpack(">H", recv_exact(conn, 2))[0]
    target = socket.create_connection((host, port))
    if mode == "socks5-domain":
        bound = b"\x03" + bytes([len(b"bound.proxy.test")]) + b"bound.proxy.test"
    else:
        bound = b"\x04" + socket.inet_pton(socket.AF_INET6, "::1")
    conn.sendall(b"\x05\x00\x00" + bound + b"\x12\x34" + first_bytes(target))
    relay(conn, target)


def http_trailing(conn):
    request = recv_until(conn, b"\r\n\r\n")
    say("request " + request.hex())
    line = request.split(b"\r\n")[0].decode()
    host, port = line.split(" ")[1].rsplit(":", 1)
    target = socket.create_connection((NAMES.get(host, host), int(port)))
    conn.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n" + first_bytes(target))
    relay(conn, target)


def http_reply(conn, reply):
    request = recv_until(conn, b"\r\n\r\n")
    say("request " + request.hex())
    conn.sendall(reply)


def close_early(conn):
    request = conn.recv(4096)
    say("request " + request.hex())


def serve(conn, mode, arg):
    try:
        if mode == "echo":
            echo(conn, arg.encode() if arg else b"")
        elif mode == "socks4a":
            socks4a(conn)
        elif mode.startswith("socks5"):
            socks5(conn, mode)
        elif mode == "http-trailing":
            http_trailing(conn)
        elif mode == "http-reply":
            http_reply(conn, bytes.fromhex(arg))
        elif mode == "close-early":
            close_early(conn)
    except (EOFError, OSError):
        pass
    finally:
        conn.close()


def main():
    mode = sys.argv[1]
    arg = sys.argv[2] if len(sys.argv) > 2 else ""
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(16)
    say("port %d" % server.getsockname()[1])
    while True:
        conn, _ = server.accept()
        threading.Thread(target=serve, args=(conn, mode, arg), daemon=True).start()


if __name__ == "__main__":
    main()
