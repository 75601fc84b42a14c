#!/usr/bin/env python3
"""Writes the skin-archive fixtures into the folder named on the command line.

Good archives come from Info-ZIP zip and Python's zipfile; what each entry holds is taken from
`unzip -p`, so the reader is checked against the outside tool. manifest.txt lists, per line,
archive, lookup name (UTF-8, '\\' separators) and the file with unzip's bytes. Bad archives are
listed in refused.txt (must not open) and unreadable.txt (open, but the entry must not read).
Every good archive also gets a ".damaged" copy with one byte of each entry's data changed.
"""
import io
import os
import struct
import subprocess
import sys
import zipfile
import zlib

out = os.path.abspath(sys.argv[1])
os.makedirs(out, exist_ok=True)
os.chdir(out)

src = os.path.join(out, "src")
os.makedirs(os.path.join(src, "layout", "deep"), exist_ok=True)
files = {
    "string.xml": '<?xml version="1.0" encoding="utf-8"?>\n<string><s id="0">Tahoma</s></string>\n'.encode(),
    "layout/mainframe.xml": b"<host owner=\"main\"><div/></host>\n",
    "layout/deep/big.bin": b"".join(struct.pack("<I", (i * 2654435761) & 0xFFFF) for i in range(60000)),
    "empty.txt": b"",
    "\u4e2d\u6587.txt": "\u4e2d\u6587 text\n".encode(),
}
for name, data in files.items():
    path = os.path.join(src, name)
    with open(path, "wb") as f:
        f.write(data)

manifest = []
refused = []
unreadable = []


def unzip_expect(archive, raw_name, lookup):
    """Records the entry's bytes as unzip gives them."""
    data = subprocess.run(["unzip", "-p", archive, raw_name], check=True, capture_output=True).stdout
    expect = "%s.%d.expect" % (archive, len(manifest))
    with open(expect, "wb") as f:
        f.write(data)
    manifest.append((archive, lookup, expect))


def info_zip(archive, *options):
    if os.path.exists(archive):
        os.remove(archive)
    subprocess.run(["zip", "-q", *options, "-r", os.path.join(out, archive), "."], cwd=src, check=True)


# Info-ZIP: stored and deflated, with subfolders; the Chinese name is stored as raw UTF-8 without
# the UTF-8 flag, as Info-ZIP does on Linux.
for archive, option in (("stored.zip", "-0"), ("deflated.zip", "-9")):
    info_zip(archive, option)
    for name in files:
        unzip_expect(archive, name.encode(), name.replace("/", "\\"))

# Python zipfile: a flagged UTF-8 name, deflated.
with zipfile.ZipFile("utf8.zip", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("skin/\u4e2d\u6587.png", b"\x89PNG" + bytes(range(256)) * 8)
    z.writestr("Readme.TXT", b"read me\n")
unzip_expect("utf8.zip", "skin/\u4e2d\u6587.png".encode(), "SKIN\\\u4e2d\u6587.png")
unzip_expect("utf8.zip", b"Readme.TXT", "readme.txt")

# A name in code page 936 without the flag: written under an ASCII stand-in of the same length,
# then patched in place (local and central headers).
gbk = "\u56fe\u7247.bmp".encode("gbk")
stand_in = b"X" * (len(gbk) - 4) + b".bmp"
buffer = io.BytesIO()
with zipfile.ZipFile(buffer, "w", zipfile.ZIP_STORED) as z:
    z.writestr(stand_in.decode(), b"BM" + bytes(100))
with open("cp936.zip", "wb") as f:
    f.write(buffer.getvalue().replace(stand_in, gbk))
unzip_expect("cp936.zip", gbk, "\u56fe\u7247.BMP")

# An archive without entries: the 22-byte end record alone.
with zipfile.ZipFile("empty.zip", "w"):
    pass

for archive in ("stored.zip", "deflated.zip", "utf8.zip", "cp936.zip"):
    data = bytearray(open(archive, "rb").read())
    with zipfile.ZipFile(archive) as z:
        for info in z.infolist():
            if info.compress_size == 0:
                continue
            header = info.header_offset
            name_length, extra_length = struct.unpack_from("<HH", data, header + 26)
            at = header + 30 + name_length + extra_length + info.compress_size // 2
            data[at] ^= 0x55
    with open(archive + ".damaged", "wb") as f:
        f.write(data)
    refused.append((archive + ".truncated",))
    with open(archive + ".truncated", "wb") as f:
        f.write(open(archive, "rb").read()[:-7])

# Encrypted (Info-ZIP -P), bzip2 (method 12), data descriptor (bit 3, zeros in the local header).
info_zip("encrypted.zip", "-P", "secret")
unreadable.append(("encrypted.zip", "string.xml"))
with zipfile.ZipFile("bzip2.zip", "w", zipfile.ZIP_BZIP2) as z:
    z.writestr("string.xml", files["string.xml"])
unreadable.append(("bzip2.zip", "string.xml"))


class NoSeek(io.RawIOBase):
    def __init__(self):
        self.data = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.data += b
        return len(b)


stream = NoSeek()
with zipfile.ZipFile(stream, "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("string.xml", files["string.xml"])
with open("descriptor.zip", "wb") as f:
    f.write(stream.data)
unreadable.append(("descriptor.zip", "string.xml"))

# An archive comment: the end record is not the last 22 bytes.
with zipfile.ZipFile("comment.zip", "w") as z:
    z.writestr("a.txt", b"a")
    z.comment = b"skin archive"
refused.append(("comment.zip",))


def hand_zip(archive, name, method, data, size, crc, local_sizes=None):
    """An archive of one entry with exactly the given fields."""
    csize = len(data)
    lcsize, lsize = local_sizes or (csize, size)
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, method, 0, 0, crc, lcsize, lsize,
                        len(name), 0) + name + data
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, method, 0, 0, crc, csize,
                          size, len(name), 0, 0, 0, 0, 0, 0) + name
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(central), len(local), 0)
    with open(archive, "wb") as f:
        f.write(local + central + end)


