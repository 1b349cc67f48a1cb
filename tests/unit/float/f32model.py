"""Exact single-precision model shared by the float case scripts."""
import struct
from fractions import Fraction


def bits_of(f):
    return struct.unpack('<I', struct.pack('<f', f))[0]


def nearest_f32_bits(q):
    """Round-half-even of an exact rational to single precision."""
    neg = q < 0
    a = -q if neg else q
    if a == 0:
        return int(neg) << 31
    e = a.numerator.bit_length() - a.denominator.bit_length()
    if Fraction(2) ** e > a:
        e -= 1
    e = max(e, -126)
    scaled = a / Fraction(2) ** (e - 23)
    n = scaled.numerator // scaled.denominator
    rem = scaled - n
    if rem > Fraction(1, 2) or (rem == Fraction(1, 2) and n % 2 == 1):
        n += 1
    value = n * Fraction(2) ** (e - 23)
    if value >= Fraction(2) ** 128:
        return (int(neg) << 31) | 0x7F800000
    return bits_of(float(value)) | (int(neg) << 31)
