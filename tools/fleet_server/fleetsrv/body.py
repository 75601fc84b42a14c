"""Structure bodies and packet framing.

A structure body is a plain run of entries [u16 name length][name][u16 value length][value],
little-endian, with no count, no terminator and no type tags. A packet is a 12-byte header
(magic F8 F7 F6 F5, u32 body length, u16 command, u16 flags) followed by its body.
"""

import struct
import zlib

PACKET_MAGIC = 0xF5F6F7F8
HEADER = struct.Struct("<IIHH")
HEADER_SIZE = 12
FLAG_BIT0 = 0x0001
FLAG_COMPRESSED = 0x0002
# What the client accepts in one packet body, and what an inflated body may grow to.
PACKET_BODY_CAPACITY = 512_000
MAX_PACKET_BODY = 2_000_000

# Value types. The type is not on the wire; both ends must agree per key.
I8 = "i8"
I16 = "i16"
I32 = "i32"
I64 = "i64"
F32 = "f32"
F64 = "f64"
STR = "str"
STRUCT = "struct"
BYTES = "bytes"
TYPES = (I8, I16, I32, I64, F32, F64, STR, STRUCT, BYTES)

TEXT_ENCODING = "utf-8"


class BodyError(ValueError):
    """A structure body that cannot be parsed."""


def set_text_encoding(name):
    global TEXT_ENCODING
    "x".encode(name)  # raises LookupError for an unknown encoding
    TEXT_ENCODING = name


def encode_text(value):
    if isinstance(value, (bytes, bytearray)):
        return bytes(value)
    return str(value).encode(TEXT_ENCODING, "surrogateescape")


def decode_text(raw):
    # A text stops at its first NUL, as a C reader copying it would see it.
    cut = raw.split(b"\0", 1)[0]
    return cut.decode(TEXT_ENCODING, "surrogateescape")


def encode_value(kind, value):
    """The value bytes of one entry."""
    if kind == I8:
        return struct.pack("<B", int(value) & 0xFF)
    if kind == I16:
        return struct.pack("<H", int(value) & 0xFFFF)
    if kind == I32:
        return struct.pack("<I", int(value) & 0xFFFFFFFF)
    if kind == I64:
        return struct.pack("<Q", int(value) & 0xFFFFFFFFFFFFFFFF)
    if kind == F32:
        return struct.pack("<f", float(value))
    if kind == F64:
        return struct.pack("<d", float(value))
    if kind == STR:
        return encode_text(value)
    if kind == STRUCT:
        if isinstance(value, (bytes, bytearray)):
            return bytes(value)
        return encode_body(value)
    if kind == BYTES:
        if isinstance(value, str):
            return bytes.fromhex(value)
        return bytes(value)
    raise ValueError("unknown value type %r" % (kind,))


def encode_entry(name, value_bytes):
    raw_name = encode_text(name)
    if not 1 <= len(raw_name) <= 256:
        raise ValueError("field name length %d out of 1..256" % len(raw_name))
    if len(value_bytes) > 0xFFFF:
        raise ValueError("value of %s is %d bytes, above 65535" % (name, len(value_bytes)))
    return struct.pack("<H", len(raw_name)) + raw_name + struct.pack("<H", len(value_bytes)) + value_bytes


def encode_body(fields):
    """fields: iterable of (name, type, value); a value of None leaves the entry out."""
    out = bytearray()
    for name, kind, value in fields:
        if value is None:
            continue
        out += encode_entry(name, encode_value(kind, value))
    return bytes(out)


