# split, rsplit, splitlines and join over texts with every kind of separator.
from _check import table
TEXTS = ['', ' ', 'a', ' a  b ', 'a,,b', ',a,', 'a b c d', '  lead', 'trail  ', 'a\tb\nc\x0bd\x0ce\rf']
for t in TEXTS:
    print(repr(t), t.split(), t.split(None, 1), t.split(None, 0), t.split(','), t.split(',', 1),
          t.split(' '), t.rsplit(','), t.rsplit(',', 1), t.rsplit(' ', 2), t.split('a,'))
for t in ['a\r\nb\n', '', '\n', 'a\n\nb', 'x\ry\r\n', 'no end', '\r\r\n\n']:
    print(repr(t), t.splitlines(), t.splitlines(True), t.splitlines(keepends=True))
for sep in ['', ',', ' - ']:
    print(repr(sep.join([])), repr(sep.join(['a'])), repr(sep.join(['a', 'b', ''])),
          repr(sep.join('xyz')), repr(sep.join(x for x in ('p', 'q'))), repr(sep.join(('1', '2'))))
table([lambda: 'a'.split(''), lambda: 'a'.rsplit('', 1), lambda: ','.join([1]), lambda: ','.join(['a', b'b']),
       lambda: 'a b'.split(1), lambda: b'a b'.split(), lambda: b'a,b'.split(b','), lambda: b','.join([b'a', b'b']),
       lambda: b','.join([b'a', bytearray(b'b')]), lambda: b'a\nb'.splitlines()])
