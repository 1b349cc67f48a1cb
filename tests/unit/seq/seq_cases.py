#!/usr/bin/python3
"""Writes seq_cases.h: packing, element, slice-assignment and comparison
cases as CPython computes them. Only cases where CPython and the firmware
agree are written (CPython's 'l'/'L' are 8 bytes on this host, so the 4-byte
forms come from 'i'/'I'; half-precision ties and overflows are left out)."""
import array
import random
import struct
from fractions import Fraction

import numpy as np

rng = random.Random(20261226)


def c_value(v):
    if isinstance(v, float):
        return "VF(%r)" % v
    if v > 2**63 - 1:
        return "VU(%dull)" % v
    if v == -2**63:
        return "VI(INT64_MIN)"
    return "VI(%dll)" % v


def c_str(s):
    return '"' + s + '"'


out = []
emit = out.append

# Single fields packed in each byte order.
INT_CODES = {"b": 1, "B": 1, "h": 2, "H": 2, "i": 4, "I": 4, "l": 4, "L": 4, "q": 8, "Q": 8}
FLOATS = [0.0, -0.0, 1.0, -2.5, 0.15625, 1024.0, -3.0517578125e-05, 2.0**-20, 65504.0, 2.0**-126]
emit("static const pack_case_t pack_cases[] = {")
for st in "<>@":
    for code, size in INT_CODES.items():
        if st == "@" and code in "lL":
            continue
        signed = code.islower()
        lo, hi = (-(2 ** (8 * size - 1)), 2 ** (8 * size - 1) - 1) if signed else (0, 2 ** (8 * size) - 1)
        vals = {lo, hi, 0, 1, lo + 1, hi - 1, rng.randint(lo, hi), rng.randint(lo, hi)}
        for v in sorted(vals):
            emit("    {'%s', '%s', %s, %s}," % (st, code, c_value(v), c_str(struct.pack(st + code, v).hex())))
    for code in "fd":
        for v in FLOATS:
            v = float(np.float32(v))
            emit("    {'%s', '%s', %s, %s}," % (st, code, c_value(v), c_str(struct.pack(st + code, v).hex())))
emit("};")

# Several fields: native alignment pads relative to the start.
emit("static const multi_pack_case_t multi_pack_cases[] = {")
for fmt, vals in [("bi", (1, 2)), ("bh", (-1, 3)), ("hq", (7, -9)), ("bbbi", (1, 2, 3, 4)), ("bd", (1, 0.5)),
                  ("Bf", (200, -1.0)), ("hbhq", (1, 2, 3, 4))]:
    for st in "@<>":
        emit("    {'%s', %s, {%s}, %s}," % (st, c_str(fmt), ", ".join(c_value(float(v) if isinstance(v, float) else v)
                                                                for v in vals),
                                           c_str(struct.pack(st + fmt, *vals).hex())))
emit("};")

# Half precision: every exponent with a spread of mantissas, read back exactly.
emit("static const half_case_t half_read_cases[] = {")
for e in range(32):
    for m in (0, 1, 0x155, 0x200, 0x3FF):
        h = (e << 10) | m
        for sign in (0, 0x8000):
            f = struct.unpack("<e", struct.pack("<H", h | sign))[0]
            if f != f:
                continue
            emit("    {0x%04x, %s}," % (h | sign, repr(f) if abs(f) != float("inf") else ("-" if f < 0 else "") + "INFINITY"))
emit("};")


def is_tie(f32):
    h = np.float16(f32)
    lo = np.nextafter(h, np.float16(-np.inf))
    hi = np.nextafter(h, np.float16(np.inf))
    x = Fraction(float(f32))
    return any(abs(x - Fraction(float(h))) == abs(x - Fraction(float(n))) for n in (lo, hi) if np.isfinite(n))


