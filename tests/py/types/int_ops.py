# int across the small-int boundary: floor division, shifts, bitwise ops,
# conversions, bytes and rounding.
from _check import table
V = [0, 1, -1, 7, -7, 2**30 - 1, 2**30, -2**30, -2**30 - 1, 2**31, 2**64 + 1, -10**25]
for a in V:
    print(a, a.bit_length(), -a, ~a, abs(a), +a, bool(a), a == a + 0, int(str(a)) == a, type(a).__name__)
    print([a // d if d else None for d in (1, -1, 2, -2, 3, 7, -2**40)], [a % d if d else None for d in (2, -2, 3, 2**33)])
table([lambda: (-7) // 2, lambda: (-7) % 2, lambda: 7 // -2, lambda: 7 % -2, lambda: -8 // 2, lambda: divmod(-7, 2),
       lambda: 1 // 0, lambda: 1 % 0, lambda: divmod(1, 0), lambda: (2**40) // 0, lambda: 2**40 / 2**39, lambda: 3 / 0,
       lambda: (2**40) >> -1, lambda: 1 << -1, lambda: (-1) >> 100, lambda: (-2**40) >> 40, lambda: (-2**40 - 1) >> 40,
       lambda: -2**40 & 0xFFFF, lambda: (-1) & (2**40), lambda: (-2**40) | 1, lambda: (-2**40) ^ (-1), lambda: ~(2**40),
       lambda: 2**40 - 2**40, lambda: (2**40) // (2**40), lambda: (2**40) - (2**40) + 5, lambda: 1 + True, lambda: (2**40) + True,
       lambda: 3 * 'ab', lambda: 2 * [0], lambda: 2 * (1,), lambda: True + True, lambda: -True, lambda: ~False,
       lambda: int(), lambda: int(' -12 '), lambda: int('0x1f', 16), lambda: int('0x1f', 0), lambda: int('12', 8),
       lambda: int('1_000'), lambda: int(b'42'), lambda: int(3.9), lambda: int(-3.9), lambda: int(float('nan')),
       lambda: int(float('inf')), lambda: int(2.0 ** 40) == 2 ** 40, lambda: int(True), lambda: int(None), lambda: int('12', 1),
       lambda: int('z', 36), lambda: int('Z', 35), lambda: int(bytearray(b' 7 ')), lambda: int('+-1'),
       lambda: (255).to_bytes(1, 'big'), lambda: (256).to_bytes(1, 'big'), lambda: (-1).to_bytes(2, 'little', signed=True),
       lambda: (-1).to_bytes(2, 'little'), lambda: (-1).to_bytes(6, 'big', signed=True), lambda: (0).to_bytes(0, 'big'),
       lambda: (1).to_bytes(0, 'big'), lambda: (5).to_bytes(-1), lambda: int.from_bytes(b'\x01\x00', 'little'),
       lambda: int.from_bytes(b'', 'big'), lambda: int.from_bytes(b'\xff' * 8, 'big'), lambda: int.from_bytes(bytearray(b'\x02'), 'big'),
       lambda: (0).bit_length(), lambda: (-2**30).bit_length(), lambda: (2**40).bit_length(), lambda: (-1).bit_length(),
       lambda: 2 ** 100 > 2 ** 99, lambda: -2**100 < 1, lambda: 2**40 == 2.0**40, lambda: 2**30 < 2.0**31, lambda: 5 < 'a',
       lambda: 1 == 'a', lambda: 10**20 == 10**20, lambda: hash(10**20) == hash(10**20), lambda: hash(5) == 5, lambda: hash(-2**30) == -2**30,
       lambda: max(2**70, -1, 2**71), lambda: min([3, -2**40]), lambda: sum([2**30] * 4), lambda: abs(-2**30), lambda: -(-2**30),
       lambda: round(25, -1), lambda: round(35, -1), lambda: round(7), lambda: round(-15, -1), lambda: round(2**40 + 5, -1)])
