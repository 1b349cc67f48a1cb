"""struct against CPython's struct over random formats, values and buffers.

A native long is 4 bytes on the board and 8 on CPython's host, so native
formats are given to CPython with l and L spelled i and I. Floats are
compared as the board keeps them: numpy float32 with the two low mantissa
bits that a float object word drops refilled from the next two, every NaN
the canonical one. The board reports a float by packing it as '<f' again, so
the comparison is exact. Half floats are made only from values a binary16
holds exactly, so rounding ties (where the two round apart) never arise.
"""
import random
import struct

import numpy

from libcheck import run

ORDERS = "@<>=!"
INT_RANGES = {"b": (-128, 127), "B": (0, 255), "h": (-2**15, 2**15 - 1), "H": (0, 2**16 - 1),
              "i": (-2**31, 2**31 - 1), "I": (0, 2**32 - 1), "l": (-2**31, 2**31 - 1), "L": (0, 2**32 - 1),
              "q": (-2**63, 2**63 - 1), "Q": (0, 2**64 - 1)}
FLOATS = "efd"


def board_bits(x):
    """The float32 bit pattern of x as a board float object holds it."""
    if x != x:
        return 0x7fc00000
    with numpy.errstate(over="ignore"):  # a double beyond the float range narrows to infinity
        b = int(numpy.array(x, dtype=numpy.float32).view(numpy.uint32))
    return (b & ~3) | ((b >> 2) & 3)


def as_board(x):
    return float(numpy.array(board_bits(x), dtype=numpy.uint32).view(numpy.float32))


def cpython_format(fmt):
    return fmt.replace("l", "i").replace("L", "I") if fmt[0] == "@" else fmt


def int_value(rnd, code):
    lo, hi = INT_RANGES[code]
    return rnd.choice([lo, hi, 0, -1 if lo else 1, rnd.randrange(lo, hi + 1), rnd.randrange(-100, 100) % (hi + 1)])


def float_value(rnd, code):
    """(k, n): the value k / 2**n, which the board computes exactly."""
    if code == "e":
        return rnd.randrange(-2047, 2048), rnd.randrange(0, 20)
    return rnd.randrange(-2**23, 2**23), rnd.randrange(0, 40)


def random_format(rnd):
    items, values = [], []
    for _ in range(rnd.randrange(1, 5)):
        code = rnd.choice("bBhHiIlLqQefdsx")
        count = rnd.choice([1, 1, 2, 3]) if code != "s" else rnd.randrange(0, 6)
        items.append(("" if count == 1 and code != "s" else str(count)) + code)
        if code == "s":
            values.append(bytes(rnd.randrange(97, 123) for _ in range(rnd.randrange(0, 8))))
        elif code in FLOATS:
            values += [float_value(rnd, code) for _ in range(count)]
        elif code != "x":
            values += [int_value(rnd, code) for _ in range(count)]
    return rnd.choice(ORDERS) + "".join(items), values


def cpython_value(v):
    return v[0] / 2 ** v[1] if isinstance(v, tuple) else v


def reported(values):
    """What the board prints for an unpacked tuple: floats as their '<f' bytes."""
    return repr([struct.pack("<f", as_board(v)).hex() if isinstance(v, float) else v for v in values])


BOARD = """
import struct
def value(v):
    return v[0] / (1 << v[1]) if isinstance(v, tuple) else v
def reported(t):
    return repr([struct.pack("<f", v).hex() if isinstance(v, float) else v for v in t])
for fmt, vals, junk in CASES:
    vals = [value(v) for v in vals]
    data = struct.pack(fmt, *vals)
    buf = bytearray(junk if fmt[0] != "@" else len(junk))
    struct.pack_into(fmt, buf, 3, *vals)
    print(struct.calcsize(fmt), data.hex(), reported(struct.unpack(fmt, data)), buf.hex())
    print(reported(struct.unpack_from(fmt, junk, 1)), reported(struct.unpack_from(fmt, junk + data, len(junk))))
"""


