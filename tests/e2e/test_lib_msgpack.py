"""msgpack against python3-msgpack, both ways: values CPython packs are
unpacked and packed again on the board, scalars pack to exactly CPython's
bytes, and damaged streams give the module's errors, never a crash."""
import random

import msgpack

from libcheck import run

# Floats here hold few mantissa bits, so single precision keeps them exact.
FLOATS = [1.5, -0.25, 1024.0, 0.0, -3.75]
INTS = [0, 1, 127, 128, 255, 256, 65535, 65536, 2**32 - 1, 2**32, 2**63, 2**64 - 1,
        -1, -32, -33, -128, -129, -32768, -32769, -2**31, -2**31 - 1, -2**63]


def value(rnd, depth=0):
    kind = rnd.randrange(9 if depth < 2 else 6)
    if kind == 0:
        return rnd.choice(INTS + [rnd.randrange(-2**63, 2**64)])
    if kind == 1:
        return "".join(rnd.choice("aZ09 é€😀") for _ in range(rnd.choice([0, 5, 31, 32, 100])))
    if kind == 2:
        return bytes(rnd.randrange(256) for _ in range(rnd.choice([0, 3, 255, 256, 300])))
    if kind == 3:
        return rnd.choice(FLOATS)
    if kind == 4:
        return rnd.choice([None, True, False])
    if kind == 5:
        return msgpack.ExtType(rnd.randrange(128), bytes(rnd.choice([1, 2, 3, 4, 8, 16, 17, 300])))
    if kind in (6, 7):
        return [value(rnd, depth + 1) for _ in range(rnd.choice([0, 2, 15, 16]))]
    return {rnd.choice([str(i), i]): value(rnd, depth + 1) for i in range(rnd.choice([0, 3, 15, 16]))}


def test_repacking_what_cpython_packed(tmp_path):
    rnd = random.Random(5)
    values = [value(rnd) for _ in range(60)]
    blobs = [msgpack.packb(v, use_single_float=True) for v in values]
    doubles = msgpack.packb([1.5, -0.25, 1e10], use_single_float=False)
    hexes = [b.hex() for b in blobs] + [doubles.hex()]
    got = []
    for start in range(0, len(hexes), 4):  # a few values per program: the board's heap is small
        got += run(f"""
import io, msgpack
for h in {hexes[start:start + 4]!r}:
    v = msgpack.unpack(io.BytesIO(bytes.fromhex(h)))
    out = io.BytesIO()
    msgpack.pack(v, out)
    print(out.getvalue().hex())
""", tmp_path)
    for v, line in zip(values, got):
        assert msgpack.unpackb(bytes.fromhex(line), strict_map_key=False) == v
    # Doubles are read into single precision.
    assert msgpack.unpackb(bytes.fromhex(got[-1]))[:2] == [1.5, -0.25]
    assert abs(msgpack.unpackb(bytes.fromhex(got[-1]))[2] - 1e10) < 1e10 * 2**-21


def test_scalars_pack_to_cpythons_bytes(tmp_path):
    scalars = INTS + FLOATS + [None, True, False, "", "a" * 31, "b" * 32, "c" * 256, "é" * 2000,
                               b"", b"x" * 255, b"y" * 256, (1, 2), [], {}]
    exts = [(5, b"ab"), (5, b"abc"), (127, b"x" * 16), (0, b""), (1, b"z" * 256)]
    prog = f"""
import io, msgpack
def packed(v):
    out = io.BytesIO()
    msgpack.pack(v, out)
    return out.getvalue().hex()
for v in {scalars!r}:
    print(packed(v))
for code, data in {exts!r}:
    print(packed(msgpack.ExtType(code, data)))
"""
    want = [msgpack.packb(v, use_single_float=True).hex() for v in scalars]
    want += [msgpack.packb(msgpack.ExtType(c, d)).hex() for c, d in exts]
    assert run(prog, tmp_path) == want


def test_extension_hooks_and_options(tmp_path):
    prog = """
import io, msgpack
def unpacked(h, **kw):
    return msgpack.unpack(io.BytesIO(bytes.fromhex(h)), **kw)
print(unpacked("9201920203", use_list=False))
e = unpacked("d4ff00")
print(type(e).__name__, e.code, e.data)
print(unpacked("c70305616263", ext_hook=lambda code, data: (code, data)))
out = io.BytesIO()
msgpack.pack({1, 2}, out, default=lambda s: sorted(s))
print(out.getvalue().hex())
x = msgpack.ExtType(1, b"")
x.code = 7
x.data = b"q"
print(x.code, x.data)
for bad in (lambda: setattr(x, "code", 128), lambda: msgpack.ExtType(-1, b""),
            lambda: msgpack.pack(1, io.BytesIO(), default=5), lambda: msgpack.unpack(io.BytesIO(), ext_hook=1),
            lambda: msgpack.pack({1}, io.BytesIO()), lambda: msgpack.pack(2**64, io.BytesIO()),
            lambda: msgpack.pack(1, 5)):
    try:
        bad()
        print("no error")
    except Exception as e:
        print(type(e).__name__, e)
"""
    assert run(prog, tmp_path) == [
        "(1, (2, 3))", "ExtType -1 b'\\x00'", "(5, b'abc')", "920102", "7 b'q'",
        "AttributeError code outside range 0~127", "ValueError code must be 0-127",
        "ValueError default is not a function", "ValueError ext_hook is not a function",
        "ValueError no default packer", "ValueError no default packer",
        "OSError stream operation not supported",
    ]


def test_damaged_streams_fail_cleanly(tmp_path):
    rnd = random.Random(11)
    good = msgpack.packb({"k": [1, "two", b"three", 4.5, msgpack.ExtType(3, b"abcd")], "n": -2**40})
    cases = [good[:i] for i in range(len(good))]
    cases += [bytes(rnd.randrange(256) for _ in range(rnd.randrange(1, 12))) for _ in range(150)]
    cases += [b"\xc1", b"\xa2\xff\xfe", b"\xd9\x03\xc3\x28a", b"\xdd\xff\xff\xff\xff", b"\xdf\x20\x00\x00\x00",
              b"\xc6\xff\xff\xff\xff", b"\xdb\x7f\xff\xff\xff", b"\x91" * 5000]
    prog = f"""
import io, msgpack
for h in {[c.hex() for c in cases]!r}:
    try:
        msgpack.unpack(io.BytesIO(bytes.fromhex(h)))
        print("value")
    except (ValueError, EOFError, UnicodeError, RuntimeError, MemoryError) as e:
        print(type(e).__name__, e)
"""
    got = run(prog, tmp_path)
    assert len(got) == len(cases)
    for data, line in zip(cases, got):
        try:
            msgpack.unpackb(data, strict_map_key=False)
            ours_ok = line == "value"
        except Exception:
            ours_ok = line != "value"
        # A prefix of a valid stream, or text that is not UTF-8, fails the same way in both.
        if data in cases[:len(good)] or data == b"\xa2\xff\xfe":
            assert ours_ok, (data, line)
    assert got[len(good):][-8:-1] == [
        "ValueError Invalid format", "UnicodeError ", "UnicodeError ", "ValueError array too long",
        "ValueError map too long", "EOFError ", "EOFError "]
    assert got[-1].startswith("RuntimeError") or got[-1] == "EOFError "
