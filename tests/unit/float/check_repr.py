#!/usr/bin/python3
"""Checks repr texts of singles, one "BITS TEXT" pair a line, against an exact
model: the text read exactly and rounded to a single must come within a few
units in the last place of the value, and where numpy's shortest round-trip
text has at most 6 digits and such texts read back exactly, the text must
have those digits.
Prints one line per fault; prints nothing when all hold."""
import struct
import sys
from decimal import Decimal
from fractions import Fraction

import numpy as np

from f32model import nearest_f32_bits


def main():
    for line in open(sys.argv[1]):
        bits_s, text = line.split()
        bits = int(bits_s)
        x = np.float32(struct.unpack('<f', struct.pack('<I', bits))[0])
        read = nearest_f32_bits(Fraction(Decimal(text)))
        tiny = abs(x) < np.float32(1e-37)
        dist = abs((read & 0x7FFFFFFF) - (bits & 0x7FFFFFFF))
        sign_ok = (read >> 31) == (bits >> 31) or x == 0
        if not sign_ok or dist > (8 if tiny else 4):
            print(f"{bits:#010x} {x!r}: {text} reads back {dist} units away")
        shortest = np.format_float_scientific(abs(x), unique=True, trim='-')
        digits = shortest.split('e')[0].replace('.', '').lstrip('0') or '0'
        # Texts of up to 6 digits read back exactly where the power of ten
        # a single holds exactly: there the shortest text must be found.
        exact_range = np.float32(1e-5) <= abs(x) < np.float32(1e15)
        if len(digits) <= 6 and exact_range and Decimal(text) != Decimal(shortest) * (-1 if x < 0 else 1):
            print(f"{bits:#010x} {x!r}: {text}, shortest is {shortest}")


main()
