# complex: two single-precision parts; printing, arithmetic and its errors.
from _check import table
print(1j, 2j, complex(1, -2), complex(), complex(2j), complex(1, 2j), complex('1+2j'), complex('j'), complex(' 2j '),
      -0j, complex(0.0, -1), (1+2j).real, (1+2j).imag, abs(3+4j), (1+2j) == complex(1, 2), 0j ** 0, 1j * 1j)
print((1+2j) * (3-1j), (1+2j) + 1, 2 - 1j, (4+2j) / 2, (1+1j) / 1j, 1j ** 2, -(1-1j), +(2j), bool(0j), bool(1e-30j))
print(hash(2j) == hash(2j), (1+2j) != (1+2j), 1j == 1j, 2 == 2+0j, (-8.0) ** (1/3))
table([lambda: (1+2j) < (2+0j), lambda: (1+1j) // 1, lambda: 1j / 0, lambda: 0j ** 1j, lambda: complex('1+2'),
       lambda: complex('x'), lambda: complex('1', 2), lambda: (1j).imag, lambda: (1j).conjugate, lambda: 1j % 2,
       lambda: 0j ** -1, lambda: abs(1e20 + 0j), lambda: complex(1e20, 1e20)], True)
