# In-memory streams: borrowed initial contents, zero-filled gaps, seeks that
# clamp at 0 relative to the current position or the end.
import io
from _check import show, table
src = 'abc'
s = io.StringIO(src)
print(s.read(2), s.tell())
s.write('Z')
print(s.getvalue(), src, s.tell(), s.read(), s.seek(0), s.read(1), s.read(100), repr(s.read()))
b = io.BytesIO()
print(b.seek(3), b.write(b'x'), b.getvalue(), b.tell())
print(b.seek(2), b.seek(-10, 1), b.seek(-1, 2), b.read(), b.seek(0, 2), b.write(b'yz'), b.getvalue())
t = io.StringIO('héllo\nwörld\nend')
print(repr(t.read(2)), repr(t.readline()), repr(t.readline()), repr(t.readline()), repr(t.readline()))
t = io.StringIO('a\nb\n')
print([line for line in t])
with io.BytesIO(b'x') as f:
    print(f.read(), f.read())
table([lambda: f.read(), lambda: f.write(b'a'), lambda: f.getvalue(), lambda: f.close(), lambda: f.seek(0),
       lambda: io.BytesIO(b'ab').seek(-1), lambda: io.StringIO(100).getvalue(), lambda: io.StringIO(bytearray(b'ab')).getvalue(),
       lambda: io.BytesIO(b'abcdef').read(3), lambda: io.BytesIO(bytearray(b'12')).getvalue(), lambda: io.BytesIO('str').read()], True)
b = io.BytesIO(b'0123456789')
buf = bytearray(4)
print(b.readinto(buf), buf, b.read(2), b.seek(-3, 2), b.read(), b.write(b'AB'), b.getvalue())
big = io.StringIO()
for i in range(200):
    big.write('%d,' % i)
v = big.getvalue()
print(len(v), v[:10], v[-8:])
