# str operators, comparisons, conversions and the builtins on characters.
from _check import table
table([lambda: 'ab' + 'cd', lambda: 'ab' * 3, lambda: 'ab' * 0, lambda: 'ab' * -1, lambda: 2 * 'xy',
       lambda: 'ab' + 1, lambda: 1 in 'abc', lambda: 'b' in 'abc', lambda: '' in 'abc', lambda: 'bc' in 'abc',
       lambda: 'abc' < 'abd', lambda: 'ab' < 'abc', lambda: 'b' > 'abc', lambda: 'a' <= 'a', lambda: 'B' < 'a',
       lambda: 'é' > 'z', lambda: 'ab' == 'ab', lambda: 'ab' == b'ab', lambda: 'a' < b'a', lambda: 'a' < 1,
       lambda: hash('abc') == hash('ab' + 'c'), lambda: str(), lambda: str(12), lambda: str(None),
       lambda: str([1, 'a']), lambda: str('x'), lambda: str(b'x'), lambda: str((1,)), lambda: str(True),
       lambda: str(-2**70), lambda: len(''), lambda: len('abc'), lambda: bool(''), lambda: bool('0'),
       lambda: 'abc'.upper().lower(), lambda: ord('a'), lambda: ord('é'), lambda: chr(97), lambda: chr(233),
       lambda: chr(0x1f600), lambda: chr(-1), lambda: chr(0x110000), lambda: ord('ab'), lambda: ord(b'a'),
       lambda: 'x'.join(str(i) for i in range(4)), lambda: ''.join(reversed('abc')), lambda: sorted('cab'),
       lambda: max('abc'), lambda: min('bca'), lambda: list('é!'), lambda: tuple('ab'), lambda: set('aa') == {'a'}])
s = 'x'
for i in range(5):
    s += s
print(len(s), s[:3])
