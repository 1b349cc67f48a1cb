# strip family with and without chars, case conversion, the is* tests and
# center.
from _check import table
TEXTS = ['', '  ', ' x ', '\t\n x y \r\x0b\x0c', 'xxabcxx', 'abc', 'ABC def 12', 'MiXeD_1!']
CHARS = [None, 'x', 'xa', ' ', '', 'cx']
for t in TEXTS:
    for c in CHARS:
        print(repr(t), repr(c), repr(t.strip(c)), repr(t.lstrip(c)), repr(t.rstrip(c)))
    print(repr(t.lower()), repr(t.upper()), t.isspace(), t.isalpha(), t.isdigit(), t.isupper(), t.islower())
for t in ['', '1', '12', 'a1', 'A', 'a', 'Ab', '1A', '1a', ' ', 'AB CD', 'ab cd', '_']:
    print(repr(t), t.isspace(), t.isalpha(), t.isdigit(), t.isupper(), t.islower())
# Odd padding puts the extra space on the right here (see str_differences.py).
for w in [-1, 0, 1, 2, 4, 6, 10]:
    print(w, repr('ab'.center(w)), repr('abcd'.center(w)), repr(''.center(w)))
table([lambda: b' a '.strip(), lambda: b'xax'.strip(b'x'), lambda: 'a'.strip(b'a'), lambda: b'aB1'.upper(),
       lambda: b'AbC'.lower(), lambda: b'12'.isdigit(), lambda: b'  '.isspace(), lambda: 'x'.center('3')])
