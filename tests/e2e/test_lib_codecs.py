"""zlib, hashlib and binascii over random data made by CPython's own
modules: every compression level and header kind, digests of random
lengths, base64 and CRC-32, and damaged streams refused cleanly."""
import base64
import binascii
import hashlib
import random
import zlib

from libcheck import run


def compressed(data, level, wbits):
    c = zlib.compressobj(level, zlib.DEFLATED, wbits)
    return c.compress(data) + c.flush()


def sample(rnd, n):
    # Repetitive text compresses with back-references, random bytes as literals.
    words = [b"alpha ", b"beta ", b"gamma\n", bytes(rnd.randrange(256) for _ in range(7))]
    return b"".join(rnd.choice(words) for _ in range(n // 6))[:n]


def test_zlib_every_level_and_header_kind(tmp_path):
    rnd = random.Random(1)
    cases = []
    for level in range(-1, 10):
        for wbits, arg in ((15, 0), (-15, -15), (31, 31), (9, 9), (-9, -9)):
            data = sample(rnd, rnd.choice([0, 1, 100, 1500]))
            cases.append((compressed(data, level, wbits).hex(), arg, zlib.crc32(data)))
    for start in range(0, len(cases), 10):
        chunk = cases[start:start + 10]
        prog = f"""
import binascii, zlib
for h, wbits, crc in {chunk!r}:
    out = zlib.decompress(bytes.fromhex(h), wbits)
    print(type(out).__name__, len(out), binascii.crc32(out) == crc)
"""
        got = run(prog, tmp_path)
        want = [f"bytearray {len(zlib.decompress(bytes.fromhex(h), w if w else 15))} True" for h, w, _ in chunk]
        assert got == want


def test_zlib_refuses_damaged_streams(tmp_path):
    rnd = random.Random(2)
    data = sample(rnd, 600)
    good = compressed(data, 6, 15)
    gz = compressed(data, 6, 31)
    bad = [(good[:n], 0) for n in (0, 1, 2, 10, len(good) - 4, len(good) - 1)]
    bad += [(good[:-1] + bytes([good[-1] ^ 1]), 0), (gz, 0), (good, 31), (b"\x78\x9c\xff\xff", 0),
            (gz[:-8] + bytes(8), 31), (bytes([good[0] ^ 0x10]) + good[1:], 0)]
    bad += [(good[:5] + bytes(rnd.randrange(256) for _ in range(20)) + good[25:], 0) for _ in range(10)]
    prog = f"""
import zlib
for h, wbits in {[(b.hex(), w) for b, w in bad]!r}:
    try:
        zlib.decompress(bytes.fromhex(h), wbits)
        print("decompressed")
    except ValueError as e:
        print("ValueError", type(e.args[0]).__name__)
"""
    got = run(prog, tmp_path)
    for (blob, wbits), line in zip(bad, got):
        try:
            zlib.decompress(blob, wbits if wbits else 15)
            cpython = "decompressed"
        except zlib.error:
            cpython = "ValueError int"
        assert line == cpython, (blob.hex(), wbits)


def test_hashlib_digests_of_random_data(tmp_path):
    rnd = random.Random(3)
    blobs = [rnd.randbytes(n) for n in (0, 1, 55, 56, 63, 64, 65, 119, 120, 500, 2000)]
    prog = f"""
import hashlib
for b in {blobs!r}:
    for name in ("sha1", "sha256"):
        h = hashlib.new(name, b[:len(b) // 3])
        h.update(b[len(b) // 3:])
        print(h.digest().hex())
"""
    want = [hashlib.new(name, b).hexdigest() for b in blobs for name in ("sha1", "sha256")]
    assert run(prog, tmp_path) == want


def test_binascii_over_random_data(tmp_path):
    rnd = random.Random(4)
    blobs = [rnd.randbytes(n) for n in range(0, 40)] + [rnd.randbytes(300)]
    prog = f"""
import binascii
for b in {blobs!r}:
    enc = binascii.b2a_base64(b)
    print(enc.hex(), binascii.a2b_base64(enc) == b, binascii.hexlify(b, "-"), binascii.crc32(b, 7))
"""
    want = [f"{base64.b64encode(b).hex()}0a True {binascii.hexlify(b, '-')} {binascii.crc32(b, 7)}" for b in blobs]
    assert run(prog, tmp_path) == want
