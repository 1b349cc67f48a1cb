# Where text and bytes behave on purpose unlike CPython.
from _check import table
table([lambda: 'ab'.center(3), lambda: 'ab'.center(5), lambda: 'abc'.center(6), lambda: 'abc'[::2], lambda: 'abc'[::-1],
       lambda: b'abc'[::2], lambda: (1, 2, 3)[::2], lambda: ''.find('', 1), lambda: 'ab'.count('', 5), lambda: 'ab'.startswith('', 2, 1),
       lambda: int('_1'), lambda: int('1__0'), lambda: '{0.x}'.format(1), lambda: '{a[0]}'.format(a=[1]),
       lambda: b'a'.partition(bytearray(b'a')), lambda: b'ab' + 'c', lambda: 'a b'.rsplit(None, 1), lambda: '%.0f %.0f' % (2.5, 0.5),
       lambda: 'abc'.index('d'), lambda: [1].index(2), lambda: str(b'abc', 'latin-1'), lambda: bytes('abc'), lambda: ''.join([1]),
       lambda: 'a' + 1, lambda: 1 in 'a', lambda: 'abc'['x'], lambda: 'abc'[5], lambda: b'abc'[5], lambda: '%c' % 'ab',
       lambda: '%y' % 1, lambda: '{:10}'.format([1]), lambda: '{2}'.format(1), lambda: '{!x}'.format(1),
       lambda: '{}{0}'.format(1), lambda: '{0}{}'.format(1), lambda: '{:=5}'.format('a'), lambda: '{:+s}'.format('a'),
       lambda: '{:+c}'.format(65), lambda: '}'.format(), lambda: '{'.format(), lambda: '%(a)s' % 5, lambda: '%s %s' % (1,),
       lambda: '%s' % (1, 2), lambda: '%' % (), lambda: '%c' % 0x110000, lambda: '{:q}'.format(1), lambda: '{:5x}'.format('a'),
       lambda: 'é'.encode('ascii'), lambda: bytes('é', 'ascii'), lambda: b'\xff'.decode(), lambda: bytes.fromhex('0'),
       lambda: b'abc'.find(300), lambda: 'x'.split(''), lambda: chr(0x110000), lambda: ord('ab'), lambda: repr('\U0001ffff'),
       lambda: 'héllo'.upper(), lambda: 'ÉA'.lower(), lambda: b'ab'.startswith(bytearray(b'a'))], True)
