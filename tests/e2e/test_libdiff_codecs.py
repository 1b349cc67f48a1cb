"""binascii, zlib and hashlib against CPython's modules: base64 text with
junk and padding in random places, hex with separators and white space,
CRC-32 from any start value, DEFLATE streams with every header kind and
gzip header field, far back-references and long stored runs, damaged
streams, and digests fed in random pieces.

CPython's base64 reader raises a binascii.Error of its own wording; the
board's single refusal is "incorrect padding", so any CPython refusal maps
to it. CPython's unhexlify takes no white space; bytes.fromhex is the
oracle for the board's unhexlify.
"""
import binascii
import gzip
import hashlib
import random
import struct
import zlib

from libcheck import run

PADDING = "ValueError incorrect padding"


def outcome(f):
    try:
        return repr(f())
    except (binascii.Error, ValueError):
        return "refused"


def test_base64_with_junk_and_padding_anywhere(tmp_path):
    rnd = random.Random(31)
    texts = ["", "=", "==", "YQ", "YQ=", "YQ==", "YQ===", "YWI=", "YWJj", "YWJjZA==", "YWJjZA=", "Y W J j\nZA==",
             "YQ==YQ==", "YQ=a=", "Y===", "YWJ=jZA==", "!!!", "YWJjZA==junk", "=YQ==", "YQ=\n="]
    for _ in range(300):
        raw = base64_of(rnd.randbytes(rnd.randrange(0, 10)))
        chars = list(raw)
        for _ in range(rnd.randrange(0, 4)):
            kind = rnd.random()
            at = rnd.randrange(len(chars) + 1)
            if kind < 0.4:
                chars.insert(at, rnd.choice(" \n\t\r!*-_.~\x00\x7f"))
            elif kind < 0.7 and chars:
                del chars[rnd.randrange(len(chars))]
            else:
                chars.insert(at, "=")
        texts.append("".join(chars))
    prog = f"""
import binascii
for t in {texts!r}:
    for data in (t, t.encode()):
        try:
            print(repr(binascii.a2b_base64(data)))
        except Exception as e:
            print(type(e).__name__, e)
"""
    got = run(prog, tmp_path)
    want = []
    for t in texts:
        w = outcome(lambda: binascii.a2b_base64(t))
        want += [PADDING if w == "refused" else w] * 2
    assert [(texts[i // 2], g, w) for i, (g, w) in enumerate(zip(got, want)) if g != w] == []
    assert len(got) == len(want)


def base64_of(b):
    return binascii.b2a_base64(b, newline=False).decode()


def test_encoders_and_crc_over_random_data(tmp_path):
    rnd = random.Random(32)
    blobs = [rnd.randbytes(rnd.randrange(0, 70)) for _ in range(120)]
    starts = [rnd.choice([0, 1, 2**32 - 1, 2**32, 2**40 + 5, -1, -2**33, rnd.randrange(2**32)]) for _ in blobs]
    hexes = []
    for b in blobs:
        h = b.hex()
        pieces = [h[i:i + 2] for i in range(0, len(h), 2)]
        hexes.append("".join(p + rnd.choice(["", "", " ", "\n", "\t "]) for p in pieces).upper())
    prog = f"""
import binascii, array
for b, c, h in zip({blobs!r}, {starts!r}, {hexes!r}):
    print(binascii.b2a_base64(b), binascii.b2a_base64(bytearray(b), newline=False), binascii.hexlify(b),
          binascii.hexlify(memoryview(b), ":"), binascii.unhexlify(h) == b, binascii.crc32(b, c),
          binascii.crc32(b[len(b) // 2:], binascii.crc32(b[:len(b) // 2])))
"""
    got = run(prog, tmp_path)
    want = [f"{binascii.b2a_base64(b)} {binascii.b2a_base64(b, newline=False)} {binascii.hexlify(b)} "
            f"{binascii.hexlify(b, ':')} True {binascii.crc32(b, c % 2**32)} {binascii.crc32(b)}"
            for b, c in zip(blobs, starts)]
    assert got == want


def test_binascii_refusals(tmp_path):
    prog = """
import binascii, array
def attempt(f):
    try:
        print(repr(f()))
    except Exception as e:
        print(type(e).__name__, e)
for f in (lambda: binascii.b2a_base64("abc"), lambda: binascii.crc32("abc"), lambda: binascii.unhexlify("0"),
          lambda: binascii.unhexlify("0g"), lambda: binascii.unhexlify("0 1"), lambda: binascii.unhexlify(b"a0ff"),
          lambda: binascii.b2a_base64(array.array("h", [1, -1])), lambda: binascii.a2b_base64(5),
          lambda: binascii.crc32(b"123456789"), lambda: binascii.b2a_base64(b""),
          lambda: binascii.b2a_base64(b"", newline=False)):
    attempt(f)
"""
    got = run(prog, tmp_path)
    assert got[:2] == ["TypeError a bytes-like object is required"] * 2
    assert got[2:6] == ["ValueError non-hex digit"] * 3 + ["b'\\xa0\\xff'"]
    assert got[6] == repr(binascii.b2a_base64(struct.pack("<hh", 1, -1)))
    assert got[7].startswith("TypeError")
    assert got[8:] == [str(0xCBF43926), "b'\\n'", "b''"]


def deflate(data, level, wbits, strategy=zlib.Z_DEFAULT_STRATEGY, cuts=()):
    """A stream of data; a flush at each cut ends a block there (an empty stored block after it)."""
    c = zlib.compressobj(level, zlib.DEFLATED, wbits, 9, strategy)
    out, at = b"", 0
    for cut in cuts:
        out += c.compress(data[at:cut]) + c.flush(zlib.Z_FULL_FLUSH)
        at = cut
    return out + c.compress(data[at:]) + c.flush()


def gzip_with_fields(data, rnd):
    """A gzip member with random optional header fields, written by hand (CPython's writer sets only FNAME)."""
    flags, head = 0, b""
    if rnd.random() < 0.5:
        extra = rnd.randbytes(rnd.randrange(0, 40))
        flags |= 4
        head += struct.pack("<H", len(extra)) + extra
    if rnd.random() < 0.5:
        flags |= 8
        head += b"name.txt\x00"
    if rnd.random() < 0.5:
        flags |= 16
        head += b"a comment\x00"
    top = b"\x1f\x8b\x08" + bytes([flags | (2 if rnd.random() < 0.5 else 0)]) + rnd.randbytes(4) + b"\x00\x03"
    if top[3] & 2:
        head += struct.pack("<H", zlib.crc32(top + head) & 0xffff)
    return top + head + deflate(data, rnd.randrange(1, 10), -15) + struct.pack("<II", zlib.crc32(data), len(data))


def sample(rnd):
    """Data small enough that the program text holding its stream fits the board's memory."""
    k = rnd.random()
    if k < 0.25:
        return rnd.randbytes(rnd.randrange(0, 2000))
    if k < 0.5:  # a back-reference near the far end of the window, over a filler that packs small
        block = rnd.randbytes(100)
        return block + b"xyz" * rnd.randrange(10500, 10830) + block
    if k < 0.75:
        return b"".join(rnd.choice([b"ab", b"abc ", b"\x00" * 9, rnd.randbytes(3)]) for _ in range(rnd.randrange(600)))
    return bytes([rnd.randrange(4)]) * rnd.randrange(1, 33000)


def test_zlib_streams_of_every_kind(tmp_path):
    rnd = random.Random(33)
    cases = []
    for i in range(60):
        data = sample(rnd)
        kind = i % 5
        cuts = sorted(rnd.randrange(len(data) + 1) for _ in range(rnd.choice([0, 0, 1, 3])))
        level = rnd.randrange(-1, 10) if len(data) < 3000 else rnd.randrange(1, 10)
        if kind == 0:
            bits = rnd.randrange(9, 16)
            blob, wbits = deflate(data, level, bits, cuts=cuts), rnd.choice([0, 15, bits])
        elif kind == 1:
            bits = rnd.randrange(9, 16)
            blob, wbits = deflate(data, level, -bits, rnd.choice([0, 1, 2, 3, 4]), cuts), -15
        elif kind == 2:
            blob, wbits = deflate(data, level, 31), rnd.choice([16, 25, 31, 47])
        elif kind == 3:
            blob, wbits = gzip_with_fields(data, rnd), 31
        else:
            blob, wbits = gzip.compress(data, max(level, 0), mtime=0), 31
        cases.append((blob, wbits, data))
    # The board has 256 KB of RAM: a run decompresses at most about 36 KB in all.
    chunks = [[]]
    for case in cases:
        if sum(len(d) for _, _, d in chunks[-1] + [case]) > 36000:
            chunks.append([])
        chunks[-1].append(case)
    for chunk in chunks:
        prog = f"""
import zlib, binascii
for blob, wbits in {[(b.hex(), w) for b, w, _ in chunk]!r}:
    blob = bytes.fromhex(blob)
    out = zlib.decompress(blob, wbits)
    print(type(out).__name__, len(out), binascii.crc32(out))
"""
        assert run(prog, tmp_path) == [f"bytearray {len(d)} {zlib.crc32(d)}" for _, _, d in chunk]


def test_zlib_damaged_streams(tmp_path):
    rnd = random.Random(34)
    data = b"".join(rnd.choice([b"ab", b"cde ", rnd.randbytes(2)]) for _ in range(400))
    z, raw, gz = deflate(data, 6, 15), deflate(data, 6, -15), deflate(data, 6, 31)
    bad = [(z[:n], 0) for n in (0, 1, 2, 5, len(z) // 2, len(z) - 4, len(z) - 1)]
    bad += [(raw[:n], -15) for n in (0, 1, len(raw) // 2, len(raw) - 1)]
    bad += [(gz[:n], 31) for n in (0, 3, 9, 10, 12, len(gz) // 2, len(gz) - 8, len(gz) - 1)]
    bad += [(z[:-4] + bytes(4), 0), (z[:-1] + bytes([z[-1] ^ 0x80]), 0), (bytes([0x79]) + z[1:], 0),
            (bytes([0x78, 0x9d]) + z[2:], 0), (bytes([0x78, 0xbb]) + z[2:], 0), (gz[:-8] + bytes(8), 31),
            (gz[:-4] + struct.pack("<I", len(data) + 1), 31), (b"\x1f\x8c" + gz[2:], 31), (gz[:2] + b"\x07" + gz[3:], 31),
            (z, 31), (gz, 0), (gz, -15), (bytes([0xff]) + raw[1:], -15), (b"\x07", -15), (b"\x03\x00", -15)]
    flips = []
    while len(flips) < 40:
        at = rnd.randrange(2, len(z) - 4)
        blob = z[:at] + bytes([z[at] ^ (1 << rnd.randrange(8))]) + z[at + 1:]
        flips.append((blob, 0))
    bad += flips
    prog = f"""
import zlib
for blob, wbits in {bad!r}:
    try:
        out = zlib.decompress(blob, wbits)
        print("decompressed", len(out))
    except ValueError as e:
        print("ValueError", type(e.args[0]).__name__, e.args[0] < 0)
"""
    got = run(prog, tmp_path)
    want = []
    for blob, wbits in bad:
        try:
            want.append(f"decompressed {len(zlib.decompress(blob, wbits or 15))}")
        except zlib.error:
            want.append("ValueError int True")
    assert [(b.hex()[:40], w, g, e) for (b, w), g, e in zip(bad, got, want) if g != e] == []
    assert len(got) == len(want)


def test_hashlib_pieces_and_refusals(tmp_path):
    rnd = random.Random(35)
    cases = []
    for _ in range(40):
        data = rnd.randbytes(rnd.randrange(0, 700))
        cuts = sorted(rnd.randrange(len(data) + 1) for _ in range(rnd.randrange(0, 6)))
        cases.append((rnd.choice(["sha1", "sha256"]), data, cuts))
    prog = f"""
import hashlib
for name, data, cuts in {cases!r}:
    h = hashlib.new(name)
    at = 0
    early = []
    for c in cuts:
        h.update(memoryview(data)[at:c] if c % 2 else bytearray(data[at:c]))
        early.append(h.digest().hex())
        at = c
    h.update(data[at:])
    print(h.digest_size, h.digest().hex(), h.digest() == h.digest(), " ".join(early))
def attempt(f):
    try:
        print(repr(f()))
    except Exception as e:
        print(type(e).__name__, e)
for f in (lambda: hashlib.new("md5"), lambda: hashlib.new("sha512"), lambda: hashlib.new("SHA1"),
          lambda: hashlib.new("sha256").update(5),
          lambda: hashlib.new("sha256", b"abc").digest().hex()):
    attempt(f)
"""
    got = run(prog, tmp_path)
    want = []
    for name, data, cuts in cases:
        early = [hashlib.new(name, data[:c]).hexdigest() for c in cuts]
        h = hashlib.new(name, data)
        want.append(f"{h.digest_size} {h.hexdigest()} True {' '.join(early)}")
    assert [g.rstrip() for g in got[:len(cases)]] == [w.rstrip() for w in want]
    tail = got[len(cases):]
    assert tail[:3] == ["ValueError Unsupported hash algorithm"] * 3  # names are matched as written
    assert tail[3].startswith("TypeError")
    assert tail[4] == repr(hashlib.sha256(b"abc").hexdigest())