def test_random_formats_pack_and_unpack_as_cpython(tmp_path):
    rnd = random.Random(21)
    cases = []
    for _ in range(400):
        fmt, vals = random_format(rnd)
        size = struct.calcsize(cpython_format(fmt))
        cases.append((fmt, vals, rnd.randbytes(size + 3 + rnd.randrange(4))))
    got = run(BOARD.replace("CASES", repr(cases)), tmp_path)
    want = []
    for fmt, vals, junk in cases:
        cfmt = cpython_format(fmt)
        # The board holds each float once, as a float object, before it packs it.
        cvals = [as_board(cpython_value(v)) if isinstance(v, tuple) else v for v in vals]
        data = struct.pack(cfmt, *cvals)
        # Alignment gaps are skipped, not zeroed as CPython does: native formats go into zeros.
        buf = bytearray(junk if fmt[0] != "@" else len(junk))
        struct.pack_into(cfmt, buf, 3, *cvals)
        want.append(f"{struct.calcsize(cfmt)} {data.hex()} {reported(struct.unpack(cfmt, data))} {buf.hex()}")
        want.append(f"{reported(struct.unpack_from(cfmt, junk, 1))} "
                    f"{reported(struct.unpack_from(cfmt, junk + data, len(junk)))}")
    assert len(got) == len(want)
    for i, (g, w) in enumerate(zip(got, want)):
        assert g == w, cases[i // 2][:2]


def test_random_bytes_unpack_as_cpython(tmp_path):
    rnd = random.Random(22)
    special = [bytes.fromhex(h) for h in ("0000807f", "000080ff", "0100807f", "ffffffff", "01000000", "07000000",
                                          "0000c07f", "000000000000f07f", "010000000000f87f", "00fc", "01fc",
                                          "0100", "ff03", "0004", "ff7b", "0080")]
    cases = []
    for order in ORDERS:
        for code in "bBhHiIlLqQefd":
            size = struct.calcsize("<" + code)
            blobs = [b for b in special if len(b) == size] + [rnd.randbytes(size) for _ in range(12)]
            cases += [(order + code, b) for b in blobs]
    got = []
    for start in range(0, len(cases), 200):
        got += run(f"""
import struct
for fmt, b in {cases[start:start + 200]!r}:
    v = struct.unpack(fmt, b)[0]
    print(struct.pack("<f", v).hex() if isinstance(v, float) else v)
""", tmp_path)
    want = []
    for fmt, b in cases:
        v = struct.unpack(cpython_format(fmt), b)[0]
        want.append(struct.pack("<f", as_board(v)).hex() if isinstance(v, float) else str(v))
    assert [(c, g) for c, g, w in zip(cases, got, want) if g != w] == []
    assert len(got) == len(want)


def test_refusals(tmp_path):
    cases = [
        ("calcsize", ("<z",), "ValueError bad typecode"), ("calcsize", ("<?",), "ValueError bad typecode"),
        ("calcsize", ("<c",), "ValueError bad typecode"), ("calcsize", ("<p",), "ValueError bad typecode"),
        ("calcsize", ("<n",), "ValueError bad typecode"), ("calcsize", ("<P",), "ValueError bad typecode"),
        ("calcsize", ("&h",), "ValueError bad typecode"), ("calcsize", ("<h@",), "ValueError bad typecode"),
        ("pack", ("<hh", 1), "ValueError values length must be 2"),
        ("pack", ("<hh", 1, 2, 3), "ValueError values length must be 2"),
        ("pack", ("<2sh", b"ab"), "ValueError values length must be 2"),
        ("pack", ("<x",  1), "ValueError values length must be 0"),
        ("pack", ("<b", 128), "OverflowError value would overflow a 1 byte buffer"),
        ("pack", ("<b", -129), "OverflowError value would overflow a 1 byte buffer"),
        ("pack", ("<B", 256), "OverflowError value would overflow a 1 byte buffer"),
        ("pack", ("<B", -1), "OverflowError can't convert negative int to unsigned"),
        ("pack", ("<H", 65536), "OverflowError value would overflow a 2 byte buffer"),
        ("pack", ("<h", -32769), "OverflowError value would overflow a 2 byte buffer"),
        ("pack", ("<i", 2**31), "OverflowError value would overflow a 4 byte buffer"),
        ("pack", ("<I", 2**32), "OverflowError value would overflow a 4 byte buffer"),
        ("pack", ("<I", -2**40), "OverflowError can't convert negative int to unsigned"),
        ("pack", ("<q", 2**63), "OverflowError value would overflow a 8 byte buffer"),
        ("pack", ("<Q", 2**64), "OverflowError value would overflow a 8 byte buffer"),
        ("pack", ("<Q", -1), "OverflowError can't convert negative int to unsigned"),
        ("pack", ("<i", 1.5), "TypeError can't convert float to int"),
        ("pack", ("<e", 1e6), "007c"), ("pack", ("<e", -1e-9), "0080"), ("pack", (">e", 65519.0), "7bff"),
        ("pack", ("<2s", b"abc"), "6162"), ("pack", ("<4s", b"ab"), "61620000"), ("pack", ("!h", 1), "0001"),
        ("pack", ("<0s",  b"ab"), ""), ("pack", ("@bi", 1, 2), "0100000002000000"),
        ("unpack", ("<h", b"abc"), "RuntimeError buffer size must match format"),
        ("unpack", ("<i", b"abc"), "RuntimeError buffer size must match format"),
        ("unpack_from", ("<h", b"abc"), (25185,)), ("unpack_from", ("<i", b"abc"), "RuntimeError buffer too small"),
        ("unpack_from", ("<h", b"ab", -2), (25185,)), ("unpack_from", ("<h", b"ab", -3), "RuntimeError Buffer too small"),
        ("unpack_from", ("<h", b"abc", 2), "RuntimeError buffer too small"),
        ("pack_into", ("<i", bytearray(3), 0, 1), "RuntimeError Buffer too small"),
        ("pack_into", ("<h", bytearray(4), 3, 1), "RuntimeError Buffer too small"),
        ("pack_into", ("<h", bytearray(4), -5, 1), "RuntimeError Buffer too small"),
        ("pack_into", ("<h", bytearray(4), -2, 258), "bytearray(b'\\x00\\x00\\x02\\x01')"),
    ]
    prog = f"""
import struct
for name, args, _ in {cases!r}:
    f = getattr(struct, name)
    try:
        if name == "pack_into":
            f(*args)
            print(args[1])
        else:
            r = f(*args)
            print(r.hex() if isinstance(r, bytes) else r)
    except Exception as e:
        print(type(e).__name__, e)
"""
    got = run(prog, tmp_path)
    assert [(c[:2], g) for c, g in zip(cases, got) if g != str(c[2])] == []
    assert len(got) == len(cases)


def test_half_precision_rounds_half_up(tmp_path):
    # (k, n, packed '<e' bytes of k / 2**n): a carry out of the mantissa raises the exponent, up to
    # infinity; halfway values round up, where CPython rounds to even (or refuses to overflow).
    table = [(4095, 11, "0040"), (2047, 25, "0004"), (65520, 0, "007c"), (-65520, 0, "00fc"), (65519, 0, "ff7b"),
             (1, 25, "0100"), (3, 25, "0200"), (-1, 26, "0080"), (2049, 11, "013c"), (2051, 11, "023c")]
    prog = f"""
import struct
for k, n, _ in {table!r}:
    print(struct.pack("<e", k / (1 << n)).hex())
"""
    assert run(prog, tmp_path) == [h for _, _, h in table]
