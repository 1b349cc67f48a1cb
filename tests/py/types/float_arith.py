# Float arithmetic in single precision: Python's floor-division and modulo
# sign rules, powers that turn complex, conversions and hashes.
from _check import table
table([lambda: -7.0 // 2, lambda: -7.0 % 2, lambda: 7.0 % -2, lambda: 6.0 % -2, lambda: divmod(-7.0, 2), lambda: 0.0 // -1,
       lambda: 1.0 % 0, lambda: 1.0 // 0, lambda: 1 / 0.0, lambda: divmod(1.0, 0), lambda: (-8.0) ** (1 / 3), lambda: 0.0 ** -1,
       lambda: 0.0 ** -float('inf'), lambda: hash(2.0) == hash(2), lambda: hash(2.5) == 2, lambda: hash(-2.5) == -2,
       lambda: 5.5 % 2.5, lambda: -5.5 % 2.5, lambda: 5.5 // -2.5, lambda: 1e30 % 7, lambda: 2.0 ** 0.5, lambda: 2 ** -1,
       lambda: (2**40) ** -1, lambda: 10 ** -2, lambda: 1.5 * 2**40, lambda: 2**40 / 3, lambda: 7 / 2, lambda: -7 / 2,
       lambda: 3 * 0.1, lambda: 0.1 * 3 == 0.3, lambda: 1e38 * 10, lambda: -1e38 * 10, lambda: 1e-45 / 10, lambda: float('inf') - float('inf'),
       lambda: float('nan') == float('nan'), lambda: float('nan') is float('nan'), lambda: float('nan') != float('nan'),
       lambda: 1.0 == 1, lambda: 1.5 > 1, lambda: 2**40 > 1e12, lambda: 2**24 + 1 == float(2**24 + 1), lambda: abs(-0.0),
       lambda: -(0.0), lambda: round(2.5), lambda: round(3.5), lambda: round(-2.5), lambda: round(2.675, 2), lambda: round(1.5, 0),
       lambda: int(1e10), lambda: int(-2.0**31), lambda: int(2.0**30), lambda: int(-2.0**30), lambda: int(1e38) > 0,
       lambda: float(2**70), lambda: float(-2**127), lambda: float(2**128), lambda: float(10**40), lambda: 2**64 * 1.0,
       lambda: bool(0.0), lambda: bool(-0.0), lambda: bool(float('nan')), lambda: 1.0 // 0.3, lambda: 1.0 % 0.3,
       lambda: pow(2.0, 10), lambda: pow(-2.0, 3), lambda: pow(-2.0, 0.5), lambda: 1e10 + 1 == 1e10, lambda: sum([0.1] * 10)], True)
