"""Writes the library-module case tables, with CPython 3.11 and numpy float32 as the oracles."""
import binascii
import gzip
import hashlib
import random
import struct
import zlib

import numpy as np

rng = random.Random(20261226)
out = []


def hx(b):
    return b.hex()


def c_str(s):
    return '"' + s.replace('\\', '\\\\').replace('"', '\\"') + '"'


# struct: every code in every byte order, single and mixed items.
RANGES = {'b': (-128, 127), 'B': (0, 255), 'h': (-2**15, 2**15 - 1), 'H': (0, 2**16 - 1),
          'i': (-2**31, 2**31 - 1), 'I': (0, 2**32 - 1), 'l': (-2**31, 2**31 - 1), 'L': (0, 2**32 - 1),
          'q': (-2**63, 2**63 - 1), 'Q': (0, 2**64 - 1)}
FLOATS = [0.0, -0.0, 1.5, -2.25, 65504.0, -0.375, float("inf")]


def value_c(v):
    if isinstance(v, bytes):
        return '{V_BYTES, 0, 0, %s}' % c_str(hx(v))
    if isinstance(v, float):
        return '{V_FLOAT, 0, %r, nullptr}' % v if v == v and abs(v) != float('inf') else \
            '{V_FLOAT, 0, %s, nullptr}' % ('INFINITY' if v > 0 else '-INFINITY')
    if v > 2**63 - 1:
        return '{V_UINT, (long long)%dULL, 0, nullptr}' % v
    return '{V_INT, %dLL, 0, nullptr}' % v if v != -2**63 else '{V_INT, INT64_MIN, 0, nullptr}'


struct_cases = []
for order in '@<>!=':
    for code in 'bBhHiIlLqQefd':
        if order == '@' and code in 'lL':
            continue  # CPython's native long is 64-bit here; the board's is 32-bit
        if code in 'efd':
            vals = [v for v in FLOATS]
        else:
            lo, hi = RANGES[code]
            vals = [lo, hi, 0, 1, rng.randint(lo, hi)]
        for v in vals:
            struct_cases.append((order + code, [v]))
    struct_cases.append((order + 'b2hxi', [-1, 300, -300, 123456789]))
    struct_cases.append((order + 'B3s2xH', [7, b'ab', 513]))
    struct_cases.append((order + '5s', [b'longer than five']))
    struct_cases.append((order + 'bq', [-5, 2**40 + 3]))
    struct_cases.append((order + '3h', [1, -2, 3]))
    struct_cases.append((order + '0s0hb', [b'', 9]))
out.append('static const struct_case_t struct_cases[] = {')
for fmt, vals in struct_cases:
    packed = struct.pack(fmt, *vals)
    back = struct.unpack(fmt, packed)
    vs = ', '.join(value_c(v) for v in vals)
    bs = ', '.join(value_c(v) for v in back)
    out.append('    {%s, %d, {%s}, %d, {%s}, %s},' % (c_str(fmt), len(vals), vs, len(back), bs, c_str(hx(packed))))
out.append('};')

# base64 and CRC-32 over random data of every length class.
out.append('static const bytes_case_t base64_cases[] = {')
for n in list(range(0, 8)) + [57, 100, 301]:
    data = bytes(rng.getrandbits(8) for _ in range(n))
    out.append('    {%s, %s},' % (c_str(hx(data)), c_str(hx(binascii.b2a_base64(data)))))
out.append('};')
out.append('static const crc_case_t crc_cases[] = {')
for n in [0, 1, 9, 255, 1000]:
    data = bytes(rng.getrandbits(8) for _ in range(n))
    start = rng.choice([0, 1, 0xffffffff, rng.getrandbits(32)])
    out.append('    {%s, %dU, %dU},' % (c_str(hx(data)), start, binascii.crc32(data, start)))
out.append('};')

# zlib: every level and wrapper, over text-like and random data.
texts = [b'', b'a', (b'tindral ' * 300), bytes(rng.getrandbits(8) for _ in range(700)),
         bytes(rng.choice(b'abc ') for _ in range(5000))]
