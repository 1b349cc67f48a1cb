# Indexing and step-1 slicing of str, bytes and bytearray over every bound
# pair.
from _check import table
S = 'abcdefg'
IDX = [0, 1, 6, -1, -7, 7, -8, 100]
for i in IDX:
    table([lambda: S[i], lambda: b'abcdefg'[i], lambda: bytearray(b'abcdefg')[i]])
BOUND = [None, 0, 1, 3, -1, -3, 7, 10, -10]
for a in BOUND:
    for b in BOUND:
        print(a, b, repr(S[a:b]), repr(b'abcdefg'[a:b]), repr(''[a:b]))
print([c for c in 'héllo'], len('héllo'), len('héllo'.encode()), 'héllo'[1], 'héllo'[-4], 'héllo'[1:3])
print(list(b'ab\x00\xff'), list(bytearray(b'\x01\x02')))
table([lambda: S['a'], lambda: S[1.0], lambda: S[True], lambda: 'abc'[3], lambda: ''[0]])
