#!/usr/bin/env python3
"""Checks a map-offset database against the datum-offset formulas at random cells.

    check_offsets.py MAPDATA KEYTEXT [--samples N] [--seed S]

Deciphers the file with page_cipher.py (no code shared with the program), opens the plain copy
with Python's sqlite3 module and compares OFFSET_LNG/OFFSET_LAT of random cells with the formulas
computed here. Prints "ok N" and exits 0 when all agree.
"""
import argparse
import math
import os
import random
import sqlite3
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_cipher  # noqa: E402

A = 6378245.0
EE = 0.00669342162296594323


def shift_lat(x, y):
    r = -100.0 + 2.0 * x + 3.0 * y + 0.2 * y * y + 0.1 * x * y + 0.2 * math.sqrt(abs(x))
    r += (20.0 * math.sin(6.0 * x * math.pi) + 20.0 * math.sin(2.0 * x * math.pi)) * 2.0 / 3.0
    r += (20.0 * math.sin(y * math.pi) + 40.0 * math.sin(y / 3.0 * math.pi)) * 2.0 / 3.0
    r += (160.0 * math.sin(y / 12.0 * math.pi) + 320 * math.sin(y * math.pi / 30.0)) * 2.0 / 3.0
    return r


def shift_lng(x, y):
    r = 300.0 + x + 2.0 * y + 0.1 * x * x + 0.1 * x * y + 0.1 * math.sqrt(abs(x))
    r += (20.0 * math.sin(6.0 * x * math.pi) + 20.0 * math.sin(2.0 * x * math.pi)) * 2.0 / 3.0
    r += (20.0 * math.sin(x * math.pi) + 40.0 * math.sin(x / 3.0 * math.pi)) * 2.0 / 3.0
    r += (150.0 * math.sin(x / 12.0 * math.pi) + 300.0 * math.sin(x / 30.0 * math.pi)) * 2.0 / 3.0
    return r


def offset(lng, lat):
    d_lat = shift_lat(lng - 105.0, lat - 35.0)
    d_lng = shift_lng(lng - 105.0, lat - 35.0)
    rad = lat / 180.0 * math.pi
    magic = 1 - EE * math.sin(rad) ** 2
    sqrt_magic = math.sqrt(magic)
    d_lat = (d_lat * 180.0) / ((A * (1 - EE)) / (magic * sqrt_magic) * math.pi)
    d_lng = (d_lng * 180.0) / (A / sqrt_magic * math.cos(rad) * math.pi)
    return d_lng, d_lat


def in_region(lng, lat):
    return 72.004 <= lng <= 137.8347 and 0.8293 <= lat <= 55.8271


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("mapdata")
    ap.add_argument("key")
    ap.add_argument("--samples", type=int, default=2000)
    ap.add_argument("--seed", type=int, default=1)
    a = ap.parse_args()
    rng = random.Random(a.seed)
    with tempfile.TemporaryDirectory() as tmp:
        plain = os.path.join(tmp, "plain.db")
        sys.argv = ["page_cipher", "decipher", a.key, a.mapdata, plain]
        page_cipher.main()
        db = sqlite3.connect(plain)
        if db.execute("PRAGMA integrity_check").fetchone()[0] != "ok":
            print("integrity check failed")
            return 1
        checked = 0
        while checked < a.samples:
            lng = rng.randint(720, 1378) / 10.0
            lat = rng.randint(8, 558) / 10.0
            rows = db.execute(
                "SELECT OFFSET_LNG, OFFSET_LAT FROM MapData WHERE LNG=%.1f AND LAT=%.1f"
                % (lng, lat)).fetchall()
            if not in_region(lng, lat):
                if rows:
                    print("a row outside the region at", lng, lat)
                    return 1
                continue
            if len(rows) != 1:
                print("cell missing:", lng, lat)
                return 1
            want = offset(lng, lat)
            got = rows[0]
            if any(abs(g - w) > 1e-12 for g, w in zip(got, want)):
                print("mismatch at", lng, lat, got, want)
                return 1
            checked += 1
    print("ok", checked)
    return 0


if __name__ == "__main__":
    sys.exit(main())
