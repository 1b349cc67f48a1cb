#!/usr/bin/python3
"""Emits float parsing and formatting cases with a float32 model as oracle.

Lines:
  parse TEXT BITS ULPS    TEXT must read as the float with BITS (the nearest
                          single, computed exactly), within ULPS units
  format FMT PREC SIGN BITS TEXT
                          CPython's %-formatting of the single's exact value,
                          only where its digits are within the 9 significant
                          ones a single carries and not near a rounding tie
  repr BITS               a single whose repr is checked by check_repr.py
Usage: cases.py SEED
"""
import random
import sys
from decimal import Decimal, getcontext
from fractions import Fraction

import numpy as np

from f32model import bits_of, nearest_f32_bits

getcontext().prec = 80
r = random.Random(int(sys.argv[1]) if len(sys.argv) > 1 else 1)


def digits_text(k, dec_exp):
    """k x 10^dec_exp written with a point and/or an exponent."""
    s = str(k)
    style = r.randint(0, 2)
    if style == 0 and -len(s) < dec_exp < 0:
        return s[:dec_exp] + '.' + s[dec_exp:]
    if style == 1 and dec_exp < 0:
        return '0.' + '0' * (-dec_exp - len(s)) + s if -dec_exp >= len(s) else s[:dec_exp] + '.' + s[dec_exp:]
    return s + 'e' + str(dec_exp)


def parse_cases():
    out = []
    # Exact region: a mantissa a single holds and a power of five it holds too.
    for _ in range(400):
        k = r.randint(1, 2**24 - 1)
        # Trailing zeros of k end up in the power of ten as well.
        tz = len(str(k)) - len(str(k).rstrip('0'))
        d = r.randint(-10, 10 - tz)
        text = digits_text(k, d)
        out.append(f"parse {text} {nearest_f32_bits(Fraction(k) * Fraction(10) ** d)} 0")
    for k in (16777217, 16777219, 16777215, 8388609, 1, 5, 25):
        out.append(f"parse {k} {nearest_f32_bits(Fraction(k))} 0")
    # Anywhere in the normal range, with long mantissas.
    for _ in range(600):
        nd = r.randint(1, 20)
        k = r.randint(10 ** (nd - 1), 10 ** nd - 1)
        lo, hi = -37 - (nd - 1), 37 - (nd - 1)
        d = r.randint(lo, hi)
        text = digits_text(k, d)
        out.append(f"parse {text} {nearest_f32_bits(Fraction(k) * Fraction(10) ** d)} 2")
    return out


def near_tie(x, scale):
    """True when x x 10^scale lies within 8 units in the last place of a
    rounding boundary (half-way between two integers)."""
    exact = Decimal(abs(x)) * Decimal(10) ** scale
    frac = exact - exact.to_integral_value(rounding='ROUND_FLOOR')
    ulp = Decimal(float(np.spacing(np.float32(abs(x))))) * Decimal(10) ** scale
    return abs(frac - Decimal('0.5')) <= 8 * ulp


def decimal_exponent(x):
    return Decimal(abs(x)).adjusted() if x != 0 else 0


def format_cases():
    out = []
    for _ in range(1500):
        fmt = r.choice('eEfgG')
        prec = r.randint(0, 8)
        sign = r.choice(['0', '0', '+', 'S'])
        lo, hi = (-6, 8) if fmt == 'f' else (-30, 30)
        x = float(np.float32(r.uniform(1, 10) * 10.0 ** r.randint(lo, hi) * r.choice([1, -1])))
        e = decimal_exponent(x)
        if fmt in 'eE':
            sig, scale = prec + 1, prec - e
        elif fmt in 'gG':
            sig, scale = max(prec, 1), max(prec, 1) - 1 - e
        else:
            scale = prec
            if e >= 0:
                sig = e + 1 + prec
            elif prec <= 2 or e >= -2:
                sig = prec + 1
            else:
                sig = prec - (min(-e, prec) - 2)
        if sig > 9 or near_tie(x, scale):
            continue
        flag = {'0': '', '+': '+', 'S': ' '}[sign]
        text = ('%' + flag + '.' + str(prec) + fmt) % x
        out.append(f"format {fmt} {prec} {sign} {bits_of(x)} {text.replace(' ', '_')}")
    return out


def repr_cases():
    out = []
    for _ in range(3000):
        b = r.getrandbits(32)
        if (b >> 23) & 0xFF == 0xFF:
            continue
        out.append(f"repr {b}")
    for x in (0.1, 1 / 3, 1e15, 1e16, 1e-40, 1e-45, 3.4028235e38, 1.17549435e-38, 123456.7, 2.0**-126):
        out.append(f"repr {bits_of(x)}")
    return out


print('\n'.join(parse_cases() + format_cases() + repr_cases()))
