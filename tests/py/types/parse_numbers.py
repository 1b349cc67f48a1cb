# Number text: what int(), float() and complex() accept, and their errors.
# Underscores are skipped anywhere between digits here.
from _check import table
table([lambda: complex('1e500j'), lambda: complex('nanj'), lambda: complex('-j'), lambda: complex('+1-1j'), lambda: complex(' 1+2j '),
       lambda: complex('1+2jj'), lambda: complex('(1+2j)'), lambda: complex('1e5-3.5e-3j'), lambda: complex('infj'), lambda: complex(''),
       lambda: complex('j1'), lambda: complex('1 + 2j'), lambda: complex('1+2'), lambda: complex('j'), lambda: complex('2j'),
       lambda: float('  '), lambda: float('-'), lambda: float('+.e1'), lambda: float('.'), lambda: float('e5'), lambda: float('1e+'),
       lambda: float('0x1p3'), lambda: float('1_'), lambda: float('_1'), lambda: float('1__0'), lambda: float(b'  7  '),
       lambda: float(bytearray(b'1.5')), lambda: float('infinit'), lambda: float('-iNfInItY'), lambda: float('nan'), lambda: float('-nan'),
       lambda: float('1e-50'), lambda: float('4e38'), lambda: float('1' * 60), lambda: float('0.' + '0' * 60 + '1'),
       lambda: int('0b', 0), lambda: int('0x', 16), lambda: int(' '), lambda: int('1 2'), lambda: int('1_'), lambda: int('0o17', 0),
       lambda: int('0O17', 8), lambda: int('0B1', 2), lambda: int('0x1F', 10), lambda: int('010', 0), lambda: int('00', 0),
       lambda: int('z', 36), lambda: int('12', 37), lambda: int('12', -1), lambda: int(memoryview(b'12')), lambda: int(b' -0x10 ', 16),
       lambda: int('9' * 40) % 1000, lambda: int('-' + '7' * 30, 8) % 1000, lambda: int(1e20), lambda: int(-1e20), lambda: int([])], True)
