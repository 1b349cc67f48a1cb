# Precisions and widths near the 32-bit limit in every formatting path (%,
# str.format, f-strings) for floats, ints and text. A float's text is held
# to the formatter's buffer, so a precision past it gives the text a
# precision of 40 gives; '%.2147483647e' % 1.5 and
# '{:.2147483647f}'.format(1e38) once overflowed a signed size and gave
# wrong text silently. Ints and widths that would need gigabytes fail with
# MemoryError. (CPython's answers to such precisions are not a useful oracle:
# it runs out of memory or wraps them itself.)
from _check import table
BIG = [2147483647, 2147483646, 2147483600, 10**9]
VALUES = [1.0, 1.5, -2.5, 1e38, -3.4e38, 1e-30, 1.17549435e-38, 0.0, 123.456, 1e15, float('inf'), float('nan')]
for t in 'eEfFgG':
    same = []
    for v in VALUES:
        want = ('%.40' + t) % v
        for p in BIG:
            same.append(('%.' + str(p) + t) % v == want)
            same.append(('{:.' + str(p) + t + '}').format(v) == want)
            same.append(f'{v:.{p}{t}}' == want)
            same.append('%.*{}'.format(t) % (p, v) == want)
    print(t, all(same), len(same))
for v in [1.5, 1e38, 1e-30]:
    print(('%.2147483647e' % v), '{:.2147483647f}'.format(v), f'{v:.2147483647%}', '%.2147483647g' % v)
print(float('{:.2147483647f}'.format(1e38)) == 1e38, float('%.2147483647e' % 1.5) == 1.5)
# A negative '*' precision means no digits after the point.
print('%.*f|%.*e|%.*g|%.*s|' % (-1, 1.5, -5, 2.5, -3, 1234.5, -1, 'abc'))
table([lambda: '%.2147483647d' % 1, lambda: '%#.2147483647x' % 1, lambda: '%+.2147483647d' % -1,
       lambda: '%2147483647d' % 1, lambda: '{:2147483647}'.format(1), lambda: '{:=+2147483647}'.format(-1),
       lambda: '{:2147483647.2147483647e}'.format(-1.5), lambda: '%2147483647s' % 'a', lambda: '%.2147483648f' % 1.0,
       lambda: '%.2147483647s' % 'abc', lambda: '{:.2147483647}'.format('héllo'), lambda: f'{"ab":.2147483647}',
       lambda: '%.2147483647r' % 1.5, lambda: '%-2147483647.2s' % 'abc'])