def parse_body(data):
    """Entries of a structure body as a dict name -> value bytes, in wire order.

    Raises BodyError for a body a reader must reject: a name of length 0 or above 256, an entry
    that runs past the end, or a name that appears twice.
    """
    entries = {}
    pos = 0
    end = len(data)
    while pos < end:
        if end - pos < 2:
            raise BodyError("truncated name length at %d" % pos)
        (name_len,) = struct.unpack_from("<H", data, pos)
        pos += 2
        if name_len == 0 or name_len > 256:
            raise BodyError("name length %d at %d" % (name_len, pos - 2))
        if pos + name_len > end:
            raise BodyError("name runs past the end at %d" % pos)
        name = bytes(data[pos:pos + name_len]).decode("latin-1")
        pos += name_len
        if end - pos < 2:
            raise BodyError("truncated value length of %s" % name)
        (value_len,) = struct.unpack_from("<H", data, pos)
        pos += 2
        if pos + value_len > end:
            raise BodyError("value of %s runs past the end" % name)
        if name in entries:
            raise BodyError("duplicate name %s" % name)
        entries[name] = bytes(data[pos:pos + value_len])
        pos += value_len
    return entries


def decode_value(kind, raw):
    """The value of one entry, or None when it is missing or of another width."""
    if raw is None:
        return None
    widths = {I8: 1, I16: 2, I32: 4, I64: 8, F32: 4, F64: 8}
    if kind in widths:
        if len(raw) != widths[kind]:
            return None
        fmt = {I8: "<B", I16: "<H", I32: "<i", I64: "<q", F32: "<f", F64: "<d"}[kind]
        return struct.unpack(fmt, raw)[0]
    if kind == STR:
        return decode_text(raw)
    if kind == STRUCT:
        return parse_body(raw)
    if kind == BYTES:
        return raw
    raise ValueError("unknown value type %r" % (kind,))


def decode_fields(entries, spec):
    """Decode the keys of spec ((name, type) pairs) from parsed entries into a dict.

    Missing keys and numbers of the wrong width are left out, so a handler can tell them apart.
    """
    out = {}
    for name, kind in spec:
        if name in entries:
            try:
                value = decode_value(kind, entries[name])
            except BodyError:
                value = None  # a nested body that does not parse counts as missing
            if value is not None:
                out[name] = value
    return out


def make_header(command, body_length, flags=0, magic=PACKET_MAGIC):
    return HEADER.pack(magic & 0xFFFFFFFF, body_length & 0xFFFFFFFF, command & 0xFFFF, flags & 0xFFFF)


def make_packet(command, body=b"", compress=False, flags=0):
    """A framed packet; with compress the body is zlib-compressed and flag bit 1 set."""
    if compress:
        body = zlib.compress(body)
        flags |= FLAG_COMPRESSED
    return make_header(command, len(body), flags) + body


class Frame:
    __slots__ = ("magic", "command", "flags", "body")

    def __init__(self, magic, command, flags, body):
        self.magic = magic
        self.command = command
        self.flags = flags
        self.body = body


class FrameError(ValueError):
    """The byte stream lost its framing."""


class Deframer:
    """Cuts a received byte stream into packets.

    Unlike a lenient reader, it checks the magic: a test peer must notice a client that lost
    step, and drop that connection rather than read garbage as commands.
    """

    def __init__(self, max_body=MAX_PACKET_BODY, check_magic=True):
        self.buf = bytearray()
        self.max_body = max_body
        self.check_magic = check_magic

    def feed(self, data):
        self.buf += data
        frames = []
        while len(self.buf) >= HEADER_SIZE:
            magic, length, command, flags = HEADER.unpack_from(self.buf, 0)
            if self.check_magic and magic != PACKET_MAGIC:
                raise FrameError("bad magic 0x%08X" % magic)
            if length > self.max_body:
                raise FrameError("body length %d above %d" % (length, self.max_body))
            if len(self.buf) < HEADER_SIZE + length:
                break
            body = bytes(self.buf[HEADER_SIZE:HEADER_SIZE + length])
            del self.buf[:HEADER_SIZE + length]
            frames.append(Frame(magic, command, flags, body))
        return frames

    def pending(self):
        return len(self.buf)


def inflate(body, limit=MAX_PACKET_BODY):
    d = zlib.decompressobj()
    out = d.decompress(body, limit + 1)
    if len(out) > limit or not d.eof:
        raise BodyError("compressed body does not inflate within %d bytes" % limit)
    return out