emit("static const half_case_t half_write_cases[] = {")
written = 0
while written < 400:
    exp = rng.randint(100, 142)
    bits = (rng.randint(0, 1) << 31) | (exp << 23) | rng.randint(0, 2**23 - 1)
    bits = (bits & ~3) | ((bits >> 2) & 3)  # what the object word keeps of it
    f = np.frombuffer(struct.pack("<I", bits), dtype=np.float32)[0]
    if abs(float(f)) >= 65520.0 or is_tie(f):
        continue
    emit("    {0x%s, %r}," % (struct.pack(">e", float(f)).hex(), float(f)))
    written += 1
emit("};")

# Array elements: the stored bytes, or the refusal.
emit("static const element_case_t element_cases[] = {")
for code, size in INT_CODES.items():
    host = {"l": "i", "L": "I"}.get(code, code)
    signed = code.islower()
    lo, hi = (-(2 ** (8 * size - 1)), 2 ** (8 * size - 1) - 1) if signed else (0, 2 ** (8 * size) - 1)
    for v in sorted({lo - 1, lo, hi, hi + 1, 0, -1, 2**30, 2**31, 2**40}):
        if not -2**63 <= v < 2**64:
            continue  # no machine value holds it; refused like the others
        try:
            hexed = array.array(host, [v]).tobytes().hex()
        except OverflowError:
            hexed = None
        emit("    {'%s', %s, %s}," % (code, c_value(v), c_str(hexed) if hexed is not None else "nullptr"))
emit("};")

# Slice assignment with step 1 on bytearray and on an 'h' array.
BOUNDS = [None, 0, 1, 3, 6, 9, -1, -4, -10]
emit("static const slice_store_case_t slice_store_cases[] = {")
for start in BOUNDS:
    for stop in BOUNDS:
        for k in (0, 1, 2, 5):
            for code in ("B", "h"):
                a = bytearray(range(6)) if code == "B" else array.array("h", range(-3, 3))
                rhs = bytes(range(100, 100 + k)) if code == "B" else array.array("h", range(1000, 1000 + k))
                a[slice(start, stop)] = rhs
                emit("    {'%s', %s, %s, %d, %s}," % (code, "NONE" if start is None else start,
                                                  "NONE" if stop is None else stop, k, c_str(bytes(a).hex())))
emit("};")

# Comparisons where at least one side is unsigned (or equality).
OPS = {"LT": lambda a, b: a < b, "LE": lambda a, b: a <= b, "GT": lambda a, b: a > b,
       "GE": lambda a, b: a >= b, "EQ": lambda a, b: a == b}
PAIRS = [("H", [256], "H", [1]), ("H", [1, 2], "H", [1, 2, 0]), ("I", [0x01000000], "I", [0x00000002]),
         ("I", [5, 2**32 - 1], "I", [5, 0x100]), ("Q", [2**64 - 1], "Q", [2**63]), ("Q", [1 << 8], "Q", [255]),
         ("B", [1, 2], "B", [1, 3]), ("B", [], "B", [0]), ("b", [-1], "B", [255]), ("h", [-1], "H", [65535]),
         ("H", [3], "h", [-3]), ("L", [7, 9], "L", [7, 9]), ("q", [-5], "Q", [5]), ("h", [-2, 1], "h", [-2, 1])]
emit("static const compare_case_t compare_cases[] = {")
for lc, lv, rc, rv in PAIRS:
    for op, fn in OPS.items():
        both_signed = lc.islower() and rc.islower()
        if both_signed and op != "EQ":
            continue
        host = {"l": "i", "L": "I"}
        r = fn(array.array(host.get(lc, lc), lv), array.array(host.get(rc, rc), rv))
        emit("    {QX_BINARY_OP_%s, '%s', %d, {%s}, '%s', %d, {%s}, %s}," % (
            {"LT": "LESS", "LE": "LESS_EQUAL", "GT": "MORE", "GE": "MORE_EQUAL", "EQ": "EQUAL"}[op],
            lc, len(lv), ", ".join(c_value(v) for v in lv), rc, len(rv), ", ".join(c_value(v) for v in rv),
            "true" if r else "false"))
emit("};")

print("// Generated by seq_cases.py from CPython; do not edit.")
print("\n".join(out))