out.append('static const zlib_case_t zlib_cases[] = {')
for data in texts:
    for level in range(0, 10):
        for wbits in (-15, 15, 31):
            if level not in (0, 1, 6, 9) and data != texts[4]:
                continue
            c = zlib.compressobj(level, zlib.DEFLATED, wbits)
            comp = c.compress(data) + c.flush()
            assert zlib.decompress(comp, wbits) == data
            arg = {-15: -15, 15: 0, 31: 31}[wbits]
            out.append('    {%d, %s, %s},' % (arg, c_str(hx(comp)), c_str(hx(data))))
out.append('};')

# hashlib digests of random data, fed whole and in pieces.
out.append('static const hash_case_t hash_cases[] = {')
for name in ('sha1', 'sha256'):
    for n in [0, 3, 55, 56, 64, 1000]:
        data = bytes(rng.getrandbits(8) for _ in range(n))
        out.append('    {%s, %s, %s},' % (c_str(name), c_str(hx(data)), c_str(hashlib.new(name, data).hexdigest())))
out.append('};')

# math against float32: exactly rounded operations and the rest within a few units.
f32 = np.float32


def word(v):
    # The float object word keeps 30 bits: the low two mantissa bits repeat the two above them.
    b = int(np.array([v], dtype=np.float32).view(np.uint32)[0])
    b = (b & ~3) | ((b >> 2) & 3)
    return np.array([b], dtype=np.uint32).view(np.float32)[0]


xs = [word(v) for v in [0.0, -0.0, 0.5, -0.75, 1.0, 2.0, 3.3, -7.25, 100.5, 1e-3, 12345.678]]
ones = {
    'sqrt': lambda x: np.sqrt(x) if x >= 0 else None,
    'fabs': np.fabs, 'exp': lambda x: np.exp(x), 'sin': np.sin, 'cos': np.cos, 'tan': np.tan,
    'atan': np.arctan, 'asin': lambda x: np.arcsin(x) if abs(x) <= 1 else None,
    'acos': lambda x: np.arccos(x) if abs(x) <= 1 else None,
    'degrees': lambda x: x * f32(57.295776), 'radians': lambda x: x * f32(0.017453292),
    'log': lambda x: np.log(x) if x > 0 else None,
}
exact = {'sqrt', 'fabs', 'degrees', 'radians'}
out.append('static const math1_case_t math1_cases[] = {')
with np.errstate(all='ignore'):
    for name, f in ones.items():
        for x in xs:
            r = f(x)
            if r is not None and np.isinf(r) and np.isfinite(x):
                r = None
            ulps = 0 if name in exact else 8
            out.append('    {%s, %r, %s, %d},' % (c_str(name), float(x), 'NAN' if r is None else repr(float(f32(r))), ulps))
out.append('};')
twos = {'pow': np.power, 'atan2': np.arctan2, 'fmod': np.fmod, 'copysign': np.copysign}
pairs = [(word(a), word(b)) for a, b in [(2, 10), (2.5, -1.5), (-3, 2), (9, 0.5), (0, 3), (7.5, 2), (-7.5, 2),
                                       (1, -0.0), (0.1, 0.3), (-8, 1.0 / 3), (0, -1), (5, 0)]]
out.append('static const math2_case_t math2_cases[] = {')
with np.errstate(all='ignore'):
    for name, f in twos.items():
        for a, b in pairs:
            r = f(a, b)
            bad = (np.isnan(r) and not (np.isnan(a) or np.isnan(b))) or (np.isinf(r) and np.isfinite(a) and np.isfinite(b))
            ulps = 0 if name in ('fmod', 'copysign') else 8
            out.append('    {%s, %r, %r, %s, %d},' % (c_str(name), float(a), float(b), 'NAN' if bad else repr(float(f32(r))), ulps))
out.append('};')

print('\n'.join(out))
