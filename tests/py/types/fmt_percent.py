# The % operator on str and bytes: every conversion, flag, width and
# precision, and its errors.
from _check import table
INTS = [0, 1, -1, 7, -7, 255, 2**30, -2**31, 2**70, -10**20]
for f in ['%d', '%i', '%5d', '%-5d|', '%05d', '%+d', '% d', '%x', '%X', '%#x', '%#X', '%o', '%#o',
          '%08x', '%-#8x|', '%+05d', '%.3d', '%3.2d', '%u', '%+x', '% o', '%c' ]:
    print(f, [f % v if f != '%c' or 0 <= v < 0x110000 else None for v in INTS])
for f in ['%s', '%r', '%5s', '%-5s|', '%.2s', '%5.1s', '%-6r|', '%.0s']:
    print(f, [f % (v,) for v in ['', 'abc', None, 12, [1], 'é', (1, 2), b'x']])
table([lambda: '%d%%' % 5, lambda: '%s %s' % (1, 2), lambda: '%(a)s-%(b)d' % {'a': 'x', 'b': 3},
       lambda: '%(a)s' % 5, lambda: '%s %s' % (1,), lambda: '%s' % (1, 2), lambda: '%' % (),
       lambda: '%y' % 1, lambda: '%c' % 65, lambda: '%c' % 'a', lambda: '%c' % 'ab', lambda: '%c' % 0x110000,
       lambda: '%*d' % (5, 3), lambda: '%-*d|' % (4, 3), lambda: '%.*s' % (2, 'abcd'), lambda: '%d' % 3.9,
       lambda: '%d' % -3.9, lambda: '%x' % True, lambda: '%s' % True, lambda: '%d' % 'a', lambda: '%(x)s' % {},
       lambda: b'%s' % b'x', lambda: b'%d-%s' % (5, b'q'), lambda: b'%x' % 255, lambda: '%s' % [], lambda: '%s' % ((),),
       lambda: '%5%' if False else 'no', lambda: '%(a)s %(a)r' % {'a': 'q'}, lambda: '%-+5d|' % 3, lambda: '%#5o' % 8,
       lambda: '%05d|%-05d|%0-5x|%+05d' % (True, 5, 255, False), lambda: '%-08.2f|%08.2f|%-+06d|' % (1.5, -1.5, 7),
       lambda: '%05x' % 'a', lambda: '%05d' % 1.5, lambda: '%05x' % 1.5, lambda: '%-*d|' % (-4, 3)])
table([lambda: '%s' % {'a': 1}, lambda: '%s %(a)s' % {'a': 1}, lambda: '%(a)s %%' % {'a': 1}, lambda: '%s' % [1, 2],
       lambda: '%s' % ((1, 2),), lambda: '%r %r' % ('a', b'b'), lambda: '%5.1s|' % 'abc', lambda: '%-3c|' % 'x',
       lambda: '%3c|' % 233, lambda: '%.3r' % 'abcdef', lambda: '%%%d%%' % 5, lambda: '%(a)d %(b)x' % {'a': 1, 'b': 255},
       lambda: '%i' % True, lambda: '%x' % -255, lambda: '%#.3x' % 5, lambda: '%+.3d' % 5, lambda: '% 05d' % 5,
       lambda: '%e' % 10**20, lambda: '%s' % 10**30, lambda: '%(a)*d' % {'a': 1}])
