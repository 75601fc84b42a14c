#!/usr/bin/env python3
"""Enciphers or deciphers a whole map database file, page by page, with the page cipher.

An independent second implementation used to check the program's codec: it shares no code with
it and rests on hashlib (MD5) and python3-cryptography (AES-128-CBC). The cipher is obfuscation,
not protection.

    page_cipher.py encipher|decipher KEYTEXT IN OUT [--salt HEX8] [--page-size N]

The page size of an enciphered file is read from its deciphered header unless given.
"""
import argparse
import hashlib
import struct
import sys

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

PADDING = bytes.fromhex(
    "28bf4e5e4e758a4164004e56fffa01082e2e00b6d0683e802f0ca9fe6453697a")
SALT = bytes.fromhex("51454c4d")


def pad(key: bytes) -> bytes:
    key = key[:32]
    return key + PADDING[:32 - len(key)]


def rc4(key: bytes, data: bytes) -> bytes:
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) % 256
        s[i], s[j] = s[j], s[i]
    out = bytearray()
    i = j = 0
    for byte in data:
        i = (i + 1) % 256
        j = (j + s[i]) % 256
        s[i], s[j] = s[j], s[i]
        out.append(byte ^ s[(s[i] + s[j]) % 256])
    return bytes(out)


def md5_rounds(data: bytes, extra: int) -> bytes:
    d = hashlib.md5(data).digest()
    for _ in range(extra):
        d = hashlib.md5(d).digest()
    return d


def database_key(text: bytes) -> bytes:
    user = pad(text)
    d = md5_rounds(PADDING, 50)
    k = user
    for i in range(20):
        k = rc4(bytes(b ^ i for b in d), k)
    return md5_rounds(user + k, 50)


def page_key_iv(dbkey: bytes, page: int, salt: bytes):
    key = hashlib.md5(dbkey + struct.pack("<I", page) + salt).digest()
    z = (page + 1) & 0xffffffff
    seeds = b""
    for _ in range(4):
        z = (40692 * z) % 2147483399  # the generator computed directly, not in Schrage's form
        seeds += struct.pack("<I", z)
    return key, hashlib.md5(seeds).digest()


def crypt_page(dbkey, page, data, salt, encipher):
    key, iv = page_key_iv(dbkey, page, salt)
    c = Cipher(algorithms.AES(key), modes.CBC(iv))
    op = c.encryptor() if encipher else c.decryptor()
    return op.update(data) + op.finalize()


def page_size_of(header: bytes) -> int:
    size = header[16] << 8 | header[17] << 16
    if size < 512 or size > 65536 or size & (size - 1):
        raise SystemExit("not a database under this key")
    return size


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("action", choices=["encipher", "decipher"])
    ap.add_argument("key")
    ap.add_argument("src")
    ap.add_argument("dst")
    ap.add_argument("--salt", default=SALT.hex())
    ap.add_argument("--page-size", type=int, default=0)
    a = ap.parse_args()
    salt = bytes.fromhex(a.salt)
    dbkey = database_key(a.key.encode("utf-8"))
    data = open(a.src, "rb").read()
    encipher = a.action == "encipher"
    size = a.page_size
    if not size:
        if encipher:
            size = page_size_of(data[:32])
        else:
            size = page_size_of(crypt_page(dbkey, 1, data[:32], salt, False))
    out = bytearray()
    lock_page = 0x40000000 // size + 1
    for n in range(len(data) // size):
        page = data[n * size:(n + 1) * size]
        if n + 1 != lock_page:
            page = crypt_page(dbkey, n + 1, page, salt, encipher)
        out += page
    open(a.dst, "wb").write(bytes(out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
