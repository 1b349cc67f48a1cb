# A memoryview taken before its bytearray or array grows, shrinks or is
# cleared keeps reading and writing either the array's current block or the
# old one it was made over (left to the collector); never freed memory.
import gc
from array import array
b = bytearray(b'abcd')
m = memoryview(b)
b.extend(b'x' * 5000)
gc.collect()
filler = [bytes(64) for _ in range(200)]
print(bytes(m) == b'abcd', m[0], len(m), len(b))
m[0] = 90
b[1] = 89
print(bytes(m) in (b'Zbcd', b'ZYcd'), bytes(b[:4]) in (b'aYcd', b'ZYcd'))
a = array('i', [1, 2, 3])
v = memoryview(a)
for i in range(2000):
    a.append(i)
gc.collect()
filler = [array('i', [i] * 8) for i in range(100)]
print(list(v), len(v), len(a), a[2])
v[0] = -7
print(list(v), a[0] in (1, -7))
s = bytearray(b'0123456789')
w = memoryview(s)[2:6]
s[:] = b''
gc.collect()
filler = [bytearray(b'z' * 16) for _ in range(100)]
print(bytes(w) in (b'2345', bytes(4)), len(s), len(w))
t = bytearray(100)
u = memoryview(t)
t *= 50
t[99] = 1
print(len(u), len(t), u[99] in (0, 1))
