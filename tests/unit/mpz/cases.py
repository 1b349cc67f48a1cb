#!/usr/bin/python3
"""Emits integer-engine cases with CPython's int as the oracle.

One case a line, fields separated by spaces; integers in signed hexadecimal
('-1f'), other fields as the line kind says (see mpz_test.cpp). Operands come
from a pool of edge values (around the 31-bit small-int and 16-bit digit
borders, powers of two and their neighbours) and from random values of up to a
few hundred decimal digits. Usage: cases.py SEED
"""
import random
import struct
import sys

import numpy as np

r = random.Random(int(sys.argv[1]) if len(sys.argv) > 1 else 1)


def h(x):
    return format(x, 'x')


EDGES = [0, 1, -1, 2, -2, 7, -7, 8, -8, 0xFFFF, 0x10000, -0x10000, 0x7FFF, 0x8000]
for p in (15, 16, 29, 30, 31, 32, 40, 47, 48, 63, 64, 100):
    for d in (-1, 0, 1):
        EDGES += [2**p + d, -(2**p + d)]
# Text is made a few characters per division: zeros inside and between those
# groups must survive.
EDGES += [10**20 + 1, -(10**24), 10**40 - 1, 36**9 + 5]


def rand_big():
    bits = r.choice([r.randint(1, 64), r.randint(65, 300), r.randint(300, 1500)])
    v = r.getrandbits(bits) | (1 << (bits - 1))
    if r.random() < 0.2:  # runs of ones and zeros stress the carries
        v = ((1 << bits) - 1) ^ (r.getrandbits(8) << r.randint(0, bits))
    return -v if r.random() < 0.5 else v


def operand():
    return r.choice(EDGES) if r.random() < 0.35 else rand_big()


def floor_cases(a, b):
    out = [f"add {h(a)} {h(b)} {h(a + b)}", f"sub {h(a)} {h(b)} {h(a - b)}",
           f"mul {h(a)} {h(b)} {h(a * b)}", f"and {h(a)} {h(b)} {h(a & b)}",
           f"or {h(a)} {h(b)} {h(a | b)}", f"xor {h(a)} {h(b)} {h(a ^ b)}",
           f"cmp {h(a)} {h(b)} {(a > b) - (a < b)}"]
    if b != 0:
        q, m = divmod(a, b)
        out.append(f"divmod {h(a)} {h(b)} {h(q)} {h(m)}")
    return out


def unary_cases(a):
    out = [f"neg {h(a)} {h(-a)}", f"abs {h(a)} {h(abs(a))}", f"not {h(a)} {h(~a)}"]
    for n in (0, 1, 15, 16, 17, r.randint(0, 200), a.bit_length(), a.bit_length() + 5):
        out.append(f"shl {h(a)} {n} {h(a << n)}")
        out.append(f"shr {h(a)} {n} {h(a >> n)}")
    hv = (abs(a) & 0xFFFFFFFF) * (-1 if a < 0 else 1)
    hv = (hv + 2**31) % 2**32 - 2**31
    out.append(f"hash {h(a)} {hv}")
    fits = abs(a) < 2**31
    out.append(f"int {h(a)} {int(fits)} {a if fits else 0}")
    return out


def bytes_cases(a):
    out = []
    need = (a.bit_length() + 8) // 8
    for n in {0, 1, max(0, need - 1), need, need + 3}:
        for big in (0, 1):
            order = 'big' if big else 'little'
            for signed in ((1,) if a < 0 else (0, 1)):
                try:
                    res = a.to_bytes(n, order, signed=bool(signed)).hex() or '-'
                except OverflowError:
                    res = 'fail'
                out.append(f"tobytes {h(a)} {n} {big} {signed} {res}")
    raw = bytes(r.getrandbits(8) for _ in range(r.randint(0, 40)))
    for big in (0, 1):
        v = int.from_bytes(raw, 'big' if big else 'little')
        out.append(f"frombytes {big} {raw.hex() or '-'} {h(v)}")
    return out


def digits(x, base, letter):
    if x == 0:
        return '0'
    s = ''
    while x:
        x, d = divmod(x, base)
        s = (chr(ord('0') + d) if d < 10 else chr(ord(letter) + d - 10)) + s
    return s


def group(s, size, sep):
    parts = []
    while len(s) > size:
        parts.insert(0, s[-size:])
        s = s[:-size]
    return sep.join([s] + parts)


def text_cases(a):
    out = []
    for base in (r.randint(2, 36), 10, 16, 2):
        letter = r.choice('aA')
        sep = r.choice(['0', ',', '_'])
        prefix = r.choice(['-', '0x', '#'])
        d = digits(abs(a), base, letter)
        if sep != '0':
            d = group(d, 3 if base == 10 else 4, sep)
        text = ('-' if a < 0 else '') + ('' if prefix == '-' else prefix) + d
        out.append(f"str {h(a)} {base} {prefix} {letter} {sep} {text}")
        # Parsing: underscores between digits, then a character that ends the digits.
        body = digits(abs(a), base, r.choice('aA'))
        body = ''.join(c + ('_' if r.random() < 0.1 else '') for c in body[:-1]) + body[-1]
        stop = r.choice(['', ' ', '.', '-', '!'] + ([digits(base, 36, 'a')[-1]] if base < 36 else []))
        value = int(body, base)
        out.append(f"parse {base} {int(a < 0)} {body}{stop} {len(body)} {h(-value if a < 0 else value)}")
    return out


def f32_bits(f):
    return struct.unpack('<I', struct.pack('<f', f))[0]


def float_cases(a):
    out = []
    if a.bit_length() <= 127:
        # Nearest single, for the tolerance check; values past the range give inf.
        out.append(f"tofloat {h(a)} {f32_bits(np.float32(float(a)))}")
    elif a.bit_length() > 129:
        out.append(f"tofloat {h(a)} {f32_bits(np.float32(np.inf if a > 0 else -np.inf))}")
    bits = r.getrandbits(32)
    f = struct.unpack('<f', struct.pack('<I', bits))[0]
    if f == f and abs(f) != float('inf'):
        out.append(f"fromfloat {bits} {h(int(f))}")
    return out


def main():
    cases = []
    pool = [operand() for _ in range(160)]
    for a in EDGES:
        for b in EDGES[::3]:
            cases += floor_cases(a, b)
    for i in range(600):
        cases += floor_cases(r.choice(pool), r.choice(pool))
    for a in pool + EDGES:
        cases += unary_cases(a) + bytes_cases(a) + text_cases(a) + float_cases(a)
    for _ in range(60):
        a = r.choice(pool + EDGES)
        if abs(a) > 2**200:
            a = r.randint(-2**64, 2**64)
        e = r.randint(0, 40) if abs(a) > 2**32 else r.randint(0, 300)
        cases.append(f"pow {h(a)} {h(e)} {h(a ** e)}")
    for a, e in ((0, 0), (0, 5), (-3, 0), (-3, 3), (2, 1000), (-1, 2**40 + 1)):
        cases.append(f"pow {h(a)} {h(e)} {h(a ** e)}")
    print('\n'.join(cases))


main()
