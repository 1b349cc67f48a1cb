# Slice bounds and indexes up to the machine word on every sequence type.
from _check import table
M, N = 2**31 - 1, -2**31 + 1
table([lambda: 'abc'[1:M], lambda: 'abc'[N:], lambda: [1, 2, 3][N:M:M], lambda: [1, 2, 3][M::-1], lambda: [1, 2, 3][::N],
       lambda: b'abc'[N:2**30], lambda: 'héllo'[M:], lambda: 'héllo'[N:-2**30], lambda: 'héllo'[N:M], lambda: 'abc'.find('c', N, M),
       lambda: [1, 2, 3].pop(N), lambda: [1, 2, 3][M], lambda: list(range(10))[2**30::-(2**30)], lambda: (1, 2, 3)[N:M],
       lambda: bytearray(b'xyz')[N:M], lambda: 'abc'.count('a', N, M), lambda: [1, 2, 3].index(3, N, M), lambda: range(5)[N:M],
       lambda: slice(N, M).indices(7), lambda: slice(M, N, -1).indices(7), lambda: slice(None, None, N).indices(7),
       lambda: 'abcdef'.startswith('cd', 2, M), lambda: 'abcdef'.endswith('ab', N, 2), lambda: [0] * 3 + [1][N:M],
       lambda: list(reversed([1, 2, 3]))[M:], lambda: [1, 2, 3][2**30], lambda: (1,)[-2**30], lambda: 'x'[2**30 - 1]])
l = list(range(6))
l[N:2] = ['a']
print(l)
l[4:M] = []
print(l)
l.insert(N, 'first')
l.insert(M, 'last')
print(l)
