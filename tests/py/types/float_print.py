# Single-precision floats print in at most 9 significant digits, the fewest
# from 6 up that read back (ignoring the two low bits the word drops).
from _check import table
print(1/3, 2/3, 0.1, 0.1 + 0.2, 0.1 + 0.2 == 0.3, 1e15, 1e16, 123456789.0, 1.0, -0.0, 1e-4, 1e-5, 3.4e38, 1e-40)
print(float('inf'), float('-inf'), float('nan'), -float('nan'), 2.0**24, 2.0**24 + 1, 16777217.0, 0.5e-45, 1.5e-45)
print(repr(1.5), str(2.25), [0.1, 1e100], (1e-50,), {'a': 7.0})
print('%f %e %g' % (1.5, 1.5, 1.5), '%.10f' % 0.1, '%e' % 0.0, '%g' % 0.0001, '%g' % 0.00001, '%g' % 123456789.0)
print('%f' % 1e30, '%.3f|%8.2f|%-8.1e|%+g|% G' % (3.14159, -2.5, 12345.678, 1e20, 1e-20))
print('%5.2f' % 3.14159, '%.0f' % 2.5, '%.0f' % 3.5, '%10.4g|' % 0.000123456, '%#g' % 1.0 if False else '')
print('{} {:.3} {:e} {:f} {:g} {:%} {:.1%} {:010.3f} {:+.2e} {:>8} {:<8}|'.format(
    0.3, 2/3, 1e-3, 1.25, 1e7, 0.5, 0.5, -3.14159, 12345.6789, 1.5, 2.5))
print('{:.2f} {:5} {:n} {:G} {:E}'.format(1, 2, 3.5, 1e-10, 12.0))
print(float(), float(' 1.5 '), float(b'2'), float(True), float('1_0.5'), float('.5'), float('5.'), float('1e-50'),
      float('3e38'), float('4e38'), float('1e129'), float('-Infinity'), float('NaN'), float('infinity'))
table([lambda: float('1e'), lambda: float('infinit'), lambda: float('1j'), lambda: float(''), lambda: float('1.2.3'),
       lambda: float([]), lambda: float('0x10')], True)
for x in [1.0, 0.1, 100.0, 1e6, 1e7, 1234567.0, 0.001, 9.999999e-5, 2.5e-7, 7e20, 1.17549435e-38]:
    print(repr(x), str(-x), '%s|%r|%.3g|%.9g' % (x, x, x, x))
