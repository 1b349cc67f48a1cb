# replace with every count, partition and rpartition over a table of texts.
from _check import table
TEXTS = ['', 'a', 'abc', 'aaa', 'abab', 'hello world']
PAIRS = [('a', 'x'), ('', '-'), ('ab', ''), ('zz', 'y'), ('aa', 'b'), ('o', 'oo'), ('hello world', '!')]
for t in TEXTS:
    for old, new in PAIRS:
        print(repr(t), repr(old), repr(new), [t.replace(old, new, *c) for c in [(), (0,), (1,), (2,), (-1,)]])
    for sep in ['a', 'b', 'ab', 'o w', 'q']:
        print(repr(t), repr(sep), t.partition(sep), t.rpartition(sep))
table([lambda: 'a'.partition(''), lambda: 'a'.rpartition(''), lambda: 'a'.replace(1, 'b'),
       lambda: b'abcb'.partition(b'b'), lambda: b'abcb'.rpartition(b'b'), lambda: b'aXa'.replace(b'a', b'yy'),
       lambda: bytearray(b'abc').partition(b'b')])