text = b"0123456789" * 50
raw = zlib.compressobj(9, zlib.DEFLATED, -15)
deflated = raw.compress(text) + raw.flush()
# A deflate stream cut in the middle.
hand_zip("cut.zip", b"a.txt", 8, deflated[: len(deflated) // 2], len(text), zlib.crc32(text))
unreadable.append(("cut.zip", "a.txt"))
# A complete stream that inflates to less than the declared size.
hand_zip("short.zip", b"a.txt", 8, deflated, len(text) + 100, zlib.crc32(text))
unreadable.append(("short.zip", "a.txt"))
# A stream that goes on past the declared size.
hand_zip("long.zip", b"a.txt", 8, deflated, len(text) - 100, zlib.crc32(text[:-100]))
unreadable.append(("long.zip", "a.txt"))
# A stored entry whose uncompressed size is larger than its data.
hand_zip("stored_sizes.zip", b"a.txt", 0, text[:100], 4000, zlib.crc32(text[:100]))
unreadable.append(("stored_sizes.zip", "a.txt"))
# A declared size of 4 GB - 1 for a few bytes of deflate data.
hand_zip("bomb.zip", b"a.txt", 8, deflated, 0xFFFFFFFF, 0)
unreadable.append(("bomb.zip", "a.txt"))
# Local and central sizes that disagree.
hand_zip("sizes_differ.zip", b"a.txt", 8, deflated, len(text), zlib.crc32(text),
         local_sizes=(len(deflated), len(text) + 1))
unreadable.append(("sizes_differ.zip", "a.txt"))
# A right stream under a wrong CRC.
hand_zip("crc.zip", b"a.txt", 8, deflated, len(text), zlib.crc32(text) ^ 1)
unreadable.append(("crc.zip", "a.txt"))

# A directory whose name length runs past the directory block.
data = bytearray(open("crc.zip", "rb").read())
central_at = data.rfind(struct.pack("<I", 0x02014B50))
struct.pack_into("<H", data, central_at + 28, 0x4000)
with open("name_overrun.zip", "wb") as f:
    f.write(data)
refused.append(("name_overrun.zip",))
# A directory size larger than the archive.
data = bytearray(open("crc.zip", "rb").read())
struct.pack_into("<I", data, len(data) - 22 + 12, 0x7FFFFFF0)
with open("dir_size.zip", "wb") as f:
    f.write(data)
refused.append(("dir_size.zip",))
# A local header offset past the end.
data = bytearray(open("crc.zip", "rb").read())
struct.pack_into("<I", data, central_at + 42, 0x7FFFFFF0)
with open("local_offset.zip", "wb") as f:
    f.write(data)
unreadable.append(("local_offset.zip", "a.txt"))

with open("manifest.txt", "w", encoding="utf-8") as f:
    for row in manifest:
        f.write("\t".join(row) + "\n")
with open("refused.txt", "w", encoding="utf-8") as f:
    for row in refused:
        f.write("\t".join(row) + "\n")
with open("unreadable.txt", "w", encoding="utf-8") as f:
    for row in unreadable:
        f.write("\t".join(row) + "\n")
